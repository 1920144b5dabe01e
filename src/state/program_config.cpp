/*
 * Formats the program version and supplies the configuration compiled into this build.
 */
#include "state/program_config.h"

#include <cstdio>

namespace vellox {

std::string programVersionText() {
  char buffer[32];
  // "%.13g" rounds away the binary tail of the double, so 1.32 prints as "1.32".
  std::snprintf(buffer, sizeof buffer, "%.13g", kProgramVersion);
  return buffer;
}

// Only the two build-time addresses are set; the other fields keep their defaults for the front
// end to fill.
ProgramConfig builtInProgramConfig() {
  ProgramConfig config;
  config.searchHost = VELLOX_SEARCH_HOST;
  config.updateNoticeUrl = VELLOX_UPDATE_NOTICE_URL;
  return config;
}

}  // namespace vellox
