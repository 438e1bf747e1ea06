// The program as a script runs it: keys on standard input, files in the
// current folder, exit codes and reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "console/console.h"
#include "console_child.h"
#include "example_fixture.h"
#include "run_files.h"

namespace {

namespace fs = std::filesystem;

// The first run of text with the shape of pattern (each '9' a digit) replaced by mask.
std::string MaskFirst(std::string text, std::string_view pattern, std::string_view mask) {
    for (std::size_t at = 0; at + pattern.size() <= text.size(); ++at) {
        bool fits = true;
        for (std::size_t i = 0; i < pattern.size() && fits; ++i) {
            const char c = text[at + i];
            fits = pattern[i] == '9' ? c >= '0' && c <= '9' : c == pattern[i];
        }
        if (fits) return text.replace(at, pattern.size(), mask);
    }
    return text;
}

// A bulletin with the date and time of its title row masked.
std::string MaskedClock(const std::string& bulletin) {
    return MaskFirst(MaskFirst(bulletin, "99-99-9999", kMaskedDate), "99:99:99", kMaskedTime);
}

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string Config(const std::string& colorSuffix = "G", const std::string& monoSuffix = "M",
                   const std::string& asciiSuffix = "A") {
    return "1\r\n15\r\n7\r\n14\r\n" + colorSuffix + "\r\n" + monoSuffix + "\r\n" + asciiSuffix +
           "\r\n1\r\nTest Board\r\nJane Doe\r\nPress a key\r\n";
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshFolder("placard-cli-");
    }
    void TearDown() override { fs::remove_all(dir); }

    // Runs the program in dir with keys on standard input.
    Outcome Run(const std::vector<std::string>& args, const std::string& keys = "$") {
        const fs::path in = dir / ".keys", out = dir / ".out", err = dir / ".err";
        WriteFile(in, keys);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT, 0600),
                      e = open(err.c_str(), O_WRONLY | O_CREAT, 0600);
            if (i < 0 || o < 0 || e < 0) _exit(121);
            dup2(i, 0);
            dup2(o, 1);
            dup2(e, 2);
            std::vector<char*> argv{const_cast<char*>(PLACARDSMITH_BINARY)};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(PLACARDSMITH_BINARY, argv.data());
            _exit(122);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        Outcome outcome;
        outcome.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        outcome.out = ReadFile(out);
        outcome.err = ReadFile(err);
        fs::remove(in);
        fs::remove(out);
        fs::remove(err);
        return outcome;
    }

    std::vector<std::string> Listing() {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
};

// Standard output is a file here, no terminal: nothing is drawn there.
TEST_F(CliTest, MakesTheThreeFilesAndNothingElse) {
    WriteFile(dir / "BULLET.CFG", Config());
    WriteFile(dir / "BLT", "Hello world\r\n");
    const Outcome run = Run({"BLT", "Y"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BLTA", "BLTG", "BLTM", "BULLET.CFG"}));
    EXPECT_EQ(ReadFile(dir / "BLTA").substr(ReadFile(dir / "BLTA").size() - 13), "Press a key\r\n");
}

// A BULLET.CFG that would end a run that read it with 253 stays unread.
TEST_F(CliTest, VersionAndHelpReadNoConfiguration) {
    WriteFile(dir / "BULLET.CFG", "x\r\n");
    for (const std::string option : {"-V", "--version"}) {
        const Outcome version = Run({option, "BLT"});
        EXPECT_EQ(version.exitCode, 0) << option;
        EXPECT_EQ(version.out, "Placardsmith v1.1\n") << option;
    }
    for (const std::string option : {"-h", "--help"}) {
        const Outcome help = Run({"--batch", option});
        EXPECT_EQ(help.exitCode, 0) << option;
        EXPECT_EQ(help.out.rfind("Usage: placardsmith", 0), 0u) << option;
        for (const std::string listed : {"-b, --batch", "-h, --help", "-V, --version", "--"})
            EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"BULLET.CFG"});
}

// An argument before the text file name that starts with "-" and is not an
// option ends the run before anything is read or drawn.
TEST_F(CliTest, UnknownOptionsEndWith2AndReadNothing) {
    WriteFile(dir / "BULLET.CFG", "x\r\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-q", "BLT"}, "unknown option '-q'"},
        {{"--dry-run", "NEWS"}, "unknown option '--dry-run'"},
        {{"-o", "OUT", "NEWS"}, "unknown option '-o'"},
        {{"--batch", "-x"}, "unknown option '-x'"},
        {{"--batch=yes", "BLT"}, "unknown option '--batch=yes'"},
        {{"-bh"}, "unknown option '-bh'"},
        {{"-"}, "unknown option '-'"},
        {{"-\x1b]0;x\x07"}, "unknown option '-?]0;x?'"},
        {{"--batch"}, "--batch needs the name of a text file"},
        {{"-b", "--"}, "--batch needs the name of a text file"},
    };
    for (const auto& [args, named] : cases) {
        const Outcome run = Run(args);
        EXPECT_EQ(run.exitCode, kExitUsage) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err, "placardsmith: " + named + "\nTry 'placardsmith --help'.\n") << args[0];
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"BULLET.CFG"});
}

// A text file whose name starts with "-": after "--", or as ./-x.
TEST_F(CliTest, DoubleDashEndsTheOptions) {
    WriteFile(dir / "BULLET.CFG", Config());
    WriteFile(dir / "-x", "dash\r\n");
    const Outcome dashed = Run({"--batch", "--", "-x", "Y"});
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
    const std::string madeAfterDashes = MaskedClock(ReadFile(dir / "-xA"));
    EXPECT_NE(madeAfterDashes.find("dash"), std::string::npos);
    for (const char* suffix : {"G", "M", "A"}) fs::remove(dir / (std::string("-x") + suffix));
    const Outcome dotted = Run({"-b", "./-x", "Y"});
    EXPECT_EQ(dotted.exitCode, 0) << dotted.err;
    EXPECT_EQ(MaskedClock(ReadFile(dir / "-xA")), madeAfterDashes);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"-x", "-xA", "-xG", "-xM", "BULLET.CFG"}));
}

// The worked example made in a batch run: the hand-checked files byte for
// byte, the same as an attended run's, and nothing on standard output.
TEST_F(CliTest, BatchMakesTheFilesOfTheCommandLine) {
    WriteFile(dir / "BULLET.CFG", ExampleFile("BULLET.CFG"));
    WriteFile(dir / "BLT", ExampleFile("BLT"));
    const Outcome attended = Run({"BLT", "Y"});
    ASSERT_EQ(attended.exitCode, 0) << attended.err;
    std::vector<std::string> made;
    for (const char* name : {"BLTG", "BLTM", "BLTA"}) made.push_back(MaskedClock(ReadFile(dir / name)));
    for (const char* name : {"BLTG", "BLTM", "BLTA"}) fs::remove(dir / name);

    const Outcome batch = Run({"--batch", "BLT", "Y"}, "");
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(batch.err, "");
    const char* names[] = {"BLTG", "BLTM", "BLTA"};
    for (std::size_t index = 0; index < 3; ++index) {
        const std::string bulletin = MaskedClock(ReadFile(dir / names[index]));
        EXPECT_EQ(bulletin, ExampleFile(names[index])) << names[index];
        EXPECT_EQ(bulletin, made[index]) << names[index];
    }
}

// Standard input and output a terminal that never sends a key: a batch run
// neither reads it, nor changes its mode, nor draws on it, and ends well
// inside the shortest pause of an attended run (the preview's 3 s).
TEST_F(CliTest, BatchLeavesTheTerminalAlone) {
    WriteFile(dir / "BULLET.CFG", Config());
    WriteFile(dir / "BLT", "Hello world\r\n");
    int master = -1;
    int terminal = -1;
    ASSERT_EQ(openpty(&master, &terminal, nullptr, nullptr, nullptr), 0);
    termios before{};
    ASSERT_EQ(tcgetattr(terminal, &before), 0);
    const Child child = StartChild(
        [&](int) {
            if (chdir(dir.c_str()) != 0) _exit(120);
            dup2(terminal, 0);
            dup2(terminal, 1);
            execl(PLACARDSMITH_BINARY, PLACARDSMITH_BINARY, "--batch", "BLT", "Y", static_cast<char*>(nullptr));
            _exit(122);
        },
        master);
    EXPECT_EQ(WaitForChild(child, 2500), 0);
    termios after{};
    ASSERT_EQ(tcgetattr(terminal, &after), 0);
    EXPECT_EQ(after.c_lflag, before.c_lflag);
    EXPECT_EQ(after.c_iflag, before.c_iflag);
    close(terminal);
    char byte;
    pollfd ready{master, POLLIN, 0};
    EXPECT_FALSE(poll(&ready, 1, 100) > 0 && read(master, &byte, 1) == 1) << "something was drawn";
    close(master);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BLTA", "BLTG", "BLTM", "BULLET.CFG"}));
}

TEST_F(CliTest, MissingConfigurationIsAFileError) {
    WriteFile(dir / "BLT", "x\r\n");
    const Outcome run = Run({"BLT"});
    EXPECT_EQ(run.exitCode, 252);
    EXPECT_EQ(Listing(), std::vector<std::string>{"BLT"});
}

TEST_F(CliTest, ConfigurationDirectoryIsAFileError) {
    fs::create_directory(dir / "BULLET.CFG");
    WriteFile(dir / "BLT", "x\r\n");
    EXPECT_EQ(Run({"BLT"}).exitCode, 252);
}

TEST_F(CliTest, BadConfigurationLineEndsWith253) {
    WriteFile(dir / "BULLET.CFG", "1\r\n15\r\n7 \r\n14\r\n");
    WriteFile(dir / "BLT", "x\r\n");
    EXPECT_EQ(Run({"BLT"}).exitCode, 253);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BULLET.CFG"}));
}

TEST_F(CliTest, MissingInputCreatesNoBulletinFile) {
    WriteFile(dir / "BULLET.CFG", Config());
    EXPECT_EQ(Run({"NOPE"}).exitCode, 252);
    EXPECT_EQ(Listing(), std::vector<std::string>{"BULLET.CFG"});
}

TEST_F(CliTest, InputDirectoryIsAFileError) {
    WriteFile(dir / "BULLET.CFG", Config());
    fs::create_directory(dir / "BLT");
    EXPECT_EQ(Run({"BLT"}).exitCode, 252);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BULLET.CFG"}));
}

// An output path that names the input, BULLET.CFG or another output never
// creates or changes a file.
TEST_F(CliTest, OutputNamingTheInputIsRefused) {
    WriteFile(dir / "BULLET.CFG", Config("G", "", "A"));
    WriteFile(dir / "BLT", "keep me\r\n");
    EXPECT_EQ(Run({"BLT"}).exitCode, 252);
    EXPECT_EQ(ReadFile(dir / "BLT"), "keep me\r\n");
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BULLET.CFG"}));
}

TEST_F(CliTest, OutputNamingTheConfigurationIsRefused) {
    WriteFile(dir / "BULLET.CFG", Config());
    WriteFile(dir / "BULLET.CF", "x\r\n");
    EXPECT_EQ(Run({"BULLET.CF"}).exitCode, 252);
    EXPECT_EQ(ReadFile(dir / "BULLET.CFG"), Config());
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BULLET.CF", "BULLET.CFG"}));
}

TEST_F(CliTest, TwoOutputsNamingOneFileAreRefused) {
    WriteFile(dir / "BULLET.CFG", Config("X", "X", "A"));
    WriteFile(dir / "BLT", "x\r\n");
    EXPECT_EQ(Run({"BLT"}).exitCode, 252);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BULLET.CFG"}));
}

TEST_F(CliTest, FullDiskEndsWithItsErrorNumber) {
    WriteFile(dir / "BULLET.CFG", Config());
    WriteFile(dir / "BLT", "Hello world\r\n");
    fs::create_symlink("/dev/full", dir / "BLTM");
    const Outcome run = Run({"BLT"});
    EXPECT_EQ(run.exitCode, 28);
    EXPECT_NE(run.err.find("BLTM"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("28"), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
    EXPECT_EQ(ReadFile(dir / "BLT"), "Hello world\r\n");
}

TEST_F(CliTest, LongNamesAreUsedWhole) {
    WriteFile(dir / "BULLET.CFG", Config(".ANS", ".MON", ".ASC"));
    const std::string name(76, 'n');
    WriteFile(dir / name, "x\r\n");
    EXPECT_EQ(Run({name}).exitCode, 0);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BULLET.CFG", name, name + ".ANS", name + ".ASC", name + ".MON"}));
}

TEST_F(CliTest, NameThatDoesNotFitIsRefusedBeforeAnyFileIsMade) {
    WriteFile(dir / "BULLET.CFG", Config(".ANS", ".MON", ".ASC"));
    // 252 characters fit, with the suffix they do not; nor do 256 without one.
    for (const std::size_t length : {252, 256}) {
        const std::string name(length, 'n');
        WriteFile(dir / name.substr(0, 255), "x\r\n");
        const Outcome run = Run({name});
        EXPECT_EQ(run.exitCode, 252) << length;
        EXPECT_NE(run.err.find("longer than 255 characters"), std::string::npos) << run.err;
        EXPECT_EQ(Listing(), (std::vector<std::string>{"BULLET.CFG", name.substr(0, 255)})) << length;
        fs::remove(dir / name.substr(0, 255));
    }
}

}  // namespace
