#define PCRE2_CODE_UNIT_WIDTH 16
#include "pattern/regex.h"

#include <pcre2.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace vellox {
namespace detail {

// Every call (Execute, Replace) gets one budget for all the start positions it tries together:
// the engine's own match limit counts per start position, so a search that fails a little
// further on at each of many positions would not be bounded by it.
//
// A call first searches plainly, each attempt limited so that all of them together stay within
// kPlainSearchBudget of the engine's match-limit units (about ten nanoseconds each). The match
// limit counts backtracking, not the characters an item of the pattern takes in one go: a
// repeat that the engine makes possessive (it knows that what follows cannot match a repeated
// character) may take the rest of the text at every start position, uncounted, before the
// attempt fails. That costs at most the square of the length, which is small up to
// kPossessiveSearchMaxLength; longer texts are searched with possessive repeats turned off, so
// that an attempt gives such characters back one counted step at a time. When the plain search
// is not enough (an attempt reaches its limit), when each attempt would get fewer than
// kMinAttemptLimit units, or when the text holds a CR (whose extra start positions search()
// tries on their own), the call searches with a copy of the pattern that reports each step,
// and gives up after kStepBudget steps. A step is an item of the pattern entered, plus one for
// every kCharactersPerStep characters the match position moved since the previous step: taking
// or giving back characters inside an item is that much cheaper than entering one, and a search
// that moves through a long text once should not give up. Either way a call takes a few tens
// of milliseconds at most.
constexpr uint64_t kPlainSearchBudget = 1'000'000;
constexpr std::size_t kPossessiveSearchMaxLength = 4096;
constexpr uint64_t kMinAttemptLimit = 4;
constexpr uint64_t kStepBudget = 1'000'000;
constexpr uint64_t kCharactersPerStep = 8;
// A single attempt never backtracks more than this, in either search.
constexpr uint32_t kMatchLimit = 2'000'000;

// Bytes that are not GBK go through the engine as one private-use character each, which no GBK
// character maps to, and come back as the same byte.
constexpr char16_t kByteEscape = 0xF700;

struct CodeFree {
  void operator()(pcre2_code_16* code) const { pcre2_code_free_16(code); }
};
struct CompileContextFree {
  void operator()(pcre2_compile_context_16* context) const { pcre2_compile_context_free_16(context); }
};
struct MatchContextFree {
  void operator()(pcre2_match_context_16* context) const { pcre2_match_context_free_16(context); }
};
struct MatchDataFree {
  void operator()(pcre2_match_data_16* data) const { pcre2_match_data_free_16(data); }
};
using MatchData = std::unique_ptr<pcre2_match_data_16, MatchDataFree>;

// One match: [0] the whole match, [1..] the groups; start == npos for an unset group.
struct Span {
  std::size_t start = std::u16string::npos;
  std::size_t length = 0;
};

struct MatchList {
  std::u16string subject;
  bool hasBytes = false;  // whether the subject holds bytes outside GBK
  std::vector<std::vector<Span>> matches;
};

// Whether the text holds the unit `c` (below 0x100). The byte search of the C library looks at
// many bytes at a time; each byte it finds is checked as part of a whole unit.
bool holdsUnit(std::u16string_view text, char16_t c) {
  const char* bytes = reinterpret_cast<const char*>(text.data());
  const std::size_t size = text.size() * sizeof(char16_t);
  for (std::size_t at = 0; at < size;) {
    const void* hit = std::memchr(bytes + at, static_cast<unsigned char>(c), size - at);
    if (hit == nullptr) return false;
    const auto offset = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
    if (text[offset / sizeof(char16_t)] == c) return true;
    at = offset + 1;
  }
  return false;
}

// A text as the engine sees it: each GBK character as its Unicode character, each byte of a
// sequence that is not GBK as kByteEscape + the byte.
struct EngineText {
  std::u16string text;
  bool hasCr = false;     // whether it holds a CR (which makes line breaks a matter for the search)
  bool hasBytes = false;  // whether it holds bytes outside GBK
};

EngineText toEngine(std::string_view gbk) {
  // (A CR byte is always a character of its own: no GBK trail byte is that low.)
  EngineText out{gbkToUtf16(gbk), !gbk.empty() && std::memchr(gbk.data(), '\r', gbk.size()) != nullptr};
  // The conversion gives one "?" for each sequence it cannot read, one unit per character.
  if (!holdsUnit(out.text, u'?')) return out;
  out.hasBytes = true;
  const std::u16string converted = std::move(out.text);
  out.text.clear();
  out.text.reserve(converted.size() + 8);
  std::size_t unit = 0;
  for (std::size_t p = 0; p < gbk.size() && unit < converted.size(); ++unit) {
    const std::size_t length = charLength(gbk, p);
    if (converted[unit] == u'?' && !(length == 1 && gbk[p] == '?')) {
      for (std::size_t k = 0; k < length; ++k) {
        out.text.push_back(static_cast<char16_t>(kByteEscape + static_cast<unsigned char>(gbk[p + k])));
      }
    } else {
      out.text.push_back(converted[unit]);
    }
    p += length;
  }
  return out;
}

bool isByteEscape(char16_t c) { return c >= kByteEscape && c <= kByteEscape + 0xFF; }

// The reverse of toEngine, for a text made of pieces of engine texts; `hasBytes` tells whether
// any of them held bytes outside GBK.
Text fromEngine(std::u16string_view text, bool hasBytes) {
  if (!hasBytes) return utf16ToGbk(text);
  std::size_t escape = 0;
  while (escape < text.size() && !isByteEscape(text[escape])) ++escape;
  if (escape == text.size()) return utf16ToGbk(text);
  Text out;
  out.reserve(text.size() * 2);
  for (std::size_t from = 0;;) {
    out += utf16ToGbk(text.substr(from, escape - from));
    if (escape == text.size()) return out;
    out.push_back(static_cast<char>(text[escape] - kByteEscape));
    from = escape + 1;
    escape = from;
    while (escape < text.size() && !isByteEscape(text[escape])) ++escape;
  }
}

// How a search ended: with every match (possibly none), or by giving up at a limit.
enum class Search { kComplete, kGaveUp };

// The steps left to a counted search, and where the previous step was.
struct StepBudget {
  uint64_t left = kStepBudget;
  std::size_t last = std::u16string::npos;
};

int countStep(pcre2_callout_block_16* block, void* data) {
  StepBudget& budget = *static_cast<StepBudget*>(data);
  const std::size_t position = block->current_position;
  uint64_t cost = 1;
  if (budget.last != std::u16string::npos) {
    const std::size_t moved = position > budget.last ? position - budget.last : budget.last - position;
    cost += moved / kCharactersPerStep;
  }
  budget.last = position;
  if (cost > budget.left) return PCRE2_ERROR_CALLOUT;  // gives up the whole search
  budget.left -= cost;
  return 0;
}

// The calling thread's match context: limits and the step counter are set per search.
pcre2_match_context_16* matchContext() {
  thread_local const std::unique_ptr<pcre2_match_context_16, MatchContextFree> context(
      pcre2_match_context_create_16(nullptr));
  return context.get();
}

// Match data of the calling thread, kept from one search to the next: the engine also keeps its
// backtracking memory in it, which would otherwise be allocated and freed for every search.
// Slot 0 is for the searches themselves, 1 for the attempts between CR and LF.
struct KeptMatchData {
  MatchData data;
  uint32_t pairs = 0;
};
thread_local KeptMatchData keptMatchData[2];

// Kept match data with room for at least `pairs` offset pairs; null when out of memory.
pcre2_match_data_16* matchData(int slot, uint32_t pairs) {
  KeptMatchData& kept = keptMatchData[slot];
  if (!kept.data || kept.pairs < pairs) {
    kept.data.reset(pcre2_match_data_create_16(pairs, nullptr));
    kept.pairs = kept.data ? pairs : 0;
  }
  return kept.data.get();
}

// Frees the kept match data after a search that may have made its backtracking memory large
// (a long text, or a search that gave up), so that a thread does not hold on to it.
void releaseMatchData() {
  for (KeptMatchData& kept : keptMatchData) kept = {};
}

class CompiledPattern {
 public:
  CompiledPattern(const Text& pattern, bool ignoreCase, bool multiline, bool global)
      : pattern_(pattern), source_(toEngine(pattern).text), global_(global) {
    // "^" in multi-line mode also matches after a line break that ends the text, as it does in
    // the scripting engines (an empty last line is a line).
    options_ = PCRE2_UTF | PCRE2_ALT_BSUX | PCRE2_DOLLAR_ENDONLY | PCRE2_ALT_CIRCUMFLEX;
    if (ignoreCase) options_ |= PCRE2_CASELESS;
    if (multiline) options_ |= PCRE2_MULTILINE;
    code_ = compile(options_);
    if (code_) pcre2_pattern_info_16(code_.get(), PCRE2_INFO_CAPTURECOUNT, &groups_);
  }

  bool compiled() const { return code_ != nullptr; }
  const Text& pattern() const { return pattern_; }
  uint32_t groups() const { return groups_; }

  // Every match in `subject` (the first only when not global), or kGaveUp (and no matches) when
  // the search needs more than its budget. The pattern must have compiled.
  Search findAll(std::u16string_view subject, bool hasCr, std::vector<std::vector<Span>>& out) const {
    const Search result = searchWithinBudget(subject, hasCr, out);
    if (result == Search::kGaveUp || subject.size() > kPossessiveSearchMaxLength) releaseMatchData();
    return result;
  }

 private:
  Search searchWithinBudget(std::u16string_view subject, bool hasCr,
                            std::vector<std::vector<Span>>& out) const {
    const uint64_t perAttempt = kPlainSearchBudget / (subject.size() + 1);
    if (!hasCr && perAttempt >= kMinAttemptLimit) {
      const pcre2_code_16* plain =
          subject.size() <= kPossessiveSearchMaxLength ? code_.get() : variant(unpossessed_);
      const auto limit = static_cast<uint32_t>(std::min<uint64_t>(perAttempt, kMatchLimit));
      int error = 0;
      if (plain != nullptr) {
        if (search(plain, subject, false, limit, nullptr, out, error) == Search::kComplete) {
          return Search::kComplete;
        }
        if (error != PCRE2_ERROR_MATCHLIMIT) return Search::kGaveUp;
      }
    }
    const pcre2_code_16* counted = variant(counted_);
    if (counted == nullptr) return Search::kGaveUp;
    StepBudget budget;
    int error = 0;
    return search(counted, subject, hasCr, kMatchLimit, &budget, out, error);
  }

  std::unique_ptr<pcre2_code_16, CodeFree> compile(uint32_t options) const {
    const std::unique_ptr<pcre2_compile_context_16, CompileContextFree> context(
        pcre2_compile_context_create_16(nullptr));
    if (!context) return nullptr;
    // "^" and "$" anchor next to CR as well as LF, and "." matches neither.
    pcre2_set_newline_16(context.get(), PCRE2_NEWLINE_ANYCRLF);
    int error = 0;
    PCRE2_SIZE errorOffset = 0;
    return std::unique_ptr<pcre2_code_16, CodeFree>(
        pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(source_.data()), source_.size(), options,
                         &error, &errorOffset, context.get()));
  }

  // A copy of the pattern compiled with other options, when a search first needs it.
  struct Variant {
    uint32_t extraOptions;
    mutable std::once_flag once;
    mutable std::unique_ptr<pcre2_code_16, CodeFree> code;
  };
  const pcre2_code_16* variant(const Variant& v) const {
    std::call_once(v.once, [&] { v.code = compile(options_ | v.extraOptions); });
    return v.code.get();
  }

  // Runs the global search with `code`; each attempt may backtrack `attemptLimit` times and,
  // with a budget, all steps together are counted against it. `error` receives the engine's
  // error when the search gave up.
  Search search(const pcre2_code_16* code, std::u16string_view subject, bool hasCr,
                uint32_t attemptLimit, StepBudget* budget, std::vector<std::vector<Span>>& out,
                int& error) const {
    out.clear();
    pcre2_match_context_16* context = matchContext();
    pcre2_match_data_16* const data = matchData(0, groups_ + 1);
    if (context == nullptr || data == nullptr) return Search::kGaveUp;
    pcre2_set_match_limit_16(context, attemptLimit);
    pcre2_set_callout_16(context, budget != nullptr ? countStep : nullptr, budget);
    // With CR LF as a line break the engine never starts a match between CR and LF after the
    // first position it tries; the scripting engines take CR and LF as two line terminators and
    // do. Those positions are tried here, each on its own, before a match the engine finds later.
    std::vector<std::size_t> betweenCrLf;
    for (std::size_t p = 1; hasCr && p < subject.size(); ++p) {
      if (subject[p] == u'\n' && subject[p - 1] == u'\r') betweenCrLf.push_back(p);
    }
    pcre2_match_data_16* anchoredData = nullptr;
    const auto* text = reinterpret_cast<PCRE2_SPTR16>(subject.data());
    std::size_t start = 0;
    while (start <= subject.size()) {
      int rc = pcre2_match_16(code, text, subject.size(), start, 0, data, context);
      if (rc < 0 && rc != PCRE2_ERROR_NOMATCH) {
        out.clear();
        error = rc;
        return Search::kGaveUp;
      }
      pcre2_match_data_16* found = rc >= 0 ? data : nullptr;
      const std::size_t engineStart =
          found != nullptr ? pcre2_get_ovector_pointer_16(found)[0] : subject.size() + 1;
      for (auto p = std::upper_bound(betweenCrLf.begin(), betweenCrLf.end(), start);
           p != betweenCrLf.end() && *p < engineStart; ++p) {
        if (anchoredData == nullptr) anchoredData = matchData(1, groups_ + 1);
        if (anchoredData == nullptr) {
          out.clear();
          return Search::kGaveUp;
        }
        const int anchored = pcre2_match_16(code, text, subject.size(), *p, PCRE2_ANCHORED,
                                            anchoredData, context);
        if (anchored >= 0) {
          rc = anchored;
          found = anchoredData;
          break;
        }
        if (anchored != PCRE2_ERROR_NOMATCH) {
          out.clear();
          error = anchored;
          return Search::kGaveUp;
        }
      }
      if (found == nullptr) break;
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer_16(found);
      std::vector<Span> match(groups_ + 1);
      for (uint32_t g = 0; g <= groups_; ++g) {
        // Groups beyond rc did not take part; PCRE2 marks unset pairs with PCRE2_UNSET.
        if (static_cast<int>(g) < rc && ovector[2 * g] != PCRE2_UNSET) {
          match[g] = {ovector[2 * g], ovector[2 * g + 1] - ovector[2 * g]};
        }
      }
      const std::size_t end = match[0].start + match[0].length;
      const bool empty = match[0].length == 0;
      out.push_back(std::move(match));
      if (!global_) break;
      if (!empty) {
        start = end;
        continue;
      }
      // An empty match: the next search starts one character later (never inside a surrogate
      // pair), as the scripting engines do.
      start = end + 1;
      if (start < subject.size() && (subject[start] & 0xFC00) == 0xDC00 &&
          (subject[start - 1] & 0xFC00) == 0xD800) {
        ++start;
      }
    }
    return Search::kComplete;
  }

  Text pattern_;
  std::u16string source_;
  bool global_;
  uint32_t options_ = 0;
  std::unique_ptr<pcre2_code_16, CodeFree> code_;
  // Without possessive repeats, for long texts; with a step report before each item.
  Variant unpossessed_{PCRE2_NO_AUTO_POSSESS, {}, {}};
  Variant counted_{PCRE2_AUTO_CALLOUT, {}, {}};
  uint32_t groups_ = 0;
};

namespace {

std::u16string_view spanText(const std::u16string& subject, const Span& span) {
  if (span.start == std::u16string::npos) return {};
  return std::u16string_view(subject).substr(span.start, span.length);
}

bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

// Appends the replacement template expanded for one match, as the scripting engines expand it.
void expandTemplate(std::u16string& out, std::u16string_view replacement,
                    const std::u16string& subject, const std::vector<Span>& match) {
  const std::size_t groups = match.size() - 1;
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char16_t c = replacement[i];
    if (c != u'$' || i + 1 >= replacement.size()) {
      out.push_back(c);
      continue;
    }
    const char16_t next = replacement[i + 1];
    if (next == u'$') {
      out.push_back(u'$');
      ++i;
    } else if (next == u'&') {
      out.append(spanText(subject, match[0]));
      ++i;
    } else if (next == u'`') {
      out.append(std::u16string_view(subject).substr(0, match[0].start));
      ++i;
    } else if (next == u'\'') {
      out.append(std::u16string_view(subject).substr(match[0].start + match[0].length));
      ++i;
    } else if (isDigit(next)) {
      const std::size_t one = next - u'0';
      const bool hasTwo = i + 2 < replacement.size() && isDigit(replacement[i + 2]);
      const std::size_t two = hasTwo ? one * 10 + (replacement[i + 2] - u'0') : 0;
      if (hasTwo && two >= 1 && two <= groups) {
        out.append(spanText(subject, match[two]));
        i += 2;
      } else if (one >= 1 && one <= groups) {
        out.append(spanText(subject, match[one]));
        i += 1;
      } else {
        out.push_back(u'$');  // names no group: stays literal
      }
    } else {
      out.push_back(u'$');
    }
  }
}

Text escapeChars(const Text& text, std::string_view chars) {
  Text out = text;
  for (const char c : chars) {
    const char one[2] = {c, '\0'};
    const char escaped[3] = {'\\', c, '\0'};
    out = replaceAll(out, one, escaped, false);
  }
  return out;
}

}  // namespace
}  // namespace detail

RegexObject::RegexObject() = default;
RegexObject::~RegexObject() = default;
RegexObject::RegexObject(const RegexObject&) = default;
RegexObject& RegexObject::operator=(const RegexObject&) = default;

Text RegexObject::WildcardToPattern(const Text& text) {
  Text out = detail::escapeChars(text, "\\^$+.{}[]=()-\"");
  out = replaceAll(out, "*", ".*", false);
  return replaceAll(out, "?", ".?", false);
}

Text RegexObject::EscapeLiteral(const Text& text) {
  return detail::escapeChars(text, "\\^$+.{}[]=()?*|\"");
}

Text RegexObject::EscapeKeepAlternation(const Text& text) {
  return detail::escapeChars(text, "\\^$+.{}[]=()?*\"");
}

Text RegexObject::EscapeKeepGroups(const Text& text) {
  return detail::escapeChars(text, "\\^$+.{}[]=?*\"");
}

bool RegexObject::Create(const Text& pattern, bool ignoreCase, bool multiline, bool global) {
  regex_ = std::make_shared<const detail::CompiledPattern>(pattern, ignoreCase, multiline, global);
  return true;
}

int32_t RegexObject::Execute(const Text& subject) {
  matches_.reset();
  if (!regex_ || !regex_->compiled()) return 0;
  auto list = std::make_shared<detail::MatchList>();
  detail::EngineText text = detail::toEngine(subject);
  list->subject = std::move(text.text);
  list->hasBytes = text.hasBytes;
  if (regex_->findAll(list->subject, text.hasCr, list->matches) != detail::Search::kComplete) {
    return 0;
  }
  matches_ = std::move(list);
  return MatchCount();
}

Text RegexObject::GetPattern() const { return regex_ ? regex_->pattern() : Text(); }

Text RegexObject::Replace(const Text& subject, const Text& replacement) const {
  if (!regex_ || !regex_->compiled()) return {};
  const detail::EngineText engineText = detail::toEngine(subject);
  const std::u16string& text = engineText.text;
  std::vector<std::vector<detail::Span>> found;
  // A search that gives up counts as finding nothing.
  if (regex_->findAll(text, engineText.hasCr, found) != detail::Search::kComplete || found.empty()) {
    return subject;
  }
  const detail::EngineText engineTemplate = detail::toEngine(replacement);
  const std::u16string& templ = engineTemplate.text;
  std::u16string out;
  out.reserve(text.size());
  std::size_t copied = 0;
  for (const auto& match : found) {
    out.append(text, copied, match[0].start - copied);
    detail::expandTemplate(out, templ, text, match);
    copied = match[0].start + match[0].length;
  }
  out.append(text, copied);
  return detail::fromEngine(out, engineText.hasBytes || engineTemplate.hasBytes);
}

int32_t RegexObject::MatchCount() const {
  return matches_ ? static_cast<int32_t>(matches_->matches.size()) : 0;
}

Text RegexObject::MatchText(int32_t i) const { return MatchTextAt(i, nullptr); }

Text RegexObject::SubMatchText(int32_t i, int32_t j) const { return SubMatchTextAt(i, j, nullptr); }

int32_t RegexObject::SubMatchCount() const {
  return MatchCount() > 0 ? static_cast<int32_t>(matches_->matches[0].size() - 1) : 0;
}

Text RegexObject::MatchTextAt(int32_t i, int32_t* firstIndex) const {
  return spanText(i, 0, firstIndex);
}

Text RegexObject::SubMatchTextAt(int32_t i, int32_t j, int32_t* firstIndex) const {
  // Groups count from 1; the whole match is not a group.
  if (j < 1) {
    if (firstIndex != nullptr) *firstIndex = 0;
    return {};
  }
  return spanText(i, j, firstIndex);
}

Text RegexObject::spanText(int32_t i, int32_t slot, int32_t* firstIndex) const {
  if (firstIndex != nullptr) *firstIndex = 0;
  if (i < 1 || i > MatchCount()) return {};
  const auto& match = matches_->matches[static_cast<std::size_t>(i - 1)];
  if (slot < 0 || static_cast<std::size_t>(slot) >= match.size()) return {};
  if (firstIndex != nullptr) *firstIndex = static_cast<int32_t>(match[0].start);
  return detail::fromEngine(detail::spanText(matches_->subject, match[static_cast<std::size_t>(slot)]),
                            matches_->hasBytes);
}

bool RegexMatcher::Create(const Text& pattern, bool ignoreCase, bool multiline, bool global) {
  object_ = RegexObject();
  matchCount_ = 0;
  return object_.Create(pattern, ignoreCase, multiline, global);
}

int32_t RegexMatcher::Execute(const Text& subject) {
  matchCount_ = object_.Execute(subject);
  return matchCount_;
}

}  // namespace vellox
