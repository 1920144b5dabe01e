// Times one whole collection run against a directory service, three ways:
//
//   run_bench floor  HOST:PORT   fetch the run's pages with libcurl alone (one handle, kept alive)
//   run_bench memory HOST:PORT   the Program over a window in memory (what vellox-cli runs)
//   run_bench qt     HOST:PORT   the Program over the real window (Qt, offscreen), tree visible
//
// Each prints one line "mode=... seconds=... pages=... listings=... rss_mb=..." for
// bench/compare_runs, which runs them side by side with the peer script.
#include <curl/curl.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>

#include "app/program.h"
#include "collect/search_request.h"
#include "gui/qt_window.h"
#include "platform/files.h"
#include "platform/http_client.h"
#include "platform/launcher.h"
#include "text/codepage.h"
#include "window/memory_window.h"

namespace {

using Clock = std::chrono::steady_clock;
using namespace vellox;

double residentMegabytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
}

void report(const char* mode, Clock::time_point start, int pages, int listings) {
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  std::printf("mode=%s seconds=%.3f pages=%d listings=%d rss_mb=%.1f\n", mode, seconds, pages,
              listings, residentMegabytes());
}

const Text& keyword() {
  static const Text name = utf8ToGbk("五金");
  return name;
}

size_t collectBody(char* data, size_t size, size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// The floor: the same URLs as a run, fetched with nothing but libcurl.
int floorRun(const ProgramConfig& config) {
  const auto start = Clock::now();
  CURL* curl = curl_easy_init();
  std::string body;
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collectBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const Text param = encodeKeyword(keyword());
  int pages = 0, total = 0;
  for (int offset = 0; offset <= total; offset += kPageSize) {
    body.clear();
    curl_easy_setopt(curl, CURLOPT_URL, buildSearchUrl(config, param, {}, offset).c_str());
    if (curl_easy_perform(curl) != CURLE_OK) break;
    if (pages++ == 0) total = readTotalHits(body);
  }
  curl_easy_cleanup(curl);
  report("floor", start, pages, 0);
  return 0;
}

// Types the search name and counts the run's pages.
void prepareRun(Program& program, Window& window, int& pages) {
  program.setPageObserver([&pages](const RunCounters&) { ++pages; });
  window.setText(Control::编辑框_名称, keyword());
}

int memoryRun(const ProgramConfig& config) {
  CurlHttpClient http;
  LocalFileStore files;
  SystemLauncher launcher;
  MemoryWindow window;
  Program program(window, {http, files, launcher}, config);
  window.userOpens();
  program.waitForWorkers();
  int pages = 0;
  prepareRun(program, window, pages);
  const auto start = Clock::now();
  window.userClicks(Control::按钮_采集);
  program.waitForWorkers();
  report("memory", start, pages, program.state().g_listingCount);
  return 0;
}

int qtRun(int argc, char** argv, const ProgramConfig& config) {
  QApplication application(argc, argv);
  CurlHttpClient http;
  LocalFileStore files;
  SystemLauncher launcher;
  QtWindow window;
  Program program(window, {http, files, launcher}, config);
  window.show();
  int pages = 0;
  Clock::time_point start;
  bool started = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (!started) {
      if (program.activeWorkers() > 0 || window.caption() != "Vellox_1.32") return;  // start-up
      prepareRun(program, window, pages);
      start = Clock::now();
      started = true;
      window.widget(Control::按钮_采集)->metaObject()->invokeMethod(
          window.widget(Control::按钮_采集), "click");
      return;
    }
    if (program.activeWorkers() == 0 && window.enabled(Control::按钮_采集)) {
      // Everything the run sent to the window has been drawn once it is idle again.
      QCoreApplication::processEvents();
      report("qt", start, pages, program.state().g_listingCount);
      application.quit();
    }
  });
  poll.start(5);
  return application.exec();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: run_bench floor|memory|qt HOST:PORT\n";
    return 2;
  }
  const std::string mode = argv[1];
  ProgramConfig config;
  config.searchHost = argv[2];
  if (mode == "floor") return floorRun(config);
  if (mode == "memory") return memoryRun(config);
  if (mode == "qt") return qtRun(argc, argv, config);
  std::cerr << "run_bench: unknown mode " << mode << "\n";
  return 2;
}
