/*
 * Drives readCommandLine in-process with built argument vectors and captured streams. The tests
 * check that each option lands in its field and that the last repetition counts. They check that
 * every kind of bad input ends with kExitBadUsage and names the option on the error stream. They
 * also check that --help writes to the output stream and ends with 0.
 */
#include "command_line.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace vellox::directory {
namespace {

struct Result {
  CommandLine commandLine;
  std::string out, err;
};

// Puts the program name in front because argv[0] is not read as an argument. The c_str pointers
// stay valid because `args` is not changed after they are taken and outlives the call.
Result read(std::vector<std::string> args) {
  args.insert(args.begin(), "vellox-directory");
  std::vector<const char*> argv;
  for (const auto& a : args) argv.push_back(a.c_str());
  std::ostringstream out, err;
  CommandLine commandLine = readCommandLine(static_cast<int>(argv.size()), argv.data(), out, err);
  return {std::move(commandLine), out.str(), err.str()};
}

TEST(DirectoryCommandLine, EveryOptionSetsItsSetting) {
  const Result plain = read({});
  ASSERT_TRUE(plain.commandLine.options);
  EXPECT_EQ(plain.commandLine.options->port, 8168);
  EXPECT_TRUE(plain.commandLine.options->faults.kinds.empty());

  // Sets every option once. The rate 0.25 pairs with the faults 503,cut, so the check that a fault
  // list and a selection come together passes.
  const Result r = read({"--port", "0", "--total", "200", "--latency-ms", "5", "--charset", "gbk",
                         "--notice-version", "1.4", "--notice-notes", "notes", "--notice-address",
                         "http://h/x.zip", "--faults", "503,cut", "--fault-rate", "0.25", "--seed",
                         "18446744073709551615", "--fault-tries", "permanent", "--retry-after", "3"});
  ASSERT_TRUE(r.commandLine.options) << r.err;
  const ServiceOptions& o = *r.commandLine.options;
  EXPECT_EQ(o.port, 0);
  EXPECT_EQ(o.generator.total, 200);
  EXPECT_EQ(o.latencyMs, 5);
  EXPECT_EQ(o.charset, Charset::kGbk);
  EXPECT_EQ(o.generator.noticeVersion, "1.4");
  EXPECT_EQ(o.generator.noticeNotes, "notes");
  EXPECT_EQ(o.generator.noticeAddress, "http://h/x.zip");
  EXPECT_EQ(o.faults.kinds, (std::vector<FaultKind>{FaultKind::k503, FaultKind::kCut}));
  EXPECT_EQ(o.faults.rate, 0.25);
  EXPECT_EQ(o.faults.seed, 18446744073709551615u);
  // "permanent" is expected to read as 0 tries.
  EXPECT_EQ(o.faults.tries, 0);
  EXPECT_EQ(o.faults.retryAfterSeconds, 3);

  // A separate run because offsets select pages without any rate.
  const Result offsets = read({"--faults", "drip", "--fault-offsets", "0,40", "--fault-tries", "2"});
  ASSERT_TRUE(offsets.commandLine.options) << offsets.err;
  EXPECT_EQ(offsets.commandLine.options->faults.offsets, (std::vector<std::int32_t>{0, 40}));
  EXPECT_EQ(offsets.commandLine.options->faults.tries, 2);
}

TEST(DirectoryCommandLine, TheLastOfARepeatedOptionCounts) {
  // Each option appears twice; the second value must win.
  const Result r = read({"--port", "9000", "--charset", "gbk", "--port", "9001", "--charset", "utf-8"});
  ASSERT_TRUE(r.commandLine.options) << r.err;
  EXPECT_EQ(r.commandLine.options->port, 9001);
  EXPECT_EQ(r.commandLine.options->charset, Charset::kUtf8);
}

TEST(DirectoryCommandLine, AWrongOrMissingOptionEndsWithTwoAndIsNamed) {
  struct Case {
    std::vector<std::string> args;
    std::string named;
    const char* reason;
  };
  // `named` is the text expected on the error stream. For the last two cases that is part of the
  // message, because no single option is at fault.
  const Case cases[] = {
      {{"--port", "65536"}, "--port", "beyond the last port"},
      {{"--port", "+80"}, "--port", "a sign is not a digit"},
      {{"--port", "0x50"}, "--port", "decimal digits only"},
      {{"--port", "abc", "--port", "80"}, "--port", "an earlier value is checked too"},
      {{"--port"}, "--port", "no value"},
      {{"--total", "1e3"}, "--total", "digits only"},
      {{"--latency-ms", "1234567890"}, "--latency-ms", "more than nine digits"},
      {{"--charset", "latin1"}, "--charset", "neither utf-8 nor gbk"},
      {{"--faults", "boom", "--fault-rate", "1"}, "--faults", "an unknown fault"},
      {{"--faults", "500", "--fault-rate", "1.5"}, "--fault-rate", "more than all pages"},
      {{"--faults", "500", "--fault-rate", "0.5x"}, "--fault-rate", "not wholly a number"},
      {{"--faults", "500", "--fault-offsets", "0,x"}, "--fault-offsets", "not an offset"},
      {{"--seed", "7x"}, "--seed", "not wholly a number"},
      {{"--fault-tries", "sometimes"}, "--fault-tries", "neither a number nor permanent"},
      {{"--retry-after", "1.5"}, "--retry-after", "whole seconds"},
      {{"--frobnicate", "1"}, "--frobnicate", "no such option"},
      {{"stray"}, "stray", "no arguments besides options"},
      {{"--faults", "500"}, "--faults needs", "faults that no page gets"},
      {{"--fault-rate", "0.5"}, "need --faults", "faulty pages without faults"},
  };
  for (const Case& c : cases) {
    // Labels any failure with the case's reason, because the loop shares one set of expectations.
    SCOPED_TRACE(c.reason);
    const Result r = read(c.args);
    EXPECT_FALSE(r.commandLine.options);
    EXPECT_EQ(r.commandLine.exitCode, kExitBadUsage);
    EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
  }
}

TEST(DirectoryCommandLine, HelpGoesToTheOutputAndEndsWithZero) {
  // --help after a valid option still prints the help and returns no options.
  const Result r = read({"--port", "1", "--help"});
  EXPECT_FALSE(r.commandLine.options);
  EXPECT_EQ(r.commandLine.exitCode, 0);
  EXPECT_TRUE(r.err.empty()) << r.err;
  EXPECT_TRUE(r.out.starts_with("Usage: vellox-directory [OPTIONS]\n")) << r.out;
  for (const char* option : {"--port PORT", "--total N", "--charset CHARSET", "--faults LIST",
                             "--fault-tries K", "--retry-after S"}) {
    // Each option must start a help line after two spaces, followed by its value name and a space.
    EXPECT_NE(r.out.find(std::string("\n  ") + option + " "), std::string::npos) << option;
  }
}

}  // namespace
}  // namespace vellox::directory
