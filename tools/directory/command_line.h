// The command line of vellox-directory, apart from main() so that tests can read it in-process.
//
//   vellox-directory [--port 8168] [--total N] [--latency-ms N] [--charset utf-8|gbk]
//                    [--notice-version V] [--notice-notes TEXT] [--notice-address URL]
//                    [--faults LIST --fault-rate R | --fault-offsets a,b,...] [--seed N]
//                    [--fault-tries K|permanent] [--retry-after S]
//
// Its --help is also the program's manual page, which is made from it when the program is built.
#pragma once

#include <iosfwd>
#include <optional>

#include "directory_service.h"

namespace vellox::directory {

// Exit code for a wrong or missing option.
inline constexpr int kExitBadUsage = 2;

struct CommandLine {
  // The service to run; empty when the program ends at once with `exitCode`.
  std::optional<ServiceOptions> options;
  int exitCode = 0;
};

// Reads the arguments. --help writes the help to `out` and ends with 0; a wrong or missing option
// (a value that is not what its option takes, an unknown option, a fault list that nothing
// selects or a selection without faults) is named on `err` and ends with kExitBadUsage. When an
// option is given twice the last one counts. The options carry no log; main() adds it.
CommandLine readCommandLine(int argc, const char* const* argv, std::ostream& out, std::ostream& err);

}  // namespace vellox::directory
