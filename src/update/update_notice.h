// The update notice: at every start the program reads a notice page on the web that announces the
// newest version, its download address and a few lines of notes, and offers the download when the
// announced version is newer than its own.
//
// The page is any text holding three sections, each between a start and an end marker:
//
//   **--**1.40--**--                          the version (blanks ignored)
//   ##--##http://host/Vellox%20new.zip--##--  the download address (blanks ignored)
//   ++--++notes, line breaks kept--++--        the notes (taken as they are)
//
// A section runs from the first start marker to the first end marker after it; a page without
// either marker leaves the section empty. Nothing is remembered between starts.
#pragma once

#include "platform/http_client.h"
#include "platform/launcher.h"
#include "state/program_config.h"
#include "text/text.h"
#include "window/window.h"

namespace vellox {

// Fetches config.updateNoticeUrl and reads its three sections: `newVersion` gets the version
// section's leading decimal number rounded to single precision (0 without one), `downloadAddress`
// the address section without blanks, `notes` the notes section unchanged. All three are written
// on every call, also when nothing is newer. Returns true when `newVersion` is further from 0 than
// 1e-7 and greater than `current`. A page that cannot be fetched reads as empty: 0, "", "", false.
bool checkForUpdate(HttpClient& http, const ProgramConfig& config, float current,
                    float& newVersion, Text& downloadAddress, Text& notes);

// The update step of the start-up: checks against kProgramVersion and, when the page announces a
// newer version with a web address (http:// or https://, any letter case), asks the user in a
// Yes/No box titled "更新" and on Yes opens the address as the page wrote it (blanks removed, not
// decoded). Any other address (a file path, a command, nothing) is neither asked about nor opened.
// Blocks the calling thread for the fetch and the question; run it on a worker.
void offerUpdate(Window& window, HttpClient& http, Launcher& launcher,
                 const ProgramConfig& config);

}  // namespace vellox
