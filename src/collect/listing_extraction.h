// Listing extraction: one answer page becomes result-tree nodes and CSV rows.
//
// Each listing of the page's "searchResultInfo" array gets one top-level node "{n} title" (n
// counts listings since the last fresh start; the title joins the title fields' values with one
// space), one child per working field (unless compact mode is on, or the value is blank and blank
// items are skipped) and one CSV row: CR LF, then the field values joined by ",". In a row a ","
// inside a value becomes "."; in the header it becomes "\". A cell that holds CR, LF or a double
// quote is written in double quotes with inner quotes doubled, so that a line break inside a
// value cannot break the row; every other cell is written as it is.
//
// One field may be filtered: the field whose position equals the item value selected in
// 组合框_正则过滤 is replaced by every match of the pattern in 编辑框_过滤条件 (blanks removed),
// joined by "\". Both controls are read anew for every field, so a change takes effect from the
// next field. An empty pattern means no filter.
#pragma once

#include <array>
#include <memory>
#include <optional>
#include <string_view>

#include "collect/run_journal.h"
#include "json/json_document.h"
#include "pattern/regex.h"
#include "state/program_state.h"
#include "text/text.h"
#include "window/window.h"

namespace vellox {

// Every match of `pattern` in `value` (ignoring case, multi-line, global), in order, joined by
// `separator` ("\" when empty). Empty when nothing matches or the pattern is not usable.
Text filterValue(const Text& value, const Text& pattern, const Text& separator);

// filterValue with the compiled pattern kept between calls: it compiles again only when the
// pattern text changes, and gives exactly what filterValue gives. One per run (one thread).
//
// A pattern that is one greedy run of a class of digits and ASCII punctuation, such as the digits
// preset "([\d+\-]+)", finds every maximal run of those characters. None of them can be the
// second byte of a double-byte character, so such runs are found by looking at the bytes, with
// the same matches the engine finds.
class ValueFilter {
 public:
  Text operator()(const Text& value, const Text& pattern, const Text& separator);

 private:
  RegexMatcher matcher_;
  Text pattern_;
  bool created_ = false;
  // The class of a run pattern: whether each byte below 0x40 belongs to it. Empty otherwise.
  std::optional<std::array<bool, 0x40>> runClass_;
};

// What a run keeps from one page to the next so that each page costs less: the compiled filter
// pattern, and the document with the memory its last page needed. One per run (one thread).
struct ExtractionCache {
  ValueFilter filter;
  std::unique_ptr<JsonDocument> document;
};

// Appends a node with `text` as the last child of `parent` (kNoTreeNode: the last top-level
// node) of the result tree and returns it.
TreeNode insertTreeNode(Window& window, TreeNode parent, const Text& text);

// Appends the header line (no line break) to state.g_csvText: per working field its column title
// when that is not blank, else its path; "," becomes "\".
void writeCsvHeader(ProgramState& state);

// Extracts every listing of `page` (an answer text; an empty or broken one has none) into the
// result tree and state.g_csvText, counting state.g_listingCount and moving the progress line
// after each listing. `showName` prefixes each child with its column title and ":"; `skipBlank`
// leaves out children whose value is only blanks. When `record` is given, it receives what the
// page added: the CSV rows, and the nodes in order with each child's parent given as the
// position of its listing's node among the page's nodes (-1 for a listing's node).
void extractListings(Window& window, ProgramState& state, const Text& page, bool showName,
                     bool skipBlank, ExtractionCache& cache, PageResults* record = nullptr);

}  // namespace vellox
