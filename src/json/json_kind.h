// The kinds of JSON value that the library tells apart (the `type` of a node, the result of
// JsonScanner::KindOf and the kind SplitTop reports), and how deep nesting is followed.
#pragma once

#include <cstdint>

namespace vellox {

// Numbers, true, false, null and strings all stay text, so they are one kind; the codes are
// those the nodes store.
enum JsonKind : int32_t {
  kJsonScalar = 0,  // a string, a number, true, false, null, or anything else
  kJsonObject = 1,
  kJsonArray = 2,
};

// Nesting deeper than this many levels (the root being level 1) is not descended into: a node
// at this level keeps its raw text and gets no children, and a path query stops there too.
// Loading the level-by-level way and answering QueryText both recurse once per level, so the
// limit is what keeps hostile nesting from exhausting a thread's stack; real answers nest four or
// five levels deep. 256 levels cost well under a megabyte of stack even in a sanitizer build,
// which fits the smallest default thread stack the program runs on (1 MiB on Windows).
inline constexpr int32_t kMaxJsonDepth = 256;

}  // namespace vellox
