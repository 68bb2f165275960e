#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The cleanup categories: their record and enumerations, the group and safety tables, and the
// catalogue of the categories that exist for the current user.

// The eight areas of the sidebar, in the order the interface lists them.
enum class GroupKind : int32_t {
    Ides = 0,
    Android = 1,
    Java = 2,
    JavaScript = 3,
    Python = 4,
    OtherLangs = 5,
    Projects = 6,
    Logs = 7,
    _Count = 8,  // the number of groups, not a group
};

// What deleting an item costs.
enum class SafetyLevel : int32_t {
    Safe = 0,     // recreated automatically by the tool that made it
    Caution = 1,  // recreated or downloaded again when needed; costs time, not data
    Risky = 2,    // may hold data that cannot be recreated
};

// The small vector icons of the interface.
enum class Glyph : int32_t {
    Box = 0,
    Cube = 1,
    Phone = 2,
    Doc = 3,
    Wrench = 4,
    Code = 5,
    Layers = 6,
    Puzzle = 7,
    Snake = 8,
    Gear = 9,
    Folder = 10,
    Pencil = 11,
    Clock = 12,
};

// How a category's path turns into items.
enum class ListingKind : int32_t {
    ChildDirectories = 0,  // each non-hidden directory directly inside the path
    ChildItems = 1,        // each non-hidden entry directly inside the path, links excluded
    SelfFolder = 2,        // the path itself, as one item
    Recursive = 3,         // directories named one of `names` below the path, to `max_depth`
    ChildSubfolders = 4,   // the folder `subfolder` inside each non-hidden directory of the path
};

// One kind of leftover. A plain value, copied freely.
struct CategoryDef {
    std::string id;                     // stable lower-camel-case id, unique
    GroupKind group = GroupKind::Ides;  // the sidebar area
    std::string title;                  // English title, a translation key
    std::string subtitle;               // English one-liner, a translation key
    Glyph glyph = Glyph::Box;           // icon
    std::string path;                   // display path of the folder looked at
    ListingKind listing = ListingKind::ChildDirectories;
    std::vector<std::string> names;          // Recursive only: the names that are items
    int32_t max_depth = 5;                   // Recursive only: deepest level searched
    std::string subfolder;                   // ChildSubfolders only: the folder that is the item
    SafetyLevel safety = SafetyLevel::Safe;  // level of every item of the category
    bool keep_newest = false;                // the newest item is marked to keep
    // keep_newest only: a name that starts with a digit (a plain 3.13.1) is newer than any that
    // does not (pypy3.10-7.3.12, miniconda3-latest), which names another flavour, not a release.
    bool releases_first = false;
    // Recursive only: the items are the folders holding a cache tag (scanner::has_cache_tag), and
    // `names` is empty.
    bool tagged = false;
    std::string tagged_children_of;    // tagged only: a folder whose tagged children are items too
    std::vector<std::string> covered;  // tagged only: other categories' folders, never items here
};

namespace catalog {

// The group's English title (a translation key); "" outside the enumeration.
const char* group_title(GroupKind g);
// The group's icon; Box outside the enumeration.
Glyph group_glyph(GroupKind g);
// The group's colour as "#RRGGBB"; "#FF599E" outside the enumeration.
const char* group_color(GroupKind g);
// The level's English title (a translation key); "" outside the enumeration.
const char* safety_title(SafetyLevel s);
// One sentence on what deleting costs (a translation key); "" outside the enumeration.
const char* safety_explanation(SafetyLevel s);
// The level's colour as "#RRGGBB"; "#888888" outside the enumeration.
const char* safety_color(SafetyLevel s);

// The categories whose folder exists, in catalogue order; rebuilt first when the projects root
// changed since the last build. Interface thread only; the reference stays valid until a later
// call rebuilds.
const std::vector<CategoryDef>& all();

// Builds the catalogue afresh, whatever the projects root, and returns it: a folder created or
// removed since the last build is seen. Each scan starts with it (one status query per candidate
// folder); a paint never calls it. Interface thread only, with no other thread reading the
// catalogue; earlier references then see the new list.
const std::vector<CategoryDef>& refresh();

// Every category the catalogue knows, whether its folder exists or not, with the folders it
// would look at for this user now (the Android SDK's at ~/Android/Sdk when none is found).
// Interface thread only.
std::vector<CategoryDef> table();

// How many kinds of leftovers the catalogue knows: the size of table(), which depends on no
// folder, environment or projects root. Computed once. Any thread.
size_t kind_count();

// The chosen projects root, or the real home when none is set. Interface thread only.
std::string projects_root();

// Sets the projects root ("" restores the home); the next all() rebuilds. Interface thread only.
void set_projects_root(const std::string& path);

// The configuration base the categories use ($XDG_CONFIG_HOME outside a sandbox, else the home's
// .config), where the IDEs keep their settings; "" without a home. Any thread.
std::string config_base();

// Names that the recursive search never enters at the top of the projects root. Any thread.
const std::vector<std::string>& recursive_skip();

// Every name some recursive category looks for, first occurrence order. Any thread; does not
// depend on the catalogue or the projects root.
const std::vector<std::string>& recursive_claimed();

}  // namespace catalog
