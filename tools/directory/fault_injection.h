// Faults the substitute directory service can inject into its search answers, and the plan that
// decides which request gets which fault. The collection engine's retries and its recovery of
// failed pages are tested against these, so every decision is a pure function of the plan, the
// page's offset and how often the same URL was asked before: a run can be repeated exactly.
//
// Example: the page at offset 40 fails twice with a 503, then answers normally.
//
//   FaultOptions faults;
//   faults.kinds = {FaultKind::k503};
//   faults.offsets = {40};
//   faults.tries = 2;
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellox::directory {

// What a faulty search request gets instead of its answer.
enum class FaultKind {
  kRefuse,   // the connection is closed before anything is sent
  kSilent,   // nothing is ever sent; the request is held until the client or the service gives up
  k500,      // status 500 with an HTML error page
  k429,      // status 429 with Retry-After
  k503,      // status 503 with Retry-After
  kCut,      // the answer's headers and half its body, then the connection closes
  kGarbage,  // status 200 with a body that is not JSON
  kHuge,     // status 200 with a body of kHugeBodyBytes
  kDrip,     // the real answer, one byte every kDripInterval
};

// Size of the body a kHuge fault streams.
inline constexpr std::uint64_t kHugeBodyBytes = std::uint64_t{100} << 20;
// Pause before each byte of a kDrip answer.
inline constexpr std::chrono::milliseconds kDripInterval{100};

struct FaultOptions {
  // The kinds to choose from; no faults when empty.
  std::vector<FaultKind> kinds;
  // Share (0..1) of the search pages, told apart by their offset, that are faulty.
  double rate = 0;
  // Varies which pages the rate picks and which kind each faulty try gets.
  std::uint64_t seed = 0;
  // Offsets whose pages are faulty whatever the rate.
  std::vector<std::int32_t> offsets;
  // How many tries of the same URL of a faulty page fail before it is answered normally;
  // 0 makes every try fail.
  int tries = 1;
  // The Retry-After of the 429 and 503 answers, in seconds.
  int retryAfterSeconds = 1;
};

// The fault for try `tryNumber` (1 for the first request of a URL) of a search URL whose
// listings start at `offset`, or nullopt when that try is answered normally. Whether the page is
// faulty depends on (seed, offset), the kind on (seed, offset, tryNumber).
std::optional<FaultKind> decideFault(const FaultOptions& options, std::int32_t offset,
                                     int tryNumber);

// The kind's name on the command line and in the log: "refuse", "silent", "500", "429", "503",
// "cut", "garbage", "huge", "drip".
std::string_view faultName(FaultKind kind);

// Reads a comma-separated list of fault names ("500,cut,drip"). Nullopt when the list is empty
// or names an unknown kind.
std::optional<std::vector<FaultKind>> parseFaultKinds(std::string_view list);

// Reads a comma-separated list of offsets ("0,40,80"). Nullopt when the list is empty or holds
// anything but non-negative numbers.
std::optional<std::vector<std::int32_t>> parseFaultOffsets(std::string_view list);

// Reads the number of failing tries: a non-negative number, or "permanent" for 0.
std::optional<int> parseFaultTries(std::string_view text);

}  // namespace vellox::directory
