#pragma once
// The offscreen platform complains about every dialog it shows and every window raised; nothing
// to learn from that. Window tests and benchmarks install this filter before their QApplication.

#include <QString>
#include <QtGlobal>

namespace quelbo::testing {

inline QtMessageHandler& PreviousMessageHandler() {
  static QtMessageHandler previous = nullptr;
  return previous;
}

inline void FilterOffscreenNoise(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains(QStringLiteral("propagateSizeHints")) ||
      message.contains(QStringLiteral("does not support raise()")))
    return;
  if (PreviousMessageHandler()) PreviousMessageHandler()(type, context, message);
}

inline void InstallOffscreenNoiseFilter() { PreviousMessageHandler() = qInstallMessageHandler(FilterOffscreenNoise); }

}  // namespace quelbo::testing
