#pragma once

#include <string>
#include <string_view>

// Decides whether a path may be deleted at all. Inspects only; changes nothing. Safe to call from
// any thread; the protected tables are built once on first use.
namespace deletion_guard {

// True when reason_key(path) is not null.
bool is_protected(const std::string& path);

// The reason a display path must not be deleted, as an English translation key ("Protected
// system location", "Another user's home directory", "Read-only location"), or null.
const char* reason_key(const std::string& path);

// `path` with runs of "/" collapsed and trailing "/" removed ("/" stays "/"). No "." or "..".
std::string normalize(std::string_view path);

// The normalised canonical path (links, "." and ".." resolved), or `path` unchanged when it
// cannot be resolved.
std::string resolve(const std::string& path);

}  // namespace deletion_guard
