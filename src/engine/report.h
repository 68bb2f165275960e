#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "model.h"

// The report of a finished scan for the command line: a readable text in the interface language
// and a JSON document for scripts. Both read the same categories, totals and keep-newest marks
// the window shows, so the two never disagree. Plain functions on values; any thread.
namespace report {

// The JSON document's schema version; raised only when a field changes its meaning. New fields
// may appear under the same version.
inline constexpr int kSchemaVersion = 1;

// What the report says about the run besides the categories.
struct Context {
    std::string version;        // the program's version, "1.0.2"
    std::string home;           // the home that was scanned
    std::string projects_root;  // the projects folder of this run
    int64_t scanned_at = 0;     // when the scan started, seconds since the epoch
    int stale_days = 90;        // a project inactive for longer is stale
};

// `text` as the contents of a JSON string, without the surrounding quotes: the quote, the
// backslash and every control character escaped ("\n", "\t", ... or "\u00XX"); a byte that is not
// part of valid UTF-8 becomes U+FFFD, so the document is always valid UTF-8.
std::string json_escape(std::string_view text);

// The JSON document (schema kSchemaVersion, described in docs/report.md) for the categories of a
// finished scan, in catalogue order, with every item; independent of the interface language.
// One line, ending with a newline.
std::string json(const std::vector<CatState>& cats, const Context& ctx);

// The line on what deleting the item frees, as its card and the readable report tell it, in the
// interface language: when it frees less than 90 % of its size, how much of how much and why;
// when another file system is mounted inside it, that what lies there stays. Empty for an item
// that frees about its size, or whose frees were not counted. Any thread.
std::string frees_line(const Item& item);

// The readable report in the current interface language: one block per area as the sidebar
// groups them, each category with its size and safety and its items (size, name, path, age
// against `ctx.scanned_at`, the kept newest marked, and the frees line where there is one), then
// the total, the Safe part, what deleting it all frees when that is below 90 % of the total, and
// the number of items.
std::string text(const std::vector<CatState>& cats, const Context& ctx);

}  // namespace report
