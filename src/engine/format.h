#pragma once

#include <cstdint>
#include <string>

// Numbers as the user reads them, in the marks and words of the current interface language.
// Any thread.
namespace fmt {

// A size with up to two decimals from MB on: "1,023 B", "2 KB", "1.50 MB". Negative counts as 0.
std::string bytes(int64_t value);

// The same with up to one decimal, for tight places: "1.0 MB".
std::string bytes_short(int64_t value);

// An integer with the language's group marks: "1,234,567", "-1,234".
std::string count(int64_t value);

// An age phrase for a time in seconds since the epoch ("just now", "3 days ago"), in the plural
// form the language uses for its number; empty for 0. Measured against the wall clock.
std::string relative(int64_t unix_time);

// The same measured against `now` (seconds since the epoch) instead of the wall clock, so that
// the boundaries between phrases can be checked exactly.
std::string relative(int64_t unix_time, int64_t now);

}  // namespace fmt
