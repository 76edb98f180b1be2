/*
 * Prints positioned lines into a PDF from a process that may have no Qt application yet, and in
 * that case creates an offscreen QGuiApplication with a quieter message handler for this call
 * alone. It then sets up the fonts and lets the PDF printer chooser make the printer whose
 * success, page count and error text are returned.
 */
#include "platform/PdfPrint.h"

#include <QGuiApplication>
#include <cstdio>
#include <memory>

#include "platform/AppSetup.h"
#include "platform/Printer.h"

namespace quelbo::platform {

namespace {

// The offscreen platform chatters about a missing runtime folder; a command line has no use for it.
void QuietMessages(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtFatalMsg || type == QtCriticalMsg) fprintf(stderr, "%s\n", qPrintable(message));
}

}  // namespace

PdfPrintOutcome PrintLinesToPdf(const std::vector<PrintLine>& lines, const std::string& path) {
  std::unique_ptr<QGuiApplication> app;
  if (!QCoreApplication::instance()) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    qInstallMessageHandler(QuietMessages);
    // Static, because the application object needs argc and argv to stay valid for as long as it
    // exists.
    static int argc = 1;
    static char name[] = "quelbo";
    static char* argv[] = {name, nullptr};
    app = std::make_unique<QGuiApplication>(argc, argv);
  }
  SetupFonts();

  PdfPrintOutcome outcome;
  PdfPrinterChooser chooser(QString::fromStdString(path));
  std::unique_ptr<Printer> printer = chooser.choose(nullptr);
  outcome.ok = PrintLines(*printer, lines);
  outcome.pages = printer->pages();
  if (!outcome.ok) outcome.error = printer->errorText().toStdString();
  return outcome;
}

}  // namespace quelbo::platform
