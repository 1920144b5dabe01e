/*
 * Turns a fault plan into one decision per request and reads the plan's command-line lists.
 * decideFault hashes the seed with the offset to decide whether a page is faulty, then hashes that
 * with the try number to pick a kind, so equal inputs always give equal faults. The parsers share
 * kNames with faultName and split their input through forEachItem, which rejects an empty list or
 * any empty item.
 */
#include "fault_injection.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace vellox::directory {
namespace {

// One entry per FaultKind; faultName looks it up by kind, and parseFaultKinds by exact,
// case-sensitive name.
constexpr std::array<std::pair<FaultKind, std::string_view>, 9> kNames{{
    {FaultKind::kRefuse, "refuse"},
    {FaultKind::kSilent, "silent"},
    {FaultKind::k500, "500"},
    {FaultKind::k429, "429"},
    {FaultKind::k503, "503"},
    {FaultKind::kCut, "cut"},
    {FaultKind::kGarbage, "garbage"},
    {FaultKind::kHuge, "huge"},
    {FaultKind::kDrip, "drip"},
}};

// SplitMix64's finaliser: neighbouring offsets and tries must land far apart, or a rate would
// pick runs of adjacent pages.
std::uint64_t mix(std::uint64_t x) {
  x += 0x9E3779B97F4A7C15u;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9u;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBu;
  return x ^ (x >> 31);
}

// Calls `each` with every item of a comma-separated list; false as soon as `each` is.
template <typename Each>
bool forEachItem(std::string_view list, Each each) {
  // Only an empty list fails here; an empty item such as the last one of "500," fails through
  // `each`, because no name is empty and readNonNegative rejects empty text.
  if (list.empty()) return false;
  for (;;) {
    // With no comma left, find gives npos and substr takes the whole rest as the last item.
    const std::size_t comma = list.find(',');
    if (!each(list.substr(0, comma))) return false;
    if (comma == std::string_view::npos) return true;
    list.remove_prefix(comma + 1);
  }
}

std::optional<std::int32_t> readNonNegative(std::string_view text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // from_chars stops at the first non-digit, so the end check rejects "40 "; the errc check
  // rejects values beyond int32, and "-40" parses but fails the sign check.
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0) {
    return std::nullopt;
  }
  return value;
}

}  // namespace

std::optional<FaultKind> decideFault(const FaultOptions& options, std::int32_t offset,
                                     int tryNumber) {
  // With no kinds there is no fault, whatever the rate or the listed offsets.
  if (options.kinds.empty()) return std::nullopt;
  // With tries 2, try 3 and every later try are answered normally; tries 0 skips this check, so
  // every try stays faulty.
  if (options.tries > 0 && tryNumber > options.tries) return std::nullopt;
  // This hash depends only on seed and offset, so whether a page is faulty is the same on every
  // try.
  const std::uint64_t page = mix(options.seed ^ mix(static_cast<std::uint32_t>(offset)));
  // The top 53 bits scaled into [0, 1) mean rate 1 picks every page and rate 0 picks none.
  const double share = static_cast<double>(page >> 11) * 0x1p-53;  // uniform in [0, 1)
  const bool listed =
      std::find(options.offsets.begin(), options.offsets.end(), offset) != options.offsets.end();
  if (!listed && !(share < options.rate)) return std::nullopt;
  // The kind is drawn again for each try from the page hash, so one page can get a 500 on try 1
  // and a cut on try 2.
  const std::uint64_t attempt = mix(page ^ mix(static_cast<std::uint64_t>(tryNumber)));
  return options.kinds[attempt % options.kinds.size()];
}

std::string_view faultName(FaultKind kind) {
  for (const auto& [k, name] : kNames) {
    if (k == kind) return name;
  }
  return "?";
}

std::optional<std::vector<FaultKind>> parseFaultKinds(std::string_view list) {
  std::vector<FaultKind> kinds;
  const bool ok = forEachItem(list, [&](std::string_view item) {
    const auto* found = std::find_if(kNames.begin(), kNames.end(),
                                     [&](const auto& entry) { return entry.second == item; });
    if (found == kNames.end()) return false;
    kinds.push_back(found->first);
    return true;
  });
  if (!ok) return std::nullopt;
  return kinds;
}

std::optional<std::vector<std::int32_t>> parseFaultOffsets(std::string_view list) {
  std::vector<std::int32_t> offsets;
  const bool ok = forEachItem(list, [&](std::string_view item) {
    const std::optional<std::int32_t> offset = readNonNegative(item);
    if (offset) offsets.push_back(*offset);
    return offset.has_value();
  });
  if (!ok) return std::nullopt;
  return offsets;
}

std::optional<int> parseFaultTries(std::string_view text) {
  // "permanent" maps to 0, the tries value that keeps every try failing.
  if (text == "permanent") return 0;
  return readNonNegative(text);
}

}  // namespace vellox::directory
