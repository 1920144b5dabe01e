// The four clean-up patterns compiled into regular-expression objects, applied as the scanner's
// StripQuotes, Trim and Compact are defined. The program uses the hand-written operations of
// pattern/cleanup.h instead; tests prove those equal to these, and benchmarks compare the two.
#pragma once

#include "pattern/regex.h"
#include "text/text.h"

namespace vellox::reference {

class PatternCleanup {
 public:
  // The stored pattern texts (GBK, with the quote markers).
  static const Text& storedStripPattern();
  static const Text& storedTrimPattern();
  static const Text& storedCompactBeforePattern();
  static const Text& storedCompactAfterPattern();

  PatternCleanup();
  Text StripQuotes(const Text& text) const;
  Text Trim(const Text& text) const;
  Text Compact(const Text& text) const;

 private:
  RegexObject stripRegex_;
  RegexObject trimRegex_;
  RegexObject compactBeforeRegex_;
  RegexObject compactAfterRegex_;
};

}  // namespace vellox::reference
