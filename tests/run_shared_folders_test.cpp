// Bulletin files in a board's shared folders: runs at the same time, a run
// suspended and continued, sticky and foreign-owned folders and files, links
// planted by another user, names no file can have, and the leftovers of
// killed runs. The program runs as root or as nobody, from a copy of its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <grp.h>
#include <map>
#include <set>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "run_files.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr uid_t kRoot = 0;
constexpr uid_t kNobody = 65534;
constexpr uid_t kOtherUser = 4242;  // a user with no name, neither root nor nobody
constexpr int kFileError = 252;

std::string Config(const std::string& board = "Test Board", const std::string& colorSuffix = "G",
                   const std::string& monoSuffix = "M", const std::string& asciiSuffix = "A") {
    return "1\r\n15\r\n7\r\n14\r\n" + colorSuffix + "\r\n" + monoSuffix + "\r\n" + asciiSuffix + "\r\n1\r\n" + board +
           "\r\nJane Doe\r\nPress a key\r\n";
}

std::string Lines(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) text += "line " + std::to_string(i) + " of the text\r\n";
    return text;
}

// The last row of a bulletin without the scroll stop, in border style 1: the
// banner tab's bottom edge under the frame.
std::string UnderBannerRow() { return std::string(31, ' ') + "\xC8" + std::string(17, '\xCD') + "\xBC\r\n"; }

bool IsWholeBulletin(const std::string& bytes) {
    return bytes.size() > UnderBannerRow().size() && bytes.ends_with(UnderBannerRow());
}

struct Outcome {
    int exitCode = -1;
    std::string err;
};

int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

void Own(const fs::path& path, uid_t user, mode_t mode) {
    ASSERT_EQ(lchown(path.c_str(), user, user), 0) << path;
    if (!fs::is_symlink(path)) {
        ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
    }
}

void Link(const std::string& target, const fs::path& link, uid_t owner) {
    fs::create_symlink(target, link);
    ASSERT_EQ(lchown(link.c_str(), owner, owner), 0);
}

ino_t InodeOf(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

uid_t OwnerOf(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_uid : static_cast<uid_t>(-1);
}

// The names in a folder that begin as the program's new files do.
std::vector<std::string> NewFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".placardsmith-")) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

class SharedFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (geteuid() != kRoot) GTEST_SKIP() << "runs the program as other users: needs root";
        char name[] = "/tmp/placard-shared-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        top = name;
        ASSERT_EQ(chmod(top.c_str(), 0755), 0);
        binary = top / "placardsmith";
        fs::copy_file(PLACARDSMITH_BINARY, binary);
        ASSERT_EQ(chmod(binary.c_str(), 0755), 0);
    }
    void TearDown() override {
        if (!top.empty()) fs::remove_all(top);
    }

    // A folder of the test's, owned by user with the mode given.
    fs::path Folder(const std::string& name, uid_t user = kRoot, mode_t mode = 0755) {
        const fs::path folder = top / name;
        fs::create_directories(folder);
        Own(folder, user, mode);
        return folder;
    }

    // A batch run in folder as user, started; its standard error goes to a file of its own.
    pid_t Start(const fs::path& folder, const std::vector<std::string>& args, uid_t user) {
        const fs::path err = top / ("err-" + std::to_string(++runs));
        const pid_t pid = fork();
        if (pid == 0) {
            // A group of its own, so that a stop signal is not discarded as for an orphaned group.
            setpgid(0, 0);
            const int in = open("/dev/null", O_RDONLY), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            if (in < 0 || e < 0 || chdir(folder.c_str()) != 0) _exit(120);
            dup2(in, 0);
            dup2(in, 1);
            dup2(e, 2);
            if (user != kRoot && (setgroups(0, nullptr) != 0 || setgid(user) != 0 || setuid(user) != 0)) _exit(121);
            std::vector<char*> argv{const_cast<char*>(binary.c_str()), const_cast<char*>("--batch")};
            for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(binary.c_str(), argv.data());
            _exit(122);
        }
        errs[pid] = err;
        return pid;
    }

    Outcome Wait(pid_t pid) {
        int status = 0;
        waitpid(pid, &status, 0);
        return {ExitCodeOf(status), ReadFile(errs[pid])};
    }

    Outcome Run(const fs::path& folder, const std::vector<std::string>& args, uid_t user) {
        return Wait(Start(folder, args, user));
    }

    fs::path top;
    fs::path binary;
    int runs = 0;
    std::map<pid_t, fs::path> errs;
};

// Waits until the condition holds, for at most ten seconds.
template <typename Condition>
bool Eventually(Condition condition) {
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > until) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// A text that arrives through a named pipe: the run has made its files and
// waits for the rest of the text for as long as the test holds the pipe.
struct PipedText {
    fs::path path;
    int fd = -1;
};

PipedText MakePipe(const fs::path& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0644), 0);
    return {path};
}

// Opens the pipe's writing end once the run has opened its reading end, and
// sends the lines.
void Feed(PipedText& text, const std::string& bytes) {
    if (text.fd < 0) {
        ASSERT_TRUE(
            Eventually([&] { return (text.fd = open(text.path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC)) >= 0; }));
        ASSERT_EQ(fcntl(text.fd, F_SETFL, 0), 0);
    }
    ASSERT_EQ(write(text.fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

void EndText(PipedText& text) {
    close(text.fd);
    text.fd = -1;
}

// Runs at once on the same bulletins: each run's folder has its own
// BULLET.CFG, whose board name says which run it is, and links (root's) that
// lead its bulletin names into the one shared folder. Every run ends 0, and
// after every round the three files are one run's whole set.
TEST_F(SharedFolderTest, RunsAtOnceEachPublishAWholeSetOfTheirOwn) {
    constexpr int kRuns = 8;
    constexpr int kRounds = 6;
    const fs::path shared = Folder("shared");
    WriteFile(top / "NEWS", Lines(20000));
    std::vector<fs::path> folders;
    for (int run = 0; run < kRuns; ++run) {
        folders.push_back(Folder("run" + std::to_string(run)));
        Link("../NEWS", folders.back() / "NEWS", kRoot);
        for (const char* suffix : {"G", "M", "A"})
            Link("../shared/NEWS" + std::string(suffix), folders.back() / ("NEWS" + std::string(suffix)), kRoot);
    }
    for (int round = 0; round < kRounds; ++round) {
        for (int run = 0; run < kRuns; ++run)
            WriteFile(folders[run] / "BULLET.CFG",
                      Config("Board " + std::to_string(round) + "." + std::to_string(run)));
        std::vector<pid_t> pids;
        for (int run = 0; run < kRuns; ++run) {
            pids.push_back(Start(folders[run], {"NEWS"}, kRoot));
            std::this_thread::sleep_for(2ms);
        }
        for (const pid_t pid : pids) {
            const Outcome outcome = Wait(pid);
            EXPECT_EQ(outcome.exitCode, 0) << "round " << round << ": " << outcome.err;
        }
        std::set<std::string> boards;
        for (const char* suffix : {"G", "M", "A"}) {
            const std::string bulletin = ReadFile(shared / ("NEWS" + std::string(suffix)));
            EXPECT_TRUE(IsWholeBulletin(bulletin)) << "round " << round << ", NEWS" << suffix;
            // "Board R.I", as the title row names it: the round and the run.
            const std::size_t at = bulletin.find("Board " + std::to_string(round) + ".");
            ASSERT_NE(at, std::string::npos) << "round " << round << ", NEWS" << suffix;
            const std::size_t run = bulletin.find('.', at) + 1;
            boards.insert(bulletin.substr(at, bulletin.find_first_not_of("0123456789", run) - at));
        }
        EXPECT_EQ(boards.size(), 1u) << "round " << round << ": a set mixed from runs " << *boards.begin() << ", "
                                     << *boards.rbegin();
        EXPECT_EQ(NewFiles(shared), std::vector<std::string>{}) << "round " << round;
    }
}

// Suspended (Ctrl-Z, or SIGSTOP) while its files are being written and then
// continued, a run keeps them and publishes.
class SuspendTest : public SharedFolderTest, public ::testing::WithParamInterface<int> {};

TEST_P(SuspendTest, ASuspendedRunGoesOnAfterItIsContinued) {
    const fs::path folder = Folder("board");
    WriteFile(folder / "BULLET.CFG", Config());
    PipedText text = MakePipe(folder / "NEWS");
    const pid_t pid = Start(folder, {"NEWS"}, kRoot);
    Feed(text, Lines(10));
    ASSERT_TRUE(Eventually([&] { return NewFiles(folder).size() == 3; }));
    const std::vector<std::string> made = NewFiles(folder);
    ASSERT_EQ(kill(pid, GetParam()), 0);
    int status = 0;
    ASSERT_TRUE(Eventually([&] { return waitpid(pid, &status, WUNTRACED | WNOHANG) == pid; }));
    ASSERT_TRUE(WIFSTOPPED(status));
    EXPECT_EQ(NewFiles(folder), made) << "the suspended run's files were removed";
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    Feed(text, Lines(20));
    EndText(text);
    const Outcome outcome = Wait(pid);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    for (const char* name : {"NEWSG", "NEWSM", "NEWSA"}) {
        EXPECT_TRUE(IsWholeBulletin(ReadFile(folder / name))) << name;
        EXPECT_NE(ReadFile(folder / name).find("line 19 of the text"), std::string::npos) << name;
    }
    EXPECT_EQ(NewFiles(folder), std::vector<std::string>{});
}

// A suspended run that is then ended (kill, then continued, as the shell's
// kill %1 does) removes its new files and leaves the old bulletins.
TEST_F(SharedFolderTest, ASuspendedRunThatIsEndedLeavesTheOldBulletins) {
    const fs::path folder = Folder("board");
    WriteFile(folder / "BULLET.CFG", Config());
    for (const char* name : {"NEWSG", "NEWSM", "NEWSA"}) WriteFile(folder / name, "the old bulletin\r\n");
    PipedText text = MakePipe(folder / "NEWS");
    const pid_t pid = Start(folder, {"NEWS"}, kRoot);
    Feed(text, Lines(10));
    ASSERT_TRUE(Eventually([&] { return NewFiles(folder).size() == 3; }));
    ASSERT_EQ(kill(pid, SIGTSTP), 0);
    int status = 0;
    ASSERT_TRUE(Eventually([&] { return waitpid(pid, &status, WUNTRACED | WNOHANG) == pid; }));
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    ASSERT_EQ(kill(pid, SIGCONT), 0);
    EXPECT_EQ(Wait(pid).exitCode, 128 + SIGTERM);
    EndText(text);
    for (const char* name : {"NEWSG", "NEWSM", "NEWSA"}) EXPECT_EQ(ReadFile(folder / name), "the old bulletin\r\n");
    EXPECT_EQ(NewFiles(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(StopSignals, SuspendTest, ::testing::Values(SIGTSTP, SIGSTOP),
                         [](const auto& info) { return info.param == SIGTSTP ? "TSTP" : "STOP"; });

// A sticky folder that everyone may write, run by nobody: a bulletin of
// another user's that nobody may write but not rename over is rewritten in
// place, the others replaced; the whole set is published either way.
struct StickyCase {
    const char* name;
    std::array<uid_t, 3> owners;  // of NEWSG, NEWSM, NEWSA
};

void PrintTo(const StickyCase& given, std::ostream* out) { *out << given.name; }

class StickyFolderTest : public SharedFolderTest, public ::testing::WithParamInterface<StickyCase> {};

TEST_P(StickyFolderTest, PublishesTheWholeSet) {
    const fs::path folder = Folder("board", kRoot, 01777);
    WriteFile(folder / "BULLET.CFG", Config());
    WriteFile(folder / "NEWS", Lines(3));
    Own(folder / "BULLET.CFG", kNobody, 0644);
    Own(folder / "NEWS", kNobody, 0644);
    const std::array<const char*, 3> names = {"NEWSG", "NEWSM", "NEWSA"};
    std::array<ino_t, 3> inodes{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        WriteFile(folder / names[i], "the old bulletin\r\n");
        Own(folder / names[i], GetParam().owners[i], 0666);
        inodes[i] = InodeOf(folder / names[i]);
    }
    const Outcome outcome = Run(folder, {"NEWS"}, kNobody);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    for (std::size_t i = 0; i < names.size(); ++i) {
        EXPECT_TRUE(IsWholeBulletin(ReadFile(folder / names[i]))) << names[i];
        if (GetParam().owners[i] == kNobody) continue;
        EXPECT_EQ(InodeOf(folder / names[i]), inodes[i]) << names[i] << " was not rewritten in place";
        EXPECT_EQ(OwnerOf(folder / names[i]), GetParam().owners[i]) << names[i];
    }
    EXPECT_EQ(NewFiles(folder), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Owners, StickyFolderTest,
                         ::testing::Values(StickyCase{"OneOfAnotherUser", {kNobody, kOtherUser, kNobody}},
                                           StickyCase{"AllOfAnotherUser", {kOtherUser, kOtherUser, kOtherUser}}),
                         [](const auto& info) { return info.param.name; });

// A folder that refuses new files, with bulletins the run may write: nothing
// is written into them until their new contents are complete, so a run ended
// while it reads the text leaves them whole.
TEST_F(SharedFolderTest, InPlaceBulletinsStayWholeUntilTheirNewContentsAre) {
    const fs::path folder = Folder("board");
    WriteFile(folder / "BULLET.CFG", Config());
    Own(folder / "BULLET.CFG", kNobody, 0644);
    for (const char* name : {"NEWSG", "NEWSM", "NEWSA"}) {
        WriteFile(folder / name, "the old bulletin\r\n");
        Own(folder / name, kNobody, 0644);
    }
    PipedText text = MakePipe(folder / "NEWS");
    const pid_t pid = Start(folder, {"NEWS"}, kNobody);
    Feed(text, Lines(10));
    // The run has its bulletins open once it holds its descriptors for them.
    const auto opened = [&] {
        int bulletins = 0;
        std::error_code ignored;
        for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ignored)) {
            const std::string target = fs::read_symlink(fd.path(), ignored).filename();
            bulletins += target == "NEWSG" || target == "NEWSM" || target == "NEWSA";
        }
        return bulletins == 3;
    };
    ASSERT_TRUE(Eventually(opened));
    for (const char* name : {"NEWSG", "NEWSM", "NEWSA"})
        EXPECT_EQ(ReadFile(folder / name), "the old bulletin\r\n") << name << " while the run reads the text";
    ASSERT_EQ(kill(pid, SIGTERM), 0);
    EndText(text);
    EXPECT_EQ(Wait(pid).exitCode, 128 + SIGTERM);
    for (const char* name : {"NEWSG", "NEWSM", "NEWSA"})
        EXPECT_EQ(ReadFile(folder / name), "the old bulletin\r\n") << name << " after the run ended";
}

// Links on the way from a bulletin name to its file: followed when they are
// the running user's or root's, otherwise refused with one line, before any
// file is touched.
struct LinkCase {
    const char* name;
    uid_t runner;
    std::vector<std::pair<std::string, uid_t>> links;  // "LINK>TARGET" and its owner, in the board folder
    std::string bulletinName;                          // the job's name, as its text is named
    std::string refusedLink;                           // empty when the run goes through
};

void PrintTo(const LinkCase& given, std::ostream* out) { *out << given.name; }

class LinkTest : public SharedFolderTest, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(LinkTest, FollowsOnlyTheRunnersAndRootsLinks) {
    const LinkCase& given = GetParam();
    const fs::path folder = Folder("board", given.runner);
    const fs::path elsewhere = Folder("elsewhere", given.runner);
    const fs::path sub = Folder("board/real", given.runner);
    WriteFile(folder / "BULLET.CFG", Config());
    WriteFile(folder / "NEWS", Lines(3));
    WriteFile(sub / "NEWS", Lines(3));
    // What a planted link would turn the run against.
    WriteFile(elsewhere / "PRECIOUS", "precious\n");
    for (const fs::path& path : {folder / "BULLET.CFG", folder / "NEWS", sub / "NEWS", elsewhere / "PRECIOUS"})
        Own(path, given.runner, 0644);
    for (const auto& [link, owner] : given.links) {
        const std::size_t arrow = link.find('>');
        Link(link.substr(arrow + 1), folder / link.substr(0, arrow), owner);
    }
    const Outcome outcome = Run(folder, {given.bulletinName}, given.runner);
    if (given.refusedLink.empty()) {
        EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
        EXPECT_TRUE(IsWholeBulletin(ReadFile(elsewhere / "PRECIOUS")));
        EXPECT_TRUE(fs::is_symlink(folder / (given.bulletinName + "G")));
        return;
    }
    EXPECT_EQ(outcome.exitCode, kFileError);
    const std::string runnerName = given.runner == kRoot ? "root" : "nobody";
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_TRUE(outcome.err.starts_with("placardsmith: " + given.bulletinName + "G: the symbolic link " +
                                        given.refusedLink + " belongs to "))
        << outcome.err;
    EXPECT_NE(outcome.err.find("chown -h " + runnerName + " " + given.refusedLink + "\n"), std::string::npos)
        << outcome.err;
    EXPECT_EQ(ReadFile(elsewhere / "PRECIOUS"), "precious\n");
    EXPECT_FALSE(fs::exists(folder / (given.bulletinName + "M")));
    EXPECT_EQ(NewFiles(folder), std::vector<std::string>{});
    EXPECT_EQ(NewFiles(elsewhere), std::vector<std::string>{});
}

const std::string kToPrecious = "NEWSG>../elsewhere/PRECIOUS";

INSTANTIATE_TEST_SUITE_P(Owners, LinkTest,
                         ::testing::Values(
                             // Root's crontab in a folder the BBS's user may write, and that user's link.
                             LinkCase{"RootRunAnotherUsersLink", kRoot, {{kToPrecious, kNobody}}, "NEWS", "NEWSG"},
                             LinkCase{"AnotherUsersLink", kNobody, {{kToPrecious, kOtherUser}}, "NEWS", "NEWSG"},
                             LinkCase{"AnotherUsersLinkFurtherOn",
                                      kNobody,
                                      {{"NEWSG>HOP", kNobody}, {"HOP>../elsewhere/PRECIOUS", kOtherUser}},
                                      "NEWS",
                                      "HOP"},
                             LinkCase{"AnotherUsersFolderLink",
                                      kNobody,
                                      {{"real/NEWSG>../sub/PRECIOUS", kNobody}, {"sub>../elsewhere", kOtherUser}},
                                      "real/NEWS",
                                      "real/../sub"},
                             LinkCase{"TheRunnersOwnLink", kNobody, {{kToPrecious, kNobody}}, "NEWS", ""},
                             LinkCase{"RootsLink", kNobody, {{kToPrecious, kRoot}}, "NEWS", ""},
                             LinkCase{"RootsOwnLinkInRootsRun", kRoot, {{kToPrecious, kRoot}}, "NEWS", ""}),
                         [](const auto& info) { return info.param.name; });

// The text file by another user's link: in root's run it could show any
// file in a bulletin, so it is refused the same way, before any file is made.
TEST_F(SharedFolderTest, TheTextFileByAnotherUsersLinkIsRefused) {
    const fs::path folder = Folder("board");
    WriteFile(folder / "BULLET.CFG", Config());
    WriteFile(top / "SECRET", "secret\n");
    Link("../SECRET", folder / "NEWS", kNobody);
    const Outcome outcome = Run(folder, {"NEWS"}, kRoot);
    EXPECT_EQ(outcome.exitCode, kFileError);
    EXPECT_TRUE(outcome.err.starts_with("placardsmith: NEWS: the symbolic link NEWS belongs to nobody (user 65534)"))
        << outcome.err;
    EXPECT_TRUE(outcome.err.ends_with("chown -h root NEWS\n")) << outcome.err;
    for (const char* name : {"NEWSG", "NEWSM", "NEWSA"}) EXPECT_FALSE(fs::exists(folder / name)) << name;
    EXPECT_EQ(NewFiles(folder), std::vector<std::string>{});
}

// A suffix with a NUL byte names no file: refused before any file is made,
// naming its line of BULLET.CFG.
struct NulCase {
    const char* name;
    std::array<std::string, 3> suffixes;
    std::string message;
};

void PrintTo(const NulCase& given, std::ostream* out) { *out << given.name; }

class NulSuffixTest : public SharedFolderTest, public ::testing::WithParamInterface<NulCase> {};

TEST_P(NulSuffixTest, IsRefusedBeforeAnyFile) {
    const fs::path folder = Folder("board");
    const auto& suffixes = GetParam().suffixes;
    WriteFile(folder / "BULLET.CFG", Config("Test Board", suffixes[0], suffixes[1], suffixes[2]));
    WriteFile(folder / "NEWS", Lines(3));
    const Outcome outcome = Run(folder, {"NEWS"}, kRoot);
    EXPECT_EQ(outcome.exitCode, kFileError);
    EXPECT_EQ(outcome.err, "placardsmith: " + GetParam().message + "\n");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"BULLET.CFG", "NEWS"}));
}

INSTANTIATE_TEST_SUITE_P(
    Suffixes, NulSuffixTest,
    ::testing::Values(NulCase{"ColourAndMono",
                              {std::string(".X\0A", 4), std::string(".X\0B", 4), ".ASC"},
                              "NEWS.X?A: the name holds a NUL byte, which no file name can hold: BULLET.CFG line 5, "
                              "the colour suffix"},
                      NulCase{"PlainAtItsEnd",
                              {".ANS", ".MON", std::string(".ASC\0", 5)},
                              "NEWS.ASC?: the name holds a NUL byte, which no file name can hold: BULLET.CFG line 7, "
                              "the plain suffix"}),
    [](const auto& info) { return info.param.name; });

// The leftovers of a killed run are removed by the next run of the same
// bulletin; what the running user cannot tell is a dead run's new file stays:
// another user's file, a name of another shape, a file a live run holds, a
// folder of the shape.
TEST_F(SharedFolderTest, RemovesOnlyADeadRunsOwnNewFiles) {
    const fs::path folder = Folder("board", kRoot, 0777);
    WriteFile(folder / "BULLET.CFG", Config());
    Own(folder / "BULLET.CFG", kNobody, 0644);
    PipedText text = MakePipe(folder / "NEWS");
    const pid_t killed = Start(folder, {"NEWS"}, kNobody);
    Feed(text, Lines(3));
    ASSERT_TRUE(Eventually([&] { return NewFiles(folder).size() == 3; }));
    const std::vector<std::string> left = NewFiles(folder);
    ASSERT_EQ(kill(killed, SIGKILL), 0);
    EXPECT_EQ(Wait(killed).exitCode, 128 + SIGKILL);
    EndText(text);
    // The new files' names end in six random characters after their stem.
    const std::string stem = left[0].substr(0, left[0].size() - 6);
    const std::vector<std::pair<std::string, uid_t>> kept = {{stem + "Qx0Qx0", kOtherUser},
                                                             {stem + "Qx0Qx!", kNobody},
                                                             {stem + "Qx0Qx00", kNobody},
                                                             {stem + "Qx0Qx1", kNobody}};
    for (const auto& [name, owner] : kept) {
        WriteFile(folder / name, "not a leftover\n");
        Own(folder / name, owner, 0600);
    }
    fs::create_directory(folder / (stem + "Qx0Qx2"));
    Own(folder / (stem + "Qx0Qx2"), kNobody, 0700);
    // A live run's new file: locked.
    const int held = open((folder / (stem + "Qx0Qx1")).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    fs::remove(folder / "NEWS");
    WriteFile(folder / "NEWS", Lines(3));
    const Outcome outcome = Run(folder, {"NEWS"}, kNobody);
    close(held);
    EXPECT_EQ(outcome.exitCode, 0) << outcome.err;
    std::vector<std::string> expected = {stem + "Qx0Qx!", stem + "Qx0Qx0", stem + "Qx0Qx00", stem + "Qx0Qx1",
                                         stem + "Qx0Qx2"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(NewFiles(folder), expected);
}

}  // namespace
