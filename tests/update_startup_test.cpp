// The update offer as the start-up runs it: the program fetches the substitute service's notice
// page over real HTTP on loopback, asks in the window and hands the address to the launcher.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/testing/fakes.h"
#include "directory_service.h"
#include "platform/http_client.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

using directory::DirectoryService;
using directory::ServiceOptions;

class RecordingLauncher final : public Launcher {
 public:
  bool startProgram(const Text&, const std::vector<Text>&) override { return false; }
  bool openAddress(const Text& address) override {
    const std::lock_guard lock(mutex_);
    opened_.push_back(address);
    return true;
  }
  std::vector<Text> opened() {
    const std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  std::mutex mutex_;
  std::vector<Text> opened_;
};

// A program over a MemoryWindow whose notice page comes from a service running in-process.
struct ProgramWithNotice {
  explicit ProgramWithNotice(const std::string& noticeVersion)
      : service([&] {
          ServiceOptions options;
          options.port = 0;
          options.generator.noticeVersion = noticeVersion;
          return options;
        }()) {
    EXPECT_TRUE(started);
  }
  DirectoryService service;
  // Started before the program below reads the port into its notice address.
  bool started = service.start();
  MemoryWindow window;
  CurlHttpClient http;
  fakes::NoFiles files;
  RecordingLauncher launcher;
  Program program{window,
                  {http, files, launcher},
                  [this] {
                    ProgramConfig config;
                    config.updateNoticeUrl = service.baseUrl() + "/notice.html";
                    return config;
                  }()};
};

TEST(UpdateStartup, ANewerNoticeIsOfferedAndYesOpensTheDownload) {
  ProgramWithNotice f("1.40");
  f.window.queueMessageAnswer(MessageAnswer::kYes);
  f.window.userOpens();
  f.program.waitForWorkers();

  EXPECT_EQ(f.window.caption(), "Vellox_1.32");
  const auto shown = f.window.shownMessages();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].title, utf8ToGbk("更新"));
  EXPECT_EQ(shown[0].buttons, MessageButtons::kYesNo);
  const std::string self = f.service.baseUrl();
  EXPECT_EQ(shown[0].text, utf8ToGbk("检测到更新：1.32-->1.4\r\n"
                                     "更新内容：\r\n1. 采集速度提升\r\n2. 修正导出CSV时的若干问题\r\n" +
                                     self + "/download/Vellox_最新版.zip\r\n现在去下载?"));
  EXPECT_EQ(f.launcher.opened(),
            std::vector<Text>{self + "/download/Vellox_%E6%9C%80%E6%96%B0%E7%89%88.zip"});
}

TEST(UpdateStartup, TheServicesDefaultNoticeAsksNothing) {
  ProgramWithNotice f(directory::GeneratorOptions{}.noticeVersion);
  f.window.queueMessageAnswer(MessageAnswer::kYes);
  f.window.userOpens();
  f.program.waitForWorkers();
  EXPECT_EQ(f.window.caption(), "Vellox_1.32");
  EXPECT_TRUE(f.window.shownMessages().empty());
  EXPECT_TRUE(f.launcher.opened().empty());
}

// Holds every GET until released, as a slow network would. Should the fetch ever run on the
// caller's thread, nobody could release it: it gives up after a while and says so, so the test
// fails instead of hanging.
class HeldHttp final : public HttpClient {
 public:
  Text get(const std::string&) override {
    std::unique_lock lock(mutex_);
    asked_ = true;
    changed_.notify_all();
    if (!changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; })) {
      gaveUp_ = true;
    }
    return "**--**9--**--##--##http://h/v.zip--##--";
  }
  bool gaveUp() {
    const std::lock_guard lock(mutex_);
    return gaveUp_;
  }
  void waitUntilAsked() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return asked_; });
  }
  void release() {
    const std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool asked_ = false;
  bool released_ = false;
  bool gaveUp_ = false;
};

TEST(UpdateStartup, TheWindowStaysUsableWhileTheNoticeIsFetched) {
  MemoryWindow window;
  HeldHttp http;
  fakes::NoFiles files;
  RecordingLauncher launcher;
  Program program(window, {http, files, launcher}, {});
  window.userOpens();  // returns although the fetch cannot finish yet
  http.waitUntilAsked();
  EXPECT_FALSE(http.gaveUp()) << "the window's thread waited for the fetch";
  EXPECT_EQ(program.activeWorkers(), 1);
  window.userTypes(Control::编辑框_名称, "abc");
  EXPECT_EQ(window.text(Control::编辑框_名称), "abc");
  EXPECT_TRUE(window.shownMessages().empty());
  http.release();
  program.waitForWorkers();
  EXPECT_EQ(window.shownMessages().size(), 1u);
  EXPECT_TRUE(launcher.opened().empty()) << "unanswered Yes/No boxes answer No";
}

}  // namespace
}  // namespace vellox
