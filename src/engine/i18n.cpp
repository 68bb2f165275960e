/*
 * Turns English keys, counts and language codes into interface text, plural forms, number marks
 * and date patterns by looking them up in static tables. Lookups share one atomic index into
 * LANGS: set_language stores it, and readers load it and take what they need from that row. A key
 * is found by binary search, and its position then selects the entry in the row's values and in
 * PLURAL_ROW. Texts with arguments pass through format_with last. An unknown key reads as itself
 * and an unknown language as English.
 */
#include "i18n.h"

#include <glib.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "i18n_data.h"

namespace {

struct NumberMarks {
    const char* code;
    I18n::NumberFormat marks;
};

// U+202F, the narrow no-break space: a group mark that never breaks a number across lines.
constexpr const char* kNarrowNbsp = "\u202F";

// Rows are found by a linear scan on the code, so their order is free. The empty group mark of
// "pt" leaves digits unbroken: 1234567 stays 1234567.
constexpr NumberMarks kNumberMarks[] = {
    {"ar", {".", ","}},         {"cs", {",", kNarrowNbsp}}, {"da", {",", "."}},
    {"de", {",", "."}},         {"el", {",", "."}},         {"en", {".", ","}},
    {"es", {",", "."}},         {"fi", {",", kNarrowNbsp}}, {"fr", {",", kNarrowNbsp}},
    {"he", {".", ","}},         {"hu", {",", "."}},         {"it", {",", "."}},
    {"ja", {".", ","}},         {"ko", {".", ","}},         {"nl", {",", "."}},
    {"pl", {",", kNarrowNbsp}}, {"pt", {",", ""}},          {"ro", {",", "."}},
    {"ru", {",", kNarrowNbsp}}, {"sv", {",", kNarrowNbsp}}, {"tr", {",", "."}},
    {"zh", {".", ","}},
};

struct DatePattern {
    const char* code;
    const char* pattern;
};

constexpr DatePattern kDatePatterns[] = {
    {"ar", "%d/%m/%y"}, {"cs", "%d.%m.%y"}, {"da", "%d-%m-%y"}, {"de", "%d.%m.%y"},
    {"el", "%d/%m/%y"}, {"en", "%m/%d/%y"}, {"es", "%d/%m/%y"}, {"fi", "%d.%m.%y"},
    {"fr", "%d/%m/%y"}, {"he", "%d/%m/%y"}, {"hu", "%y-%m-%d"}, {"it", "%d/%m/%y"},
    {"ja", "%y/%m/%d"}, {"ko", "%y/%m/%d"}, {"nl", "%d-%m-%y"}, {"pl", "%d.%m.%y"},
    {"pt", "%d/%m/%y"}, {"ro", "%d.%m.%y"}, {"ru", "%d.%m.%y"}, {"sv", "%y-%m-%d"},
    {"tr", "%d-%m-%y"}, {"zh", "%y/%m/%d"},
};

// Position of `code` in the language table, or -1.
int index_of(std::string_view code) {
    // The match is exact and case-sensitive: "de_DE" does not find "de", so callers must cut a
    // locale name down first.
    for (int i = 0; i < i18n_data::LANG_COUNT; ++i) {
        if (code == i18n_data::LANGS[i].code) return i;
    }
    return -1;
}

int english_index() {
    // Searched once and then kept. "en" must stay in LANGS, because callers use this index as a
    // fallback without testing it for -1.
    static const int index = index_of("en");
    return index;
}

// Position of `key` in the keys, or -1: 8 ordering comparisons over the sorted keys and one
// equality test, no allocation.
int key_index(const char* key) {
    // `key` must not be null, since strcmp reads it; tr and trn return before this call for null
    // and do not search for "".
    const char* const* first = i18n_data::KEYS;
    const char* const* last = i18n_data::KEYS + i18n_data::KEY_COUNT;
    // KEYS must be sorted in strcmp's byte order. With another order the search can miss a key
    // that is present, and its text would appear untranslated.
    const char* const* it = std::lower_bound(
        first, last, key, [](const char* a, const char* b) { return std::strcmp(a, b) < 0; });
    if (it == last || std::strcmp(*it, key) != 0) return -1;
    return static_cast<int>(it - first);
}

// The form `rule` picks for `n`, as the catalogues' Plural-Forms expressions state it.
int form_for(i18n_data::PluralRule rule, uint64_t n) {
    using i18n_data::PluralRule;
    const uint64_t n10 = n % 10;
    const uint64_t n100 = n % 100;
    switch (rule) {
        case PluralRule::OneForm:
            return 0;
        case PluralRule::NotOne:
            return n != 1 ? 1 : 0;
        case PluralRule::AboveOne:
            return n > 1 ? 1 : 0;
        case PluralRule::EastSlavic:
            if (n10 == 1 && n100 != 11) return 0;
            // The n100 test takes out the teens: 22 gives form 1, but 12 gives form 2 although it
            // also ends in 2. 21 has already left with form 0, and 11 falls through to form 2.
            return n10 >= 2 && n10 <= 4 && (n100 < 10 || n100 >= 20) ? 1 : 2;
        case PluralRule::Czech:
            if (n == 1) return 0;
            return n >= 2 && n <= 4 ? 1 : 2;
        case PluralRule::Polish:
            if (n == 1) return 0;
            // Unlike the East Slavic rule, only 1 itself is singular: 21 gives form 2 here, while
            // 22 gives form 1.
            return n10 >= 2 && n10 <= 4 && (n100 < 10 || n100 >= 20) ? 1 : 2;
        case PluralRule::Romanian:
            if (n == 1) return 0;
            // 0, 2 to 19 and 101 to 119 give form 1; 20 and 100 give form 2, as 100 % 100 is 0.
            return n == 0 || (n100 > 0 && n100 < 20) ? 1 : 2;
        case PluralRule::Arabic:
            if (n <= 2) return static_cast<int>(n);
            // From 3 on the last two digits decide: 103 gives form 3, 111 form 4, and 100 or 102
            // form 5.
            if (n100 >= 3 && n100 <= 10) return 3;
            return n100 >= 11 ? 4 : 5;
    }
    // Reached only when `rule` holds a value outside the cases above; form 0 is still a valid
    // index.
    return 0;
}

uint64_t magnitude(int64_t n) {
    // Negated in unsigned arithmetic, so INT64_MIN has a magnitude too.
    return n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
}

// `format` filled with `args`; the format itself when the printf family refuses it.
std::string format_with(const char* format, va_list args) {
    va_list measure;
    // The measuring pass uses up the list it is given, so it works on a copy and leaves `args`
    // intact for the pass that writes.
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0) return format;
    std::string out(static_cast<size_t>(length), '\0');
    // std::string keeps room for the terminator, so length + 1 bytes may be written.
    const int written = std::vsnprintf(out.data(), out.size() + 1, format, args);
    if (written < 0) return format;
    return out;
}

}  // namespace

I18n& I18n::instance() {
    // Initialisation of a local static is thread-safe. The constructor must not reach instance()
    // again, even indirectly, because re-entering this initialisation is undefined.
    static I18n inst;
    return inst;
}

// The index starts at English, so it names a valid row before set_language detects the system
// language.
I18n::I18n() : m_lang_index(english_index()) {
    set_language("auto");
}

void I18n::set_language(const std::string& code) {
    // The setting keeps the request and the index keeps the outcome: an unknown "xx" stays in
    // m_setting while the index goes to English. Passing "auto" again repeats the detection.
    m_setting = code.empty() ? std::string("auto") : code;
    const std::string resolved = m_setting == "auto" ? detect_system_language() : m_setting;
    int index = index_of(resolved);
    if (index < 0) index = english_index();
    // One store: a reader on another thread sees the old row or the new one, never a mixture.
    m_lang_index.store(index, std::memory_order_release);
}

std::string I18n::language() const {
    return m_setting;
}

std::string I18n::effective_language() const {
    // Each getter loads the index anew, so a code and a direction fetched by two calls can come
    // from different languages if a switch falls between them.
    return i18n_data::LANGS[m_lang_index.load(std::memory_order_acquire)].code;
}

bool I18n::is_rtl() const {
    return i18n_data::LANGS[m_lang_index.load(std::memory_order_acquire)].rtl;
}

const char* I18n::tr(const char* key) const {
    if (key == nullptr || *key == '\0') return key;
    const int k = key_index(key);
    if (k < 0) return key;
    const int lang = m_lang_index.load(std::memory_order_acquire);
    // `values` runs parallel to KEYS, so `k` fits each language's row. The pointer leads into the
    // table and the caller must not free it.
    return i18n_data::LANGS[lang].values[k];
}

std::string I18n::ltr(const std::string& s) const {
    return ltr(s, is_rtl());
}

std::string I18n::ltr(const std::string& s, bool rtl) {
    if (!rtl) return s;
    return "\u2066" + s + "\u2069";
}

std::string I18n::trf(const char* key, ...) const {
    const char* format = tr(key);
    // tr returns null only for a null key here, which gives an empty string instead of a null
    // format.
    if (format == nullptr) return std::string();
    va_list args;
    va_start(args, key);
    std::string out = format_with(format, args);
    va_end(args);
    return out;
}

std::string I18n::trn(const char* key, int64_t n, ...) const {
    if (key == nullptr) return std::string();
    // One read of the language, so the rule and the forms belong to the same row.
    const i18n_data::LangEntry& lang =
        i18n_data::LANGS[m_lang_index.load(std::memory_order_acquire)];
    // The format is refined in steps: the key itself, then its ordinary translation, then the
    // plural form. Each step that finds nothing leaves the previous choice in place.
    const char* format = key;
    const int k = *key == '\0' ? -1 : key_index(key);
    if (k >= 0) {
        format = lang.values[k];
        const int row = i18n_data::PLURAL_ROW[k];
        if (row >= 0) {
            const int form = form_for(lang.plural_rule, magnitude(n));
            // The forms lie in one flat array, MAX_PLURAL_FORMS slots to a row. That constant must
            // exceed the highest form, 5 in Arabic, or the index would run into the next row. A
            // null slot keeps the ordinary translation.
            const char* plural = lang.plurals[row * i18n_data::MAX_PLURAL_FORMS + form];
            if (plural != nullptr) format = plural;
        }
    }
    va_list args;
    va_start(args, n);
    std::string out = format_with(format, args);
    va_end(args);
    return out;
}

int I18n::plural_form(int64_t n) const {
    const int lang = m_lang_index.load(std::memory_order_acquire);
    // Uses the same rule and magnitude as trn, so both agree on the form: -1 in English gives 0,
    // like 1.
    return form_for(i18n_data::LANGS[lang].plural_rule, magnitude(n));
}

const char* I18n::ui_font_family() const {
    return "sans-serif";
}

const char* I18n::mono_font_family() {
    return "monospace";
}

I18n::NumberFormat I18n::number_format() const {
    const char* code = i18n_data::LANGS[m_lang_index.load(std::memory_order_acquire)].code;
    for (const NumberMarks& row : kNumberMarks) {
        if (std::strcmp(row.code, code) == 0) return row.marks;
    }
    // A language without a row in kNumberMarks gets the same marks as English; the date fallback
    // below works alike.
    return {".", ","};
}

const char* I18n::date_format() const {
    const char* code = i18n_data::LANGS[m_lang_index.load(std::memory_order_acquire)].code;
    for (const DatePattern& row : kDatePatterns) {
        if (std::strcmp(row.code, code) == 0) return row.pattern;
    }
    return "%m/%d/%y";
}

std::vector<LanguageInfo> I18n::available() {
    std::vector<LanguageInfo> out;
    out.reserve(i18n_data::LANG_COUNT);
    for (const i18n_data::LangEntry& row : i18n_data::LANGS) {
        out.push_back({row.code, row.native_name, row.rtl});
    }
    return out;
}

std::string I18n::detect_system_language() {
    // GLib lists the names most preferred first, from LANGUAGE, LC_ALL, LC_MESSAGES and LANG,
    // with each name's less specific variants after it, and "C" last.
    const gchar* const* names = g_get_language_names();
    for (; names != nullptr && *names != nullptr; ++names) {
        std::string_view name(*names);
        // Skips the plain "C" entry, which names no language, so that the loop can end in the
        // English default.
        if (name.empty() || name == "C") continue;
        // Cuts the codeset, then the modifier: "de_DE.UTF-8" becomes "de_DE". Where the mark is
        // absent, find returns npos and substr keeps the whole name.
        name = name.substr(0, name.find('.'));
        name = name.substr(0, name.find('@'));
        // The full name is tried before its base, so a regional code in the table would win over
        // the plain language.
        if (index_of(name) >= 0) return std::string(name);
        const size_t underscore = name.find('_');
        if (underscore != std::string_view::npos) {
            // The base is tried before moving to the next name, which keeps the user's order:
            // "de_AT" followed by "fr" gives "de".
            const std::string_view base = name.substr(0, underscore);
            if (index_of(base) >= 0) return std::string(base);
        }
    }
    return "en";
}
