// Opening an export as the viewer does, on generated exports of the program's shape (six
// columns, GBK): reading the file, parsing and decoding it, handing it to the model. Also the
// parts alone, and what the user does next: sorting by a column and filtering.
//
// The viewer has to open a 10,000-row export (about 1 MB) within half a second.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <string>

#include "csv_model.h"
#include "csv_parser.h"
#include "testing/sample_export.h"

namespace {

using namespace vellox::viewer;

const std::string& exportOf(int rows) {
  static std::string cached;
  static int cachedRows = -1;
  if (rows != cachedRows) {
    cached = testing::sampleExport(rows);
    cachedRows = rows;
  }
  return cached;
}

void BM_OpenFile(benchmark::State& state) {
  const std::string& csv = exportOf(static_cast<int>(state.range(0)));
  QTemporaryDir dir;
  const QString path = dir.filePath("export.csv");
  {
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(csv.data(), static_cast<qint64>(csv.size()));
  }
  CsvTableModel model;
  for (auto _ : state) {
    CsvTable table;
    QString error;
    if (!CsvTable::readFile(path, table, error)) state.SkipWithError("cannot read");
    model.setTable(std::move(table));
    benchmark::DoNotOptimize(model.rowCount());
  }
  state.counters["bytes"] = static_cast<double>(csv.size());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(csv.size()));
}
BENCHMARK(BM_OpenFile)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// Splitting alone, without decoding.
void BM_ParseOnly(benchmark::State& state) {
  const std::string& csv = exportOf(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::size_t cells = 0;
    parseCsv(
        csv, [&](std::string_view) { ++cells; }, [] {});
    benchmark::DoNotOptimize(cells);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(csv.size()));
}
BENCHMARK(BM_ParseOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

// Parsing and decoding into the table, from memory.
void BM_ParseAndDecode(benchmark::State& state) {
  const std::string& csv = exportOf(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(CsvTable::parse(csv).rowCount());
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(csv.size()));
}
BENCHMARK(BM_ParseAndDecode)->Arg(10000)->Unit(benchmark::kMillisecond);

// A click on a title: text (the name, column 0) and mostly numbers (the contact, column 4),
// in Chinese order as on a Chinese system.
void BM_Sort(benchmark::State& state) {
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  CsvTableModel model;
  model.setTable(CsvTable::parse(exportOf(10000)));
  CsvSortFilterProxy proxy(&model);
  const int column = static_cast<int>(state.range(0));
  for (auto _ : state) {
    proxy.sort(column, Qt::AscendingOrder);
    proxy.sort(-1);
  }
}
BENCHMARK(BM_Sort)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond);

// One key typed into the filter box.
void BM_Filter(benchmark::State& state) {
  CsvTableModel model;
  model.setTable(CsvTable::parse(exportOf(10000)));
  CsvSortFilterProxy proxy(&model);
  const QString texts[] = {QString::fromUtf8(u8"五金"), QStringLiteral("138")};
  int i = 0;
  for (auto _ : state) {
    proxy.setFilterText(texts[i++ % 2]);
    benchmark::DoNotOptimize(proxy.rowCount());
  }
}
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
