// The program as a script runs it: keys on standard input, files in the
// current folder, exit codes and reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <pty.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <tuple>
#include <vector>

#include "run/run.h"
#include "console_child.h"
#include "example_fixture.h"
#include "run_files.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// The example's BULLET.CFG with the DOS suffixes .ANS, .MON and .ASC.
std::string DosSuffixesConfig() {
    std::string config = ExampleFile("BULLET.CFG");
    for (const auto& [line, suffix] : {std::pair{5, ".ANS"}, std::pair{6, ".MON"}, std::pair{7, ".ASC"}})
        config = ExampleConfigWithLine(config, line, suffix);
    return config;
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override { dir = FreshFolder("placard-cli-"); }
    void TearDown() override { fs::remove_all(dir); }

    // A batch run of the program in the folder (default dir).
    Outcome Run(const std::vector<std::string>& args) { return RunIn(dir, args); }
    Outcome RunIn(const fs::path& folder, std::vector<std::string> args) {
        args.insert(args.begin(), "--batch");
        return RunAsGiven(folder, args);
    }

    // The program with exactly these arguments, in the folder, no keys on
    // standard input.
    Outcome RunAsGiven(const fs::path& folder, const std::vector<std::string>& args, const std::string& keys = "") {
        const fs::path in = folder / ".keys", out = folder / ".out", err = folder / ".err";
        WriteFile(in, keys);
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(folder.c_str()) != 0) _exit(120);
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

// A bulletin's rows without the title row, whose date and time are the run's own.
std::string WithoutTitle(const std::string& bulletin) {
    const std::size_t title = bulletin.find("\r\n") + 2;
    return bulletin.substr(0, title) + bulletin.substr(bulletin.find("\r\n", title) + 2);
}

// What a Linux editor saves: UTF-8, LF line ends, tabs. The bulletin is the
// one of the same text and BULLET.CFG converted by hand to code page 437
// with CR LF, byte for byte; and the notes name what the text lost.
TEST_F(CliTest, LinuxTextGivesTheBulletinOfItsDosForm) {
    const std::string linuxText =
        "Caf\xC3\xA9 \xE2\x80\x9Cna\xC3\xAFve\xE2\x80\x9D \xE2\x80\x94 \xC5\x91 \xC3\x9E\n"
        "\tIndented\ttext\n"
        "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x82\xAC"
        "5 \xC2\xA9 2026\xE2\x80\xA6\n"
        "\xE2\x86\x90 back\n" +
        std::string(80, 'x') + "\n";
    const std::string dosText =
        "Caf\x82 \"na\x8Bve\" - o TH\r\n"
        "        Indented        text\r\n"
        "\xC9\xCD\xBB EUR5 (C) 2026...\r\n"
        "? back\r\n" +
        std::string(80, 'x') + "\r\n";
    const auto names = [](const std::string& board, const std::string& sysop) {
        return ExampleConfigWithLine(ExampleConfigWithLine(9, board), 10, sysop);
    };
    std::string linuxConfig = names("Caf\xC3\xA9 Lumi\xC3\xA8re",
                                    "Ren\xC3\xA9"
                                    "e");
    std::erase(linuxConfig, '\r');
    const std::string dosConfig = names("Caf\x82 Lumi\x8Are",
                                        "Ren\x82"
                                        "e");
    const fs::path fromLinux = dir / "linux", dos = dir / "dos";
    for (const auto& [folder, text, config] :
         {std::tuple{fromLinux, linuxText, linuxConfig}, std::tuple{dos, dosText, dosConfig}}) {
        fs::create_directory(folder);
        WriteFile(folder / "BULLET.CFG", config);
        WriteFile(folder / "BLT", text);
    }
    const Outcome linuxRun = RunIn(fromLinux, {"BLT", "Y"});
    const Outcome dosRun = RunIn(dos, {"BLT", "Y"});
    ASSERT_EQ(linuxRun.exitCode, 0) << linuxRun.err;
    ASSERT_EQ(dosRun.exitCode, 0) << dosRun.err;
    for (const char* name : {"BLTA", "BLTM", "BLTG"})
        EXPECT_EQ(WithoutTitle(ReadFile(fromLinux / name)), WithoutTitle(ReadFile(dos / name))) << name;
    EXPECT_NE(ReadFile(dos / "BLTA").find("Caf\x82 Lumi\x8Are"), std::string::npos);

    const std::string longLine =
        "placardsmith: BLT: 1 line is longer than 75 characters and pushes the frame out (line 5); --wrap flows it "
        "into the frame\n";
    EXPECT_EQ(
        linuxRun.err,
        "placardsmith: BLT: 1 character has no code page 437 form and was written as \"?\" (line 4)\n" + longLine);
    EXPECT_EQ(dosRun.err, longLine) << "a question mark of the text itself is no note";
}

// A short code page 437 text whose high bytes pair into UTF-8 ("\xCD\xBB" is
// the well-formed U+037B) is read as UTF-8; --cp437 reads its bytes as they
// stand, in the text file and in BULLET.CFG alike.
TEST_F(CliTest, Cp437ReadsBytesThatLookLikeUtf8AsTheyStand) {
    WriteFile(dir / "BULLET.CFG", ExampleConfigWithLine(9, "Board \xDB\xB2"));
    WriteFile(dir / "BLT", "\xCD\xBB frame\r\n");
    const Outcome guessed = Run({"BLT"});
    ASSERT_EQ(guessed.exitCode, 0) << guessed.err;
    EXPECT_EQ(ReadFile(dir / "BLTA").find("\xCD\xBB frame"), std::string::npos);
    const Outcome asBytes = Run({"--cp437", "BLT"});
    ASSERT_EQ(asBytes.exitCode, 0) << asBytes.err;
    EXPECT_EQ(asBytes.err, "");
    const std::string plain = ReadFile(dir / "BLTA");
    EXPECT_NE(plain.find(" \xBA \xCD\xBB frame "), std::string::npos);
    EXPECT_NE(plain.find("Board \xDB\xB2"), std::string::npos);
}

// A BULLET.CFG that would end a run that read it with 253 stays unread.
TEST_F(CliTest, VersionAndHelpReadNoConfiguration) {
    WriteFile(dir / "BULLET.CFG", "x\r\n");
    for (const std::string option : {"-V", "--version"}) {
        const Outcome version = RunAsGiven(dir, {option, "BLT"});
        EXPECT_EQ(version.exitCode, 0) << option;
        EXPECT_EQ(version.out, "Placardsmith v1.1\n") << option;
    }
    for (const std::string option : {"-h", "--help"}) {
        const Outcome help = Run({option});
        EXPECT_EQ(help.exitCode, 0) << option;
        EXPECT_EQ(help.out.rfind("Usage: placardsmith", 0), 0u) << option;
        for (const std::string listed : {"-b, --batch", "--cp437", "-h, --help", "--view", "-V, --version", "--"})
            EXPECT_NE(help.out.find(listed), std::string::npos) << listed;
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"BULLET.CFG"});
}

// An argument before the text file name that starts with "-" and is not an
// option ends the run before anything is read or drawn.
TEST_F(CliTest, UnknownOptionsEndWith2AndReadNothing) {
    WriteFile(dir / "BULLET.CFG", "x\r\n");
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"-Q", "BLT"}, "unknown option '-Q' (a file named -Q: placardsmith -- -Q or placardsmith ./-Q)"},
        {{"--dry-run", "NEWS"}, "unknown option '--dry-run'"},
        {{"-O", "OUT", "NEWS"}, "unknown option '-O' (a file named -O: placardsmith -- -O or placardsmith ./-O)"},
        {{"--batch", "-x"}, "unknown option '-x' (a file named -x: placardsmith -- -x or placardsmith ./-x)"},
        {{"--batch=yes", "BLT"}, "unknown option '--batch=yes'"},
        {{"-bh"}, "unknown option '-bh' (a file named -bh: placardsmith -- -bh or placardsmith ./-bh)"},
        {{"-"}, "unknown option '-' (a file named -: placardsmith -- - or placardsmith ./-)"},
        {{"-\x1b]0;x\x07"},
         "unknown option '-?]0;x?' (a file named -?]0;x?: placardsmith -- -?]0;x? or placardsmith ./-?]0;x?)"},
        {{"--batch"}, "--batch needs the name of a text file"},
        {{"-b", "--"}, "--batch needs the name of a text file"},
        {{"--check"}, "--check needs the name of a file"},
        {{"--check", "--view", "BLT"}, "--check cannot be used with --view: run them one after the other"},
    };
    for (const auto& [args, named] : cases) {
        const Outcome run = RunAsGiven(dir, args);
        EXPECT_EQ(run.exitCode, kExitUsage) << args[0];
        EXPECT_EQ(run.out, "") << args[0];
        EXPECT_EQ(run.err, "placardsmith: " + named + "\nTry 'placardsmith --help'.\n") << args[0];
    }
    EXPECT_EQ(Listing(), std::vector<std::string>{"BULLET.CFG"});
}

// A text file whose name starts with "-": after "--", or as ./-x.
TEST_F(CliTest, DoubleDashEndsTheOptions) {
    WriteFile(dir / "BULLET.CFG", ExampleFile("BULLET.CFG"));
    WriteFile(dir / "-x", "dash\r\n");
    const Outcome dashed = Run({"--", "-x", "Y"});
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
    const std::string madeAfterDashes = MaskedClock(ReadFile(dir / "-xA"));
    EXPECT_NE(madeAfterDashes.find("dash"), std::string::npos);
    for (const char* suffix : {"G", "M", "A"}) fs::remove(dir / (std::string("-x") + suffix));
    const Outcome dotted = RunAsGiven(dir, {"-b", "./-x", "Y"});
    EXPECT_EQ(dotted.exitCode, 0) << dotted.err;
    EXPECT_EQ(MaskedClock(ReadFile(dir / "-xA")), madeAfterDashes);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"-x", "-xA", "-xG", "-xM", "BULLET.CFG"}));
}

// The worked example made in a batch run: the hand-checked files byte for
// byte, and nothing on standard output or error. (An attended run makes the
// same files: e2e_tty_command_line.)
TEST_F(CliTest, BatchMakesTheFilesOfTheExample) {
    WriteFile(dir / "BULLET.CFG", ExampleFile("BULLET.CFG"));
    WriteFile(dir / "BLT", ExampleFile("BLT"));
    const Outcome batch = Run({"BLT", "Y"});
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_EQ(batch.out, "");
    EXPECT_EQ(batch.err, "");
    for (const char* name : {"BLTG", "BLTM", "BLTA"})
        EXPECT_EQ(MaskedClock(ReadFile(dir / name)), ExampleFile(name)) << name;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BLTA", "BLTG", "BLTM", "BULLET.CFG"}));
}

// Standard input and output a terminal that never sends a key: a batch run
// neither reads it, nor changes its mode, nor draws on it, and ends well
// inside the shortest pause of an attended run (the preview's 3 s).
TEST_F(CliTest, BatchLeavesTheTerminalAlone) {
    WriteFile(dir / "BULLET.CFG", ExampleFile("BULLET.CFG"));
    WriteFile(dir / "BLT", ExampleFile("BLT"));
    const auto [master, terminal, before] = OpenPseudoTerminal();
    ASSERT_GE(terminal, 0);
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

TEST_F(CliTest, LongNamesAreUsedWhole) {
    WriteFile(dir / "BULLET.CFG", DosSuffixesConfig());
    const std::string name(76, 'n');
    WriteFile(dir / name, "x\r\n");
    EXPECT_EQ(Run({name}).exitCode, 0);
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BULLET.CFG", name, name + ".ANS", name + ".ASC", name + ".MON"}));
}

}  // namespace
