// The pipeline against the cost of just writing its output: the same three
// files written with plain buffered writes, measured in the same run; and the
// pipeline with and without the time of its fsyncs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "console_private.h"
#include "run/run.h"

namespace {

namespace fs = std::filesystem;

// The benchmark whose fsyncs are left out of its time, if any, and the time
// they took in the run now measured.
benchmark::State* untimedSyncs = nullptr;
double syncSeconds = 0;

}  // namespace

// Every fsync of the pipeline (the bulletin files and their folder) comes
// here: the price of durability, measured apart so that the rest of the
// replacement (new files, renames) can be compared with plain writes.
extern "C" int fsync(int fd) {
    if (untimedSyncs != nullptr) untimedSyncs->PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    const int result = static_cast<int>(syscall(SYS_fsync, fd));
    syncSeconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (untimedSyncs != nullptr) untimedSyncs->ResumeTiming();
    return result;
}

namespace {

const fs::path kFolder = fs::temp_directory_path() / ("placard-bench-" + std::to_string(getpid()));

BulletinConfig BenchConfig() {
    BulletinConfig config;
    config.backgroundColor = 1;
    config.frameColor = 15;
    config.textColor = 7;
    config.highlightColor = 14;
    config.colorSuffix = ".ANS";
    config.monoSuffix = ".MON";
    config.asciiSuffix = ".ASC";
    config.borderStyle = 1;
    config.boardName = "Benchmark Board";
    config.sysopName = "Jane Doe";
    config.scrollStopText = "Press a key";
    return config;
}

std::string InputName(std::int64_t lines) { return (kFolder / ("IN" + std::to_string(lines))).string(); }

// lines of 60 characters with CR LF, made once per size.
const std::string& Input(std::int64_t lines) {
    static std::map<std::int64_t, std::string> made;
    auto found = made.find(lines);
    if (found != made.end()) return found->second;
    fs::create_directories(kFolder);
    const std::string name = InputName(lines);
    std::ofstream out(name, std::ios::binary);
    const std::string text = "The quick brown fox jumps over the lazy dog, 0123456789 ABCD";
    for (std::int64_t i = 0; i < lines; ++i) out << text << "\r\n";
    return made.emplace(lines, name).first->second;
}

std::int64_t InputBytes(std::int64_t lines) { return lines * 62; }

Console QuietConsole() {
    Console console;
    console.sleep = [](int) {};
    console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return console;
}

void RunOnce(Console& console, std::int64_t lines, bool preview) {
    const BulletinConfig config = BenchConfig();
    const BulletinJob job = JobFromArguments(Input(lines), Str255(), config);
    const ConsoleDevice device = preview ? ConsoleDevice([&console](std::string_view bytes) {
                                               WriteConsoleDevice(console, bytes);
                                           })
                                         : ConsoleDevice([](std::string_view) {});
    RunBulletin(console, config, BuiltInStyle(1), job, device);
    if (preview) Present(console);
}

// The pipeline; its fsyncs are timed only when timeSyncs, and their time per
// run is reported as sync_ms either way.
void PipelineBench(benchmark::State& state, bool preview, bool timeSyncs) {
    Console console = QuietConsole();
    untimedSyncs = timeSyncs ? nullptr : &state;
    syncSeconds = 0;
    for (auto _ : state) RunOnce(console, state.range(0), preview);
    untimedSyncs = nullptr;
    close(console.outFd);
    state.counters["sync_ms"] = 1000 * syncSeconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * InputBytes(state.range(0)));
}

void BM_Pipeline(benchmark::State& state) { PipelineBench(state, false, false); }
void BM_PipelineWithSyncs(benchmark::State& state) { PipelineBench(state, false, true); }
void BM_PipelineWithPreview(benchmark::State& state) { PipelineBench(state, true, false); }

std::vector<std::string> LinesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) lines.push_back(line + "\n");
    return lines;
}

// The three files the pipeline writes, written again line by line with stdio.
void BM_Baseline(benchmark::State& state) {
    Console console = QuietConsole();
    RunOnce(console, state.range(0), false);
    close(console.outFd);
    const std::string base = Input(state.range(0));
    std::vector<std::vector<std::string>> files;
    for (const char* suffix : {".ASC", ".MON", ".ANS"}) files.push_back(LinesOf(base + suffix));
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::FILE* out = std::fopen((base + ".copy" + std::to_string(i)).c_str(), "wb");
            for (const std::string& line : files[i]) std::fwrite(line.data(), 1, line.size(), out);
            std::fclose(out);
        }
    }
    state.SetBytesProcessed(state.iterations() * InputBytes(state.range(0)));
}

// 1000 body rows in the colour form of the worked example (about 115 bytes each).
std::string ThousandColorRows() {
    std::string rows;
    for (int i = 0; i < 1000; ++i)
        rows += " \x1b[0;44;1;37m\xBA\x1b[0;44;37m The quick brown fox jumps over the lazy dog, line " +
                std::to_string(i) + std::string(20, ' ') + "\x1b[0;44;1;37m\xBA\r\n";
    return rows;
}

// The ANSI console driver alone, and the console device (the driver and the
// frames it presents), on a thousand colour rows at a time.
void BM_AnsiDriver(benchmark::State& state) {
    const std::string rows = ThousandColorRows();
    TextPage page;
    AnsiState ansi;
    for (auto _ : state) FeedAnsi(page, ansi, rows);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}

void BM_ConsoleDevice(benchmark::State& state) {
    const std::string rows = ThousandColorRows();
    Console console = QuietConsole();
    for (auto _ : state) WriteConsoleDevice(console, rows);
    Present(console);
    close(console.outFd);
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(rows.size()));
}

BENCHMARK(BM_AnsiDriver)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ConsoleDevice)->Unit(benchmark::kMicrosecond);

// Each size five times; the ratios compare the fastest of each, which is the
// least disturbed by whatever else the machine is doing.
void Sizes(benchmark::internal::Benchmark* b) {
    b->Arg(100)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->MinTime(0.2);
    b->Repetitions(5)->ReportAggregatesOnly(true);
    b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

BENCHMARK(BM_Baseline)->Apply(Sizes);
BENCHMARK(BM_Pipeline)->Apply(Sizes);
BENCHMARK(BM_PipelineWithSyncs)->Apply(Sizes);
BENCHMARK(BM_PipelineWithPreview)->Apply(Sizes);

// Collects the times so that the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.aggregate_name == "min") times[run.run_name.str()] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n%-10s %20s %20s %20s %26s\n", "lines", "pipeline / baseline", "preview / baseline",
                "preview / pipeline", "with fsyncs / pipeline");
    for (const char* size : {"100", "1000", "100000", "1000000"}) {
        const auto time = [&](const std::string& name) {
            const auto found = reporter.times.find(name + "/" + size + "/min_time:0.200/repeats:5");
            return found == reporter.times.end() ? 0.0 : found->second;
        };
        const double base = time("BM_Baseline"), plain = time("BM_Pipeline"),
                     preview = time("BM_PipelineWithPreview"), synced = time("BM_PipelineWithSyncs");
        if (base > 0 && plain > 0 && preview > 0 && synced > 0)
            std::printf("%-10s %20.2f %20.2f %20.2f %26.2f\n", size, plain / base, preview / base,
                        preview / plain, synced / plain);
    }
    fs::remove_all(kFolder);
    benchmark::Shutdown();
    return 0;
}
