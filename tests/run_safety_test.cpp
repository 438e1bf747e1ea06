// The run against hostile names, the self-check of copies at odd paths, and
// the signals that end a run: the built program run as a script runs it.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "config/config.h"
#include "messages.h"
#include "run_files.h"
#include "self_check.h"

namespace {

namespace fs = std::filesystem;

const std::string kConfig = "1\r\n11\r\n15\r\n14\r\n.ANS\r\n.MON\r\n.ASC\r\n1\r\nBoard\r\nJane Doe\r\nPress a key\r\n";
const std::string kMarker = "Placardsmith\xC3\x5A\x9E\x17";  // the stamp's marker; its CRC field follows

struct Outcome {
    int exitCode = -1;
    std::string err;
};

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// Starts command in folder, standard input from the descriptor in, standard
// output to /dev/null and standard error into folder/.err.
pid_t Start(const fs::path& folder, const std::vector<std::string>& command, int in) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int out = open("/dev/null", O_WRONLY),
              err = open((folder / ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (chdir(folder.c_str()) != 0 || out < 0 || err < 0) _exit(120);
    dup2(in, 0), dup2(out, 1), dup2(err, 2);
    std::vector<char*> argv;
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    _exit(121);
}

Outcome Finish(const fs::path& folder, pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    Outcome outcome{ExitCodeOf(status), ReadFile(folder / ".err")};
    fs::remove(folder / ".err");
    return outcome;
}

Outcome RunCommand(const fs::path& folder, const std::vector<std::string>& command) {
    const int in = open("/dev/null", O_RDONLY);
    const pid_t pid = Start(folder, command, in);
    close(in);
    return Finish(folder, pid);
}

// A folder under /tmp that an unprivileged user may reach but not write.
using RunSafetyTest = FolderTest;

// A name's control bytes never reach standard error: C0, DEL and C1, raw
// or as UTF-8, each shown as "?"; the well-formed UTF-8 characters around
// them (whose later bytes may lie in 80h-9Fh) stay as they are.
TEST_F(RunSafetyTest, ControlBytesOfANameAreShownAsQuestionMarks) {
    WriteFile(dir / "BULLET.CFG", kConfig);
    struct Case {
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {"\x9b"
         "2J\x9b"
         "5;5H\x9b"
         "41mRED",
         "?2J?5;5H?41mRED"},
        {"\xc2\x9b"
         "2J\xc2\x90q\xc2\x9c",
         "?2J?q?"},
        {"\x1b[2J\x07\x7f", "?[2J??"},
        {"Gr\xc3\x9f\xe2\x82\xac\xc3\x85", "Gr\xc3\x9f\xe2\x82\xac\xc3\x85"},  // ß € Å: later bytes 9F 82 AC 85
        {"cut\xe2\x82", "cut\xe2?"},
    };
    for (const Case& c : cases) {
        const Outcome batch = RunCommand(dir, {PLACARDSMITH_BINARY, "--batch", c.name});
        EXPECT_EQ(batch.exitCode, 252) << c.shown;
        EXPECT_EQ(batch.err, "placardsmith: " + c.shown + ": cannot be opened: No such file or directory\n");
        fs::create_symlink("nowhere", dir / c.name);
        const Outcome view = RunCommand(dir, {PLACARDSMITH_BINARY, "--view", c.name});
        EXPECT_EQ(view.exitCode, 252) << c.shown;
        EXPECT_EQ(view.err, "placardsmith: " + c.shown + ": cannot be opened: No such file or directory\n");
        fs::remove(dir / c.name);
    }
}

// Whether text, as UTF-8, holds a control character: C0, DEL, or C1 raw or encoded.
bool HoldsControl(std::string_view text) {
    for (; !text.empty(); text.remove_prefix(NextUtf8(text).length)) {
        const Utf8Char next = NextUtf8(text);
        const std::int32_t code = next.codePoint >= 0 ? next.codePoint : static_cast<unsigned char>(text.front());
        if (code < 0x20 || (code >= 0x7F && code <= 0x9F)) return true;
    }
    return false;
}

// What the screen shows of a character, and a bad line of BULLET.CFG as it
// is quoted (every byte as "?" or its glyph), hold no control character.
TEST(RunSafetyMessages, GlyphsAndTheQuotedConfigurationLineHoldNoControlCharacter) {
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_FALSE(HoldsControl(GlyphUtf8(static_cast<std::uint8_t>(byte)))) << byte;
    for (int first = 0; first < 256; first += 40) {
        std::string bytes;
        for (int byte = first; byte < first + 40 && byte < 256; ++byte) bytes += static_cast<char>(byte);
        ConfigOutcome outcome;
        outcome.badLine = 2;
        outcome.bad.text = Str255(bytes);
        outcome.bad.holds = "the frame colour";
        outcome.bad.maximum = 15;
        outcome.bad.fault = NumberFault::NotANumber;
        EXPECT_FALSE(HoldsControl(BadConfigMessage(kConfigFileName, outcome))) << "bytes from " << first;
    }
}

// The program's own copy, its stamp's CRC field changed when altered: a copy
// that the self-check finds altered, and that runs as the program otherwise.
void CopyProgram(const fs::path& to, bool altered) {
    std::string bytes = ReadFile(PLACARDSMITH_BINARY);
    const std::size_t field = bytes.find(kMarker) + kMarker.size();
    if (altered) bytes[field] ^= 0x01;
    WriteFile(to, bytes);
    fs::permissions(to, fs::perms::owner_all | fs::perms::group_exec | fs::perms::group_read | fs::perms::others_exec |
                            fs::perms::others_read);
}

// The dynamic loader the program names, copied to to, so that the system's
// own is never at stake.
void CopyLoader(const fs::path& to) {
    const std::string program = ReadFile(PLACARDSMITH_BINARY);
    Elf64_Ehdr header;
    std::memcpy(&header, program.data(), sizeof header);
    for (std::size_t i = 0; i < header.e_phnum; ++i) {
        Elf64_Phdr segment;
        std::memcpy(&segment, program.data() + header.e_phoff + i * sizeof segment, sizeof segment);
        if (segment.p_type == PT_INTERP) fs::copy_file(program.c_str() + segment.p_offset, to);
    }
    ASSERT_TRUE(fs::exists(to)) << "no loader named by the program";
    fs::permissions(to, fs::perms::owner_all | fs::perms::others_exec | fs::perms::others_read);
}

const std::vector<std::string> kUnprivileged = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};

// Copies at odd paths: in a folder whose name holds a newline, named like a
// deleted file, started directly or through the dynamic loader, as root or
// an unprivileged user. An intact copy runs (and stops at the missing
// BULLET.CFG, 252); an altered one is erased, with the notice and 255.
TEST_F(RunSafetyTest, TheSelfCheckFindsItsFileAtAnyPath) {
    CopyLoader(dir / "ld.so");
    struct Case {
        std::string folder;
        std::string file;
        bool altered;
        bool throughLoader;
        bool unprivileged;
    };
    const Case cases[] = {
        {"new\nline", "placardsmith", true, false, false}, {"new\nline", "placardsmith", true, true, false},
        {"new\nline", "placardsmith", false, true, false}, {"new\nline", "placardsmith", false, true, true},
        {"new\nline", "placardsmith", false, false, true}, {"plain", "x (deleted)", false, false, false},
        {"plain", "x (deleted)", true, false, false},      {"plain", "x (deleted)", false, true, true},
    };
    int number = 0;
    for (const Case& c : cases) {
        const fs::path folder = dir / (std::to_string(++number) + c.folder);
        fs::create_directory(folder);
        const fs::path program = folder / c.file;
        CopyProgram(program, c.altered);
        std::vector<std::string> command = c.unprivileged ? kUnprivileged : std::vector<std::string>{};
        if (c.throughLoader) command.push_back(dir / "ld.so");
        command.push_back(program);
        command.push_back("--batch");
        command.push_back("NEWS");
        const Outcome run = RunCommand(folder, command);
        const std::string what = std::to_string(number) + ": " + PrintableName(program.string());
        if (c.altered) {
            EXPECT_EQ(run.exitCode, 255) << what;
            EXPECT_FALSE(fs::exists(program)) << what;
            EXPECT_EQ(run.err, "placardsmith: " + PrintableName(program.string()) +
                                   ": the program file has been found altered or infected and has been removed; "
                                   "install a clean copy\n")
                << what;
        } else {
            EXPECT_EQ(run.exitCode, 252) << what << run.err;
            EXPECT_TRUE(fs::exists(program)) << what;
            EXPECT_EQ(run.err, "placardsmith: BULLET.CFG: cannot be opened: No such file or directory\n") << what;
        }
    }
}

// Without /proc the running file cannot be known: the run is refused, with
// the reason and the way to mend it, and nothing is erased.
TEST_F(RunSafetyTest, WithoutProcTheRunIsRefused) {
    const std::vector<std::string> hideProc = {"unshare", "-m", "sh", "-c",
                                               "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    std::vector<std::string> probe = hideProc;
    probe.push_back("true");
    if (RunCommand(dir, probe).exitCode != 0) GTEST_SKIP() << "no mount namespace to hide /proc in";
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the sanitizers' own run-time needs /proc";
#endif
    for (const bool altered : {false, true}) {
        const fs::path program = dir / "placardsmith";
        CopyProgram(program, altered);
        std::vector<std::string> command = hideProc;
        for (const std::string& word : {program.string(), std::string("--batch"), std::string("NEWS")})
            command.push_back(word);
        const Outcome run = RunCommand(dir, command);
        EXPECT_EQ(run.exitCode, ENOENT) << altered;
        EXPECT_EQ(run.err,
                  "placardsmith: /proc/self/maps: cannot be opened: No such file or directory; the program checks "
                  "its own file through /proc before it runs, and does not run unchecked: mount /proc (mount -t "
                  "proc proc /proc) and run it again\n")
            << altered;
        EXPECT_TRUE(fs::exists(program)) << altered;
    }
}

// The erase takes only the file that was checked: not a file put in its
// place since (which is put back), nor a link to it, nor a name that is not
// absolute; and it leaves nothing else behind in the folder.
TEST_F(RunSafetyTest, TheEraseTakesOnlyTheFileChecked) {
    const fs::path name = dir / "placardsmith", other = dir / "other";
    const auto checked = [&] {
        WriteFile(name, "program");
        struct stat info {};
        EXPECT_EQ(stat(name.c_str(), &info), 0);
        return info;
    };
    const auto listing = [&] {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    };
    struct stat info = checked();
    WriteFile(other, "someone else's");
    fs::rename(other, name);
    EXPECT_EQ(EraseCheckedFile(name, info).erasure, Erasure::Replaced);
    EXPECT_EQ(ReadFile(name), "someone else's");
    EXPECT_EQ(listing(), std::vector<std::string>{"placardsmith"});

    info = checked();
    fs::rename(name, other);
    fs::create_symlink(other, name);
    EXPECT_EQ(EraseCheckedFile(name, info).erasure, Erasure::Replaced);
    EXPECT_TRUE(fs::is_symlink(name));
    EXPECT_EQ(ReadFile(other), "program");
    EXPECT_EQ(listing(), (std::vector<std::string>{"other", "placardsmith"}));
    fs::remove(name);
    fs::remove(other);

    info = checked();
    EXPECT_EQ(EraseCheckedFile("placardsmith", info).erasure, Erasure::Kept);
    EXPECT_EQ(EraseCheckedFile(dir / "missing", info).erasure, Erasure::Kept);
    EXPECT_EQ(EraseCheckedFile(name, info).erasure, Erasure::Removed);
    EXPECT_EQ(listing(), std::vector<std::string>{});
}

// Whether the process's status in /proc has signal in the mask of the line
// that begins with field ("SigCgt:" caught, "SigIgn:" ignored).
bool InMask(pid_t pid, std::string_view field, int signal) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
        if (line.starts_with(field)) return (std::stoull(line.substr(field.size()), nullptr, 16) >> (signal - 1)) & 1;
    return false;
}

// An attended run waits on its title screen (no key will come, the keyboard
// a pipe held open) with its handlers in place when the signals come.
// Each signal that ends a run ends it with 128 + its number, the real-time
// ones included; SIGPIPE and SIGXFSZ change nothing: the run goes on, and the
// next signal ends it.
TEST_F(RunSafetyTest, SignalsEndTheRunAsDocumented) {
    WriteFile(dir / "BULLET.CFG", kConfig);
    WriteFile(dir / "NEWS", "Hello\r\n");
    const auto runUntil = [&](const std::vector<int>& signals) {
        int keys[2];
        EXPECT_EQ(pipe(keys), 0);
        const pid_t pid = Start(dir, {PLACARDSMITH_BINARY, "NEWS"}, keys[0]);
        close(keys[0]);
        const auto ready = [pid] { return InMask(pid, "SigCgt:", SIGTERM) && InMask(pid, "SigIgn:", SIGXFSZ); };
        for (int i = 0; i < 1000 && !ready(); ++i) usleep(2000);
        for (const int signal : signals) kill(pid, signal);
        const Outcome outcome = Finish(dir, pid);
        close(keys[1]);
        return outcome.exitCode;
    };
    for (const int signal : {SIGTERM, SIGHUP, SIGINT, SIGUSR1, SIGALRM, SIGXCPU, SIGRTMIN, SIGRTMAX})
        EXPECT_EQ(runUntil({signal}), 128 + signal) << strsignal(signal);
    // A signal still pending is taken before any real-time one.
    for (const int signal : {SIGPIPE, SIGXFSZ}) EXPECT_EQ(runUntil({signal, SIGRTMAX}), 128 + SIGRTMAX) << signal;
    // The README's exit codes and the manual page's give that range.
    const std::string last = std::to_string(128 + SIGRTMAX);
    EXPECT_NE(ReadFile(fs::path(PLACARDSMITH_SOURCE_DIR) / "README.md").find("| 129\xE2\x80\x93" + last + " |"),
              std::string::npos);
    EXPECT_NE(ReadFile(fs::path(PLACARDSMITH_SOURCE_DIR) / "docs/placardsmith.1.in").find("129\\-" + last),
              std::string::npos);
}

}  // namespace
