// CSV export: 结果_导出CSV writes the collected CSV text to a file the user picks and offers to
// open it in the CSV viewer that lives next to the program.
//
// The text is written exactly as collected (GBK, CR LF between rows, no byte order mark) and
// replaces the chosen file atomically, so a failed write never leaves half a file where a good
// one was. The viewer, "CSVFileView" (".exe" on Windows) in the program's folder, is written there
// from the image the program carries when it is missing, and is started with the CSV path as one
// argument however many blanks the path holds.
#pragma once

#include <cstddef>
#include <span>

#include "platform/files.h"
#include "platform/launcher.h"
#include "text/text.h"
#include "window/window.h"

namespace vellox {

// The viewer's file name in the program's folder.
#ifdef _WIN32
inline constexpr std::string_view kViewerFileName = "CSVFileView.exe";
#else
inline constexpr std::string_view kViewerFileName = "CSVFileView";
#endif

// Where the export finds what it needs besides the window.
struct CsvExportServices {
  FileStore& files;
  Launcher& launcher;
  // The folder of the running program (GBK), where the dialog opens and the viewer lives.
  Text programDirectory;
  // The viewer's executable image, written out when the viewer file is missing.
  std::span<const unsigned char> viewerImage;
};

// The click of 按钮_导出CSV. Asks for a file with 通用对话框_配置 (title "导出CSV", filter
// "CSV表格(*.CSV)|*.CSV"); cancelled, it does nothing. Writes `csvText` there; a failed write
// shows "导出CSV失败" and stops. Then asks "导出CSV完成\r\n是否打开查看?" and on 是 starts the
// viewer with the file, writing the viewer first when it is missing ("创建CSVFileView遇到问题"
// when that fails, and the start is tried all the same). Message boxes are titled "CSV".
// Returns true when the CSV file was written.
bool exportCsv(Window& window, const CsvExportServices& services, const Text& csvText);

}  // namespace vellox
