// Program: owns the program-wide state, holds the window and the platform services, and receives
// the window's events. Every part of the program is a plain function over these; none knows the
// toolkit that draws the window.
#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "collect/run_control.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/launcher.h"
#include "state/program_config.h"
#include "state/program_state.h"
#include "window/window.h"

namespace vellox {

struct PlatformServices {
  HttpClient& http;
  FileStore& files;
  Launcher& launcher;
};

class Program final : public WindowEvents {
 public:
  // Creates the program-wide state (initGlobals) and registers for the window's events.
  Program(Window& window, PlatformServices services, ProgramConfig config);
  // Waits for running workers, then releases the program-wide state (releaseGlobals).
  ~Program() override;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  ProgramState& state() { return *state_; }
  Window& window() { return window_; }
  const ProgramConfig& config() const { return config_; }
  PlatformServices& services() { return services_; }

  // --- window events (on the window's thread) ---
  void onCreated() override;
  void onClicked(Control control) override;
  void onTextChanged(Control control) override;
  void onItemSelected(Control control) override;
  void onTimerTick(Control timer) override;
  // With a worker still busy the process ends at once (a running collection is abandoned,
  // nothing is asked or saved); otherwise the window closes and the program shuts down normally.
  void onCloseRequested() override;

  // Runs `routine` on a new thread and returns at once. Nothing waits for the thread or stops
  // it; an exception that escapes the routine ends only that routine.
  void startWorker(std::function<void()> routine);
  // Number of workers still running.
  int activeWorkers() const { return activeWorkers_; }
  // Blocks until no worker runs (for tests and the command line; never on the window's thread
  // while a worker may need it).
  void waitForWorkers();

  // The start-up work, on the start-up worker: default settings, region pickers, the caption
  // with the version, the update notice.
  void startupSequence();

  // Offers to restore the results a journal kept from an earlier session, if it holds any
  // listing: on 是 they come back (restoreRun) and the journal goes on; on 否 it is removed.
  // Returns true when results were restored. Part of the start-up; runs on the caller's thread.
  bool offerRestore();
  // True when the start-up restored a journal's results.
  bool restoredFromJournal() const { return restored_; }
  // Ends the journal: the results are safe elsewhere (exported or written out).
  void discardJournal() { journal_.discard(); }

  // Called on the collection worker after each page (for front ends that show their own
  // progress); set before the first run.
  void setPageObserver(std::function<void(const RunCounters&)> observer);

 private:
  void initGlobals();
  void releaseGlobals();
  // 按钮_导出CSV: the CSV export; a written file ends the journal.
  void exportResults();
  // 按钮_采集 and 按钮_继续: hand the run to a new collection worker with `request` set.
  void startRun(CollectState request);

  Window& window_;
  PlatformServices services_;
  ProgramConfig config_;
  std::unique_ptr<ProgramState> state_;

  std::function<void(const RunCounters&)> pageObserver_;
  CarriedPages carriedPages_;
  RunJournal journal_;
  std::atomic<bool> restored_{false};
  // True from a run button's click until its worker ends: one collection worker at a time.
  std::atomic<bool> runActive_{false};
  std::atomic<int> activeWorkers_{0};
  std::mutex workersMutex_;
  std::condition_variable workersDone_;
};

}  // namespace vellox
