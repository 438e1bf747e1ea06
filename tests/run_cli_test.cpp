// The program as a script runs it: keys on standard input, files in the
// current folder, exit codes and reports.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <sys/wait.h>
#include <unistd.h>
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

TEST_F(CliTest, MakesTheThreeFilesAndNothingElse) {
    WriteFile(dir / "BULLET.CFG", Config());
    WriteFile(dir / "BLT", "Hello world\r\n");
    const Outcome run = Run({"BLT", "Y"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(Listing(), (std::vector<std::string>{"BLT", "BLTA", "BLTG", "BLTM", "BULLET.CFG"}));
    EXPECT_EQ(ReadFile(dir / "BLTA").substr(ReadFile(dir / "BLTA").size() - 13), "Press a key\r\n");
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
