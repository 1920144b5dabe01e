// Whole-file reads and writes for the CSV export and the configuration files.
//
// Paths arrive as Text (GBK), the way the window's file dialog hands them to the core; they are
// converted to the file system's own encoding here.
#pragma once

#include <cstddef>
#include <optional>

#include "text/text.h"

namespace vellox {

class FileStore {
 public:
  virtual ~FileStore() = default;

  // Every byte of the file, or nothing when it cannot be read (missing, a folder, no rights).
  virtual std::optional<Text> readAll(const Text& path) = 0;

  // Every byte of the file when it holds at most `maxBytes`; nothing when it cannot be read or
  // is larger. For files the user picks: a huge one is refused without being read whole.
  virtual std::optional<Text> readAtMost(const Text& path, std::size_t maxBytes) {
    std::optional<Text> content = readAll(path);
    if (content && content->size() > maxBytes) return std::nullopt;
    return content;
  }

  // Creates or replaces the file with exactly `bytes`. The old content stays intact until the
  // new one is complete. Returns false when the file cannot be written.
  virtual bool writeAll(const Text& path, const Text& bytes) = 0;

  // As writeAll, for a program file: the new file may be executed (by those who may read it).
  // The default serves stores that know nothing of permissions.
  virtual bool writeProgram(const Text& path, const Text& bytes) { return writeAll(path, bytes); }

  // True when a regular file exists at `path`.
  virtual bool exists(const Text& path) = 0;
};

// FileStore over the local file system.
class LocalFileStore final : public FileStore {
 public:
  std::optional<Text> readAll(const Text& path) override;
  std::optional<Text> readAtMost(const Text& path, std::size_t maxBytes) override;
  bool writeAll(const Text& path, const Text& bytes) override;
  bool writeProgram(const Text& path, const Text& bytes) override;
  bool exists(const Text& path) override;

 private:
  // Writes beside `path` and renames over it; a new file gets `mode` (less the umask).
  bool replaceFile(const Text& path, const Text& bytes, unsigned mode);
};

}  // namespace vellox
