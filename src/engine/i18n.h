#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// One choice of interface language.
struct LanguageInfo {
    std::string code;         // two lower-case letters
    std::string native_name;  // the language's own name
    bool rtl = false;         // written right to left
};

// The process-wide translation service. set_language and language run on the interface thread
// only; every other member may be called from any thread, and a reader sees a language switch
// either wholly before or wholly after it.
class I18n {
  public:
    struct NumberFormat {
        const char* decimal;  // decimal mark, UTF-8
        const char* group;    // group mark, UTF-8, may be empty
    };

    // The single instance, created on first use in the system language.
    static I18n& instance();

    // "auto" (or "") follows the desktop's language; an unknown code runs in English but is kept
    // as the setting.
    void set_language(const std::string& code);

    // The setting as passed in: "auto" or a code. Interface thread only.
    std::string language() const;
    // The effective code, always one of the 22.
    std::string effective_language() const;
    // The effective language is written right to left.
    bool is_rtl() const;

    // The translation of `key`, or `key` itself when it has none. The text lives for the whole
    // run. Does not allocate.
    const char* tr(const char* key) const;

    // The translation of `key` used as a printf format for the further arguments (all "%s").
    std::string trf(const char* key, ...) const;

    // The translation of `key` for the count `n`, used as a printf format for the further
    // arguments (all "%s", the count among them as the caller formatted it):
    //
    //     i18n.trn("%s item ticked", n, i18n.ltr(fmt::count(n)).c_str())
    //
    // The key is the English singular. The catalogue keeps a key's plural forms beside its
    // ordinary entry, as the same msgid under the context "plural"; tr() reads only the ordinary
    // entry, so its texts stay as they were. trn takes the form the language's rule picks for
    // `n` where the key has plural forms (in English the key for 1 and the template's
    // msgid_plural for every other count) and reads as trf(key, ...) where it has none (texts
    // without a count). A negative `n` counts as its magnitude. Allocates only its result, as
    // trf does.
    std::string trn(const char* key, int64_t n, ...) const;

    // The index of the plural form the effective language uses for the count `n`: 0 for the
    // singular of English, 0 to 5 in Arabic, always 0 in Japanese.
    int plural_form(int64_t n) const;

    // `s` between U+2066 LEFT-TO-RIGHT ISOLATE and U+2069 POP DIRECTIONAL ISOLATE while the
    // effective language is written right to left, so that a size, count or path reads left to
    // right inside translated text; `s` unchanged otherwise. The same as ltr(s, is_rtl()).
    std::string ltr(const std::string& s) const;
    // `s` between U+2066 and U+2069 when `rtl`, `s` unchanged otherwise (exactly six bytes more
    // or none): for a caller that paints in a direction of its own, such as the painter. Any
    // thread.
    static std::string ltr(const std::string& s, bool rtl);

    // "sans-serif" for every language.
    const char* ui_font_family() const;
    // "monospace".
    static const char* mono_font_family();
    // The decimal and group marks of the effective language.
    NumberFormat number_format() const;
    // The strftime pattern of the effective language.
    const char* date_format() const;

    // The 22 languages, in table order.
    static std::vector<LanguageInfo> available();

    // A code from the desktop's language names (GLib's g_get_language_names), or "en".
    static std::string detect_system_language();

  private:
    I18n();
    std::string m_setting = "auto";    // interface thread only
    std::atomic<int> m_lang_index{0};  // the effective language; code and direction follow from it
};

// The translation of `key` in the current language, or `key` itself: I18n::instance().tr(key)
// for the many places that translate a fixed text. Any thread; the text lives for the whole run.
inline const char* tr(const char* key) {
    return I18n::instance().tr(key);
}
