// Which character set a CSV file is in, and turning its cells into QStrings.
//
// The program's export writes GBK (the Chinese Windows code page). Files saved by other tools are
// often UTF-8, with or without a byte order mark, so the viewer opens those too.
#pragma once

#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <string_view>

namespace vellox::viewer {

enum class TextEncoding { kGbk, kUtf8 };

struct DetectedEncoding {
  TextEncoding encoding;
  // Bytes at the start that are not text (the UTF-8 byte order mark), 0 or 3.
  std::size_t skip;
};

// UTF-8 when the bytes start with its byte order mark, or when they are valid UTF-8 and hold at
// least one non-ASCII byte; GBK otherwise. Plain ASCII reads the same either way. A GBK text that
// happens to be valid UTF-8 is possible but needs an unlikely run of byte pairs; in a file of
// listings it does not happen in practice.
DetectedEncoding detectEncoding(std::string_view bytes);

// Decodes cells of one encoding. Never fails: an invalid byte sequence becomes U+FFFD (or "?"
// where this Qt has no GBK converter and the program's own code-page conversion stands in).
class CellDecoder {
 public:
  explicit CellDecoder(TextEncoding encoding);

  // The cell's text; the null QString for an empty cell.
  QString decode(std::string_view cell);

 private:
  TextEncoding encoding_;
  QStringDecoder gbk_;
};

}  // namespace vellox::viewer
