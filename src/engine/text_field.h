#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The one-line UTF-8 field of the file-manager command: its caret rules, typing, pasting and the
// value it stores. Pure functions on the text and its caret (a byte offset that always lies on a
// character boundary), so every boundary case is testable without a display. Any thread.
namespace text_field {

// The field, and the command stored from it, never hold more than this many bytes.
inline constexpr size_t kMaxBytes = 300;

// Whether the command may hold the character (or UTF-8 byte) `c`: any but a control character
// (below 32, or 127), the double quote and the backslash. The one rule for typing, pasting and
// the stored setting alike.
constexpr bool allowed(uint32_t c) {
    return !(c < 32 || c == 127 || c == '"' || c == '\\');
}

// The boundary before `p` (> 0): one byte back, then back over continuation bytes (10xxxxxx).
size_t prev_boundary(const std::string& text, size_t p);
// The boundary after `p` (< size): one byte on, then on over continuation bytes.
size_t next_boundary(const std::string& text, size_t p);

// Types the character `c` at the caret. Refused, and false, for no character and for one the
// command may not hold (allowed). Otherwise true: inserted when the text stays within kMaxBytes
// (the caret moving past it), dropped when it does not fit.
bool type_char(std::string& text, size_t& caret, uint32_t c);

// Backspace: removes the character before the caret. Delete: the one after it.
void backspace(std::string& text, size_t& caret);
void delete_forward(std::string& text, size_t& caret);
// The caret one character to the left or right (staying at the ends), or to either end.
void move_left(const std::string& text, size_t& caret);
void move_right(const std::string& text, size_t& caret);

// Pastes the first line of `clip` (cut at its first carriage return or line feed) at the caret,
// character by character, leaving out those the command may not hold (allowed) and dropping
// what no longer fits.
void paste(std::string& text, size_t& caret, const std::string& clip);

// The command to store for what the field holds: spaces and tabs removed from its end, then from
// its start; empty when the result is not a valid command (so the system default is used).
std::string cleaned(const std::string& text);

}  // namespace text_field
