// The folders are layers, and a layer includes only from the layers below it:
//
//   gui, cli -> app -> {collect, export, update, settings} -> {window, state}
//            -> {json -> pattern, platform} -> text
//
// (window may read state; the tools stand apart and use only text). The test reads every source
// file's `#include "folder/..."` lines, so an include that runs upwards or sideways is caught the
// day it is written, with the file and line that holds it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace vellox {
namespace {

namespace fs = std::filesystem;

using Layers = std::set<std::string>;

// For each folder, the other folders it may include from.
const std::map<std::string, Layers>& allowedIncludes() {
  static const Layers kLibraries = {"json", "pattern", "platform", "text"};
  static const Layers kBase = [] {
    Layers base = kLibraries;
    base.insert({"window", "state"});
    return base;
  }();
  static const Layers kParts = [] {
    Layers parts = kBase;
    parts.insert({"collect", "export", "update", "settings"});
    return parts;
  }();
  static const Layers kProgram = [] {
    Layers program = kParts;
    program.insert("app");
    return program;
  }();
  static const std::map<std::string, Layers> kTable = {
      {"text", {}},
      {"platform", {"text"}},
      {"pattern", {"text"}},
      {"json", {"pattern", "text"}},
      {"state", kLibraries},
      {"window", {"json", "pattern", "platform", "text", "state"}},
      {"settings", kBase},
      {"collect", kBase},
      {"export", kBase},
      {"update", kBase},
      {"app", kParts},
      {"gui", kProgram},
      {"cli", [] {
         Layers cli = kProgram;
         cli.insert("cmdline");
         return cli;
       }()},
      {"cmdline", {}},
      {"directory", {"text", "cmdline"}},
      {"viewer", {"text"}},
  };
  return kTable;
}

struct Violation {
  std::string file;
  int line;
  std::string include;
};

// The include lines of the sources under `root` whose folder the table does not allow.
std::vector<Violation> violations(const fs::path& root, const std::string& group) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*"([A-Za-z_]+)/)");
  const auto& table = allowedIncludes();
  std::vector<Violation> found;
  for (const auto& entry : fs::recursive_directory_iterator(root / group)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".cc")) continue;
    const std::string layer = fs::relative(entry.path(), root / group).begin()->string();
    const auto rule = table.find(layer);
    if (rule == table.end()) continue;  // EverySourceFolderHasARow reports it
    std::ifstream in(entry.path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, kInclude)) continue;
      const std::string target = match[1];
      if (target == layer || !table.contains(target)) continue;
      if (!rule->second.contains(target)) {
        found.push_back({fs::relative(entry.path(), root).string(), number, line});
      }
    }
  }
  return found;
}

TEST(Layering, IncludesRunDownwardsOnly) {
  const fs::path root = VELLOX_SOURCE_DIR;
  std::vector<Violation> all = violations(root, "src");
  for (const Violation& v : violations(root, "tools")) all.push_back(v);
  for (const Violation& v : all) {
    ADD_FAILURE() << v.file << ":" << v.line << ": " << v.include;
  }
}

TEST(Layering, EverySourceFolderHasARow) {
  // A new folder must take its place in the layers before it can hold code.
  const auto& table = allowedIncludes();
  for (const char* group : {"src", "tools"}) {
    for (const auto& entry : fs::directory_iterator(fs::path(VELLOX_SOURCE_DIR) / group)) {
      if (entry.is_directory()) {
        EXPECT_TRUE(table.contains(entry.path().filename().string())) << entry.path();
      }
    }
  }
}

}  // namespace
}  // namespace vellox
