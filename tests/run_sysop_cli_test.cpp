// The command line and the messages as a SysOp's scripts and cron meet them:
// options anywhere, -o, --quiet, files that are only readable, and what the
// one line on standard error names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <filesystem>
#include <future>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "example_fixture.h"
#include "messages.h"
#include "run/run.h"
#include "run_files.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

struct Ran {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// How the child ended: its exit code, or 128 + the signal that ended it.
int ExitCodeOf(pid_t child) {
    int status = 0;
    if (waitpid(child, &status, 0) != child) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The program run in folder with the keys on standard input, as root or, with
// unprivileged, as the user 65534 through setpriv from binary (a copy that
// user can reach).
Ran RunIn(const fs::path& folder, const std::vector<std::string>& args, const std::string& keys,
          bool unprivileged = false, const std::string& binary = PLACARDSMITH_BINARY) {
    const fs::path in = folder / ".keys", out = folder / ".out", err = folder / ".err";
    WriteFile(in, keys);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(folder.c_str()) != 0) _exit(120);
        const int i = open(in.c_str(), O_RDONLY), o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600),
                  e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (i < 0 || o < 0 || e < 0) _exit(121);
        dup2(i, 0);
        dup2(o, 1);
        dup2(e, 2);
        std::vector<std::string> words;
        if (unprivileged) words = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        words.push_back(binary);
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        _exit(122);
    }
    const Ran ran{ExitCodeOf(pid), ReadFile(out), ReadFile(err)};
    for (const fs::path& file : {in, out, err}) fs::remove(file);
    return ran;
}

// The host's bytes with each cursor move (ESC [ row ; column H) as one blank.
std::string WithMovesAsBlanks(const std::string& drawn) {
    std::string text;
    for (std::size_t at = 0; at < drawn.size(); ++at) {
        if (drawn.compare(at, 2, "\x1b[") == 0) {
            const std::size_t end = drawn.find_first_not_of("0123456789;", at + 2);
            if (end != std::string::npos && drawn[end] == 'H') {
                text += ' ';
                at = end;
                continue;
            }
        }
        text += drawn[at];
    }
    return text;
}

// The names in a folder, sorted.
std::vector<std::string> Listing(const fs::path& folder) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::ranges::sort(names);
    return names;
}

std::string Config(const std::string& colorSuffix, const std::string& monoSuffix, const std::string& asciiSuffix) {
    return "1\r\n15\r\n7\r\n14\r\n" + colorSuffix + "\r\n" + monoSuffix + "\r\n" + asciiSuffix +
           "\r\n1\r\nTest Board\r\nJane Doe\r\nPress a key\r\n";
}

std::string UsageError(const std::string& fault) { return "placardsmith: " + fault + "\nTry 'placardsmith --help'.\n"; }

class SysopCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshFolder("placard-sysop-");
        WriteFile(dir / "BULLET.CFG", ExampleFile("BULLET.CFG"));
        WriteFile(dir / "BLT", ExampleFile("BLT"));
    }
    void TearDown() override { fs::remove_all(dir); }

    Ran Run(const std::vector<std::string>& args, const std::string& keys = "") { return RunIn(dir, args, keys); }

    // The worked example's three bulletins under base, checked byte for byte.
    void ExpectExampleBulletins(const std::string& base) {
        for (const char* suffix : {"G", "M", "A"})
            EXPECT_EQ(MaskedClock(ReadFile(dir / (base + suffix))), ExampleFile(std::string("BLT") + suffix))
                << base << suffix;
    }

    // Each BULLET.CFG in turn: a batch run of BLT ends with code and says what follows "placardsmith: ".
    void ExpectEachConfigSays(const std::vector<std::pair<std::string, std::string>>& cases, int code) {
        for (const auto& [config, said] : cases) {
            WriteFile(dir / "BULLET.CFG", config);
            const Ran ran = Run({"-b", "BLT"});
            EXPECT_EQ(ran.exitCode, code) << said;
            EXPECT_EQ(ran.err, "placardsmith: " + said);
        }
    }

    fs::path dir;
};

// "placardsmith BLT Y --batch" is "placardsmith --batch BLT Y": it neither
// waits for a "$" nor ends 254, and makes the files of the example.
TEST_F(SysopCliTest, OptionsMayStandAnywhereBeforeTheDoubleDash) {
    const std::vector<std::vector<std::string>> orders = {
        {"BLT", "Y", "--batch"}, {"BLT", "-b", "Y"}, {"--batch", "BLT", "Y"}, {"BLT", "Y", "-q", "-b"}};
    for (const auto& args : orders) {
        const Ran ran = Run(args);
        EXPECT_EQ(ran.exitCode, 0) << args[0] << " " << args[1] << ": " << ran.err;
        EXPECT_EQ(ran.err, "");
        ExpectExampleBulletins("BLT");
        for (const char* suffix : {"G", "M", "A"}) fs::remove(dir / (std::string("BLT") + suffix));
    }
    // After "--" an option's name is a file name, and an option after it an operand.
    WriteFile(dir / "-q", ExampleFile("BLT"));
    const Ran dashed = Run({"-b", "--", "-q", "Y"});
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
    ExpectExampleBulletins("-q");
    // An unknown option after the text file is still one, and nothing is read.
    const Ran unknown = Run({"BLT", "-NEWS"});
    EXPECT_EQ(unknown.exitCode, kExitUsage);
    EXPECT_EQ(unknown.err, UsageError("unknown option '-NEWS' (a file named -NEWS: placardsmith -- -NEWS or "
                                      "placardsmith ./-NEWS)"));
}

// -o BASE in each of its spellings: the example's bulletins, byte for byte,
// under BASE in another folder, and nothing beside the text file.
TEST_F(SysopCliTest, OutputNamesTheBulletinFiles) {
    fs::create_directories(dir / "texts");
    fs::create_directories(dir / "out");
    fs::rename(dir / "BLT", dir / "texts" / "NEWS");
    const std::vector<std::vector<std::string>> spellings = {
        {"-o", "out/X"}, {"-oout/X"}, {"--output", "out/X"}, {"--output=out/X"}};
    for (const auto& spelling : spellings) {
        std::vector<std::string> args = {"--batch", "texts/NEWS"};
        args.insert(args.begin() + 1, spelling.begin(), spelling.end());
        args.push_back("Y");
        const Ran ran = Run(args);
        EXPECT_EQ(ran.exitCode, 0) << spelling[0] << ": " << ran.err;
        ExpectExampleBulletins("out/X");
        EXPECT_EQ(Listing(dir / "texts"), std::vector<std::string>{"NEWS"}) << spelling[0];
        for (const char* suffix : {"G", "M", "A"}) fs::remove(dir / "out" / (std::string("X") + suffix));
    }
    // A base name that starts with "-" is the value of -o all the same.
    EXPECT_EQ(Run({"-b", "texts/NEWS", "Y", "-o", "-x"}).exitCode, 0);
    ExpectExampleBulletins("-x");
}

// The guards hold for the files -o names: one that would land on the text
// file or BULLET.CFG stops the run before any file is made, and a run that
// fails part way leaves the old bulletins as they were.
TEST_F(SysopCliTest, OutputFilesAreGuardedAsEver) {
    WriteFile(dir / "BULLET.CFG", Config("G", "", "A"));
    const Ran onText = Run({"-b", "-o", "BLT", "BLT"});
    EXPECT_EQ(onText.exitCode, kExitFileError);
    EXPECT_EQ(onText.err,
              "placardsmith: BLT: would overwrite the text file BLT (the mono suffix, BULLET.CFG line 6, is empty)\n");
    EXPECT_EQ(ReadFile(dir / "BLT"), ExampleFile("BLT"));
    const Ran onConfig = Run({"-b", "-o", "BULLET.CFG", "BLT"});
    EXPECT_EQ(onConfig.exitCode, kExitFileError);
    EXPECT_EQ(onConfig.err,
              "placardsmith: BULLET.CFG: would overwrite the configuration file BULLET.CFG (the mono suffix, "
              "BULLET.CFG line 6, is empty)\n");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"BLT", "BULLET.CFG"}));

    // The mono file a link to a full disk: the write fails, the new files go.
    WriteFile(dir / "BULLET.CFG", Config("G", "M", "A"));
    WriteFile(dir / "OUTG", "old colour\r\n");
    fs::create_symlink("/dev/full", dir / "OUTM");
    const Ran failed = Run({"-b", "-o", "OUT", "BLT"});
    EXPECT_EQ(failed.exitCode, ENOSPC);
    EXPECT_NE(failed.err.find("OUTM: write failed"), std::string::npos) << failed.err;
    EXPECT_EQ(ReadFile(dir / "OUTG"), "old colour\r\n");
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"BLT", "BULLET.CFG", "OUTG", "OUTM"}));
}

TEST_F(SysopCliTest, OutputThatCannotBeUsedIsAUsageError) {
    WriteFile(dir / "BULLET.CFG", "x\r\n");  // would end a run that read it with 253
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{"--batch", "BLT", "-o"}, "-o needs the base name of the bulletin files after it"},
        {{"BLT", "--output"}, "--output needs the base name of the bulletin files after it"},
        {{"--view", "-o", "X", "BLT"}, "--output cannot be used with --view, which makes no bulletin files"},
        {{"--check", "-o", "X", "BLT"}, "--output cannot be used with --check, which makes no bulletin files"},
        {{"-o", "X"}, "--output needs the name of a text file"},
        {{"BLT", "-c"}, "-c needs the name of the configuration file after it"},
        {{"--config=", "BLT"}, "--config needs the name of the configuration file after it"},
        {{"-c", "", "BLT"}, "-c needs the name of the configuration file after it"},
        {{"-c", "BULLET.CFG", "--view", "BLT"}, "--config cannot be used with --view, which reads no configuration"},
        {{"--date-format", "DD/MM/YYYY", "BLT"},
         "--date-format: \"DD/MM/YYYY\" is not a date form; it must be MM-DD-YYYY (the default), DD-MM-YYYY, "
         "YYYY-MM-DD or DD.MM.YYYY"},
        {{"--date-format="},
         "--date-format: \"\" is not a date form; it must be MM-DD-YYYY (the default), DD-MM-YYYY, "
         "YYYY-MM-DD or DD.MM.YYYY"},
        {{"BLT", "--date-format"}, "--date-format needs a date form after it"},
        {{"--view", "--date-format=YYYY-MM-DD", "BLT"},
         "--date-format cannot be used with --view, which makes no bulletin files"},
        {{"--check", "--date-format=YYYY-MM-DD", "BLT"},
         "--date-format cannot be used with --check, which makes no bulletin files"},
        {{"--view", "--sauce", "BLT"}, "--sauce cannot be used with --view, which makes no bulletin files"},
        {{"--html", "--check", "BLT"}, "--html cannot be used with --check, which makes no bulletin files"},
        {{"--view", "BLT", "--png"}, "--png cannot be used with --view, which makes no bulletin files"},
        {{"-w", "--view", "BLT"}, "--wrap cannot be used with --view, which makes no bulletin files"},
        {{"--check", "--wrap", "BLT"}, "--wrap cannot be used with --check, which makes no bulletin files"},
    };
    for (const auto& [args, fault] : cases) {
        const Ran ran = Run(args);
        EXPECT_EQ(ran.exitCode, kExitUsage) << fault;
        EXPECT_EQ(ran.out, "");
        EXPECT_EQ(ran.err, UsageError(fault));
    }
    EXPECT_EQ(Listing(dir), (std::vector<std::string>{"BLT", "BULLET.CFG"}));
}

// A nightly run from another folder: -c names the configuration, which is
// read in place of the current folder's, and the bulletins are the example's.
TEST_F(SysopCliTest, ConfigNamesTheFileReadFromAnotherFolder) {
    fs::create_directories(dir / "bbs" / "cfg");
    fs::rename(dir / "BULLET.CFG", dir / "bbs" / "cfg" / "NEWS.CFG");
    WriteFile(dir / "BULLET.CFG", "x\r\n");  // would end a run that read it with 253
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-b", "-c", (dir / "bbs/cfg/NEWS.CFG").string(), "BLT", "Y"},
          std::vector<std::string>{"-b", "BLT", "Y", "--config=bbs/cfg/NEWS.CFG"}}) {
        const Ran ran = Run(args);
        EXPECT_EQ(ran.exitCode, 0) << ran.err;
        EXPECT_EQ(ran.err, "");
        ExpectExampleBulletins("BLT");
    }
}

// --date-format: the title row of each of the three files holds today's
// date in the form, where the default form stands, and nothing else of the
// bulletins changes.
TEST_F(SysopCliTest, EachDateFormIsTheTitleRowsDateInAllThreeFiles) {
    struct Case {
        const char* form;
        const char* strftime;
    };
    for (const Case& test : {Case{"MM-DD-YYYY", "%m-%d-%Y"}, Case{"DD-MM-YYYY", "%d-%m-%Y"},
                             Case{"YYYY-MM-DD", "%Y-%m-%d"}, Case{"DD.MM.YYYY", "%d.%m.%Y"}}) {
        SCOPED_TRACE(test.form);
        const auto today = [&] {
            const std::time_t now = std::time(nullptr);
            std::tm local{};
            localtime_r(&now, &local);
            char text[16];
            return std::string(text, std::strftime(text, sizeof text, test.strftime, &local));
        };
        const std::string before = today();
        const Ran ran = Run({"-b", "--date-format", test.form, "BLT", "Y"});
        const std::string after = today();
        ASSERT_EQ(ran.exitCode, 0) << ran.err;
        for (const char* name : {"BLTG", "BLTM", "BLTA"}) {
            std::string bulletin = ReadFile(dir / name);
            const std::size_t at = FindShape(bulletin, test.form);
            ASSERT_NE(at, std::string::npos) << name;
            const std::string date = bulletin.substr(at, 10);
            EXPECT_TRUE(date == before || date == after) << name << ": " << date;
            // Where the default form stands: in the title row, the second.
            EXPECT_EQ(RowsOf(bulletin)[1].find(date), RowsOf(ExampleFile(name))[1].find(kMaskedDate)) << name;
            EXPECT_EQ(MaskedClock(bulletin.replace(at, 10, kMaskedDate)), ExampleFile(name)) << name;
        }
    }
}

// Options given without a text file go with the dialogue's job: the
// configuration -c names and the date form.
TEST_F(SysopCliTest, OptionsWithoutATextFileGoWithTheDialogue) {
    fs::create_directory(dir / "cfg");
    fs::rename(dir / "BULLET.CFG", dir / "cfg" / "NEWS.CFG");
    WriteFile(dir / "BULLET.CFG", "x\r\n");  // would end a run that read it with 253
    const Ran ran = Run({"-c", "cfg/NEWS.CFG", "--date-format", "YYYY-MM-DD"}, "$BLT\rNEWS\ryy");
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    for (const char* suffix : {"G", "M", "A"}) {
        std::string bulletin = ReadFile(dir / (std::string("NEWS") + suffix));
        const std::size_t at = FindShape(bulletin, "YYYY-MM-DD");
        ASSERT_NE(at, std::string::npos) << suffix;
        EXPECT_EQ(MaskedClock(bulletin.replace(at, 10, kMaskedDate)), ExampleFile(std::string("BLT") + suffix));
    }
}

// Attended in a terminal, the finish screen names the base -o gave.
TEST_F(SysopCliTest, TheFinishScreenNamesTheOutputBase) {
    fs::create_directory(dir / "out");
    int terminal = -1;
    const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(120);
        execl(PLACARDSMITH_BINARY, PLACARDSMITH_BINARY, "-o", "out/X", "BLT", "Y", static_cast<char*>(nullptr));
        _exit(122);
    }
    // The "$" only once it is asked for: keys typed during the title do not count.
    std::string drawn;
    bool answered = false;
    char buffer[65536];
    for (pollfd ready{terminal, POLLIN, 0}; poll(&ready, 1, 20000) > 0;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0) break;
        drawn.append(buffer, static_cast<std::size_t>(got));
        if (!answered && drawn.find("to continue") != std::string::npos) answered = write(terminal, "$", 1) == 1;
    }
    close(terminal);
    EXPECT_EQ(ExitCodeOf(pid), 0);
    // The host is drawn with the cursor moved over blanks.
    EXPECT_NE(WithMovesAsBlanks(drawn).find("out/X Files made!"), std::string::npos);
    ExpectExampleBulletins("out/X");
}

// The job of -o: the text file read from its own name, the bulletin files
// and the finish screen's name the base.
TEST(JobFromArgumentsOutput, BaseNameIsTheOutputAndTheTextStaysTheOperand) {
    BulletinConfig config;
    config.colorSuffix = ".ANS";
    config.monoSuffix = ".MON";
    config.asciiSuffix = ".ASC";
    const BulletinJob job = JobFromArguments("texts/NEWS", "Y", config, "out/X");
    EXPECT_EQ(job.inputPath, Str255("texts/NEWS"));
    EXPECT_EQ(job.baseName, Str255("out/X"));
    EXPECT_EQ(job.colorPath, Str255("out/X.ANS"));
    EXPECT_EQ(job.monoPath, Str255("out/X.MON"));
    EXPECT_EQ(job.asciiPath, Str255("out/X.ASC"));
    EXPECT_TRUE(job.scrollStop);
    EXPECT_EQ(job.overlongName, "");
    const std::string longBase(256, 'b');
    EXPECT_EQ(JobFromArguments("NEWS", "", config, longBase).overlongName, longBase);
}

// A text with a character code page 437 lacks, a line that pushes the frame
// out and one cut at 255 characters: the notes name each; --quiet says
// nothing on success and the files are the same; a failure still has its line.
TEST_F(SysopCliTest, QuietLeavesOutTheNotesButNotTheFailures) {
    const std::string text = "Hello \xF0\x9F\x98\x80\n" + std::string(80, 'w') + "\nshort\n" + std::string(255, 'f') +
                             "\n" + std::string(300, 'c') + "\n" + std::string(256, 'e') + "\n";
    WriteFile(dir / "BLT", text);
    const Ran noted = Run({"-b", "BLT"});
    ASSERT_EQ(noted.exitCode, 0) << noted.err;
    EXPECT_EQ(noted.err,
              "placardsmith: BLT: 1 character has no code page 437 form and was written as \"?\" (line 1)\n"
              "placardsmith: BLT: 2 lines are longer than 75 characters and push the frame out (lines 2, 4); --wrap "
              "flows them into the frame\n"
              "placardsmith: BLT: 2 lines are longer than 255 characters and were cut (lines 5, 6); --wrap flows them "
              "into the frame\n");
    std::vector<std::string> made;
    for (const char* name : {"BLTG", "BLTM", "BLTA"}) made.push_back(MaskedClock(ReadFile(dir / name)));
    for (const std::string quiet : {"-q", "--quiet"}) {
        const Ran ran = Run({quiet, "-b", "BLT"});
        EXPECT_EQ(ran.exitCode, 0) << quiet;
        EXPECT_EQ(ran.err, "") << quiet;
        EXPECT_EQ(ran.out, "") << quiet;
        std::size_t index = 0;
        for (const char* name : {"BLTG", "BLTM", "BLTA"}) EXPECT_EQ(MaskedClock(ReadFile(dir / name)), made[index++]);
    }
    const Ran missing = Run({"-q", "-b", "NOPE"});
    EXPECT_EQ(missing.exitCode, kExitFileError);
    EXPECT_EQ(missing.err, "placardsmith: NOPE: cannot be opened: No such file or directory\n");
}

// The cut row is the line's first 255 characters, and one cut line alone is
// named in the singular.
TEST_F(SysopCliTest, ACutLineIsNamedWithItsNumber) {
    WriteFile(dir / "BLT", "one\r\n\r\n\r\n\r\n\r\n\r\n" + std::string(255, 'k') + std::string(45, 'z') + "\r\n");
    const Ran ran = Run({"-b", "BLT"});
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    EXPECT_EQ(ran.err,
              "placardsmith: BLT: 1 line is longer than 255 characters and was cut (line 7); --wrap flows it into the "
              "frame\n");
    const std::string plain = ReadFile(dir / "BLTA");
    EXPECT_EQ(plain.find('z'), std::string::npos);
}

// BULLET.CFG and the text file, owned by root and readable by all, are read
// by an unprivileged user whatever their mode; one that user may not read
// gives the system's reason. The files are made in a folder the user owns.
class UnprivilegedTest : public SysopCliTest {
protected:
    void SetUp() override {
        SysopCliTest::SetUp();
        binary = dir / "bin" / "placardsmith";
        fs::create_directory(dir / "bin");
        fs::copy_file(PLACARDSMITH_BINARY, binary);
        fs::permissions(binary, fs::perms(0755));
        work = dir / "work";
        fs::create_directory(work);
        ASSERT_EQ(chown(work.c_str(), kNobody, kNobody), 0);
        WriteFile(work / "BULLET.CFG", ExampleFile("BULLET.CFG"));
        WriteFile(work / "BLT", ExampleFile("BLT"));
    }
    Ran RunAsNobody(const std::vector<std::string>& args, const std::string& keys = "") {
        return RunIn(work, args, keys, true, binary);
    }
    void SetMode(const char* name, unsigned mode) { fs::permissions(work / name, fs::perms(mode)); }

    fs::path binary;
    fs::path work;
};

TEST_F(UnprivilegedTest, ReadableFilesAreReadWhateverTheirOwnerAndMode) {
    for (const unsigned mode : {0644u, 0404u}) {
        SetMode("BULLET.CFG", mode);
        SetMode("BLT", mode);
        const Ran batch = RunAsNobody({"-b", "BLT", "Y"});
        EXPECT_EQ(batch.exitCode, 0) << std::oct << mode << ": " << batch.err;
        EXPECT_EQ(batch.err, "");
    }
    // The dialogue checks the text file it asks for the same way: the text
    // file, the bulletin name, the scroll stop, the confirmation and, the
    // files being there now, the overwrite.
    const Ran dialogue = RunAsNobody({}, "$BLT\rNEWS\ryyy");
    EXPECT_EQ(dialogue.exitCode, 0) << dialogue.err;
    EXPECT_EQ(dialogue.err, "");
    for (const char* suffix : {"G", "M", "A"})
        EXPECT_EQ(MaskedClock(ReadFile(work / (std::string("NEWS") + suffix))),
                  ExampleFile(std::string("BLT") + suffix));
}

// (A dialogue's unreadable text file is e2e_faults' dialogue_unreadable_text.)
TEST_F(UnprivilegedTest, AnUnreadableConfigurationGivesTheSystemsReason) {
    SetMode("BULLET.CFG", 0200);
    const Ran config = RunAsNobody({"-b", "BLT"});
    EXPECT_EQ(config.exitCode, kExitFileError);
    EXPECT_EQ(config.err, "placardsmith: BULLET.CFG: cannot be opened: Permission denied\n");
    EXPECT_EQ(Listing(work), (std::vector<std::string>{"BLT", "BULLET.CFG"}));
}

// A short BULLET.CFG says where it ended; a line that is there but empty
// says so as ever.
TEST_F(SysopCliTest, AConfigurationThatEndsEarlySaysWhere) {
    const std::string rule =
        ": it must be a number from 0 to 4, leading blanks and a sign allowed, decimal or $ and hexadecimal, "
        "nothing after it\n";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"1\r\n15\r\n7\r\n14\r\n",
         "BULLET.CFG: the file ends after line 4, so line 8, the border style, is missing" + rule},
        {"1\n15\n7\n14\nG\nM\nA",
         "BULLET.CFG: the file ends after line 7, so line 8, the border style, is missing" + rule},
        {"1\r\n15\r\n7\r\n14\r\nG\r\nM\r\nA\r\n\r\n", "BULLET.CFG: line 8, the border style, \"\" is empty" + rule},
        {"",
         "BULLET.CFG: the file is empty, so line 1, the background colour, is missing: it must be a number from 0 to "
         "7, "
         "leading blanks and a sign allowed, decimal or $ and hexadecimal, nothing after it\n"},
    };
    ExpectEachConfigSays(cases, kExitConfigError);
}

// A collision that an empty suffix or two equal ones make names the line of
// BULLET.CFG; one that a name alone makes names none.
TEST_F(SysopCliTest, ACollisionOfSuffixesNamesTheirLines) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {Config("", "M", "A"),
         "BLT: would overwrite the text file BLT (the colour suffix, BULLET.CFG line 5, is empty)\n"},
        {Config("G", "M", ""),
         "BLT: would overwrite the text file BLT (the plain suffix, BULLET.CFG line 7, is empty)\n"},
        {Config("X", "X", "A"),
         "BLTX: would overwrite the bulletin file BLTX (the mono suffix, BULLET.CFG line 6, "
         "is the same as the colour suffix, line 5)\n"},
        {Config("G", "M", "G"),
         "BLTG: would overwrite the bulletin file BLTG (the plain suffix, BULLET.CFG line 7, "
         "is the same as the colour suffix, line 5)\n"},
    };
    ExpectEachConfigSays(cases, kExitFileError);
    WriteFile(dir / "BULLET.CFG", Config("G", "M", "A"));
    WriteFile(dir / "BULLET.CF", "x\r\n");
    EXPECT_EQ(Run({"-b", "BULLET.CF"}).err,
              "placardsmith: BULLET.CFG: would overwrite the configuration file BULLET.CFG\n");
}

// When the keys run out, the line says what was awaited.
struct KeysCase {
    std::vector<std::string> args;
    std::string keys;
    std::string awaited;
};

// Each wait comes after the title's pause, so the three runs go at once,
// each in a folder of its own.
TEST_F(SysopCliTest, KeysThatRunOutSayWhatWasAwaited) {
    const KeysCase cases[] = {{{"BLT"}, "", "\"$\""}, {{}, "$BLT\r", "a typed line"}, {{}, "$BLT\rNEWS\r", "Y or N"}};
    std::vector<std::future<Ran>> runs;
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const fs::path folder = dir / ("wait" + std::to_string(index));
        fs::create_directory(folder);
        fs::copy_file(dir / "BULLET.CFG", folder / "BULLET.CFG");
        fs::copy_file(dir / "BLT", folder / "BLT");
        runs.push_back(std::async(std::launch::async,
                                  [folder, &run = cases[index]] { return RunIn(folder, run.args, run.keys); }));
    }
    for (std::size_t index = 0; index < std::size(cases); ++index) {
        const Ran ran = runs[index].get();
        EXPECT_EQ(ran.exitCode, kExitKeyboardEnded) << cases[index].awaited;
        EXPECT_EQ(ran.err,
                  "placardsmith: the keyboard input has ended while waiting for " + cases[index].awaited + "\n");
    }
}

// The viewer's pause between pages waits for any key.
TEST(KeyboardEndedMessage, NamesEachWait) {
    EXPECT_EQ(KeyboardEndedMessage(AwaitedKey::AnyKey), "the keyboard input has ended while waiting for a key");
    EXPECT_EQ(KeyboardEndedMessage(AwaitedKey::Dollar), "the keyboard input has ended while waiting for \"$\"");
}

}  // namespace
