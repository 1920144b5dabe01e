/*
 * Tests Program through the MemoryProgram fixture, which holds a window in memory, fake services
 * and a Program in one struct, so each test gets a fresh program with no network or files.
 * Start-up is driven by userOpens followed by waitForWorkers, because onCreated only hands the
 * start-up sequence to a worker thread.
 */
#include "app/program.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "app/testing/fakes.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

using Fixture = fakes::MemoryProgram;

TEST(Program, StartupSetsTheCaptionWithTheVersion) {
  Fixture f;
  // Before the window opens no start-up has run, so the caption has no version suffix yet.
  EXPECT_EQ(f.window.caption(), "Vellox");
  f.window.userOpens();
  // The caption with the version is set by startupSequence on a worker, so the test must wait for
  // it before checking.
  f.program.waitForWorkers();
  EXPECT_EQ(f.window.caption(), "Vellox_1.32");
}

TEST(Program, StateStartsEmpty) {
  Fixture f;
  ProgramState& s = f.program.state();
  EXPECT_EQ(s.g_collectState, kCollectIdle);
  EXPECT_TRUE(s.g_regions.empty());
  EXPECT_TRUE(s.g_csvText.empty());
  EXPECT_EQ(s.g_columnTitles.snapshot()->size(), 99u);
  EXPECT_TRUE(s.g_fieldPaths.empty());
  EXPECT_TRUE(s.g_titleColumns.empty());
  EXPECT_EQ(s.g_totalHits, 0);
  EXPECT_EQ(s.g_pagesRemaining, 0.0f);
}

TEST(Program, WorkersRunBesideTheCallerAndSurviveExceptions) {
  Fixture f;
  std::atomic<bool> release{false};
  std::atomic<bool> finished{false};
  f.program.startWorker([&] {
    while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    finished = true;
  });
  // The exception is caught inside the worker's thread, so the count of active workers still drops
  // and waitForWorkers does not hang.
  f.program.startWorker([] { throw std::runtime_error("lost"); });
  EXPECT_FALSE(finished) << "startWorker returns at once";
  // At least one rather than two, because the throwing worker may already have ended.
  EXPECT_GE(f.program.activeWorkers(), 1);
  release = true;
  f.program.waitForWorkers();
  EXPECT_TRUE(finished);
  EXPECT_EQ(f.program.activeWorkers(), 0);
}

TEST(Program, StatusTimerTickRefreshesTheStatusBar) {
  Fixture f;
  f.program.state().g_totalHits = 81;
  f.window.timerFires(Control::时钟_状态条);
  // The tick runs updateStatusBar, which shows g_totalHits in panel 1 of 状态条1.
  EXPECT_EQ(f.window.statusPanel(Control::状态条1, 1), "81");
}

TEST(Program, ClosingWithoutAWorkerLetsTheWindowClose) {
  Fixture f;
  f.started();
  f.window.userCloses();
  EXPECT_TRUE(f.window.closed()) << "the process goes on to a normal shutdown";
}

TEST(ProgramDeathTest, ClosingWhileAWorkerRunsEndsTheProcessAtOnce) {
  // The threadsafe style starts the test afresh in the child, which matters because the child
  // starts threads of its own.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        Fixture f;
        std::atomic<bool> running{false};
        f.program.startWorker([&] {
          running = true;
          // The worker never ends, so activeWorkers stays above zero and the close takes the
          // _Exit(0) path; exit code 0 tells it apart from the _Exit(3) below.
          for (;;) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        });
        while (!running) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        f.window.userCloses();
        std::_Exit(3);  // not reached: closing ended the process
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vellox
