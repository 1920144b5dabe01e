// Searching bytes eight at a time.
//
// JSON text and the values cut from it are long stretches in which the bytes a scan looks for
// (quotes, brackets, white space) are rare. Loading eight bytes into a word and testing all of
// them with a few arithmetic operations lets such a scan skip the quiet stretches without a
// branch per byte and without a library call per short string.
//
// The word tests may report a hit for a byte right after a real hit (a borrow runs on into the
// next byte), never for a word without one, so they only ever decide whether a word needs a
// closer look; the byte-by-byte look decides what is there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vellox::bytes {

inline constexpr uint64_t kOnes = 0x0101010101010101ULL;
inline constexpr uint64_t kHighs = 0x8080808080808080ULL;

// Non-zero when some byte of `word` equals `c`.
constexpr uint64_t equalMask(uint64_t word, unsigned char c) {
  const uint64_t v = word ^ (kOnes * c);
  return (v - kOnes) & ~v & kHighs;
}

// Non-zero when some byte of `word` is below `n`; `n` must not exceed 0x80.
constexpr uint64_t belowMask(uint64_t word, unsigned char n) {
  return (word - kOnes * n) & ~word & kHighs;
}

// The eight bytes at `p`, whatever their alignment.
inline uint64_t loadWord(const char* p) {
  uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}

// The first position at or after `from` where a whole word of `text` begins that `mayHold`
// (uint64_t -> bool) flags, or the position after the last whole word that was skipped when none
// is flagged (fewer than eight bytes are left from there). Bytes before the result hold nothing
// `mayHold` looks for; the caller goes on byte by byte from the result.
template <typename MayHold>
std::size_t skipQuietWords(std::string_view text, std::size_t from, MayHold mayHold) {
  const std::size_t n = text.size();
  std::size_t p = from;
  while (p + 8 <= n && !mayHold(loadWord(text.data() + p))) p += 8;
  return p;
}

// Position of the first byte `c` at or after `from`; npos when there is none.
inline std::size_t findByte(std::string_view text, std::size_t from, char c) {
  std::size_t p = from;
#if defined(__SSE2__)
  // Sixteen bytes at a time where the processor compares them in one instruction.
  const __m128i wanted = _mm_set1_epi8(c);
  for (; p + 16 <= text.size(); p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, wanted)));
    if (hits != 0) return p + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  const auto target = static_cast<unsigned char>(c);
  p = skipQuietWords(text, p, [&](uint64_t word) { return equalMask(word, target) != 0; });
  for (; p < text.size(); ++p) {
    if (text[p] == c) return p;
  }
  return std::string_view::npos;
}

// Position of the first byte at or after `from` that is below `below` (at most 0x80) or equals
// `equal`; npos when there is none.
inline std::size_t findBelowOrEqual(std::string_view text, std::size_t from, unsigned char below,
                                    unsigned char equal) {
  std::size_t p = from;
#if defined(__SSE2__)
  const __m128i highest = _mm_set1_epi8(static_cast<char>(below - 1));
  const __m128i wanted = _mm_set1_epi8(static_cast<char>(equal));
  for (; p + 16 <= text.size(); p += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text.data() + p));
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(block, highest), block);
    const auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(low, _mm_cmpeq_epi8(block, wanted))));
    if (hits != 0) return p + static_cast<std::size_t>(__builtin_ctz(hits));
  }
#endif
  p = skipQuietWords(text, p, [&](uint64_t word) {
    return (belowMask(word, below) | equalMask(word, equal)) != 0;
  });
  for (; p < text.size(); ++p) {
    const auto b = static_cast<unsigned char>(text[p]);
    if (b < below || b == equal) return p;
  }
  return std::string_view::npos;
}

}  // namespace vellox::bytes
