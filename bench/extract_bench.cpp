// One answer page of 40 listings through the whole extraction, as a run does it: the body
// converted from UTF-8, loaded, six fields read per listing with the contact text filtered by the
// digits preset, tree nodes appended to a window in memory, the CSV rows built and the progress
// line moved. `--write-page FILE` saves the same page (UTF-8) for the peer script.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <string>

#include "collect/listing_extraction.h"
#include "listing_generator.h"
#include "text/codepage.h"
#include "text/gbk_literal.h"
#include "window/memory_window.h"

namespace {

using namespace vellox;
using namespace vellox::literals;

std::string pageUtf8() {
  directory::SearchQuery query;
  query.keyword = "五金";
  query.province = "云南省";
  query.city = "昆明市";
  directory::GeneratorOptions options;
  options.total = 10000;
  return directory::searchAnswer(query, options);
}

// The state a fresh start with the default settings leaves, with the contact column filtered.
void freshStartState(MemoryWindow& window, ProgramState& state) {
  state.g_fieldPaths = {"searchResultfoTitle",    "searchResultfoZone", "searchResultfoAddress",
                        "searchResultfoUserName", "searchResultfoText", "searchResultfoTp"};
  state.g_titleColumns = {1};
  std::vector<Text> titles = {"名称"_gbk, "地区"_gbk, "地址"_gbk, "姓名"_gbk, "联系"_gbk, "业务"_gbk};
  titles.resize(99);
  state.g_columnTitles.replace(titles);
  window.addItem(Control::组合框_正则过滤, "不过滤"_gbk, 0);
  for (int32_t i = 1; i <= 6; ++i) window.addItem(Control::组合框_正则过滤, titles[i - 1], i);
  window.selectItem(Control::组合框_正则过滤, 5);
  window.setText(Control::编辑框_过滤条件, R"(([\d+\-]+))");
  state.g_pageTarget = 250;
}

void BM_ExtractPage(benchmark::State& bench) {
  const std::string body = pageUtf8();
  MemoryWindow window;
  ProgramState state;
  freshStartState(window, state);
  ExtractionCache cache;
  for (auto _ : bench) {
    extractListings(window, state, utf8ToGbk(body), true, false, cache);
    // A run of 10,000 listings keeps its tree; here the tree is emptied now and then so that the
    // measurement does not grow with the iterations.
    if (state.g_listingCount % 4000 == 0) {
      window.clearTree(Control::树型框_JSON_search);
      state.g_csvText.clear();
    }
  }
  bench.counters["listings/s"] =
      benchmark::Counter(static_cast<double>(bench.iterations()) * 40, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ExtractPage)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--write-page") == 0) {
    std::ofstream(argv[2], std::ios::binary) << pageUtf8();
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  return 0;
}
