#pragma once

#include <string>
#include <vector>

// The user's choices kept between runs.
struct Settings {
    std::string language = "auto";     // "auto" or one of the 22 language codes
    std::string theme = "light";       // "auto", "light" or "dark"
    std::string projects_root;         // empty, or an absolute path of an existing directory
    std::string file_manager_command;  // empty, or a command valid_file_manager_command accepts
    int stale_days = 90;  // days without activity after which a project is stale: 30, 90, 180, 365
    std::vector<std::string> kept{};  // display paths the user keeps, each valid_kept_path, once
};

// The process-wide settings, stored in config_dir()/settings.json. Interface thread only.
class SettingsStore {
  public:
    // The single store, created on first use with the defaults.
    static SettingsStore& instance();

    const Settings& get() const { return m_settings; }
    // Write access; the caller saves afterwards.
    Settings& mutable_get() { return m_settings; }

    // config_dir() + "/settings.json" (creating the folder).
    std::string path() const;

    // Reads the file; each key is judged on its own and a bad value keeps the current one, except
    // "stale_days": missing or anything but 30, 90, 180 or 365, it is 90. A missing or unreadable
    // file, or one that is not a regular file of at most 64 KiB (a link to one is fine), changes
    // nothing.
    void load();

    // Writes the file through a new temporary file and a rename; a failed save leaves
    // the previous file as it was. Nothing is reported.
    void save() const;

  private:
    SettingsStore() = default;
    Settings m_settings;
};

namespace settings_util {

// True for 1 to 300 bytes without control characters, double quotes or backslashes, and not only
// blanks.
bool valid_file_manager_command(const std::string& cmd);

// True for the days a project may lie idle before it counts as stale that the settings offer:
// 30, 90, 180 and 365.
bool valid_stale_days(int days);
// The longest kept path the settings take, in bytes.
inline constexpr size_t kMaxKeptPathBytes = 4096;

// True for an absolute path of at most kMaxKeptPathBytes bytes without a NUL or another control
// character: what a kept entry of settings.json must be to load.
bool valid_kept_path(const std::string& path);

}  // namespace settings_util
