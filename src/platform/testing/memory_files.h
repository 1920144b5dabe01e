// MemoryFiles: a FileStore held in memory, for tests. Files are a map from path to bytes; a path
// can be made unreadable or unwritable to stand for a file the program may not touch.
#pragma once

#include <map>
#include <optional>
#include <set>

#include "platform/files.h"

namespace vellox::fakes {

class MemoryFiles final : public FileStore {
 public:
  std::optional<Text> readAll(const Text& path) override {
    const auto file = files.find(path);
    if (file == files.end() || unreadable.contains(path)) return std::nullopt;
    return file->second;
  }
  bool writeAll(const Text& path, const Text& bytes) override {
    ++writes;
    if (unwritable.contains(path)) return false;
    files[path] = bytes;
    return true;
  }
  bool exists(const Text& path) override { return files.contains(path); }

  std::map<Text, Text> files;
  std::set<Text> unreadable;
  std::set<Text> unwritable;
  int writes = 0;  // calls of writeAll, successful or not
};

}  // namespace vellox::fakes
