// vellox: the desktop tool.
#include <QApplication>

#include "app/program.h"
#include "gui/qt_text.h"
#include "gui/qt_window.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/launcher.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  vellox::CurlHttpClient http;
  vellox::LocalFileStore files;
  vellox::SystemLauncher launcher;
  vellox::QtWindow window;
  vellox::ProgramConfig config = vellox::builtInProgramConfig();
  config.programDirectory = vellox::fromQString(QCoreApplication::applicationDirPath());
  vellox::Program program(window, {http, files, launcher}, std::move(config));
  window.show();
  return application.exec();
}
