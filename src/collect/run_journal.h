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
//
// A journal never has a gap: once a write fails, the object truncates the file back to its last
// complete record and stops: appendPage() and finish() then return false until the next begin()
// or reopen(). A run goes on without a journal, and a restore gives back everything up to the
// last page that was written.
//
// One thread at a time uses a RunJournal (the run's worker); the object may be destroyed at any
// moment, which closes the file and leaves it in place for the next start.
//
// Example:
//   RunJournal journal(path);
//   journal.begin(RunSnapshot::of(state, true), state.g_csvText);
//   ... after each page: journal.appendPage(page, RunSnapshot::of(state, true));
//   journal.finish(RunSnapshot::of(state, pausedOrPagesFailed));
//   // at the next start:
//   if (auto contents = RunJournal::read(path)) { ...restore, then journal.reopen()... }
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/posix_file.h"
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

  // Field by field; pagesRemaining compares as a float (the journal keeps its bits exactly).
  bool operator==(const RunSnapshot&) const = default;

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

  bool operator==(const JournalNode&) const = default;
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
  // no journal: every call then does nothing and succeeds. Nothing is opened until begin() or
  // reopen().
  explicit RunJournal(std::string path);

  // Starts the journal afresh with the fresh start's snapshot and the CSV text as it stands (the
  // header), and keeps it open for the pages. An older journal at the path is replaced as a
  // whole, never left half overwritten. Returns false when the file cannot be written; the older
  // journal is then removed as well, since a fresh start ends it either way.
  bool begin(const RunSnapshot& start, const Text& csvText);
  // Opens the journal at the path to carry it on (a continue after a restore): a damaged or
  // cut-short tail is cut off, so the next page follows the last complete record. Returns false
  // when there is no readable journal or it cannot be written.
  bool reopen();
  // Appends one page's results and the snapshot after it, then syncs the file to disk before
  // returning. Every node's parent must be -1 or a node journaled before it. Returns false when
  // the journal is not open, a parent is out of range or the write fails (the run goes on
  // without a journal).
  bool appendPage(const PageResults& page, const RunSnapshot& after);
  // Records the snapshot at the end of a run (finished, paused, or with failed pages). The
  // journal stays open: a continue in the same session appends its pages after it. Returns false
  // as appendPage does.
  bool finish(const RunSnapshot& end);
  // Closes and removes the journal (after an export, or when the user declines to restore it),
  // whether or not this object had it open.
  void discard();

  // Reads the journal at `path`: nothing when there is none, it is not a journal of this
  // version, or it holds no complete start record. A damaged or cut-short tail is ignored, with
  // everything after it.
  static std::optional<JournalContents> read(const std::string& path);

  const std::string& path() const { return path_; }
  // Nodes journaled so far (the position the next page's first node gets).
  int64_t nodeCount() const { return nodeCount_; }

 private:
  bool appendRecord();
  void stop();

  std::string path_;
  posix::FileDescriptor fd_;
  uint64_t size_ = 0;       // bytes of the complete records in the file
  int64_t nodeCount_ = 0;   // nodes journaled so far, for checking the parents of the next page
  std::string record_;      // the record being written, kept to reuse its storage
};

}  // namespace vellox
