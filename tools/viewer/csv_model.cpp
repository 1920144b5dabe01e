#include "csv_model.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>
#include <vector>

namespace vellox::viewer {
namespace {

// A cell shows at most this many characters: no column is wide enough for more, and eliding a
// megabyte-long cell (a binary file can make one) on every paint would stall the view.
constexpr qsizetype kMaxShownLength = 1000;
// The tool tip shows longer cells in full, up to this length, with their line breaks.
constexpr qsizetype kMaxToolTipLength = 4000;
constexpr qsizetype kToolTipFromLength = 40;

constexpr QChar kLineBreakMark(0x21B5);  // ↵
constexpr QChar kEllipsis(0x2026);       // …

bool hasControlCharacter(QStringView text) {
  return std::any_of(text.begin(), text.end(),
                     [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7F; });
}

bool hasLineBreak(QStringView text) { return text.contains(u'\n') || text.contains(u'\r'); }

// One line of text for a cell: a line break (CR LF, LF or CR) becomes ↵, another control
// character its picture from the Control Pictures block (NUL becomes ␀), and the text is cut at
// kMaxShownLength.
QString shownText(const QString& raw) {
  if (raw.size() <= kMaxShownLength && !hasControlCharacter(raw)) return raw;
  QString shown;
  shown.reserve(std::min(raw.size(), kMaxShownLength) + 1);
  qsizetype i = 0;
  for (; i < raw.size() && shown.size() < kMaxShownLength; ++i) {
    const char16_t c = raw[i].unicode();
    if (c == u'\r' || c == u'\n') {
      if (c == u'\r' && i + 1 < raw.size() && raw[i + 1] == u'\n') ++i;
      shown += kLineBreakMark;
    } else if (c < 0x20) {
      shown += QChar(static_cast<char16_t>(0x2400 + c));
    } else if (c == 0x7F) {
      shown += QChar(0x2421);
    } else {
      shown += QChar(c);
    }
  }
  if (i < raw.size()) shown += kEllipsis;
  return shown;
}

// The cell's value when the whole cell (blanks around it aside) is a finite number in the
// program's notation: "12", "-3.5", "+7", "1e3". Thousands separators never reach a cell of the
// export (its commas become full stops), so none are accepted. Sorting calls this twice per
// comparison, so it avoids QString::toDouble, which costs several times more.
bool numberValue(const QString& text, double& value) {
  qsizetype begin = 0, end = text.size();
  while (begin < end && text[begin] == u' ') ++begin;
  while (end > begin && text[end - 1] == u' ') --end;
  if (begin < end && text[begin] == u'+') ++begin;
  char digits[64];
  const qsizetype length = end - begin;
  if (length == 0 || length > static_cast<qsizetype>(sizeof digits)) return false;
  for (qsizetype i = 0; i < length; ++i) {
    const char16_t c = text[begin + i].unicode();
    if (!((c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u'e' || c == u'E')) {
      return false;
    }
    digits[i] = static_cast<char>(c);
  }
  const std::from_chars_result result = std::from_chars(digits, digits + length, value);
  return result.ec == std::errc() && result.ptr == digits + length && std::isfinite(value);
}

}  // namespace

CsvTableModel::CsvTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void CsvTableModel::setTable(CsvTable table) {
  beginResetModel();
  table_ = std::move(table);
  endResetModel();
}

int CsvTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.rowCount();
}

int CsvTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : table_.columnCount();
}

QVariant CsvTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const QString& raw = table_.cell(index.row(), index.column());
  switch (role) {
    case Qt::DisplayRole:
      return shownText(raw);
    case kRawTextRole:
      return raw;
    case Qt::ToolTipRole:
      if (raw.size() < kToolTipFromLength && !hasLineBreak(raw)) return {};
      return raw.size() <= kMaxToolTipLength ? raw : raw.left(kMaxToolTipLength) + kEllipsis;
    default:
      return {};
  }
}

QVariant CsvTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
  if (orientation == Qt::Vertical) return section + 1;
  if (section < 0 || section >= table_.columnCount()) return {};
  return role == Qt::DisplayRole ? shownText(table_.title(section)) : table_.title(section);
}

CsvSortFilterProxy::CsvSortFilterProxy(CsvTableModel* source, QObject* parent)
    : QSortFilterProxyModel(parent), source_(source) {
  setSourceModel(source);
  // "第2页" before "第10页", and Latin letters without regard to case.
  collator_.setNumericMode(true);
  collator_.setCaseSensitivity(Qt::CaseInsensitive);
}

void CsvSortFilterProxy::setFilterText(const QString& text) {
  if (text == filterText_) return;
  filterText_ = text;
  invalidateFilter();
}

bool CsvSortFilterProxy::lessThan(const QModelIndex& left, const QModelIndex& right) const {
  const CsvTable& table = source_->table();
  const QString& a = table.cell(left.row(), left.column());
  const QString& b = table.cell(right.row(), right.column());
  // Empty cells go last in either order, as in a spreadsheet: for a descending sort the proxy
  // asks with the two cells swapped and reverses the answer.
  if (a.isEmpty() || b.isEmpty()) {
    if (a.isEmpty() == b.isEmpty()) return false;
    return sortOrder() == Qt::AscendingOrder ? b.isEmpty() : a.isEmpty();
  }
  double x = 0, y = 0;
  const bool aIsNumber = numberValue(a, x);
  const bool bIsNumber = numberValue(b, y);
  if (aIsNumber != bIsNumber) return aIsNumber;
  if (aIsNumber) return x < y;
  return collator_.compare(a, b) < 0;
}

bool CsvSortFilterProxy::filterAcceptsRow(int sourceRow, const QModelIndex&) const {
  if (filterText_.isEmpty()) return true;
  const CsvTable& table = source_->table();
  for (int column = 0; column < table.columnCount(); ++column) {
    if (table.cell(sourceRow, column).contains(filterText_, Qt::CaseInsensitive)) return true;
  }
  return false;
}

QString copyText(const QModelIndexList& indexes) {
  if (indexes.isEmpty()) return {};
  int top = indexes.front().row(), bottom = top;
  int left = indexes.front().column(), right = left;
  for (const QModelIndex& index : indexes) {
    top = std::min(top, index.row());
    bottom = std::max(bottom, index.row());
    left = std::min(left, index.column());
    right = std::max(right, index.column());
  }
  const int width = right - left + 1;
  std::vector<QString> cells(static_cast<std::size_t>(bottom - top + 1) * width);
  for (const QModelIndex& index : indexes) {
    QVariant value = index.data(CsvTableModel::kRawTextRole);
    if (!value.isValid()) value = index.data(Qt::DisplayRole);
    cells[static_cast<std::size_t>(index.row() - top) * width + (index.column() - left)] =
        value.toString();
  }
  QString text;
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (i > 0) text += (i % width == 0) ? u'\n' : u'\t';
    const QString& cell = cells[i];
    if (cell.contains(u'\t') || hasLineBreak(cell) || cell.startsWith(u'"')) {
      text += u'"';
      text += QString(cell).replace(u'"', QStringLiteral("\"\""));
      text += u'"';
    } else {
      text += cell;
    }
  }
  return text;
}

}  // namespace vellox::viewer
