// Feeds arbitrary text to the mountinfo parser and its unescaping; any crash, sanitizer report
// or broken invariant fails the run.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "mounts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Decoding only ever shrinks a field, and leaves a field without backslash as it is.
    const std::string decoded = mounts::unescape(text);
    if (decoded.size() > text.size()) std::abort();
    if (text.find('\\') == std::string_view::npos && decoded != text) std::abort();

    for (const mounts::Mount& m : mounts::parse(text)) {
        if (m.point.size() > size || m.source.size() > size || m.fs_type.empty()) std::abort();
        if (text.find(m.fs_type) == std::string_view::npos) std::abort();
    }
    return 0;
}
