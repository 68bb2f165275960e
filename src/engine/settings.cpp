#include "settings.h"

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

bool is_known_language(const std::string& code) {
    if (code.empty()) return false;
    for (const LanguageInfo& lang : I18n::available()) {
        if (lang.code == code) return true;
    }
    return false;
}

std::string render(const Settings& s) {
    const std::string& command = settings_util::valid_file_manager_command(s.file_manager_command)
                                     ? s.file_manager_command
                                     : std::string();
    std::string out = "{\n";
    out += "  \"language\": \"" + s.language + "\",\n";
    out += "  \"theme\": \"" + s.theme + "\",\n";
    out += "  \"projects_root\": \"" + s.projects_root + "\",\n";
    out += "  \"file_manager_command\": \"" + command + "\"\n";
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

}  // namespace settings_util
