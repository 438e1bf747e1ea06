// Files and folders for the tests: whole files read and written as bytes, a
// fresh folder of the test's own under the temporary directory, and a test
// with a folder of its own that every user may reach.
#pragma once

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <stdlib.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

inline std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// An empty folder named after the running test.
inline std::filesystem::path FreshFolder(const std::string& prefix) {
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() /
        (prefix + std::to_string(getpid()) + "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// A test with a folder of its own under /tmp, open to every user so that a
// run as an unprivileged user reaches it (but may not write it), removed
// afterwards.
class FolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        char name[] = "/tmp/placardsmith-test.XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        ASSERT_EQ(chmod(name, 0755), 0);
        dir = name;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::filesystem::path dir;
};
