#include <cairo.h>
#include <gtest/gtest.h>
#include <pango/pangocairo.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "catalog.h"
#include "i18n_data.h"

namespace {

using i18n_data::KEY_COUNT;
using i18n_data::KEYS;
using i18n_data::LANG_COUNT;
using i18n_data::LANGS;

// How often "%s" occurs, and how many "%" there are in all (every "%" must start a "%s").
struct Conversions {
    int s = 0;
    int percent = 0;
    // Comparing both counts also catches a wrong conversion: "%d" in place of "%s" gives one
    // percent but no s, which differs from the key's one and one.
    bool operator==(const Conversions&) const = default;
};

// Counts without interpreting the text, so "%%" adds two to percent and nothing to s, and
// therefore fails the check that both are equal.
Conversions conversions_of(const char* text) {
    Conversions c;
    for (const char* p = text; *p; ++p) {
        if (*p != '%') continue;
        ++c.percent;
        // At a final '%' p[1] is the terminating null, so the read stays inside the string.
        if (p[1] == 's') ++c.s;
    }
    return c;
}

// Returns a pointer into the table itself, or null for an unknown code.
const i18n_data::LangEntry* row_of(const char* code) {
    for (const i18n_data::LangEntry& l : LANGS) {
        if (std::strcmp(l.code, code) == 0) return &l;
    }
    return nullptr;
}

// An unknown language and an unknown key both give null. EXPECT_STREQ reports null against a text
// as a failure, so callers can pass the result on unchecked.
const char* value_of(const char* code, const char* key) {
    const i18n_data::LangEntry* lang = row_of(code);
    if (!lang) return nullptr;
    for (int k = 0; k < KEY_COUNT; ++k) {
        if (std::strcmp(KEYS[k], key) == 0) return lang->values[k];
    }
    return nullptr;
}

TEST(i18n_catalog_test, keys_are_strictly_ascending_in_byte_order) {
    for (int k = 0; k < KEY_COUNT; ++k) {
        ASSERT_NE(KEYS[k], nullptr) << k;
        ASSERT_NE(KEYS[k][0], '\0') << k;
        if (k > 0) {
            EXPECT_LT(std::strcmp(KEYS[k - 1], KEYS[k]), 0) << KEYS[k - 1] << " / " << KEYS[k];
        }
        const Conversions c = conversions_of(KEYS[k]);
        EXPECT_EQ(c.s, c.percent) << "key with a conversion other than %s: " << KEYS[k];
    }
    EXPECT_STREQ(KEYS[0], "%s (system default)");
    // Byte order, not the order a person would sort by: the ellipsis's first byte comes after
    // every ASCII letter, and lower case after upper case.
    const auto position = [](const char* key) {
        for (int64_t k = 0; k < KEY_COUNT; ++k) {
            if (std::strcmp(KEYS[k], key) == 0) return k;
        }
        return int64_t{-1};
    };
    ASSERT_GE(position("Choose\u2026"), 0);
    EXPECT_GT(position("Choose\u2026"), position("Choose folder"));
    ASSERT_GE(position("s"), 0);
    EXPECT_GT(position("s"), position("Your projects"));
    // The tilde's byte comes after every letter: the descriptions that begin with a folder in
    // the home close the table.
    EXPECT_GT(position("~/.m2 \u2014 downloaded Java dependencies"),
              position("your file manager can do it"));
    EXPECT_STREQ(KEYS[KEY_COUNT - 1], "~/go/pkg/mod \u2014 downloaded modules");
}

TEST(i18n_catalog_test, language_rows_are_complete_and_keep_the_placeholders) {
    const char* order[] = {"ar", "cs", "da", "de", "el", "en", "es", "fi", "fr", "he", "hu",
                           "it", "ja", "ko", "nl", "pl", "pt", "ro", "ru", "sv", "tr", "zh"};
    // Keeps order[i] in range below, and stops the build when a language is added to the table but
    // not to this list.
    static_assert(sizeof(order) / sizeof(order[0]) == LANG_COUNT);
    for (int i = 0; i < LANG_COUNT; ++i) {
        const i18n_data::LangEntry& lang = LANGS[i];
        EXPECT_STREQ(lang.code, order[i]);
        // Arabic and Hebrew must be marked right-to-left, and no other language may be.
        EXPECT_EQ(lang.rtl, std::strcmp(lang.code, "ar") == 0 || std::strcmp(lang.code, "he") == 0);
        ASSERT_NE(lang.values, nullptr) << lang.code;
        for (int k = 0; k < KEY_COUNT; ++k) {
            const char* v = lang.values[k];
            ASSERT_NE(v, nullptr) << lang.code << " " << KEYS[k];
            EXPECT_NE(v[0], '\0') << lang.code << " has an empty value for " << KEYS[k];
            // A translation must take as many "%s" as its key. As the keys themselves hold no
            // other conversion, this keeps others out of the translations too.
            EXPECT_EQ(conversions_of(v), conversions_of(KEYS[k]))
                << lang.code << ": " << KEYS[k] << " -> " << v;
        }
    }
}

TEST(i18n_catalog_test, english_is_the_keys_and_every_other_language_is_translated) {
    const i18n_data::LangEntry* en = row_of("en");
    ASSERT_NE(en, nullptr);
    for (int k = 0; k < KEY_COUNT; ++k)
        EXPECT_STREQ(en->values[k], KEYS[k]);

    // A few texts stay English where that is the local word ("Android", "Snap %s"); a language
    // whose catalogue is missing falls back to English wholesale.
    for (const i18n_data::LangEntry& lang : LANGS) {
        // English is skipped because its values equal the keys, so it would count 0 translated
        // texts.
        if (std::strcmp(lang.code, "en") == 0) continue;
        int translated = 0;
        // Each comparison adds 0 or 1. A row that merely repeats the keys ends at 0, below the
        // half demanded next.
        for (int k = 0; k < KEY_COUNT; ++k)
            translated += std::strcmp(lang.values[k], KEYS[k]) != 0;
        EXPECT_GE(translated, KEY_COUNT / 2)
            << lang.code << " translates only " << translated << " of " << KEY_COUNT << " texts";
    }
}

TEST(i18n_catalog_test, known_rows_hold_their_exact_translations) {
    struct Row {
        const char* key;
        const char* de;
        const char* ja;
        const char* ar;
    };
    const Row rows[] = {
        {"Delete permanently?", "Endgültig löschen?", "完全に削除しますか？", "حذف نهائي؟"},
        {"%s item ticked", "%s Element(e) angehakt", "%s 項目にチェック", "تم تحديد %s عنصر"},
        {"just now", "gerade eben", "たった今", "الآن"},
    };
    for (const Row& r : rows) {
        EXPECT_STREQ(value_of("de", r.key), r.de) << r.key;
        EXPECT_STREQ(value_of("ja", r.key), r.ja) << r.key;
        EXPECT_STREQ(value_of("ar", r.key), r.ar) << r.key;
    }
}

// How many plural forms each language's standard rule has.
int forms_of(const char* code) {
    // Two forms is the default, so a language with another count needs a branch here. English has
    // two as well, though both hold the same text.
    const std::string c = code;
    if (c == "ar") return 6;
    if (c == "cs" || c == "pl" || c == "ro" || c == "ru") return 3;
    if (c == "ja" || c == "ko" || c == "zh") return 1;
    return 2;
}

int key_index(const char* key) {
    for (int k = 0; k < KEY_COUNT; ++k) {
        if (std::strcmp(KEYS[k], key) == 0) return k;
    }
    return -1;
}

// The plural forms of `key` in `lang`, as many as the table holds before the first null.
std::vector<const char*> plural_forms(const i18n_data::LangEntry& lang, int key) {
    std::vector<const char*> out;
    // A key without plural forms has a negative row, which must not be used as an index; the
    // result is then empty.
    const int row = i18n_data::PLURAL_ROW[key];
    if (row < 0) return out;
    for (int f = 0; f < i18n_data::MAX_PLURAL_FORMS; ++f) {
        // Rows lie one after another: with six slots to a row, form 1 of row 2 would be at 2 * 6 +
        // 1 = 13.
        const char* form = lang.plurals[row * i18n_data::MAX_PLURAL_FORMS + f];
        if (form == nullptr) break;
        out.push_back(form);
    }
    return out;
}

// Every text a language shows for `key`: its ordinary value and its plural forms.
std::vector<std::string> texts_of(const i18n_data::LangEntry& lang, int key) {
    // The ordinary value comes first and must not be null, since a std::string is built from it.
    std::vector<std::string> out{lang.values[key]};
    for (const char* f : plural_forms(lang, key))
        out.push_back(f);
    return out;
}

// The texts that put a count before a noun: what the footer, the dialogs, the category pages and
// the item ages show with a number.
const char* const kCounted[] = {
    "%s day ago",
    "%s entry · %s in total",
    "%s file",
    "%s hour ago",
    "%s item could not be deleted here.",
    "%s item ticked",
    "%s item · %s",
    "%s minute ago",
    "%s month ago",
    "%s week ago",
    "%s year ago",
    "Deleting %s of %s item…",
    "%s day",
    "used by %s project",
};

TEST(i18n_catalog_test, counted_texts_carry_the_plural_forms_of_each_language) {
    int with_forms = 0;
    for (int k = 0; k < KEY_COUNT; ++k)
        with_forms += i18n_data::PLURAL_ROW[k] >= 0;
    EXPECT_EQ(with_forms, i18n_data::PLURAL_KEY_COUNT);
    for (const char* key : kCounted) {
        const int k = key_index(key);
        ASSERT_GE(k, 0) << key;
        ASSERT_GE(i18n_data::PLURAL_ROW[k], 0) << key << " has no plural forms";
    }
    for (const i18n_data::LangEntry& lang : LANGS) {
        for (int k = 0; k < KEY_COUNT; ++k) {
            const int row = i18n_data::PLURAL_ROW[k];
            if (row < 0) continue;
            const std::vector<const char*> forms = plural_forms(lang, k);
            ASSERT_EQ(static_cast<int>(forms.size()), forms_of(lang.code))
                << lang.code << ": " << KEYS[k];
            // Nothing hides behind the first null: the rule never reaches past its forms.
            for (int f = forms_of(lang.code); f < i18n_data::MAX_PLURAL_FORMS; ++f)
                EXPECT_EQ(lang.plurals[row * i18n_data::MAX_PLURAL_FORMS + f], nullptr);
            // The key is the English singular.
            if (std::strcmp(lang.code, "en") == 0) {
                EXPECT_STREQ(forms[0], KEYS[k]);
            }
            for (const char* form : forms) {
                EXPECT_NE(form[0], '\0') << lang.code << ": " << KEYS[k];
                EXPECT_EQ(conversions_of(form), conversions_of(KEYS[k]))
                    << lang.code << ": " << KEYS[k] << " -> " << form;
            }
        }
    }
}

// Every category's title and description of more than one word is in the catalogue, so no page
// shows them in English in another language; a name ("ccache", "node_modules") or a folder alone
// ("~/.npm/_cacache") reads the same everywhere.
TEST(i18n_catalog_test, every_category_title_and_description_is_translated) {
    for (const CategoryDef& d : catalog::table()) {
        for (const std::string& text : {d.title, d.subtitle}) {
            if (text.find(' ') == std::string::npos) continue;
            EXPECT_GE(key_index(text.c_str()), 0) << d.id << ": " << text;
        }
    }
}

// No text leaves the reader to work out the count's form ("1 item(s)", "Element(e)"), and none
// calls a permanent deletion a move. The English texts are the keys and their plural forms; in
// every language the plural forms are what a count shows.
TEST(i18n_catalog_test, shown_texts_neither_hedge_the_count_nor_speak_of_moving) {
    const i18n_data::LangEntry* en = row_of("en");
    ASSERT_NE(en, nullptr);
    for (int k = 0; k < KEY_COUNT; ++k) {
        for (const std::string& text : texts_of(*en, k)) {
            EXPECT_EQ(text.find("(s)"), std::string::npos) << text;
            EXPECT_EQ(text.find("moved"), std::string::npos) << text;
        }
    }
    for (const i18n_data::LangEntry& lang : LANGS) {
        for (int k = 0; k < KEY_COUNT; ++k) {
            for (const char* form : plural_forms(lang, k)) {
                const std::string text = form;
                for (size_t at = text.find('('); at != std::string::npos;
                     at = text.find('(', at + 1)) {
                    EXPECT_TRUE(at == 0 || text[at - 1] == ' ')
                        << lang.code << ": an optional ending in " << text;
                }
            }
        }
    }
}

// Each language's own punctuation: English sets no space before an ellipsis; French keeps a
// no-break space before its high signs, so a line cannot break off the colon; Japanese writes
// neither the spaced Western dash, the Latin middle dot nor the Latin colon. `found` names what
// must not occur.
TEST(i18n_catalog_test, texts_follow_their_languages_punctuation) {
    struct Rule {
        const char* code;
        const char* found;
        const char* why;
    };
    const Rule rules[] = {
        {"en", " \u2026", "a space before the ellipsis"},
        {"fr", " :", "an ordinary space before a colon"},
        {"fr", " ;", "an ordinary space before a semicolon"},
        {"fr", " ?", "an ordinary space before a question mark"},
        {"fr", " !", "an ordinary space before an exclamation mark"},
        {"ja", " \u2014 ", "a spaced Western dash"},
        {"ja", "\u00B7", "a Latin middle dot"},
        {"ja", ":", "a Latin colon"},
    };
    for (const Rule& rule : rules) {
        const i18n_data::LangEntry* lang = row_of(rule.code);
        ASSERT_NE(lang, nullptr) << rule.code;
        for (int k = 0; k < KEY_COUNT; ++k) {
            for (const std::string& text : texts_of(*lang, k))
                EXPECT_EQ(text.find(rule.found), std::string::npos)
                    << rule.code << ": " << rule.why << " in " << text;
        }
    }
}

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const noexcept { cairo_surface_destroy(s); }
};
struct CairoDeleter {
    void operator()(cairo_t* cr) const noexcept { cairo_destroy(cr); }
};
// g_object_unref takes an untyped pointer, so this one deleter serves both the PangoContext and
// the layouts.
struct GObjectDeleter {
    void operator()(gpointer obj) const noexcept { g_object_unref(obj); }
};
struct FontDescDeleter {
    void operator()(PangoFontDescription* d) const noexcept { pango_font_description_free(d); }
};

// Every text must be drawable in the interface font: a glyph the fonts lack shows as a box.
TEST(i18n_catalog_test, every_text_lays_out_without_unknown_glyphs) {
    // The size hardly matters: texts are laid out but never painted, and the surface just gives
    // Pango a cairo target.
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(
        cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 64, 64));
    std::unique_ptr<cairo_t, CairoDeleter> cr(cairo_create(surface.get()));
    PangoFontMap* map = pango_cairo_font_map_get_default();  // owned by Pango
    std::unique_ptr<PangoContext, GObjectDeleter> context(pango_font_map_create_context(map));
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_antialias(options, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    pango_cairo_context_set_font_options(context.get(), options);
    // The context keeps its own copy of the options, so they can be released at once.
    cairo_font_options_destroy(options);
    pango_cairo_update_context(cr.get(), context.get());
    std::unique_ptr<PangoFontDescription, FontDescDeleter> font(
        pango_font_description_from_string("sans-serif 13"));

    {
        // The check itself can see a missing glyph: a private-use character no font draws.
        std::unique_ptr<PangoLayout, GObjectDeleter> probe(pango_layout_new(context.get()));
        pango_layout_set_font_description(probe.get(), font.get());
        pango_layout_set_text(probe.get(), "a\U0010FFFD", -1);
        // Without this proof a count of 0 below could just mean that missing glyphs go unnoticed,
        // so the test stops here if it fails.
        ASSERT_GT(pango_layout_get_unknown_glyphs_count(probe.get()), 0);
    }
    for (const i18n_data::LangEntry& lang : LANGS) {
        // The language can steer which font Pango picks for characters that Japanese and Chinese
        // share. It is set together with the direction before the layout is created, so the layout
        // starts from both.
        pango_context_set_language(context.get(), pango_language_from_string(lang.code));
        pango_context_set_base_dir(context.get(),
                                   lang.rtl ? PANGO_DIRECTION_RTL : PANGO_DIRECTION_LTR);
        std::unique_ptr<PangoLayout, GObjectDeleter> layout(pango_layout_new(context.get()));
        pango_layout_set_font_description(layout.get(), font.get());
        // One layout serves all texts of a language: setting a text replaces the one before, and
        // the count is for the new text alone.
        const auto check = [&](const char* text) {
            pango_layout_set_text(layout.get(), text, -1);
            EXPECT_EQ(pango_layout_get_unknown_glyphs_count(layout.get()), 0)
                << lang.code << ": " << text;
        };
        // The language's own name is not among its values, so the loop below would miss it.
        check(lang.native_name);
        for (int k = 0; k < KEY_COUNT; ++k) {
            for (const std::string& text : texts_of(lang, k))
                check(text.c_str());
        }
    }
}

}  // namespace
