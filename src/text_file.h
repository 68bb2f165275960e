#pragma once

#include <string>
#include <string_view>

// Small whole-file text helpers for the two stores in the configuration folder.
namespace text_file {

// Reads the whole file into `out`; false when it cannot be opened or a read fails part way, so a
// half-read file never reaches a parser.
bool read_all(const std::string& path, std::string& out);

// Replaces `path` with `text` through `path` + ".tmp" and a rename. The old file stays untouched
// when opening, writing, flushing or closing the temporary file fails (a failed write leaves the
// ".tmp" behind); a failed rename removes the ".tmp". Returns whether the file was replaced.
bool write_atomically(const std::string& path, const std::string& text);

// The position just after the colon that follows the first "key" (in double quotes) in
// `content`, or npos when either is missing. The stores' readers take their values from there.
size_t value_start(const std::string& content, std::string_view key);

}  // namespace text_file
