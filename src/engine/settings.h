#pragma once

#include <string>

// The user's choices kept between runs.
struct Settings {
    std::string language = "auto";     // "auto" or one of the 22 language codes
    std::string theme = "light";       // "auto", "light" or "dark"
    std::string projects_root;         // empty, or an absolute path of an existing directory
    std::string file_manager_command;  // empty, or a command valid_file_manager_command accepts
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

    // Reads the file; each key is judged on its own and a bad value keeps the current one. A
    // missing or unreadable file, or one that is not a regular file of at most 64 KiB (a link to
    // one is fine), changes nothing.
    void load();

    // Writes the six-line file through a new temporary file and a rename; a failed save leaves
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

}  // namespace settings_util
