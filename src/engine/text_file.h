#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Small whole-file text helpers for the two stores in the configuration folder and the small JSON
// files of other programs that the scan reads.
namespace text_file {

// The largest file read_all takes, far above anything the stores write.
inline constexpr size_t kMaxFileSize = 64 * 1024;

// Appends the whole content of the regular file at `path` (a link to one is followed) to `out`.
// False, with `out` untouched, when it cannot be opened, is anything but a regular file (a FIFO,
// a device, a folder), holds more than kMaxFileSize bytes or a read fails part way, so neither a
// half-read file reaches a parser nor a special file stalls or floods the caller. Any thread.
bool read_all(const std::string& path, std::string& out);

// Replaces `path` with `text` through a new temporary file beside it, created by this call alone
// (never a file or link already there), and a rename; the new file is readable by its owner only.
// When creating, writing or closing the temporary file or the rename fails, the temporary file is
// removed and the old file stays untouched. Saves from several processes at once each replace
// the file whole. Returns whether the file was replaced. Any thread.
bool write_atomically(const std::string& path, const std::string& text);

// The position just after the colon that follows the first "key" (in double quotes) in
// `content`, or npos when either is missing. The stores' readers take their values from there.
size_t value_start(const std::string& content, std::string_view key);

// One JSON string starting at the quote at `at` in `content`, its escapes resolved; a \u escape
// becomes UTF-8, so that a NUL or a control character written as one is seen like a raw one. Sets
// `end` to the position after the closing quote, or to npos when the string does not close.
// Any thread.
std::string json_string_at(const std::string& content, size_t at, size_t& end);

// The string that is the value of the first "key" in `content` (blanks before it skipped), its
// escapes resolved as json_string_at resolves them, into `out`. False, with `out` untouched, when
// the key is missing, its value is no string or the string does not close. Any thread.
bool json_string_value(const std::string& content, std::string_view key, std::string& out);

}  // namespace text_file
