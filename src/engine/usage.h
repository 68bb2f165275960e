#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "catalog.h"
#include "model.h"

// What is still in use: the versions projects pin, the IDE versions worked with lately and when
// each project was last worked on. The parsers are pure functions on texts; the files behind
// them are read whole only up to a limit, never through a link out of the home, the projects
// folder or the configuration base, and never when they are FIFOs, devices or binary. Plain C++ and
// POSIX.
namespace usage {

// What a scan is told besides the catalogue. A plain value.
struct ScanOptions {
    int stale_days = 90;  // a project inactive for longer is stale; an IDE version changed
                          // within this many days is in use
};

// Where and when one scan looks: fixed when the scan starts, read by its worker. A plain value.
struct ScanContext {
    std::string home;           // the real home
    std::string config;         // the configuration base ({config}/JetBrains, {config}/Code)
    std::string projects_root;  // where the recursive search starts
    ScanOptions options;
    int64_t now = 0;  // the scan's start, Unix seconds
};

// One version a file names, as a parser found it.
struct Pin {
    std::string kind;     // what is pinned: "gradle", "androidApi", "buildTools", "ndk", ...
    std::string version;  // as written: "8.5", "34", "25.1.8937393", "1.75.0"
};

// A parser of a pin file: appends to `out` what `text` pins; `kind` is the row's own kind, for
// the files that name one thing only. Nothing for a text it does not understand. Any thread.
using PinParser = void (*)(std::string_view text, std::string_view kind, std::vector<Pin>& out);

// distributionUrl=…/gradle-8.5-bin.zip → {"gradle", "8.5"}.
void parse_gradle_wrapper(std::string_view text, std::string_view kind, std::vector<Pin>& out);
// build.gradle and build.gradle.kts, Groovy and Kotlin spellings, comments left out:
// compileSdk(Version) → "androidApi", buildToolsVersion → "buildTools", ndkVersion → "ndk",
// the version inside a cmake { } block → "cmake". Values computed by the script pin nothing.
void parse_gradle_build(std::string_view text, std::string_view kind, std::vector<Pin>& out);
// rust-toolchain.toml (channel = "…"), or the older rust-toolchain file of one line, which may
// hold the same TOML → {kind, channel}.
void parse_rust_toolchain(std::string_view text, std::string_view kind, std::vector<Pin>& out);
// rustup's settings.toml: default_toolchain = "…" → {kind, toolchain}.
void parse_rustup_settings(std::string_view text, std::string_view kind, std::vector<Pin>& out);
// A file whose first line is the version and nothing else → {kind, it}.
void parse_one_line(std::string_view text, std::string_view kind, std::vector<Pin>& out);
// .nvmrc, .node-version and nvm's alias files: the one line that is neither blank nor a comment
// ("#" to the end of the line) → {kind, it}; a version loses its "v" ("v18.19.0" → "18.19.0",
// "v18" → "18"), a name ("lts/*", "lts/iron", "node", "stable") stays as written for the alias
// files to resolve. Two such lines, or a line that is neither, pin nothing.
void parse_node_version(std::string_view text, std::string_view kind, std::vector<Pin>& out);
// .python-version and pyenv's global version file: every version named, one or more to a line
// ("3.11.7", "3.11", "pypy3.10-7.3.15") → {kind, each}; comment lines ("#") and "system" pin
// nothing.
void parse_python_versions(std::string_view text, std::string_view kind, std::vector<Pin>& out);

// Where a file that pins versions lies, relative to a project folder (or to the home for the
// home's own files), how it is read and what it names.
struct PinFile {
    const char* path;
    PinParser parse;
    const char* kind;  // for the parsers of one thing; "" for those that name their kinds
    bool in_modules;   // read in each direct sub-folder too, when the folder has a Gradle settings
                       // file (settings.gradle or settings.gradle.kts)
};

// The project files that pin versions, read in every project folder the recursive search found
// and in its folders up to the enclosing repository.
extern const std::vector<PinFile> kProjectPinFiles;
// The home's own files that name a version in use (rustup's default toolchain, nvm's default
// alias, pyenv's global version).
extern const std::vector<PinFile> kHomePinFiles;

// A kind whose files may name an alias instead of a version ("lts/iron", "default"), and the
// folder below the home holding one file per alias, read with the same parser as the pinning
// file; an alias may name another, a few levels deep. An alias without a file pins nothing.
struct PinAlias {
    const char* kind;
    const char* folder;  // ".nvm/alias": "lts/iron" is the file .nvm/alias/lts/iron
};

// Every kind whose versions may be aliases.
extern const std::vector<PinAlias> kPinAliases;

// How a pinned version names the items of a category: `pattern` with "%" standing for the
// version; a final "*" lets anything follow; a final "~" makes the version a prefix that pins
// one item, the one named by the version exactly or else the newest (natural_less) whose name
// continues with a dot ("v%~" and "18" pin the newest of v18.17.0 and v18.19.0).
struct PinTarget {
    const char* kind;
    const char* category;  // the category id
    const char* pattern;   // "gradle-%-bin", "android-%", "%-*"
};

// Every kind's targets; a kind may name items of several categories, in several forms.
extern const std::vector<PinTarget> kPinTargets;

// Whether item name `name` is the one `pattern` (as in PinTarget) makes of `version`; for a "~"
// pattern, whether it is one of those the version may pin.
bool names_item(std::string_view pattern, std::string_view version, std::string_view name);

// The indices of the items among `names` (item names, in any order) that `version` pins through
// `pattern`: every one names_item accepts, or for a "~" pattern the one it pins, or none.
std::vector<size_t> pinned_items(std::string_view pattern, std::string_view version,
                                 const std::vector<std::string>& names);

// The Unix time of the last entry of a reflog (.git/logs/HEAD, or its tail): the number after
// the committer's "<email>" on the last line that has one; 0 when none is found.
int64_t reflog_last_time(std::string_view text);

// The folder a ".git" file names ("gitdir: <path>", relative to `folder` unless absolute), or ""
// for anything else.
std::string gitdir_from_file(std::string_view text, const std::string& folder);

// The projects of a JetBrains recentProjects.xml: for each entry, its key with $USER_HOME$ as
// `home`, and the newest of its projectOpenTimestamp and activationTimestamp in seconds. Merged
// into `out`, the newest time winning. Entries without a timestamp are left out.
void parse_recent_projects(std::string_view xml, const std::string& home,
                           std::unordered_map<std::string, int64_t>& out);

// `text` with every "%XX" of two hexadecimal digits decoded to its byte; other bytes as they are.
std::string percent_decode(std::string_view text);

// The local folder of a VS Code workspace.json: its "folder" as a path when it is a file:// URI,
// percent-decoded, without a trailing "/"; "" for anything else (a remote or multi-root one).
std::string workspace_folder(std::string_view json);

// The "commit" of an editor's product.json; "" when missing or not a plain hexadecimal id.
std::string product_commit(std::string_view json);

// The system-wide places of VS Code's resources/app/product.json, the first that exists naming
// the installed editor.
extern const std::vector<std::string> kVsCodeProducts;

// Reads the regular file at `path` into `out` (replaced), at most `limit` bytes: the first ones,
// or with `tail` the last ones of a longer file; without `tail` a longer file is refused. Refused
// too: a file whose real place is outside every folder of `within` (a link out of them, a loop),
// a FIFO, a device, a folder, and a text holding a NUL byte. An empty `within` allows any place.
// Any thread; never blocks on a FIFO.
bool read_bounded(const std::string& path, const std::vector<std::string>& within, size_t limit,
                  bool tail, std::string& out);

// The limit of one project file: far above any hand-written build or toolchain file.
inline constexpr size_t kMaxPinFile = 64 * 1024;
// The limit of the IDEs' own lists (recent projects, product.json), which grow with their use.
inline constexpr size_t kMaxListFile = 1024 * 1024;

// One project's last activity.
struct Activity {
    int64_t time = 0;                              // Unix seconds; 0 when unknown
    ActivitySource source = ActivitySource::None;  // where it was learned
};

// What one scan learns of what is in use. Made and used by the scan worker alone; every file it
// reads is read once per scan.
class Tracker {
  public:
    // Reads the home's own pin files at once; the places of product.json are looked at in order
    // when the editor's category is marked.
    explicit Tracker(const ScanContext& ctx,
                     std::vector<std::string> product_places = kVsCodeProducts);

    // For the items of a recursive category: sets each one's project (the folder holding it) and
    // its activity, and reads the pin files of that project and of its folders up to the
    // enclosing repository, once per folder.
    void note_projects(std::vector<Item>& items);

    // For a category whose items stand for IDE versions or toolchains: marks the one in use
    // (InUse, Risky, unticked) unless something stronger keeps it. Other categories: nothing.
    void mark_in_use(const std::string& category, std::vector<Item>& items);

    // Marks every item of `category` that a project pins: Pinned, Risky, unticked, and kept_by
    // the names of the pinning projects (their folders' names, sorted, one per project even when
    // two share a name) joined by '\n', so that one line means "used by <project>" and N lines
    // "used by N projects". True when an item changed.
    bool mark_pinned(const std::string& category, std::vector<Item>& items) const;

    // The activity of project folder `folder` (a display path), as note_projects sets it.
    Activity activity_of(const std::string& folder);

  private:
    struct PinUse {
        std::set<std::string> roots;  // the folders of the projects that pin it
    };
    void read_pins(const std::string& folder, const std::string& project_root);
    void add_pins(const std::string& file, const PinFile& row, const std::string& project_root);
    bool resolve_alias(const PinFile& row, const char* folder, std::string& version);
    std::string repo_of(const std::string& folder);
    std::string gradle_root_of(const std::string& folder) const;
    int64_t git_time(const std::string& repo);
    void load_ide_lists();

    std::string m_home;
    std::string m_config;
    std::string m_root;
    ScanOptions m_options;
    int64_t m_now = 0;
    std::vector<std::string> m_products;
    std::vector<std::string> m_within;  // where the files read may really lie
    bool m_lists_loaded = false;
    std::unordered_map<std::string, int64_t> m_jetbrains;  // project path → last opened
    std::unordered_map<std::string, int64_t> m_vscode;     // project path → last used
    std::unordered_map<std::string, Activity> m_activity;  // by project folder
    std::unordered_map<std::string, std::string> m_repo;   // folder → repository root or ""
    std::unordered_map<std::string, int64_t> m_git;        // repository → last activity
    std::set<std::string> m_pin_folders;                   // folders whose pin files were read
    std::map<std::pair<std::string, std::string>, PinUse> m_pins;  // (kind, version) → users
    std::map<std::string, std::string> m_aliases;  // alias file → its version, "" for none
};

}  // namespace usage
