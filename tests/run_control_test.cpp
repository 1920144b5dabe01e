// Collection runs through the Program, over a window in memory, against the substitute directory
// service on loopback.
#include "collect/run_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/testing/fakes.h"
#include "directory_service.h"
#include "listing_generator.h"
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
  // Records the offset parsed after "&n=" before making the real request, so waitForRequest sees a
  // page as under way while its answer is still travelling. The request runs outside the lock, so
  // offsets() and waiters are not blocked for the whole latency.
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

  // Returns a copy taken under the lock, since the worker may append while a test reads.
  std::vector<int> offsets() {
    const std::lock_guard lock(mutex_);
    return offsets_;
  }

  // Waits until the page at `offset` has been requested.
  bool waitForRequest(int offset) {
    std::unique_lock lock(mutex_);
    // The predicate scans every offset seen so far, so a request made before the wait began still
    // counts. After 20 s it returns false, and the calling ASSERT fails instead of hanging.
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

// The substitute service in-process, answering `total` hits after `latencyMs`.
struct Service {
  // Port 0 lets the system pick a free port, which config() reads back through port().
  Service(int total, int latencyMs) {
    directory::ServiceOptions options;
    options.port = 0;
    options.generator.total = total;
    options.latencyMs = latencyMs;
    service = std::make_unique<directory::DirectoryService>(options);
    EXPECT_TRUE(service->start());
  }
  ProgramConfig config() const {
    ProgramConfig config;
    config.searchHost = "127.0.0.1:" + std::to_string(service->port());
    return config;
  }
  std::unique_ptr<directory::DirectoryService> service;
};

// Service is the first base, so it is built and started before RunningProgram's initializer calls
// config() for the port.
struct RunFixture : Service, fakes::RunningProgram<RecordingHttp> {
  explicit RunFixture(int total, int latencyMs = 0)
      : Service(total, latencyMs), RunningProgram(config(), "五金"_gbk, std::nullopt) {}

  void runToEnd(Control button = Control::按钮_采集) { click(button); }
};

TEST(RunControl, PagingFollowsTotalAndDepth) {
  struct Case {
    int total;
    const char* depth;
    std::vector<int> offsets;
    int pageTarget;
    const char* depthAfter;
  };
  // Pages hold 40 hits. With depth 0 or non-numeric text, the run follows the total: 100 hits
  // fetch 0, 40 and 80, and the box is rewritten to 2. A smaller positive depth stops earlier (2
  // fetches 0 and 40), and a larger one (5) is cut back to the total. A negative depth fetches
  // only the first page and is left as typed. Exactly 40 hits still ask for the page at 40.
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
    // The expected count is the hits that fit in the fetched pages: total 50 over two pages gives
    // min(50, 80) = 50.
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
  // A 100 ms latency over 400 hits keeps the run under way while the controls are inspected.
  RunFixture f(400, 100);
  {
    SCOPED_TRACE("program start");
    expect(buttons(f.window), {true, false, false, false, true});
  }
  f.window.userClicks(Control::选择框_静默采集);  // silent: the tree hides while a run goes on
  f.window.userClicks(Control::按钮_采集);
  // Waiting for the second page's request makes sure the worker is past the first page and still
  // running.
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
    // A paused run leaves both continue and export enabled. The run that ends by running out of
    // pages (after the continue below) disables continue again.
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
  // The pause comes while the third further page (offset 120) is in flight: after the page at 80
  // has been taken and while the 150 ms answer for 120 is still on its way.
  std::thread pauser;
  // The observer sees page 80 taken. 30 ms later the 150 ms answer for 120 is still out, so the
  // pause lands during that request. The thread is joined below, after the worker has ended.
  f.program->setPageObserver([&](const RunCounters& counters) {
    if (counters.g_pageOffset != 80) return;
    pauser = std::thread([&] {
      std::this_thread::sleep_for(30ms);
      f.window.userClicks(Control::按钮_暂停);
    });
  });
  f.window.userClicks(Control::按钮_采集);
  f.program->waitForWorkers();
  pauser.join();
  // The in-flight page at 120 is still taken: four pages give 160 listings, shown in status panel
  // 3.
  EXPECT_EQ(f.http.offsets(), (std::vector<int>{0, 40, 80, 120}));
  EXPECT_EQ(f.state().g_pagesDone, 3);
  EXPECT_EQ(f.state().g_listingCount, 160);
  EXPECT_EQ(f.window.statusPanel(Control::状态条1, 3), "160");
  ASSERT_TRUE(f.window.enabled(Control::按钮_继续));

  // A continue searches with the fresh start's parameters, whatever the boxes say now.
  f.window.userTypes(Control::编辑框_名称, "other"_gbk);
  // The continue picks up after 120 without asking for it again, so each of the 11 offsets from 0
  // to 400 appears exactly once.
  f.runToEnd(Control::按钮_继续);
  std::vector<int> all;
  for (int offset = 0; offset <= 400; offset += 40) all.push_back(offset);
  EXPECT_EQ(f.http.offsets(), all) << "11 pages, none twice, none skipped";
  EXPECT_EQ(f.state().g_listingCount, 400);
  const auto nodes = f.window.treeNodes(Control::树型框_JSON_search);
  // Numbering carries on from the paused part, so a node near the end is labelled {400} instead of
  // starting over at {1}.
  EXPECT_NE(nodes[nodes.size() - 7].text.find("{400} "), Text::npos) << "numbering went on";
  EXPECT_EQ(f.window.statusPanel(Control::状态条1, 8), "100%");
}

TEST(RunControl, ABlankNameChangesNothing) {
  RunFixture f(100);
  f.runToEnd();
  const Text csv = f.state().g_csvText;
  const auto nodes = f.window.treeNodes(Control::树型框_JSON_search).size();
  const std::vector<int> before = f.http.offsets();

  // A name the program treats as blank makes the click change nothing. No request is made, the CSV
  // and tree stay as they were, and the tab stays on 1 instead of switching to 0 as a real run
  // does.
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
  // After a pause, a plain collect click starts over instead of continuing. With depth 1 it
  // fetches one page: 40 listings numbered from {1}, continue disabled, and the progress label
  // spanning the client width.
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
  // The extra collect and continue clicks arrive before the first worker has fetched anything.
  // Offsets 0 to 200 appearing once each show that only one worker ran.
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
  // Pages 0 to 160 give 200 listings; the page at 200 is not counted before the continue.
  EXPECT_EQ(f.state().g_listingCount, 200);
  ASSERT_TRUE(f.window.enabled(Control::按钮_继续));
  f.runToEnd(Control::按钮_继续);

  std::vector<int> all;
  for (int offset = 0; offset <= 400; offset += 40) all.push_back(offset);
  // Every offset appears once, so the continue does not ask again for 200. The CSV and tree match
  // the unpaused run exactly.
  EXPECT_EQ(f.http.offsets(), all);
  EXPECT_EQ(f.state().g_csvText, plain.state().g_csvText);
  EXPECT_EQ(f.window.treeNodes(Control::树型框_JSON_search).size(),
            plain.window.treeNodes(Control::树型框_JSON_search).size());
}

// Answers from the listing generator without a network, failing as a test tells it: each request
// for a planned offset fails (in the planned way) until that offset's failures are used up, or
// for good while the offset is broken.
class FlakyHttp final : public HttpClient {
 public:
  // How a planned failure looks: an empty result, an HTML body with status 500, or a status-200
  // answer that is not JSON.
  enum class Failure { kNoAnswer, kStatus500, kGarbage };

  explicit FlakyHttp(int total) { options_.total = total; }

  Text get(const std::string& url) override { return fetch(url).body; }

  // Other URLs, such as the update notice, get an empty result. A search request is counted under
  // its offset first, so requests() includes failed tries. A broken offset fails without using up
  // its plan; otherwise a plan above zero fails and is decremented. All failing offsets share the
  // mode set by the latest failTimes call.
  HttpResult fetch(const std::string& url) override {
    if (url.find("/get168.cgi?") == std::string::npos) return {};  // the update notice
    const directory::SearchQuery query = directory::parseSearchQuery(url.substr(url.find('?') + 1));
    const std::lock_guard lock(mutex_);
    ++requests_[query.offset];
    HttpResult result{utf8ToGbk(directory::searchAnswer(query, options_)), true, 200};
    auto plan = failures_.find(query.offset);
    const bool fails = broken_.contains(query.offset) || (plan != failures_.end() && plan->second > 0);
    if (!fails) return result;
    if (plan != failures_.end() && plan->second > 0) --plan->second;
    switch (failure_) {
      case Failure::kNoAnswer: return {};
      case Failure::kStatus500: return {"<html>oops</html>", true, 500, 1};
      case Failure::kGarbage: return {"not json at all", true, 200};
    }
    return {};
  }

  // Overwrites any earlier plan for this offset and switches the failure mode for every offset.
  void failTimes(int offset, int times, Failure how) {
    const std::lock_guard lock(mutex_);
    failures_[offset] = times;
    failure_ = how;
  }
  void breakOffset(int offset) {
    const std::lock_guard lock(mutex_);
    broken_.insert(offset);
  }
  // Request counts are kept, so they cover tries both before and after healing.
  void heal() {
    const std::lock_guard lock(mutex_);
    broken_.clear();
    failures_.clear();
  }
  int requests(int offset) {
    const std::lock_guard lock(mutex_);
    return requests_[offset];
  }

 private:
  directory::GeneratorOptions options_;
  std::mutex mutex_;
  std::map<int, int> failures_;
  std::set<int> broken_;
  std::map<int, int> requests_;
  Failure failure_ = Failure::kNoAnswer;
};

// Three waits allow up to four tries per page, so a page planned to fail three times is asked four
// times. The 1, 2 and 4 ms waits and the maxRetryAfter of 0 keep the tests fast.
ProgramConfig quickRetries() {
  ProgramConfig config;
  config.searchHost = "directory.test";
  config.retry.waits = {std::chrono::milliseconds(1), std::chrono::milliseconds(2),
                        std::chrono::milliseconds(4)};
  config.retry.maxRetryAfter = std::chrono::seconds(0);
  return config;
}

struct FlakyRun : fakes::RunningProgram<FlakyHttp> {
  explicit FlakyRun(int total) : RunningProgram(quickRetries(), "五金"_gbk, std::nullopt, total) {}
};

// The CSV rows after the header, sorted: the same set of listings whatever the order they came in.
std::vector<Text> sortedRows(const Text& csv) {
  // The first row is the header and is dropped. Pages fetched by a continue land at the end, so
  // only sorted rows can match a clean run.
  std::vector<Text> rows = splitText(csv, "\r\n");
  rows.erase(rows.begin());
  std::sort(rows.begin(), rows.end());
  return rows;
}

TEST(RunRetries, PassingFailuresLeaveTheResultsAsWithoutThem) {
  FlakyRun clean(400);
  clean.click(Control::按钮_采集);
  for (const auto how : {FlakyHttp::Failure::kNoAnswer, FlakyHttp::Failure::kStatus500,
                         FlakyHttp::Failure::kGarbage}) {
    SCOPED_TRACE(static_cast<int>(how));
    FlakyRun f(400);
    f.http.failTimes(0, 3, how);    // the first page needs every retry
    f.http.failTimes(120, 1, how);
    f.http.failTimes(400, 2, how);
    f.click(Control::按钮_采集);
    EXPECT_EQ(f.state().g_csvText, clean.state().g_csvText);
    EXPECT_EQ(f.window.treeNodes(Control::树型框_JSON_search).size(),
              clean.window.treeNodes(Control::树型框_JSON_search).size());
    // Three planned failures plus one success make four requests; one failure at 120 makes two.
    EXPECT_EQ(f.http.requests(0), 4);
    EXPECT_EQ(f.http.requests(120), 2);
    EXPECT_FALSE(f.window.enabled(Control::按钮_继续));
    EXPECT_EQ(f.window.statusPanel(Control::状态条1, 9), "www.vellox.example");
  }
}

TEST(RunRetries, FailedPagesAreReportedAndFetchedByTheContinue) {
  FlakyRun clean(400);
  clean.click(Control::按钮_采集);

  FlakyRun f(400);
  f.http.breakOffset(80);
  f.http.breakOffset(200);
  f.click(Control::按钮_采集);
  // Two broken pages lose 80 of the 400 listings; the failed offsets are kept in ascending order
  // and counted in status panel 9.
  EXPECT_EQ(f.state().g_listingCount, 400 - 80);
  EXPECT_EQ(f.state().g_failedOffsets, (std::vector<int32_t>{80, 200}));
  EXPECT_EQ(f.window.statusPanel(Control::状态条1, 9), "失败页: 2"_gbk);
  EXPECT_TRUE(f.window.enabled(Control::按钮_继续)) << "the run ends as a paused one does";
  EXPECT_TRUE(f.window.enabled(Control::按钮_导出CSV));

  f.click(Control::按钮_继续);  // still broken: nothing is lost, nothing is added
  EXPECT_EQ(f.state().g_listingCount, 400 - 80);
  EXPECT_EQ(f.state().g_failedOffsets, (std::vector<int32_t>{80, 200}));

  f.http.heal();
  // After heal, the continue fetches only the two failed pages, and the sorted rows then match the
  // clean run.
  f.click(Control::按钮_继续);
  EXPECT_EQ(f.state().g_listingCount, 400);
  EXPECT_TRUE(f.state().g_failedOffsets.empty());
  EXPECT_EQ(sortedRows(f.state().g_csvText), sortedRows(clean.state().g_csvText));
  EXPECT_EQ(f.window.statusPanel(Control::状态条1, 9), "www.vellox.example");
  EXPECT_FALSE(f.window.enabled(Control::按钮_继续));
  for (const int offset : {0, 40, 120, 160, 240, 400}) {
    EXPECT_EQ(f.http.requests(offset), 1) << offset << ": a page that came is never asked again";
  }
}

TEST(RunRetries, AFailedFirstPageIsPlannedWhenItComes) {
  FlakyRun f(100);
  f.http.breakOffset(0);
  f.click(Control::按钮_采集);
  EXPECT_EQ(f.state().g_listingCount, 0);
  EXPECT_EQ(f.window.text(Control::编辑框_深度), "0") << "nothing known: a one-page run";
  ASSERT_TRUE(f.window.enabled(Control::按钮_继续));
  f.http.heal();
  f.click(Control::按钮_继续);
  EXPECT_EQ(f.state().g_listingCount, 100);
  // Once the first page comes, the plan is made from its total, as in a fresh 100-hit run: target
  // 2, and the box is rewritten to 2.
  EXPECT_EQ(f.state().g_pageTarget, 2);
  EXPECT_EQ(f.window.text(Control::编辑框_深度), "2");
}

TEST(RunRetries, APauseCutsTheWaitShort) {
  FlakyRun f(100);
  // Waits long enough that the test would take minutes if the pause did not end them.
  f.program.reset();
  ProgramConfig config;
  config.retry.waits = {std::chrono::seconds(100), std::chrono::seconds(100), std::chrono::seconds(100)};
  f.program = std::make_unique<Program>(f.window, PlatformServices{f.http, f.files, f.launcher}, config);
  f.http.breakOffset(40);
  // When page 0 is taken, a detached thread waits for the failing request at 40. It then pauses
  // during the retry wait that follows.
  f.program->setPageObserver([&](const RunCounters& counters) {
    if (counters.g_pageOffset == 0) {
      std::thread([&] {
        while (f.http.requests(40) == 0) std::this_thread::sleep_for(1ms);
        f.window.userClicks(Control::按钮_暂停);
      }).detach();
    }
  });
  f.click(Control::按钮_采集);
  // A single request to 40 shows the pause ended the wait; the page is still reported as failed,
  // so a continue can fetch it.
  EXPECT_EQ(f.http.requests(40), 1) << "no second try after the pause";
  EXPECT_EQ(f.state().g_failedOffsets, (std::vector<int32_t>{40}));
  EXPECT_TRUE(f.window.enabled(Control::按钮_继续));
}

}  // namespace
}  // namespace vellox
