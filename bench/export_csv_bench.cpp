// CSV export: the writer over 65,535 results made on demand (five text columns), and the whole
// export as the program runs it, over the result view of a database with 1,000,000 stored
// results. Counters: rows a second, the file's size, and how far the resident memory rises
// above what it was before the export (flat memory: it must not grow with the rows).

#include "bench_database.h"
#include "export_bench_source.h"

#include "export/CsvExport.h"
#include "store/ResultView.h"
#include "ui/GridExportSource.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

static void CsvExport65535Rows(benchmark::State &state)
{
    constexpr int kRows = 65535;
    QTemporaryDir dir;
    const QString path = dir.filePath("bench.csv");
    GeneratedResults results(kRows);
    const QStringList header = {"Test Number", "Date", "Time", "Hemoglobin(g/dL)", "Hematocrit(%)"};
    long growth = 0;
    for (auto _ : state) {
        const long before = CurrentMemoryKiB();
        ResetPeakMemory();
        ExportToCsvFile(results, path, header, u',');
        growth = std::max(growth, PeakMemoryKiB() - before);
    }
    state.counters["file_bytes"] = double(QFileInfo(path).size());
    state.counters["peak_rss_growth_KiB"] = double(growth);
    state.counters["rows_per_s"] =
        benchmark::Counter(double(kRows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CsvExport65535Rows)->Unit(benchmark::kMillisecond);

// The stored results read from the file in order as they are written.
static void CsvExportOfStoredResults(benchmark::State &state)
{
    const int rows = static_cast<int>(state.range(0));
    QTemporaryDir dir(BenchFolder() + QStringLiteral("/kelo-csv-bench-XXXXXX"));
    const QString database = DatabaseWithRows(dir, rows);
    const QString path = dir.filePath("bench.csv");
    store::DatabaseConnection connection;
    connection.Open(database, store::DatabasePassword());
    store::ResultView view(connection);
    view.SetSort(QStringLiteral("FID"));
    view.Open();
    const QStringList header = {"Test Number", "Date", "Time", "Hemoglobin(g/dL)", "Hematocrit(%)"};
    long growth = 0;
    for (auto _ : state) {
        const long before = CurrentMemoryKiB();
        ResetPeakMemory();
        GridExportSource source(view, {"fRecID", "fDate_C", "fTime_C", "fHB_C", "fHCT_C"});
        ExportToCsvFile(source, path, header, u',');
        growth = std::max(growth, PeakMemoryKiB() - before);
    }
    if (view.RecordCount() != rows)
        state.SkipWithError("row count differs");
    state.counters["file_bytes"] = double(QFileInfo(path).size());
    state.counters["peak_rss_growth_KiB"] = double(growth);
    state.counters["view_MB"] = double(view.MemoryBytes()) / 1e6;
    state.counters["rows_per_s"] =
        benchmark::Counter(double(rows) * double(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(CsvExportOfStoredResults)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

BENCHMARK_MAIN();
