// Settings that are built into the program: where the directory service and the update notice
// are. Release builds set them at configure time (VELLOX_SEARCH_HOST, VELLOX_UPDATE_NOTICE_URL);
// tests and the command-line front end pass their own. Nothing is read from the environment.
// The one value known only at run time, the program's own folder, is filled in by the front end
// that starts the program.
#pragma once

#include <chrono>
#include <span>
#include <string>
#include <vector>

#include "text/text.h"

namespace vellox {

// How a failed page fetch is tried again: one wait before each further try (so up to
// waits.size() + 1 tries in all). A server's Retry-After replaces the wait when it asks for
// longer, up to maxRetryAfter.
struct RetryPolicy {
  std::vector<std::chrono::milliseconds> waits{std::chrono::seconds(1), std::chrono::seconds(2),
                                               std::chrono::seconds(4)};
  std::chrono::seconds maxRetryAfter{60};
};

struct ProgramConfig {
  // host[:port] of the directory search endpoint, without scheme or path.
  std::string searchHost;
  // Full address of the update-notice page.
  std::string updateNoticeUrl;
  // The folder the running program lives in (GBK, no trailing separator), where the file
  // dialogs for configuration files open; empty when unknown (the dialog then picks its own).
  Text programDirectory = {};
  RetryPolicy retry;
  // Where runs keep their results durable page by page (a file path in the file system's
  // encoding), chosen by the front end: the user's data folder for the window; empty for none.
  std::string journalPath = {};
  // The CSV viewer's executable image, which the export writes next to the program when the
  // viewer is missing there; empty when the front end carries none.
  std::span<const unsigned char> viewerImage = {};
};

// The program's version: 1.32. Compared as a 32-bit float with announced versions; shown as
// "1.32" in the caption and the update question.
inline constexpr double kProgramVersion = 1.32;

// kProgramVersion as text ("%.13g": "1.32").
std::string programVersionText();

// The configuration this build was made with.
ProgramConfig builtInProgramConfig();

}  // namespace vellox
