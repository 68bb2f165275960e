#pragma once

// The walk shared by measuring, listing and deleting. Every walk reads directories through their
// descriptors (openat, getdents64, fstatat on the open folder), so no path is built per entry,
// entries whose full path exceeds PATH_MAX are reached, and a folder swapped for a symbolic link
// mid-walk is not followed. Walks keep an explicit chain of folders (DirStack) instead of
// recursing, so a deep tree costs heap, not thread stack, and at most kMaxOpenLevels descriptors
// per walking thread: below that the oldest folders of the chain are closed and reopened through
// ".." on the way back. For the engine's walking units (measure, listing, shell_ops); one walk
// belongs to one thread at a time, any thread.
//
// Sections: system calls · directory reading and the chain of folders · status queries.

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "sys_util.h"
#include "unique_fd.h"

namespace scanner {

// The most folders one walking thread keeps open at once, one descriptor each; each helper of a
// measurement, and each item a deletion removes, has a chain of its own. Walks go deeper than this
// without more descriptors, so several of them at once leave most of the usual soft limit of 1024
// open files to the rest of the process.
inline constexpr int kMaxOpenLevels = 32;

// [SECTION] system calls

// getdents64, repeated while a signal interrupts it: the bytes read, 0 at the end of the folder,
// or -1 with errno.
inline ssize_t getdents_retry(int fd, char* buf, size_t size) {
    return sys::retry_eintr([&] { return ::getdents64(fd, buf, size); });
}

// fstatat, repeated while a signal interrupts it: 0, or -1 with errno.
inline int fstatat_retry(int dir_fd, const char* name, struct stat* st, int flags) {
    return sys::retry_eintr([&] { return ::fstatat(dir_fd, name, st, flags); });
}

// A status query of `name` in the folder `dir_fd` that does not follow a symbolic link, with
// the retry after a signal kept off the usual path.
inline bool query_at(int dir_fd, const char* name, struct stat& st) {
    return ::fstatat(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0 ||
           (errno == EINTR && fstatat_retry(dir_fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0);
}

// fstat, the same way.
inline int fstat_retry(int fd, struct stat* st) {
    return sys::retry_eintr([&] { return ::fstat(fd, st); });
}

// What tells one folder (or file) from another: its device and inode and, where the kernel names
// it, the mount it is reached through, so that the same folder seen through a bind mount elsewhere
// does not pass for it.
struct FolderId {
    dev_t dev = 0;
    ino_t ino = 0;
    uint64_t mnt_id = 0;
    bool has_mnt_id = false;  // the kernel reported the mount (Linux 5.8 and later)

    bool same_as(const FolderId& o) const {
        return dev == o.dev && ino == o.ino && !(has_mnt_id && o.has_mnt_id && mnt_id != o.mnt_id);
    }
};

// The identity of the open folder (or file) `fd`; false, with `out` unchanged, when the system
// gives none.
inline bool identify(int fd, FolderId& out) {
    struct statx stx;
    if (sys::retry_eintr([&] {
            return ::statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_MNT_ID, &stx);
        }) != 0) {
        return false;
    }
    out.dev = makedev(stx.stx_dev_major, stx.stx_dev_minor);
    out.ino = stx.stx_ino;
    out.has_mnt_id = (stx.stx_mask & STATX_MNT_ID) != 0;
    out.mnt_id = stx.stx_mnt_id;
    return true;
}

// Whether a symbolic link as the last component of a folder's name is followed. Only the folder
// a listing starts from is reached through one (a category folder may be a link); nothing below
// it ever is.
enum class LastLink { Refuse, Follow };

// Opens a folder for reading. The access-time flag is refused (EPERM) for folders of other
// owners; the open is then repeated without it, as it is after any other failure, so that
// nothing is lost to the flag.
inline UniqueFd open_dir_at(int parent, const char* name, bool try_noatime, LastLink last) {
    const int flags =
        O_RDONLY | O_DIRECTORY | O_CLOEXEC | (last == LastLink::Refuse ? O_NOFOLLOW : 0);
    if (try_noatime) {
        const int fd = openat_retry(parent, name, flags | O_NOATIME);
        if (fd >= 0) return UniqueFd(fd);
    }
    return UniqueFd(openat_retry(parent, name, flags));
}

// [SECTION] directory reading and the chain of folders

// One open folder and the entries read from it but not yet handed out. A reader can also be
// parked: what is left of the folder is then held in memory and the descriptor closed, so that a
// deep walk can come back to the folder without keeping it open meanwhile.
class DirReader {
  public:
    struct Entry {
        const char* name;
        unsigned char type;  // DT_* from the folder itself; DT_UNKNOWN when it does not say
    };
    using Buffer = std::unique_ptr<char[]>;

    bool open_at(int parent, const char* name, bool try_noatime, LastLink last = LastLink::Refuse) {
        return adopt(open_dir_at(parent, name, try_noatime, last));
    }

    // Reads the folder `fd`, which another reader may have opened, from its first entry. False
    // when `fd` is not open or no buffer can be had; the descriptor is closed then.
    bool adopt(UniqueFd fd) {
        close();
        m_fd = std::move(fd);
        if (!m_fd) return false;
        if (!m_buf) {
            m_buf.reset(new (std::nothrow) char[kBufSize]);
            if (!m_buf) {
                m_fd.reset();
                return false;
            }
        }
        return true;
    }

    int fd() const { return m_fd.get(); }

    // The next entry other than "." and "..", or false at the end or after a read error (the
    // folder then counts as read up to there, and read_failed() says so). Entry names stay valid
    // until the reader is closed or reads on; they lie on the heap, so moving the reader does not
    // move them.
    bool next(Entry& out) {
        if (m_parked) return next_parked(out);
        for (;;) {
            if (m_pos >= m_len) {
                if (m_end || !fill()) return false;
            }
            const auto* d = reinterpret_cast<const struct dirent64*>(m_buf.get() + m_pos);
            m_pos += d->d_reclen;
            if (is_dot_or_dotdot(d->d_name)) continue;
            out = {d->d_name, d->d_type};
            return true;
        }
    }

    // Reads every entry not yet handed out into memory and gives up the buffer; the folder stays
    // open, and next() goes on from memory. A read error ends the folder there, as it does in
    // next(). Nothing is read again for a reader whose entries are in memory already. May throw
    // std::bad_alloc; the reader is then closed without its rest.
    Buffer load_rest() {
        if (m_parked) return std::move(m_buf);
        std::vector<char> rest;
        try {
            for (;;) {
                while (m_pos < m_len) {
                    const auto* d = reinterpret_cast<const struct dirent64*>(m_buf.get() + m_pos);
                    m_pos += d->d_reclen;
                    if (is_dot_or_dotdot(d->d_name)) continue;
                    rest.push_back(static_cast<char>(d->d_type));
                    rest.insert(rest.end(), d->d_name, d->d_name + std::strlen(d->d_name) + 1);
                }
                if (m_end || !fill()) break;
            }
        } catch (const std::bad_alloc&) {
            close();
            throw;
        }
        m_pos = m_len = 0;
        m_rest = std::move(rest);
        m_rest_pos = 0;
        m_parked = true;
        return std::move(m_buf);
    }

    // load_rest(), then closes the folder: a deep walk can come back to it without keeping it
    // open meanwhile. A reader parked before, and resumed since, keeps the entries it still holds.
    Buffer park() {
        Buffer buf = load_rest();
        m_fd.reset();
        return buf;
    }

    // Among the entries in memory and not yet handed out: how many, and how many may be folders.
    struct Left {
        size_t entries = 0;
        size_t folders = 0;
    };
    Left left() const {
        Left l;
        for (size_t p = m_rest_pos; p < m_rest.size();
             p += 2 + std::strlen(m_rest.data() + p + 1)) {
            ++l.entries;
            if (may_be_folder(static_cast<unsigned char>(m_rest[p]))) ++l.folders;
        }
        return l;
    }

    // Moves about half of the entries left, folders and others alike and the first folder among
    // them, to `out`, which reads them from memory through a duplicate of this folder's
    // descriptor. Only for a reader whose entries are in memory (load_rest) and whose folder is
    // open. False, with nothing moved, when no duplicate can be had. May throw std::bad_alloc.
    bool split(DirReader& out) {
        UniqueFd dup(::fcntl(m_fd.get(), F_DUPFD_CLOEXEC, 0));
        if (!dup) return false;
        std::vector<char> keep, give;
        keep.reserve(m_rest.size() - m_rest_pos);
        give.reserve((m_rest.size() - m_rest_pos) / 2 + 64);
        size_t folders = 0, others = 0;
        for (size_t p = m_rest_pos; p < m_rest.size();) {
            const size_t len = 2 + std::strlen(m_rest.data() + p + 1);
            const bool folder = may_be_folder(static_cast<unsigned char>(m_rest[p]));
            const bool to_give = folder ? folders++ % 2 == 0 : others++ % 2 == 1;
            std::vector<char>& to = to_give ? give : keep;
            to.insert(to.end(), m_rest.begin() + static_cast<ptrdiff_t>(p),
                      m_rest.begin() + static_cast<ptrdiff_t>(p + len));
            p += len;
        }
        out.close();
        out.owner = owner;
        out.apart = apart;
        out.m_fd = std::move(dup);
        out.m_rest = std::move(give);
        out.m_parked = true;
        m_rest = std::move(keep);
        m_rest_pos = 0;
        return true;
    }

    // Gives a parked reader its folder again, through `fd`; next() goes on where park() stopped
    // and needs no buffer.
    void resume(UniqueFd fd) { m_fd = std::move(fd); }

    // Closes the folder and forgets its entries. The buffer stays, for the next folder.
    void close() {
        m_fd.reset();
        m_pos = m_len = 0;
        m_end = false;
        m_failed = false;
        if (m_parked) {
            m_parked = false;
            m_rest = std::vector<char>();
            m_rest_pos = 0;
        }
    }

    bool has_buffer() const { return m_buf != nullptr; }

    // Whether reading the folder stopped at an error rather than at its end, since it was opened.
    bool read_failed() const { return m_failed; }

    uid_t owner = 0;  // the folder's owner: whether its sub-folders are worth opening without atime
    bool apart = false;  // a measurement's mark: the folder lies on a mount inside the measured one
    Buffer take_buffer() { return std::move(m_buf); }
    void give_buffer(Buffer buf) { m_buf = std::move(buf); }

  private:
    static constexpr size_t kBufSize = 32 * 1024;

    static bool is_dot_or_dotdot(const char* n) {
        return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
    }
    static bool may_be_folder(unsigned char type) { return type == DT_DIR || type == DT_UNKNOWN; }

    // Reads the next batch of entries; false (and the folder ended) at the end or on an error.
    bool fill() {
        const ssize_t n = getdents_retry(m_fd.get(), m_buf.get(), kBufSize);
        if (n <= 0) {
            m_end = true;
            m_failed = n < 0;
            return false;
        }
        m_len = static_cast<size_t>(n);
        m_pos = 0;
        return true;
    }

    // Each parked entry is its type byte followed by its name and a NUL.
    bool next_parked(Entry& out) {
        if (m_rest_pos >= m_rest.size()) return false;
        const char* e = m_rest.data() + m_rest_pos;
        out = {e + 1, static_cast<unsigned char>(e[0])};
        m_rest_pos += 2 + std::strlen(e + 1);
        return true;
    }

    UniqueFd m_fd;
    Buffer m_buf;
    size_t m_pos = 0;
    size_t m_len = 0;
    bool m_end = false;     // the folder has no more entries to read
    bool m_failed = false;  // ... because a read failed
    bool m_parked = false;
    std::vector<char> m_rest;  // while parked and after: the entries left when it was parked
    size_t m_rest_pos = 0;
};

// The chain of folders a walk is in, root first, each level read through a DirReader. Only the
// newest kMaxOpenLevels levels hold a descriptor:
//
// | event                          | descriptors                                               |
// |--------------------------------|-----------------------------------------------------------|
// | a folder is entered            | its own is opened; at the bound the oldest open level is  |
// |                                | parked first: its unread entries kept, its identity       |
// |                                | (FolderId) recorded, its descriptor closed                |
// | a folder is finished           | closed; a parked level above it reopens through ".." of   |
// |                                | the finished folder, opened while that is still open      |
// | ".." is not the parked folder  | every level is closed: the walk ends with what it counted |
//
// So a walk holds at most kMaxOpenLevels descriptors, and one buffer for each. Remembering the
// unread entries, not a read offset, is what lets a reopened folder go on where it stopped: the
// offsets getdents64 hands out are the file system's own cookies, and not every file system
// promises that a cookie from one open means the same place in the next.
class DirStack {
  public:
    // Entries of files alone that are worth another walker's while: about as long as handing
    // them over takes.
    static constexpr size_t kWorthSplitting = 64;

    // Opens the folder `name` (relative to `parent`, or a path with AT_FDCWD) as the next level.
    // False when it cannot be opened, including when no descriptor is left; the walk then treats
    // the folder as unreadable. May throw std::bad_alloc.
    bool push(int parent, const char* name, bool try_noatime, LastLink last = LastLink::Refuse) {
        Level& l = make_room();
        if (!l.reader.open_at(parent, name, try_noatime, last)) return false;
        ++m_depth;
        return true;
    }
    // The open folder `fd`, owned by `owner`, as the next level; false (and `fd` closed) when no
    // buffer can be had. May throw std::bad_alloc.
    bool adopt(UniqueFd fd, uid_t owner) {
        Level& l = make_room();
        if (!l.reader.adopt(std::move(fd))) return false;
        l.reader.owner = owner;
        ++m_depth;
        return true;
    }
    // The folder `reader` reads, handed over by another walker, as the next level. May throw
    // std::bad_alloc.
    void adopt(DirReader&& reader) {
        Level& l = make_room();
        keep_buffer(l.reader.take_buffer());
        l.reader = std::move(reader);
        ++m_depth;
    }
    // Moves part of what the walk has not read yet to `out`, for another walker: from the
    // shallowest folder that has a sub-folder left, where the most work waits, as long as the
    // walk keeps a sub-folder too, or else from the one with the most entries left, when that is
    // at least kWorthSplitting. Folders are read to their end for it; only those that hold a
    // descriptor can be split. False when nothing is worth handing over. May throw
    // std::bad_alloc.
    bool split(DirReader& out);
    // Reads what is left of the top folder into memory (DirReader::load_rest), keeping its buffer
    // for the next folder: a walk that removes entries as it goes then reads each folder as it
    // was when entered, whatever the file system does with the reading of a folder that shrinks.
    // False when the reading stopped at an error. May throw std::bad_alloc.
    bool load_top() {
        keep_buffer(top().load_rest());
        return !top().read_failed();
    }
    // Closes the top level, bringing back the level above it when that was parked. When it
    // cannot be brought back, every level is closed and the stack is empty.
    void pop();
    // Closes every level; the buffers stay.
    void clear() {
        while (m_depth > 0) {
            --m_depth;
            close_level(m_depth);
        }
        m_first_open = 0;
    }
    bool empty() const { return m_depth == 0; }
    int depth() const { return m_depth; }  // levels in the chain; the top lies depth - 1 below
    // The folder read last. The reference stays valid while levels are added.
    DirReader& top() { return m_levels[m_depth - 1]->reader; }

  private:
    // Parking the oldest open level never touches the top one, whose entry is being entered.
    static_assert(kMaxOpenLevels >= 2);

    struct Level {
        DirReader reader;
        bool identified = false;  // `id` was recorded when the level was parked
        FolderId id;
    };

    // The level for the next push, with a buffer: parks the oldest open level first when the
    // bound is reached.
    Level& make_room() {
        if (m_depth - m_first_open >= kMaxOpenLevels) park(*m_levels[m_first_open++]);
        if (static_cast<size_t>(m_depth) == m_levels.size())
            m_levels.push_back(std::make_unique<Level>());
        Level& l = *m_levels[m_depth];
        if (!l.reader.has_buffer() && !m_spare.empty()) {
            l.reader.give_buffer(std::move(m_spare.back()));
            m_spare.pop_back();
        }
        return l;
    }

    void park(Level& l) {
        l.identified = identify(l.reader.fd(), l.id);
        keep_buffer(l.reader.park());
    }

    // Closes level `k`. The first kMaxOpenLevels levels keep their buffers for the next folder
    // at their depth, deeper ones hand theirs on, so a walk holds no more than two sets of them
    // however deep it went.
    void close_level(int k) {
        DirReader& r = m_levels[k]->reader;
        r.close();
        if (k >= kMaxOpenLevels) keep_buffer(r.take_buffer());
    }

    void keep_buffer(DirReader::Buffer buf) {
        if (buf) m_spare.push_back(std::move(buf));
    }

    std::vector<std::unique_ptr<Level>> m_levels;  // reused as the walk goes up and down
    int m_depth = 0;
    int m_first_open = 0;  // levels above this index are parked
    std::vector<DirReader::Buffer> m_spare;
};

// Whether the cancel flag `c` is set; a null flag never is.
inline bool cancelled(const std::atomic<bool>* c) {
    return c && c->load(std::memory_order_relaxed);
}

// [SECTION] status queries

// One status query that does not follow symbolic links. On failure every field is zero or false.
struct Stat {
    bool ok = false;
    bool is_dir = false;
    bool is_link = false;
    bool is_regular = false;
    time_t mtime = 0;    // whole seconds
    int64_t blocks = 0;  // 512-byte blocks allocated
    dev_t dev = 0;
    ino_t ino = 0;
    nlink_t nlink = 0;
    uid_t uid = 0;  // decides whether the access-time flag is worth trying on a folder
};

// The fields of a status the system gave.
inline Stat stat_of(const struct stat& st) {
    Stat s;
    s.ok = true;
    s.is_dir = S_ISDIR(st.st_mode);
    s.is_link = S_ISLNK(st.st_mode);
    s.is_regular = S_ISREG(st.st_mode);
    s.mtime = st.st_mtim.tv_sec;
    s.blocks = static_cast<int64_t>(st.st_blocks);
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.nlink = st.st_nlink;
    s.uid = st.st_uid;
    return s;
}

// The status of `name` in the folder `dirfd` (or a path with AT_FDCWD), links not followed.
inline Stat stat_at(int dirfd, const char* name) {
    struct stat st;
    if (fstatat_retry(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0) return Stat{};
    return stat_of(st);
}

// The status of the scan path `path`, links not followed.
inline Stat lstat_of(const std::string& path) {
    return stat_at(AT_FDCWD, path.c_str());
}

// The kernel refuses O_NOATIME on folders of other owners unless the caller may override
// ownership checks; root usually may, so it always tries.
struct NoatimePolicy {
    uid_t euid = ::geteuid();
    bool worth_trying(uid_t owner) const { return euid == 0 || owner == euid; }
    bool worth_trying(const Stat& s) const { return worth_trying(s.uid); }
};

}  // namespace scanner
