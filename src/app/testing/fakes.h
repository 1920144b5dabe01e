// Fakes of the platform services for tests: no network, no files, no programs started, and a
// Program wired to a MemoryWindow.
#pragma once

#include <memory>
#include <optional>
#include <utility>
#include <string>
#include <vector>

#include "window/memory_window.h"
#include "app/program.h"

namespace vellox::fakes {

class NoHttp final : public HttpClient {
 public:
  Text get(const std::string&) override { return {}; }
};

class NoFiles final : public FileStore {
 public:
  std::optional<Text> readAll(const Text&) override { return std::nullopt; }
  bool writeAll(const Text&, const Text&) override { return false; }
  bool exists(const Text&) override { return false; }
};

class NoLauncher final : public Launcher {
 public:
  bool startProgram(const Text&, const std::vector<Text>&) override { return false; }
  bool openAddress(const Text&) override { return false; }
};

// A program over a window held in memory; `started()` runs the start-up and waits for it.
struct MemoryProgram {
  MemoryWindow window;
  NoHttp http;
  NoFiles files;
  NoLauncher launcher;
  Program program{window, {http, files, launcher}, ProgramConfig{}};

  MemoryProgram& started() {
    window.userOpens();
    program.waitForWorkers();
    return *this;
  }
  ProgramState& state() { return program.state(); }
};

// A program over a window held in memory, with the HTTP client and files a test chooses, after
// its start-up and with a search name typed: ready for a click on a run button. The answer to a
// question at start-up (a journal to restore) can be given beforehand.
template <typename Http, typename Files = NoFiles>
struct RunningProgram {
  template <typename... HttpArgs>
  RunningProgram(ProgramConfig config, const Text& name,
                 std::optional<MessageAnswer> startupAnswer, HttpArgs&&... httpArgs)
      : http(std::forward<HttpArgs>(httpArgs)...),
        program(std::make_unique<Program>(window, PlatformServices{http, files, launcher},
                                          std::move(config))) {
    if (startupAnswer) window.queueMessageAnswer(*startupAnswer);
    window.userOpens();
    program->waitForWorkers();
    window.userTypes(Control::编辑框_名称, name);
  }

  // Clicks and waits until the work the click started has ended.
  void click(Control button) {
    window.userClicks(button);
    program->waitForWorkers();
  }
  ProgramState& state() { return program->state(); }

  MemoryWindow window;
  Http http;
  Files files;
  NoLauncher launcher;
  std::unique_ptr<Program> program;
};

}  // namespace vellox::fakes
