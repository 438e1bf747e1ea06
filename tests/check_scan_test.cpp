// The scan the walk through a display file stops at, against its plain rule.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "check_private.h"

namespace {

TEST(CheckScan, TheNotableBytesAreTheOnesTheRuleFindsByteByByte) {
    std::mt19937 random(11);
    // Text with a notable byte now and then, so that runs of every length end
    // at every place of a sixteen.
    const std::string notable = std::string("\x00\x01\x07\x0d\x1b\x1f\x7f|@", 9);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(random() % 100, 'a');
        for (char& byte : bytes) {
            const unsigned pick = random() % 40;
            byte = pick == 0   ? notable[random() % notable.size()]
                   : pick == 1 ? static_cast<char>(random())
                               : 'a' + pick % 26;
        }
        const std::size_t from = bytes.empty() ? 0 : random() % bytes.size();
        const std::size_t limit = from + (bytes.size() == from ? 0 : random() % (bytes.size() - from + 1));
        for (std::size_t at = from; at <= limit;) {
            const std::size_t expected = NextNotableBytewise(bytes, at, limit);
            ASSERT_EQ(NextNotable(bytes, at, limit), expected) << "round " << round << " from " << at;
            at = expected + 1;
        }
    }
}

}  // namespace
