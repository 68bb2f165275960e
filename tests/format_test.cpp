/*
 * Checks how sizes, counts and ages are turned into text, comparing each result with the exact
 * string expected. The language comes from the shared I18n instance rather than from an argument,
 * so a LanguageGuard sets it before each formatting call. Tables pair edge values with their text
 * in several languages. Age tests pass a fixed "now" to stay repeatable, except where the wall
 * clock itself is under test.
 */
#include "format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <string>

#include "i18n.h"

namespace {

constexpr int64_t KB = 1024;
constexpr int64_t MB = KB * 1024;
// Each step is a factor of 1024, so this is 2^50. The largest multiple used below, 2048 * PB, is
// 2^61 and still fits in int64_t.
constexpr int64_t PB = MB * 1024 * 1024 * 1024;

// Holds a language for one scope. The destructor sets "en" rather than the language found on
// entry, so guards don't nest: after an inner one ends, the outer one's language is gone.
struct LanguageGuard {
    explicit LanguageGuard(const char* code) { I18n::instance().set_language(code); }
    ~LanguageGuard() { I18n::instance().set_language("en"); }
};

// The same values in three languages; "\u202F" is French's narrow no-break space.
struct SizeCase {
    int64_t value;
    const char* en;
    const char* de;
    const char* pt;
    const char* fr;
};

TEST(format_test, bytes_in_the_marks_of_the_language) {
    // KB values carry no decimals, larger units two. The unit is picked before rounding: MB - 1 is
    // 1023.999 KB, so it reads 1,024 KB and not 1.00 MB. Negative sizes read as zero.
    const SizeCase cases[] = {
        {0, "0 B", "0 B", "0 B", "0 B"},
        {-5, "0 B", "0 B", "0 B", "0 B"},
        {INT64_MIN, "0 B", "0 B", "0 B", "0 B"},
        {999, "999 B", "999 B", "999 B", "999 B"},
        {1023, "1,023 B", "1.023 B", "1023 B", "1\u202F023 B"},
        {1024, "1 KB", "1 KB", "1 KB", "1 KB"},
        {1536, "2 KB", "2 KB", "2 KB", "2 KB"},
        {MB - 1, "1,024 KB", "1.024 KB", "1024 KB", "1\u202F024 KB"},
        {MB, "1.00 MB", "1,00 MB", "1,00 MB", "1,00 MB"},
        {MB + MB / 2, "1.50 MB", "1,50 MB", "1,50 MB", "1,50 MB"},
        {1023 * MB, "1,023.00 MB", "1.023,00 MB", "1023,00 MB", "1\u202F023,00 MB"},
        {5 * MB * 1024 + 123 * MB, "5.12 GB", "5,12 GB", "5,12 GB", "5,12 GB"},
        {3 * MB * 1024 * 1024, "3.00 TB", "3,00 TB", "3,00 TB", "3,00 TB"},
        {PB, "1.00 PB", "1,00 PB", "1,00 PB", "1,00 PB"},
        {2048 * PB, "2,048.00 PB", "2.048,00 PB", "2048,00 PB", "2\u202F048,00 PB"},
        {INT64_MAX, "8,192.00 PB", "8.192,00 PB", "8192,00 PB", "8\u202F192,00 PB"},
    };
    for (const char* code : {"en", "de", "pt", "fr"}) {
        LanguageGuard guard(code);
        for (const SizeCase& c : cases) {
            // As a std::string, so that == compares the text and not the pointers.
            const std::string code_s = code;
            const char* expected = code_s == "en"   ? c.en
                                   : code_s == "de" ? c.de
                                   : code_s == "pt" ? c.pt
                                                    : c.fr;
            EXPECT_EQ(fmt::bytes(c.value), expected) << code << " " << c.value;
        }
    }
}

TEST(format_test, bytes_short_keeps_one_decimal) {
    struct Case {
        int64_t value;
        const char* en;
        const char* de;
    };
    // The value MB + 60000 is about 1.057 MB; rounding gives 1.1, where cutting off digits would
    // give 1.0.
    const Case cases[] = {
        {1023, "1,023 B", "1.023 B"},     {1536, "2 KB", "2 KB"},
        {MB, "1.0 MB", "1,0 MB"},         {MB + MB / 2, "1.5 MB", "1,5 MB"},
        {MB + 60000, "1.1 MB", "1,1 MB"}, {2048 * PB, "2,048.0 PB", "2.048,0 PB"},
    };
    for (const Case& c : cases) {
        {
            LanguageGuard guard("en");
            EXPECT_EQ(fmt::bytes_short(c.value), c.en) << c.value;
        }
        {
            LanguageGuard guard("de");
            EXPECT_EQ(fmt::bytes_short(c.value), c.de) << c.value;
        }
    }
}

TEST(format_test, count_groups_digits_and_keeps_the_sign_in_front) {
    struct Case {
        int64_t value;
        const char* en;
        const char* de;
        const char* pt;
    };
    // -999 would expose a group mark placed right after the sign. INT64_MIN has a magnitude one
    // above INT64_MAX, so it can't be negated within int64_t.
    const Case cases[] = {
        {0, "0", "0", "0"},
        {999, "999", "999", "999"},
        {1000, "1,000", "1.000", "1000"},
        {-999, "-999", "-999", "-999"},
        {-1234, "-1,234", "-1.234", "-1234"},
        {123456, "123,456", "123.456", "123456"},
        {1234567, "1,234,567", "1.234.567", "1234567"},
        {INT64_MAX, "9,223,372,036,854,775,807", "9.223.372.036.854.775.807",
         "9223372036854775807"},
        {INT64_MIN, "-9,223,372,036,854,775,808", "-9.223.372.036.854.775.808",
         "-9223372036854775808"},
    };
    for (const Case& c : cases) {
        for (const char* code : {"en", "de", "pt"}) {
            LanguageGuard guard(code);
            const std::string s = code;
            EXPECT_EQ(fmt::count(c.value), s == "en"   ? c.en
                                           : s == "de" ? c.de
                                                       : c.pt)
                << code << " " << c.value;
        }
    }
    LanguageGuard guard("cs");
    EXPECT_EQ(fmt::count(1234567), "1\u202F234\u202F567");
}

TEST(format_test, relative_picks_the_phrase_at_each_boundary) {
    LanguageGuard guard("en");
    const int64_t now = 1700000000;
    struct Case {
        // Seconds before now; a negative age is a time in the future.
        int64_t age;
        const char* expected;
    };
    // Pairs sit on both sides of each switch. A unit is chosen by the age, then the number is
    // rounded: 89 s is 1.48 minutes and reads 1, 90 s is 1.5 and reads 2, while 2700 s is already
    // 0.75 hours and reads 1 hour. The 1,500-year factor is widened because the product, about 47
    // billion, exceeds a 32-bit int.
    const Case cases[] = {
        {0, "just now"},
        {44, "just now"},
        {-1, "just now"},
        {-1000000, "just now"},
        {45, "1 minute ago"},
        {89, "1 minute ago"},
        {90, "2 minutes ago"},
        {2699, "45 minutes ago"},
        {2700, "1 hour ago"},
        {5399, "1 hour ago"},
        {5400, "2 hours ago"},
        {79199, "22 hours ago"},
        {79200, "1 day ago"},
        {518399, "6 days ago"},
        {518400, "1 week ago"},
        {2419199, "4 weeks ago"},
        {2419200, "1 month ago"},
        {28927799, "11 months ago"},
        {28927800, "1 year ago"},
        {31557600 * 3, "3 years ago"},
        {int64_t(31557600) * 1500, "1,500 years ago"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fmt::relative(now - c.age, now), c.expected) << "age " << c.age;
    }
    // Zero stands for no time and gives empty text, with or without an explicit now. Other times
    // before 1970 still get a phrase, as the 1,500-year case shows.
    EXPECT_EQ(fmt::relative(0, now), "");
    EXPECT_EQ(fmt::relative(0), "");
}

// The number of an age picks its noun's form: Arabic's dual and its 3-10 plural, the Slavic
// endings after 1, 2-4 and 5, French's singular for 1, where one text for every number read
// "منذ 3 يوم", "לפני 1 שנים" or "hace 1 mes(es)".
TEST(format_test, relative_takes_the_plural_form_of_its_number) {
    const int64_t now = 1700000000;
    // A year is 365.25 days and a month a twelfth of it. Whole multiples of these give exact
    // numbers, so only the noun's form is in question.
    const int64_t min = 60, hour = 3600, day = 86400, week = 604800, month = 2629800,
                  year = 31557600;
    struct Case {
        const char* code;
        int64_t age;
        const char* expected;
    };
    const Case cases[] = {
        {"ar", 3 * day, "منذ 3 أيام"},
        {"ar", 2 * day, "منذ 2 يومين"},
        {"ar", 1 * day, "منذ 1 يوم"},
        {"ar", 11 * min, "منذ 11 دقيقة"},
        {"ar", 5 * month, "منذ 5 أشهر"},
        {"he", 1 * year, "לפני 1 שנה"},
        {"he", 3 * year, "לפני 3 שנים"},
        {"ru", 1 * min, "1 минуту назад"},
        {"ru", 2 * min, "2 минуты назад"},
        {"ru", 5 * min, "5 минут назад"},
        {"ru", 21 * min, "21 минуту назад"},
        {"ru", 11 * hour, "11 часов назад"},
        {"pl", 3 * week, "3 tygodnie temu"},
        {"pl", 5 * year, "5 lat temu"},
        {"cs", 2 * hour, "před 2 hodinami"},
        {"cs", 1 * hour, "před 1 hodinou"},
        {"de", 1 * hour, "vor 1 Stunde"},
        {"de", 2 * hour, "vor 2 Stunden"},
        {"es", 1 * month, "hace 1 mes"},
        {"es", 4 * month, "hace 4 meses"},
        {"it", 1 * month, "1 mese fa"},
        {"it", 2 * year, "2 anni fa"},
        {"pt", 1 * year, "há 1 ano"},
        {"ro", 1 * year, "acum 1 an"},
        {"ro", 3 * day, "acum 3 zile"},
        {"ro", 20 * min, "acum 20 de minute"},
        {"fr", 1 * year, "il y a 1\u00a0an"},
        {"fr", 3 * day, "il y a 3\u00a0jours"},
        {"ja", 3 * day, "3 日前"},
        {"en", 1 * year, "1 year ago"},
        {"en", 3 * day, "3 days ago"},
    };
    for (const Case& c : cases) {
        LanguageGuard guard(c.code);
        EXPECT_EQ(fmt::relative(now - c.age, now), c.expected) << c.code << " age " << c.age;
    }
    // The phrase follows the number as shown, after rounding: 90 s reads "2", so the form is 2's.
    LanguageGuard guard("ru");
    EXPECT_EQ(fmt::relative(now - 90, now), "2 минуты назад");
    // Grouped numbers keep the form of their value.
    EXPECT_EQ(fmt::relative(now - year * 1021, now), "1\u202f021 год назад");
}

TEST(format_test, relative_survives_times_at_the_ends_of_the_range) {
    LanguageGuard guard("en");
    const int64_t now = 1700000000;
    EXPECT_EQ(fmt::relative(INT64_MAX, now), "just now");
    // now - INT64_MIN does not fit: such a time is simply as old as it gets.
    EXPECT_EQ(fmt::relative(INT64_MIN, now), "292,271,023,045 years ago");
    EXPECT_EQ(fmt::relative(INT64_MIN + 1, INT64_MAX), "292,271,023,045 years ago");
    // Here the difference overflows downwards, and must still count as the future.
    EXPECT_EQ(fmt::relative(INT64_MAX, INT64_MIN), "just now");
}

TEST(format_test, relative_uses_the_language_and_the_wall_clock) {
    const int64_t three_days = 3 * 86400;
    {
        LanguageGuard guard("en");
        // The clock may tick between the two calls; that is harmless, as anything from 2.5 to just
        // under 3.5 days rounds to 3.
        EXPECT_EQ(fmt::relative(std::time(nullptr) - three_days), "3 days ago");
        EXPECT_EQ(fmt::relative(std::time(nullptr) + 3600), "just now");
    }
    {
        // The number inside the phrase carries the language's group marks.
        LanguageGuard guard("de");
        const std::string old = fmt::relative(INT64_MIN, 1700000000);
        EXPECT_NE(old.find("292.271.023.045"), std::string::npos) << old;
        // Compared with the translation itself, so rewording the German text doesn't break the
        // test.
        EXPECT_EQ(fmt::relative(1700000000 - 10, 1700000000), I18n::instance().tr("just now"));
    }
}

}  // namespace
