// The run journal through whole programs: what one program collected comes back in the next,
// after a pause, a torn last write, or a killed vellox-cli process.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/program.h"
#include "app/testing/fakes.h"
#include "collect/run_journal.h"
#include "directory_service.h"
#include "text/gbk_literal.h"
#include "window/memory_window.h"

// posix_spawn below passes this environment to the child unchanged.
extern char** environ;

namespace vellox {
namespace {

using namespace literals;
using namespace std::chrono_literals;
namespace fs = std::filesystem;

class JournalTest : public testing::Test {
 protected:
  // Each test gets a service with 400 hits at 5 ms latency on a free loopback port. It also gets a
  // directory named after the process id and the test, emptied first so leftovers from an earlier
  // run cannot be restored.
  void SetUp() override {
    directory::ServiceOptions options;
    options.port = 0;
    options.generator.total = 400;
    options.latencyMs = 5;
    service_ = std::make_unique<directory::DirectoryService>(options);
    ASSERT_TRUE(service_->start());
    host_ = "127.0.0.1:" + std::to_string(service_->port());
    dir_ = fs::temp_directory_path() /
           ("vellox-journal-" + std::to_string(::getpid()) + "-" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    journal_ = (dir_ / "run.journal").string();
  }
  // Removes the journal, the outputs and the directory, whatever the test left behind.
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<directory::DirectoryService> service_;
  std::string host_;
  fs::path dir_;
  std::string journal_;
};

ProgramConfig journaled(const std::string& host, const std::string& journal) {
  ProgramConfig config;
  config.searchHost = host;
  config.journalPath = journal;
  return config;
}

// A program over a window in memory, keeping its journal where the test says, and answering the
// start-up's question about an earlier journal with `restore`.
struct JournaledProgram : fakes::RunningProgram<CurlHttpClient, LocalFileStore> {
  // An empty journal path gives the reference runs that the journaled programs are compared with.
  JournaledProgram(const std::string& host, const std::string& journal, MessageAnswer restore)
      : RunningProgram(journaled(host, journal), "五金"_gbk, restore) {}
  // Child nodes get a leading tab, so comparing the flat lists also compares which nodes hang
  // under a root.
  std::vector<Text> tree() {
    std::vector<Text> out;
    for (const auto& n : window.treeNodes(Control::树型框_JSON_search)) {
      out.push_back((n.parent == kNoTreeNode ? "" : "\t") + n.text);
    }
    return out;
  }
};

TEST_F(JournalTest, ANewProgramRestoresAndContinuesWhatTheLastOneCollected) {
  JournaledProgram clean(host_, "", MessageAnswer::kNo);
  clean.click(Control::按钮_采集);

  {
    // The pause comes as page 120 is taken, so pages 0 to 120 give 160 listings. The program is
    // then destroyed without an export, leaving the journal in place.
    JournaledProgram first(host_, journal_, MessageAnswer::kNo);
    first.program->setPageObserver([&](const RunCounters& counters) {
      if (counters.g_pageOffset == 120) first.window.userClicks(Control::按钮_暂停);
    });
    first.click(Control::按钮_采集);
    ASSERT_EQ(first.state().g_listingCount, 160);
  }  // closed without an export

  // Answering Yes to the single restore question brings back the count, the status panel, and the
  // enabled continue and export buttons.
  JournaledProgram second(host_, journal_, MessageAnswer::kYes);
  ASSERT_EQ(second.window.shownMessages().size(), 1u);
  EXPECT_EQ(second.window.shownMessages()[0].text, "上次采集的结果尚未导出，是否恢复?"_gbk);
  EXPECT_TRUE(second.program->restoredFromJournal());
  EXPECT_EQ(second.state().g_listingCount, 160);
  EXPECT_EQ(second.window.statusPanel(Control::状态条1, 3), "160");
  ASSERT_TRUE(second.window.enabled(Control::按钮_继续));
  EXPECT_TRUE(second.window.enabled(Control::按钮_导出CSV));

  second.click(Control::按钮_继续);
  EXPECT_EQ(second.state().g_csvText, clean.state().g_csvText);
  EXPECT_EQ(second.tree(), clean.tree());
}

TEST_F(JournalTest, ATornWriteLosesOnlyThatPage) {
  JournaledProgram clean(host_, "", MessageAnswer::kNo);
  clean.click(Control::按钮_采集);
  {
    JournaledProgram first(host_, journal_, MessageAnswer::kNo);
    first.click(Control::按钮_采集);
  }
  // A crash in the middle of a write: the file ends inside a record, well before the run's end.
  fs::resize_file(journal_, fs::file_size(journal_) * 3 / 5);

  JournaledProgram second(host_, journal_, MessageAnswer::kYes);
  ASSERT_TRUE(second.program->restoredFromJournal());
  // Only the records before the cut survive, so fewer than 400 listings come back and the run
  // counts as unfinished.
  EXPECT_LT(second.state().g_listingCount, 400);
  ASSERT_TRUE(second.window.enabled(Control::按钮_继续)) << "the run is unfinished";
  second.click(Control::按钮_继续);
  EXPECT_EQ(second.state().g_csvText, clean.state().g_csvText);
  EXPECT_EQ(second.tree(), clean.tree());
}

TEST_F(JournalTest, DecliningOrExportingEndsTheJournal) {
  {
    JournaledProgram first(host_, journal_, MessageAnswer::kNo);
    first.click(Control::按钮_采集);
  }
  ASSERT_TRUE(fs::exists(journal_));
  {
    // Declining the restore deletes the journal and starts with no listings.
    JournaledProgram declined(host_, journal_, MessageAnswer::kNo);
    EXPECT_FALSE(declined.program->restoredFromJournal());
    EXPECT_EQ(declined.state().g_listingCount, 0);
  }
  EXPECT_FALSE(fs::exists(journal_));

  {
    JournaledProgram first(host_, journal_, MessageAnswer::kNo);
    first.click(Control::按钮_采集);
    ASSERT_TRUE(fs::exists(journal_));
    // The export takes this path from the file dialog and gets No to the message box that follows
    // it.
    first.window.queueFileDialogAnswer(Text((dir_ / "out.csv").string()));
    first.window.queueMessageAnswer(MessageAnswer::kNo);
    first.click(Control::按钮_导出CSV);
  }
  EXPECT_FALSE(fs::exists(journal_)) << "the results are in the user's file";
}

// The command line, killed with SIGKILL in the middle of a run, then resumed.
TEST_F(JournalTest, AKilledCommandLineRunResumesToTheSameFile) {
  const std::string cli = VELLOX_CLI_PATH;
  const std::string full = (dir_ / "full.csv").string(), part = (dir_ / "part.csv").string();
  // Puts the collect command, query and host before the given options. argv points into args,
  // which outlives the spawn, and standard error goes to /dev/null.
  auto run = [&](std::vector<std::string> args) {
    args.insert(args.begin(), {cli, "collect", "五金", "--host", host_});
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    EXPECT_EQ(posix_spawn(&pid, cli.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    return pid;
  };
  // Returns the exit status, or -1 if the process did not exit normally.
  auto exitCode = [](pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };
  // The uninterrupted run writes full.csv, the reference output.
  ASSERT_EQ(exitCode(run({"-o", full})), 0);

  const pid_t victim = run({"-o", part});
  const std::string journal = part + ".journal";
  // Polls the journal every 5 ms, up to 2000 times, until it records at least 120 listings, so the
  // kill lands mid-run. The kill happens even if that count never shows.
  for (int i = 0; i < 2000; ++i) {
    const auto contents = RunJournal::read(journal);
    if (contents && contents->last.listingCount >= 120) break;
    std::this_thread::sleep_for(5ms);
  }
  ASSERT_EQ(::kill(victim, SIGKILL), 0);
  int status = 0;
  waitpid(victim, &status, 0);
  // The process died from the signal instead of finishing first, and no output file has been
  // written yet.
  ASSERT_TRUE(WIFSIGNALED(status)) << "the run was still under way";
  EXPECT_FALSE(fs::exists(part));

  // The journal sits beside the output, named after it. --resume must continue from it to a file
  // byte-identical to the uninterrupted run, and then remove the journal.
  ASSERT_EQ(exitCode(run({"-o", part, "--resume"})), 0);
  auto bytes = [](const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  EXPECT_EQ(bytes(part), bytes(full));
  EXPECT_FALSE(fs::exists(journal)) << "a complete output ends the journal";
}

}  // namespace
}  // namespace vellox
