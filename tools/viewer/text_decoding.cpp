#include "text_decoding.h"

#include <string>

#include "text/codepage.h"

namespace vellox::viewer {
namespace {

// Strict UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool isValidUtf8(std::string_view s, bool& hasNonAscii) {
  hasNonAscii = false;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data());
  const std::size_t n = s.size();
  for (std::size_t i = 0; i < n;) {
    const unsigned char b = p[i];
    if (b < 0x80) {
      ++i;
      continue;
    }
    hasNonAscii = true;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
      need = 1;
    } else if (b >= 0xE0 && b <= 0xEF) {
      need = 2;
      if (b == 0xE0) lo = 0xA0;
      if (b == 0xED) hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
      need = 3;
      if (b == 0xF0) lo = 0x90;
      if (b == 0xF4) hi = 0x8F;
    } else {
      return false;
    }
    if (n - i <= need) return false;
    if (p[i + 1] < lo || p[i + 1] > hi) return false;
    for (std::size_t j = 2; j <= need; ++j) {
      if (p[i + j] < 0x80 || p[i + j] > 0xBF) return false;
    }
    i += need + 1;
  }
  return true;
}

bool isGbkLeadRange(char c) {
  const auto b = static_cast<unsigned char>(c);
  return b >= 0x81 && b <= 0xFE;
}

}  // namespace

DetectedEncoding detectEncoding(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return {TextEncoding::kUtf8, 3};
  bool hasNonAscii = false;
  if (isValidUtf8(bytes, hasNonAscii) && hasNonAscii) return {TextEncoding::kUtf8, 0};
  return {TextEncoding::kGbk, 0};
}

// Qt reaches GBK through ICU (Windows code page 936, the euro sign at 0x80 included). A Qt built
// without ICU, as the usual Windows builds are, has no GBK converter; the program's own
// code-page conversion then does the work.
CellDecoder::CellDecoder(TextEncoding encoding)
    : encoding_(encoding), gbk_("GBK", QStringConverter::Flag::Stateless) {}

QString CellDecoder::decode(std::string_view cell) {
  if (cell.empty()) return {};
  if (encoding_ == TextEncoding::kUtf8) {
    return QString::fromUtf8(cell.data(), static_cast<qsizetype>(cell.size()));
  }
  if (!gbk_.isValid()) {
    const std::u16string text = gbkToUtf16(cell);
    return QString(reinterpret_cast<const QChar*>(text.data()),
                   static_cast<qsizetype>(text.size()));
  }
  // The ICU converter silently drops a lead byte that ends its input, so a cell cut in the middle
  // of a character would lose it without a trace. Bytes outside 0x81-0xFE always end a
  // character, so the run of lead-range bytes at the end pairs up from its start: an odd run ends
  // in half a character.
  std::size_t runStart = cell.size();
  while (runStart > 0 && isGbkLeadRange(cell[runStart - 1])) --runStart;
  const bool halfCharacter = (cell.size() - runStart) % 2 == 1;
  QString text = gbk_.decode(
      QByteArrayView(cell.data(), static_cast<qsizetype>(cell.size() - (halfCharacter ? 1 : 0))));
  if (halfCharacter) text += QChar(QChar::ReplacementCharacter);
  return text;
}

}  // namespace vellox::viewer
