#include "text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "sys_util.h"
#include "unique_fd.h"

namespace text_file {

namespace {

bool write_full(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n =
            sys::retry_eintr([&] { return ::write(fd, text.data() + done, text.size() - done); });
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool read_all(const std::string& path, std::string& out) {
    // Without O_NONBLOCK, opening a FIFO would wait for a writer that may never come; for a
    // regular file the flag changes nothing.
    UniqueFd fd(sys::retry_eintr(
        [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK); }));
    if (!fd) return false;
    struct stat st;
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode) ||
        st.st_size > static_cast<off_t>(kMaxFileSize)) {
        return false;
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = sys::retry_eintr([&] { return ::read(fd.get(), buf, sizeof buf); });
        if (n < 0) return false;
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
        // The file may grow after the size was looked at.
        if (text.size() > kMaxFileSize) return false;
    }
    out += text;
    return true;
}

bool write_atomically(const std::string& path, const std::string& text) {
    // A fixed temporary name would be opened whatever lies there: a link planted under it makes
    // the save overwrite the link's target, and two saves at once write into one file. mkstemp
    // creates a new name with O_EXCL, which also refuses a link.
    std::string tmp_path = path + ".tmp-XXXXXX";
    UniqueFd fd(::mkostemp(tmp_path.data(), O_CLOEXEC));
    if (!fd) return false;
    const bool written = write_full(fd.get(), text);
    // close may be the first to learn that the data never reached the disk (a full or remote
    // file system); renaming then would swap a good file for a truncated one. It is not retried:
    // the descriptor is gone either way.
    const bool closed = ::close(fd.release()) == 0;
    if (!written || !closed || std::rename(tmp_path.c_str(), path.c_str()) != 0) {
        ::unlink(tmp_path.c_str());
        return false;
    }
    return true;
}

size_t value_start(const std::string& content, std::string_view key) {
    const std::string quoted = "\"" + std::string(key) + "\"";
    const size_t at = content.find(quoted);
    if (at == std::string::npos) return std::string::npos;
    const size_t colon = content.find(':', at + quoted.size());
    return colon == std::string::npos ? std::string::npos : colon + 1;
}

std::string json_string_at(const std::string& content, size_t at, size_t& end) {
    std::string out;
    size_t i = at + 1;
    while (i < content.size()) {
        const char c = content[i];
        if (c == '"') {
            end = i + 1;
            return out;
        }
        if (c != '\\') {
            out += c;
            ++i;
            continue;
        }
        if (i + 1 >= content.size()) break;
        const char e = content[i + 1];
        i += 2;
        switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u': {
                if (i + 4 > content.size()) {
                    end = std::string::npos;
                    return out;
                }
                unsigned code = 0;
                for (size_t k = 0; k < 4; ++k) {
                    const char h = content[i + k];
                    code <<= 4;
                    if (h >= '0' && h <= '9') {
                        code |= static_cast<unsigned>(h - '0');
                    } else if (h >= 'a' && h <= 'f') {
                        code |= static_cast<unsigned>(h - 'a' + 10);
                    } else if (h >= 'A' && h <= 'F') {
                        code |= static_cast<unsigned>(h - 'A' + 10);
                    } else {
                        code = 0xFFFD;
                        break;
                    }
                }
                i += 4;
                if (code < 0x80) {
                    out += static_cast<char>(code);
                } else if (code < 0x800) {
                    out += static_cast<char>(0xC0 | (code >> 6));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                } else {
                    out += static_cast<char>(0xE0 | (code >> 12));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                }
                break;
            }
            default:
                out += e;
                break;
        }
    }
    end = std::string::npos;
    return out;
}

bool json_string_value(const std::string& content, std::string_view key, std::string& out) {
    size_t i = value_start(content, key);
    if (i == std::string::npos) return false;
    while (i < content.size() &&
           (content[i] == ' ' || content[i] == '\t' || content[i] == '\r' || content[i] == '\n'))
        ++i;
    if (i >= content.size() || content[i] != '"') return false;
    size_t end = std::string::npos;
    std::string value = json_string_at(content, i, end);
    if (end == std::string::npos) return false;
    out = std::move(value);
    return true;
}

}  // namespace text_file
