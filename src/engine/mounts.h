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
};

// The table, in file order; read on the first call (thread-safe), never refreshed. Empty when the
// file cannot be read.
const std::vector<Mount>& all();

// Parses mountinfo text line by line, fields split at runs of whitespace. A line without a "-"
// field, with fewer than six fields before it or fewer than two after it is skipped. Pure, any
// thread.
std::vector<Mount> parse(std::string_view content);

// Decodes the kernel's escapes, a backslash and three octal digits, into one byte (low 8 bits);
// every other byte, a lone backslash included, is copied. Never longer than `field`.
std::string unescape(std::string_view field);

}  // namespace mounts
