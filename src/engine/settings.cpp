#include "settings.h"

#include <algorithm>
#include <string_view>

#include "i18n.h"
#include "paths.h"
#include "sys_util.h"
#include "text_field.h"
#include "text_file.h"

namespace {

// The text between the two double quotes that follow "key" and its colon; empty when any of them
// is missing or the text holds a NUL. Written values are never escaped, so none are unescaped
// here either. Every check below treats the empty text as no value, so a refused one keeps what
// the record holds.
std::string read_string(const std::string& content, std::string_view key) {
    const size_t start = text_file::value_start(content, key);
    if (start == std::string::npos) return {};
    const size_t open = content.find('"', start);
    if (open == std::string::npos) return {};
    const size_t close = content.find('"', open + 1);
    if (close == std::string::npos) return {};
    std::string value = content.substr(open + 1, close - open - 1);
    // A system call sees the text only up to a NUL: a root checked that way would be another
    // folder than the one every later path is built from.
    if (value.find('\0') != std::string::npos) return {};
    return value;
}

// The whole number written unquoted after "key" and its colon (blanks before it skipped), or -1
// when there is none, it is negative, quoted or followed by more than a separator ("90x", "90.5"),
// or it has more than six digits.
int read_count(const std::string& content, std::string_view key) {
    size_t at = text_file::value_start(content, key);
    if (at == std::string::npos) return -1;
    while (at < content.size() &&
           (content[at] == ' ' || content[at] == '\t' || content[at] == '\n'))
        ++at;
    int value = 0;
    size_t digits = 0;
    while (at + digits < content.size() && content[at + digits] >= '0' &&
           content[at + digits] <= '9' && digits < 7) {
        value = value * 10 + (content[at + digits] - '0');
        ++digits;
    }
    if (digits == 0 || digits > 6) return -1;
    const size_t after = at + digits;
    if (after < content.size() &&
        std::string_view(", \t\r\n}").find(content[after]) == std::string_view::npos)
        return -1;
    return value;
}

bool is_known_language(const std::string& code) {
    if (code.empty()) return false;
    for (const LanguageInfo& lang : I18n::available()) {
        if (lang.code == code) return true;
    }
    return false;
}

// The text of a kept path inside double quotes: the quote and the backslash escaped, as JSON
// reads them; a valid path holds no other character that needs it.
std::string quoted(const std::string& path) {
    std::string out = "\"";
    for (const char c : path) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The strings of the array that follows "key", each valid one once, in the file's order. An
// entry that is not a string or not a valid path is passed over on its own; the array ends at
// its closing bracket or where the text stops making sense. A missing key gives none.
std::vector<std::string> read_kept(const std::string& content, std::string_view key) {
    std::vector<std::string> out;
    size_t i = text_file::value_start(content, key);
    if (i == std::string::npos) return out;
    const auto skip_blanks = [&] {
        while (i < content.size() && (content[i] == ' ' || content[i] == '\n' ||
                                      content[i] == '\t' || content[i] == '\r'))
            ++i;
    };
    skip_blanks();
    if (i >= content.size() || content[i] != '[') return out;
    ++i;
    while (i < content.size()) {
        skip_blanks();
        if (i >= content.size() || content[i] == ']') break;
        if (content[i] == ',') {
            ++i;
            continue;
        }
        if (content[i] == '"') {
            size_t end = std::string::npos;
            std::string path = text_file::json_string_at(content, i, end);
            if (end == std::string::npos) break;
            i = end;
            if (settings_util::valid_kept_path(path) &&
                std::find(out.begin(), out.end(), path) == out.end())
                out.push_back(std::move(path));
            continue;
        }
        // A number, a literal or a nested value: passed over up to the next entry.
        while (i < content.size() && content[i] != ',' && content[i] != ']')
            ++i;
    }
    return out;
}

std::string render(const Settings& s) {
    const std::string& command = settings_util::valid_file_manager_command(s.file_manager_command)
                                     ? s.file_manager_command
                                     : std::string();
    std::string out = "{\n";
    out += "  \"language\": \"" + s.language + "\",\n";
    out += "  \"theme\": \"" + s.theme + "\",\n";
    out += "  \"projects_root\": \"" + s.projects_root + "\",\n";
    out += "  \"file_manager_command\": \"" + command + "\",\n";
    const int stale = settings_util::valid_stale_days(s.stale_days) ? s.stale_days : 90;
    out += "  \"stale_days\": " + std::to_string(stale) + ",\n";
    out += "  \"kept\": [";
    bool first = true;
    for (const std::string& path : s.kept) {
        if (!settings_util::valid_kept_path(path)) continue;
        out += first ? "\n    " : ",\n    ";
        out += quoted(path);
        first = false;
    }
    out += first ? "]\n" : "\n  ]\n";
    out += "}\n";
    return out;
}

}  // namespace

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

std::string SettingsStore::path() const {
    return config_dir() + "/settings.json";
}

void SettingsStore::load() {
    std::string content;
    if (!text_file::read_all(path(), content)) return;

    const std::string language = read_string(content, "language");
    if (language == "auto" || is_known_language(language)) m_settings.language = language;

    const std::string theme = read_string(content, "theme");
    if (theme == "auto" || theme == "light" || theme == "dark") m_settings.theme = theme;

    const std::string root = read_string(content, "projects_root");
    if (!root.empty() && root[0] == '/' && sys::is_directory(root)) {
        m_settings.projects_root = root;
    }

    const std::string command = read_string(content, "file_manager_command");
    if (settings_util::valid_file_manager_command(command)) {
        m_settings.file_manager_command = command;
    }

    // Unlike the texts above, an unknown count does not keep the one held: a file without the
    // key was written by a program that had no such choice, and its projects count as stale
    // after the default.
    const int stale = read_count(content, "stale_days");
    m_settings.stale_days = settings_util::valid_stale_days(stale) ? stale : 90;
    m_settings.kept = read_kept(content, "kept");
}

void SettingsStore::save() const {
    text_file::write_atomically(path(), render(m_settings));
}

namespace settings_util {

bool valid_file_manager_command(const std::string& cmd) {
    if (cmd.empty() || cmd.size() > text_field::kMaxBytes) return false;
    bool has_content = false;
    for (const char ch : cmd) {
        const auto c = static_cast<unsigned char>(ch);
        if (!text_field::allowed(c)) return false;
        if (c != ' ' && c != '\t') has_content = true;
    }
    return has_content;
}

bool valid_stale_days(int days) {
    return days == 30 || days == 90 || days == 180 || days == 365;
}

bool valid_kept_path(const std::string& path) {
    if (path.empty() || path[0] != '/' || path.size() > kMaxKeptPathBytes) return false;
    for (const char ch : path) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

}  // namespace settings_util
