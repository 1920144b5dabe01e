/*
 * Exercises LocalFileStore against a real directory that each test makes under the system temp
 * folder. The tests cover byte-exact round trips, replacement without leftovers, non-ASCII names,
 * kept permissions, reported failures, readAtMost's size limit and writeProgram's execute bit.
 * Names are built in UTF-8 and converted to GBK, the form the store takes.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "text/codepage.h"

namespace vellox {
namespace {

namespace fs = std::filesystem;

class FilesTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep concurrent runs and tests out of each other's folders.
    // remove_all then clears anything left by an earlier run that did not reach TearDown.
    dir_ = fs::temp_directory_path() /
           ("vellox_files_test_" + std::to_string(::getpid()) + "_" +
            testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  Text path(const std::string& utf8Name) const { return utf8ToGbk((dir_ / utf8Name).string()); }

  fs::path dir_;
  LocalFileStore files_;
};

TEST_F(FilesTest, WriteReadReplace) {
  const Text p = path("out.csv");
  EXPECT_FALSE(files_.exists(p));
  EXPECT_FALSE(files_.readAll(p).has_value());

  // The length 8 is given explicitly so that the embedded NUL is kept rather than ending the
  // literal. CR LF and high bytes must also come back unchanged.
  const Text bytes("a,b\r\n\xC3\xFB\0z", 8);
  ASSERT_TRUE(files_.writeAll(p, bytes));
  EXPECT_TRUE(files_.exists(p));
  EXPECT_EQ(files_.readAll(p), bytes);

  // Writing a shorter content over the longer one shows that the new file replaces the old rather
  // than overwriting its start.
  ASSERT_TRUE(files_.writeAll(p, "short"));
  EXPECT_EQ(files_.readAll(p), "short") << "replacing leaves no tail of the old content";
  ASSERT_TRUE(files_.writeAll(p, ""));
  EXPECT_EQ(files_.readAll(p), "");
  // A single entry means each temporary file from replaceFile was either renamed over the target
  // or unlinked.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1)
      << "no temporary file is left behind";
}

TEST_F(FilesTest, ChinesePathIsAFileSystemName) {
  const Text p = path("结果.csv");
  ASSERT_TRUE(files_.writeAll(p, "x"));
  // The check uses the UTF-8 name, so it passes only if the store turned the GBK path back into
  // the file system's encoding.
  EXPECT_TRUE(fs::exists(dir_ / "结果.csv"));
  EXPECT_EQ(files_.readAll(p), "x");
}

TEST_F(FilesTest, ReplacingKeepsPermissions) {
  const Text p = path("conf.vlxint");
  ASSERT_TRUE(files_.writeAll(p, "1"));
  // These permissions differ from the default a new file would get, so the replacement must copy
  // them onto its temporary file before the rename.
  fs::permissions(dir_ / "conf.vlxint", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(files_.writeAll(p, "2"));
  EXPECT_EQ(fs::status(dir_ / "conf.vlxint").permissions(),
            fs::perms::owner_read | fs::perms::owner_write);
}

TEST_F(FilesTest, FailuresAreReported) {
  // The temporary file cannot be created in a missing folder, and that open failure is not EEXIST,
  // so writeAll gives up at once.
  EXPECT_FALSE(files_.writeAll(path("no/such/folder/x.csv"), "x"));
  // The stat before writing refuses a target that exists but is not a regular file, so the folder
  // is left in place.
  EXPECT_FALSE(files_.writeAll(utf8ToGbk(dir_.string()), "x")) << "a folder is not replaced";
  EXPECT_TRUE(fs::is_directory(dir_));
  EXPECT_FALSE(files_.readAll(utf8ToGbk(dir_.string())).has_value()) << "a folder is not a file";
  EXPECT_FALSE(files_.exists(utf8ToGbk(dir_.string())));
  EXPECT_FALSE(files_.readAll("").has_value());
}

TEST_F(FilesTest, ReadAtMostRefusesWhatIsLargerOrNotAFile) {
  const Text p = path("limit.vlxint");
  ASSERT_TRUE(files_.writeAll(p, "0123456789"));
  EXPECT_EQ(files_.readAtMost(p, 10), "0123456789");
  EXPECT_EQ(files_.readAtMost(p, 1 << 20), "0123456789");
  // st_size is 10 and the limit is 9, so the file is refused before any byte is read.
  EXPECT_FALSE(files_.readAtMost(p, 9).has_value()) << "one byte over the limit";
  ASSERT_TRUE(files_.writeAll(p, ""));
  // With a zero limit, the read loop still runs once, gets end of file, and the empty content
  // passes the size check.
  EXPECT_EQ(files_.readAtMost(p, 0), "");
  EXPECT_FALSE(files_.readAtMost(path("missing"), 10).has_value());
  EXPECT_FALSE(files_.readAtMost(utf8ToGbk(dir_.string()), 10).has_value());
  // A named pipe without a writer: refused at once instead of waiting for data.
  ASSERT_EQ(::mkfifo((dir_ / "pipe").c_str(), 0600), 0);
  // The non-blocking open returns without a writer, and the S_ISREG check then rejects the pipe.
  EXPECT_FALSE(files_.readAtMost(path("pipe"), 10).has_value());
}

TEST_F(FilesTest, AWrittenProgramMayBeRun) {
  ASSERT_TRUE(files_.writeProgram(path("viewer"), "#!/bin/sh\n"));
  ASSERT_TRUE(files_.writeAll(path("data"), "x"));
  struct stat info {};
  ASSERT_EQ(::stat((dir_ / "viewer").c_str(), &info), 0);
  // writeProgram creates its file with mode 0777 and writeAll with 0666, both less the umask; only
  // the first can carry an owner execute bit.
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  ASSERT_EQ(::stat((dir_ / "data").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & S_IXUSR, 0u) << "data files are not programs";
}

}  // namespace
}  // namespace vellox
