#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

// Decides whether a path may be deleted at all. Inspects only; changes nothing. Safe to call from
// any thread; the protected tables (and the home directory they name) are built once on first
// use and never rebuilt.
namespace deletion_guard {

// True when reason_key(path) is not null.
bool is_protected(const std::string& path);

// The reason a display path must not be deleted, as an English translation key ("Protected
// system location", "Another user's home directory", "Read-only location"), or null. A relative
// or empty path and one holding a NUL are refused. A symbolic link is judged by where the link
// itself lies (its resolved folder + its name), never by its target. An entry that a mount shows
// elsewhere too (a bind of a folder inside a protected tree, an overlay over the home) is also
// judged at each of those places, as the mount table tells them. The user's folders are read from
// user-dirs.dirs in ~/.config and, outside a sandbox, in XDG_CONFIG_HOME. Building the tables asks
// the file system about every protected path at once and waits for them at most 10 s: one on a
// file system that stopped answering is then known by its text only.
const char* reason_key(const std::string& path);

// `path` with runs of "/" collapsed and trailing "/" removed ("/" stays "/"). No "." or "..".
std::string normalize(std::string_view path);

// The normalised canonical path (links, "." and ".." resolved), or `path` unchanged when it
// cannot be resolved.
std::string resolve(const std::string& path);

// The folder that holds the entry a deletion of some path removes, as the guard found it.
struct Folder {
    std::string path;    // canonical path of the folder
    dev_t dev = 0;       // its device
    ino_t ino = 0;       // its inode
    bool found = false;  // the folder was resolved and identified; the fields above are valid
};

// reason_key(path), and when that is null, in the same step: resolves the folder that holds the
// path's last component, identifies it by device and inode while refusing every symbolic link on
// the way to it, and refuses the path when the entry's real location (that folder + "/" + the
// last component) lies in a protected place. The folders it opens are also judged by identity,
// which a bind mount cannot hide: a folder on the way that is the root of a protected tree, an
// entry that is a protected folder or bears a protected place's name in its folder, and an entry
// of /home are refused. Items inside an exact-protected folder such as the home stay deletable.
// `folder` is filled when the result is null and the folder exists, so that a deletion can
// confirm that it opened this very folder.
const char* locate(const std::string& path, Folder& folder);

}  // namespace deletion_guard
