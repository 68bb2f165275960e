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

// Parses mountinfo text; malformed lines are skipped. Pure, any thread.
std::vector<Mount> parse(std::string_view content);

// Decodes the kernel's backslash + three octal digits escapes; other bytes are copied.
std::string unescape(std::string_view field);

}  // namespace mounts
