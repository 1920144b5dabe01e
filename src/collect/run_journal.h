// The run journal: what a collection run has gathered, kept on disk page by page, so that closing
// the window, a crash or a killed process loses at most the page in flight.
//
// A fresh start begins a journal with the run's parameters and the CSV header; after every page
// the run appends what that page added (its CSV rows and result-tree nodes) together with the
// run's counters, and makes the file durable before it fetches the next page. At the next start
// the program reads the journal back and offers to restore the results; exporting them, or a
// fresh start, ends the journal.
//
// The file is a sequence of records, each framed with its length and a checksum, so a record cut
// short by a crash is recognised and dropped with everything after it; the records before it
// still count.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "state/program_state.h"
#include "text/text.h"

namespace vellox {

// The run's parameters and counters at one moment: everything a continue needs besides the
// results themselves.
struct RunSnapshot {
  // The seven run counters.
  int32_t listingCount = 0;
  int32_t totalHits = 0;
  float pagesRemaining = 0;
  int32_t pageOffset = 0;
  int32_t pageTarget = 0;
  int32_t pagesDone = 0;
  int32_t pageCount = 0;
  // The fresh start's search parameters and working fields.
  Text keywordParam;
  Text regionParam;
  std::vector<Text> fieldPaths;
  std::vector<int32_t> titleColumns;
  int32_t compactMode = 0;
  // Offsets of the pages that failed and are still to be fetched again.
  std::vector<int32_t> failedOffsets;
  // True while the run has pages left to fetch (a run under way, paused, or with failed pages).
  bool unfinished = false;

  // The snapshot of `state` (its counters, parameters, working fields and failed pages).
  static RunSnapshot of(const ProgramState& state, bool unfinished);
  // Puts the counters, parameters, working fields and failed pages back into `state`.
  void restoreInto(ProgramState& state) const;
};

// One node of the result tree as the journal keeps it: its parent is -1 for a top-level node,
// otherwise the position (0-based, in journal order over the whole run) of a node written before.
struct JournalNode {
  int64_t parent = -1;
  Text text;
};

// What one page added to the results.
struct PageResults {
  Text csvRows;                    // the bytes the page appended to g_csvText
  std::vector<JournalNode> nodes;  // the nodes it appended, parents as above
};

// Everything a journal holds, read back.
struct JournalContents {
  Text csvText;                    // the header and every journaled page's rows
  std::vector<JournalNode> nodes;  // every journaled node, in order
  RunSnapshot last;                // the snapshot of the last complete record
};

class RunJournal {
 public:
  // A journal kept at `path` (a file path in the file system's encoding). An empty path keeps
  // no journal: every call then does nothing and succeeds.
  explicit RunJournal(std::string path);

  // Starts the journal afresh (any older one is replaced) with the fresh start's snapshot and
  // the CSV text as it stands (the header). Returns false when the file cannot be written.
  bool begin(const RunSnapshot& start, const Text& csvText);
  // Appends one page's results and the snapshot after it, then flushes and syncs the file to
  // disk before returning. Returns false when that fails (the run goes on without a journal).
  bool appendPage(const PageResults& page, const RunSnapshot& after);
  // Records the snapshot at the end of a run (finished, paused, or with failed pages).
  bool finish(const RunSnapshot& end);
  // Removes the journal (after an export, or when the user declines to restore it).
  void discard();

  // Reads the journal at `path`: nothing when there is none or it holds no complete start
  // record. A damaged or cut-short tail is ignored.
  static std::optional<JournalContents> read(const std::string& path);

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace vellox
