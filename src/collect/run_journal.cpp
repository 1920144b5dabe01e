#include "collect/run_journal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string_view>
#include <utility>

namespace vellox {

using posix::FileDescriptor;
using posix::retryOnInterrupt;
using posix::writeFully;

// The file format.
//
// The file is a sequence of records:
//   kind (1 byte) | payload length (u32) | payload | CRC-32 of kind, length and payload (u32)
// Integers are little-endian and fixed-width; a float is stored as its 32 bits; a text is its
// byte length (u32) and its bytes, so any byte may occur in it; a list is its element count
// (u32) and its elements.
//
//   start:  "VLXJ", format version (u32), snapshot, CSV text
//   page:   snapshot after the page, the page's CSV rows, node count, nodes
//           (parent as i64, text)
//   finish: snapshot
//   snapshot: listingCount, totalHits (i32), pagesRemaining (f32), pageOffset, pageTarget,
//             pagesDone, pageCount, keywordParam, regionParam, fieldPaths, titleColumns,
//             compactMode, failedOffsets, unfinished (one byte, 0 or 1)
//
// The checksum covers the kind and the length too, so a damaged frame is never taken for a
// record of another kind or size.

namespace {

constexpr char kStartRecord = 'S';
constexpr char kPageRecord = 'P';
constexpr char kFinishRecord = 'F';

constexpr std::string_view kFileTag = "VLXJ";
// Raised whenever the layout of a record changes; a journal of another version reads as none.
constexpr uint32_t kFormatVersion = 1;

constexpr std::size_t kFrameHead = 1 + 4;  // kind and payload length
constexpr std::size_t kFrameTail = 4;      // checksum

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t n = 0; n < 256; ++n) {
    uint32_t c = n;
    for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[n] = c;
  }
  return table;
}

// CRC-32 (the zlib polynomial): it catches every burst of damage up to 32 bits long, which a
// torn sector or a flipped byte is.
uint32_t crc32(std::string_view bytes) {
  static constexpr std::array<uint32_t, 256> kTable = makeCrcTable();
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : bytes) c = kTable[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void putU32(std::string& out, uint32_t v) {
  const char b[4] = {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
  out.append(b, 4);
}

uint32_t getU32(const char* p) {
  return static_cast<uint32_t>(static_cast<unsigned char>(p[0])) |
         static_cast<uint32_t>(static_cast<unsigned char>(p[1])) << 8 |
         static_cast<uint32_t>(static_cast<unsigned char>(p[2])) << 16 |
         static_cast<uint32_t>(static_cast<unsigned char>(p[3])) << 24;
}

// Appends the fields of one record to a buffer. A text or list too long for its u32 length marks
// the record as unwritable instead of writing a length that would misframe it.
class RecordWriter {
 public:
  RecordWriter(std::string& out, char kind) : out_(out) {
    out_.clear();
    out_.push_back(kind);
    putU32(out_, 0);  // the payload length, filled in by seal()
  }

  void bytes(std::string_view b) { out_.append(b); }
  void u8(uint8_t v) { out_.push_back(static_cast<char>(v)); }
  void u32(uint32_t v) { putU32(out_, v); }
  void i32(int32_t v) { putU32(out_, static_cast<uint32_t>(v)); }
  void i64(int64_t v) {
    const auto u = static_cast<uint64_t>(v);
    putU32(out_, static_cast<uint32_t>(u));
    putU32(out_, static_cast<uint32_t>(u >> 32));
  }
  void f32(float v) { putU32(out_, std::bit_cast<uint32_t>(v)); }
  void count(std::size_t n) {
    if (n > std::numeric_limits<uint32_t>::max()) ok_ = false;
    putU32(out_, static_cast<uint32_t>(n));
  }
  void text(std::string_view t) {
    count(t.size());
    out_.append(t);
  }
  void texts(const std::vector<Text>& list) {
    count(list.size());
    for (const auto& t : list) text(t);
  }
  void ints(const std::vector<int32_t>& list) {
    count(list.size());
    for (const int32_t v : list) i32(v);
  }

  void snapshot(const RunSnapshot& s) {
    i32(s.listingCount);
    i32(s.totalHits);
    f32(s.pagesRemaining);
    i32(s.pageOffset);
    i32(s.pageTarget);
    i32(s.pagesDone);
    i32(s.pageCount);
    text(s.keywordParam);
    text(s.regionParam);
    texts(s.fieldPaths);
    ints(s.titleColumns);
    i32(s.compactMode);
    ints(s.failedOffsets);
    u8(s.unfinished ? 1 : 0);
  }

  // Fills in the length and appends the checksum. False when the record cannot be framed.
  bool seal() {
    const std::size_t payload = out_.size() - kFrameHead;
    if (!ok_ || payload > std::numeric_limits<uint32_t>::max()) return false;
    std::string length;
    putU32(length, static_cast<uint32_t>(payload));
    out_.replace(1, 4, length);
    putU32(out_, crc32(out_));
    return true;
  }

 private:
  std::string& out_;
  bool ok_ = true;
};

// Reads the fields of one payload. Reading past the end fails the whole payload (and every read
// after it yields zeros), so a caller checks ok() once at the end.
class PayloadReader {
 public:
  explicit PayloadReader(std::string_view in) : in_(in) {}

  bool ok() const { return ok_; }
  bool atEnd() const { return ok_ && pos_ == in_.size(); }

  uint8_t u8() {
    const char* p = take(1);
    return p ? static_cast<uint8_t>(*p) : 0;
  }
  uint32_t u32() {
    const char* p = take(4);
    return p ? getU32(p) : 0;
  }
  int32_t i32() { return static_cast<int32_t>(u32()); }
  int64_t i64() {
    const uint64_t low = u32();
    const uint64_t high = u32();
    return static_cast<int64_t>(low | high << 32);
  }
  float f32() { return std::bit_cast<float>(u32()); }
  // An element count, refused when the elements (each at least `minSize` bytes) cannot fit in
  // what is left, so a bad count never makes us reserve memory for it.
  std::size_t count(std::size_t minSize) {
    const std::size_t n = u32();
    if (n > (in_.size() - pos_) / minSize) ok_ = false;
    return ok_ ? n : 0;
  }
  std::string_view bytes(std::size_t n) {
    const char* p = take(n);
    return p ? std::string_view(p, n) : std::string_view();
  }
  std::string_view textView() {
    const std::size_t n = u32();
    const char* p = take(n);
    return p ? std::string_view(p, n) : std::string_view();
  }
  Text text() { return Text(textView()); }
  std::vector<Text> texts() {
    std::vector<Text> list(count(4));
    for (auto& t : list) t = text();
    return list;
  }
  std::vector<int32_t> ints() {
    std::vector<int32_t> list(count(4));
    for (auto& v : list) v = i32();
    return list;
  }

  RunSnapshot snapshot() {
    RunSnapshot s;
    s.listingCount = i32();
    s.totalHits = i32();
    s.pagesRemaining = f32();
    s.pageOffset = i32();
    s.pageTarget = i32();
    s.pagesDone = i32();
    s.pageCount = i32();
    s.keywordParam = text();
    s.regionParam = text();
    s.fieldPaths = texts();
    s.titleColumns = ints();
    s.compactMode = i32();
    s.failedOffsets = ints();
    const uint8_t unfinished = u8();
    if (unfinished > 1) ok_ = false;
    s.unfinished = unfinished == 1;
    return s;
  }

 private:
  const char* take(std::size_t n) {
    if (!ok_ || n > in_.size() - pos_) {
      ok_ = false;
      return nullptr;
    }
    const char* p = in_.data() + pos_;
    pos_ += n;
    return p;
  }

  std::string_view in_;
  std::size_t pos_ = 0;
  bool ok_ = true;
};

// What the records of a file add up to, and where the last complete record ends.
struct Fold {
  std::optional<JournalContents> contents;
  std::size_t end = 0;
};

// Applies one page payload to `contents`; false (and `contents` unchanged) when it is malformed.
bool foldPage(std::string_view payload, JournalContents& contents) {
  PayloadReader in(payload);
  RunSnapshot after = in.snapshot();
  const std::string_view rows = in.textView();
  const std::size_t nodeCount = in.count(8 + 4);
  const std::size_t before = contents.nodes.size();
  for (std::size_t i = 0; i < nodeCount && in.ok(); ++i) {
    JournalNode node;
    node.parent = in.i64();
    node.text = in.text();
    // A parent is a node that came before, so a reader can build the tree in one pass.
    if (node.parent < -1 || node.parent >= static_cast<int64_t>(contents.nodes.size())) break;
    contents.nodes.push_back(std::move(node));
  }
  if (!in.atEnd() || contents.nodes.size() != before + nodeCount) {
    contents.nodes.resize(before);
    return false;
  }
  contents.csvText.append(rows);
  contents.last = std::move(after);
  return true;
}

Fold foldRecords(std::string_view bytes) {
  Fold fold;
  std::size_t pos = 0;
  while (bytes.size() - pos >= kFrameHead + kFrameTail) {
    const char kind = bytes[pos];
    const std::size_t length = getU32(bytes.data() + pos + 1);
    if (length > bytes.size() - pos - kFrameHead - kFrameTail) break;  // cut short
    const std::string_view framed = bytes.substr(pos, kFrameHead + length);
    if (crc32(framed) != getU32(bytes.data() + pos + kFrameHead + length)) break;
    const std::string_view payload = framed.substr(kFrameHead);

    if (kind == kStartRecord) {
      // A start begins the fold anew: begin() replaces the file, so a second start can only come
      // from files run together, and the later run is the one to keep.
      PayloadReader in(payload);
      const std::string_view tag = in.bytes(kFileTag.size());
      const uint32_t version = in.u32();
      if (tag != kFileTag || version != kFormatVersion) break;
      JournalContents contents;
      contents.last = in.snapshot();
      contents.csvText = in.text();
      if (!in.atEnd()) break;
      fold.contents = std::move(contents);
    } else if (kind == kPageRecord || kind == kFinishRecord) {
      // Pages and ends before any start belong to no run we know the parameters of: skipped.
      if (fold.contents) {
        if (kind == kPageRecord) {
          if (!foldPage(payload, *fold.contents)) break;
        } else {
          PayloadReader in(payload);
          RunSnapshot end = in.snapshot();
          if (!in.atEnd()) break;
          fold.contents->last = std::move(end);
        }
      }
    } else {
      break;
    }
    pos += framed.size() + kFrameTail;
    fold.end = pos;
  }
  return fold;
}

bool syncData(int fd) { return retryOnInterrupt([fd] { return ::fdatasync(fd); }) == 0; }

// Makes a rename in the folder of `path` durable. Some file systems refuse fsync on a folder;
// the rename is atomic all the same, only its survival of a power cut is at stake, so a refusal
// does not fail the journal.
void syncFolderOf(const std::string& path) {
  std::string folder = std::filesystem::path(path).parent_path().string();
  if (folder.empty()) folder = ".";
  const FileDescriptor fd(retryOnInterrupt(
      [&] { return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
  if (fd.get() >= 0) retryOnInterrupt([&] { return ::fsync(fd.get()); });
}

std::optional<std::string> readFile(const std::string& path) {
  const FileDescriptor fd(
      retryOnInterrupt([&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  struct stat info {};
  if (fd.get() < 0 || ::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return posix::readToEnd(fd.get());
}

}  // namespace


RunSnapshot RunSnapshot::of(const ProgramState& state, bool unfinished) {
  RunSnapshot s;
  s.listingCount = state.g_listingCount.load();
  s.totalHits = state.g_totalHits.load();
  s.pagesRemaining = state.g_pagesRemaining.load();
  s.pageOffset = state.g_pageOffset.load();
  s.pageTarget = state.g_pageTarget.load();
  s.pagesDone = state.g_pagesDone.load();
  s.pageCount = state.g_pageCount.load();
  s.keywordParam = state.g_keywordParam;
  s.regionParam = state.g_regionParam;
  s.fieldPaths = state.g_fieldPaths;
  s.titleColumns = state.g_titleColumns;
  s.compactMode = state.g_compactMode;
  s.failedOffsets = state.g_failedOffsets;
  s.unfinished = unfinished;
  return s;
}

void RunSnapshot::restoreInto(ProgramState& state) const {
  state.g_listingCount = listingCount;
  state.g_totalHits = totalHits;
  state.g_pagesRemaining = pagesRemaining;
  state.g_pageOffset = pageOffset;
  state.g_pageTarget = pageTarget;
  state.g_pagesDone = pagesDone;
  state.g_pageCount = pageCount;
  state.g_keywordParam = keywordParam;
  state.g_regionParam = regionParam;
  state.g_fieldPaths = fieldPaths;
  state.g_titleColumns = titleColumns;
  state.g_compactMode = compactMode;
  state.g_failedOffsets = failedOffsets;
}

RunJournal::RunJournal(std::string path) : path_(std::move(path)) {}

bool RunJournal::begin(const RunSnapshot& start, const Text& csvText) {
  if (path_.empty()) return true;
  fd_.reset();
  size_ = 0;
  nodeCount_ = 0;

  RecordWriter out(record_, kStartRecord);
  out.bytes(kFileTag);
  out.u32(kFormatVersion);
  out.snapshot(start);
  out.text(csvText);

  // The new journal is written whole beside the old one and renamed over it, so a crash in
  // between leaves the old journal or the new one, never a mixture. mkostemp makes the file
  // readable by its owner only, which suits the user's collected data.
  std::string temp = path_ + ".XXXXXX";
  FileDescriptor fd(::mkostemp(temp.data(), O_CLOEXEC));
  const bool ok = out.seal() && fd.get() >= 0 && writeFully(fd.get(), record_) &&
                  syncData(fd.get()) && ::rename(temp.c_str(), path_.c_str()) == 0;
  if (!ok) {
    if (fd.get() >= 0) ::unlink(temp.c_str());
    // A fresh start ends the older journal whether or not the new one could be written; left in
    // place it would offer results the user has already set aside.
    ::unlink(path_.c_str());
    return false;
  }
  syncFolderOf(path_);
  fd_ = std::move(fd);
  size_ = record_.size();
  return true;
}

bool RunJournal::reopen() {
  if (path_.empty()) return true;
  fd_.reset();
  const std::optional<std::string> bytes = readFile(path_);
  if (!bytes) return false;
  const Fold fold = foldRecords(*bytes);
  if (!fold.contents) return false;
  FileDescriptor fd(
      retryOnInterrupt([&] { return ::open(path_.c_str(), O_WRONLY | O_CLOEXEC); }));
  if (fd.get() < 0) return false;
  // A torn record at the end would hide every record written after it, so it goes first.
  if (fold.end < bytes->size()) {
    const auto end = static_cast<off_t>(fold.end);
    if (retryOnInterrupt([&] { return ::ftruncate(fd.get(), end); }) != 0 || !syncData(fd.get()))
      return false;
  }
  if (::lseek(fd.get(), static_cast<off_t>(fold.end), SEEK_SET) < 0) return false;
  fd_ = std::move(fd);
  size_ = fold.end;
  nodeCount_ = static_cast<int64_t>(fold.contents->nodes.size());
  return true;
}

bool RunJournal::appendPage(const PageResults& page, const RunSnapshot& after) {
  if (path_.empty()) return true;
  if (fd_.get() < 0) return false;
  int64_t position = nodeCount_;
  for (const JournalNode& node : page.nodes) {
    // A node the reader could not attach would make the file unreadable from this page on, and
    // leaving the page out would shift every later parent: the journal ends here instead.
    if (node.parent < -1 || node.parent >= position) {
      stop();
      return false;
    }
    ++position;
  }
  RecordWriter out(record_, kPageRecord);
  out.snapshot(after);
  out.text(page.csvRows);
  out.count(page.nodes.size());
  for (const JournalNode& node : page.nodes) {
    out.i64(node.parent);
    out.text(node.text);
  }
  if (!out.seal()) {
    stop();
    return false;
  }
  if (!appendRecord()) return false;
  nodeCount_ = position;
  return true;
}

bool RunJournal::finish(const RunSnapshot& end) {
  if (path_.empty()) return true;
  if (fd_.get() < 0) return false;
  RecordWriter out(record_, kFinishRecord);
  out.snapshot(end);
  if (!out.seal()) {
    stop();
    return false;
  }
  return appendRecord();
}

void RunJournal::discard() {
  if (path_.empty()) return;
  fd_.reset();
  size_ = 0;
  nodeCount_ = 0;
  ::unlink(path_.c_str());
}

std::optional<JournalContents> RunJournal::read(const std::string& path) {
  if (path.empty()) return std::nullopt;
  const std::optional<std::string> bytes = readFile(path);
  if (!bytes) return std::nullopt;
  return foldRecords(*bytes).contents;
}

bool RunJournal::appendRecord() {
  // One write of the whole record: a crash can tear it, and the reader drops a torn record.
  if (!writeFully(fd_.get(), record_) || !syncData(fd_.get())) {
    stop();
    return false;
  }
  size_ += record_.size();
  return true;
}

void RunJournal::stop() {
  // Cut back to the last complete record, so that what a crash would have left readable stays
  // readable and nothing half-written follows it; then write no more.
  const auto end = static_cast<off_t>(size_);
  if (retryOnInterrupt([&] { return ::ftruncate(fd_.get(), end); }) == 0) syncData(fd_.get());
  fd_.reset();
}

}  // namespace vellox
