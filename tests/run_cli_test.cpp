// The program as a script runs it: keys on standard input, files in the
// current folder, exit codes and reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
#include <tuple>
#include <vector>

#include "run_files.h"

namespace {

namespace fs = std::filesystem;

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
    Outcome Run(const std::vector<std::string>& args, const std::string& keys = "$") { return RunIn(dir, args, keys); }

    Outcome RunIn(const fs::path& folder, const std::vector<std::string>& args, const std::string& keys = "$") {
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

TEST_F(CliTest, MakesTheThreeFilesAndNothingElse) {
    WriteFile(dir / "BULLET.CFG", Config());
    WriteFile(dir / "BLT", "Hello world\r\n");
    const Outcome run = Run({"BLT", "Y"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BLTA", "BLTG", "BLTM", "BULLET.CFG"}));
    EXPECT_EQ(ReadFile(dir / "BLTA").substr(ReadFile(dir / "BLTA").size() - 13), "Press a key\r\n");
    EXPECT_EQ(run.err, "") << "no note for a text that fits";
}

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
        "\xE2\x95\x94\xE2\x95\x90\xE2\x95\x97 \xE2\x82\xAC" "5 \xC2\xA9 2026\xE2\x80\xA6\n"
        "\xE2\x86\x90 back\n" +
        std::string(80, 'x') + "\n";
    const std::string dosText =
        "Caf\x82 \"na\x8Bve\" - o TH\r\n"
        "        Indented        text\r\n"
        "\xC9\xCD\xBB EUR5 (C) 2026...\r\n"
        "? back\r\n" +
        std::string(80, 'x') + "\r\n";
    const std::string linuxConfig = "1\n15\n7\n14\nG\nM\nA\n1\nCaf\xC3\xA9 Lumi\xC3\xA8re\nRen\xC3\xA9" "e\nPress a key\n";
    const std::string dosConfig = "1\r\n15\r\n7\r\n14\r\nG\r\nM\r\nA\r\n1\r\nCaf\x82 Lumi\x8Are\r\nRen\x82" "e\r\nPress a key\r\n";
    const fs::path fromLinux = dir / "linux", dos = dir / "dos";
    for (const auto& [folder, text, config] : {std::tuple{fromLinux, linuxText, linuxConfig}, std::tuple{dos, dosText, dosConfig}}) {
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
        "placardsmith: BLT: 1 line is longer than 75 characters and pushes the frame out (line 5)\n";
    EXPECT_EQ(linuxRun.err,
              "placardsmith: BLT: 1 character has no code page 437 form and was written as \"?\" (line 4)\n" + longLine);
    EXPECT_EQ(dosRun.err, longLine) << "a question mark of the text itself is no note";
}

TEST_F(CliTest, VersionAndHelpReadNoConfiguration) {
    const Outcome version = Run({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_EQ(version.out, "Placardsmith v1.1\n");
    const Outcome help = Run({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_NE(help.out.find("Usage: placardsmith"), std::string::npos);
    EXPECT_TRUE(Listing().empty());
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

TEST_F(CliTest, LongPathsAreCutTo79Characters) {
    WriteFile(dir / "BULLET.CFG", Config());
    const std::string name(79, 'n');
    WriteFile(dir / name, "x\r\n");
    // The input named with more than 79 characters is read as its first 79;
    // every output then cuts to the same name: refused, nothing destroyed.
    EXPECT_EQ(Run({name + "extra"}).exitCode, 252);
    EXPECT_EQ(ReadFile(dir / name), "x\r\n");
}

}  // namespace
