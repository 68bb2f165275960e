#include "settings.h"

#include <sys/stat.h>

#include <cstdio>
#include <string_view>
#include <utility>

#include "i18n.h"
#include "paths.h"

namespace {

// Owns one stdio stream; close() hands back fclose's result, which a writer must check.
class File {
  public:
    File(const std::string& path, const char* mode) : m_f(std::fopen(path.c_str(), mode)) {}
    ~File() {
        if (m_f) std::fclose(m_f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    File(File&& other) noexcept : m_f(std::exchange(other.m_f, nullptr)) {}
    File& operator=(File&& other) noexcept {
        if (this != &other) {
            if (m_f) std::fclose(m_f);
            m_f = std::exchange(other.m_f, nullptr);
        }
        return *this;
    }

    FILE* get() const { return m_f; }
    explicit operator bool() const { return m_f != nullptr; }
    // 0 on success; the stream is gone either way.
    int close() { return std::fclose(std::exchange(m_f, nullptr)); }

  private:
    FILE* m_f;
};

// The whole content of `path`; false when it cannot be opened or a read fails part way, so that
// a half-read file never feeds the checks below.
bool read_all(const std::string& path, std::string& out) {
    File f(path, "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        out.append(buf, n);
    return !std::ferror(f.get());
}

// The text between the two double quotes that follow "key" and its colon; empty when any of them
// is missing. Written values are never escaped, so none are unescaped here either.
std::string read_string(const std::string& content, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    const size_t at = content.find(quoted);
    if (at == std::string::npos) return {};
    const size_t colon = content.find(':', at + quoted.size());
    if (colon == std::string::npos) return {};
    const size_t open = content.find('"', colon);
    if (open == std::string::npos) return {};
    const size_t close = content.find('"', open + 1);
    if (close == std::string::npos) return {};
    return content.substr(open + 1, close - open - 1);
}

bool is_known_language(const std::string& code) {
    if (code.empty()) return false;
    for (const LanguageInfo& lang : I18n::available()) {
        if (lang.code == code) return true;
    }
    return false;
}

bool is_existing_directory(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    if (!read_all(path(), content)) return;

    const std::string language = read_string(content, "language");
    if (language == "auto" || is_known_language(language)) m_settings.language = language;

    const std::string theme = read_string(content, "theme");
    if (theme == "auto" || theme == "light" || theme == "dark") m_settings.theme = theme;

    const std::string root = read_string(content, "projects_root");
    if (!root.empty() && root[0] == '/' && is_existing_directory(root)) {
        m_settings.projects_root = root;
    }

    const std::string command = read_string(content, "file_manager_command");
    if (settings_util::valid_file_manager_command(command)) {
        m_settings.file_manager_command = command;
    }
}

void SettingsStore::save() const {
    const std::string final_path = path();
    const std::string tmp_path = final_path + ".tmp";
    const std::string text = render(m_settings);

    File f(tmp_path, "wb");
    if (!f) return;
    const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size() &&
                         std::fflush(f.get()) == 0 && !std::ferror(f.get());
    // fclose may be the first to learn that the data never reached the disk (a full or remote
    // file system); renaming then would swap a good file for a truncated one.
    if (f.close() != 0 || !written) return;
    if (std::rename(tmp_path.c_str(), final_path.c_str()) != 0) std::remove(tmp_path.c_str());
}

namespace settings_util {

bool valid_file_manager_command(const std::string& cmd) {
    if (cmd.empty() || cmd.size() > 300) return false;
    bool has_content = false;
    for (const char ch : cmd) {
        const auto c = static_cast<unsigned char>(ch);
        if (c < 32 || c == 127 || c == '"' || c == '\\') return false;
        if (c != ' ' && c != '\t') has_content = true;
    }
    return has_content;
}

}  // namespace settings_util
