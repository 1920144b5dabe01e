#include "text/byte_search.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

namespace vellox {
namespace {

bool anyByte(uint64_t word, bool (*test)(unsigned char)) {
  for (int k = 0; k < 8; ++k) {
    if (test(static_cast<unsigned char>(word >> (8 * k)))) return true;
  }
  return false;
}

// The word tests never miss a byte and never flag a word without one. Words are built from the
// bytes next to the boundaries, where a borrow or a sign bit would go wrong.
TEST(ByteSearch, WordTestsAgreeWithTheBytes) {
  const unsigned char edges[] = {0x00, 0x01, 0x09, 0x0D, 0x1F, 0x20, 0x21, 0x22, 0x5B, 0x7F,
                                 0x80, 0x81, 0xA0, 0xA1, 0xA2, 0xFE, 0xFF};
  std::mt19937_64 random(20261211);
  for (int i = 0; i < 200000; ++i) {
    uint64_t word = 0;
    for (int k = 0; k < 8; ++k) {
      const uint64_t b = random() % 3 == 0 ? random() & 0xFF : edges[random() % std::size(edges)];
      word |= b << (8 * k);
    }
    ASSERT_EQ(bytes::equalMask(word, '"') != 0, anyByte(word, [](unsigned char b) { return b == '"'; }))
        << std::hex << word;
    ASSERT_EQ(bytes::equalMask(word, 0xA1) != 0, anyByte(word, [](unsigned char b) { return b == 0xA1; }))
        << std::hex << word;
    ASSERT_EQ(bytes::belowMask(word, 0x21) != 0, anyByte(word, [](unsigned char b) { return b < 0x21; }))
        << std::hex << word;
    ASSERT_EQ(bytes::belowMask(word, 0x80) != 0, anyByte(word, [](unsigned char b) { return b < 0x80; }))
        << std::hex << word;
  }
}

// A text long enough for several blocks of sixteen bytes, of "x" with bytes of `hits` spread in
// it densely or rarely, and a start position in it.
struct Probe {
  std::string text;
  std::size_t from;
};
Probe randomProbe(std::mt19937& random, std::string_view hits) {
  Probe probe{std::string(random() % 80, 'x'), 0};
  const unsigned rarity = 2 + random() % 60;
  for (char& c : probe.text) {
    if (random() % rarity == 0) c = hits[random() % hits.size()];
  }
  probe.from = random() % (probe.text.size() + 1);
  return probe;
}

TEST(ByteSearch, FindByteEqualsAPlainSearch) {
  std::mt19937 random(7);
  for (int i = 0; i < 20000; ++i) {
    const auto [text, from] = randomProbe(random, std::string_view("\"\xA2\x00\xFF", 4));
    ASSERT_EQ(bytes::findByte(text, from, '"'), text.find('"', from))
        << "text of " << text.size() << " bytes from " << from;
  }
}

TEST(ByteSearch, FindBelowOrEqualEqualsAPlainSearch) {
  std::mt19937 random(9);
  for (int i = 0; i < 20000; ++i) {
    const auto [text, from] = randomProbe(random, std::string_view("\xA1\xA2 \x20\x21\t\x00\x7F\x80", 9));
    std::size_t expected = std::string::npos;
    for (std::size_t p = from; p < text.size() && expected == std::string::npos; ++p) {
      const auto b = static_cast<unsigned char>(text[p]);
      if (b < 0x21 || b == 0xA1) expected = p;
    }
    ASSERT_EQ(bytes::findBelowOrEqual(text, from, 0x21, 0xA1), expected)
        << "text of " << text.size() << " bytes from " << from;
  }
}

TEST(ByteSearch, SkippedWordsHoldNothing) {
  const auto quote = [](uint64_t word) { return bytes::equalMask(word, '"') != 0; };
  const std::string text = std::string(21, 'a') + "\"" + std::string(20, 'b');
  EXPECT_EQ(bytes::skipQuietWords(text, 0, quote), 16u) << "stops at the word holding the quote";
  EXPECT_EQ(bytes::skipQuietWords(text, 22, quote), 38u) << "after the last whole word";
  EXPECT_EQ(bytes::skipQuietWords(text, 40, quote), 40u) << "fewer than eight bytes left";
  EXPECT_EQ(bytes::skipQuietWords(std::string_view(), 0, quote), 0u);
}

}  // namespace
}  // namespace vellox
