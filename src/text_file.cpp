#include "text_file.h"

#include <cstdio>
#include <utility>

namespace text_file {

namespace {

// Owns one stdio stream; close() hands back fclose's result, which a writer must check.
class File {
  public:
    File(const std::string& path, const char* mode) : m_f(std::fopen(path.c_str(), mode)) {}
    ~File() {
        if (m_f) std::fclose(m_f);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    FILE* get() const { return m_f; }
    explicit operator bool() const { return m_f != nullptr; }
    // 0 on success; the stream is gone either way.
    int close() { return std::fclose(std::exchange(m_f, nullptr)); }

  private:
    FILE* m_f;
};

}  // namespace

bool read_all(const std::string& path, std::string& out) {
    File f(path, "rb");
    if (!f) return false;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f.get())) > 0)
        out.append(buf, n);
    return !std::ferror(f.get());
}

bool write_atomically(const std::string& path, const std::string& text) {
    const std::string tmp_path = path + ".tmp";
    File f(tmp_path, "wb");
    if (!f) return false;
    const bool written = std::fwrite(text.data(), 1, text.size(), f.get()) == text.size() &&
                         std::fflush(f.get()) == 0 && !std::ferror(f.get());
    // fclose may be the first to learn that the data never reached the disk (a full or remote
    // file system); renaming then would swap a good file for a truncated one.
    if (f.close() != 0 || !written) return false;
    if (std::rename(tmp_path.c_str(), path.c_str()) != 0) {
        std::remove(tmp_path.c_str());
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

}  // namespace text_file
