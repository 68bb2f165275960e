/*
 * Splits, joins and compares paths purely as bytes, so the results depend on the text alone and
 * never on what exists on disk. The splitting functions step back over trailing slashes first and
 * then search for the separator before the last name.
 */
#include "strutil.h"

namespace su {

bool starts_with(std::string_view s, std::string_view prefix) {
    return prefix.size() <= s.size() && s.compare(0, prefix.size(), prefix) == 0;
}

std::string basename_of(std::string_view path) {
    if (path == "/") return "/";
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    // For "/a/b//" end has come down to 4, the slash is found at 2 and the name is the one byte
    // between them, "b".
    const size_t slash = end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
    if (slash == std::string_view::npos) return std::string(path.substr(0, end));
    return std::string(path.substr(slash + 1, end - slash - 1));
}

size_t last_separator(std::string_view path) {
    if (path == "/") return std::string_view::npos;
    size_t end = path.size();
    while (end > 1 && path[end - 1] == '/')
        --end;
    return end == 0 ? std::string_view::npos : path.rfind('/', end - 1);
}

std::string parent_of(std::string_view path) {
    if (path.empty() || path == "/") return {};
    size_t end = path.size() - 1;
    while (path[end] == '/' && end > 1)
        --end;
    // The loop stops at index 1, so the slash of "a/" is stepped over here; otherwise "a" would
    // come out as its own parent.
    if (end == 1 && path[end] == '/') end = 0;
    const size_t slash = path.rfind('/', end);
    if (slash == std::string_view::npos) return {};
    if (slash == 0) return "/";
    return std::string(path.substr(0, slash));
}

std::string join_path(std::string_view dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    if (name.empty()) return std::string(dir);
    std::string out;
    out.reserve(dir.size() + 1 + name.size());
    out.append(dir);
    if (out.back() != '/') out += '/';
    out.append(name);
    return out;
}

std::string lower_ascii(std::string s) {
    for (char& c : s) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    return s;
}

}  // namespace su
