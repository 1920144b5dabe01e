/*
 * Runs one export as a fixed order of steps: the save dialog, the write through the file store, a
 * Yes/No question, then writing the viewer when it is absent and starting it. A cancelled dialog
 * or a failed write returns false. Once the file is written, every later outcome returns true,
 * including a refused question or a viewer that could not be written.
 */
#include "export/csv_export.h"

#include "export/program_folder.h"
#include "text/gbk_literal.h"

namespace vellox {

using namespace literals;

bool exportCsv(Window& window, const CsvExportServices& services, const Text& csvText) {
  const std::optional<Text> path = window.showFileDialog(
      Control::通用对话框_配置,
      programFolderDialog(FileDialogKind::kSave, "导出CSV"_gbk, "CSV表格(*.CSV)|*.CSV"_gbk,
                          services.programDirectory));
  if (!path) return false;
  if (!services.files.writeAll(*path, csvText)) {
    window.messageBox("导出CSV失败"_gbk, "CSV", MessageButtons::kOk, MessageIcon::kError);
    return false;
  }
  if (window.messageBox("导出CSV完成\r\n是否打开查看?"_gbk, "CSV", MessageButtons::kYesNo,
                        MessageIcon::kInformation) != MessageAnswer::kYes) {
    return true;
  }
  const Text viewer = inProgramFolder(services.programDirectory, Text(kViewerFileName));
  if (!services.files.exists(viewer)) {
    // The unsigned bytes are viewed as chars so the Text holds the image byte for byte. An empty
    // image still goes through the check below, which reports it without trying to write.
    const Text image(reinterpret_cast<const char*>(services.viewerImage.data()),
                     services.viewerImage.size());
    if (services.viewerImage.empty() || !services.files.writeProgram(viewer, image)) {
      window.messageBox("创建CSVFileView遇到问题"_gbk, "CSV", MessageButtons::kOk,
                        MessageIcon::kWarning);
    }
  }
  // The path travels as one argument, never split at its blanks; a failed start is not reported.
  services.launcher.startProgram(viewer, {*path});
  return true;
}

}  // namespace vellox
