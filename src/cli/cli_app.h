// The command line of vellox-cli, apart from main() so that tests can run it in-process.
//
//   vellox-cli search NAME [--province P] [--city C] [--offset N] [--host HOST:PORT]
//   vellox-cli collect NAME [--province P] [--city C] [--depth D] [--config FILE]
//              [--filter-column K] [--pattern P] [--show-name | --no-show-name] [--skip-blank]
//              [--compact] [--host HOST:PORT] -o OUT.csv [--tree OUT.txt]
//
// `collect` drives the same Program as the window, over a window held in memory: it starts from
// the window's state after start-up, sets the controls as the options say, presses 采集_开始 and
// writes the CSV text (and the result tree) when the run ends. Texts on the command line are
// UTF-8; they are converted to GBK here.
#pragma once

#include <iosfwd>

namespace vellox {

// Exit codes.
inline constexpr int kExitOk = 0;
inline constexpr int kExitFailed = 1;     // the run or an output file failed
inline constexpr int kExitBadUsage = 2;   // a wrong or missing argument
inline constexpr int kExitPagesFailed = 3;  // written, but some pages still failed after retries

struct CliStreams {
  std::ostream& out;
  std::ostream& err;
  // Progress redraws one line in place on a terminal; otherwise it prints one line per page.
  bool errIsTerminal = false;
};

// Runs the command line and returns the process's exit code.
int runCli(int argc, const char* const* argv, CliStreams streams);

}  // namespace vellox
