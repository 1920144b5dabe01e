/*
 * Compiles the scanner's four clean-up patterns into regular-expression objects in the
 * constructor, each stored GBK pattern first passed through expandQuoteMarkers. StripQuotes and
 * Trim delete every match of their pattern. Compact runs two replacements in sequence.
 */
#include "pattern/testing/pattern_cleanup.h"

#include "pattern/cleanup.h"
#include "text/gbk_literal.h"

namespace vellox::reference {

using namespace literals;

const Text& PatternCleanup::storedStripPattern() {
  return "[\\s　]+''|''[\\s　]+|^[ 　''\\t]+|[ 　''\\t]+$"_gbk;
}
const Text& PatternCleanup::storedTrimPattern() { return "^[ 　\\t]+|[ 　\\t]+$"_gbk; }
const Text& PatternCleanup::storedCompactBeforePattern() { return "[\\s　]+(\\[|{|'')"_gbk; }
const Text& PatternCleanup::storedCompactAfterPattern() { return "(\\]|}|'')[\\s　]+"_gbk; }

// In the order the scanner compiles them.
PatternCleanup::PatternCleanup() {
  // The four compile steps run in the same order that the scanner compiles its patterns.
  stripRegex_.Create(expandQuoteMarkers(storedStripPattern()));
  trimRegex_.Create(expandQuoteMarkers(storedTrimPattern()));
  compactBeforeRegex_.Create(expandQuoteMarkers(storedCompactBeforePattern()));
  compactAfterRegex_.Create(expandQuoteMarkers(storedCompactAfterPattern()));
}

Text PatternCleanup::StripQuotes(const Text& text) const { return stripRegex_.Replace(text, ""); }

Text PatternCleanup::Trim(const Text& text) const { return trimRegex_.Replace(text, ""); }

Text PatternCleanup::Compact(const Text& text) const {
  // The before pass runs first, and each pass keeps the bracket it captured through $1. For "a  [
  // x ]  b", the first pass gives "a[ x ]  b" and the second gives "a[ x ]b". The space after "["
  // stays because neither pattern matches whitespace after an opening bracket.
  return compactAfterRegex_.Replace(compactBeforeRegex_.Replace(text, "$1"), "$1");
}

}  // namespace vellox::reference
