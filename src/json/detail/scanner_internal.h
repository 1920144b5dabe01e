// The scanner's buffers and caches, the preparation of loaded text, and access to them for the
// library's own code and tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_scanner.h"
#include "text/text.h"

namespace vellox::detail {

class ScannerState {
 public:
  // Loads text that is already prepared (protected and compact) and masks its strings.
  void loadBuffers(std::string text);
  // The first structural character `c` at or after `from` in the masked text; -1 when none.
  int32_t find(char c, int32_t from);
  // JsonScanner::IsBalanced.
  bool isBalanced(int32_t from, int32_t to);
  // Where the value after the colon at pos ends (ReadValue's next), or -1.
  int32_t valueEnd(int32_t pos);
  // JsonScanner::GetSpan without the copy.
  std::string_view spanView(int32_t from, int32_t to, bool inclusive = false) const;
  // Sets path segment `index` (0-based) to the raw segment without its quotes.
  void keepSegment(std::size_t index, std::string_view raw);
  void pumpEvents() const {
    if (processEvents != nullptr && *processEvents) (*processEvents)();
  }

  std::string plainText;
  std::string maskedText;
  std::vector<Text> pathSegments;
  int32_t querySegment = 0;
  Text queryResult;
  int32_t queryStandardPaths = 0;
  const ProcessEventsHook* processEvents = nullptr;

 private:
  // Last answer of find() per structural character: searching from anywhere in
  // [from, result] gives the same result.
  struct FindMemo {
    int32_t from = 0;
    int32_t result = 0;
    bool valid = false;
  };
  std::array<FindMemo, 7> memo_{};
  // Running counts of the balance test for the stretch (from, scanned).
  struct Balance {
    int32_t from = -2;
    int32_t scanned = 0;   // first position not yet counted
    int64_t braces = 0;    // "{" minus "}"
    int64_t brackets = 0;  // "[" minus "]"
    int64_t quotes = 0;
  } balance_;
};

struct ScannerAccess {
  static ScannerState& state(JsonScanner& scanner) { return *scanner.state_; }
  static const ScannerState& state(const JsonScanner& scanner) { return *scanner.state_; }
};

// The loaded buffers.
inline const std::string& plainText(const JsonScanner& scanner) {
  return ScannerAccess::state(scanner).plainText;
}
inline const std::string& maskedText(const JsonScanner& scanner) {
  return ScannerAccess::state(scanner).maskedText;
}
// The segments of the last SplitPath, without copying them.
inline const std::vector<Text>& pathSegments(const JsonScanner& scanner) {
  return ScannerAccess::state(scanner).pathSegments;
}
inline void setProcessEvents(JsonScanner& scanner, const ProcessEventsHook* hook) {
  ScannerAccess::state(scanner).processEvents = hook;
}

// Loads text that is already protected and compact: a trimmed piece cut from this scanner's own
// buffers. Equivalent to SetText for such text, without repeating the compaction.
void setCompactedPiece(JsonScanner& scanner, Text piece);

// Escape protection of loaded text: an escaped quote (an odd run of backslashes before a double
// quote) becomes backslash + two apostrophes, so it no longer counts as a quote.
Text protectEscapedQuotes(std::string_view text);

// Appends the text as SetText prepares it: escape protection, then Compact, in one pass.
void appendPreparedText(std::string_view text, Text& out);

}  // namespace vellox::detail
