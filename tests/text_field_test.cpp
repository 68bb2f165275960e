// The command field's caret, typing, pasting and committing at their boundaries.

#include "text_field.h"

#include <gtest/gtest.h>

namespace {

using namespace text_field;

TEST(text_field_test, the_caret_steps_over_whole_characters) {
    const std::string t = "a\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a ä € 😀 z
    struct Case {
        size_t from, prev, next;
    };
    const Case cases[] = {{0, 0, 1}, {1, 0, 3}, {3, 1, 6}, {6, 3, 10}, {10, 6, 11}, {11, 10, 11}};
    for (const Case& c : cases) {
        EXPECT_EQ(prev_boundary(t, c.from), c.prev) << c.from;
        EXPECT_EQ(next_boundary(t, c.from), c.next) << c.from;
    }
    std::string text = t;
    size_t caret = 6;  // after €
    backspace(text, caret);
    EXPECT_EQ(text, "a\xC3\xA4\xF0\x9F\x98\x80z");
    EXPECT_EQ(caret, 3u);
    backspace(text, caret);  // ä: both bytes go
    EXPECT_EQ(text, "a\xF0\x9F\x98\x80z");
    EXPECT_EQ(caret, 1u);
    delete_forward(text, caret);  // the four bytes of the emoji
    EXPECT_EQ(text, "az");
    caret = 0;
    backspace(text, caret);  // nothing before the start
    EXPECT_EQ(text, "az");
    caret = 2;
    delete_forward(text, caret);  // nothing after the end
    EXPECT_EQ(text, "az");
    move_left(text, caret);
    EXPECT_EQ(caret, 1u);
    move_right(text, caret);
    move_right(text, caret);
    EXPECT_EQ(caret, 2u);
}

TEST(text_field_test, typing_refuses_what_a_command_may_not_hold_and_drops_what_does_not_fit) {
    struct Case {
        uint32_t c;
        bool used;
        const char* inserted;
    };
    const Case cases[] = {
        {'a', true, "a"}, {0xE4, true, "\xC3\xA4"}, {0x20AC, true, "\xE2\x82\xAC"},
        {'"', false, ""}, {'\\', false, ""},        {'\n', false, ""},
        {0, false, ""},   {127, false, ""},         {'\'', true, "'"},
        {' ', true, " "}, {0xD800, true, ""},  // a lone surrogate is no character
    };
    for (const Case& k : cases) {
        std::string text = "xy";
        size_t caret = 1;
        EXPECT_EQ(type_char(text, caret, k.c), k.used) << k.c;
        EXPECT_EQ(text, std::string("x") + k.inserted + "y") << k.c;
        EXPECT_EQ(caret, 1 + std::string(k.inserted).size()) << k.c;
    }
    // At 299 bytes an ASCII letter still fits; a two-byte letter does not and is dropped.
    std::string full(299, 'n');
    size_t caret = full.size();
    EXPECT_TRUE(type_char(full, caret, 0xE4));
    EXPECT_EQ(full.size(), 299u);
    EXPECT_TRUE(type_char(full, caret, 'r'));
    EXPECT_EQ(full.size(), kMaxBytes);
    EXPECT_TRUE(type_char(full, caret, 'r'));
    EXPECT_EQ(full.size(), kMaxBytes);
    EXPECT_EQ(caret, kMaxBytes);
}

TEST(text_field_test, pasting_takes_the_first_line_without_quotes_or_backslashes) {
    struct Case {
        const char* before;
        size_t caret;
        const char* clip;
        const char* after;
        size_t caret_after;
    };
    const Case cases[] = {
        {"", 0, "nemo \"%s\"\\x\nrm -rf /", "nemo %sx", 8},
        {"ab", 1, "X\r\nY", "aXb", 2},
        {"", 0, "tab\there\x7F!", "tabhere!", 8},  // control characters and DEL left out
        {"", 0, "\xC3\xA4\xC3\xB6", "\xC3\xA4\xC3\xB6", 4},
        {"", 0, "", "", 0},
        {"", 0, "\nsecond", "", 0},
    };
    for (const Case& k : cases) {
        std::string text = k.before;
        size_t caret = k.caret;
        paste(text, caret, k.clip);
        EXPECT_EQ(text, k.after) << k.clip;
        EXPECT_EQ(caret, k.caret_after) << k.clip;
    }
    // What does not fit is dropped character by character, never splitting one.
    std::string text(298, 'n');
    size_t caret = text.size();
    paste(text, caret,
          "a\xC3\xA4"
          "b");
    EXPECT_EQ(text, std::string(298, 'n') + "ab");
    EXPECT_EQ(caret, kMaxBytes);
}

TEST(text_field_test, committing_trims_blanks_and_empties_an_invalid_command) {
    struct Case {
        const char* text;
        const char* stored;
    };
    const Case cases[] = {
        {"  nemo %s\t ", "nemo %s"},
        {"\t dolphin --select", "dolphin --select"},
        {"   \t ", ""},
        {"", ""},
        {"nemo 'a b' %s", "nemo 'a b' %s"},
        // A character the command may not hold empties it, wherever it lies.
        {"nemo \"%s\"", ""},
        {"nemo a\\b", ""},
        {"nemo\tbig %s", ""},
        {"nemo \x7f%s", ""},
        {" nemo\x01 ", ""},
    };
    for (const Case& k : cases)
        EXPECT_EQ(cleaned(k.text), k.stored) << k.text;
    // Over 300 bytes after trimming is not a command the store would take.
    EXPECT_EQ(cleaned(std::string(301, 'x')), "");
    EXPECT_EQ(cleaned(" " + std::string(300, 'x') + " "), std::string(300, 'x'));
}

}  // namespace
