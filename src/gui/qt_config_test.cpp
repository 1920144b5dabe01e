// Configuration files through the real window on Qt's offscreen platform: the buttons, the file
// dialog answered as a user would, files on disk. With VELLOX_CONFIG_SCREENSHOT set to a path,
// the settings page after the import is saved there as a PNG.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/program.h"
#include "app/testing/fakes.h"
#include "gui/qt_text.h"
#include "gui/qt_window.h"
#include "platform/files.h"
#include "text/codepage.h"

namespace vellox {
namespace {

namespace fs = std::filesystem;

QApplication& app() {
  static int argc = 1;
  static char name[] = "gui_config_test";
  static char* argv[] = {name, nullptr};
  static QApplication application(argc, argv);
  return application;
}

template <typename Done>
bool pumpUntil(Done done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return done();
}

// What the user saw in the file dialog the last time it was answered.
struct SeenDialog {
  QString title;
  QString folder;
  QStringList filters;
  QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
};

// Answers the next file dialog the way a user does: types the name of `file` into the name box
// and presses OK. (selectFile is no help here: while the dialog still fills its folder view in
// the background, it may drop the name.)
void answerNextDialog(const QString& file, SeenDialog& seen) {
  auto* poll = new QTimer;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  QObject::connect(poll, &QTimer::timeout, [poll, file, deadline, &seen] {
    for (QWidget* top : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<QFileDialog*>(top);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      seen = {dialog->windowTitle(), dialog->directory().absolutePath(), dialog->nameFilters(),
              dialog->acceptMode()};
      if (auto* name = dialog->findChild<QLineEdit*>("fileNameEdit")) {
        name->setText(QFileInfo(file).fileName());
        static_cast<QDialog*>(dialog)->accept();  // QFileDialog checks the name as OK does
      }
      // A dialog that will not take the name is cancelled, so the test fails instead of hanging.
      if (dialog->isVisible() && std::chrono::steady_clock::now() > deadline) dialog->reject();
      if (!dialog->isVisible()) poll->deleteLater();
      return;
    }
  });
  poll->start(10);
}

std::string fileBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(QtConfigFiles, ExportDefaultsImportRestoresACustomSetting) {
  app();
  const fs::path folder = fs::temp_directory_path() / ("vellox_config_" + std::to_string(::getpid()));
  fs::remove_all(folder);
  fs::create_directories(folder);
  const QString file = QString::fromStdString((folder / "mine.VLXINT").string());

  fakes::NoHttp http;
  LocalFileStore files;
  fakes::NoLauncher launcher;
  QtWindow window;
  ProgramConfig config;
  config.programDirectory = utf8ToGbk(folder.string());
  Program program(window, {http, files, launcher}, config);
  window.show();
  ASSERT_TRUE(pumpUntil([&] { return program.activeWorkers() == 0 && window.caption() == "Vellox_1.32"; }));

  // The user edits the settings page.
  auto* fields = qobject_cast<QPlainTextEdit*>(window.widget(Control::编辑框_JSON_子路径));
  auto* titles = qobject_cast<QPlainTextEdit*>(window.widget(Control::编辑框_JSON_titleNAME));
  auto* pattern = qobject_cast<QLineEdit*>(window.widget(Control::编辑框_过滤条件));
  const QString customFields = QString::fromUtf8(
      "searchResultfoTitle#*--名称\nsearchResultfoText#--联系\nsearchResultfoTp#--业务\nsearchResultfoUrl#--网址");
  const QString customTitles = QString::fromUtf8("公司\n电话\n主营\n链接\\");
  const QString customPattern = QString::fromUtf8("(1[3-9]\\d{9})|\"x\"");
  fields->setPlainText(customFields);
  titles->setPlainText(customTitles);
  pattern->setText(customPattern);

  auto click = [&](Control button) { qobject_cast<QPushButton*>(window.widget(button))->click(); };
  SeenDialog seen;
  answerNextDialog(file, seen);
  click(Control::按钮_导出);
  EXPECT_EQ(seen.title, QString::fromUtf8("导出配置"));
  EXPECT_EQ(seen.mode, QFileDialog::AcceptSave);
  EXPECT_EQ(seen.folder, QString::fromStdString(folder.string()));
  ASSERT_EQ(seen.filters.size(), 1);
  EXPECT_TRUE(seen.filters[0].endsWith("(*.VLXINT)")) << seen.filters[0].toStdString();
  const std::string written = fileBytes(folder / "mine.VLXINT");
  EXPECT_TRUE(written.starts_with("{\r\n\t\"name\":\"searchResultfoTitle#*--")) << written;
  EXPECT_NE(written.find("\"regex\":\"(1[3-9]\\d{9})|\\x22x\\x22\""), std::string::npos) << written;

  click(Control::按钮_默认);
  ASSERT_NE(fields->toPlainText(), customFields);

  answerNextDialog(file, seen);
  click(Control::按钮_导入);
  EXPECT_EQ(seen.title, QString::fromUtf8("导入配置"));
  EXPECT_EQ(seen.mode, QFileDialog::AcceptOpen);
  EXPECT_EQ(fields->toPlainText(), customFields);
  EXPECT_EQ(titles->toPlainText(), customTitles);
  EXPECT_EQ(pattern->text(), QString::fromUtf8("(1[3-9]\\d{9})|\\x22x\\x22"))
      << "the quotes come back as escapes that match them";
  EXPECT_EQ(window.text(Control::编辑框_JSON_子路径1),
            "searchResultfoTitle*\r\nsearchResultfoText\r\nsearchResultfoTp\r\nsearchResultfoUrl\r\n");
  auto* picker = qobject_cast<QComboBox*>(window.widget(Control::组合框_正则过滤));
  EXPECT_EQ(picker->count(), 5);
  EXPECT_EQ(picker->itemText(4), QString::fromUtf8("链接\\"));
  EXPECT_EQ(picker->currentIndex(), 0) << "不过滤 stays selected";

  window.setCurrentTab(Control::高级选择夹1, 1);
  if (const char* out = std::getenv("VELLOX_CONFIG_SCREENSHOT")) {
    EXPECT_TRUE(window.grab().toImage().save(QString::fromLocal8Bit(out), "PNG"));
  }
  fs::remove_all(folder);
}

}  // namespace
}  // namespace vellox
