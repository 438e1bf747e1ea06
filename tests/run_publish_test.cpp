// The bulletin files' own steps, called in-process: the walk from a name to
// its file, the opening and its refusals, the new files of a dead run, the
// writing and the publishing; each hands back its fault and leaves the test
// running.
#include <gtest/gtest.h>

#include <cstdio>
#include <fcntl.h>
#include <new>
#include <filesystem>
#include <latch>
#include <string>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "bulletin_files.h"
#include "bulletin_writes.h"
#include "endings.h"
#include "path_walk.h"
#include "publish.h"
#include "unfinished_files.h"
#include "run_files.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kNobody = 65534;

// The names in a folder that begin as the program's new files do.
std::vector<std::string> NewFiles(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().starts_with(".placardsmith-")) names.push_back(entry.path().filename());
    return names;
}

class PublishTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir = FreshFolder("placard-publish-");
        WriteFile(dir / "NEWS", "the text\r\n");
        job.inputPath = Path("NEWS");
        job.colorPath = Path("NEWS.ANS");
        job.monoPath = Path("NEWS.MON");
        job.asciiPath = Path("NEWS.ASC");
        inputFd = open((dir / "NEWS").c_str(), O_RDONLY | O_CLOEXEC);
    }
    void TearDown() override {
        close(inputFd);
        fs::remove_all(dir);
    }
    Str255 Path(const std::string& name) const { return Str255((dir / name).string()); }

    // The set opened, each file given its bytes ("colour", "mono", "plain") and synced.
    OpenedFiles OpenAndWrite() {
        OpenedFiles opened = OpenBulletinFiles(job, inputFd, {});
        for (std::size_t i = 0; i < opened.files.size(); ++i)
            EXPECT_EQ(AppendToBulletinFile(opened.files[i], kBytes[i]).error, 0);
        EXPECT_FALSE(IsFault(SyncBulletinFiles(opened.files)));
        return opened;
    }

    static constexpr const char* kBytes[] = {"colour\r\n", "mono\r\n", "plain\r\n"};
    fs::path dir;
    BulletinJob job;
    int inputFd = -1;
};

ino_t InodeOf(const fs::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

ino_t InodeOf(int fd) {
    struct stat info {};
    return fstat(fd, &info) == 0 ? info.st_ino : 0;
}

// The walk follows a link of the runner's into the folder it leads to, and
// stops at another user's link, naming it as walked, before following it.
TEST_F(PublishTest, WalksOnlyTheRunnersAndRootsLinks) {
    fs::create_directory(dir / "real");
    fs::create_symlink("real", dir / "mine");
    const Walked walked = WalkToFile((dir / "mine/NEWS.ANS").string(), O_RDONLY);
    ASSERT_EQ(walked.error, 0);
    EXPECT_EQ(walked.leaf, "NEWS.ANS");
    EXPECT_EQ(InodeOf(walked.folderFd), InodeOf(dir / "real"));
    close(walked.folderFd);
    const Walked folder = WalkToFile((dir / "real/").string(), O_RDONLY);
    EXPECT_EQ(folder.leaf, "");
    close(folder.folderFd);
    EXPECT_EQ(WalkToFile((dir / "gone/NEWS.ANS").string(), O_RDONLY).error, ENOENT);
    if (geteuid() != 0) GTEST_SKIP() << "another user's link needs root to make";
    fs::create_symlink("real", dir / "theirs");
    ASSERT_EQ(lchown((dir / "theirs").c_str(), kNobody, kNobody), 0);
    const Walked refused = WalkToFile((dir / "theirs/NEWS.ANS").string(), O_RDONLY);
    EXPECT_EQ(refused.foreignLink, (dir / "theirs").string());
    EXPECT_EQ(refused.linkOwner, kNobody);
    EXPECT_EQ(refused.folderFd, -1);
    const OpenedText text = OpenTextFile(Path("theirs/NEWS"));
    EXPECT_EQ(text.fd, -1);
    EXPECT_TRUE(text.fault.refusal.starts_with("the symbolic link " + (dir / "theirs").string() +
                                               " belongs to nobody (user 65534)"))
        << text.fault.refusal;
}

TEST_F(PublishTest, TheTextFileOpensOrSaysWhyNot) {
    const OpenedText text = OpenTextFile(Path("NEWS"));
    ASSERT_GE(text.fd, 0);
    EXPECT_FALSE(IsFault(text.fault));
    EXPECT_EQ(InodeOf(text.fd), InodeOf(dir / "NEWS"));
    close(text.fd);
    const OpenedText missing = OpenTextFile(Path("NOPE"));
    EXPECT_EQ(missing.fd, -1);
    EXPECT_EQ(missing.fault.name, Path("NOPE"));
    EXPECT_EQ(missing.fault.refusal, "cannot be opened: No such file or directory");
}

void MakeSocket(const fs::path& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    path.string().copy(address.sun_path, sizeof address.sun_path - 1);
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    close(fd);
}

// Names the run refuses: the fault names the file and says why, and the
// folder holds no new file afterwards (the pipe is found only once the files
// before it were made, which are given up).
struct RefusalCase {
    const char* name;
    void (*setup)(const fs::path& dir, BulletinJob& job);
    const char* refused;                         // the file the fault names, in the test's folder
    std::string (*reason)(const fs::path& dir);  // the reason it gives
};

void PrintTo(const RefusalCase& given, std::ostream* out) { *out << given.name; }

class OpenRefusalTest : public PublishTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(OpenRefusalTest, RefusesBeforeAnyFileIsMade) {
    for (const char* name : {"NEWS.ANS", "NEWS.MON"}) WriteFile(dir / name, "old\r\n");
    GetParam().setup(dir, job);
    const OpenedFiles opened = OpenBulletinFiles(job, inputFd, {});
    EXPECT_EQ(opened.fault.name, Path(GetParam().refused));
    EXPECT_EQ(opened.fault.refusal, GetParam().reason(dir));
    EXPECT_TRUE(opened.files.empty());
    EXPECT_EQ(NewFiles(dir), std::vector<std::string>{});
    for (const char* name : {"NEWS.ANS", "NEWS.MON"}) EXPECT_EQ(ReadFile(dir / name), "old\r\n") << name;
}

INSTANTIATE_TEST_SUITE_P(
    Names, OpenRefusalTest,
    ::testing::Values(
        RefusalCase{"Folder", [](const fs::path& dir, BulletinJob&) { fs::create_directory(dir / "NEWS.ASC"); },
                    "NEWS.ASC", [](const fs::path&) -> std::string { return "cannot be created: Is a directory"; }},
        RefusalCase{"Socket", [](const fs::path& dir, BulletinJob&) { MakeSocket(dir / "NEWS.ASC"); }, "NEWS.ASC",
                    [](const fs::path&) -> std::string { return "cannot be created: it is a socket"; }},
        RefusalCase{
            "UnreadPipe",
            [](const fs::path& dir, BulletinJob&) { ASSERT_EQ(mkfifo((dir / "NEWS.ASC").c_str(), 0600), 0); },
            "NEWS.ASC",
            [](const fs::path&) -> std::string { return "cannot be created: it is a pipe that no program reads"; }},
        RefusalCase{"ReservedName",
                    [](const fs::path& dir, BulletinJob& job) {
                        job.asciiPath = Str255((dir / ".placardsmith-NEWS").string());
                    },
                    ".placardsmith-NEWS",
                    [](const fs::path&) -> std::string {
                        return "cannot be created: names beginning .placardsmith- are kept for the program's "
                               "unfinished files";
                    }},
        RefusalCase{"TheTextFile",
                    [](const fs::path& dir, BulletinJob&) { fs::create_symlink("NEWS", dir / "NEWS.ASC"); }, "NEWS.ASC",
                    [](const fs::path& dir) { return "would overwrite the text file " + (dir / "NEWS").string(); }},
        RefusalCase{"AnotherBulletin", [](const fs::path&, BulletinJob& job) { job.asciiPath = job.colorPath; },
                    "NEWS.ANS",
                    [](const fs::path& dir) {
                        return "would overwrite the bulletin file " + (dir / "NEWS.ANS").string() +
                               " (the plain suffix, BULLET.CFG line 7, is the same as the colour suffix, line 5)";
                    }}),
    [](const auto& info) { return info.param.name; });

// A set opened, written, synced and published: each bulletin holds its bytes
// under its name, with the old file's permission bits, and no new file is
// left beside them; the set can be opened again at once (nothing is held).
TEST_F(PublishTest, PublishesTheWholeSet) {
    WriteFile(dir / "NEWS.MON", "old\r\n");
    fs::permissions(dir / "NEWS.MON", fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    for (int round = 0; round < 3; ++round) {
        OpenedFiles opened = OpenAndWrite();
        ASSERT_FALSE(IsFault(opened.fault)) << opened.fault.refusal;
        const FileFault fault = PublishBulletinFiles(opened.files);
        ASSERT_FALSE(IsFault(fault)) << fault.operation << " " << fault.error;
        for (const BulletinFile& file : opened.files) EXPECT_EQ(file.fd, -1);
    }
    EXPECT_EQ(ReadFile(dir / "NEWS.ANS"), kBytes[0]);
    EXPECT_EQ(ReadFile(dir / "NEWS.MON"), kBytes[1]);
    EXPECT_EQ(ReadFile(dir / "NEWS.ASC"), kBytes[2]);
    EXPECT_EQ(fs::status(dir / "NEWS.MON").permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_read);
    EXPECT_EQ(NewFiles(dir), std::vector<std::string>{});
}

// What stands at a name when the set is published, checked under the lock
// before the first rename: a name that became a folder, a pipe or a link
// while the run made its files is refused, and every bulletin stays as it
// was, the two that could have been renamed included.
struct ChangedCase {
    const char* name;
    void (*make)(const fs::path& path);
    std::string kind;
};

void PrintTo(const ChangedCase& given, std::ostream* out) { *out << given.name; }

class ChangedKindTest : public PublishTest, public ::testing::WithParamInterface<ChangedCase> {};

TEST_P(ChangedKindTest, IsRefusedBeforeAnyRename) {
    for (const char* name : {"NEWS.ANS", "NEWS.ASC"}) WriteFile(dir / name, "old\r\n");
    OpenedFiles opened = OpenAndWrite();
    ASSERT_FALSE(IsFault(opened.fault));
    GetParam().make(dir / "NEWS.MON");
    const FileFault fault = PublishBulletinFiles(opened.files);
    EXPECT_EQ(fault.name, Path("NEWS.MON"));
    EXPECT_EQ(fault.refusal, "cannot be replaced: it became a " + GetParam().kind +
                                 " while the run made the bulletins; no file was replaced");
    for (const char* name : {"NEWS.ANS", "NEWS.ASC"}) EXPECT_EQ(ReadFile(dir / name), "old\r\n") << name;
    EXPECT_EQ(NewFiles(dir), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ChangedKindTest,
    ::testing::Values(
        ChangedCase{"Folder", [](const fs::path& path) { fs::create_directory(path); }, "folder"},
        ChangedCase{"Pipe", [](const fs::path& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }, "named pipe"},
        ChangedCase{"Link", [](const fs::path& path) { fs::create_symlink("NEWS.ANS", path); }, "symbolic link"}),
    [](const auto& info) { return info.param.name; });

// Another user's pipe, socket or device at a bulletin's name is refused as
// their link is, before any file is made, naming it and its owner: their
// pipe could hold the run up for as long as they keep it open.
TEST_F(PublishTest, AStrangersPipeSocketOrDeviceIsRefused) {
    if (geteuid() != 0) GTEST_SKIP() << "another user's files need root to make";
    const std::string pipe = (dir / "NEWS.MON").string();
    const auto refusalOf = [&](const std::string& kind) {
        ASSERT_EQ(lchown(pipe.c_str(), kNobody, kNobody), 0);
        const OpenedFiles opened = OpenBulletinFiles(job, inputFd, {});
        EXPECT_EQ(opened.fault.name, Path("NEWS.MON"));
        EXPECT_TRUE(opened.fault.refusal.starts_with("the " + kind + " " + pipe + " belongs to nobody (user 65534)"))
            << opened.fault.refusal;
        EXPECT_EQ(NewFiles(dir), std::vector<std::string>{});
        fs::remove(pipe);
    };
    ASSERT_EQ(mkfifo(pipe.c_str(), 0666), 0);
    refusalOf("named pipe");
    ASSERT_EQ(mknod(pipe.c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);  // as /dev/null
    refusalOf("device");
    MakeSocket(pipe);
    refusalOf("socket");
}

// A write that fails is handed back with its error, and named as its file.
TEST_F(PublishTest, AFailedWriteIsHandedBack) {
    fs::create_symlink("/dev/full", dir / "NEWS.MON");
    OpenedFiles opened = OpenBulletinFiles(job, inputFd, {});
    ASSERT_FALSE(IsFault(opened.fault));
    const WriteFault failed = AppendToBulletinFile(opened.files[1], "mono\r\n");
    EXPECT_EQ(failed.error, ENOSPC);
    const FileFault fault = FaultOfWrite(opened.files[1], failed);
    EXPECT_EQ(fault.name, Path("NEWS.MON"));
    EXPECT_EQ(fault.operation, "write");
    EXPECT_EQ(fault.error, ENOSPC);
    DiscardBulletinFiles(opened.files);
    EXPECT_EQ(NewFiles(dir), std::vector<std::string>{});
}

// The new files a killed run left beside a bulletin are cleared when the
// bulletin is opened again; a file a live run holds (locked) stays.
TEST_F(PublishTest, ClearsOnlyADeadRunsNewFiles) {
    OpenedFiles first = OpenBulletinFiles(job, inputFd, {});
    ASSERT_FALSE(IsFault(first.fault));
    const std::string made = first.files[0].newName;
    DiscardBulletinFiles(first.files);
    const std::string stem = made.substr(0, made.size() - 6);
    WriteFile(dir / (stem + "Qx0Qx0"), "dead\n");
    WriteFile(dir / (stem + "Qx0Qx1"), "live\n");
    const int held = open((dir / (stem + "Qx0Qx1")).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_EQ(flock(held, LOCK_EX), 0);
    OpenedFiles second = OpenBulletinFiles(job, inputFd, {});
    ASSERT_FALSE(IsFault(second.fault));
    EXPECT_FALSE(fs::exists(dir / (stem + "Qx0Qx0")));
    EXPECT_TRUE(fs::exists(dir / (stem + "Qx0Qx1")));
    DiscardBulletinFiles(second.files);
    close(held);
}

// Memory held in reserve for publishing: the first allocation that then
// finds none gets it and goes on (the handler returns, so the allocation
// is tried again); the next one ends the run for want of memory. A death
// test's child inherits whether the run's set is published, which the
// publishing tests above set for the whole process: as DeathTests these run
// before any of them, from a process that has published nothing.
TEST(PublishMemoryDeathTest, TheReserveLetsOneAllocationThatFindsNoMemoryGoOn) {
    EXPECT_EXIT(
        {
            HoldMemoryInReserve();
            std::get_new_handler()();
            std::fputs("went on\n", stderr);
            std::get_new_handler()();
        },
        ::testing::ExitedWithCode(12), "went on\nplacardsmith: out of memory\n");
}

// Threads that find no memory at the same moment end the run once, with one line.
TEST(PublishMemoryDeathTest, ThreadsThatFindNoMemoryAtOnceSayItOnce) {
    EXPECT_EXIT(
        {
            constexpr int kThreads = 8;
            std::latch start(kThreads);
            std::vector<std::thread> threads;
            for (int i = 0; i < kThreads; ++i)
                threads.emplace_back([&start] {
                    start.arrive_and_wait();
                    std::get_new_handler()();
                });
            for (std::thread& thread : threads) thread.join();
        },
        ::testing::ExitedWithCode(12), "^placardsmith: out of memory\n$");
}

// Once the set is published, memory that runs out no longer fails the run:
// the bulletins are complete and in place, and the run says so.
TEST(PublishMemoryDeathTest, MemoryThatRunsOutAfterPublishingEndsTheRunAsASuccess) {
    EXPECT_EXIT(
        {
            Console console;
            TakeConsoleEndings(console);
            NoteSetPublished();
            std::get_new_handler()();
        },
        ::testing::ExitedWithCode(0),
        "placardsmith: out of memory\nplacardsmith: interrupted after the new files were published: they are "
        "complete and in place\n");
}

}  // namespace
