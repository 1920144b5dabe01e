// Collection run control: a run pages through the answers for one search name and region until
// the depth is reached or a pause is asked for; a paused run continues where it stopped.
//
// The run buttons hand the work to a worker: 按钮_采集 asks for a fresh start (state 1), 按钮_继续
// for a continue (3), 按钮_暂停 for a pause (2), which the worker sees after the page in hand.
// Paging: the first page of a fresh start is always fetched, at offset 0; it gives the total, and
// total / 40 (truncated) further pages cover every hit. A depth D (编辑框_深度; 0 = all) above 0
// and not above that page count limits the run to D pages; otherwise the depth box is rewritten
// with the page count.
//
// Example: total 400, depth 0 gives 10 further pages. A pause asked for during the third
// (offset 120) ends the run after it; 继续 then fetches offsets 160 to 400: 11 pages in all,
// none twice, none skipped.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "collect/run_journal.h"
#include "platform/http_client.h"
#include "state/program_config.h"
#include "state/program_state.h"
#include "window/window.h"

namespace vellox {

// An answer fetched ahead of the run that a pause left unused; the next continue takes it instead
// of asking for the same page again. Owned by whoever starts the runs, empty at first.
struct CarriedPage {
  int32_t offset = -1;
  Text answer;
};
using CarriedPages = std::vector<CarriedPage>;

// What a run works with. `pageDone`, when set, is called on the worker after each page has been
// extracted and counted (the first page once the run's page figures are known), for front ends
// that show progress of their own.
struct RunContext {
  Window& window;
  ProgramState& state;
  HttpClient& http;
  const ProgramConfig& config;
  std::function<void(const RunCounters&)> pageDone;
  CarriedPages* carried = nullptr;
  // Where the run keeps its results durable page by page; none when null.
  RunJournal* journal = nullptr;
};

// The enabled states of the buttons that start work on the results, as a click found them.
struct RunButtons {
  bool collect = true;
  bool resume = false;
  bool exportCsv = false;
};

// Called by the click handler of 按钮_采集 and 按钮_继续 on the window's thread before it starts
// the worker: disables the three buttons, so that a second click cannot start a second worker on
// the same state, and returns their states before.
RunButtons holdRunButtons(Window& window);

// The body of every collection worker. A blank search name ends it at once and puts the buttons
// back as `before` says, changing nothing else; otherwise the run goes through its pages and ends
// with the buttons of its end phase, the tree visible and state.g_collectState at 0.
void runCollection(RunContext& run, const RunButtons& before);

// Puts the results a journal kept back into the window and the state: the result tree, the CSV
// text, the run's counters, search parameters, working fields and failed pages, and the status
// bar. The buttons end as after a run: 继续 enabled when the journaled run was unfinished, so
// that continuing fetches the pages it had left.
void restoreRun(Window& window, ProgramState& state, const JournalContents& contents);

// Reaction to a click on 选择框_静默采集: while a run is under way (state 1 or 3) the result tree is
// hidden exactly when the box is ticked; otherwise nothing happens.
void applySilentMode(Window& window, const ProgramState& state);

}  // namespace vellox
