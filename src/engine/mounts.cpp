#include "mounts.h"

#include <fstream>
#include <iterator>
#include <unordered_set>

#include "strutil.h"

namespace mounts {

namespace {

bool is_space(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f' || c == '\n';
}

bool is_octal(char c) {
    return c >= '0' && c <= '7';
}

std::vector<std::string_view> split_fields(std::string_view line) {
    std::vector<std::string_view> fields;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && is_space(line[i]))
            ++i;
        const size_t start = i;
        while (i < line.size() && !is_space(line[i]))
            ++i;
        if (i > start) fields.push_back(line.substr(start, i - start));
    }
    return fields;
}

std::string_view option_value(std::string_view options, std::string_view key);

// One mountinfo line: id, parent, major:minor, root, point, options, optional fields..., "-",
// type, source, super options. False for a line that does not have that shape.
bool parse_line(std::string_view line, Mount& out) {
    const std::vector<std::string_view> fields = split_fields(line);
    size_t dash = 0;
    while (dash < fields.size() && fields[dash] != "-")
        ++dash;
    if (dash == fields.size() || dash < 6 || fields.size() - dash - 1 < 2) return false;
    out.point = unescape(fields[4]);
    out.fs_type = std::string(fields[dash + 1]);
    out.source = unescape(fields[dash + 2]);
    out.read_only = fields[5] == "ro" || su::starts_with(fields[5], "ro,");
    out.root = unescape(fields[3]);
    out.device = std::string(fields[2]);
    if (out.fs_type == "overlay" && fields.size() > dash + 3) {
        out.upper = unescape(option_value(fields[dash + 3], "upperdir="));
    }
    return true;
}

// The value of option `key` (given with its "=") in a comma-separated list, or empty.
std::string_view option_value(std::string_view options, std::string_view key) {
    size_t start = 0;
    while (start <= options.size()) {
        size_t end = options.find(',', start);
        if (end == std::string_view::npos) end = options.size();
        const std::string_view option = options.substr(start, end - start);
        if (su::starts_with(option, key)) return option.substr(key.size());
        start = end + 1;
    }
    return {};
}

bool is_inside(const std::string& path, const std::string& folder) {
    if (folder == "/") return !path.empty() && path[0] == '/';
    return path == folder || (su::starts_with(path, folder) && path.size() > folder.size() &&
                              path[folder.size()] == '/');
}

// `path` below `folder` (inside it, see is_inside) as seen from `base` instead.
std::string rebase(const std::string& path, const std::string& folder, const std::string& base) {
    const std::string rest = folder == "/" ? path : path.substr(folder.size());
    if (rest.empty() || rest == "/") return base;
    return base == "/" ? rest : base + rest;
}

// The mount that shows `path`: the longest point that holds it, the later line among equals.
const Mount* holder(const std::vector<Mount>& table, const std::string& path) {
    const Mount* best = nullptr;
    for (const Mount& m : table) {
        if (is_inside(path, m.point) && (!best || m.point.size() >= best->point.size())) best = &m;
    }
    return best;
}

std::vector<Mount> read_mountinfo() {
    std::ifstream in("/proc/self/mountinfo");
    if (!in) return {};
    const std::string content((std::istreambuf_iterator<char>(in)),
                              std::istreambuf_iterator<char>());
    return parse(content);
}

}  // namespace

std::string unescape(std::string_view field) {
    std::string out;
    out.reserve(field.size());
    for (size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && is_octal(field[i + 1]) &&
            is_octal(field[i + 2]) && is_octal(field[i + 3])) {
            const int value =
                (field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 + (field[i + 3] - '0');
            out.push_back(static_cast<char>(value & 0xFF));
            i += 3;
        } else {
            out.push_back(field[i]);
        }
    }
    return out;
}

std::vector<Mount> parse(std::string_view content) {
    std::vector<Mount> table;
    size_t start = 0;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        if (end == std::string_view::npos) end = content.size();
        Mount m;
        if (parse_line(content.substr(start, end - start), m)) table.push_back(std::move(m));
        start = end + 1;
    }
    return table;
}

const std::vector<Mount>& all() {
    static const std::vector<Mount> table = read_mountinfo();
    return table;
}

bool is_point(const std::string& path) {
    static const std::unordered_set<std::string> points = [] {
        std::unordered_set<std::string> out;
        for (const Mount& m : all()) {
            std::string p;
            for (char c : m.point) {
                if (c == '/' && !p.empty() && p.back() == '/') continue;
                p.push_back(c);
            }
            while (p.size() > 1 && p.back() == '/')
                p.pop_back();
            out.insert(std::move(p));
        }
        return out;
    }();
    return points.count(path) > 0;
}

std::vector<std::string> other_places_in(const std::vector<Mount>& table, const std::string& path) {
    // Each place found is looked at in turn, so that a bind of an overlay, or an upper layer
    // that is itself shown elsewhere, is followed too; a few rounds reach every set-up met in
    // practice, and the bound keeps a table of many binds from costing much.
    constexpr size_t kMaxPlaces = 16;
    std::vector<std::string> places = {path};
    for (size_t next = 0; next < places.size() && places.size() < kMaxPlaces; ++next) {
        const std::string place = places[next];
        const Mount* m = holder(table, place);
        if (!m || m->root.empty() || m->root[0] != '/') continue;
        const auto add = [&](std::string p) {
            for (const std::string& known : places) {
                if (known == p) return;
            }
            if (places.size() < kMaxPlaces) places.push_back(std::move(p));
        };
        // Where the entry lies within its file system, then every mount that shows that spot.
        const std::string in_fs = rebase(place, m->point, m->root);
        for (const Mount& other : table) {
            if (&other == m || other.device != m->device || other.root.empty()) continue;
            if (is_inside(in_fs, other.root)) add(rebase(in_fs, other.root, other.point));
        }
        if (!m->upper.empty() && m->upper[0] == '/' && place != m->point) {
            add(rebase(place, m->point, m->upper));
        }
    }
    places.erase(places.begin());
    return places;
}

std::vector<std::string> other_places(const std::string& path) {
    return other_places_in(all(), path);
}

}  // namespace mounts
