// Arbitrary bytes through the guard's path normalisation: no crash, and the result is always in
// the normal form the guard's prefix tests rely on.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "deletion_guard.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view path(reinterpret_cast<const char*>(data), size);
    const std::string n = deletion_guard::normalize(path);

    if (n.empty() != path.empty()) std::abort();
    if (n.size() > path.size()) std::abort();
    if (n.find("//") != std::string::npos) std::abort();
    if (n.size() > 1 && n.back() == '/') std::abort();
    if (!path.empty() && (path[0] == '/') != (n[0] == '/')) std::abort();
    if (deletion_guard::normalize(n) != n) std::abort();
    // Only slashes are dropped: every other byte stays, in order.
    std::string others_in;
    std::string others_out;
    for (char c : path)
        if (c != '/') others_in.push_back(c);
    for (char c : n)
        if (c != '/') others_out.push_back(c);
    if (others_in != others_out) std::abort();
    return 0;
}
