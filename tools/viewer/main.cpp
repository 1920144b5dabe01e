// CSVFileView: shows a CSV file as a table. Started by the program's export with the file's path
// as its one argument; without one it opens an empty window that says how to open a file.
#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStringList>

#include <algorithm>

#include "viewer_window.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QStringLiteral("CSVFileView"));

  vellox::viewer::ViewerWindow window;
  const QSize available = QGuiApplication::primaryScreen()->availableSize();
  window.resize(std::min(1200, available.width() * 9 / 10),
                std::min(800, available.height() * 9 / 10));
  window.show();

  // The path is one argument. A launcher that passes it without quotes splits a path with blanks
  // into several; joined with one blank each they give the path back.
  const QStringList arguments = QApplication::arguments().mid(1);
  if (!arguments.isEmpty()) window.openFile(arguments.join(u' '));
  return app.exec();
}
