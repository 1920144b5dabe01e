// Configuration files: the settings tab's field list, column titles and filter pattern saved to
// a small JSON file (customary extension VLXINT) and loaded back.
//
// The file is kConfigTemplate with its three placeholders filled, in GBK without a byte order
// mark. Line breaks of the field list and the titles are written as "**//" and their double
// quotes as apostrophes; the pattern is written without blanks. Import reads the file with
// JsonDocument and turns "\/" into "/" and "**//" into line breaks again, so stored files and
// hand-written ones read alike.
//
// The format itself has no escaping, so export writes the few values that would break it in a
// form that import gives back unchanged: a backslash before "/" is doubled, a value ending in a
// backslash gets a blank that the reader drops, and a pattern's double quotes (and anything else
// the reader would alter) become regular-expression escapes that match the same characters.
// Every file is read back before it is written; a setting that still would not come back is
// named in a message and nothing is written. (Blanks and tabs at a value's very start or end are
// dropped by the reader, as from any file, and are not counted as lost.)
//
// Example (what the command line does with --config FILE):
//   if (!importConfigFile(window, files, path)) return 1;   // the settings are unchanged
#pragma once

#include <cstddef>

#include "platform/files.h"
#include "text/text.h"
#include "window/window.h"

namespace vellox {

// The file's five lines, separated by CR LF, with the placeholders {name}, {title} and {regex}.
extern const Text& kConfigTemplate;

// Files larger than this are no configuration file and are not read.
inline constexpr std::size_t kMaxConfigFileBytes = 1 << 20;

// The click of 按钮_导出: asks for a file with 通用对话框_配置 (opening in `programDirectory`)
// and writes the settings there, replacing the file atomically. Cancelling does nothing; a
// failed write is not reported. When a setting cannot be written so that it comes back, a
// message titled "导出配置" names it instead, before any dialog, and no file is written.
void exportConfig(Window& window, FileStore& files, const Text& programDirectory);

// The click of 按钮_导入: asks for a file with 通用对话框_配置 and imports it with
// importConfigFile. Cancelling does nothing.
void importConfig(Window& window, FileStore& files, const Text& programDirectory);

// Loads the configuration file at `path` into the field list, the titles and the filter
// pattern, in this order, so that each runs its change reaction and the file's titles replace
// those derived from its field list. A member the file lacks empties its box. Returns true when
// the file held at least one of the three members. Otherwise (missing, unreadable, empty, larger
// than kMaxConfigFileBytes, or not a configuration file) nothing changes, the message
// "导入配置失败" (title "导入配置") is shown, and the result is false.
bool importConfigFile(Window& window, FileStore& files, const Text& path);

}  // namespace vellox
