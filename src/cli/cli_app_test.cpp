/*
 * Tests the command line in-process by calling runCli with string streams in place of the
 * terminal. A directory service with 90 generated listings runs on a local port for the collect
 * tests. The tests check exit codes, the GBK-encoded CSV and tree files, and the messages on the
 * error stream. Usage errors must name the bad argument and leave no output file behind. Each
 * collect test makes its temporary folder in SetUp and removes it in TearDown.
 */
#include "cli/cli_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "directory_service.h"
#include "text/codepage.h"

namespace vellox {
namespace {

namespace fs = std::filesystem;

struct Result {
  int code;
  std::string out, err;
};

// Puts the program name in argv[0]; the argv pointers point into `args`, which outlives the call,
// and errIsTerminal is false so progress prints one line per page.
Result run(std::vector<std::string> args) {
  args.insert(args.begin(), "vellox-cli");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  const int code = runCli(static_cast<int>(argv.size()), argv.data(), {out, err, false});
  return {code, out.str(), err.str()};
}

std::string readFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class CliCollect : public testing::Test {
 protected:
  void SetUp() override {
    directory::ServiceOptions options;
    // Port 0 asks the service for a free port; the port actually used is read back from port() to
    // build the --host value.
    options.port = 0;
    options.generator.total = 90;
    service_ = std::make_unique<directory::DirectoryService>(options);
    ASSERT_TRUE(service_->start());
    host_ = "127.0.0.1:" + std::to_string(service_->port());
    // The process id in the folder name keeps test processes running side by side apart.
    dir_ = fs::temp_directory_path() / ("vellox-cli-test-" + std::to_string(::getpid()));
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::unique_ptr<directory::DirectoryService> service_;
  std::string host_;
  fs::path dir_;
};

TEST_F(CliCollect, WritesTheCsvAndTheTree) {
  // The blank in the CSV name checks that a path with a space reaches the writer intact.
  const fs::path csv = dir_ / "out put.csv", tree = dir_ / "tree.txt";
  const Result r = run({"collect", "五金", "--province", "云南省", "--city", "昆明市", "--host", host_,
                        "--filter-column", "5", "-o", csv.string(), "--tree", tree.string()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  // The 90 generated listings arrive over 3 pages, and the last progress line reports all of them.
  EXPECT_NE(r.err.find("collected 90 listings from 3 pages"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("pages 3/3, 90 listings"), std::string::npos) << "one line per page";

  const std::string bytes = readFile(csv);
  const std::string text = gbkToUtf8(bytes);
  EXPECT_EQ(text.substr(0, text.find("\r\n")), "名称,地区,地址,姓名,联系,业务");
  std::size_t rows = 0;
  // Counts CRLF breaks: a header plus 90 rows with no break after the last row gives exactly 90
  // breaks.
  for (std::size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos; at += 2) ++rows;
  EXPECT_EQ(rows, 90u);
  EXPECT_EQ(bytes.back() == '\n', false) << "no line break after the last row";
  EXPECT_NE(text.find("云南省 昆明市"), std::string::npos);
  EXPECT_EQ(text.find("手机："), std::string::npos) << "the contact column holds only numbers";

  const std::string treeText = gbkToUtf8(readFile(tree));
  EXPECT_EQ(treeText.substr(0, 4), "{1} ");
  std::size_t lines = 0, children = 0;
  std::istringstream in(treeText);
  // Each listing gives 7 LF-only lines, one head and 6 tab-indented children, so 90 listings make
  // 630 lines and 540 children.
  for (std::string line; std::getline(in, line); ++lines) {
    EXPECT_EQ(line.find('\r'), std::string::npos);
    if (!line.empty() && line[0] == '\t') ++children;
  }
  EXPECT_EQ(lines, 90u * 7);
  EXPECT_EQ(children, 90u * 6);
}

TEST_F(CliCollect, AConfigurationFileSetsTheFields) {
  // Two collected fields, the second one a title field, with titles of their own; the contact
  // text filtered by the mobile preset.
  const fs::path config = dir_ / "two fields.VLXINT", csv = dir_ / "out.csv";
  // The configuration file is written in GBK with CRLF breaks.
  std::ofstream(config, std::ios::binary) << utf8ToGbk(
      "{\r\n\t\"name\":\"searchResultfoText#--联系**//searchResultfoTitle#*--名称\",\r\n"
      "\t\"title\":\"电话**//公司\",\r\n\t\"regex\":\"(1\\d{10})\"\r\n}");
  const Result r = run({"collect", "五金", "--host", host_, "--depth", "1", "--config",
                        config.string(), "--filter-column", "1", "-o", csv.string()});
  ASSERT_EQ(r.code, kExitOk) << r.err;
  const std::vector<Text> rows = splitText(readFile(csv), "\r\n");
  // Splitting on CRLF gives the title row plus 40 listings at depth 1, because the last row has no
  // trailing break.
  ASSERT_EQ(rows.size(), 41u);
  EXPECT_EQ(gbkToUtf8(rows[0]), "电话,公司");
  for (std::size_t i = 1; i < rows.size(); ++i) {
    const std::string row = gbkToUtf8(rows[i]);
    const std::string phone = row.substr(0, row.find(','));
    // The first cell may hold only digits and backslashes.
    EXPECT_EQ(phone.find_first_not_of("0123456789\\"), std::string::npos) << row;
    EXPECT_NE(row.find("五金", phone.size()), std::string::npos) << row;
  }

  // A configuration file that does not exist is a usage error, and the message names --config.
  const Result bad = run({"collect", "五金", "--host", host_, "--config", (dir_ / "none").string(),
                          "-o", csv.string()});
  EXPECT_EQ(bad.code, kExitBadUsage);
  EXPECT_NE(bad.err.find("--config"), std::string::npos);
}

TEST_F(CliCollect, BadArgumentsNameTheArgument) {
  const std::string out = (dir_ / "x.csv").string();
  struct Case {
    std::vector<std::string> args;
    std::string named;
  };
  // Each case pairs its arguments with the text the error must contain: the option, "blank" for a
  // name of only spaces, or the unknown command.
  const Case cases[] = {
      {{"collect", "五金", "--host", host_}, "--output"},
      {{"collect", "五金", "--province", "Atlantis", "--host", host_, "-o", out}, "--province"},
      {{"collect", "五金", "--province", "云南省", "--city", "北京市", "--host", host_, "-o", out},
       "--city"},
      {{"collect", "五金", "--filter-column", "7", "--host", host_, "-o", out}, "--filter-column"},
      {{"collect", "五金", "--depth", "many", "-o", out}, "--depth"},
      {{"collect", "五金", "--frobnicate", "-o", out}, "--frobnicate"},
      {{"collect", " ", "--host", host_, "-o", out}, "blank"},
      {{"fetch"}, "fetch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named);
    const Result r = run(c.args);
    EXPECT_EQ(r.code, kExitBadUsage);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
    // No case may create the output file.
    EXPECT_FALSE(fs::exists(out));
  }
}

TEST_F(CliCollect, AnUnwritableOutputFailsAndLeavesNothing) {
  // The parent folder is missing, so the CSV cannot be opened, and the run must leave the test
  // folder empty.
  const fs::path csv = dir_ / "missing-folder" / "out.csv";
  const Result r = run({"collect", "五金", "--host", host_, "--depth", "1", "-o", csv.string()});
  EXPECT_EQ(r.code, kExitFailed);
  EXPECT_NE(r.err.find("cannot write"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::is_empty(dir_));
}

TEST(Cli, HelpForEachCommand) {
  // Help goes to the out stream with exit code 0; only collect's help is also checked for --depth.
  for (const std::string command : {"collect", "search"}) {
    const Result r = run({command, "--help"});
    EXPECT_EQ(r.code, kExitOk);
    EXPECT_NE(r.out.find("--province"), std::string::npos) << r.out;
  }
  EXPECT_NE(run({"collect", "--help"}).out.find("--depth"), std::string::npos);
}

}  // namespace
}  // namespace vellox
