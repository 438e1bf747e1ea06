// The fuzz targets' checks (fuzz/<target>_fuzz.cpp) as a test that every
// build runs, whatever its compiler: the target's seeds replayed, then inputs
// made from seeds (model_inputs.cpp), each through the check its libFuzzer
// program makes. The first broken rule ends the test with the rule, the
// input in hexadecimal and in a file, and the command that replays it.
//
//   model_tests TARGET [--seed N] [--count N] [PATH...]
//
// replays every file of each PATH (a folder's files in name order), then
// the --count inputs made from the seeds N, N+1, ... (by default the
// target's own count from seed 1); a failing input's seed alone, with
// --count 1, makes it again.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "checks.h"
#include "model_inputs.h"
#include "require.h"

namespace {

struct BrokenRule {
    const char* rule;
};

struct Model {
    std::string_view name;
    void (*check)(const std::uint8_t* data, std::size_t size);
    std::string (*make)(Random& random);
    // Inputs made in a run: a few thousand, fewer where each costs more.
    std::uint64_t count;
};

constexpr Model kModels[] = {
    {"config", CheckConfigInput, MakeConfigInput, 5000},           // a file of eleven lines
    {"dos_line", CheckDosLineInput, MakeDosLineInput, 3000},       // read in memory and through a socket
    {"ansi", CheckAnsiInput, MakeAnsiInput, 2000},                 // a frame drawn after each piece
    {"compose", CheckComposeInput, MakeComposeInput, 5000},        // every row of a bulletin
    {"body_row", CheckBodyRowInput, MakeBodyRowInput, 5000},       // one row
    {"check", CheckDisplayFileInput, MakeDisplayFileInput, 1500},  // a display file, whole and in pieces
    {"wrap", CheckWrapInput, MakeWrapInput, 3000},                 // a text flowed, its lines in pieces
};

struct Options {
    const Model* model = nullptr;
    std::uint64_t seed = 1;
    std::optional<std::uint64_t> count;
    std::vector<std::filesystem::path> paths;
};

// Where an input came from, for the report.
struct Origin {
    std::string text;            // as the report names it
    std::filesystem::path file;  // the file that holds it, when it is one already
    std::optional<std::uint64_t> seed;
};

[[noreturn]] void Fail(const std::string& reason) {
    std::fprintf(stderr, "model_tests: %s\n", reason.c_str());
    std::exit(2);
}

std::uint64_t NumberArgument(std::string_view option, const char* value) {
    if (value == nullptr) Fail(std::string(option) + " needs a number");
    char* end = nullptr;
    errno = 0;
    const unsigned long long number = std::strtoull(value, &end, 10);
    if (errno != 0 || end == value || *end != '\0' || value[0] == '-')
        Fail(std::string(option) + " takes a whole number, not \"" + value + "\"");
    return number;
}

Options ParseOptions(int argc, char** argv) {
    if (argc < 2) Fail("usage: model_tests TARGET [--seed N] [--count N] [PATH...]");
    Options options;
    for (const Model& model : kModels) {
        if (model.name == argv[1]) options.model = &model;
    }
    if (options.model == nullptr) Fail(std::string("no fuzz target \"") + argv[1] + "\"");
    for (int i = 2; i < argc; ++i) {
        const std::string_view argument = argv[i];
        if (argument == "--seed") options.seed = NumberArgument(argument, argv[++i]);
        else if (argument == "--count") options.count = NumberArgument(argument, argv[++i]);
        else options.paths.emplace_back(argument);
    }
    return options;
}

std::string ReadFile(const std::filesystem::path& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) Fail("cannot open " + path.string() + ": " + std::strerror(errno));
    std::string bytes;
    char block[4096];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, file)) > 0;) bytes.append(block, got);
    const bool failed = std::ferror(file) != 0;
    if (std::fclose(file) != 0 || failed) Fail("cannot read " + path.string() + ": " + std::strerror(errno));
    return bytes;
}

// The files of a path: a folder's in name order (so that every run takes
// them alike), or the file itself. A folder without one is a fault: the
// seeds would silently go unchecked.
std::vector<std::filesystem::path> FilesOf(const std::filesystem::path& path) {
    std::error_code error;
    if (!std::filesystem::is_directory(path, error)) {
        if (!std::filesystem::is_regular_file(path, error)) Fail("no file or folder " + path.string());
        return {path};
    }
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) {
        if (entry.is_regular_file()) files.push_back(entry.path());
    }
    if (error) Fail("cannot list " + path.string() + ": " + error.message());
    if (files.empty()) Fail("no input in " + path.string());
    std::sort(files.begin(), files.end());
    return files;
}

void PrintHex(std::string_view bytes) {
    constexpr std::size_t kShown = 1024;
    constexpr std::size_t kPerLine = 32;
    std::fprintf(stderr, "  %zu bytes:", bytes.size());
    for (std::size_t i = 0; i < std::min(bytes.size(), kShown); ++i)
        std::fprintf(stderr, "%s%02x", i % kPerLine == 0 ? "\n    " : " ", static_cast<unsigned char>(bytes[i]));
    if (bytes.size() > kShown) std::fprintf(stderr, "\n    ... (the first %zu shown)", kShown);
    std::fprintf(stderr, "\n");
}

// A made input kept as a file in the current folder, for the fuzz target or
// a debugger; its name, or nothing when it could not be written.
std::optional<std::filesystem::path> KeepInput(const Model& model, std::uint64_t seed, std::string_view bytes) {
    const std::filesystem::path path =
        std::filesystem::absolute("model-" + std::string(model.name) + "-seed-" + std::to_string(seed));
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::fprintf(stderr, "  (the input could not be written to %s: %s)\n", path.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    return path;
}

[[noreturn]] void ReportFailure(const Model& model, const Origin& origin, std::string_view bytes,
                                const std::string& what) {
    const std::string name(model.name);
    std::fprintf(stderr, "model %s: %s\n  the input: %s\n", name.c_str(), what.c_str(), origin.text.c_str());
    std::filesystem::path file = origin.file;
    if (origin.seed) {
        std::fprintf(stderr, "  made again by: model_tests %s --seed %llu --count 1\n", name.c_str(),
                     static_cast<unsigned long long>(*origin.seed));
        file = KeepInput(model, *origin.seed, bytes).value_or(std::filesystem::path());
    }
    if (!file.empty())
        std::fprintf(stderr, "  replayed by: model_tests %s --count 0 %s (or by the %s_fuzz program)\n", name.c_str(),
                     file.c_str(), name.c_str());
    PrintHex(bytes);
    std::exit(1);
}

// One input through the check; a broken rule or a fault that escapes the
// check ends the test with the report.
void RunInput(const Model& model, const Origin& origin, const std::string& bytes) {
    try {
        model.check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const BrokenRule& broken) {
        ReportFailure(model, origin, bytes, std::string("rule broken: ") + broken.rule);
    } catch (const std::exception& fault) {
        ReportFailure(model, origin, bytes, std::string("the check failed: ") + fault.what());
    }
}

}  // namespace

// A broken rule unwinds to RunInput, which knows the input to report.
void RuleBroken(const char* rule) { throw BrokenRule{rule}; }

int main(int argc, char** argv) {
    const Options options = ParseOptions(argc, argv);
    const Model& model = *options.model;
    std::size_t replayed = 0;
    for (const std::filesystem::path& path : options.paths) {
        for (const std::filesystem::path& file : FilesOf(path)) {
            RunInput(model, {"the file " + file.string(), file, std::nullopt}, ReadFile(file));
            ++replayed;
        }
    }
    const std::uint64_t count = options.count.value_or(model.count);
    for (std::uint64_t n = 0; n < count; ++n) {
        const std::uint64_t seed = options.seed + n;
        Random random{seed};
        RunInput(model, {"made from seed " + std::to_string(seed), {}, seed}, model.make(random));
    }
    std::printf("model %s: %zu files and %llu inputs made from seed %llu hold every rule\n",
                std::string(model.name).c_str(), replayed, static_cast<unsigned long long>(count),
                static_cast<unsigned long long>(options.seed));
    return 0;
}
