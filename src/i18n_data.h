#pragma once

// The translation tables, generated at build time from po/ (see scripts/gen_i18n.py).
namespace i18n_data {

inline constexpr int KEY_COUNT = 195;
inline constexpr int LANG_COUNT = 22;

struct LangEntry {
    const char* code;           // two lower-case letters
    const char* native_name;    // the language's own name
    bool rtl;                   // written right to left
    const char* const* values;  // KEY_COUNT translations, entry i for KEYS[i]
};

// The English texts, strictly ascending in strcmp order.
extern const char* const KEYS[KEY_COUNT];

// One row per language, in the order of the language table (ar ... zh).
extern const LangEntry LANGS[LANG_COUNT];

}  // namespace i18n_data
