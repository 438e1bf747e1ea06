// What --view's prompts say of a file, in the code page 437 characters the
// page shows: the file's name, and its SAUCE title and author.
#include <gtest/gtest.h>

#include "view.h"

namespace {

// A name from the command line: its UTF-8 characters take their code page
// 437 forms, every control character becomes "?", other bytes stay.
TEST(ViewPrompt, ANameShowsItsCharactersWithoutControls) {
    struct Case {
        const char* name;
        const char* shown;
    };
    for (const Case& test : {
             Case{"NEWS.ANS", "NEWS.ANS"},
             Case{"Caf\xC3\xA9 \xC3\x9C"
                  "ber.ans",
                  "Caf\x82 \x9A"
                  "ber.ans"},                               // UTF-8 é and Ü
             Case{"snow\xE2\x98\x83.ans", "snow?.ans"},     // no code page 437 form
             Case{"esc\x1b]0;x\x07.ans", "esc?]0;x?.ans"},  // controls below 20h
             Case{"c1\xC2\x9B"
                  "6n \x9B"
                  "6n",
                  "c1?6n ?6n"},                       // C1 as UTF-8 and as a byte
             Case{"latin\xE9.ans", "latin\xE9.ans"},  // a byte outside UTF-8 stays
         }) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(PageFormOfName(test.name), test.shown);
    }
}

// The SAUCE title and author are code page 437: 80h-9Fh are letters (é ü Ç
// Ä Ö Ü £ ...), shown as they are; only the control bytes become "?".
TEST(ViewPrompt, SauceFieldsAreCodePage437Letters) {
    struct Case {
        std::string title;
        std::string author;
        bool end;
        ViewPrompt expected;
    };
    const std::string more = " -- any key: more, q: stop";
    const std::string next = " -- any key: next file, q: stop";
    for (const Case& test : {
             Case{"Caf\x82 Nocturne BBS",
                  "Ren\x82"
                  "e Dupr\x82",
                  false,
                  {"", "SAUCED.ans",
                   " \"Caf\x82 Nocturne BBS\" by Ren\x82"
                   "e Dupr\x82",
                   more}},
             Case{"\x80\x81\x8E\x99\x9A\x9C\x9F",
                  "",
                  true,
                  {"End of ", "SAUCED.ans", " \"\x80\x81\x8E\x99\x9A\x9C\x9F\"", next}},
             Case{"", "Jane Doe", false, {"", "SAUCED.ans", " by Jane Doe", more}},
             Case{"bell\x07 esc\x1b[2J del\x7F",
                  "nul\x01",
                  false,
                  {"", "SAUCED.ans", " \"bell? esc?[2J del?\" by nul?", more}},
             Case{"", "", true, {"End of ", "SAUCED.ans", "", next}},
         }) {
        SCOPED_TRACE(test.title);
        SauceInfo sauce;
        sauce.found = true;
        sauce.title = test.title;
        sauce.author = test.author;
        const ViewPrompt prompt = ViewPromptOf("SAUCED.ans", sauce, test.end);
        EXPECT_EQ(prompt.lead, test.expected.lead);
        EXPECT_EQ(prompt.name, test.expected.name);
        EXPECT_EQ(prompt.detail, test.expected.detail);
        EXPECT_EQ(prompt.keys, test.expected.keys);
    }
}

}  // namespace
