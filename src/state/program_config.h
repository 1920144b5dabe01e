// Settings that are built into the program: where the directory service and the update notice
// are. Release builds set them at configure time (VELLOX_SEARCH_HOST, VELLOX_UPDATE_NOTICE_URL);
// tests and the command-line front end pass their own. Nothing is read from the environment.
// The one value known only at run time, the program's own folder, is filled in by the front end
// that starts the program.
#pragma once

#include <string>

#include "text/text.h"

namespace vellox {

struct ProgramConfig {
  // host[:port] of the directory search endpoint, without scheme or path.
  std::string searchHost;
  // Full address of the update-notice page.
  std::string updateNoticeUrl;
  // The folder the running program lives in (GBK, no trailing separator), where the file
  // dialogs for configuration files open; empty when unknown (the dialog then picks its own).
  Text programDirectory = {};
};

// The program's version: 1.32. Compared as a 32-bit float with announced versions; shown as
// "1.32" in the caption and the update question.
inline constexpr double kProgramVersion = 1.32;

// kProgramVersion as text ("%.13g": "1.32").
std::string programVersionText();

// The configuration this build was made with.
ProgramConfig builtInProgramConfig();

}  // namespace vellox
