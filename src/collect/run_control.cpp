#include "collect/run_control.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "collect/listing_extraction.h"
#include "collect/search_request.h"
#include "text/gbk_literal.h"
#include "window/status_display.h"
#include "window/window_layout.h"

namespace vellox {
namespace {

using namespace literals;

// The status bar's last panel: a fixed address, or the count of failed pages while there are any.
constexpr int kFailedPagesPanel = 9;

// Below this the remaining page figure counts as zero.
constexpr float kNoPagesLeft = 1e-7f;

// Shows the number of pages still failed in the status bar's last panel, or the panel's own
// text when there are none.
void showFailedPages(Window& window, const ProgramState& state) {
  const std::size_t failed = state.g_failedOffsets.size();
  window.setStatusPanel(Control::状态条1, kFailedPagesPanel,
                            failed > 0 ? "失败页: "_gbk + intToText(static_cast<int64_t>(failed))
                                       : Text(kStatusPanels[kFailedPagesPanel].formText));
}

void freshStart(RunContext& run) {
  Window& window = run.window;
  ProgramState& state = run.state;
  state.g_csvText.clear();
  state.g_keywordParam.clear();
  state.g_regionParam.clear();
  state.resetRunCounters();
  state.g_titleColumns.clear();
  state.g_failedOffsets.clear();
  showFailedPages(run.window, run.state);
  state.g_compactMode = window.ticked(Control::选择框_精简采集) ? 1 : 0;

  state.g_fieldPaths.clear();
  for (Text& path : splitText(window.text(Control::编辑框_JSON_子路径1), "\r\n")) {
    if (!removeBlanks(path).empty()) state.g_fieldPaths.push_back(std::move(path));
  }
  for (std::size_t j = 0; j < state.g_fieldPaths.size(); ++j) {
    Text& path = state.g_fieldPaths[j];
    if (path.find('*') == Text::npos) continue;
    std::erase(path, '*');
    state.g_titleColumns.push_back(static_cast<int32_t>(j + 1));
  }
  writeCsvHeader(state);
  window.clearTree(Control::树型框_JSON_search);

  state.g_keywordParam = encodeKeyword(window.text(Control::编辑框_名称));
  state.g_regionParam =
      encodeRegion(window.text(Control::组合框_地区), window.text(Control::组合框_地区1));
}

// A page as the run takes it: the answer, or nothing when every try failed.
using FetchedPage = std::optional<Text>;

// The pages of a run. The further pages are fetched in order on a thread of their own, a few
// pages ahead of the extraction: the network and the extraction then overlap instead of taking
// turns, and the service is asked for the next page as soon as it has sent one. Results do not
// change: pages are still taken in order, and each page's total is stored when the run takes the
// page, as a fetch at that moment would store it. A page is never requested twice: the fetching
// stops once a pause has been asked for, and the pages fetched ahead that the run did not take
// are carried over to the next continue, which does not fetch them again.
class PageSource {
 public:
  explicit PageSource(RunContext& run) : run_(run) {}
  PageSource(const PageSource&) = delete;
  PageSource& operator=(const PageSource&) = delete;

  ~PageSource() {
    {
      const std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (fetcher_.joinable()) fetcher_.join();
    for (Ahead& page : ahead_) {
      if (page.done && page.answer && run_.carried != nullptr) {
        run_.carried->push_back({page.offset, std::move(*page.answer)});
      }
    }
  }

  // Starts fetching the `count` pages from `first` on, one page size apart, that were not
  // carried over, for the run to take in this order.
  void readAhead(int32_t first, int32_t count) {
    if (count <= 0 || fetcher_.joinable()) return;
    const std::lock_guard lock(mutex_);
    first_ = first;
    last_ = int64_t{first} + int64_t{count - 1} * kPageSize;
    next_ = first;
    if (run_.carried != nullptr) {
      for (const CarriedPage& page : *run_.carried) skipped_.push_back(page.offset);
    }
    // The fetching thread builds its addresses from copies: the run's state is the run's.
    keyword_ = run_.state.g_keywordParam;
    region_ = run_.state.g_regionParam;
    fetcher_ = std::thread([this] { fetchAhead(); });
  }

  // The page at `offset`: carried over, fetched ahead, or fetched now.
  FetchedPage take(int32_t offset) {
    if (run_.carried != nullptr) {
      auto& carried = *run_.carried;
      const auto it = std::find_if(carried.begin(), carried.end(),
                                   [offset](const CarriedPage& page) { return page.offset == offset; });
      if (it != carried.end()) {
        Text answer = std::move(it->answer);
        carried.erase(it);
        return answer;
      }
    }
    std::unique_lock lock(mutex_);
    if (isAhead(offset)) {
      // The fetcher gets to every such page in turn, unless a pause stopped it first.
      changed_.wait(lock, [&] {
        return frontIs(offset) || fetcherDone_ || (!ahead_.empty() && ahead_.front().offset != offset);
      });
      if (frontIs(offset)) {
        FetchedPage answer = std::move(ahead_.front().answer);
        aheadBytes_ -= answer ? answer->size() : 0;
        ahead_.pop_front();
        lock.unlock();
        changed_.notify_all();
        return answer;
      }
    }
    lock.unlock();
    return fetch(buildSearchUrl(run_.config, run_.state.g_keywordParam, run_.state.g_regionParam, offset));
  }

 private:
  struct Ahead {
    int32_t offset;
    FetchedPage answer;
    bool done = false;
  };

  // A run fetches at most this many pages, and this many bytes, ahead of the page it takes.
  static constexpr std::size_t kAheadPages = 4;
  static constexpr std::size_t kAheadBytes = std::size_t{32} << 20;

  bool isSkipped(int64_t offset) const {
    return std::find(skipped_.begin(), skipped_.end(), offset) != skipped_.end();
  }
  // Whether the fetcher is to fetch the page at `offset` (called under the lock).
  bool isAhead(int32_t offset) const {
    return first_ >= 0 && offset >= first_ && offset <= last_ && (offset - first_) % kPageSize == 0 &&
           !isSkipped(offset);
  }
  // Whether the page at `offset` is the next one fetched (called under the lock).
  bool frontIs(int32_t offset) const {
    return !ahead_.empty() && ahead_.front().offset == offset && ahead_.front().done;
  }

  // A failed fetch is tried again; a pause asked for meanwhile ends the waiting.
  FetchedPage fetch(const std::string& url) {
    return fetchAnswerPage(run_.http, url, run_.config.retry, [this] {
      return run_.state.g_collectState == kCollectPauseRequested || stopping_;
    });
  }

  // The fetching thread: the next page once there is room ahead, until the pages run out, a
  // pause is asked for or the run is over.
  void fetchAhead() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [&] {
        return stopping_ || next_ > last_ || (ahead_.size() < kAheadPages && aheadBytes_ < kAheadBytes);
      });
      if (stopping_ || next_ > last_ || run_.state.g_collectState == kCollectPauseRequested) break;
      const int64_t offset = next_;
      next_ += kPageSize;
      if (isSkipped(offset)) continue;
      ahead_.push_back({static_cast<int32_t>(offset), {}, false});
      const std::string url = buildSearchUrl(run_.config, keyword_, region_, static_cast<int32_t>(offset));
      lock.unlock();
      FetchedPage answer = fetch(url);
      lock.lock();
      // The page just started is the last one ahead: the run takes only pages that are done.
      Ahead& page = ahead_.back();
      aheadBytes_ += answer ? answer->size() : 0;
      page.answer = std::move(answer);
      page.done = true;
      changed_.notify_all();
    }
    fetcherDone_ = true;
    changed_.notify_all();
  }

  RunContext& run_;
  std::mutex mutex_;
  std::condition_variable changed_;
  // Under the lock: the pages to fetch ahead (first_ to last_, none when first_ is -1, without
  // the skipped ones), the next one to fetch, and those fetched or being fetched and not taken.
  int32_t first_ = -1;
  int64_t last_ = -1;
  int64_t next_ = 0;
  std::vector<int64_t> skipped_;
  std::deque<Ahead> ahead_;
  std::size_t aheadBytes_ = 0;
  bool fetcherDone_ = false;
  std::atomic<bool> stopping_{false};
  Text keyword_;
  Text region_;
  std::thread fetcher_;
};

// Stores the page's total and extracts its listings with the current show-name and skip-blank
// ticks. A page that failed adds nothing and is remembered for the next continue; its total
// reads as 0, as an empty answer's would.
PageResults takePage(RunContext& run, int32_t offset, const FetchedPage& page, ExtractionCache& cache) {
  PageResults results;
  run.state.g_totalHits = readTotalHits(page ? std::string_view(*page) : std::string_view());
  auto& failed = run.state.g_failedOffsets;
  if (!page) {
    if (std::find(failed.begin(), failed.end(), offset) == failed.end()) failed.push_back(offset);
    showFailedPages(run.window, run.state);
    return results;
  }
  std::erase(failed, offset);
  extractListings(run.window, run.state, *page, run.window.ticked(Control::选择框_展示名称),
                  run.window.ticked(Control::选择框_跳过空白项目), cache,
                  run.journal != nullptr ? &results : nullptr);
  return results;
}

// Makes what the page added durable before the run goes on: a crash from here on loses nothing
// of it. The page's own node positions become positions in the whole run's journal.
void journalPage(RunContext& run, PageResults&& results) {
  if (run.journal == nullptr) return;
  const int64_t base = run.journal->nodeCount();
  for (JournalNode& node : results.nodes) {
    if (node.parent >= 0) node.parent += base;
  }
  run.journal->appendPage(results, RunSnapshot::of(run.state, true));
}

void reportPage(RunContext& run) {
  if (run.pageDone) run.pageDone(run.state);
}

// After the first page: how many further pages the run fetches and aims at.
void planPages(RunContext& run) {
  ProgramState& state = run.state;
  const int32_t pageCount = state.g_totalHits / kPageSize;
  state.g_pageCount = pageCount;
  const int32_t depth = textToInt(run.window.text(Control::编辑框_深度));
  if (depth == 0 || depth > pageCount) {
    state.g_pagesRemaining = static_cast<float>(pageCount);
    state.g_pageTarget = pageCount;
    run.window.setText(Control::编辑框_深度, intToText(pageCount));
  } else {
    // A negative depth lands here too and leaves nothing to fetch after the first page.
    state.g_pagesRemaining = static_cast<float>(depth) - 1.0f;
    state.g_pageTarget = depth;
  }
}

// A continue first fetches the pages that failed before, in their order. A page that fails again
// stays remembered; a pause leaves the rest for the next continue. When the run's first page is
// among them, its total is known only now, so the further pages are planned as a fresh start
// would have planned them.
void retryFailedPages(RunContext& run, PageSource& source, ExtractionCache& cache) {
  ProgramState& state = run.state;
  // The list keeps every page until it has come, so that a journal written meanwhile still
  // names the ones not yet tried.
  const std::vector<int32_t> pending = state.g_failedOffsets;
  for (const int32_t offset : pending) {
    if (state.g_collectState == kCollectPauseRequested) break;
    const FetchedPage page = source.take(offset);
    PageResults results = takePage(run, offset, page, cache);
    if (offset == 0 && page) planPages(run);
    updateStatusBar(run.window, state);
    journalPage(run, std::move(results));
    reportPage(run);
  }
  showFailedPages(run.window, run.state);
}

void endRun(RunContext& run) {
  Window& window = run.window;
  // Pages that still failed leave the run open, as a pause does: 继续 fetches them again.
  const bool unfinished =
      run.state.g_collectState == kCollectPauseRequested || !run.state.g_failedOffsets.empty();
  window.setEnabled(Control::按钮_继续, unfinished);
  window.setEnabled(Control::按钮_采集, true);
  window.setEnabled(Control::按钮_暂停, false);
  window.setEnabled(Control::按钮_导出CSV, true);
  if (run.journal != nullptr) {
    run.journal->finish(RunSnapshot::of(run.state, unfinished));
  }
  run.state.g_collectState = kCollectIdle;
  window.setTimerPeriod(Control::时钟_状态条, 0);
  window.setVisible(Control::树型框_JSON_search, true);
}

}  // namespace

RunButtons holdRunButtons(Window& window) {
  const RunButtons before{window.enabled(Control::按钮_采集), window.enabled(Control::按钮_继续),
                          window.enabled(Control::按钮_导出CSV)};
  window.setEnabled(Control::按钮_采集, false);
  window.setEnabled(Control::按钮_继续, false);
  window.setEnabled(Control::按钮_导出CSV, false);
  return before;
}

void runCollection(RunContext& run, const RunButtons& before) {
  Window& window = run.window;
  ProgramState& state = run.state;
  if (removeBlanks(window.text(Control::编辑框_名称)).empty()) {
    window.setEnabled(Control::按钮_采集, before.collect);
    window.setEnabled(Control::按钮_继续, before.resume);
    window.setEnabled(Control::按钮_导出CSV, before.exportCsv);
    return;
  }

  window.setEnabled(Control::按钮_采集, false);
  window.setEnabled(Control::按钮_暂停, true);
  window.setEnabled(Control::按钮_继续, false);
  window.setEnabled(Control::按钮_导出CSV, false);
  window.setVisible(Control::树型框_JSON_search, !window.ticked(Control::选择框_静默采集));
  window.setCurrentTab(Control::高级选择夹1, 0);

  ExtractionCache cache;
  PageSource source(run);
  if (state.g_collectState == kCollectStartRequested) {
    if (run.carried != nullptr) *run.carried = {};
    freshStart(run);
    if (run.journal != nullptr) run.journal->begin(RunSnapshot::of(state, true), state.g_csvText);
    PageResults results = takePage(run, state.g_pageOffset, source.take(state.g_pageOffset), cache);
    planPages(run);
    journalPage(run, std::move(results));
    reportPage(run);
  } else {
    retryFailedPages(run, source, cache);
    state.g_pagesRemaining = state.g_pagesRemaining - static_cast<float>(state.g_pagesDone);
  }

  if (state.g_collectState == kCollectPauseRequested) {
    // A pause during the failed pages: the further pages wait for the next continue.
  } else if (state.g_pagesRemaining > kNoPagesLeft) {
    const auto pages = static_cast<int32_t>(state.g_pagesRemaining);
    source.readAhead(state.g_pageOffset + kPageSize, pages);
    for (state.g_pagesDone = 1; state.g_pagesDone <= pages; ++state.g_pagesDone) {
      state.g_pageOffset += kPageSize;
      const FetchedPage page = source.take(state.g_pageOffset);
      PageResults results = takePage(run, state.g_pageOffset, page, cache);
      updateStatusBar(window, state);
      journalPage(run, std::move(results));
      reportPage(run);
      if (state.g_collectState == kCollectPauseRequested) break;
    }
  } else {
    updateProgressBar(window, 1.0f);
  }
  endRun(run);
}

void applySilentMode(Window& window, const ProgramState& state) {
  const int32_t collect = state.g_collectState;
  if (collect == kCollectStartRequested || collect == kCollectContinueRequested) {
    window.setVisible(Control::树型框_JSON_search, !window.ticked(Control::选择框_静默采集));
  }
}

void restoreRun(Window& window, ProgramState& state, const JournalContents& contents) {
  window.clearTree(Control::树型框_JSON_search);
  std::vector<TreeNode> nodes;
  nodes.reserve(contents.nodes.size());
  for (const JournalNode& node : contents.nodes) {
    const TreeNode parent = node.parent >= 0 ? nodes[static_cast<std::size_t>(node.parent)] : kNoTreeNode;
    nodes.push_back(insertTreeNode(window, parent, node.text));
  }
  state.g_csvText = contents.csvText;
  contents.last.restoreInto(state);
  state.g_collectState = kCollectIdle;
  updateStatusBar(window, state);
  showFailedPages(window, state);
  window.setEnabled(Control::按钮_采集, true);
  window.setEnabled(Control::按钮_暂停, false);
  window.setEnabled(Control::按钮_继续, contents.last.unfinished);
  window.setEnabled(Control::按钮_导出CSV, true);
}

}  // namespace vellox
