// The fault plan of the substitute directory service: which request gets which fault.
#include "fault_injection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace vellox::directory {
namespace {

TEST(FaultInjection, DecisionsFollowSeedOffsetAndTry) {
  FaultOptions faults;
  faults.kinds = {FaultKind::k500, FaultKind::kCut, FaultKind::kDrip, FaultKind::kRefuse};
  faults.rate = 0.25;
  faults.seed = 7;
  faults.tries = 0;

  int faulty = 0;
  std::vector<int> perKind(9);
  for (std::int32_t offset = 0; offset < 40 * 2000; offset += 40) {
    const std::optional<FaultKind> first = decideFault(faults, offset, 1);
    EXPECT_EQ(decideFault(faults, offset, 1), first) << "the same question, the same answer";
    // A page is faulty or not as a whole: with tries 0 every later try fails as well.
    EXPECT_EQ(decideFault(faults, offset, 5).has_value(), first.has_value()) << offset;
    if (first) {
      ++faulty;
      ++perKind[static_cast<int>(*first)];
    }
  }
  EXPECT_GT(faulty, 400) << "about a quarter of 2000 pages";
  EXPECT_LT(faulty, 600);
  for (const FaultKind kind : faults.kinds) {
    EXPECT_GT(perKind[static_cast<int>(kind)], 50) << faultName(kind) << " is chosen too";
  }

  FaultOptions reseeded = faults;
  reseeded.seed = 8;
  int differs = 0;
  for (std::int32_t offset = 0; offset < 40 * 200; offset += 40) {
    differs += decideFault(faults, offset, 1) != decideFault(reseeded, offset, 1);
  }
  EXPECT_GT(differs, 20) << "another seed picks other pages and kinds";

  struct Case {
    const char* what;
    double rate;
    std::vector<std::int32_t> offsets;
    int tries;
    std::int32_t offset;
    std::vector<int> failingTries;  // of tries 1..6
  };
  const Case cases[] = {
      {"a listed offset, transient", 0, {40, 80}, 1, 80, {1}},
      {"a listed offset, fails three times", 0, {40, 80}, 3, 40, {1, 2, 3}},
      {"a listed offset, permanent", 0, {40}, 0, 40, {1, 2, 3, 4, 5, 6}},
      {"an offset not listed", 0, {40}, 0, 0, {}},
      {"every page by rate", 1, {}, 2, 1200, {1, 2}},
      {"no page by rate", 0, {}, 0, 1200, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FaultOptions plan = faults;
    plan.rate = c.rate;
    plan.offsets = c.offsets;
    plan.tries = c.tries;
    for (int tryNumber = 1; tryNumber <= 6; ++tryNumber) {
      const bool failing = std::find(c.failingTries.begin(), c.failingTries.end(), tryNumber) !=
                           c.failingTries.end();
      EXPECT_EQ(decideFault(plan, c.offset, tryNumber).has_value(), failing) << tryNumber;
    }
  }
  FaultOptions none = faults;
  none.kinds.clear();
  none.rate = 1;
  EXPECT_FALSE(decideFault(none, 0, 1)) << "no kinds, no faults";
}

TEST(FaultInjection, ReadsTheCommandLineLists) {
  EXPECT_EQ(parseFaultKinds("refuse,silent,500,429,503,cut,garbage,huge,drip"),
            (std::vector<FaultKind>{FaultKind::kRefuse, FaultKind::kSilent, FaultKind::k500,
                                    FaultKind::k429, FaultKind::k503, FaultKind::kCut,
                                    FaultKind::kGarbage, FaultKind::kHuge, FaultKind::kDrip}));
  for (const auto& [kind, name] : {std::pair{FaultKind::kDrip, "drip"},
                                   std::pair{FaultKind::k429, "429"}}) {
    EXPECT_EQ(faultName(kind), name);
  }
  EXPECT_EQ(parseFaultOffsets("0,40,1200"), (std::vector<std::int32_t>{0, 40, 1200}));
  EXPECT_EQ(parseFaultTries("3"), 3);
  EXPECT_EQ(parseFaultTries("permanent"), 0);

  struct Bad {
    const char* text;
    const char* why;
  };
  for (const Bad& bad : {Bad{"", "empty"}, Bad{"500,", "empty item"}, Bad{"500,,cut", "empty item"},
                         Bad{"404", "no such kind"}, Bad{"Cut", "names are lower case"}}) {
    EXPECT_FALSE(parseFaultKinds(bad.text)) << bad.text << ": " << bad.why;
  }
  for (const Bad& bad : {Bad{"", "empty"}, Bad{"-40", "negative"}, Bad{"40,x", "not a number"},
                         Bad{"40 ", "trailing blank"}, Bad{"99999999999", "too large"}}) {
    EXPECT_FALSE(parseFaultOffsets(bad.text)) << bad.text << ": " << bad.why;
  }
  for (const Bad& bad : {Bad{"", "empty"}, Bad{"-1", "negative"}, Bad{"always", "unknown word"}}) {
    EXPECT_FALSE(parseFaultTries(bad.text)) << bad.text << ": " << bad.why;
  }
}

}  // namespace
}  // namespace vellox::directory
