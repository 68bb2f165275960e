#pragma once

#include <string>
#include <vector>

// Where the user's real home is, where Dustwren keeps its files, whether it runs in a sandbox,
// and how a path the user sees (display path) maps to the path that is opened (scan path).
// Every function may be called from any thread.

// The directory under which a Snap with the host view reaches the host's file system.
inline constexpr const char HOSTFS[] = "/var/lib/snapd/hostfs";

// The value of an environment variable, or null when it is unset or empty.
const char* env_or_null(const char* name);

// The real home: SNAP_REAL_HOME, then HOME, then the password database, the first that holds an
// absolute path; empty when none does. Repeated and trailing "/" and "." components are removed
// ("/" stays "/"); ".." is kept. Not cached: every call reads the environment again.
std::string real_home();

// XDG_CONFIG_HOME (or HOME/.config) + "/Dustwren", creating the base and the folder with mode
// 0700 when missing (failures ignored); "." when neither variable is set.
std::string config_dir();

// The files that name the user's folders (user-dirs.dirs) for the home `home`: the one in
// home/.config, and outside a sandbox also the one in XDG_CONFIG_HOME when that is an absolute
// folder elsewhere, since the desktop keeps it there then. Inside a sandbox XDG_CONFIG_HOME is the
// sandbox's own folder. Asks the file system nothing; empty for an empty home.
std::vector<std::string> user_dirs_files(const std::string& home);

// True inside a Snap (SNAP and SNAP_NAME both set). Computed once per process.
bool running_in_snap();

// True inside a Flatpak (/.flatpak-info exists). Computed once per process.
bool running_in_flatpak();

// True inside a Snap whose HOSTFS folder can be opened. Computed once per process.
bool hostfs_available();

// The path to open for a display path: unchanged except inside a Snap with the host view, where
// host paths outside the home and the removable-media areas move under HOSTFS. Idempotent.
std::string to_scan_path(const std::string& display_path);

// The display path for a scan path: a leading HOSTFS is removed ("/" when nothing remains), in
// every environment.
std::string to_display_path(const std::string& scan_path);

// Whether Dustwren itself may create, change or delete at the path: always outside a Snap; inside
// one only in the home and the removable-media areas.
bool is_writable_location(const std::string& display_path);
