#include "collect/listing_extraction.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "window/status_display.h"

namespace vellox {
namespace {

constexpr std::string_view kDefaultSeparator = "\\";
// Pages up to this size leave their document's memory to the next page.
constexpr std::size_t kKeptDocumentMaxBytes = std::size_t{4} << 20;

// Appends a cell to the CSV text with every "," written as `comma`, enclosed in double quotes
// with inner quotes doubled when it holds a line break or a quote. None of these bytes occurs
// inside a double-byte character (trail bytes start at 0x40), so byte-wise work is exact here.
void appendCsvCell(Text& csv, std::string_view cell, char comma) {
  // (One pass over the cell: find_first_of would search the three bytes for every byte.)
  if (std::none_of(cell.begin(), cell.end(), [](char c) { return c == '\r' || c == '\n' || c == '"'; })) {
    const std::size_t start = csv.size();
    csv.append(cell);
    std::replace(csv.begin() + static_cast<std::ptrdiff_t>(start), csv.end(), ',', comma);
    return;
  }
  csv.push_back('"');
  for (const char c : cell) {
    if (c == '"') csv.push_back('"');
    csv.push_back(c == ',' ? comma : c);
  }
  csv.push_back('"');
}

// The title of working field k (1-based); a field beyond the last title slot has an empty one.
const Text& columnTitle(const std::vector<Text>& titles, std::size_t k) {
  static const Text kNone;
  return k >= 1 && k <= titles.size() ? titles[k - 1] : kNone;
}

// The item value of the filter picker's selected item; 0 (no filter) when nothing is selected.
int32_t filterColumn(Window& window) {
  const int selected = window.selectedItem(Control::组合框_正则过滤);
  return selected < 0 ? 0 : window.itemValue(Control::组合框_正则过滤, selected);
}

Text joinMatches(const RegexMatcher& matcher, const Text& separator) {
  const std::string_view sep = separator.empty() ? kDefaultSeparator : std::string_view(separator);
  Text joined;
  const int32_t count = matcher.MatchCount();
  for (int32_t i = 1; i <= count; ++i) {
    joined += matcher.MatchText(i);
    if (i < count) joined.append(sep);
  }
  return joined;
}

}  // namespace

Text filterValue(const Text& value, const Text& pattern, const Text& separator) {
  RegexMatcher matcher;
  matcher.Create(pattern);
  matcher.Execute(value);
  return joinMatches(matcher, separator);
}

namespace {

// The class of `pattern` when it is "[items]+" or "([items]+)" and each item is "\d", a digit or
// punctuation below "@" (the hyphen only escaped, where it cannot form a range), or such a
// punctuation character escaped.
std::optional<std::array<bool, 0x40>> runPatternClass(std::string_view pattern) {
  if (pattern.size() >= 2 && pattern.front() == '(' && pattern.back() == ')') {
    pattern = pattern.substr(1, pattern.size() - 2);
  }
  if (pattern.size() < 4 || pattern.front() != '[' || !pattern.ends_with("]+")) return std::nullopt;
  const std::string_view items = pattern.substr(1, pattern.size() - 3);
  std::array<bool, 0x40> members{};
  auto punctuation = [](unsigned char c) { return c > ' ' && c < 0x40 && !(c >= '0' && c <= '9'); };
  for (std::size_t i = 0; i < items.size(); ++i) {
    const auto c = static_cast<unsigned char>(items[i]);
    if (c == '\\' && i + 1 < items.size()) {
      const auto escaped = static_cast<unsigned char>(items[++i]);
      if (escaped == 'd') {
        for (char digit = '0'; digit <= '9'; ++digit) members[static_cast<std::size_t>(digit)] = true;
      } else if (punctuation(escaped)) {
        members[escaped] = true;
      } else {
        return std::nullopt;
      }
    } else if (c > ' ' && c < 0x40 && c != '-') {
      members[c] = true;
    } else {
      return std::nullopt;
    }
  }
  return members;
}

// Longer values go through the engine, which may give up on a search it finds too costly; up to
// this length it never does for a run pattern.
constexpr std::size_t kRunScanMaxLength = 4096;

}  // namespace

Text ValueFilter::operator()(const Text& value, const Text& pattern, const Text& separator) {
  // A compiled pattern holds no state between searches, so reusing it gives what a fresh one
  // would; only a changed pattern text needs compiling again.
  if (!created_ || pattern != pattern_) {
    matcher_.Create(pattern);
    pattern_ = pattern;
    created_ = true;
    runClass_ = runPatternClass(pattern);
  }
  if (runClass_ && value.size() <= kRunScanMaxLength) {
    const std::string_view sep = separator.empty() ? kDefaultSeparator : std::string_view(separator);
    const auto inClass = [&](char c) {
      const auto b = static_cast<unsigned char>(c);
      return b < 0x40 && (*runClass_)[b];
    };
    Text joined;
    for (std::size_t i = 0; i < value.size();) {
      if (!inClass(value[i])) {
        ++i;
        continue;
      }
      std::size_t end = i + 1;
      while (end < value.size() && inClass(value[end])) ++end;
      if (!joined.empty()) joined.append(sep);
      joined.append(value, i, end - i);
      i = end;
    }
    return joined;
  }
  matcher_.Execute(value);
  return joinMatches(matcher_, separator);
}

TreeNode insertTreeNode(Window& window, TreeNode parent, const Text& text) {
  return window.appendTreeNode(Control::树型框_JSON_search, parent, text);
}

void writeCsvHeader(ProgramState& state) {
  const auto titles = state.g_columnTitles.snapshot();
  const std::size_t fields = state.g_fieldPaths.size();
  for (std::size_t j = 1; j <= fields; ++j) {
    const Text& title = columnTitle(*titles, j);
    const Text& cell = removeBlanks(title).empty() ? state.g_fieldPaths[j - 1] : title;
    appendCsvCell(state.g_csvText, cell, '\\');
    if (j < fields) state.g_csvText += ',';
  }
}

void extractListings(Window& window, ProgramState& state, const Text& page, bool showName,
                     bool skipBlank, ExtractionCache& cache, PageResults* record) {
  const std::size_t csvBefore = state.g_csvText.size();
  if (!cache.document) cache.document = std::make_unique<JsonDocument>();
  JsonDocument& document = *cache.document;
  document.Load(page);
  int32_t listNode = -1;
  const int32_t listings = document.GetMemberCount("searchResultInfo", &listNode);
  const std::size_t fields = state.g_fieldPaths.size();
  // Every listing reads the same field paths: each is split once, and read below the listing's
  // node, which gives what reading the whole path from the root gives. A path that cannot be
  // split apart from its prefix is read whole.
  std::vector<std::optional<std::vector<Text>>> below(fields);
  for (std::size_t k = 0; k < fields; ++k) below[k] = document.SplitRelativePath(state.g_fieldPaths[k]);
  std::vector<Text> element(1);
  // A listing's values as read so far: the title's fields are read again for their own nodes,
  // and the document does not change in between.
  std::vector<Text> values(fields);
  std::vector<bool> known(fields);
  int32_t listingNode = -1;
  auto read = [&](int32_t listing, std::size_t k) -> Text& {
    if (!known[k]) {
      values[k] = below[k] ? document.GetTextBelow(listingNode, *below[k])
                           : document.GetText("searchResultInfo.[" + intToText(listing) + "]." +
                                              state.g_fieldPaths[k]);
      known[k] = true;
    }
    return values[k];
  };
  for (int32_t i = 1; i <= listings; ++i) {
    const int32_t number = ++state.g_listingCount;
    element[0] = "[" + intToText(i) + "]";
    listingNode = document.FindBelow(listNode, element);
    known.assign(fields, false);

    Text title;
    for (std::size_t t = 0; t < state.g_titleColumns.size(); ++t) {
      if (t > 0) title += ' ';
      // (A column beyond the fields, which only a damaged saved run could name, reads nothing.)
      const auto column = static_cast<std::size_t>(state.g_titleColumns[t]);
      if (column >= 1 && column <= fields) title += read(i, column - 1);
    }

    state.g_csvText += "\r\n";
    const Text listingText = "{" + intToText(number) + "} " + title;
    const TreeNode node = insertTreeNode(window, kNoTreeNode, listingText);
    const auto listingPosition = record ? static_cast<int64_t>(record->nodes.size()) : -1;
    if (record) record->nodes.push_back({-1, listingText});

    // The titles are read as one snapshot per listing: the settings tab may replace them while
    // the run goes on, and all children of a listing then carry titles of the same moment.
    const auto titles = state.g_columnTitles.snapshot();
    for (std::size_t k = 1; k <= fields; ++k) {
      Text value = std::move(read(i, k - 1));
      if (filterColumn(window) == static_cast<int32_t>(k)) {
        const Text pattern = removeBlanks(window.text(Control::编辑框_过滤条件));
        // An empty pattern would match the empty text at every position and turn the value into
        // a row of separators; it means "no filter" instead.
        if (!pattern.empty()) value = cache.filter(value, pattern, Text(kDefaultSeparator));
      }
      appendCsvCell(state.g_csvText, value, '.');
      if (k < fields) state.g_csvText += ',';

      if (state.g_compactMode == 0) {
        if (skipBlank && removeBlanks(value).empty()) continue;
        if (showName) value = columnTitle(*titles, k) + ":" + value;
        insertTreeNode(window, node, value);
        if (record) record->nodes.push_back({listingPosition, std::move(value)});
      }
    }
    updateProgressBar(window,
                      static_cast<float>(state.g_listingCount / (state.g_pageTarget * 40.0)));
  }
  if (record) record->csvRows = state.g_csvText.substr(csvBefore);
  // A huge page would keep its memory for the rest of the run: such a document starts afresh.
  if (page.size() > kKeptDocumentMaxBytes) cache.document.reset();
}

}  // namespace vellox
