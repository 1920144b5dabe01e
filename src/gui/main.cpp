// vellox: the desktop tool.
#include <QApplication>
#include <QDir>
#include <QStandardPaths>

#include "app/program.h"
#include "gui/qt_text.h"
#include "gui/qt_window.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/launcher.h"
#include "viewer_image.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QCoreApplication::setApplicationName("vellox");
  vellox::CurlHttpClient http;
  vellox::LocalFileStore files;
  vellox::SystemLauncher launcher;
  vellox::QtWindow window;
  vellox::ProgramConfig config = vellox::builtInProgramConfig();
  // The export dialogs open in this folder, and the viewer is looked for and written here.
  config.programDirectory = vellox::fromQString(QCoreApplication::applicationDirPath());
  config.viewerImage = vellox::viewerImage();
  // Runs keep their journal in the user's data folder, where the next start finds it.
  const QString data = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  // With no writable data location, or a folder that cannot be made, journalPath keeps the value
  // from the built-in config.
  if (!data.isEmpty() && QDir().mkpath(data)) {
    config.journalPath = QDir(data).filePath("run.journal").toStdString();
  }
  // The services and the window are locals of main, so they stay alive until exec returns.
  vellox::Program program(window, {http, files, launcher}, std::move(config));
  window.show();
  return application.exec();
}
