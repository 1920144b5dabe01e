/*
 * Drives exportCsv through a MemoryWindow, in-memory files and a launcher that only records. Each
 * run queues one file dialog answer and one message answer before the call. The checks then cover
 * which messages were shown, what the files hold and what was started.
 */
#include "export/csv_export.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/testing/memory_files.h"
#include "text/gbk_literal.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

using namespace literals;

// Records each start instead of running anything and reports success. Tests can then compare the
// program and its whole argument list.
class RecordingLauncher final : public Launcher {
 public:
  bool startProgram(const Text& program, const std::vector<Text>& arguments) override {
    started.push_back({program, arguments});
    return true;
  }
  bool openAddress(const Text&) override { return false; }

  struct Start {
    Text program;
    std::vector<Text> arguments;
  };
  std::vector<Start> started;
};

// The viewer file written from this image must hold these same seven bytes, as the first test
// checks.
const unsigned char kImage[] = {0x7F, 'E', 'L', 'F', 1, 2, 3};
// Where inProgramFolder puts the viewer for the folder "/opt/vellox" given below, using the file
// name without ".exe".
const Text kViewer = "/opt/vellox/CSVFileView";

struct Export {
  MemoryWindow window;
  fakes::MemoryFiles files;
  RecordingLauncher launcher;
  // Holds references to files and launcher, so it must be declared after them: members are built
  // in declaration order.
  CsvExportServices services{files, launcher, "/opt/vellox", kImage};

  // The default Yes lets a successful run go on to the viewer. With a cancelled dialog, the queued
  // answer is never used.
  bool run(const Text& csv, std::optional<Text> path, MessageAnswer answer = MessageAnswer::kYes) {
    window.queueFileDialogAnswer(std::move(path));
    window.queueMessageAnswer(answer);
    return exportCsv(window, services, csv);
  }
  std::vector<Text> messages() {
    std::vector<Text> texts;
    for (const auto& m : window.shownMessages()) texts.push_back(m.text);
    return texts;
  }
};

const Text kQuestion = "导出CSV完成\r\n是否打开查看?"_gbk;

TEST(CsvExport, WritesTheTextAndOpensTheViewer) {
  struct Case {
    const char* name;
    Text csv;
    Text path;
    std::optional<Text> existingFile;
    bool viewerThere;
  };
  const Case cases[] = {
      {"empty results give an empty file", "", "/tmp/a.csv", std::nullopt, false},
      {"a longer file is replaced whole", "x,y", "/tmp/a.csv", Text(500, 'z'), false},
      {"a path with blanks stays one argument", "名称\r\n五金"_gbk, "/tmp/my results/a b.csv",
       std::nullopt, false},
      {"an existing viewer is started as it is", "a", "/tmp/a.csv", std::nullopt, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Export e;
    // A 500-byte file that already exists must end up exactly "x,y", which shows the write
    // replaces the file instead of writing over its start.
    if (c.existingFile) e.files.files[c.path] = *c.existingFile;
    if (c.viewerThere) e.files.files[kViewer] = "the user's own viewer";
    EXPECT_TRUE(e.run(c.csv, c.path));
    EXPECT_EQ(e.files.files.at(c.path), c.csv);
    EXPECT_EQ(e.messages(), std::vector<Text>{kQuestion});
    EXPECT_EQ(e.window.shownMessages().front().title, "CSV");
    // An existing viewer is left as it is; otherwise the file holds the image the services carry.
    EXPECT_EQ(e.files.files.at(kViewer),
              c.viewerThere ? Text("the user's own viewer") : Text("\x7F" "ELF\x01\x02\x03"));
    ASSERT_EQ(e.launcher.started.size(), 1u);
    EXPECT_EQ(e.launcher.started[0].program, kViewer);
    EXPECT_EQ(e.launcher.started[0].arguments, std::vector<Text>{c.path});
  }
}

TEST(CsvExport, TheDialogAsksInTheProgramsFolderAndProposesTheLastPath) {
  Export e;
  e.run("a", "/tmp/first.csv", MessageAnswer::kNo);
  const FileDialogRequest request = e.window.fileDialogRequests().at(0);
  EXPECT_EQ(request.kind, FileDialogKind::kSave);
  EXPECT_EQ(request.title, "导出CSV"_gbk);
  // programFolderDialog appends the separator, so "/opt/vellox" becomes "/opt/vellox/".
  EXPECT_EQ(request.initialFolder, "/opt/vellox/");
  EXPECT_EQ(request.filter, "CSV表格(*.CSV)|*.CSV"_gbk);
  // The window remembers the accepted path and proposes it the next time this dialog opens.
  EXPECT_EQ(e.window.proposedDialogPath(Control::通用对话框_配置), Text("/tmp/first.csv"));
}

TEST(CsvExport, FailuresAndRefusals) {
  {
    SCOPED_TRACE("cancelled: nothing happens");
    Export e;
    EXPECT_FALSE(e.run("a", std::nullopt));
    EXPECT_TRUE(e.files.files.empty());
    EXPECT_TRUE(e.messages().empty());
  }
  {
    SCOPED_TRACE("answered No: the file stays, no viewer");
    Export e;
    EXPECT_TRUE(e.run("a", "/tmp/a.csv", MessageAnswer::kNo));
    EXPECT_EQ(e.files.files.at("/tmp/a.csv"), "a");
    EXPECT_TRUE(e.launcher.started.empty());
    // Answering No returns before the viewer is looked for, so it is never written.
    EXPECT_FALSE(e.files.exists(kViewer));
  }
  {
    SCOPED_TRACE("the file cannot be written: a message, no question, no viewer");
    Export e;
    e.files.unwritable.insert("/read-only/a.csv");
    EXPECT_FALSE(e.run("a", "/read-only/a.csv"));
    EXPECT_EQ(e.messages(), std::vector<Text>{"导出CSV失败"_gbk});
    EXPECT_TRUE(e.launcher.started.empty());
  }
  {
    SCOPED_TRACE("the viewer cannot be written: a message, and the start is tried all the same");
    Export e;
    // Only the viewer's path is unwritable: the CSV write succeeds, the warning follows the
    // question, and the launcher is still called once.
    e.files.unwritable.insert(kViewer);
    EXPECT_TRUE(e.run("a", "/tmp/a.csv"));
    EXPECT_EQ(e.messages(), (std::vector<Text>{kQuestion, "创建CSVFileView遇到问题"_gbk}));
    EXPECT_EQ(e.launcher.started.size(), 1u);
  }
}

}  // namespace
}  // namespace vellox
