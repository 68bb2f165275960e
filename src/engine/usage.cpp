// What is still in use: pin files, repositories, the IDEs' lists of recent projects.
//
// Sections: tables · text helpers · parsers · bounded reads · tracker.

#include "usage.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdlib>

#include "paths.h"
#include "strutil.h"
#include "sys_util.h"
#include "text_file.h"
#include "unique_fd.h"
#include "walk.h"

namespace usage {

// [SECTION] tables

const std::vector<PinFile> kProjectPinFiles = {
    {"gradle/wrapper/gradle-wrapper.properties", parse_gradle_wrapper, "", false},
    {"build.gradle", parse_gradle_build, "", true},
    {"build.gradle.kts", parse_gradle_build, "", true},
    {"rust-toolchain.toml", parse_rust_toolchain, "rust", false},
    {"rust-toolchain", parse_rust_toolchain, "rust", false},
    {".nvmrc", parse_node_version, "node", false},
    {".node-version", parse_node_version, "node", false},
    {".python-version", parse_python_versions, "python", false},
};

// The Tracker constructor reads these below the home, with an empty project root. Their kinds
// differ from those of the project files, so "rustDefault" and "rust" pins stay apart although
// both are matched against the rustupToolchains items.
const std::vector<PinFile> kHomePinFiles = {
    {".rustup/settings.toml", parse_rustup_settings, "rustDefault", false},
    {".nvm/alias/default", parse_node_version, "nodeDefault", false},
    {".pyenv/version", parse_python_versions, "pythonGlobal", false},
};

// Kinds whose parsed version may be the name of an alias file rather than a number, with the
// folder below the home that holds those files. add_pins resolves only the kinds listed here; pins
// of other kinds keep the version as parsed.
const std::vector<PinAlias> kPinAliases = {
    {"node", ".nvm/alias"},
    {"nodeDefault", ".nvm/alias"},
};

// Which items a pin of a kind covers. "%" stands for the version, a final "*" asks for at least
// one more character, and a final "~" settles for one item, the exact name or else the greatest
// dotted extension. Rows add up: gradle "8.5" covers gradle-8.5-bin and gradle-8.5-all among the
// distributions and 8.5 among the caches.
const std::vector<PinTarget> kPinTargets = {
    {"gradle", "gradleDists", "gradle-%-bin"},
    {"gradle", "gradleDists", "gradle-%-all"},
    {"gradle", "gradleCaches", "%"},
    {"androidApi", "androidPlatforms", "android-%"},
    {"buildTools", "androidBuildTools", "%"},
    {"ndk", "androidNdk", "%"},
    {"cmake", "androidCmake", "%"},
    {"rust", "rustupToolchains", "%"},
    {"rust", "rustupToolchains", "%-*"},
    {"rustDefault", "rustupToolchains", "%"},
    {"rustDefault", "rustupToolchains", "%-*"},
    {"node", "nvmVersions", "v%~"},
    {"nodeDefault", "nvmVersions", "v%~"},
    {"python", "pyenvVersions", "%~"},
    {"pythonGlobal", "pyenvVersions", "%~"},
};

const std::vector<std::string> kVsCodeProducts = {
    "/usr/share/code/resources/app/product.json",
    "/usr/lib/code/resources/app/product.json",
    "/usr/lib/code/product.json",
    "/opt/visual-studio-code/resources/app/product.json",
    "/opt/VSCode-linux-x64/resources/app/product.json",
    "/snap/code/current/usr/share/code/resources/app/product.json",
    "/var/lib/flatpak/app/com.visualstudio.code/current/active/files/extra/vscode/resources/app/"
    "product.json",
};

namespace {

// The kinds that stand for what a tool uses itself rather than what a project pins: they keep
// an item in use, not pinned.
constexpr std::string_view kInUseKinds[] = {"rustDefault", "nodeDefault", "pythonGlobal"};

// Splits the rows of kPinTargets between two methods: mark_in_use handles the kinds for which this
// is true, mark_pinned the others. A new home kind left out of kInUseKinds would reach
// mark_pinned, which passes over pins without project roots.
bool is_in_use_kind(std::string_view kind) {
    return std::find(std::begin(kInUseKinds), std::end(kInUseKinds), kind) != std::end(kInUseKinds);
}

// [SECTION] text helpers

bool is_space(char c) {
    // Compares plain characters, so the answer doesn't hang on the locale and a byte of a UTF-8
    // sequence is never taken for a space.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// ASCII only: a byte of a non-ASCII letter counts as a boundary for word_at and is refused by
// plain_version.
bool is_ident(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The result is a view into the same text, so it is valid only as long as that text is. Text of
// nothing but whitespace gives an empty view.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_space(s.back()))
        s.remove_suffix(1);
    return s;
}

// A version as a file may name one: letters, digits, dots, dashes, pluses and underscores, at
// most 64 of them. Anything else is a value the build computes, or garbage.
bool plain_version(std::string_view v) {
    if (v.empty() || v.size() > 64) return false;
    for (char c : v) {
        if (!is_ident(c) && c != '.' && c != '-' && c != '+') return false;
    }
    return true;
}

// The common gate for most parsers: an empty or odd version is dropped here, so callers can hand
// over the result of value_after or toml_string without looking at it first.
void add_pin(std::vector<Pin>& out, std::string_view kind, std::string_view version) {
    if (plain_version(version)) out.push_back({std::string(kind), std::string(version)});
}

// Digits in dot-separated runs: "18", "18.19.0".
bool dotted_number(std::string_view v) {
    // With dots barred from both ends and from standing side by side, each run holds at least one
    // digit: "18.", ".18" and "18..1" all fail.
    if (v.empty() || v.size() > 64 || v.front() == '.' || v.back() == '.') return false;
    if (v.find("..") != std::string_view::npos) return false;
    return std::all_of(v.begin(), v.end(), [](char c) { return is_digit(c) || c == '.'; });
}

// An alias name, beginning with a letter, that is a file of the alias folder, or of one folder
// below it ("lts/iron", "lts/*"), never a way out of it.
bool alias_name(std::string_view v) {
    // The cast matters: std::isalpha is undefined for a negative char. Asking for a letter first
    // also turns away numbers and absolute paths.
    if (v.empty() || v.size() > 64 || !std::isalpha(static_cast<unsigned char>(v.front())))
        return false;
    int parts = 0;
    size_t pos = 0;
    // The "<=" gives a trailing slash its empty last part: for "lts/" the second round starts at
    // 4, the size, finds nothing there and refuses the name. Plain "lts" leaves pos at 4 with size
    // 3, and the loop ends.
    while (pos <= v.size()) {
        size_t end = v.find('/', pos);
        if (end == std::string_view::npos) end = v.size();
        const std::string_view part = v.substr(pos, end - pos);
        // The count goes up only for a part that passed the other tests, and the third one fails:
        // "lts/iron" is accepted, "a/b/c" is not.
        if (part.empty() || part == "." || part == ".." || ++parts > 2) return false;
        for (char c : part) {
            if (!is_ident(c) && c != '.' && c != '-' && c != '+' && c != '*') return false;
        }
        pos = end + 1;
    }
    return true;
}

// The text without its // and /* */ comments; quoted strings are kept whole, so a URL's "//"
// stays.
std::string strip_comments(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    char quote = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        if (quote) {
            out += c;
            // An escaped character is copied together with its backslash, so \" inside a string
            // doesn't end it.
            if (c == '\\' && i + 1 < t.size()) {
                out += t[++i];
            } else if (c == quote || c == '\n') {
                // A newline ends the string as well, so a lone apostrophe upsets no more than its
                // own line; without this, comments further down would be kept as quoted text.
                quote = 0;
            }
            continue;
        }
        if (c == '"' || c == '\'') {
            quote = c;
            out += c;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            // Stops on the newline, which the outer loop then steps over; the one added below
            // replaces it, so lines stay apart: "a//b", newline, "c" becomes "a", newline, "c".
            while (i < t.size() && t[i] != '\n')
                ++i;
            out += '\n';
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            const size_t end = t.find("*/", i + 2);
            i = end == std::string_view::npos ? t.size() : end + 1;
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

// Each place where `word` stands as a whole identifier in `t`, from `from` on, before `to`.
std::vector<size_t> word_at(std::string_view t, std::string_view word, size_t from = 0,
                            size_t to = std::string_view::npos) {
    // Holds the positions just past each match, not where the match begins, because callers go on
    // to read what follows the word.
    std::vector<size_t> found;
    // The limit applies to where a word begins. The neighbour tests below still look at the whole
    // text, so a range that cuts through an identifier creates no false word.
    to = std::min(to, t.size());
    for (size_t at = t.find(word, from); at != std::string_view::npos && at < to;
         at = t.find(word, at + 1)) {
        const size_t end = at + word.size();
        if (at > 0 && is_ident(t[at - 1])) continue;
        // This is what keeps "compileSdk" from matching inside "compileSdkVersion", where the next
        // character is "V". parse_gradle_build looks for both keys and relies on it to count each
        // line once.
        if (end < t.size() && is_ident(t[end])) continue;
        found.push_back(end);
    }
    return found;
}

// The value after a key: "= v", " v", "(v)", ".set(v)" with v quoted or a bare number. Empty
// when what follows is anything else (a variable, a call).
std::string_view value_after(std::string_view t, size_t at) {
    // Nothing is evaluated: the value must be written out right after the key on the same line,
    // since only blanks and tabs are skipped.
    size_t i = at;
    auto skip = [&] {
        while (i < t.size() && (t[i] == ' ' || t[i] == '\t'))
            ++i;
    };
    skip();
    // Moves four of the five characters, leaving i on the "(" for the next test to consume. In
    // "compileSdk.set(34)" the value read is then "34".
    if (t.compare(i, 5, ".set(") == 0) i += 4;
    if (i < t.size() && (t[i] == '=' || t[i] == '(')) {
        ++i;
        skip();
    }
    if (i >= t.size()) return {};
    if (t[i] == '"' || t[i] == '\'') {
        const char q = t[i];
        // The closing quote must be the same character as the opening one, so the other kind may
        // occur inside the value.
        const size_t end = t.find(q, i + 1);
        if (end == std::string_view::npos) return {};
        const std::string_view v = t.substr(i + 1, end - i - 1);
        // A Groovy "${…}" is a value the script works out.
        if (v.find('$') != std::string_view::npos) return {};
        return v;
    }
    size_t end = i;
    while (end < t.size() && is_digit(t[end]))
        ++end;
    // A number that runs on into a letter, an underscore or a dot is not a bare number: "34" is
    // returned, while "34.1" and "34x" give nothing. A variable name fails at once, because end
    // never leaves i.
    if (end == i || (end < t.size() && (is_ident(t[end]) || t[end] == '.'))) return {};
    return t.substr(i, end - i);
}

// The value of `key = "…"` (TOML) on a line of its own in `t`; "" when none.
std::string_view toml_string(std::string_view t, std::string_view key) {
    // Table headers are not tracked: the first line that fits, in whichever table it stands, gives
    // the answer.
    size_t pos = 0;
    while (pos < t.size()) {
        size_t eol = t.find('\n', pos);
        if (eol == std::string_view::npos) eol = t.size();
        std::string_view line = trim(t.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.substr(0, key.size()) != key) continue;
        line = trim(line.substr(key.size()));
        // The first test compares only a prefix; this one rejects longer keys. For key "channel",
        // the line channels = "x" leaves "s = ..." here, which doesn't begin with "=".
        if (line.empty() || line.front() != '=') continue;
        line = trim(line.substr(1));
        if (line.size() < 2 || (line.front() != '"' && line.front() != '\'')) continue;
        // Text after the closing quote is ignored, so a comment at the end of the line does no
        // harm.
        const size_t end = line.find(line.front(), 1);
        if (end == std::string_view::npos) continue;
        return line.substr(1, end - 1);
    }
    return {};
}

// Digits only; a sign, a space or an empty text gives 0, which the callers take as no time at all.
// The limit of 18 digits keeps the sum within int64_t, whose largest value has 19.
int64_t parse_int(std::string_view s) {
    if (s.empty() || s.size() > 18) return 0;
    int64_t v = 0;
    for (char c : s) {
        if (!is_digit(c)) return 0;
        v = v * 10 + (c - '0');
    }
    return v;
}

// The value of one hexadecimal digit in either case, or -1. percent_decode and product_commit both
// use the negative result as their validity test.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The five entities XML always knows; others stay as written.
std::string xml_unescape(std::string_view s) {
    static constexpr std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    // One pass from left to right, and what has been replaced is not looked at again: "&amp;lt;"
    // becomes "&lt;" and stops there, as XML requires.
    std::string out;
    for (size_t i = 0; i < s.size();) {
        bool replaced = false;
        if (s[i] == '&') {
            for (const auto& [name, c] : kEntities) {
                if (s.compare(i, name.size(), name) == 0) {
                    out += c;
                    i += name.size();
                    replaced = true;
                    break;
                }
            }
        }
        if (!replaced) out += s[i++];
    }
    return out;
}

// Puts paths into one form, because they are compared as strings and used as map keys. The size
// test leaves "/" as it is instead of emptying it.
std::string without_trailing_slash(std::string p) {
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return p;
}

// The value of attribute `name` in the tag text `tag`, or "".
std::string_view attribute(std::string_view tag, std::string_view name) {
    const std::string key = std::string(name) + "=\"";
    size_t at = 0;
    while ((at = tag.find(key, at)) != std::string_view::npos) {
        // The name must begin the tag text or follow whitespace; otherwise a search for "key"
        // would also match the end of monkey="...".
        if (at == 0 || is_space(tag[at - 1])) {
            const size_t start = at + key.size();
            const size_t end = tag.find('"', start);
            if (end == std::string_view::npos) return {};
            // The value is returned as written, entities included; a caller that needs the real
            // text passes it through xml_unescape, as parse_recent_projects does with the key.
            return tag.substr(start, end - start);
        }
        at += key.size();
    }
    return {};
}

}  // namespace

// [SECTION] parsers

void parse_gradle_wrapper(std::string_view text, std::string_view, std::vector<Pin>& out) {
    // Takes the version from the archive's file name alone: an address ending in
    // "/gradle-8.5-bin.zip" gives a gradle pin "8.5". Whatever stands before the last slash,
    // including the escaped colons of a properties file, plays no part.
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        const std::string_view line = trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        constexpr std::string_view kKey = "distributionUrl";
        if (line.substr(0, kKey.size()) != kKey) continue;
        std::string_view v = trim(line.substr(kKey.size()));
        // Properties files separate key and value with "=" or ":". The test also rejects a longer
        // key that merely begins with distributionUrl.
        if (v.empty() || (v.front() != '=' && v.front() != ':')) continue;
        v = trim(v.substr(1));
        const size_t slash = v.rfind('/');
        const std::string_view file = slash == std::string_view::npos ? v : v.substr(slash + 1);
        constexpr std::string_view kPrefix = "gradle-";
        for (std::string_view suffix : {"-bin.zip", "-all.zip"}) {
            // Strictly greater, so at least one character is left for the version and the length
            // subtraction below can't wrap round. "gradle--bin.zip" has 15 characters, exactly
            // prefix plus suffix, and is refused.
            if (file.size() > kPrefix.size() + suffix.size() &&
                file.substr(0, kPrefix.size()) == kPrefix &&
                file.substr(file.size() - suffix.size()) == suffix) {
                add_pin(out, "gradle",
                        file.substr(kPrefix.size(), file.size() - kPrefix.size() - suffix.size()));
            }
        }
    }
}

// One script can yield pins of four kinds, which is why the kind parameter is ignored and the
// table leaves it empty. The script is searched as text, not run, so only values written out
// literally are found.
void parse_gradle_build(std::string_view text, std::string_view, std::vector<Pin>& out) {
    // The stripped text needs a name of its own: t, and the views that value_after returns, point
    // into it until add_pin copies them.
    const std::string code = strip_comments(text);
    const std::string_view t = code;
    for (std::string_view key : {"compileSdkVersion", "compileSdk"}) {
        for (size_t at : word_at(t, key)) {
            std::string_view v = value_after(t, at);
            // Older scripts write the level as "android-34" and newer ones as 34; both end up as
            // "34", which the target pattern "android-%" turns back into a folder name. A value
            // with letters left in it is dropped by the next test.
            if (v.substr(0, 8) == "android-") v.remove_prefix(8);
            if (!v.empty() && std::all_of(v.begin(), v.end(), is_digit))
                add_pin(out, "androidApi", v);
        }
    }
    for (size_t at : word_at(t, "buildToolsVersion"))
        add_pin(out, "buildTools", value_after(t, at));
    for (size_t at : word_at(t, "ndkVersion"))
        add_pin(out, "ndk", value_after(t, at));
    for (size_t at : word_at(t, "cmake")) {
        // The word counts only when a block follows, and whitespace here may include line breaks.
        // A call such as cmake(...) is passed over.
        size_t open = at;
        while (open < t.size() && is_space(t[open]))
            ++open;
        if (open >= t.size() || t[open] != '{') continue;
        size_t close = open + 1;
        // Counts braces from depth 1 and ends one past the matching "}", or at the end of the text
        // when the block is never closed.
        for (int depth = 1; close < t.size() && depth > 0; ++close) {
            if (t[close] == '{') ++depth;
            if (t[close] == '}') --depth;
        }
        // Confined to the block just measured, because "version" elsewhere in a build script
        // belongs to something else.
        for (size_t v : word_at(t, "version", open + 1, close))
            add_pin(out, "cmake", value_after(t, v));
    }
}

// Serves both forms of the file: TOML with a channel key, and the older bare name on one line. The
// channel is looked for first, whichever of the two file names the text came from.
void parse_rust_toolchain(std::string_view text, std::string_view kind, std::vector<Pin>& out) {
    const std::string_view channel = toml_string(text, "channel");
    if (!channel.empty()) {
        add_pin(out, kind, channel);
        return;
    }
    // An "=" or "[" means TOML that names no channel, such as one that gives only a path. Without
    // this return, its single line would go to parse_one_line as a toolchain name.
    if (text.find('=') != std::string_view::npos || text.find('[') != std::string_view::npos)
        return;
    parse_one_line(text, kind, out);
}

void parse_rustup_settings(std::string_view text, std::string_view kind, std::vector<Pin>& out) {
    // With no such key, toml_string returns an empty view and add_pin drops it.
    add_pin(out, kind, toml_string(text, "default_toolchain"));
}

void parse_one_line(std::string_view text, std::string_view kind, std::vector<Pin>& out) {
    const size_t eol = text.find('\n');
    const std::string_view first = trim(text.substr(0, eol));
    // The file must hold one line and nothing after it but whitespace. With more text below it is
    // some other format, and no pin is better than a wrong one. Leading blank lines fail this too,
    // since the first line is then empty.
    if (eol != std::string_view::npos && !trim(text.substr(eol + 1)).empty()) return;
    add_pin(out, kind, first);
}

// Accepts one meaningful line, a number or an alias name; blank lines and "#" comments don't
// count. resolve_alias runs this same parser over alias files, so both places read a version by
// the same rules.
void parse_node_version(std::string_view text, std::string_view kind, std::vector<Pin>& out) {
    std::string_view found;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = text.substr(pos, eol - pos);
        pos = eol + 1;
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) continue;
        // A second meaningful line makes the file ambiguous, and the function leaves without
        // adding anything, the first line included.
        if (!found.empty()) return;
        found = line;
    }
    // The "v" goes only when a digit follows: "v18.19.0" becomes "18.19.0", while an alias
    // beginning with "v" keeps it. The target pattern "v%~" puts the letter back for the folder
    // name.
    if (found.size() > 1 && found.front() == 'v' && is_digit(found[1])) found.remove_prefix(1);
    // Ranges such as ">=18" fit neither form and give no pin. An empty result fails both tests
    // too.
    if (dotted_number(found) || alias_name(found))
        out.push_back({std::string(kind), std::string(found)});
}

// Unlike the Node file, this one may name several versions, over several lines or side by side:
// "3.12.1 3.11" adds two pins.
void parse_python_versions(std::string_view text, std::string_view kind, std::vector<Pin>& out) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string_view::npos) eol = text.size();
        std::string_view line = trim(text.substr(pos, eol - pos));
        pos = eol + 1;
        if (line.empty() || line.front() == '#') continue;
        while (!line.empty()) {
            // The line was trimmed and is not empty, so the first word has at least one character.
            // That makes word.front() valid below and guarantees that each round shortens the
            // line.
            size_t end = 0;
            while (end < line.size() && !is_space(line[end]))
                ++end;
            const std::string_view word = line.substr(0, end);
            // A version begins with its name or number; "-rf" is no version.
            if (word != "system" && is_ident(word.front()) && word.front() != '_')
                add_pin(out, kind, word);
            line = trim(line.substr(end));
        }
    }
}

namespace {

// The pattern's item name for `version`, and whether a final "*" or "~" follows it.
std::string pattern_name(std::string_view pattern, std::string_view version, char& end) {
    // Builds the name to compare with: "gradle-%-bin" and "8.5" give "gradle-8.5-bin" with end 0;
    // "%-*" and "stable" give "stable-" with end "*". A pattern without "%" or an empty version
    // gives "", which names_item treats as no match.
    const size_t mark = pattern.find('%');
    end = 0;
    if (mark == std::string_view::npos || version.empty()) return {};
    std::string_view after = pattern.substr(mark + 1);
    if (!after.empty() && (after.back() == '*' || after.back() == '~')) {
        end = after.back();
        after.remove_suffix(1);
    }
    return std::string(pattern.substr(0, mark)) + std::string(version) + std::string(after);
}

}  // namespace

// Tests one name by itself. For "~" it can be true of several names, and pinned_items then chooses
// among them.
bool names_item(std::string_view pattern, std::string_view version, std::string_view name) {
    char end = 0;
    const std::string whole = pattern_name(pattern, version, end);
    if (whole.empty()) return false;
    const bool longer = name.size() > whole.size() && name.substr(0, whole.size()) == whole;
    // Something must follow the prefix: with "%-*", version "stable" matches "stable-" plus a
    // platform but not plain "stable". The separate "%" row covers that one.
    if (end == '*') return longer;
    // The dot keeps the match on a version boundary: "v%~" with "18" matches v18 and v18.19.0, but
    // not v180.0.0.
    if (end == '~') return name == whole || (longer && name[whole.size()] == '.');
    return name == whole;
}

// Returns indexes into names. Without "~" every match is returned; with "~" the result has at most
// one index, since a short version such as "18" stands for one installed version and should not
// hold on to all its older ones.
std::vector<size_t> pinned_items(std::string_view pattern, std::string_view version,
                                 const std::vector<std::string>& names) {
    char end = 0;
    const std::string whole = pattern_name(pattern, version, end);
    std::vector<size_t> found;
    for (size_t i = 0; i < names.size(); ++i) {
        if (!names_item(pattern, version, names[i])) continue;
        if (end != '~') {
            found.push_back(i);
        } else if (found.empty()) {
            found.push_back(i);
        } else if (names[found[0]] != whole &&
                   (names[i] == whole || natural_less(names[found[0]], names[i]))) {
            // The version named exactly stands over any longer one.
            found[0] = i;
        }
    }
    return found;
}

// Walks the lines from the end, as the newest entry is last. The time is the number after the
// closing ">" of the author's address, in seconds, with the time zone after it. A line without a
// usable time is skipped for the one before.
int64_t reflog_last_time(std::string_view text) {
    size_t end = text.size();
    while (end > 0) {
        // For text ending in a newline the first round finds that newline itself and sees an empty
        // line, then moves on to the last real one.
        const size_t nl = end >= 1 ? text.rfind('\n', end - 1) : std::string_view::npos;
        const size_t start = nl == std::string_view::npos ? 0 : nl + 1;
        const std::string_view line = text.substr(start, end - start);
        // The message follows a tab and may contain ">" itself, so it is cut off before the search
        // for the last ">".
        const std::string_view head = line.substr(0, line.find('\t'));
        const size_t gt = head.rfind('>');
        if (gt != std::string_view::npos) {
            const std::string_view rest = trim(head.substr(gt + 1));
            const int64_t t = parse_int(rest.substr(0, rest.find(' ')));
            if (t > 0) return t;
        }
        if (nl == std::string_view::npos) break;
        end = nl;
    }
    return 0;
}

// Linked worktrees and submodules have a .git file in place of a folder, holding the path of the
// real git folder. Returns that path without a trailing slash, or "" when the text has another
// form.
std::string gitdir_from_file(std::string_view text, const std::string& folder) {
    constexpr std::string_view kKey = "gitdir:";
    text = trim(text);
    if (text.substr(0, kKey.size()) != kKey) return {};
    // With no newline, find gives npos; taking the key's length off still leaves a huge count,
    // which substr cuts to the end of the text. With one, it lies past the key, so the subtraction
    // can't wrap.
    const std::string_view dir = trim(text.substr(kKey.size(), text.find('\n') - kKey.size()));
    if (dir.empty() || dir.find('\0') != std::string_view::npos) return {};
    if (dir.front() == '/') return without_trailing_slash(std::string(dir));
    // A relative path counts from the folder that holds the .git file, not from the program's
    // working directory.
    return without_trailing_slash(su::join_path(folder, dir));
}

// Adds to the map rather than replacing it: load_ide_lists calls this once per product folder, and
// a project opened in several products keeps its newest time.
void parse_recent_projects(std::string_view xml, const std::string& home,
                           std::unordered_map<std::string, int64_t>& out) {
    size_t at = 0;
    while ((at = xml.find("<entry ", at)) != std::string_view::npos) {
        const size_t tag_end = xml.find('>', at);
        if (tag_end == std::string_view::npos) return;
        const std::string_view tag = xml.substr(at, tag_end - at);
        size_t end = xml.find("</entry>", tag_end);
        // A missing end tag makes the rest of the text the body. Since at then moves to end, the
        // outer loop finishes.
        if (end == std::string_view::npos) end = xml.size();
        const std::string_view body = xml.substr(tag_end, end - tag_end);
        at = end;
        std::string key = xml_unescape(attribute(tag, "key"));
        if (key.empty()) continue;
        constexpr std::string_view kHome = "$USER_HOME$";
        // The file stores the home as a placeholder; it is expanded here so that the key equals
        // the plain folder paths activity_of looks up.
        if (key.compare(0, kHome.size(), kHome) == 0) key = home + key.substr(kHome.size());
        if (key.front() != '/') continue;
        int64_t newest = 0;
        size_t o = 0;
        while ((o = body.find("<option ", o)) != std::string_view::npos) {
            const size_t oe = body.find('>', o);
            if (oe == std::string_view::npos) break;
            const std::string_view opt = body.substr(o, oe - o);
            o = oe;
            const std::string_view name = attribute(opt, "name");
            if (name != "projectOpenTimestamp" && name != "activationTimestamp") continue;
            // The file counts milliseconds, while the other times here are in seconds: "5000"
            // becomes 5. A missing or malformed value reads as 0 and changes nothing.
            newest = std::max(newest, parse_int(attribute(opt, "value")) / 1000);
        }
        // An entry with no usable time would say nothing about activity, so it gets no place in
        // the map.
        if (newest <= 0) continue;
        int64_t& slot = out[without_trailing_slash(key)];
        slot = std::max(slot, newest);
    }
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // Both digits must be there and valid: "%20" becomes a space, while "%2" at the end and
        // "%zz" stay as written. The decoded byte may be NUL, so workspace_folder checks for that
        // after decoding.
        if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 &&
            hex_value(text[i + 2]) >= 0) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string workspace_folder(std::string_view json) {
    std::string uri;
    if (!text_file::json_string_value(std::string(json), "folder", uri)) return {};
    constexpr std::string_view kScheme = "file://";
    // Other schemes, such as those of remote workspaces, name no local folder.
    if (uri.compare(0, kScheme.size(), kScheme) != 0) return {};
    std::string path = percent_decode(std::string_view(uri).substr(kScheme.size()));
    // Checked after decoding, when an encoded NUL or slash has become the real character. An
    // address with a host name after the scheme fails too, because its path doesn't begin with
    // "/".
    if (path.empty() || path.front() != '/' || path.find('\0') != std::string::npos) return {};
    return without_trailing_slash(std::move(path));
}

std::string product_commit(std::string_view json) {
    std::string commit;
    if (!text_file::json_string_value(std::string(json), "commit", commit)) return {};
    // The commit is compared with whole folder names in mark_in_use, so only a plausible
    // hexadecimal id is let through.
    if (commit.size() < 7 || commit.size() > 64) return {};
    for (char c : commit) {
        if (hex_value(c) < 0) return {};
    }
    return commit;
}

// [SECTION] bounded reads

namespace {

// Whether `p` is `root` or lies below it.
bool at_or_below(std::string_view p, std::string_view root) {
    // Compares text only, so both paths must already be in the same resolved form. The character
    // after the root has to be a slash: "/home/ab" is not below "/home/a". For "/" itself the
    // slash is the root's own, hence the special case.
    if (root.empty()) return false;
    if (p == root) return true;
    return p.size() > root.size() && p.compare(0, root.size(), root) == 0 &&
           (root == "/" || p[root.size()] == '/');
}

}  // namespace

// Reads a small text file whole or, with `tail`, its last `limit` bytes. An empty `within` turns
// the location check off. `out` is written only on success; callers that reuse one string must
// look at the result, since a failure leaves the earlier text in it.
bool read_bounded(const std::string& path, const std::vector<std::string>& within, size_t limit,
                  bool tail, std::string& out) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come.
    UniqueFd fd(sys::retry_eintr(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    if (!fd) return false;
    struct stat st;
    // Asks the open descriptor rather than the path, so the type and size belong to the very file
    // that will be read even if the name is replaced meanwhile.
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    if (!tail && st.st_size > static_cast<off_t>(limit)) return false;
    if (!within.empty()) {
        // The descriptor's own name is where the file really lies, whatever links led there.
        char real[PATH_MAX];
        const std::string self = "/proc/self/fd/" + std::to_string(fd.get());
        // readlink adds no terminating NUL, so its return value is the only length there is, and
        // the view below is built from it.
        const ssize_t n = ::readlink(self.c_str(), real, sizeof real - 1);
        if (n <= 0) return false;
        const std::string_view place(real, static_cast<size_t>(n));
        if (std::none_of(within.begin(), within.end(),
                         [&](const std::string& w) { return at_or_below(place, w); }))
            return false;
    }
    // For a file of 10000 bytes and a limit of 4096, reading starts at 5904; a file within the
    // limit is read from 0. A tail may therefore begin in the middle of a line.
    const off_t start =
        st.st_size > static_cast<off_t>(limit) ? st.st_size - static_cast<off_t>(limit) : 0;
    std::string text;
    char buf[4096];
    off_t at = start;
    while (text.size() < limit) {
        // The last piece is cut to what the limit still allows, so text never grows past it, even
        // if the file does.
        const size_t want = std::min(sizeof buf, limit - text.size());
        const ssize_t n = sys::retry_eintr([&] { return ::pread(fd.get(), buf, want, at); });
        if (n < 0) return false;
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        at += n;
    }
    // A file that grew past the limit since its size was looked at is not read whole.
    if (!tail && text.size() >= limit) {
        char extra;
        if (sys::retry_eintr([&] { return ::pread(fd.get(), &extra, 1, at); }) > 0) return false;
    }
    // A NUL byte means binary content, which the text parsers are not meant to see.
    if (text.find('\0') != std::string::npos) return false;
    out = std::move(text);
    return true;
}

// [SECTION] tracker

namespace {

// The folder with links, "." and ".." resolved; "" when it does not exist.
std::string real_folder(const std::string& p) {
    if (p.empty()) return {};
    // Given a null buffer, realpath allocates the result with malloc, so it is freed here once
    // copied.
    char* r = ::realpath(to_scan_path(p).c_str(), nullptr);
    if (!r) return {};
    std::string out(r);
    std::free(r);
    return out;
}

// The newest modification time among the folder's entries, links not followed, leaving out
// what the recursive search takes for leftovers and the version-control folders; 0 for none.
int64_t newest_entry(const std::string& folder) {
    scanner::DirReader r;
    if (!r.open_at(AT_FDCWD, to_scan_path(folder).c_str(), true, scanner::LastLink::Follow))
        return 0;
    // Only direct entries are looked at, not the whole tree. This is a fallback: activity_of asks
    // for it when neither git nor an IDE knows the folder.
    const std::vector<std::string>& claimed = catalog::recursive_claimed();
    int64_t newest = 0;
    scanner::DirReader::Entry e;
    while (r.next(e)) {
        const std::string_view name = e.name;
        if (name == ".git" || name == ".svn" || name == ".hg") continue;
        if (std::find(claimed.begin(), claimed.end(), name) != claimed.end()) continue;
        const scanner::Stat s = scanner::stat_at(r.fd(), e.name);
        if (s.ok) newest = std::max<int64_t>(newest, s.mtime);
    }
    return newest;
}

// The items' folder names, in their order.
std::vector<std::string> names_of(const std::vector<Item>& items) {
    // Name i belongs to items[i]. The marking methods use the indexes from pinned_items directly
    // on the items, so no item may be skipped here.
    std::vector<std::string> names;
    names.reserve(items.size());
    for (const Item& it : items)
        names.push_back(su::basename_of(it.path));
    return names;
}

// The newest modification time of a folder and of its entries, and of those of its "options"
// folder, where the IDEs write their settings; 0 when the folder does not exist.
int64_t config_changed(const std::string& folder) {
    const scanner::Stat self = scanner::lstat_of(to_scan_path(folder));
    if (!self.ok || !self.is_dir) return 0;
    int64_t newest = self.mtime;
    // A folder's own time changes when entries are added, removed or renamed, not when a file in
    // it is rewritten in place, so the entries are asked as well. A missing "options" folder is
    // simply passed over.
    for (const std::string& dir : {folder, su::join_path(folder, "options")}) {
        scanner::DirReader r;
        if (!r.open_at(AT_FDCWD, to_scan_path(dir).c_str(), true, scanner::LastLink::Refuse))
            continue;
        scanner::DirReader::Entry e;
        while (r.next(e)) {
            const scanner::Stat s = scanner::stat_at(r.fd(), e.name);
            if (s.ok) newest = std::max<int64_t>(newest, s.mtime);
        }
    }
    return newest;
}

}  // namespace

// Prepares what the later calls share: the paths without trailing slashes, the resolved folders
// that reads are confined to, and the pins from the home. Project pins come later, through
// note_projects.
Tracker::Tracker(const ScanContext& ctx, std::vector<std::string> product_places)
    : m_home(without_trailing_slash(ctx.home)),
      m_config(without_trailing_slash(ctx.config)),
      m_root(without_trailing_slash(ctx.projects_root)),
      m_options(ctx.options),
      m_now(ctx.now),
      m_products(std::move(product_places)) {
    // The configuration base may lie outside the home (XDG_CONFIG_HOME); the IDEs' lists are
    // read from there.
    for (const std::string& w : {m_home, m_root, m_config}) {
        // Resolved here because read_bounded compares against the file's resolved place; a home
        // reached through a link would otherwise match nothing.
        const std::string real = real_folder(w);
        if (!real.empty() && std::find(m_within.begin(), m_within.end(), real) == m_within.end())
            m_within.push_back(real);
    }
    // A read is refused where nothing may be read at all: no home, no projects folder.
    if (m_within.empty()) m_within.push_back("/nonexistent/");
    // Must come after m_within is filled, since add_pins reads through it. The empty project root
    // leaves these pins without roots.
    for (const PinFile& row : kHomePinFiles)
        add_pins(su::join_path(m_home, row.path), row, "");
}

void Tracker::load_ide_lists() {
    if (m_lists_loaded) return;
    // Set before the reading, so the lists are tried once per tracker even when a folder is
    // missing or can't be opened.
    m_lists_loaded = true;
    std::string text;
    const std::string jetbrains = su::join_path(m_config, "JetBrains");
    scanner::DirReader r;
    if (r.open_at(AT_FDCWD, to_scan_path(jetbrains).c_str(), true, scanner::LastLink::Follow)) {
        scanner::DirReader::Entry e;
        while (r.next(e)) {
            const std::string file =
                su::join_path(su::join_path(jetbrains, e.name), "options/recentProjects.xml");
            // A product folder without the list, or with one that is too large, is passed over;
            // the others still count.
            if (read_bounded(to_scan_path(file), m_within, kMaxListFile, false, text))
                parse_recent_projects(text, m_home, m_jetbrains);
        }
    }
    const std::string storage = su::join_path(m_config, "Code/User/workspaceStorage");
    scanner::DirReader w;
    if (w.open_at(AT_FDCWD, to_scan_path(storage).c_str(), true, scanner::LastLink::Follow)) {
        scanner::DirReader::Entry e;
        while (w.next(e)) {
            // The modification time of the storage folder itself serves as the time the workspace
            // was last used; workspace.json only tells which project it belongs to.
            const scanner::Stat s = scanner::stat_at(w.fd(), e.name);
            if (!s.ok || !s.is_dir || e.name[0] == '.') continue;
            const std::string dir = su::join_path(storage, e.name);
            if (!read_bounded(to_scan_path(su::join_path(dir, "workspace.json")), m_within,
                              kMaxPinFile, false, text)) {
                continue;
            }
            const std::string folder = workspace_folder(text);
            if (folder.empty()) continue;
            int64_t& slot = m_vscode[folder];
            // Several storage folders can name the same project; the newest one counts.
            slot = std::max<int64_t>(slot, s.mtime);
        }
    }
}

// The nearest folder, from `folder` upwards, that has a .git entry, or "". Answers are remembered
// for each folder passed on the way: with .git in /p/a, asking for /p/a/b/c also settles /p/a/b
// and /p/a, and a later /p/a/d needs one step up.
std::string Tracker::repo_of(const std::string& folder) {
    std::vector<std::string> visited;
    std::string found;
    for (std::string d = folder;;) {
        const auto known = m_repo.find(d);
        if (known != m_repo.end()) {
            found = known->second;
            break;
        }
        visited.push_back(d);
        // Any kind of entry will do, since a worktree has a file there; git_time tells the two
        // apart.
        if (scanner::lstat_of(to_scan_path(su::join_path(d, ".git"))).ok) {
            found = d;
            break;
        }
        // Tested after the .git check, so the projects folder may itself be a repository. A folder
        // outside it is checked alone and its parents are left out.
        if (d == m_root || !at_or_below(d, m_root) || d == "/") break;
        const std::string up = su::parent_of(d);
        if (up.empty() || up == d) break;
        d = up;
    }
    // Stores "" as well, so folders without a repository are not climbed again.
    for (const std::string& v : visited)
        m_repo[v] = found;
    return found;
}

std::string Tracker::gradle_root_of(const std::string& folder) const {
    std::string d = folder;
    // A module lies a level or two below its build's settings file.
    for (int level = 0; level < 3; ++level) {
        for (const char* name : {"settings.gradle", "settings.gradle.kts"}) {
            if (scanner::lstat_of(to_scan_path(su::join_path(d, name))).ok) return d;
        }
        // The search doesn't leave the projects folder. Within it, /p/app/core is looked at first,
        // then /p/app, then /p.
        if (d == m_root || !at_or_below(d, m_root)) break;
        const std::string up = su::parent_of(d);
        if (up.empty() || up == d) break;
        d = up;
    }
    return {};
}

// The time of the last reflog entry in seconds, or failing that the modification time of HEAD, or
// 0. The result is kept per repository, because many items can share one.
int64_t Tracker::git_time(const std::string& repo) {
    const auto known = m_git.find(repo);
    if (known != m_git.end()) return known->second;
    std::string gitdir = su::join_path(repo, ".git");
    std::string text;
    const scanner::Stat s = scanner::lstat_of(to_scan_path(gitdir));
    if (s.ok && !s.is_dir) {
        // When the file can't be read or has another form, the path becomes empty and the time
        // stays 0.
        gitdir = read_bounded(to_scan_path(gitdir), m_within, kMaxPinFile, false, text)
                     ? gitdir_from_file(text, repo)
                     : std::string();
    }
    int64_t t = 0;
    if (!gitdir.empty()) {
        // Only the tail is read: the log grows with each entry, and the newest is at its end.
        if (read_bounded(to_scan_path(su::join_path(gitdir, "logs/HEAD")), m_within, kMaxPinFile,
                         true, text)) {
            t = reflog_last_time(text);
        }
        if (t == 0) {
            const scanner::Stat head =
                scanner::lstat_of(to_scan_path(su::join_path(gitdir, "HEAD")));
            if (head.ok && head.is_regular) t = head.mtime;
        }
    }
    m_git[repo] = t;
    return t;
}

// The newest sign of work on the project, with its source, remembered per folder. It considers the
// repository and both IDE lists, and looks at file times only when those know nothing.
Activity Tracker::activity_of(const std::string& folder) {
    const auto known = m_activity.find(folder);
    if (known != m_activity.end()) return known->second;
    load_ide_lists();
    Activity a;
    const std::string repo = repo_of(folder);
    auto consider = [&](int64_t t, ActivitySource src) {
        // Strictly newer, so on equal times the source considered first stays: git before
        // JetBrains before VS Code.
        if (t > a.time) {
            a.time = t;
            a.source = src;
        }
    };
    if (!repo.empty()) consider(git_time(repo), ActivitySource::Git);
    // The IDE may have been opened on the folder itself or on the repository above it. When both
    // are the same path, the second round changes nothing.
    for (const std::string& key : {folder, repo}) {
        if (key.empty()) continue;
        const auto jb = m_jetbrains.find(key);
        if (jb != m_jetbrains.end()) consider(jb->second, ActivitySource::JetBrains);
        const auto vs = m_vscode.find(key);
        if (vs != m_vscode.end()) consider(vs->second, ActivitySource::VsCode);
    }
    if (a.source == ActivitySource::None) consider(newest_entry(folder), ActivitySource::Files);
    m_activity[folder] = a;
    return a;
}

// Reads one pin file, if it is there, and files its pins under kind and version. A version wanted
// by several projects has one entry whose set of roots grows; a pin without a root still makes an
// entry, and mark_in_use needs no more than that key.
void Tracker::add_pins(const std::string& file, const PinFile& row,
                       const std::string& project_root) {
    std::string text;
    if (!read_bounded(to_scan_path(file), m_within, kMaxPinFile, false, text)) return;
    std::vector<Pin> pins;
    row.parse(text, row.kind, pins);
    for (Pin& p : pins) {
        for (const PinAlias& a : kPinAliases) {
            // resolve_alias writes the number over the name. An alias that leads nowhere matches
            // no installed item, so it is emptied here and skipped below.
            if (p.kind == a.kind && !resolve_alias(row, a.folder, p.version)) p.version.clear();
        }
        if (p.version.empty()) continue;
        PinUse& use = m_pins[{p.kind, p.version}];
        if (!project_root.empty()) use.roots.insert(project_root);
    }
}

bool Tracker::resolve_alias(const PinFile& row, const char* folder, std::string& version) {
    // Enough for "default" → "lts/*" → "lts/iron" → a version; a loop of aliases ends here.
    constexpr int kMaxLevels = 5;
    const std::string dir = su::join_path(m_home, folder);
    std::vector<std::string> visited;
    std::string found;
    std::string text;
    for (int level = 0; level <= kMaxLevels; ++level) {
        // The number is tested before the level limit, so a chain may use five files and still be
        // accepted on the sixth round.
        if (dotted_number(version)) {
            found = version;
            break;
        }
        if (level == kMaxLevels || !alias_name(version)) break;
        const std::string file = su::join_path(dir, version);
        const auto known = m_aliases.find(file);
        if (known != m_aliases.end()) {
            // A remembered "" is an answer too: that alias was followed before and led to no
            // version.
            found = known->second;
            break;
        }
        // Noted before the read, so a missing or unreadable file is remembered as well and not
        // opened again.
        visited.push_back(file);
        if (!read_bounded(to_scan_path(file), m_within, kMaxPinFile, false, text)) break;
        std::vector<Pin> next;
        row.parse(text, row.kind, next);
        if (next.size() != 1) break;
        version = std::move(next[0].version);
    }
    for (const std::string& v : visited)
        m_aliases[v] = found;
    version = found;
    return !found.empty();
}

// Reads the pin files of one folder and, where it holds Gradle settings, the build scripts of its
// direct subfolders.
void Tracker::read_pins(const std::string& folder, const std::string& project_root) {
    // A folder is read once per tracker, so its pins are credited to the project root of the first
    // call.
    if (!m_pin_folders.insert(folder).second) return;
    bool gradle_settings = false;
    for (const char* name : {"settings.gradle", "settings.gradle.kts"}) {
        gradle_settings =
            gradle_settings || scanner::lstat_of(to_scan_path(su::join_path(folder, name))).ok;
    }
    std::vector<std::string> modules;
    if (gradle_settings) {
        scanner::DirReader r;
        if (r.open_at(AT_FDCWD, to_scan_path(folder).c_str(), true, scanner::LastLink::Follow)) {
            scanner::DirReader::Entry e;
            const std::vector<std::string>& claimed = catalog::recursive_claimed();
            // The limit of 256 bounds the work in a very wide folder; entries beyond it are not
            // looked at.
            while (r.next(e) && modules.size() < 256) {
                // Some file systems report no entry type. Those entries are let through here, and
                // the stat below decides.
                if (e.name[0] == '.' || (e.type != DT_DIR && e.type != DT_UNKNOWN)) continue;
                if (std::find(claimed.begin(), claimed.end(), e.name) != claimed.end()) continue;
                const scanner::Stat s = scanner::stat_at(r.fd(), e.name);
                if (s.ok && s.is_dir) modules.push_back(su::join_path(folder, e.name));
            }
        }
    }
    for (const PinFile& row : kProjectPinFiles) {
        add_pins(su::join_path(folder, row.path), row, project_root);
        if (!row.in_modules) continue;
        // Without settings files the list is empty and nothing happens here; only the rows marked
        // for modules look into subfolders.
        for (const std::string& m : modules)
            add_pins(su::join_path(m, row.path), row, project_root);
    }
}

// Gives each item its project folder and activity, and collects the pins of that project.
// mark_pinned works from those pins, so this has to run first for the items of all projects that
// should count.
void Tracker::note_projects(std::vector<Item>& items) {
    for (Item& it : items) {
        const std::string folder = su::parent_of(it.path);
        if (folder.empty()) continue;
        it.project = folder;
        const Activity a = activity_of(folder);
        it.project_active = a.time;
        it.activity = a.source;
        // The project is its repository, or outside one the Gradle build that holds the
        // folder as a module, or the folder itself. Its name is what "used by" shows, so a
        // module's build folder and the build's own .gradle name one project, not two.
        std::string top = repo_of(folder);
        if (top.empty()) top = gradle_root_of(folder);
        if (top.empty()) top = folder;
        // From the item's folder up to the project's, each folder read once per scan.
        for (std::string d = folder;;) {
            // For an item in /p/app/core with /p as its project, this reads /p/app/core, /p/app
            // and /p in turn, so a pin file at the top counts for a module deep below.
            read_pins(d, top);
            if (d == top) break;
            const std::string up = su::parent_of(d);
            if (up.empty() || up == d || !at_or_below(up, top)) break;
            d = up;
        }
    }
}

// Marks what the tools themselves use: caches of IDEs whose settings changed recently, the cached
// data of the installed VS Code, and the default versions named in the home. The last come from
// the constructor, so this does not depend on note_projects.
void Tracker::mark_in_use(const std::string& category, std::vector<Item>& items) {
    auto keep = [](Item& it) {
        // What the user or a keep marker says stands over what the scan finds.
        if (it.keep == KeepReason::Pinned || model::kept(it)) return;
        it.keep = KeepReason::InUse;
        it.safety = SafetyLevel::Risky;
        it.selected = false;
        it.kept_by.clear();
    };
    // Widened before multiplying, so a large number of days can't overflow int. 30 days give
    // 2592000 seconds.
    const int64_t period = static_cast<int64_t>(m_options.stale_days) * 86400;
    if (category == "jetbrainsCaches" || category == "androidStudioCaches") {
        const std::string base =
            su::join_path(m_config, category == "jetbrainsCaches" ? "JetBrains" : "Google");
        for (Item& it : items) {
            // The cache folder and the settings folder of one IDE version carry the same name
            // under different bases, so the item's name leads to its settings.
            const int64_t changed = config_changed(su::join_path(base, su::basename_of(it.path)));
            // A change of 0 means no settings folder, and the cache isn't held. A time later than
            // m_now gives a negative difference and counts as recent.
            if (changed > 0 && m_now - changed <= period) keep(it);
        }
    } else if (category == "vscodeCachedData") {
        std::string commit;
        std::string text;
        for (const std::string& place : m_products) {
            // The empty list turns the location check off: these installation files lie outside
            // the home and the projects folder.
            if (read_bounded(to_scan_path(place), {}, kMaxListFile, false, text)) {
                commit = product_commit(text);
                if (!commit.empty()) break;
            }
        }
        for (Item& it : items) {
            if (!commit.empty() && su::basename_of(it.path) == commit) keep(it);
        }
    }
    std::vector<std::string> item_names;
    for (const PinTarget& t : kPinTargets) {
        if (category != t.category || !is_in_use_kind(t.kind)) continue;
        // Built when the first matching row turns up, so categories without pins cost nothing.
        if (item_names.empty()) item_names = names_of(items);
        for (const auto& [key, use] : m_pins) {
            if (key.first != t.kind) continue;
            for (size_t i : pinned_items(t.pattern, key.second, item_names))
                keep(items[i]);
        }
    }
}

// Marks the items that projects pin and names those projects in kept_by. Returns whether any item
// was marked. The tracker is not changed.
bool Tracker::mark_pinned(const std::string& category, std::vector<Item>& items) const {
    bool changed = false;
    // Roots are gathered for the whole list before anything is marked, since one item can be
    // reached through several rows and versions. Being a set, each entry counts a project once.
    std::vector<std::set<std::string>> pinned_by(items.size());
    std::vector<std::string> item_names;
    for (const PinTarget& t : kPinTargets) {
        if (category != t.category || is_in_use_kind(t.kind)) continue;
        if (item_names.empty()) item_names = names_of(items);
        for (const auto& [key, use] : m_pins) {
            if (key.first != t.kind) continue;
            for (size_t i : pinned_items(t.pattern, key.second, item_names))
                pinned_by[i].insert(use.roots.begin(), use.roots.end());
        }
    }
    for (size_t k = 0; k < items.size(); ++k) {
        Item& it = items[k];
        const std::set<std::string>& roots = pinned_by[k];
        // An item already kept is left alone, with its reason and its kept_by text.
        if (roots.empty() || model::kept(it)) continue;
        // Two projects of one name are two projects: the names are not merged.
        std::vector<std::string> names;
        for (const std::string& r : roots)
            names.push_back(su::basename_of(r));
        // The set is ordered by full path, which differs from the order of the last parts: /a/z
        // and /b/c give z, c, and sorting makes it c, z.
        std::sort(names.begin(), names.end());
        std::string joined;
        for (const std::string& n : names) {
            // One name per line, with no newline at the end.
            if (!joined.empty()) joined += '\n';
            joined += n;
        }
        it.keep = KeepReason::Pinned;
        it.safety = SafetyLevel::Risky;
        it.selected = false;
        it.kept_by = std::move(joined);
        changed = true;
    }
    return changed;
}

}  // namespace usage
