/*
 * Turns the categories of a scan into a JSON document or a readable text, each built by appending
 * to one string. Both take their sums from the model's totals and their number of items from the
 * same helper, then walk the categories and their items in order. The JSON side writes fixed,
 * untranslated words for enum values and passes paths, names and titles through json_escape(),
 * which relies on utf8_sequence() to tell valid bytes from broken ones. The text side translates
 * its wording and adds frees_line() to an item where that has something to say. The categories are
 * only read, and nothing is remembered here between calls.
 */
#include "report.h"

#include <algorithm>
#include <cstdio>

#include "format.h"
#include "i18n.h"

namespace report {

namespace {

// The length of the valid UTF-8 sequence starting at text[i], or 0 when none starts there:
// overlong forms, surrogates and code points beyond U+10FFFF are not valid.
size_t utf8_sequence(std::string_view text, size_t i) {
    // Where char is signed, a byte from 0x80 up would be negative and fail the range tests below,
    // hence the cast.
    const auto b = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char c = b(i);
    size_t n = 0;
    uint32_t cp = 0;
    if (c < 0x80) return 1;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms of ASCII; with 0xC2
    // as the lowest lead, a two-byte result is at least 0x80 and needs no later check.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    // Has to come before the loop, which reads the following bytes without a bounds check of its
    // own.
    if (i + n > text.size()) return 0;
    for (size_t k = 1; k < n; ++k) {
        // A continuation byte has the form 10xxxxxx and adds six bits. For C3 A9 the lead leaves
        // 0x03, and (0x03 << 6) | 0x29 gives 0xE9.
        if ((b(i + k) & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b(i + k) & 0x3F);
    }
    // The lead byte alone does not settle these cases: E0 80 80 passes the tests above but decodes
    // to 0, which is below the three-byte minimum of 0x800. ED A0 80 decodes to 0xD800, a
    // surrogate.
    if (n == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) return 0;
    if (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) return 0;
    return n;
}

// These words are part of the JSON document that scripts read, so changing one changes the format.
// The switch has no default, which lets a compiler warn when a new group lacks a word; a value
// outside the list falls through to "unknown".
const char* area_id(GroupKind g) {
    switch (g) {
        case GroupKind::Ides:
            return "ides";
        case GroupKind::Android:
            return "android";
        case GroupKind::Java:
            return "java";
        case GroupKind::JavaScript:
            return "javascript";
        case GroupKind::Python:
            return "python";
        case GroupKind::OtherLangs:
            return "other_languages";
        case GroupKind::Projects:
            return "projects";
        case GroupKind::Logs:
            return "logs";
        case GroupKind::_Count:
            break;
    }
    return "unknown";
}

const char* safety_id(SafetyLevel s) {
    switch (s) {
        case SafetyLevel::Safe:
            return "safe";
        case SafetyLevel::Caution:
            return "caution";
        case SafetyLevel::Risky:
            return "risky";
    }
    return "unknown";
}

// A category the scan finished reads done; one it did not reach, or left when it was stopped,
// reads not_scanned, as the window calls it.
// The report's word for why an item is kept; JSON null when it is not.
const char* state_id(const CatState& c) {
    // did_scan is tested first, so a category with both flags set reads "done".
    if (c.did_scan) return "done";
    if (c.scanning) return "scanning";
    return "not_scanned";
}

// The key is written as it is, so it has to be free of characters that need escaping; the value is
// escaped here and must not be escaped by the caller. No comma is added: the add_ helpers leave
// separators to the caller.
void add_string(std::string& out, std::string_view key, std::string_view value) {
    out += '"';
    out += key;
    out += "\":\"";
    out += json_escape(value);
    out += '"';
}

void add_int(std::string& out, std::string_view key, int64_t value) {
    out += '"';
    out += key;
    out += "\":";
    out += std::to_string(value);
}

void add_bool(std::string& out, std::string_view key, bool value) {
    out += '"';
    out += key;
    out += "\":";
    out += value ? "true" : "false";
}

// Counts kept and unmeasured items too, so the number can include items that show no size.
int64_t item_count(const std::vector<CatState>& cats) {
    int64_t n = 0;
    for (const CatState& c : cats)
        n += static_cast<int64_t>(c.items().size());
    return n;
}

}  // namespace

std::string json_escape(std::string_view text) {
    std::string out;
    // Text without escapes keeps its length, so one reservation is usually enough; the string
    // still grows when many characters are escaped.
    out.reserve(text.size() + 8);
    size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Each `continue` in this switch goes on with the loop, not the switch, so a character
        // handled here skips the general steps below.
        switch (c) {
            case '"':
                out += "\\\"";
                ++i;
                continue;
            case '\\':
                out += "\\\\";
                ++i;
                continue;
            case '\b':
                out += "\\b";
                ++i;
                continue;
            case '\f':
                out += "\\f";
                ++i;
                continue;
            case '\n':
                out += "\\n";
                ++i;
                continue;
            case '\r':
                out += "\\r";
                ++i;
                continue;
            case '\t':
                out += "\\t";
                ++i;
                continue;
            default:
                break;
        }
        if (c < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", c);
            out += buf;
            ++i;
            continue;
        }
        const size_t n = utf8_sequence(text, i);
        // Skips a single byte and not the length the lead byte promised, so valid text right after
        // a broken sequence survives: E2 82 41 gives two replacement characters and then "A".
        if (n == 0) {
            out += "\\ufffd";
            ++i;
            continue;
        }
        out.append(text.substr(i, n));
        i += n;
    }
    return out;
}

namespace {

// The keep reason as the document names it, quoted; null for none and for the reasons the
// document does not name.
const char* keep_id(KeepReason k) {
    switch (k) {
        case KeepReason::Newest:
            return "\"newest\"";
        case KeepReason::Pinned:
            return "\"pinned\"";
        case KeepReason::InUse:
            return "\"in_use\"";
        case KeepReason::User:
            return "\"user\"";
        case KeepReason::Marker:
            return "\"marker\"";
        // A reason that is not named above gives null although the item's "kept" field is still
        // true, so a reader should take "kept" as the answer and the reason as a detail.
        default:
            return "null";
    }
}

// Where a project's activity was learned, quoted; null when it is not known.
const char* activity_id(ActivitySource a) {
    switch (a) {
        case ActivitySource::Git:
            return "\"git\"";
        case ActivitySource::JetBrains:
            return "\"jetbrains\"";
        case ActivitySource::VsCode:
            return "\"vscode\"";
        case ActivitySource::Files:
            return "\"files\"";
        default:
            return "null";
    }
}

// The lines of `text` as the strings of a JSON array, without the brackets.
void add_lines(std::string& out, const std::string& text) {
    size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        // An empty line in the middle gives an empty string, but a newline at the very end adds
        // nothing: "a\n\nb" gives "a","","b", and "a\n" gives just "a".
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (!first) out += ',';
        first = false;
        out += '"';
        out += json_escape(std::string_view(text).substr(start, end - start));
        out += '"';
        start = end + 1;
    }
}

}  // namespace

// The punctuation is written by hand: the separating comma goes out before each field but the
// first of its object. A new field needs its own comma, or the document stops being valid JSON.
std::string json(const std::vector<CatState>& cats, const Context& ctx) {
    const Totals t = model::totals(cats);
    std::string out = "{";
    add_int(out, "schema_version", kSchemaVersion);
    out += ',';
    add_string(out, "program_version", ctx.version);
    out += ',';
    add_string(out, "home", ctx.home);
    out += ',';
    add_string(out, "projects_root", ctx.projects_root);
    out += ',';
    add_int(out, "scanned_at", ctx.scanned_at);
    out += ',';
    add_int(out, "stale_days", ctx.stale_days);
    out += ',';
    add_int(out, "total_bytes", t.reclaimable);
    out += ',';
    add_int(out, "safe_bytes", t.safe);
    out += ',';
    add_int(out, "item_count", item_count(cats));
    out += ',';
    add_int(out, "frees_bytes", model::union_frees(model::everything_parts(cats)));
    out += ",\"categories\":[";
    for (size_t ci = 0; ci < cats.size(); ++ci) {
        const CatState& c = cats[ci];
        // A comma goes before every element but the first, so an empty list stays a valid "[]" and
        // no comma trails the last one.
        if (ci > 0) out += ',';
        out += '{';
        add_string(out, "id", c.def.id);
        out += ',';
        add_string(out, "area", area_id(c.def.group));
        out += ',';
        add_string(out, "title", c.def.title);
        out += ',';
        add_string(out, "path", c.def.path);
        out += ',';
        add_string(out, "safety", safety_id(c.def.safety));
        out += ',';
        add_int(out, "bytes", c.total_size());
        out += ',';
        add_int(out, "counted_bytes", c.counted_size());
        out += ',';
        add_string(out, "state", state_id(c));
        out += ",\"items\":[";
        for (size_t ii = 0; ii < c.items().size(); ++ii) {
            const Item& it = c.items()[ii];
            // An item counts as measured when its size is both flagged as known and not negative.
            // Otherwise "bytes" and "frees_bytes" are null, so a script cannot mistake a missing
            // measurement for a size of 0.
            const bool measured = it.size_known && it.size >= 0;
            if (ii > 0) out += ',';
            out += '{';
            add_string(out, "path", it.path);
            out += ',';
            add_string(out, "name", it.name);
            out += ",\"bytes\":";
            out += measured ? std::to_string(it.size) : "null";
            out += ',';
            add_bool(out, "measured", measured);
            out += ',';
            add_int(out, "modified", it.modified);
            out += ',';
            add_string(out, "safety", safety_id(it.safety));
            out += ',';
            add_bool(out, "kept", it.keep != KeepReason::None);
            out += ",\"kept_reason\":";
            out += keep_id(it.keep);
            // Only a marker's item names the folder, so that every other item reads as before.
            if (it.keep == KeepReason::Marker) {
                out += ',';
                add_string(out, "keep_marker", it.kept_by);
            }
            out += ",\"kept_by\":[";
            // The array is present for every item but filled for pinned ones alone, where kept_by
            // holds one name per line. For a marker the same member is written whole as
            // "keep_marker" above.
            if (it.keep == KeepReason::Pinned) add_lines(out, it.kept_by);
            out += "],\"project\":";
            out += it.project.empty() ? "null" : "\"" + json_escape(it.project) + "\"";
            // A time of 0 or less means the activity is not known. "project_active" and
            // "activity_source" share this test, so no source is named without a time.
            const bool active_known = !it.project.empty() && it.project_active > 0;
            out += ",\"project_active\":";
            out += active_known ? std::to_string(it.project_active) : "null";
            out += ",\"activity_source\":";
            out += active_known ? activity_id(it.activity) : "null";
            out += ',';
            // Measured against the time of the scan and not the clock, so writing the same scan
            // out later gives the same answer.
            add_bool(out, "stale", model::is_stale(it, ctx.scanned_at, ctx.stale_days));
            out += ",\"frees_bytes\":";
            out += measured ? std::to_string(model::item_frees(it)) : "null";
            out += '}';
        }
        out += "]}";
    }
    out += "]}\n";
    return out;
}

std::string frees_line(const Item& item) {
    // A negative `frees` means it was not counted, and an item without a positive size has nothing
    // to compare it with.
    if (item.size <= 0 || item.frees < 0) return {};
    const I18n& i18n = I18n::instance();
    // Capped at the size, so the line cannot claim to free more than the item holds.
    const int64_t frees = std::min(item.frees, item.size);
    // For a size of 1000, 899 is short and 900 is not, as the comparison is strict.
    const bool short_of = static_cast<double>(frees) < 0.9 * static_cast<double>(item.size);
    // What is left once the freed part and the part on another file system are taken off. With a
    // size of 1000, 600 freed and 400 elsewhere it is 0, so the mount explains the whole gap. With
    // 300 elsewhere, 100 remain and the hard-link wording below is used.
    const int64_t shared = item.size - frees - item.other_fs_bytes;
    const std::string f = i18n.ltr(fmt::bytes(frees)), of = i18n.ltr(fmt::bytes(item.size));
    if (short_of && item.holds_other_fs && shared <= 0) {
        // first %s: what deleting the item frees, second %s: its size
        return i18n.trf("frees %s of %s: the rest lies on another file system and stays", f.c_str(),
                        of.c_str());
    }
    std::string line;
    if (short_of) {
        // first %s: what deleting the item frees, second %s: its size
        line = i18n.trf("frees %s of %s: the rest is shared through hard links", f.c_str(),
                        of.c_str());
    }
    // Does not depend on short_of: an item that frees 950 of 1000 with 50 elsewhere gets this fact
    // alone, and one that also shares hard links gets both, joined on one line.
    if (item.holds_other_fs) {
        // %s: the size of what lies on the other file system
        const std::string stays = i18n.trf("%s on another file system inside it stays",
                                           i18n.ltr(fmt::bytes(item.other_fs_bytes)).c_str());
        // first %s and second %s: two facts shown on one line
        line = line.empty() ? stays : i18n.trf("%s · %s", line.c_str(), stays.c_str());
    }
    return line;
}

std::string text(const std::vector<CatState>& cats, const Context& ctx) {
    const I18n& i18n = I18n::instance();
    const Totals t = model::totals(cats);
    const int64_t items = item_count(cats);
    std::string out = "Dustwren " + ctx.version + "\n";
    out += i18n.ltr(ctx.home) + "\n";
    // The projects folder gets its own line only when it differs from the home, which would
    // otherwise appear twice.
    if (ctx.projects_root != ctx.home) out += i18n.ltr(ctx.projects_root) + "\n";
    for (const VisibleGroup& g : model::visible_groups(cats)) {
        out += "\n";
        out += tr(catalog::group_title(g.group));
        out += "\n";
        // The group holds indices into `cats`, not copies, so it has to be built from the same
        // vector that is indexed here.
        for (const int32_t index : g.categories) {
            const CatState& c = cats[static_cast<size_t>(index)];
            out += "  ";
            out += tr(c.def.title.c_str());
            out += " — ";
            // A category that was not finished shows no size, but items it already holds are still
            // listed below.
            out += c.did_scan ? i18n.ltr(fmt::bytes(c.total_size())) : tr("not scanned");
            out += " — ";
            out += tr(catalog::safety_title(c.def.safety));
            out += "\n";
            for (const Item& it : c.items()) {
                const bool measured = it.size_known && it.size >= 0;
                out += "    ";
                out += measured ? i18n.ltr(fmt::bytes(it.size)) : tr("not measured in time");
                out += "  ";
                out += it.name;
                out += "  ";
                out += i18n.ltr(it.path);
                const std::string age = fmt::relative(it.modified, ctx.scanned_at);
                // An empty age is left out together with its separating spaces; the project's
                // activity below is handled the same way.
                if (!age.empty()) {
                    out += "  ";
                    out += age;
                }
                // As the card says it: when the item's project was last worked on.
                const std::string active = it.project.empty()
                                               ? std::string()
                                               : fmt::relative(it.project_active, ctx.scanned_at);
                if (!active.empty()) {
                    out += "  ";
                    out += i18n.trf("project active %s", active.c_str());
                }
                if (it.keep != KeepReason::None) {
                    out += "  [";
                    if (it.keep == KeepReason::Pinned) {
                        std::string names;
                        // kept_by separates names by newlines, which would break the item's single
                        // line: "app\nlib" becomes "app, lib".
                        for (const char ch : it.kept_by)
                            names += ch == '\n' ? std::string(", ") : std::string(1, ch);
                        // xgettext: the names of the projects that pin the version
                        out += i18n.trf("used by %s — keep", names.c_str());
                    } else if (it.keep == KeepReason::InUse) {
                        out += tr("in use — keep");
                    } else {
                        // The remaining reasons take their wording from the model; a null hint
                        // falls back to the wording for the newest version.
                        const char* hint = model::kept_hint(it);
                        out += tr(hint != nullptr ? hint : "newest — keep");
                    }
                    out += "]";
                }
                const std::string frees = frees_line(it);
                if (!frees.empty()) {
                    out += "  ";
                    out += frees;
                }
                out += "\n";
            }
        }
    }
    out += "\n";
    out += i18n.trf("Total: %s", i18n.ltr(fmt::bytes(t.reclaimable)).c_str());
    out += "\n";
    out += i18n.trf("Safe: %s", i18n.ltr(fmt::bytes(t.safe)).c_str());
    out += "\n";
    // Told only when hard links or other file systems make it differ, as on the cards.
    const int64_t frees = model::union_frees(model::everything_parts(cats));
    // The same 90 % rule as in frees_line(): with a total of 2000, 1700 is told and 1800 is not.
    // An empty scan compares 0 with 0, so the line is left out.
    if (static_cast<double>(frees) < 0.9 * static_cast<double>(t.reclaimable)) {
        // %s: what deleting every item found would free, a size such as 1.50 GB
        out += i18n.trf("Deleting it all frees %s", i18n.ltr(fmt::bytes(frees)).c_str());
        out += "\n";
    }
    // The plain number goes in beside its formatted text because the plural form is chosen from
    // the number, while the text is what gets printed.
    out += i18n.trn("%s item found", items, i18n.ltr(fmt::count(items)).c_str());
    out += "\n";
    return out;
}

}  // namespace report
