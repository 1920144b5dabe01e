// Splitting CSV bytes into rows and cells, as the program's export writes them and a little more
// leniently, so that a hand-edited or damaged file still opens.
//
// Rules:
// - Cells are separated by ","; rows end at CR LF, a lone LF or a lone CR.
// - A cell that starts with a double quote is quoted: it runs to the next lone double quote, line
//   breaks and commas included, and a doubled quote inside it stands for one quote. Bytes between
//   the closing quote and the next separator are kept as part of the cell.
// - A quoted cell without its closing quote takes the rest of the file.
// - Any other cell is taken byte for byte (spaces and quotes included) up to the next separator.
// - A line break at the very end of the file ends the last row; it does not start an empty one.
//   An empty line anywhere else is a row with one empty cell (a one-column export writes an empty
//   value that way).
// - The empty file has no rows.
//
// The parser works on bytes without knowing the encoding. That is safe for GBK and UTF-8: the
// bytes that carry structure (the quote 0x22, the comma 0x2C, CR 0x0D and LF 0x0A) never occur
// inside a multi-byte character, since GBK lead bytes are 0x81-0xFE and trail bytes 0x40-0xFE,
// and every byte of a UTF-8 sequence is 0x80 or above.
//
// Why not libcsv: it drops empty lines (so a one-column export loses its empty rows), trims
// blanks around unquoted cells unless told otherwise, and after a quote that closes too early
// (`"ab"cd,e`) it keeps reading the rest of the row, commas included, as one cell. Working
// around all three costs more code than this parser, which also hands out views into the
// file's bytes instead of copying every cell.
//
// Example:
//   parseCsv(bytes,
//            [&](std::string_view cell) { row.push_back(decode(cell)); },
//            [&] { rows.push_back(std::move(row)); row.clear(); });
#pragma once

#include <cstring>
#include <string>
#include <string_view>

namespace vellox::viewer {

// Calls `onCell(std::string_view)` for every cell in order and `onRowEnd()` after the last cell
// of every row. Every row has at least one cell. A view passed to `onCell` is valid only during
// that call. Never fails: every byte sequence is some table.
template <typename OnCell, typename OnRowEnd>
void parseCsv(std::string_view text, OnCell&& onCell, OnRowEnd&& onRowEnd) {
  const std::size_t n = text.size();
  const char* const data = text.data();
  // Holds a quoted cell whose text is not one piece of the input (a doubled quote, or bytes
  // after the closing quote).
  std::string scratch;

  const auto separatorFrom = [&](std::size_t pos) {
    while (pos < n && data[pos] != ',' && data[pos] != '\r' && data[pos] != '\n') ++pos;
    return pos;
  };

  std::size_t pos = 0;
  while (pos < n) {
    // pos is at the start of a cell.
    std::string_view cell;
    if (data[pos] != '"') {
      const std::size_t end = separatorFrom(pos);
      cell = text.substr(pos, end - pos);
      pos = end;
    } else {
      const std::size_t contentStart = pos + 1;
      std::size_t from = contentStart;  // first byte not yet taken into the cell
      bool pieced = false;
      scratch.clear();
      for (;;) {
        const void* found = from < n ? std::memchr(data + from, '"', n - from) : nullptr;
        if (found == nullptr) {
          // Unterminated: the rest of the file is the cell.
          if (pieced) {
            scratch.append(data + from, n - from);
            cell = scratch;
          } else {
            cell = text.substr(contentStart);
          }
          pos = n;
          break;
        }
        const std::size_t quote = static_cast<std::size_t>(static_cast<const char*>(found) - data);
        if (quote + 1 < n && data[quote + 1] == '"') {
          scratch.append(data + from, quote + 1 - from);  // keeps one of the two quotes
          from = quote + 2;
          pieced = true;
          continue;
        }
        const std::size_t afterQuote = quote + 1;
        const std::size_t end = separatorFrom(afterQuote);
        if (!pieced && end == afterQuote) {
          cell = text.substr(contentStart, quote - contentStart);
        } else {
          scratch.append(data + from, quote - from);
          scratch.append(data + afterQuote, end - afterQuote);
          cell = scratch;
        }
        pos = end;
        break;
      }
    }
    onCell(cell);

    if (pos >= n) break;
    const char separator = data[pos++];
    if (separator == ',') {
      // A comma at the very end still opens one last, empty cell.
      if (pos == n) onCell(std::string_view());
      continue;
    }
    if (separator == '\r' && pos < n && data[pos] == '\n') ++pos;
    onRowEnd();
    if (pos == n) return;  // the line break ended the file: no empty row after it
  }
  if (n > 0) onRowEnd();
}

}  // namespace vellox::viewer
