#pragma once

// The translation tables, generated at build time from po/ (see scripts/gen_i18n.py).
namespace i18n_data {

// How many keys the template holds: the length of KEYS, PLURAL_ROW and every value array.
extern const int KEY_COUNT;
// How many keys have plural forms: the rows of every language's plural table.
extern const int PLURAL_KEY_COUNT;
inline constexpr int LANG_COUNT = 22;
// The most forms any plural rule has (Arabic's six).
inline constexpr int MAX_PLURAL_FORMS = 6;

// The standard plural rules, one per language family, by which a number picks its form. The
// generator accepts a catalogue only when its Plural-Forms header states the rule of its language.
enum class PluralRule : int {
    OneForm,     // ja, ko, zh: one form for every number
    NotOne,      // n != 1: de, en, es, he ...
    AboveOne,    // n > 1: fr, pt (0 takes the form of 1)
    EastSlavic,  // ru: 1, 21, 31 ... / 2-4, 22-24 ... / the rest (11-14 included)
    Czech,       // cs: 1 / 2-4 / the rest
    Polish,      // pl: 1 / 2-4, 22-24 ... but not 12-14 / the rest
    Romanian,    // ro: 1 / 0, 2-19, 101-119 ... / the rest ("de")
    Arabic,      // ar: 0 / 1 / 2 / 3-10 / 11-99 / 100-102 ... (by n % 100)
};

struct LangEntry {
    const char* code;           // two lower-case letters
    const char* native_name;    // the language's own name
    bool rtl;                   // written right to left
    const char* const* values;  // KEY_COUNT translations, entry i for KEYS[i]
    PluralRule plural_rule;     // how a number picks one of the plural forms below
    // PLURAL_KEY_COUNT rows of MAX_PLURAL_FORMS: form f of the key with plural row p at
    // p * MAX_PLURAL_FORMS + f. Null past the rule's forms, and where a catalogue built with
    // --partial lacks them.
    const char* const* plurals;
};

// The English texts, KEY_COUNT of them, strictly ascending in strcmp order.
extern const char* const KEYS[];

// For KEYS[i], its row in every language's plural table, or -1 when it has no plural forms.
extern const int PLURAL_ROW[];

// One row per language, in the order of the language table (ar ... zh).
extern const LangEntry LANGS[LANG_COUNT];

}  // namespace i18n_data
