#pragma once

#include <string>
#include <string_view>
#include <vector>

// The process's mount table, read once from /proc/self/mountinfo.
namespace mounts {

struct Mount {
    std::string point;       // mount point, octal escapes decoded
    std::string fs_type;     // file-system type, as written
    std::string source;      // mount source, octal escapes decoded
    bool read_only = false;  // the per-mount options begin with "ro"
    std::string root;        // the folder of its file system shown at `point`, decoded
    std::string device;      // the file system's "major:minor", shared by every mount of it
    std::string upper;       // an overlay's upper layer (its upperdir), where its changes land
};

// The table, in file order; read on the first call (thread-safe), never refreshed. Empty when the
// file cannot be read.
const std::vector<Mount>& all();

// True when `path` (normalised: no repeated or trailing "/") is the point of some mount of all().
// Pure lookup, any thread; it never asks the file system, so a mount that stopped answering
// costs nothing here.
bool is_point(const std::string& path);

// The other places where the entry at the canonical path `path` can also be reached and
// changed, as all() tells them: the same folder of the same file system shown at another mount
// (a bind mount of it, or of a folder around it), and for an entry inside an overlay, the same
// name in its upper layer, where removing it lands. Followed a few steps through further mounts;
// `path` itself is not part of the result. Any thread; asks the file system nothing.
std::vector<std::string> other_places(const std::string& path);

// other_places() over the given table, for tests.
std::vector<std::string> other_places_in(const std::vector<Mount>& table, const std::string& path);

// Parses mountinfo text line by line, fields split at runs of whitespace. A line without a "-"
// field, with fewer than six fields before it or fewer than two after it is skipped. Pure, any
// thread.
std::vector<Mount> parse(std::string_view content);

// Decodes the kernel's escapes, a backslash and three octal digits, into one byte (low 8 bits);
// every other byte, a lone backslash included, is copied. Never longer than `field`.
std::string unescape(std::string_view field);

}  // namespace mounts
