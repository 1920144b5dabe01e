// Nothing collected is lost: whole runs through the Program against the substitute service while
// it misbehaves in every way it knows, over real HTTP on loopback. Time-outs, retry waits and
// the slow-connection limit are shortened so that every fault costs seconds, not minutes.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/program.h"
#include "app/testing/fakes.h"
#include "directory_service.h"
#include "fault_injection.h"
#include "text/gbk_literal.h"
#include "window/memory_window.h"

namespace vellox {
namespace {

using namespace literals;
using namespace std::chrono_literals;
using directory::FaultKind;
using directory::FaultOptions;

constexpr int kTotal = 400;  // 11 pages: offsets 0 to 400

// The substitute service in-process with the given faults, and how the program reaches it: short
// time-outs, retry waits and slow-connection limits.
struct FaultyService {
  explicit FaultyService(const FaultOptions& faults) {
    directory::ServiceOptions options;
    options.port = 0;
    options.generator.total = kTotal;
    options.faults = faults;
    service = std::make_unique<directory::DirectoryService>(options);
    EXPECT_TRUE(service->start());
  }
  ProgramConfig config() const {
    ProgramConfig config;
    config.searchHost = "127.0.0.1:" + std::to_string(service->port());
    config.retry.waits = {10ms, 20ms, 40ms};
    config.retry.maxRetryAfter = 1s;
    return config;
  }
  std::unique_ptr<directory::DirectoryService> service;
};

struct ServiceRun : FaultyService, fakes::RunningProgram<CurlHttpClient> {
  explicit ServiceRun(const FaultOptions& faults)
      : FaultyService(faults),
        RunningProgram(config(), "五金"_gbk, std::nullopt,
                       CurlHttpClient::Options{.timeout = 2s,
                                               .maxBodyBytes = std::size_t{64} << 20,
                                               .lowSpeedBytesPerSecond = 200,
                                               .lowSpeedTime = 1s}) {}
  std::vector<MemoryWindow::TreeNodeRecord> tree() {
    return window.treeNodes(Control::树型框_JSON_search);
  }
};

std::vector<Text> texts(const std::vector<MemoryWindow::TreeNodeRecord>& nodes) {
  std::vector<Text> out;
  for (const auto& node : nodes) out.push_back((node.parent == kNoTreeNode ? "" : "\t") + node.text);
  return out;
}

// Listings as rows, sorted; and whether any row came twice.
std::vector<Text> rows(const Text& csv, bool* duplicates = nullptr) {
  std::vector<Text> lines = splitText(csv, "\r\n");
  lines.erase(lines.begin());
  std::sort(lines.begin(), lines.end());
  if (duplicates) *duplicates = std::adjacent_find(lines.begin(), lines.end()) != lines.end();
  return lines;
}

const std::vector<FaultKind> kKinds = {FaultKind::kRefuse, FaultKind::kSilent, FaultKind::k500,
                                       FaultKind::k429,    FaultKind::k503,    FaultKind::kCut,
                                       FaultKind::kGarbage, FaultKind::kHuge,  FaultKind::kDrip};

TEST(FaultMatrix, PassingFaultsLeaveTheResultsByteForByte) {
  ServiceRun clean({});
  clean.click(Control::按钮_采集);
  ASSERT_EQ(clean.state().g_listingCount, kTotal);

  std::printf("| fault | pages | listings expected | listings got | duplicates |\n");
  for (const FaultKind kind : kKinds) {
    SCOPED_TRACE(std::string(directory::faultName(kind)));
    FaultOptions faults;
    faults.kinds = {kind};
    faults.offsets = {0, 120, 400};  // the first page, one in the middle, the last
    faults.tries = 1;
    ServiceRun f(faults);
    f.click(Control::按钮_采集);
    EXPECT_EQ(f.state().g_csvText, clean.state().g_csvText);
    EXPECT_EQ(texts(f.tree()), texts(clean.tree()));
    EXPECT_TRUE(f.state().g_failedOffsets.empty());
    EXPECT_EQ(f.service->requestCount(120), 2) << "one failed try, one that came";
    bool duplicates = false;
    rows(f.state().g_csvText, &duplicates);
    std::printf("| %s | 11 | %d | %d | %s |\n", std::string(directory::faultName(kind)).c_str(),
                kTotal, static_cast<int>(f.state().g_listingCount), duplicates ? "yes" : "none");
  }
}

TEST(FaultMatrix, PermanentFaultsAreReportedAndRecoveredByTheContinue) {
  ServiceRun clean({});
  clean.click(Control::按钮_采集);

  FaultOptions faults;
  faults.kinds = {FaultKind::k500, FaultKind::kCut, FaultKind::kGarbage};
  faults.offsets = {80, 280};
  faults.tries = 0;  // every try fails until the service recovers
  ServiceRun f(faults);
  f.click(Control::按钮_采集);
  EXPECT_EQ(f.state().g_failedOffsets, (std::vector<int32_t>{80, 280}));
  EXPECT_EQ(f.state().g_listingCount, kTotal - 80);
  EXPECT_EQ(f.window.statusPanel(Control::状态条1, 9), "失败页: 2"_gbk);
  EXPECT_TRUE(f.window.enabled(Control::按钮_继续));
  bool duplicates = true;
  rows(f.state().g_csvText, &duplicates);
  EXPECT_FALSE(duplicates);

  f.service->setFaults({});
  f.click(Control::按钮_继续);
  EXPECT_TRUE(f.state().g_failedOffsets.empty());
  EXPECT_EQ(rows(f.state().g_csvText, &duplicates), rows(clean.state().g_csvText));
  EXPECT_FALSE(duplicates);
  EXPECT_EQ(f.tree().size(), clean.tree().size());
  EXPECT_FALSE(f.window.enabled(Control::按钮_继续));
  std::printf("| permanent 500/cut/garbage at 80, 280 | 11 | %d | %d | none |\n", kTotal,
              static_cast<int>(f.state().g_listingCount));
}

uint64_t statusKilobytes(const std::string& key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(key.size()));
  }
  return 0;
}

TEST(FaultMatrix, AHugeAnswerCostsNoMoreThanTheCap) {
  FaultOptions faults;
  faults.kinds = {FaultKind::kHuge};
  faults.offsets = {40};
  faults.tries = 0;
  ServiceRun f(faults);
  // Writing 5 to clear_refs resets the peak resident size, so the peak below is this run's.
  ASSERT_TRUE(std::ofstream("/proc/self/clear_refs") << "5");
  const uint64_t before = statusKilobytes("VmRSS:");
  f.click(Control::按钮_采集);
  const uint64_t peak = statusKilobytes("VmHWM:");
  EXPECT_EQ(f.state().g_failedOffsets, (std::vector<int32_t>{40}));
  EXPECT_EQ(f.state().g_listingCount, kTotal - 40);
  // Four tries of 100 MiB each, every one cut off at the client's 64 MiB cap.
  EXPECT_LT(peak - std::min(peak, before), (64u + 48u) << 10)
      << "the run grew by " << (peak - before) / 1024 << " MiB";
}

}  // namespace
}  // namespace vellox
