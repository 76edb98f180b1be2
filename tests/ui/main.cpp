// Window tests run offscreen with their own QApplication. Test discovery runs this binary to list
// the tests, which must not need a display.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QByteArray>
#include <cstdlib>
#include <string>

#include "OffscreenNoise.h"
#include "platform/AppSetup.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  if (::testing::GTEST_FLAG(list_tests)) return RUN_ALL_TESTS();

  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    const std::string dir = "/tmp/quelbo-ui-tests-" + std::to_string(getuid());
    mkdir(dir.c_str(), 0700);
    chmod(dir.c_str(), 0700);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
  }
  quelbo::testing::InstallOffscreenNoiseFilter();

  QApplication app(argc, argv);
  quelbo::platform::SetupApplication(app);
  return RUN_ALL_TESTS();
}
