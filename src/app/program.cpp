#include "app/program.h"

#include <cstdlib>
#include <thread>

#include "collect/run_control.h"
#include "export/config_file.h"
#include "export/csv_export.h"
#include "settings/default_settings.h"
#include "settings/field_list.h"
#include "settings/region_table.h"
#include "text/codepage.h"
#include "text/gbk_literal.h"
#include "update/update_notice.h"
#include "window/status_display.h"
#include "window/window_layout.h"

namespace vellox {

using namespace literals;

Program::Program(Window& window, PlatformServices services, ProgramConfig config)
    : window_(window), services_(services), config_(std::move(config)), journal_(config_.journalPath) {
  initGlobals();
  window_.setEvents(this);
}

Program::~Program() {
  window_.setEvents(nullptr);
  waitForWorkers();
  releaseGlobals();
}

void Program::initGlobals() { state_ = std::make_unique<ProgramState>(); }

void Program::releaseGlobals() { state_.reset(); }

void Program::startWorker(std::function<void()> routine) {
  ++activeWorkers_;
  std::thread([this, routine = std::move(routine)] {
    try {
      routine();
    } catch (...) {
      // A worker's failure must not take the process down or cross into another thread; the
      // routine is abandoned, as a closed window abandons a run.
    }
    const std::lock_guard lock(workersMutex_);
    if (--activeWorkers_ == 0) workersDone_.notify_all();
  }).detach();
}

void Program::waitForWorkers() {
  std::unique_lock lock(workersMutex_);
  workersDone_.wait(lock, [this] { return activeWorkers_ == 0; });
}

void Program::onCreated() {
  startWorker([this] { startupSequence(); });
}

void Program::startupSequence() {
  applyDefaultSettings(window_);
  fillProvincePicker(window_, *state_);
  window_.setCaption(utf8ToGbk(kFormCaption) + "_" + programVersionText());
  offerRestore();
  offerUpdate(window_, services_.http, services_.launcher, config_);
}

bool Program::offerRestore() {
  const std::optional<JournalContents> contents = RunJournal::read(journal_.path());
  if (!contents || contents->last.listingCount <= 0) return false;
  const MessageAnswer answer = window_.messageBox("上次采集的结果尚未导出，是否恢复?"_gbk, "恢复"_gbk,
                                                  MessageButtons::kYesNo, MessageIcon::kNone);
  if (answer != MessageAnswer::kYes) {
    journal_.discard();
    return false;
  }
  restoreRun(window_, *state_, *contents);
  journal_.reopen();
  restored_ = true;
  return true;
}

void Program::setPageObserver(std::function<void(const RunCounters&)> observer) {
  pageObserver_ = std::move(observer);
}

void Program::startRun(CollectState request) {
  // The buttons are disabled here, before the worker exists, and the flag covers a click that
  // was already queued: a second worker never runs on the same results.
  if (runActive_.exchange(true)) return;
  const RunButtons before = holdRunButtons(window_);
  state_->g_collectState = request;
  startWorker([this, before] {
    struct Release {
      std::atomic<bool>& flag;
      ~Release() { flag = false; }
    } release{runActive_};
    RunContext run{window_, *state_, services_.http, config_, pageObserver_, &carriedPages_, &journal_};
    runCollection(run, before);
  });
}

void Program::exportResults() {
  const CsvExportServices services{services_.files, services_.launcher, config_.programDirectory,
                                   config_.viewerImage};
  // Once the results are in a file of the user's, the journal has done its work.
  if (exportCsv(window_, services, state_->g_csvText)) journal_.discard();
}

void Program::onClicked(Control control) {
  switch (control) {
    case Control::按钮_采集: startRun(kCollectStartRequested); break;
    case Control::按钮_继续: startRun(kCollectContinueRequested); break;
    case Control::按钮_暂停: state_->g_collectState = kCollectPauseRequested; break;
    case Control::选择框_静默采集: applySilentMode(window_, *state_); break;
    case Control::单选框_正则座机:
    case Control::单选框_正则手机:
    case Control::单选框_正则通用: applyFilterPreset(window_, control); break;
    case Control::按钮_默认: applyDefaultSettings(window_); break;
    case Control::按钮_导出CSV: exportResults(); break;
    case Control::按钮_导出: exportConfig(window_, services_.files, config_.programDirectory); break;
    case Control::按钮_导入: importConfig(window_, services_.files, config_.programDirectory); break;
    default: break;
  }
}

void Program::onTextChanged(Control control) {
  switch (control) {
    case Control::编辑框_JSON_子路径: parseFieldList(window_, *state_); break;
    case Control::编辑框_JSON_titleNAME: rebuildColumnTitles(window_, *state_); break;
    case Control::编辑框_About: keepAboutText(window_); break;
    default: break;
  }
}

void Program::onItemSelected(Control control) {
  if (control == Control::组合框_地区) fillCityPicker(window_, *state_);
}

void Program::onCloseRequested() {
  // A worker may be waiting on the window's thread right now; tearing the program down around it
  // could crash. Ending the process is what closing means while work is under way.
  if (activeWorkers_ > 0) std::_Exit(0);
}

void Program::onTimerTick(Control timer) {
  if (timer == Control::时钟_状态条) updateStatusBar(window_, *state_);
}

}  // namespace vellox
