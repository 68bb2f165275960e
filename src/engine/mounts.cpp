#include "mounts.h"

#include <fstream>
#include <iterator>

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
    return true;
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

}  // namespace mounts
