// Collection runs through the Program, over a window in memory, against the substitute directory
// service on loopback.
#include "collect/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/testing/fakes.h"
#include "directory_service.h"
#include "text/codepage.h"
#include "text/gbk_literal.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

using namespace literals;
using namespace std::chrono_literals;

// Real HTTP, recording the offset of every page requested; a test may wait for a given request
// to be under way.
class RecordingHttp final : public HttpClient {
 public:
  Text get(const std::string& url) override {
    const auto n = url.find("&n=");
    const int offset = std::stoi(url.substr(n + 3));
    {
      const std::lock_guard lock(mutex_);
      offsets_.push_back(offset);
    }
    requested_.notify_all();
    return http_.get(url);
  }

  std::vector<int> offsets() {
    const std::lock_guard lock(mutex_);
    return offsets_;
  }

  // Waits until the page at `offset` has been requested.
  bool waitForRequest(int offset) {
    std::unique_lock lock(mutex_);
    return requested_.wait_for(lock, 20s, [&] {
      return std::find(offsets_.begin(), offsets_.end(), offset) != offsets_.end();
    });
  }

 private:
  CurlHttpClient http_;
  std::mutex mutex_;
  std::condition_variable requested_;
  std::vector<int> offsets_;
};

struct RunFixture {
  explicit RunFixture(int total, int latencyMs = 0) {
    directory::ServiceOptions options;
    options.port = 0;
    options.generator.total = total;
    options.latencyMs = latencyMs;
    service = std::make_unique<directory::DirectoryService>(options);
    EXPECT_TRUE(service->start());
    ProgramConfig config;
    config.searchHost = "127.0.0.1:" + std::to_string(service->port());
    program = std::make_unique<Program>(window, PlatformServices{http, files, launcher}, config);
    window.userOpens();
    program->waitForWorkers();
    window.userTypes(Control::编辑框_名称, "五金"_gbk);
  }

  void runToEnd(Control button = Control::按钮_采集) {
    window.userClicks(button);
    program->waitForWorkers();
  }

  ProgramState& state() { return program->state(); }

  std::unique_ptr<directory::DirectoryService> service;
  MemoryWindow window;
  RecordingHttp http;
  fakes::NoFiles files;
  fakes::NoLauncher launcher;
  std::unique_ptr<Program> program;
};

TEST(RunControl, PagingFollowsTotalAndDepth) {
  struct Case {
    int total;
    const char* depth;
    std::vector<int> offsets;
    int pageTarget;
    const char* depthAfter;
  };
  const Case cases[] = {
      {0, "0", {0}, 0, "0"},           {25, "0", {0}, 0, "0"},
      {40, "0", {0, 40}, 1, "1"},      {50, "0", {0, 40}, 1, "1"},
      {100, "0", {0, 40, 80}, 2, "2"}, {100, "5", {0, 40, 80}, 2, "2"},
      {100, "2", {0, 40}, 2, "2"},     {100, "1", {0}, 1, "1"},
      {100, "-3", {0}, -3, "-3"},      {100, "abc", {0, 40, 80}, 2, "2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("total " + std::to_string(c.total) + ", depth " + c.depth);
    RunFixture f(c.total);
    f.window.userTypes(Control::编辑框_深度, c.depth);
    f.runToEnd();
    EXPECT_EQ(f.http.offsets(), c.offsets);
    EXPECT_EQ(f.state().g_pageTarget, c.pageTarget);
    EXPECT_EQ(f.window.text(Control::编辑框_深度), c.depthAfter);
    EXPECT_EQ(f.state().g_listingCount, std::min(c.total, static_cast<int>(c.offsets.size()) * 40));
  }
}

TEST(RunControl, ControlStatesOfEveryPhase) {
  struct Buttons {
    bool collect, pause, resume, exportCsv, treeVisible;
  };
  auto buttons = [](MemoryWindow& w) {
    return Buttons{w.enabled(Control::按钮_采集), w.enabled(Control::按钮_暂停),
                   w.enabled(Control::按钮_继续), w.enabled(Control::按钮_导出CSV),
                   w.visible(Control::树型框_JSON_search)};
  };
  auto expect = [](const Buttons& got, const Buttons& want) {
    EXPECT_EQ(got.collect, want.collect);
    EXPECT_EQ(got.pause, want.pause);
    EXPECT_EQ(got.resume, want.resume);
    EXPECT_EQ(got.exportCsv, want.exportCsv);
    EXPECT_EQ(got.treeVisible, want.treeVisible);
  };
  RunFixture f(400, 100);
  {
    SCOPED_TRACE("program start");
    expect(buttons(f.window), {true, false, false, false, true});
  }
  f.window.userClicks(Control::选择框_静默采集);  // silent: the tree hides while a run goes on
  f.window.userClicks(Control::按钮_采集);
  ASSERT_TRUE(f.http.waitForRequest(40));
  {
    SCOPED_TRACE("run in progress, silent");
    expect(buttons(f.window), {false, true, false, false, false});
    EXPECT_EQ(f.window.currentTab(Control::高级选择夹1), 0);
  }
  f.window.userClicks(Control::选择框_静默采集);
  EXPECT_TRUE(f.window.visible(Control::树型框_JSON_search)) << "unticking shows the tree at once";
  f.window.userClicks(Control::按钮_采集);
  f.window.userClicks(Control::按钮_暂停);
  f.program->waitForWorkers();
  {
    SCOPED_TRACE("run ended after a pause request");
    expect(buttons(f.window), {true, false, true, true, true});
  }
  f.window.userClicks(Control::选择框_静默采集);
  EXPECT_TRUE(f.window.visible(Control::树型框_JSON_search)) << "no run: the box changes nothing";
  f.runToEnd(Control::按钮_继续);
  {
    SCOPED_TRACE("run ended otherwise");
    expect(buttons(f.window), {true, false, false, true, true});
  }
  EXPECT_EQ(f.state().g_collectState, kCollectIdle);
}

TEST(RunControl, PauseAndContinueFetchEveryPageOnce) {
  RunFixture f(400, 150);
  f.window.userClicks(Control::按钮_采集);
  ASSERT_TRUE(f.http.waitForRequest(120));  // the third further page is in flight
  f.window.userClicks(Control::按钮_暂停);
  f.program->waitForWorkers();
  EXPECT_EQ(f.http.offsets(), (std::vector<int>{0, 40, 80, 120}));
  EXPECT_EQ(f.state().g_pagesDone, 3);
  EXPECT_EQ(f.state().g_listingCount, 160);
  EXPECT_EQ(f.window.statusPanel(Control::状态条1, 3), "160");
  ASSERT_TRUE(f.window.enabled(Control::按钮_继续));

  // A continue searches with the fresh start's parameters, whatever the boxes say now.
  f.window.userTypes(Control::编辑框_名称, "other"_gbk);
  f.runToEnd(Control::按钮_继续);
  std::vector<int> all;
  for (int offset = 0; offset <= 400; offset += 40) all.push_back(offset);
  EXPECT_EQ(f.http.offsets(), all) << "11 pages, none twice, none skipped";
  EXPECT_EQ(f.state().g_listingCount, 400);
  const auto nodes = f.window.treeNodes(Control::树型框_JSON_search);
  EXPECT_NE(nodes[nodes.size() - 7].text.find("{400} "), Text::npos) << "numbering went on";
  EXPECT_EQ(f.window.statusPanel(Control::状态条1, 8), "100%");
}

TEST(RunControl, ABlankNameChangesNothing) {
  RunFixture f(100);
  f.runToEnd();
  const Text csv = f.state().g_csvText;
  const auto nodes = f.window.treeNodes(Control::树型框_JSON_search).size();
  const std::vector<int> before = f.http.offsets();

  f.window.userTypes(Control::编辑框_名称, " \xA1\xA1 ");
  f.window.setCurrentTab(Control::高级选择夹1, 1);
  f.runToEnd();
  EXPECT_EQ(f.http.offsets(), before);
  EXPECT_EQ(f.state().g_csvText, csv);
  EXPECT_EQ(f.window.treeNodes(Control::树型框_JSON_search).size(), nodes);
  EXPECT_EQ(f.window.currentTab(Control::高级选择夹1), 1);
  EXPECT_TRUE(f.window.enabled(Control::按钮_采集)) << "the buttons are as they were";
  EXPECT_TRUE(f.window.enabled(Control::按钮_导出CSV));
  EXPECT_EQ(f.state().g_collectState, kCollectStartRequested) << "the state keeps the click's value";
}

TEST(RunControl, AFreshStartAfterAPauseStartsOver) {
  RunFixture f(400, 100);
  f.window.userClicks(Control::按钮_采集);
  ASSERT_TRUE(f.http.waitForRequest(40));
  f.window.userClicks(Control::按钮_暂停);
  f.program->waitForWorkers();
  f.window.userTypes(Control::编辑框_深度, "1");
  f.runToEnd();
  EXPECT_EQ(f.state().g_listingCount, 40);
  const auto nodes = f.window.treeNodes(Control::树型框_JSON_search);
  ASSERT_FALSE(nodes.empty());
  EXPECT_EQ(nodes.front().text.substr(0, 4), "{1} ");
  EXPECT_FALSE(f.window.enabled(Control::按钮_继续));
  EXPECT_EQ(f.window.width(Control::标签_进度), f.window.clientWidth()) << "a one-page run ends full";
}

TEST(RunControl, ASecondClickNeverStartsASecondWorker) {
  RunFixture f(200, 100);
  // Both clicks arrive before the worker has done anything.
  f.window.userClicks(Control::按钮_采集);
  f.window.userClicks(Control::按钮_采集);
  f.window.userClicks(Control::按钮_继续);
  f.program->waitForWorkers();
  EXPECT_EQ(f.http.offsets(), (std::vector<int>{0, 40, 80, 120, 160, 200}));
  EXPECT_EQ(f.state().g_listingCount, 200);
}

TEST(RunControl, APauseWhileAPageIsFetchedAheadLosesNothing) {
  // Pages are fetched one ahead of the extraction. Wherever the pause lands against that, the
  // continue must bring the same results as a run without a pause, asking for no page twice.
  RunFixture plain(400);
  plain.runToEnd();

  RunFixture f(400);
  // The pause arrives as the page at 160 ends, while the page at 200 is already being fetched.
  f.program->setPageObserver([&](const RunCounters& counters) {
    if (counters.g_pageOffset == 160) f.window.userClicks(Control::按钮_暂停);
  });
  f.runToEnd();
  EXPECT_EQ(f.state().g_listingCount, 200);
  ASSERT_TRUE(f.window.enabled(Control::按钮_继续));
  f.runToEnd(Control::按钮_继续);

  std::vector<int> all;
  for (int offset = 0; offset <= 400; offset += 40) all.push_back(offset);
  EXPECT_EQ(f.http.offsets(), all);
  EXPECT_EQ(f.state().g_csvText, plain.state().g_csvText);
  EXPECT_EQ(f.window.treeNodes(Control::树型框_JSON_search).size(),
            plain.window.treeNodes(Control::树型框_JSON_search).size());
}

}  // namespace
}  // namespace vellox
