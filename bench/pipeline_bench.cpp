// The pipeline against the cost of just writing its output: the same three
// files written with plain buffered writes, measured in the same run; the
// pipeline with and without the time of its fsyncs; and a Linux text (UTF-8,
// LF, tabs) against the same text in code page 437 with CR LF.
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
#include <string_view>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "example_config.h"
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

// The example's configuration, with the DOS suffixes.
BulletinConfig BenchConfig() {
    BulletinConfig config = ExampleConfig();
    config.colorSuffix = ".ANS";
    config.monoSuffix = ".MON";
    config.asciiSuffix = ".ASC";
    return config;
}

// The texts: the DOS one of 60-character lines; a Linux one of UTF-8 lines
// with LF, a tab and five characters to convert; and that one converted by
// hand to code page 437 with CR LF (the tab kept: both expand it).
enum class Text { Dos, Linux, LinuxAsCp437 };

constexpr std::string_view kDosLine = "The quick brown fox jumps over the lazy dog, 0123456789 ABCD\r\n";
constexpr std::string_view kLinuxLine =
    "Caf\xC3\xA9 na\xC3\xAFve \xE2\x80\x94\tthe quick brown fox, 0123456789 \xE2\x95\x90\xE2\x95\x90 end\n";
constexpr std::string_view kLinuxLineAsCp437 = "Caf\x82 na\x8Bve -\tthe quick brown fox, 0123456789 \xCD\xCD end\r\n";

std::string_view LineOf(Text text) {
    switch (text) {
    case Text::Dos: return kDosLine;
    case Text::Linux: return kLinuxLine;
    case Text::LinuxAsCp437: return kLinuxLineAsCp437;
    }
    return {};
}

std::string InputName(Text text, std::int64_t lines) {
    return (kFolder / ("IN" + std::to_string(static_cast<int>(text)) + "-" + std::to_string(lines))).string();
}

// The text of so many lines, made once.
const std::string& Input(Text text, std::int64_t lines) {
    static std::map<std::string, std::string> made;
    const std::string name = InputName(text, lines);
    auto found = made.find(name);
    if (found != made.end()) return found->second;
    fs::create_directories(kFolder);
    std::ofstream out(name, std::ios::binary);
    for (std::int64_t i = 0; i < lines; ++i) out << LineOf(text);
    return made.emplace(name, name).first->second;
}

std::int64_t InputBytes(Text text, std::int64_t lines) {
    return lines * static_cast<std::int64_t>(LineOf(text).size());
}

Console QuietConsole() {
    Console console;
    console.sleep = [](int) {};
    console.outFd = open("/dev/null", O_WRONLY | O_CLOEXEC);
    return console;
}

void RunOnce(Console& console, Text text, std::int64_t lines, bool preview) {
    const BulletinConfig config = BenchConfig();
    const BulletinJob job = JobFromArguments(Input(text, lines), Str255(), config);
    const ConsoleDevice device =
        preview ? ConsoleDevice([&console](std::string_view bytes) { WriteConsoleDevice(console, bytes); })
                : ConsoleDevice([](std::string_view) {});
    RunBulletin(console, config, BuiltInStyle(1), job, device);
    if (preview) Present(console);
}

// The pipeline; its fsyncs are timed only when timeSyncs, and their time per
// run is reported as sync_ms either way.
void PipelineBench(benchmark::State& state, Text text, bool preview, bool timeSyncs) {
    Console console = QuietConsole();
    untimedSyncs = timeSyncs ? nullptr : &state;
    syncSeconds = 0;
    for (auto _ : state) RunOnce(console, text, state.range(0), preview);
    untimedSyncs = nullptr;
    close(console.outFd);
    state.counters["sync_ms"] = 1000 * syncSeconds / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * InputBytes(text, state.range(0)));
}

void BM_Pipeline(benchmark::State& state) { PipelineBench(state, Text::Dos, false, false); }
void BM_PipelineWithSyncs(benchmark::State& state) { PipelineBench(state, Text::Dos, false, true); }
void BM_PipelineWithPreview(benchmark::State& state) { PipelineBench(state, Text::Dos, true, false); }
void BM_LinuxText(benchmark::State& state) { PipelineBench(state, Text::Linux, false, false); }
void BM_LinuxTextAsCp437(benchmark::State& state) { PipelineBench(state, Text::LinuxAsCp437, false, false); }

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
    RunOnce(console, Text::Dos, state.range(0), false);
    close(console.outFd);
    const std::string base = Input(Text::Dos, state.range(0));
    std::vector<std::vector<std::string>> files;
    for (const char* suffix : {".ASC", ".MON", ".ANS"}) files.push_back(LinesOf(base + suffix));
    for (auto _ : state) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            std::FILE* out = std::fopen((base + ".copy" + std::to_string(i)).c_str(), "wb");
            for (const std::string& line : files[i]) std::fwrite(line.data(), 1, line.size(), out);
            std::fclose(out);
        }
    }
    state.SetBytesProcessed(state.iterations() * InputBytes(Text::Dos, state.range(0)));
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

// A thousand body rows of lines of 0-100 characters, their three forms put
// one after another into a buffer as the pipeline puts them: composed
// straight into it (ComposeBodyRows, the pipeline's way), and by the rule
// (BodyRow's texts copied in), for what the composition straight into the
// buffers gains.
std::vector<std::string> BodyLines() {
    std::vector<std::string> lines;
    const std::string text =
        "The quick brown fox jumps over the lazy dog, 0123456789 ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789";
    for (std::size_t i = 0; i < 1000; ++i) lines.push_back(text.substr(0, (i * 37) % (text.size() + 1)));
    return lines;
}

void BM_BodyRowsComposed(benchmark::State& state) {
    const BulletinConfig config = ExampleConfig();
    const BodyRowLayout layout = BodyRowLayoutOf(BuiltInStyle(config.borderStyle), config);
    const std::vector<std::string> lines = BodyLines();
    std::vector<char> buffer(lines.size() * 3 * Str255::kMaxLength);
    for (auto _ : state) {
        char* at = buffer.data();
        for (const std::string& line : lines) {
            const BodyRowLengths lengths =
                ComposeBodyRows(layout, line, {at, at + Str255::kMaxLength, at + 2 * Str255::kMaxLength});
            at += lengths.plain + lengths.color;
        }
        benchmark::DoNotOptimize(at);
    }
}

void BM_BodyRowsByRule(benchmark::State& state) {
    const BulletinConfig config = ExampleConfig();
    const BorderStyle style = BuiltInStyle(config.borderStyle);
    const std::vector<std::string> lines = BodyLines();
    std::vector<char> buffer(lines.size() * 3 * Str255::kMaxLength);
    for (auto _ : state) {
        char* at = buffer.data();
        for (const std::string& line : lines) {
            const RowForms forms = BodyRow(style, config, Str255(line));
            at = std::copy(forms.plain.View().begin(), forms.plain.View().end(), at);
            at = std::copy(forms.plain.View().begin(), forms.plain.View().end(), at);
            at = std::copy(forms.color.View().begin(), forms.color.View().end(), at);
        }
        benchmark::DoNotOptimize(at);
    }
}

BENCHMARK(BM_BodyRowsComposed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BodyRowsByRule)->Unit(benchmark::kMicrosecond);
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
BENCHMARK(BM_LinuxTextAsCp437)->Apply(Sizes);
BENCHMARK(BM_LinuxText)->Apply(Sizes);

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
    std::printf("\n%-10s %20s %20s %20s %24s %28s\n", "lines", "pipeline / baseline", "preview / baseline",
                "preview / pipeline", "with fsyncs / pipeline", "Linux text / its CP437 form");
    for (const char* size : {"100", "1000", "100000", "1000000"}) {
        const auto time = [&](const std::string& name) {
            const auto found = reporter.times.find(name + "/" + size + "/min_time:0.200/repeats:5");
            return found == reporter.times.end() ? 0.0 : found->second;
        };
        const double base = time("BM_Baseline"), plain = time("BM_Pipeline"), preview = time("BM_PipelineWithPreview"),
                     synced = time("BM_PipelineWithSyncs"), fromLinux = time("BM_LinuxText"),
                     linuxAsCp437 = time("BM_LinuxTextAsCp437");
        if (base > 0 && plain > 0 && preview > 0 && synced > 0 && linuxAsCp437 > 0)
            std::printf("%-10s %20.2f %20.2f %20.2f %24.2f %28.2f\n", size, plain / base, preview / base,
                        preview / plain, synced / plain, fromLinux / linuxAsCp437);
    }
    fs::remove_all(kFolder);
    benchmark::Shutdown();
    return 0;
}
