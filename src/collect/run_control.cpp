#include "collect/run_control.h"

#include <future>
#include <optional>

#include "collect/listing_extraction.h"
#include "collect/search_request.h"
#include "window/status_display.h"

namespace vellox {
namespace {

// Below this the remaining page figure counts as zero.
constexpr float kNoPagesLeft = 1e-7f;

void freshStart(RunContext& run) {
  Window& window = run.window;
  ProgramState& state = run.state;
  state.g_csvText.clear();
  state.g_keywordParam.clear();
  state.g_regionParam.clear();
  state.resetRunCounters();
  state.g_titleColumns.clear();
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

// The further pages of a run, each fetched while the page before it is being extracted: the
// network and the extraction then overlap instead of taking turns. Results do not change: pages
// are still taken in order, and each page's total is stored when the run takes the page, as a
// fetch at that moment would store it. A page fetched ahead is never requested twice: when a pause
// ends the run first, the answer is carried over to the next continue.
class PageSource {
 public:
  explicit PageSource(RunContext& run) : run_(run) {}
  PageSource(const PageSource&) = delete;
  PageSource& operator=(const PageSource&) = delete;

  ~PageSource() {
    if (!ahead_.valid()) return;
    const Text answer = ahead_.get();
    if (run_.carried != nullptr) *run_.carried = {aheadOffset_, answer};
  }

  // Starts fetching the page at `offset` on another thread.
  void fetchAhead(int32_t offset) {
    aheadOffset_ = offset;
    ahead_ = std::async(std::launch::async,
                        [&http = run_.http, url = buildSearchUrl(run_.config, run_.state.g_keywordParam,
                                                                 run_.state.g_regionParam, offset)] {
                          return http.get(url);
                        });
  }

  // The answer for `offset` (carried over, fetched ahead, or fetched now); stores its total.
  Text take(int32_t offset) {
    std::optional<Text> answer;
    if (run_.carried != nullptr && run_.carried->offset == offset) {
      answer = std::move(run_.carried->answer);
      *run_.carried = {};
    }
    if (ahead_.valid()) {
      Text fetched = ahead_.get();
      if (!answer && aheadOffset_ == offset) answer = std::move(fetched);
    }
    if (!answer) return fetchSearchPage(run_.http, run_.config, run_.state, offset);
    run_.state.g_totalHits = readTotalHits(*answer);
    return std::move(*answer);
  }

 private:
  RunContext& run_;
  int32_t aheadOffset_ = -1;
  std::future<Text> ahead_;
};

// Extracts a page with the current show-name and skip-blank ticks.
void extract(RunContext& run, const Text& page, ValueFilter& filter) {
  extractListings(run.window, run.state, page, run.window.ticked(Control::选择框_展示名称),
                  run.window.ticked(Control::选择框_跳过空白项目), filter);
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

void endRun(RunContext& run) {
  Window& window = run.window;
  window.setEnabled(Control::按钮_继续, run.state.g_collectState == kCollectPauseRequested);
  window.setEnabled(Control::按钮_采集, true);
  window.setEnabled(Control::按钮_暂停, false);
  window.setEnabled(Control::按钮_导出CSV, true);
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

  ValueFilter filter;
  if (state.g_collectState == kCollectStartRequested) {
    if (run.carried != nullptr) *run.carried = {};
    freshStart(run);
    extract(run, fetchSearchPage(run.http, run.config, state, state.g_pageOffset), filter);
    planPages(run);
    reportPage(run);
  } else {
    state.g_pagesRemaining = state.g_pagesRemaining - static_cast<float>(state.g_pagesDone);
  }

  if (state.g_pagesRemaining > kNoPagesLeft) {
    const auto pages = static_cast<int32_t>(state.g_pagesRemaining);
    PageSource source(run);
    for (state.g_pagesDone = 1; state.g_pagesDone <= pages; ++state.g_pagesDone) {
      state.g_pageOffset += kPageSize;
      const Text page = source.take(state.g_pageOffset);
      // No page is fetched ahead once a pause has been asked for: the run stops after this one.
      if (state.g_pagesDone < pages && state.g_collectState != kCollectPauseRequested) {
        source.fetchAhead(state.g_pageOffset + kPageSize);
      }
      extract(run, page, filter);
      updateStatusBar(window, state);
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

}  // namespace vellox
