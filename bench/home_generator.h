#pragma once

#include <cstdint>
#include <string>

// A synthetic developer home for the scan benchmark: tool caches with many small files, an
// Android SDK, projects with nested dependency and build folders, hard links inside and across
// folders, sparse disk images, and a symbolic link to a large tree outside the home.

namespace home_generator {

// What generate() made.
struct Layout {
    std::string home;     // the generated home directory
    std::string outside;  // the large tree outside it that a link in the home points to
    int64_t entries = 0;  // files, folders and links created inside the home
};

// Builds the home below `root` (which must not exist yet or be empty) with about
// 400,000 x `scale` entries, the same tree for the same scale. Uses several threads. False when
// the file system refused something.
bool generate(const std::string& root, double scale, Layout& out);

// The layout below `root` when generate() completed there earlier for the same scale (a stamp
// file records it); false when it must be generated again.
bool reuse(const std::string& root, double scale, Layout& out);

}  // namespace home_generator
