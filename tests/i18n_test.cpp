/*
 * Checks the shared I18n object: how a setting resolves to a language, how texts, plural forms and
 * number marks are looked up, what the environment makes of "auto", and what other threads see
 * during a switch. Most expected values are read straight from the tables in i18n_data, by key
 * index and language row, so that they do not depend on the lookup being tested. The language is
 * state of the whole process, so a test that switches it here holds a LanguageGuard, while the
 * environment test does its switching in child processes.
 */
#include "i18n.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "i18n_data.h"
#include "test_support.h"

namespace {

// Compares contents one key after another, so the index it gives owes nothing to the search inside
// tr. An absent key gives -1, which is no index into the tables.
int key_index(const char* key) {
    for (int i = 0; i < i18n_data::KEY_COUNT; ++i) {
        if (std::strcmp(i18n_data::KEYS[i], key) == 0) return i;
    }
    return -1;
}

// Restores English after a test that switched the language of the shared instance.
struct LanguageGuard {
    // A destructor also runs when a failed ASSERT returns from the test early, so the next test
    // still starts in English.
    ~LanguageGuard() { I18n::instance().set_language("en"); }
};

TEST(i18n_test, set_language_keeps_the_setting_and_resolves_unknown_codes_to_english) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();

    i18n.set_language("de");
    // language() gives back the setting as it was stored, effective_language() the table's
    // language it resolves to; the two part ways as soon as the setting is unknown or automatic.
    EXPECT_EQ(i18n.language(), "de");
    EXPECT_EQ(i18n.effective_language(), "de");

    i18n.set_language("xx");
    EXPECT_EQ(i18n.language(), "xx");
    EXPECT_EQ(i18n.effective_language(), "en");
    EXPECT_FALSE(i18n.is_rtl());

    // Codes compare exactly: a capitalised or regional code is unknown.
    for (const char* code : {"DE", "pt_BR", "de ", "zh-TW"}) {
        // The trailing space in "de " counts too: nothing is trimmed, folded or shortened here,
        // unlike a locale name from the environment, where pt_BR becomes pt.
        i18n.set_language(code);
        EXPECT_EQ(i18n.language(), code);
        EXPECT_EQ(i18n.effective_language(), "en") << code;
    }

    // An empty setting is stored as "auto". The language it resolves to depends on the machine
    // running the test, so it is compared with the detection and not with a fixed code.
    i18n.set_language("");
    EXPECT_EQ(i18n.language(), "auto");
    EXPECT_EQ(i18n.effective_language(), I18n::detect_system_language());
}

TEST(i18n_test, every_language_of_the_table_resolves_to_itself_and_only_ar_he_are_rtl) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    const std::vector<LanguageInfo> langs = I18n::available();
    // Has to stop the test on a mismatch: the loop below indexes `order`, which holds exactly 22
    // codes, by the position in `langs`.
    ASSERT_EQ(langs.size(), 22u);
    const char* order[] = {"ar", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he", "hu",
                           "it", "ja", "ko", "nl", "pl", "pt", "ro", "ru", "sv", "tr", "zh"};
    for (size_t i = 0; i < langs.size(); ++i) {
        const LanguageInfo& l = langs[i];
        EXPECT_EQ(l.code, order[i]);
        EXPECT_FALSE(l.native_name.empty());
        const bool rtl = l.code == "ar" || l.code == "he";
        EXPECT_EQ(l.rtl, rtl) << l.code;
        i18n.set_language(l.code);
        EXPECT_EQ(i18n.effective_language(), l.code);
        EXPECT_EQ(i18n.is_rtl(), rtl) << l.code;
        EXPECT_STREQ(i18n.ui_font_family(), "sans-serif");
    }
    EXPECT_STREQ(I18n::mono_font_family(), "monospace");
    // Positions count from 0 in the order above, so 12 is "ja" and 16 is "pt". These two names
    // also show that text outside ASCII arrives intact.
    EXPECT_EQ(langs[12].native_name, "日本語");
    EXPECT_EQ(langs[16].native_name, "Português");
}

TEST(i18n_test, tr_returns_the_key_itself_when_it_has_no_translation) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    i18n.set_language("de");
    const char* unknown = "Not a key of the catalogue";
    // Both sides are const char*, so EXPECT_EQ compares addresses: tr must hand back the very
    // pointer it was given, not a copy. The same holds for the empty text and for null.
    EXPECT_EQ(i18n.tr(unknown), unknown);
    const char* empty = "";
    EXPECT_EQ(i18n.tr(empty), empty);
    EXPECT_EQ(i18n.tr(nullptr), nullptr);
    // Near misses: a prefix, a longer text and a key with a plain "..." instead of the ellipsis.
    for (const char* near : {"Cancel ", "Cance", "Choose ...", "%s"}) {
        EXPECT_EQ(i18n.tr(near), near);
    }
}

TEST(i18n_test, tr_finds_every_key_at_its_own_index) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    for (const i18n_data::LangEntry& lang : i18n_data::LANGS) {
        i18n.set_language(lang.code);
        for (int k = 0; k < i18n_data::KEY_COUNT; ++k) {
            // A copy of the key, so that a match by pointer identity cannot hide a failed search.
            const std::string key = i18n_data::KEYS[k];
            // Compares addresses again. A failed search would return the pointer of the local
            // `key`, which differs from the table's entry even where the translation reads the
            // same as the key, as it can in English.
            ASSERT_EQ(i18n.tr(key.c_str()), lang.values[k]) << lang.code << " " << key;
        }
    }
}

TEST(i18n_test, tr_pointers_stay_valid_across_a_switch) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    i18n.set_language("ja");
    const char* ja = i18n.tr("Cancel");
    i18n.set_language("de");
    // Row 12 is Japanese. The text must still be readable after the switch to German, so tr may
    // not return a buffer that the next language overwrites.
    EXPECT_STREQ(ja, i18n_data::LANGS[12].values[key_index("Cancel")]);
}

TEST(i18n_test, trf_fills_in_texts_unchanged_and_never_truncates) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    i18n.set_language("de");
    // The number stays as the caller formatted it; trf does not localize.
    const std::string files = i18n.trf("%s file", "1,234");
    // Makes sure German really translates this key; otherwise the comparison below would pass with
    // the untranslated text.
    EXPECT_STRNE(i18n.tr("%s file"), "%s file");
    std::string expected = i18n.tr("%s file");
    expected.replace(expected.find("%s"), 2, "1,234");
    EXPECT_EQ(files, expected);

    i18n.set_language("en");
    EXPECT_EQ(i18n.trf("Version %s (Build %s)", "1.2", "34"), "Version 1.2 (Build 34)");
    // Far longer than a typical fixed formatting buffer, so a result cut to such a buffer would
    // show as a difference.
    const std::string long_arg(100000, 'x');
    EXPECT_EQ(i18n.trf("%s freed", long_arg.c_str()), long_arg + " freed");
    EXPECT_EQ(i18n.trf("%s freed", ""), " freed");
    // A text outside the catalogue is still used as the format.
    EXPECT_EQ(i18n.trf("[%s]", "a"), "[a]");
    // A null format yields an empty string and must not reach the formatting, which would read
    // through it.
    EXPECT_EQ(i18n.trf(nullptr), "");
}

// `format` with its one "%s" replaced by `arg`.
std::string filled(const char* format, const std::string& arg) {
    std::string out = format;
    // The format must contain "%s": without it find gives npos, and replace throws
    // std::out_of_range for that position.
    out.replace(out.find("%s"), 2, arg);
    return out;
}

// Matches by content, as `code` is a std::string. An unknown code falls back to the first row
// instead of failing, so callers should pass codes that are in the table.
const i18n_data::LangEntry& row_of(const std::string& code) {
    for (const i18n_data::LangEntry& l : i18n_data::LANGS) {
        if (code == l.code) return l;
    }
    return i18n_data::LANGS[0];
}

// The form each standard rule picks, written out by hand from the rules (CLDR's categories in
// gettext's order), for counts that tell the rules apart.
TEST(i18n_test, trn_takes_the_form_the_language_rule_picks_for_each_count) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    // Each `form` array below runs parallel to these 13 counts. 21 separates Russian (form 0, as
    // for 1) from Polish (form 2); 101 and 112 take Romanian back to form 1 after 21, 22 and 100
    // took form 2; 0 separates French (form 0) from English (form 1).
    const int64_t counts[] = {0, 1, 2, 3, 5, 11, 12, 21, 22, 100, 101, 111, 112};
    struct Case {
        const char* code;
        int form[13];
    };
    const Case cases[] = {
        {"ar", {0, 1, 2, 3, 3, 4, 4, 4, 4, 5, 5, 4, 4}},
        {"ru", {2, 0, 1, 1, 2, 2, 2, 0, 1, 2, 0, 2, 2}},
        {"pl", {2, 0, 1, 1, 2, 2, 2, 2, 1, 2, 2, 2, 2}},
        {"cs", {2, 0, 1, 1, 2, 2, 2, 2, 2, 2, 2, 2, 2}},
        {"ro", {1, 0, 1, 1, 1, 1, 1, 2, 2, 2, 1, 1, 1}},
        {"he", {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"fr", {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"pt", {0, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"en", {1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
        {"ja", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    const char* key = "%s item ticked";
    // The key's row in each language's plural table. A negative value marks a key without plural
    // forms and would put the index computed below in front of the array.
    const int row = i18n_data::PLURAL_ROW[key_index(key)];
    ASSERT_GE(row, 0);
    for (const Case& c : cases) {
        i18n.set_language(c.code);
        const i18n_data::LangEntry& lang = row_of(c.code);
        for (size_t i = 0; i < sizeof(counts) / sizeof(counts[0]); ++i) {
            const int64_t n = counts[i];
            EXPECT_EQ(i18n.plural_form(n), c.form[i]) << c.code << " " << n;
            // The plural table is flat, with MAX_PLURAL_FORMS slots for each row whatever the
            // language uses, so form f of a row stands at row * MAX_PLURAL_FORMS + f. Arabic
            // reaches form 5 here, for 100 and 101.
            const char* form = lang.plurals[row * i18n_data::MAX_PLURAL_FORMS + c.form[i]];
            // Must stop the test, since `filled` would build a std::string from the null pointer.
            ASSERT_NE(form, nullptr) << c.code << " " << n;
            const std::string count = std::to_string(n);
            EXPECT_EQ(i18n.trn(key, n, count.c_str()), filled(form, count)) << c.code << " " << n;
            // A negative count reads as its magnitude.
            EXPECT_EQ(i18n.plural_form(-n), c.form[i]) << c.code << " " << -n;
        }
        // INT64_MIN has no positive counterpart in int64_t, so simply negating it would overflow.
        // Only the lower bound is asked for: the result must not be a negative index.
        EXPECT_GE(i18n.plural_form(INT64_MIN), 0);
    }
}

TEST(i18n_test, tr_keeps_the_ordinary_entry_while_trn_reads_the_plural_forms) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    i18n.set_language("de");
    // The ordinary entry has to serve any count, hence the "(e)"; trn avoids it by choosing
    // between "Element" and "Elemente".
    EXPECT_STREQ(i18n.tr("%s item ticked"), "%s Element(e) angehakt");
    EXPECT_EQ(i18n.trn("%s item ticked", 1, "1"), "1 Element angehakt");
    EXPECT_EQ(i18n.trn("%s item ticked", 1234, "1.234"), "1.234 Elemente angehakt");
    // The count picks the form; the text shown is whatever the caller passes.
    EXPECT_EQ(i18n.trn("%s item · %s", 2, "zwei", "1,50 MB"), "zwei Elemente · 1,50 MB");

    i18n.set_language("ar");
    EXPECT_STREQ(i18n.tr("%s item ticked"), "تم تحديد %s عنصر");
    // By the Arabic rule 3 takes form 3 and 11 takes form 4, so the noun changes although both
    // counts are plural.
    EXPECT_EQ(i18n.trn("%s item ticked", 3, "3"), "تم تحديد 3 عناصر");
    EXPECT_EQ(i18n.trn("%s item ticked", 11, "11"), "تم تحديد 11 عنصرًا");

    i18n.set_language("ru");
    // 21 takes Russian form 0, the one used for 1, and 5 takes form 2, so the two endings differ.
    EXPECT_EQ(i18n.trn("%s item could not be deleted here.", 21, "21"),
              "Не удалось удалить здесь 21 элемент.");
    EXPECT_EQ(i18n.trn("%s item could not be deleted here.", 5, "5"),
              "Не удалось удалить здесь 5 элементов.");

    // A key without plural forms, a text outside the catalogue and English read as through trf.
    EXPECT_EQ(i18n.trn("%s freed", 7, "7 MB"), i18n.trf("%s freed", "7 MB"));
    EXPECT_EQ(i18n.trn("[%s]", 2, "a"), "[a]");
    EXPECT_EQ(i18n.trn(nullptr, 1), "");
    EXPECT_EQ(i18n.trn("", 1), "");
    i18n.set_language("en");
    EXPECT_EQ(i18n.trn("%s item ticked", 1, "1"), "1 item ticked");
    EXPECT_EQ(i18n.trn("%s hour ago", 2, "2"), "2 hours ago");
    const std::string long_arg(100000, '7');
    // The count 5 alone selects "files"; the long argument is never parsed as a number and must
    // come through uncut.
    EXPECT_EQ(i18n.trn("%s file", 5, long_arg.c_str()), long_arg + " files");
}

// English has two forms as well: the key for 1, the template's plural for every other count,
// 0 among them. Ages are whole words, as a screen reader speaks them on a card.
TEST(i18n_test, english_counted_texts_take_the_singular_for_one_only) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    i18n.set_language("en");
    struct Case {
        const char* key;
        const char* second;  // the text for a second "%s", or null
        const char* one;
        const char* many;  // "N" stands for the count
    };
    const Case cases[] = {
        {"%s entry · %s in total", "3.00 MB", "1 entry · 3.00 MB in total",
         "N entries · 3.00 MB in total"},
        {"%s file", nullptr, "1 file", "N files"},
        {"%s item could not be deleted here.", nullptr, "1 item could not be deleted here.",
         "N items could not be deleted here."},
        {"%s item ticked", nullptr, "1 item ticked", "N items ticked"},
        {"%s item · %s", "45 B", "1 item · 45 B", "N items · 45 B"},
        {"%s minute ago", nullptr, "1 minute ago", "N minutes ago"},
        {"%s hour ago", nullptr, "1 hour ago", "N hours ago"},
        {"%s day ago", nullptr, "1 day ago", "N days ago"},
        {"%s week ago", nullptr, "1 week ago", "N weeks ago"},
        {"%s month ago", nullptr, "1 month ago", "N months ago"},
        {"%s year ago", nullptr, "1 year ago", "N years ago"},
    };
    for (const Case& c : cases) {
        ASSERT_GE(key_index(c.key), 0) << c.key << " is not in the catalogue";
        // 21 guards against a rule that looks at the last digit, as the Russian one does: English
        // must still say "21 items".
        for (const int64_t n : {0, 1, 2, 5, 21}) {
            const std::string count = std::to_string(n);
            std::string expected = n == 1 ? c.one : c.many;
            // The singular texts carry their "1" already and hold no placeholder. In the others
            // "N" is the first character, so the first match is the right one.
            if (n != 1) expected.replace(expected.find('N'), 1, count);
            // The second text is passed only where the key has a second "%s", so that the
            // arguments match the format's placeholders.
            const std::string got = c.second ? i18n.trn(c.key, n, count.c_str(), c.second)
                                             : i18n.trn(c.key, n, count.c_str());
            EXPECT_EQ(got, expected) << c.key << " " << n;
        }
    }
    // The deletion's progress takes its form from the whole, not from the part done.
    ASSERT_GE(key_index("Deleting %s of %s item\u2026"), 0);
    // The number after the key selects the form, and the texts after it fill the placeholders in
    // order. With 1 done of 5 the result is still "items", because 5 is what is passed as the
    // count.
    EXPECT_EQ(i18n.trn("Deleting %s of %s item\u2026", 1, "0", "1"), "Deleting 0 of 1 item\u2026");
    EXPECT_EQ(i18n.trn("Deleting %s of %s item\u2026", 5, "1", "5"), "Deleting 1 of 5 items\u2026");
    EXPECT_EQ(i18n.trn("Deleting %s of %s item\u2026", 21, "0", "21"),
              "Deleting 0 of 21 items\u2026");
}

TEST(i18n_test, number_and_date_conventions_follow_the_language) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    struct Case {
        const char* code;
        const char* decimal;
        const char* group;
        const char* date;
    };
    const Case cases[] = {
        {"en", ".", ",", "%m/%d/%y"},      {"de", ",", ".", "%d.%m.%y"},
        {"pt", ",", "", "%d/%m/%y"},       {"fr", ",", "\u202F", "%d/%m/%y"},
        {"sv", ",", "\u202F", "%y-%m-%d"}, {"ar", ".", ",", "%d/%m/%y"},
        {"ja", ".", ",", "%y/%m/%d"},      {"hu", ",", ".", "%y-%m-%d"},
    };
    for (const Case& c : cases) {
        i18n.set_language(c.code);
        const I18n::NumberFormat nf = i18n.number_format();
        EXPECT_STREQ(nf.decimal, c.decimal) << c.code;
        EXPECT_STREQ(nf.group, c.group) << c.code;
        EXPECT_STREQ(i18n.date_format(), c.date) << c.code;
    }
    // The narrow no-break space takes three bytes in UTF-8, so a group mark is a string and cannot
    // be handled as a single char.
    EXPECT_EQ(std::strlen("\u202F"), 3u);
    // Every language of the table has its own row, not the fallback.
    for (const LanguageInfo& l : I18n::available()) {
        i18n.set_language(l.code);
        ASSERT_NE(i18n.number_format().decimal, nullptr);
        ASSERT_NE(i18n.number_format().group, nullptr);
        // English is left out because its own month-first date is the one that would betray a
        // fallback.
        if (l.code != "en") {
            EXPECT_STRNE(i18n.date_format(), "%m/%d/%y") << l.code;
        }
    }
}

// One environment and the language expected from it. Null removes a variable, while "" sets it to
// empty, which must count as unset: with LANGUAGE empty and LANG ko_KR.UTF-8 the answer is ko.
struct EnvCase {
    const char* language;  // LANGUAGE, nullptr for unset
    const char* lc_all;
    const char* lc_messages;
    const char* lang;
    const char* expected;
};

// GLib reads the language variables itself (and may cache them), so each case runs in a child
// with an environment of its own.
TEST(i18n_test, system_language_comes_from_the_environment) {
    // Territory, codeset and modifier are dropped before the table is searched. LANGUAGE is a list
    // tried in order, so "sr_RS@latin:sr:de" passes over both Serbian entries and ends at de. It
    // wins over LANG, as do LC_ALL and LC_MESSAGES, and where nothing matches the answer is
    // English.
    const EnvCase cases[] = {
        {nullptr, nullptr, nullptr, "pt_BR.UTF-8", "pt"},
        {nullptr, nullptr, nullptr, "zh_TW.UTF-8", "zh"},
        {nullptr, nullptr, nullptr, "de_DE", "de"},
        {nullptr, nullptr, nullptr, "sr_RS.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "sr_RS@latin", "en"},
        {"sr_RS@latin:sr:de", nullptr, nullptr, "sr_RS.UTF-8", "de"},
        {nullptr, nullptr, nullptr, "C", "en"},
        {nullptr, nullptr, nullptr, "C.UTF-8", "en"},
        {nullptr, nullptr, nullptr, "POSIX", "en"},
        {nullptr, nullptr, nullptr, nullptr, "en"},
        {"fr:de", nullptr, nullptr, "de_DE.UTF-8", "fr"},
        {"xx_YY:ja_JP", nullptr, nullptr, "de_DE.UTF-8", "ja"},
        {"", nullptr, nullptr, "ko_KR.UTF-8", "ko"},
        {nullptr, "he_IL.UTF-8", nullptr, "de_DE.UTF-8", "he"},
        {nullptr, nullptr, "fi_FI.UTF-8", "de_DE.UTF-8", "fi"},
        {nullptr, nullptr, nullptr, "ca_ES@valencia", "en"},
    };
    for (const EnvCase& c : cases) {
        // The outcome comes back as the child's return value, 0 for success, because a gtest
        // failure recorded in another process would not be seen in this one. The language switched
        // in there does not reach this process either, so no LanguageGuard is needed.
        const int rc = test_support::in_child([&c] {
            // Unsetting matters as much as setting: a variable inherited from the shell that runs
            // the tests, LANGUAGE above all, would otherwise override the case.
            const auto set = [](const char* name, const char* value) {
                if (value) {
                    setenv(name, value, 1);
                } else {
                    unsetenv(name);
                }
            };
            set("LANGUAGE", c.language);
            set("LC_ALL", c.lc_all);
            set("LC_MESSAGES", c.lc_messages);
            set("LANG", c.lang);
            const std::string got = I18n::detect_system_language();
            if (got != c.expected) {
                std::fprintf(stderr, "detected %s, expected %s\n", got.c_str(), c.expected);
                return 1;
            }
            I18n& i18n = I18n::instance();
            i18n.set_language("auto");
            CHILD_CHECK(i18n.language() == "auto");
            CHILD_CHECK(i18n.effective_language() == c.expected);
            CHILD_CHECK(i18n.is_rtl() == (got == "he" || got == "ar"));
            // A code of its own wins over the desktop's language.
            i18n.set_language("ja");
            CHILD_CHECK(i18n.effective_language() == "ja");
            i18n.set_language("");
            CHILD_CHECK(i18n.effective_language() == c.expected);
            return 0;
        });
        EXPECT_EQ(rc, 0) << "LANGUAGE=" << (c.language ? c.language : "(unset)")
                         << " LC_ALL=" << (c.lc_all ? c.lc_all : "(unset)")
                         << " LC_MESSAGES=" << (c.lc_messages ? c.lc_messages : "(unset)")
                         << " LANG=" << (c.lang ? c.lang : "(unset)");
    }
}

// Workers translate and read number marks while the interface thread switches back and forth;
// every answer must belong wholly to one language of the table.
TEST(i18n_test, readers_see_a_switch_wholly_before_or_after) {
    LanguageGuard guard;
    I18n& i18n = I18n::instance();
    const int k_now = key_index("just now");
    const int k_selected = key_index("%s item ticked");
    ASSERT_GE(k_now, 0);
    ASSERT_GE(k_selected, 0);

    // Gathered before any worker starts, and only read afterwards, so the workers can share it
    // without a lock. It holds each language's complete answer for a count of 3.
    std::vector<std::string> counted_answers;
    for (const i18n_data::LangEntry& l : i18n_data::LANGS) {
        i18n.set_language(l.code);
        counted_answers.push_back(i18n.trn("%s item ticked", 3, "3"));
    }
    i18n.set_language("en");

    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    const auto reader = [&] {
        int rounds = 0;
        // Runs on until told to stop, but for at least 100 rounds, so a worker that starts after
        // the switching has ended still does its checks. Relaxed order is enough, as the flag
        // publishes no other data.
        while (!done.load(std::memory_order_relaxed) || rounds < 100) {
            ++rounds;
            const char* now = i18n.tr("just now");
            bool known = false;
            // Compares addresses: the pointer must be one of the table's own entries for this key.
            for (const i18n_data::LangEntry& l : i18n_data::LANGS)
                known |= now == l.values[k_now];
            if (!known) faults.fetch_add(1);

            // trf reads the ordinary entry, so the candidates come from `values`; the plural forms
            // are checked separately below.
            const std::string selected = i18n.trf("%s item ticked", "7");
            bool whole = false;
            for (const i18n_data::LangEntry& l : i18n_data::LANGS) {
                std::string expected = l.values[k_selected];
                expected.replace(expected.find("%s"), 2, "7");
                whole |= selected == expected;
            }
            if (!whole) faults.fetch_add(1);

            // The rule and the forms come from one language, never from two.
            const std::string counted = i18n.trn("%s item ticked", 3, "3");
            bool one_language = false;
            for (const std::string& answer : counted_answers)
                one_language |= counted == answer;
            if (!one_language) faults.fetch_add(1);

            const I18n::NumberFormat nf = i18n.number_format();
            const std::string marks = std::string(nf.decimal) + "|" + nf.group;
            // The four pairs of decimal and group mark that languages of the table use, as in
            // English, German, French and Portuguese. A mixed read such as ".|.", with the decimal
            // mark of English and the group mark of German, is none of them.
            if (marks != ".|," && marks != ",|." && marks != ",|\u202F" && marks != ",|") {
                faults.fetch_add(1);
            }
            const std::string code = i18n.effective_language();
            // Every code in the table has two letters, and an unknown setting resolves to "en".
            if (code.size() != 2) faults.fetch_add(1);
        }
    };
    std::vector<std::thread> workers;
    for (int i = 0; i < 3; ++i)
        workers.emplace_back(reader);
    // "xx" brings the fallback to English into the race, and "ar" a language with more plural
    // forms than its neighbours.
    const char* cycle[] = {"de", "ja", "ar", "pt", "xx", "fr", "en"};
    // The last round, i = 2999, leaves "pt" set (2999 % 7 = 3); the guard restores English once
    // the workers are gone.
    for (int i = 0; i < 3000; ++i)
        i18n.set_language(cycle[i % 7]);
    // Must come before the joins, as the workers loop until they see it. Their fault count is read
    // only after every one of them has ended.
    done = true;
    for (std::thread& t : workers)
        t.join();
    EXPECT_EQ(faults.load(), 0);
}

}  // namespace
