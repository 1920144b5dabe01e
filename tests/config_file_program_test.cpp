// Configuration files as the program drives them: the buttons, and imported texts running the
// field-list reactions.
#include "export/config_file.h"

#include <gtest/gtest.h>

#include "app/program.h"
#include "app/testing/fakes.h"
#include "platform/testing/memory_files.h"
#include "settings/default_settings.h"
#include "text/gbk_literal.h"

namespace vellox {
using namespace literals;

namespace {

// File in the in-memory store; exportTo writes it and importFrom reads it back.
const Text kPath = "/home/u/mine.VLXINT";

// A Program on an in-memory window with no network and no launcher, so only the window and the
// file store take part.
struct ConfigProgram {
  MemoryWindow window;
  fakes::NoHttp http;
  fakes::MemoryFiles files;
  fakes::NoLauncher launcher;
  Program program{window,
                  {http, files, launcher},
                  [] {
                    // Set so that the export dialog's starting folder can be checked against it,
                    // with a slash appended.
                    ProgramConfig config;
                    config.programDirectory = "/opt/vellox";
                    return config;
                  }()};

  // Opening runs startup; waiting for the workers makes the default settings sit in the controls
  // before any test acts.
  ConfigProgram() {
    window.userOpens();
    program.waitForWorkers();
  }
  // The answer is queued before the click, because the button opens the file dialog and the dialog
  // consumes the queued answer.
  void exportTo(const Text& path) {
    window.queueFileDialogAnswer(path);
    window.userClicks(Control::按钮_导出);
  }
  void importFrom(const Text& path) {
    window.queueFileDialogAnswer(path);
    window.userClicks(Control::按钮_导入);
  }
  std::vector<Text> pickerItems() {
    std::vector<Text> items;
    for (int i = 0; i < window.itemCount(Control::组合框_正则过滤); ++i) {
      items.push_back(window.itemText(Control::组合框_正则过滤, i));
    }
    return items;
  }
};

TEST(ConfigFiles, TheDefaultSettingsFileAndBack) {
  ConfigProgram p;
  p.exportTo(kPath);
  ASSERT_TRUE(p.files.files.contains(kPath));
  EXPECT_EQ(p.window.fileDialogRequests().back().initialFolder, "/opt/vellox/");

  Text fieldList = joinText(splitText(kDefaultFieldList, "\r\n"), "**//");
  EXPECT_NE(fieldList.find("searchResultfoLatitude--\n"_gbk + "纬度"_gbk), Text::npos);
  EXPECT_EQ(p.files.files[kPath],
            "{\r\n\t\"name\":\"" + fieldList + "\",\r\n\t\"title\":\"" +
                "名称**//地区**//地址**//姓名**//联系**//业务"_gbk +
                "\",\r\n\t\"regex\":\"([\\d+\\-]+)\"\r\n}");

  // Both boxes are changed first so that the import visibly restores them.
  p.window.userTypes(Control::编辑框_JSON_子路径, "a#--b");
  p.window.userTypes(Control::编辑框_过滤条件, "x");
  p.importFrom(kPath);
  EXPECT_EQ(p.window.text(Control::编辑框_JSON_子路径), kDefaultFieldList);
  EXPECT_EQ(p.window.text(Control::编辑框_JSON_titleNAME), kDefaultColumnTitles);
  EXPECT_EQ(p.window.text(Control::编辑框_过滤条件), kDefaultFilterPattern);
  // The derived path box is filled again by the field-list reaction during import; the title line
  // keeps its "*" marker.
  EXPECT_EQ(p.window.text(Control::编辑框_JSON_子路径1),
            "searchResultfoTitle*\r\nsearchResultfoZone\r\nsearchResultfoAddress\r\n"
            "searchResultfoUserName\r\nsearchResultfoText\r\nsearchResultfoTp\r\n");
  // Seven items: "不过滤" followed by the six titles.
  EXPECT_EQ(p.pickerItems().size(), 7u);
  EXPECT_TRUE(p.window.shownMessages().empty());
}

TEST(ConfigFiles, ACustomSettingSurvivesTheDefaultsButton) {
  ConfigProgram p;
  // Own titles (not the ones derived from the field list), one with a blank inside and one
  // ending in a backslash, and a "\/" in the field list.
  const Text fields = "searchResultfoTitle#*--名称\r\nsearchResultfoText#--联系\r\na\\/b#--x"_gbk;
  // A blank inside a title and a trailing backslash both have to survive the round trip through
  // the file.
  const Text titles = "公司\r\n电 话\r\n路径\\"_gbk;
  const Text pattern = "(1[3-9]\\d{9})|'x'";
  p.window.userTypes(Control::编辑框_JSON_子路径, fields);
  p.window.userTypes(Control::编辑框_JSON_titleNAME, titles);
  p.window.userTypes(Control::编辑框_过滤条件, pattern);
  p.exportTo(kPath);
  // The defaults overwrite the custom settings between export and import, so the import alone must
  // bring them back.
  p.window.userClicks(Control::按钮_默认);
  ASSERT_EQ(p.window.text(Control::编辑框_JSON_子路径), kDefaultFieldList);

  p.importFrom(kPath);
  EXPECT_EQ(p.window.text(Control::编辑框_JSON_子路径), fields);
  // Deriving from the field list would give 名称, 联系 and x, so equality here shows that the file's
  // title value replaces the derived one.
  EXPECT_EQ(p.window.text(Control::编辑框_JSON_titleNAME), titles) << "the file's titles win";
  EXPECT_EQ(p.window.text(Control::编辑框_过滤条件), pattern);
  EXPECT_EQ(p.window.text(Control::编辑框_JSON_子路径1), "searchResultfoTitle*\r\nsearchResultfoText\r\na\\/b\r\n");
  // The box keeps "电 话" with its blank, but the picker item and the stored column title have the
  // blank removed.
  EXPECT_EQ(p.pickerItems(), (std::vector<Text>{"不过滤"_gbk, "公司"_gbk, "电话"_gbk, "路径\\"_gbk}));
  const auto columns = p.program.state().g_columnTitles.snapshot();
  EXPECT_EQ((*columns)[1], "电话"_gbk);
  EXPECT_TRUE(p.window.shownMessages().empty());
}

TEST(ConfigFiles, FilterColumnAfterAnImport) {
  struct Case {
    int selectedBefore;
    int selectedAfter;
  };
  // The field list's reaction empties the picker before the titles come back, so only
  // "不过滤" at position 0 survives an import.
  for (const Case c : {Case{0, 0}, Case{2, -1}}) {
    SCOPED_TRACE(c.selectedBefore);
    ConfigProgram p;
    p.exportTo(kPath);
    p.window.userSelects(Control::组合框_正则过滤, c.selectedBefore);
    p.importFrom(kPath);
    EXPECT_EQ(p.window.selectedItem(Control::组合框_正则过滤), c.selectedAfter);
    EXPECT_EQ(p.pickerItems().size(), 7u);
  }

  // A file that is no configuration file changes nothing, the selection included.
  ConfigProgram p;
  // This content does not parse, so the import shows exactly one message and leaves the boxes and
  // the picker selection as they were.
  p.files.files[kPath] = "not a configuration";
  p.window.userTypes(Control::编辑框_JSON_titleNAME, "甲\r\n乙"_gbk);
  p.window.userSelects(Control::组合框_正则过滤, 2);
  p.importFrom(kPath);
  EXPECT_EQ(p.window.selectedItem(Control::组合框_正则过滤), 2);
  EXPECT_EQ(p.window.text(Control::编辑框_JSON_titleNAME), "甲\r\n乙"_gbk);
  EXPECT_EQ(p.window.text(Control::编辑框_JSON_子路径), kDefaultFieldList);
  ASSERT_EQ(p.window.shownMessages().size(), 1u);
  EXPECT_EQ(p.window.shownMessages()[0].text, "导入配置失败"_gbk);
}

}  // namespace
}  // namespace vellox
