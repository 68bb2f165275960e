#include "text_field.h"

#include <algorithm>

namespace text_field {

namespace {

bool is_continuation(unsigned char b) {
    return (b & 0xC0) == 0x80;
}

// The UTF-8 bytes of a code point; empty for a value that is not one.
std::string encode(uint32_t c) {
    std::string out;
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF) return {};
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x110000) {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

// Inserts `bytes` at the caret when they fit.
void insert(std::string& text, size_t& caret, const std::string& bytes) {
    if (bytes.empty() || text.size() + bytes.size() > kMaxBytes) return;
    text.insert(caret, bytes);
    caret += bytes.size();
}

}  // namespace

size_t prev_boundary(const std::string& text, size_t p) {
    if (p == 0) return 0;
    --p;
    while (p > 0 && is_continuation(static_cast<unsigned char>(text[p])))
        --p;
    return p;
}

size_t next_boundary(const std::string& text, size_t p) {
    if (p >= text.size()) return text.size();
    ++p;
    while (p < text.size() && is_continuation(static_cast<unsigned char>(text[p])))
        ++p;
    return p;
}

bool type_char(std::string& text, size_t& caret, uint32_t c) {
    if (!allowed(c)) return false;
    insert(text, caret, encode(c));
    return true;
}

void backspace(std::string& text, size_t& caret) {
    if (caret == 0) return;
    const size_t from = prev_boundary(text, caret);
    text.erase(from, caret - from);
    caret = from;
}

void delete_forward(std::string& text, size_t& caret) {
    if (caret >= text.size()) return;
    text.erase(caret, next_boundary(text, caret) - caret);
}

void move_left(const std::string& text, size_t& caret) {
    caret = prev_boundary(text, caret);
}

void move_right(const std::string& text, size_t& caret) {
    caret = next_boundary(text, caret);
}

void paste(std::string& text, size_t& caret, const std::string& clip) {
    const std::string line = clip.substr(0, clip.find_first_of("\r\n"));
    for (size_t i = 0; i < line.size();) {
        const size_t end = next_boundary(line, i);
        const auto lead = static_cast<unsigned char>(line[i]);
        // DEL is left out as well as the bytes below 32: the stored command may not hold it, and
        // committing a field that holds one would empty the whole command.
        if (allowed(lead)) {
            insert(text, caret, line.substr(i, end - i));
        }
        i = end;
    }
}

std::string cleaned(const std::string& text) {
    size_t end = text.size();
    while (end > 0 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
        --end;
    size_t start = 0;
    while (start < end && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    std::string out = text.substr(start, end - start);
    // Blanks are gone from both ends, so what is left holds more than blanks: only the length and
    // the characters can still make it a command that may not be stored.
    const bool storable =
        out.size() <= kMaxBytes && std::none_of(out.begin(), out.end(), [](char ch) {
            return !allowed(static_cast<unsigned char>(ch));
        });
    if (!storable) out.clear();
    return out;
}

}  // namespace text_field
