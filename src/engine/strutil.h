#pragma once

#include <string>
#include <string_view>

// Byte-string helpers for paths. Nothing here normalises a path or touches the file system.
namespace su {

// True when `prefix` is a byte prefix of `s`; the empty prefix matches every text.
bool starts_with(std::string_view s, std::string_view prefix);

// The last component of `path`, trailing slashes ignored; "/" for "/", the whole text when it has
// no slash. Together with parent_of it splits a path exactly at its last separator.
std::string basename_of(std::string_view path);

// The byte offset of the "/" in front of the last component of `path` (trailing slashes
// ignored), so that the text from there on is "/name" (or "/name/"); npos when there is none,
// as for "name" or "/". Its name is what basename_of gives.
size_t last_separator(std::string_view path);

// The directory part of `path`: "/" for "/a", empty when there is no slash or for "/" itself.
// Repeated separators are not collapsed ("/a//b" gives "/a/").
std::string parent_of(std::string_view path);

// `dir` and `name` joined by one "/": the other argument when one is empty, no "/" added when
// `dir` already ends in one. Nothing else is normalised ("/a" and "/x" give "/a//x").
std::string join_path(std::string_view dir, std::string_view name);

// `s` with the ASCII capitals A-Z made small; every other byte unchanged.
std::string lower_ascii(std::string s);

}  // namespace su
