/*
 * Tests the run journal through real files in a temporary folder of its own for each test.
 * writeRun writes a start, two pages and a finish while an Expected model follows what a reader
 * should see after each record, and sameContents compares RunJournal::read with that model. Other
 * tests cut, flip or join the bytes, recomputing checksums with referenceCrc32 where an edit must
 * reach the payload checks. FileSizeLimit makes writes fail part-way, to check that a journal
 * stops at its last complete record. A last test copies a RunSnapshot to and from ProgramState.
 */
#include "collect/run_journal.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <bit>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "text/codepage.h"

namespace vellox {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps CR, LF and NUL bytes as they are; a file that cannot be opened gives an empty
// string.
std::string slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The truncate matters because one damaged file is rewritten with prefixes of every length, and
// each must replace the last completely.
void spit(const fs::path& p, std::string_view bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A text holding the bytes a naive format would trip over: NUL, CR, LF, a quote, bytes above
// 0x7F that are no GBK character, a comma, and a GBK word.
Text awkward(std::string_view tag) {
  // The length argument of 7 counts the leading NUL, so the bytes after it belong to the text.
  return Text(tag) + Text("\0\r\n\"\xFF\x80,", 7) + utf8ToGbk("北京市");
}

// Fields derive from k so that each page's snapshot differs: k = 0 has no failed offsets,
// compactMode alternates, and only k = 3 is finished. fieldPaths holds an empty text and
// titleColumns holds -1.
RunSnapshot snapshot(int32_t k) {
  RunSnapshot s;
  s.listingCount = 40 * k;
  s.totalHits = 401;
  s.pagesRemaining = 9.999999f - static_cast<float>(k);
  s.pageOffset = 40 * k;
  s.pageTarget = 10;
  s.pagesDone = k;
  s.pageCount = 10;
  s.keywordParam = "%C3%FB" + awkward("w");
  s.regionParam = awkward("CN:");
  s.fieldPaths = {awkward("a"), "", utf8ToGbk("名称")};
  s.titleColumns = {1, -1, 47};
  s.compactMode = k % 2;
  if (k > 0) s.failedOffsets = {80, 40 * k};
  s.unfinished = k != 3;
  return s;
}

// A page of four nodes; `first` is the journal position of its first node. The last node hangs
// under the very first node of the run, so parents across pages are exercised too.
PageResults page(int32_t k, int64_t first) {
  // Example: k = 2 with first = 4 gives parents -1, 4, 4 and 0. With first = 0 the last parent is
  // 0 as well.
  PageResults p;
  p.csvRows = awkward("row") + intToText(k) + "\r\n" + awkward("row") + "\r\n";
  p.nodes = {{-1, awkward("listing")}, {first, awkward("name")}, {first, ""},
             {first > 0 ? 0 : first, utf8ToGbk("电话") + intToText(k)}};
  return p;
}

// What a reader should see after the given records.
struct Expected {
  JournalContents contents;

  // A start alone: the header as CSV text, no nodes, and the start snapshot as the last one.
  Expected(const RunSnapshot& start, const Text& header) {
    contents.csvText = header;
    contents.last = start;
  }
  // Carries on from a state read earlier, as after a reopen.
  explicit Expected(JournalContents sofar) : contents(std::move(sofar)) {}
  // Mirrors the reader's fold: rows and nodes are appended, and the snapshot is replaced.
  void add(const PageResults& p, const RunSnapshot& after) {
    contents.csvText += p.csvRows;
    contents.nodes.insert(contents.nodes.end(), p.nodes.begin(), p.nodes.end());
    contents.last = after;
  }
};

// Returns an AssertionResult so a failure names the part that differs. Two absent journals count
// as equal.
testing::AssertionResult sameContents(const std::optional<JournalContents>& got,
                                      const std::optional<JournalContents>& want) {
  if (got.has_value() != want.has_value()) {
    return testing::AssertionFailure() << (got ? "read a journal, expected none" : "read nothing");
  }
  if (!got) return testing::AssertionSuccess();
  if (got->csvText != want->csvText) {
    return testing::AssertionFailure() << "CSV text of " << got->csvText.size()
                                       << " bytes, expected " << want->csvText.size();
  }
  if (got->nodes != want->nodes) {
    return testing::AssertionFailure() << got->nodes.size() << " nodes (or other nodes), expected "
                                       << want->nodes.size();
  }
  if (!(got->last == want->last)) {
    return testing::AssertionFailure() << "last snapshot differs (listingCount "
                                       << got->last.listingCount << ", expected "
                                       << want->last.listingCount << ")";
  }
  return testing::AssertionSuccess();
}

// Bit-by-bit CRC-32 (zlib polynomial), independent of the journal's table, for crafting records.
uint32_t referenceCrc32(std::string_view bytes) {
  uint32_t c = 0xFFFFFFFFu;
  for (const char ch : bytes) {
    c ^= static_cast<unsigned char>(ch);
    // 0u - (c & 1) is all ones when the low bit is set and zero otherwise, so the polynomial is
    // XORed in only then.
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
  }
  return ~c;
}

// Recomputes the checksum of the record that starts at `at` after a deliberate edit, so that the
// edit reaches the reader's payload checks instead of being caught by the frame.
void reseal(std::string& file, std::size_t at) {
  // The frame as this code reads it: one kind byte at `at`, a 4-byte little-endian length, the
  // payload, then a 4-byte little-endian CRC over the kind, length and payload. Example: a length
  // of 20 is checksummed over 25 bytes, with the CRC stored after them.
  uint32_t length = 0;
  for (int i = 0; i < 4; ++i) {
    length |= static_cast<uint32_t>(static_cast<unsigned char>(file[at + 1 + i])) << (8 * i);
  }
  const uint32_t crc = referenceCrc32(std::string_view(file).substr(at, 5 + length));
  for (int i = 0; i < 4; ++i) file[at + 5 + length + i] = static_cast<char>(crc >> (8 * i));
}

class RunJournalTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep parallel runs and separate tests apart; remove_all clears
    // anything left by an earlier crashed run.
    dir_ = fs::temp_directory_path() /
           ("vellox_journal_test_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Owner rights come back first because one test makes the folder read-only, which would block
    // its removal.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  std::string path(const std::string& name = "run.journal") const { return (dir_ / name).string(); }
  std::size_t fileCount() const {
    return static_cast<std::size_t>(
        std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}));
  }

  // Writes a start, two pages and a finish; `ends` gets the file size after each, `states` what
  // a reader should see after each.
  void writeRun(const std::string& p, std::vector<std::size_t>& ends,
                std::vector<JournalContents>& states) {
    // ends and states line up: index 0 is after the start, 1 and 2 after the pages, 3 after the
    // finish.
    RunJournal journal(p);
    Expected model(snapshot(0), awkward("header") + "\r\n");
    ASSERT_TRUE(journal.begin(snapshot(0), model.contents.csvText));
    ends.push_back(fs::file_size(p));
    states.push_back(model.contents);
    for (int32_t k = 1; k <= 2; ++k) {
      // The first page gets position 0 and the second position 4, since each page adds four nodes.
      const PageResults pg = page(k, static_cast<int64_t>(model.contents.nodes.size()));
      ASSERT_TRUE(journal.appendPage(pg, snapshot(k)));
      model.add(pg, snapshot(k));
      ends.push_back(fs::file_size(p));
      states.push_back(model.contents);
    }
    ASSERT_TRUE(journal.finish(snapshot(3)));
    // A finish adds no rows or nodes, only a new last snapshot.
    model.contents.last = snapshot(3);
    ends.push_back(fs::file_size(p));
    states.push_back(model.contents);
  }

  fs::path dir_;
};

TEST_F(RunJournalTest, RoundTripKeepsEveryByte) {
  std::vector<std::size_t> ends;
  std::vector<JournalContents> states;
  writeRun(path(), ends, states);
  EXPECT_TRUE(sameContents(RunJournal::read(path()), states.back()));
  EXPECT_EQ(fileCount(), 1u) << "no temporary file is left beside the journal";
  // Neither the group nor anyone else may have any access bit on the journal.
  EXPECT_EQ(fs::status(path()).permissions() & (fs::perms::group_all | fs::perms::others_all),
            fs::perms::none)
      << "the collected data is the user's own";
}

TEST_F(RunJournalTest, FloatsKeepTheirBits) {
  // Negative zero, the smallest subnormal, infinity and a NaN with payload bits are values a
  // textual or == comparison could lose, so bit patterns are compared.
  const float cases[] = {9.999999f,
                         0.1f,
                         -0.0f,
                         std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::infinity(),
                         std::bit_cast<float>(0x7FC12345u)};  // a NaN with a payload
  for (const float f : cases) {
    SCOPED_TRACE(std::bit_cast<uint32_t>(f));
    RunSnapshot s = snapshot(1);
    s.pagesRemaining = f;
    RunJournal journal(path());
    ASSERT_TRUE(journal.begin(s, "h"));
    ASSERT_TRUE(journal.finish(s));
    const auto got = RunJournal::read(path());
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(std::bit_cast<uint32_t>(got->last.pagesRemaining), std::bit_cast<uint32_t>(f));
  }
}

// A crash can leave any prefix of the file, and a bad sector any damage: the reader keeps the
// records wholly before the damage and nothing from the damaged record on.
TEST_F(RunJournalTest, EveryCutOrDamagedByteKeepsTheRecordsBeforeIt) {
  std::vector<std::size_t> ends;
  std::vector<JournalContents> states;
  writeRun(path(), ends, states);
  const std::string whole = slurp(path());
  // The file holds nothing beyond the four records.
  ASSERT_EQ(whole.size(), ends.back());

  // The contents of the records that end at or before byte `n`.
  const auto before = [&](std::size_t n) -> std::optional<JournalContents> {
    std::optional<JournalContents> want;
    for (std::size_t r = 0; r < ends.size() && ends[r] <= n; ++r) want = states[r];
    return want;
  };
  const std::string damaged = path("damaged.journal");
  // Every position is tried both as a cut and as a flipped byte; 0x01 flips one bit and 0xFF flips
  // all eight.
  for (std::size_t n = 0; n < whole.size(); ++n) {
    SCOPED_TRACE("byte " + std::to_string(n));
    spit(damaged, std::string_view(whole).substr(0, n));
    EXPECT_TRUE(sameContents(RunJournal::read(damaged), before(n))) << "cut here";
    for (const unsigned char flip : {0x01, 0xFF}) {
      std::string bytes = whole;
      bytes[n] = static_cast<char>(bytes[n] ^ flip);
      spit(damaged, bytes);
      EXPECT_TRUE(sameContents(RunJournal::read(damaged), before(n))) << "flipped " << int{flip};
    }
  }
}

// A record can pass its checksum and still not fit (written by a faulty build, say): a node whose
// parent comes after it. Reading stops before that record, with none of its nodes kept.
TEST_F(RunJournalTest, APageThatCannotBeAttachedEndsTheRead) {
  RunJournal journal(path());
  ASSERT_TRUE(journal.begin(snapshot(0), "h"));
  // The page record starts here, which is where reseal must begin.
  const std::size_t start = fs::file_size(path());
  PageResults bad = page(1, 0);
  // The text "marker" makes the node findable in the raw bytes.
  bad.nodes.back().text = "marker";
  ASSERT_TRUE(journal.appendPage(bad, snapshot(1)));
  ASSERT_TRUE(journal.appendPage(page(2, 4), snapshot(2)));

  // The marker's node is parent (i64), text length (u32), text; point it at node 1000.
  std::string bytes = slurp(path());
  const std::size_t marker = bytes.find("marker");
  ASSERT_NE(marker, std::string::npos);
  // The 8 bytes replaced, ending 12 bytes before the text (8 for the parent, 4 for the length),
  // are the parent; the new value is 1000, little-endian.
  bytes.replace(marker - 12, 8, std::string("\xE8\x03\0\0\0\0\0\0", 8));
  // Resealed so the frame passes and only the parent check can reject the record. The following
  // page is dropped with it.
  reseal(bytes, start);
  spit(path(), bytes);
  EXPECT_TRUE(sameContents(RunJournal::read(path()), Expected(snapshot(0), "h").contents));
}

TEST_F(RunJournalTest, ReopenCutsADamagedTailAndCarriesOn) {
  std::vector<std::size_t> ends;
  std::vector<JournalContents> states;
  writeRun(path(), ends, states);
  // A crash in the middle of the second page.
  fs::resize_file(path(), ends[2] - 7);

  RunJournal journal(path());
  ASSERT_TRUE(journal.reopen());
  // Reopen cuts the file back to the end of the first page.
  EXPECT_EQ(fs::file_size(path()), ends[1]);
  Expected model(states[1]);
  const PageResults next = page(5, static_cast<int64_t>(model.contents.nodes.size()));
  ASSERT_TRUE(journal.appendPage(next, snapshot(5)));
  model.add(next, snapshot(5));
  EXPECT_TRUE(sameContents(RunJournal::read(path()), model.contents));

  PageResults orphan;
  // After reopen and one page, 8 nodes exist, so parent 8 is the node's own position. Rejecting it
  // shows the count was rebuilt from the file.
  orphan.nodes = {{static_cast<int64_t>(model.contents.nodes.size()), "points at itself"}};
  EXPECT_FALSE(journal.appendPage(orphan, snapshot(6)))
      << "the node count carries over from the reopened journal";

  EXPECT_FALSE(RunJournal(path("none.journal")).reopen()) << "nothing to carry on";
  // An empty path keeps no journal, and every call succeeds.
  EXPECT_TRUE(RunJournal("").reopen()) << "no journal kept";
}

TEST_F(RunJournalTest, BeginReplacesAnOlderJournal) {
  std::vector<std::size_t> ends;
  std::vector<JournalContents> states;
  writeRun(path(), ends, states);

  RunJournal fresh(path());
  ASSERT_TRUE(fresh.begin(snapshot(7), "fresh\r\n"));
  Expected model(snapshot(7), "fresh\r\n");
  EXPECT_TRUE(sameContents(RunJournal::read(path()), model.contents));

  // A second fresh start on the same object: its pages go to the new file, not to the one it
  // replaced.
  ASSERT_TRUE(fresh.appendPage(page(1, 0), snapshot(1)));
  // A second begin replaces the file again, dropping the page just written.
  ASSERT_TRUE(fresh.begin(snapshot(8), "again\r\n"));
  const PageResults p = page(2, 0);
  ASSERT_TRUE(fresh.appendPage(p, snapshot(2)));
  Expected again(snapshot(8), "again\r\n");
  again.add(p, snapshot(2));
  EXPECT_TRUE(sameContents(RunJournal::read(path()), again.contents));
  EXPECT_EQ(fileCount(), 1u);
}

// A start record begins the fold anew, so a file of joined journals reads as its last one.
TEST_F(RunJournalTest, StartRecordsBeginTheFoldAnew) {
  RunJournal first(path("a.journal"));
  ASSERT_TRUE(first.begin(snapshot(7), "A\r\n"));
  const std::size_t startOfA = fs::file_size(path("a.journal"));
  ASSERT_TRUE(first.appendPage(page(9, 0), snapshot(9)));
  const std::string a = slurp(path("a.journal"));
  // Only the page record of a, without its start record.
  const std::string pageOfA = a.substr(startOfA);

  std::vector<std::size_t> endsB;
  std::vector<JournalContents> statesB;
  writeRun(path("b.journal"), endsB, statesB);
  const std::string b = slurp(path("b.journal"));

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"a whole journal, then another", a + b},
      {"a page before any start", pageOfA + b},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(path("joined.journal"), c.bytes);
    EXPECT_TRUE(sameContents(RunJournal::read(path("joined.journal")), statesB.back()));
  }
}

TEST_F(RunJournalTest, ForeignFilesReadAsNothing) {
  std::vector<std::size_t> ends;
  std::vector<JournalContents> states;
  writeRun(path(), ends, states);
  const std::string journal = slurp(path());

  std::string garbage(4096, '\0');
  std::mt19937 random(7);
  for (char& ch : garbage) ch = static_cast<char>(random());
  // The start record is kind, length, then the tag and the version.
  std::string otherVersion = journal;
  // From the indices used: the kind is at byte 0, the length at 1 to 4, the tag from 5, the
  // version at 9. Resealing puts the rejection on the version check, not the checksum.
  otherVersion[9] = static_cast<char>(otherVersion[9] + 1);
  reseal(otherVersion, 0);
  std::string otherTag = journal;
  otherTag[5] = 'X';
  reseal(otherTag, 0);

  struct Case {
    const char* what;
    std::string bytes;
  };
  const Case cases[] = {
      {"an empty file", ""},
      {"random bytes", garbage},
      {"a CSV file", "name,phone\r\nA,1\r\n"},
      {"a journal of another format version", otherVersion},
      {"a start record of another file type", otherTag},
      {"pages without their start record", journal.substr(ends[0])},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    spit(path("foreign"), c.bytes);
    EXPECT_FALSE(RunJournal::read(path("foreign")).has_value());
    // A file read as nothing cannot be reopened either.
    EXPECT_FALSE(RunJournal(path("foreign")).reopen());
  }
  EXPECT_FALSE(RunJournal::read(path("missing")).has_value());
  EXPECT_FALSE(RunJournal::read(dir_.string()).has_value()) << "a folder";
  // Reading an empty path gives nothing, while an object with that path succeeds at everything.
  EXPECT_FALSE(RunJournal::read("").has_value());
}

TEST_F(RunJournalTest, EmptyPathKeepsNoJournal) {
  RunJournal journal("");
  EXPECT_TRUE(journal.begin(snapshot(0), "h"));
  EXPECT_TRUE(journal.appendPage(page(1, 0), snapshot(1)));
  EXPECT_TRUE(journal.finish(snapshot(2)));
  journal.discard();
  EXPECT_TRUE(journal.path().empty());
}

TEST_F(RunJournalTest, UnwritablePathFailsWithoutLeftovers) {
  struct Case {
    const char* what;
    std::string path;
  };
  const Case cases[] = {
      {"a folder that does not exist", path("missing/run.journal")},
      {"a folder in place of the file", path("folder")},
  };
  fs::create_directories(path("folder"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunJournal journal(c.path);
    // A failed begin leaves nothing open, so appendPage and finish fail as well.
    EXPECT_FALSE(journal.begin(snapshot(0), "h"));
    EXPECT_FALSE(journal.appendPage(page(1, 0), snapshot(1)));
    EXPECT_FALSE(journal.finish(snapshot(1)));
  }
  EXPECT_TRUE(fs::is_directory(path("folder")));
  // Only the folder entry remains.
  EXPECT_EQ(fileCount(), 1u) << "no temporary file is left behind";

  if (::geteuid() != 0) {  // root writes through folder permissions
    // Read and execute only: no file can be created in the folder.
    fs::permissions(dir_, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(RunJournal(path()).begin(snapshot(0), "h")) << "a read-only folder";
  }
}

TEST_F(RunJournalTest, DiscardRemovesTheJournal) {
  RunJournal journal(path());
  ASSERT_TRUE(journal.begin(snapshot(0), "h"));
  journal.discard();
  EXPECT_FALSE(fs::exists(path()));
  // Discarding also closes, so a later page neither writes nor creates the file.
  EXPECT_FALSE(journal.appendPage(page(1, 0), snapshot(1)));
  EXPECT_FALSE(fs::exists(path())) << "a discarded journal is not brought back";

  // Declining a restore at start-up: the object never opened the file.
  ASSERT_TRUE(RunJournal(path()).begin(snapshot(0), "h"));
  // This object never opened the file, yet it still removes it.
  RunJournal(path()).discard();
  EXPECT_FALSE(fs::exists(path()));
}

TEST_F(RunJournalTest, NodesThatCannotBeAttachedEndTheJournal) {
  struct Case {
    const char* what;
    int64_t parent;
  };
  // The first node of page 2 is at position 4, so 4 is its own position, 9 lies beyond the
  // journal, and -2 is below -1.
  const Case cases[] = {
      {"its own position", 4},
      {"a node not written yet", 9},
      {"below -1", -2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunJournal journal(path());
    ASSERT_TRUE(journal.begin(snapshot(0), "h"));
    const PageResults first = page(1, 0);
    ASSERT_TRUE(journal.appendPage(first, snapshot(1)));
    PageResults bad = page(2, 4);
    bad.nodes[0].parent = c.parent;
    EXPECT_FALSE(journal.appendPage(bad, snapshot(2)));
    // Once a page is refused, even a valid page is refused, so the file keeps no gap.
    EXPECT_FALSE(journal.appendPage(page(3, 4), snapshot(3))) << "no page after a gap";
    Expected model(snapshot(0), "h");
    model.add(first, snapshot(1));
    EXPECT_TRUE(sameContents(RunJournal::read(path()), model.contents));
  }
}

// Lowers the file size limit for the scope, so that writes fail part-way as on a full disk.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // The signal is ignored because its default action ends the process; an ignored one makes an
    // oversized write fail instead. Only the soft limit is lowered, so the saved one can be put
    // back.
    oldHandler_ = ::signal(SIGXFSZ, SIG_IGN);
    rlimit lowered = saved_;
    lowered.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &lowered);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    ::signal(SIGXFSZ, oldHandler_);
  }

 private:
  rlimit saved_{};
  sighandler_t oldHandler_;
};

TEST_F(RunJournalTest, AFailedWriteLeavesTheLastCompleteRecord) {
  RunJournal journal(path());
  ASSERT_TRUE(journal.begin(snapshot(0), "h"));
  const PageResults first = page(1, 0);
  ASSERT_TRUE(journal.appendPage(first, snapshot(1)));
  const auto size = fs::file_size(path());
  {
    // Page 2's record starts writing and fails after 16 bytes, leaving a torn record for the
    // journal to cut off.
    const FileSizeLimit limit(size + 16);
    EXPECT_FALSE(journal.appendPage(page(2, 4), snapshot(2)));
  }
  EXPECT_EQ(fs::file_size(path()), size) << "the torn record is cut off";
  EXPECT_FALSE(journal.appendPage(page(3, 4), snapshot(3))) << "no page after a gap";
  EXPECT_FALSE(journal.finish(snapshot(3)));
  Expected model(snapshot(0), "h");
  model.add(first, snapshot(1));
  EXPECT_TRUE(sameContents(RunJournal::read(path()), model.contents));

  // A fresh start that cannot write its journal ends the older one all the same, and the
  // object writes no more pages to the journal it had open.
  RunJournal again(path());
  ASSERT_TRUE(again.begin(snapshot(0), "h"));
  ASSERT_TRUE(again.appendPage(first, snapshot(1)));
  {
    // Eight bytes is too little for the start record, so this fresh start fails.
    const FileSizeLimit limit(8);
    EXPECT_FALSE(again.begin(snapshot(4), "h"));
  }
  // The file it had open before that begin is not written to again.
  EXPECT_FALSE(again.appendPage(page(1, 0), snapshot(2)));
  EXPECT_FALSE(fs::exists(path()));
  EXPECT_EQ(fileCount(), 0u);
}

TEST(RunSnapshot, CopiesTheRunStateBothWays) {
  ProgramState state;
  state.g_listingCount = 83;
  state.g_totalHits = 401;
  state.g_pagesRemaining = 7.5f;
  state.g_pageOffset = 120;
  state.g_pageTarget = 10;
  state.g_pagesDone = 3;
  state.g_pageCount = 10;
  state.g_keywordParam = "%C3%FB";
  state.g_regionParam = "CN:%E5%8C%97";
  state.g_fieldPaths = {"a", awkward("b")};
  state.g_titleColumns = {2, 5};
  state.g_compactMode = 1;
  state.g_failedOffsets = {40, 160};
  // The CSV text lies outside the snapshot; the test checks it is neither read nor restored.
  state.g_csvText = "not part of a snapshot";

  RunSnapshot want;
  want.listingCount = 83;
  want.totalHits = 401;
  want.pagesRemaining = 7.5f;
  want.pageOffset = 120;
  want.pageTarget = 10;
  want.pagesDone = 3;
  want.pageCount = 10;
  want.keywordParam = "%C3%FB";
  want.regionParam = "CN:%E5%8C%97";
  want.fieldPaths = {"a", awkward("b")};
  want.titleColumns = {2, 5};
  want.compactMode = 1;
  want.failedOffsets = {40, 160};
  // unfinished comes from the argument to of(), not from the state.
  want.unfinished = true;
  EXPECT_EQ(RunSnapshot::of(state, true), want);

  ProgramState restored;
  want.restoreInto(restored);
  EXPECT_EQ(RunSnapshot::of(restored, true), want);
  EXPECT_EQ(restored.g_csvText, "") << "the results are restored apart from the snapshot";
}

}  // namespace
}  // namespace vellox
