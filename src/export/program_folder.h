// The program's own folder, as the export and the configuration files use it: where the shared
// file dialog opens, and where the CSV viewer lives.
#pragma once

#include "text/text.h"
#include "window/window.h"

namespace vellox {

#ifdef _WIN32
inline constexpr char kFolderSeparator = '\\';
#else
inline constexpr char kFolderSeparator = '/';
#endif

// The request for the shared dialog 通用对话框_配置: opening in `programDirectory` (with a
// separator appended; empty lets the dialog choose), with `title` and `filter`.
inline FileDialogRequest programFolderDialog(FileDialogKind kind, const Text& title,
                                             const Text& filter, const Text& programDirectory) {
  Text folder = programDirectory;
  if (!folder.empty() && folder.back() != kFolderSeparator) folder += kFolderSeparator;
  return {kind, title, folder, filter};
}

// `name` inside the program's folder.
inline Text inProgramFolder(const Text& programDirectory, const Text& name) {
  if (programDirectory.empty()) return name;
  Text path = programDirectory;
  if (path.back() != kFolderSeparator) path += kFolderSeparator;
  return path + name;
}

}  // namespace vellox
