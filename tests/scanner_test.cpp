#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/fanotify.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <set>
#include <system_error>
#include <thread>

#include "deadline.h"
#include "listing.h"
#include "measure.h"
#include "open_gate.h"
#include "paths.h"
#include "test_support.h"
#include "unique_fd.h"
#include "walk.h"

namespace {

using test_support::du_bytes;
using test_support::fresh_process_arg;
using test_support::OpenGate;
using test_support::rerun_in_fresh_process;
using test_support::TempDir;
using test_support::write_file;

constexpr time_t kBase = 1'600'000'000;     // every entry of a fixture, unless set otherwise
constexpr time_t kNewest = 1'700'000'000;   // the newest time a walk may reach
constexpr time_t kIgnored = 1'900'000'000;  // links, link targets, unreadable content

void mkdirs(const std::string& p) {
    std::filesystem::create_directories(p);
}

void set_mtime(const std::string& p, time_t t) {
    const struct timespec ts[2] = {{t, 0}, {t, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), ts, AT_SYMLINK_NOFOLLOW), 0) << p;
}

// Gives every entry below `root` (and `root` itself) the time `t`, links included.
void set_all_mtimes(const std::string& root, time_t t) {
    std::vector<std::string> paths;
    for (auto& e : std::filesystem::recursive_directory_iterator(root))
        paths.push_back(e.path());
    // Deepest first, so that setting a folder's time is not undone by touching its children.
    std::sort(paths.rbegin(), paths.rend());
    for (const std::string& p : paths)
        set_mtime(p, t);
    set_mtime(root, t);
}

struct stat lstat_or_die(const std::string& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st;
}

int64_t blocks_of(const std::string& p) {
    return static_cast<int64_t>(lstat_or_die(p).st_blocks) * 512;
}

// Writes every dirty file back, so that allocated blocks are final before a test compares a
// measurement with du: a delayed allocation that lands between the two may add an extent block
// that only the later look counts.
void settle_allocations() {
    ::sync();
}

// The blocks of the symbolic links below `root` that a walk can reach.
int64_t link_blocks_below(const std::string& root) {
    int64_t sum = 0;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(
             root, std::filesystem::directory_options::skip_permission_denied, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->is_symlink(ec)) sum += blocks_of(it->path());
    }
    return sum;
}

CategoryDef def_of(ListingKind kind, const std::string& path, std::vector<std::string> names = {},
                   int32_t max_depth = 5) {
    CategoryDef d;
    d.id = "test";
    d.path = path;
    d.listing = kind;
    d.names = std::move(names);
    d.max_depth = max_depth;
    return d;
}

std::set<std::string> paths_of(const std::vector<ScannedInfo>& items) {
    std::set<std::string> out;
    for (const ScannedInfo& i : items)
        out.insert(i.path);
    return out;
}

const ScannedInfo* find_item(const std::vector<ScannedInfo>& items, const std::string& path) {
    for (const ScannedInfo& i : items) {
        if (i.path == path) return &i;
    }
    return nullptr;
}

// Waits until a detached worker has dropped its last share of something; false after 30 s.
template <typename T>
bool wait_expired(const std::weak_ptr<T>& w) {
    for (int i = 0; i < 30000 && !w.expired(); ++i)
        ::usleep(1000);
    return w.expired();
}

// Makes the folder `name` in the folder `dir` and opens it; not open when either fails.
UniqueFd make_dir_at(int dir, const char* name) {
    if (::mkdirat(dir, name, 0755) != 0) return UniqueFd();
    return UniqueFd(::openat(dir, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

bool set_time_at(int dir, const char* name, time_t t) {
    const struct timespec ts[2] = {{t, 0}, {t, 0}};
    return ::utimensat(dir, name, ts, AT_SYMLINK_NOFOLLOW) == 0;
}

// Gives the open folder or file `fd` the time `t`.
bool set_time_of(int fd, time_t t) {
    const struct timespec ts[2] = {{t, 0}, {t, 0}};
    return ::futimens(fd, ts) == 0;
}

// Writes `size` bytes into the new file `name` of the folder `dir` and gives it the time `t`.
bool write_file_at(int dir, const char* name, size_t size, time_t t) {
    UniqueFd f(::openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (!f) return false;
    const std::string data(size, 'x');
    size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(f.get(), data.data() + done, size - done);
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return set_time_of(f.get(), t);
}

// Makes the folder `name` in the folder `parent` and a chain of `levels` folders named `link`
// below it, each of them holding a one-byte file "f", all with the time kBase. Built through
// descriptors, so paths beyond PATH_MAX are fine.
bool make_chain_at(int parent, const char* name, int levels, const char* link = "d") {
    UniqueFd dir = make_dir_at(parent, name);
    for (int level = 0; dir; ++level) {
        const int fd = dir.get();
        if (!write_file_at(fd, "f", 1, kBase)) return false;
        if (level == levels) return set_time_of(fd, kBase);
        // A folder gets its time once it holds all it will: what is made inside `link` later
        // changes the time of `link` alone.
        if (::mkdirat(fd, link, 0755) != 0 || !set_time_of(fd, kBase)) return false;
        dir = UniqueFd(::openat(fd, link, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return false;
}

// Removes the folder `root` and everything below it, at any depth, through descriptors: it climbs
// back through "..", so it holds two at most and no path grows beyond one name.
bool remove_deep_tree(const std::string& root) {
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!dir) return errno == ENOENT;
    std::vector<std::string> entered;             // the folders below `root` the walk is in
    std::vector<std::vector<std::string>> to_do;  // per level, the folders not yet removed
    for (;;) {
        // Entering a folder: remove what is not a folder, remember the folders.
        DIR* d = ::fdopendir(::openat(dir.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (!d) return false;
        std::vector<std::string> subs;
        while (struct dirent* e = ::readdir(d)) {
            const std::string n = e->d_name;
            if (n == "." || n == "..") continue;
            struct stat st;
            if (::fstatat(dir.get(), n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISDIR(st.st_mode))
                subs.push_back(n);
            else
                ::unlinkat(dir.get(), n.c_str(), 0);
        }
        ::closedir(d);
        to_do.push_back(std::move(subs));
        while (to_do.back().empty()) {
            to_do.pop_back();
            if (entered.empty()) {
                dir.reset();
                return ::rmdir(root.c_str()) == 0;
            }
            UniqueFd up(::openat(dir.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            if (!up || ::unlinkat(up.get(), entered.back().c_str(), AT_REMOVEDIR) != 0)
                return false;
            dir = std::move(up);
            entered.pop_back();
        }
        entered.push_back(std::move(to_do.back().back()));
        to_do.back().pop_back();
        dir = UniqueFd(::openat(dir.get(), entered.back().c_str(),
                                O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!dir) return false;
    }
}

// The descriptors this process has open.
int open_descriptors() {
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) {
        (void)e;
        ++n;
    }
    return n;
}

// Sets the process-wide helper limit for a scope and restores the previous one.
class HelperLimit {
  public:
    explicit HelperLimit(int limit) : m_previous(scanner::set_measure_helpers(limit)) {}
    ~HelperLimit() { scanner::set_measure_helpers(m_previous); }
    HelperLimit(const HelperLimit&) = delete;
    HelperLimit& operator=(const HelperLimit&) = delete;

  private:
    int m_previous;
};

// The name of folder `i` of a wide tree.
std::string wide_folder(int i) {
    return "t" + std::to_string(i);
}

// Lays out `folders` folders below `root`, each with `subs` sub-folders of `files` small files:
// a few thousand entries make a measurement call in its helpers.
void make_wide_tree(const std::string& root, int folders, int subs, int files) {
    for (int i = 0; i < folders; ++i) {
        for (int j = 0; j < subs; ++j) {
            const std::string dir = root + "/" + wide_folder(i) + "/s" + std::to_string(j);
            for (int k = 0; k < files; ++k)
                write_file(dir + "/f" + std::to_string(k), std::string(100 + i * 7 + k, 'w'));
        }
    }
    settle_allocations();
}

// The sub-folders of `dir` in the order a walk reads them.
std::vector<std::string> folders_in_read_order(const std::string& dir) {
    std::vector<std::string> out;
    DIR* d = ::opendir(dir.c_str());
    if (!d) return out;
    while (struct dirent* e = ::readdir(d)) {
        if (e->d_type == DT_DIR && e->d_name[0] != '.') out.push_back(e->d_name);
    }
    ::closedir(d);
    return out;
}

}  // namespace

// The measurement oracle: the disk-usage tool's figure for the same tree, minus the blocks of the
// symbolic links inside it, which the scanner never counts. Run as "nobody" so that the
// unreadable folder really is unreadable.
TEST(scanner_test, measure_matches_du_on_a_tree_with_links_holes_and_an_unreadable_folder) {
    TempDir tmp;
    const std::string item = tmp / "item";
    const std::string other = tmp / "other";
    const std::string outside = tmp / "outside";

    write_file(item + "/a/big.bin", std::string(1 << 20, 'b'));
    mkdirs(item + "/b");
    ASSERT_EQ(::link((item + "/a/big.bin").c_str(), (item + "/b/big-link").c_str()), 0);
    write_file(other + "/shared.bin", std::string(300000, 's'));
    ASSERT_EQ(::link((other + "/shared.bin").c_str(), (item + "/shared.bin").c_str()), 0);
    {
        const int fd = ::open((item + "/sparse.bin").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
        ASSERT_EQ(::pwrite(fd, "hole", 4, 32 << 20), 4);
        ::close(fd);
    }
    write_file(item + "/.hidden", "h");
    write_file(item + "/deep/one/two/three/leaf.txt", "leaf");
    mkdirs(item + "/empty");
    ASSERT_EQ(::mkfifo((item + "/fifo").c_str(), 0644), 0);
    write_file(item + "/locked/inner/secret.bin", std::string(200000, 'x'));
    write_file(outside + "/huge.bin", std::string(2 << 20, 'o'));
    ASSERT_EQ(::symlink("a/big.bin", (item + "/ln-file").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (item + "/ln-dir").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere/at/all", (item + "/ln-dangling").c_str()), 0);
    ASSERT_EQ(::symlink("ln-loop", (item + "/ln-loop").c_str()), 0);
    // A target too long to be stored in the inode takes a block of its own.
    ASSERT_EQ(::symlink(std::string(300, 'z').c_str(), (item + "/ln-long").c_str()), 0);

    set_all_mtimes(tmp.path(), kBase);
    set_mtime(item + "/deep/one/two/three/leaf.txt", kNewest);
    for (const char* l : {"/ln-file", "/ln-dir", "/ln-dangling", "/ln-loop", "/ln-long"})
        set_mtime(item + l, kIgnored);
    set_mtime(outside + "/huge.bin", kIgnored);
    set_mtime(item + "/locked/inner/secret.bin", kIgnored);
    set_mtime(item + "/locked/inner", kIgnored);
    ASSERT_EQ(::chmod((item + "/locked").c_str(), 0), 0);
    test_support::give_to_nobody(tmp.path());
    settle_allocations();
    ASSERT_GT(blocks_of(item + "/ln-long"), 0) << "the long link should own a block";

    const int rc = test_support::in_child([&] {
        CHILD_CHECK(test_support::drop_privileges());
        const int64_t links = link_blocks_below(item);
        const scanner::Measure m = scanner::measure(item, nullptr);
        const int64_t du_item = du_bytes(item);
        CHILD_CHECK(du_item > 0);
        if (m.bytes != du_item - links) {
            std::fprintf(stderr, "measure %lld, du %lld, links %lld\n",
                         static_cast<long long>(m.bytes), static_cast<long long>(du_item),
                         static_cast<long long>(links));
            return 1;
        }
        CHILD_CHECK(m.newest_mtime == kNewest);

        // The shared file counts in each of the two separately measured folders.
        const scanner::Measure o = scanner::measure(other, nullptr);
        CHILD_CHECK(o.bytes == du_bytes(other));
        CHILD_CHECK(o.bytes > blocks_of(other + "/shared.bin"));
        CHILD_CHECK(m.bytes > blocks_of(item + "/shared.bin") + blocks_of(item + "/a/big.bin"));

        // The unreadable folder adds its own blocks and nothing of what it holds.
        const scanner::Measure locked = scanner::measure(item + "/locked", nullptr);
        CHILD_CHECK(locked.bytes == blocks_of(item + "/locked"));
        CHILD_CHECK(locked.newest_mtime == kBase);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(scanner_test, measure_of_single_entries) {
    TempDir tmp;
    write_file(tmp / "one-byte", "1");
    set_mtime(tmp / "one-byte", kNewest);
    mkdirs(tmp / "empty");
    set_mtime(tmp / "empty", kBase);
    write_file(tmp / "large/content.bin", std::string(1 << 20, 'c'));
    ASSERT_EQ(::symlink((tmp / "large").c_str(), (tmp / "link-to-large").c_str()), 0);
    ASSERT_EQ(::link((tmp / "one-byte").c_str(), (tmp / "second-name").c_str()), 0);

    struct Case {
        std::string path;
        int64_t bytes;
        time_t mtime;
    };
    const Case cases[] = {
        {tmp / "missing", 0, 0},
        {tmp / "link-to-large", 0, 0},
        // A regular file counts its allocated blocks, at least one, even with a second name.
        {tmp / "one-byte", blocks_of(tmp / "one-byte"), kNewest},
        {tmp / "second-name", blocks_of(tmp / "one-byte"), kNewest},
        {tmp / "empty", blocks_of(tmp / "empty"), kBase},
    };
    for (const Case& c : cases) {
        const scanner::Measure m = scanner::measure(c.path, nullptr);
        EXPECT_EQ(m.bytes, c.bytes) << c.path;
        EXPECT_EQ(m.newest_mtime, c.mtime) << c.path;
        EXPECT_EQ(scanner::size(c.path, nullptr), c.bytes) << c.path;
    }
    EXPECT_GT(blocks_of(tmp / "one-byte"), 0);
}

TEST(scanner_test, hard_links_count_once_per_measurement_and_their_time_still_counts) {
    TempDir tmp;
    write_file(tmp / "x/keep/data.bin", std::string(1 << 20, 'd'));
    mkdirs(tmp / "x/twin");
    ASSERT_EQ(::link((tmp / "x/keep/data.bin").c_str(), (tmp / "x/twin/data.bin").c_str()), 0);
    mkdirs(tmp / "y");
    ASSERT_EQ(::link((tmp / "x/keep/data.bin").c_str(), (tmp / "y/data.bin").c_str()), 0);
    set_all_mtimes(tmp.path(), kBase);
    set_mtime(tmp / "x/keep/data.bin", kNewest);
    const int64_t file = blocks_of(tmp / "x/keep/data.bin");
    const int64_t dirs =
        blocks_of(tmp / "x") + blocks_of(tmp / "x/keep") + blocks_of(tmp / "x/twin");

    const scanner::Measure x = scanner::measure(tmp / "x", nullptr);
    EXPECT_EQ(x.bytes, dirs + file);
    EXPECT_EQ(x.newest_mtime, kNewest);
    const scanner::Measure y = scanner::measure(tmp / "y", nullptr);
    EXPECT_EQ(y.bytes, blocks_of(tmp / "y") + file);
    EXPECT_EQ(y.newest_mtime, kNewest);
}

// The set must tell apart files whose packed (dev << 32) ^ ino keys would coincide, as happens
// with inode numbers above 2^32 on two file systems.
TEST(scanner_test, link_set_keys_on_device_and_inode_together) {
    scanner::LinkSet set;
    const struct {
        dev_t dev;
        ino_t ino;
    } colliding[] = {
        {1, 5},
        {0, (ino_t{1} << 32) ^ 5},
        {3, ino_t{0x700000009}},
        {7, ino_t{0x300000009}},
    };
    for (const auto& k : colliding)
        EXPECT_TRUE(set.first_time(k.dev, k.ino)) << k.dev << ":" << k.ino;
    for (const auto& k : colliding)
        EXPECT_FALSE(set.first_time(k.dev, k.ino)) << k.dev << ":" << k.ino;
    EXPECT_EQ(set.seen.size(), 4u);
}

TEST(scanner_test, cancelled_measure_returns_the_folder_itself) {
    TempDir tmp;
    write_file(tmp / "d/content.bin", std::string(1 << 20, 'c'));
    set_mtime(tmp / "d/content.bin", kNewest);
    set_mtime(tmp / "d", kBase);
    std::atomic<bool> cancel{true};
    const scanner::Measure m = scanner::measure(tmp / "d", &cancel);
    EXPECT_EQ(m.bytes, blocks_of(tmp / "d"));
    EXPECT_EQ(m.newest_mtime, kBase);
}

// Paths far beyond PATH_MAX are reached, and when descriptors run out the walk counts what it
// could open and still returns.
TEST(scanner_test, long_paths_and_descriptor_exhaustion) {
    TempDir tmp;
    // 150 levels of 60-byte names: about 9,000 bytes of path.
    ASSERT_TRUE(make_chain_at(AT_FDCWD, (tmp / "long").c_str(), 150, std::string(60, 'n').c_str()));
    settle_allocations();
    const int rc = test_support::in_child([&] {
        const int64_t du_long = du_bytes(tmp / "long");
        const scanner::Measure full = scanner::measure(tmp / "long", nullptr);
        CHILD_CHECK(du_long > 0);
        CHILD_CHECK(full.bytes == du_long);

        // Fewer descriptors left than one walk keeps open: the folders it cannot open add only
        // their own blocks.
        struct rlimit lim;
        CHILD_CHECK(::getrlimit(RLIMIT_NOFILE, &lim) == 0);
        int highest = 0;
        for (int fd = 0; fd < 64; ++fd) {
            if (::fcntl(fd, F_GETFD) != -1) highest = fd;
        }
        struct rlimit tight = lim;
        tight.rlim_cur = static_cast<rlim_t>(highest + 1 + scanner::kMaxOpenLevels / 2);
        CHILD_CHECK(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
        const scanner::Measure starved = scanner::measure(tmp / "long", nullptr);
        const auto starved_list = scanner::list(
            def_of(ListingKind::Recursive, tmp / "long", {"no-such-name"}, 1000000), nullptr);
        CHILD_CHECK(::setrlimit(RLIMIT_NOFILE, &lim) == 0);
        CHILD_CHECK(starved.bytes > 0);
        CHILD_CHECK(starved.bytes < full.bytes);
        CHILD_CHECK(starved_list.empty());
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(remove_deep_tree(tmp / "long"));
}

constexpr int kDeepLevels = 3000;
constexpr int kDeepMatchLevel = 2500;  // where the deep tree holds a node_modules folder

// What make_deep_tree laid out.
struct DeepTree {
    bool ok = false;
    int64_t link_blocks = 0;  // of its symbolic links, which a measurement leaves out
};

// Lays out the new folder `root` with a chain of kDeepLevels folders "d" below it, each holding
// a one-byte file "f": about 6,000 bytes of path at the bottom, which holds a 1 MiB file with the
// time kNewest. Helpers get folders to take at depth: every 500 levels a folder "w" of 10 folders
// of 5 files, and at level 1000 a folder "p" of 12 chains deeper than kMaxOpenLevels, more than
// the walkers and the queue of a measurement take at once, so that walkers go deep on their own.
// The file of level 10 has a second name at level 2990; level 1500 holds a symbolic link with the
// time kIgnored, level kDeepMatchLevel a node_modules folder. All else has the time kBase.
DeepTree make_deep_tree(const std::string& root) {
    DeepTree tree;
    if (!make_chain_at(AT_FDCWD, root.c_str(), kDeepLevels)) return tree;
    UniqueFd dir(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    UniqueFd linked;  // level 10, until its file has its second name
    for (int level = 0; dir; ++level) {
        const int fd = dir.get();
        if (level % 500 == 1) {
            UniqueFd wide = make_dir_at(fd, "w");
            for (int i = 0; wide && i < 10; ++i) {
                const std::string sub_name = "s" + std::to_string(i);
                UniqueFd sub = make_dir_at(wide.get(), sub_name.c_str());
                for (int k = 0; sub && k < 5; ++k) {
                    const std::string file = "f" + std::to_string(k);
                    if (!write_file_at(sub.get(), file.c_str(), 100 + k, kBase)) return tree;
                }
                if (!sub || !set_time_of(sub.get(), kBase)) return tree;
            }
            if (!wide || !set_time_of(wide.get(), kBase)) return tree;
        }
        if (level == 1000) {
            UniqueFd fan = make_dir_at(fd, "p");
            for (int i = 0; fan && i < 12; ++i) {
                const std::string chain = "c" + std::to_string(i);
                if (!make_chain_at(fan.get(), chain.c_str(), scanner::kMaxOpenLevels + 10))
                    return tree;
            }
            if (!fan || !set_time_of(fan.get(), kBase)) return tree;
        }
        if (level == 10) linked = UniqueFd(::dup(fd));
        if (level == 2990) {
            if (::linkat(linked.get(), "f", fd, "twin", 0) != 0) return tree;
            linked.reset();
        }
        if (level == 1500) {
            struct stat st;
            if (::symlinkat("../../../../../outside/of/the/tree", fd, "ln") != 0 ||
                !set_time_at(fd, "ln", kIgnored) ||
                ::fstatat(fd, "ln", &st, AT_SYMLINK_NOFOLLOW) != 0)
                return tree;
            tree.link_blocks += static_cast<int64_t>(st.st_blocks) * 512;
        }
        if (level == kDeepMatchLevel) {
            UniqueFd nm = make_dir_at(fd, "node_modules");
            if (!nm || !write_file_at(nm.get(), "index.js", 300, kBase) ||
                !set_time_of(nm.get(), kBase))
                return tree;
        }
        if (level == kDeepLevels) {
            if (!write_file_at(fd, "big.bin", 1 << 20, kNewest)) return tree;
            tree.ok = true;
        }
        // What was added changed the folder's time; the folder "d" below keeps its own.
        if (!set_time_of(fd, kBase)) tree.ok = false;
        if (level == kDeepLevels) return tree;
        dir = UniqueFd(::openat(fd, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    return tree;
}

// The body of the next test, in a fresh process whose descriptor limit is the usual 1024.
int deep_tree_child(const std::string& tmp) {
    const struct rlimit usual = {1024, 1024};
    CHILD_CHECK(::setrlimit(RLIMIT_NOFILE, &usual) == 0);
    // Where the process may have a private file system in memory, the tree lies there: making
    // and removing its 10,000 entries on a disk costs seconds. Otherwise it lies on the disk.
    if (::unshare(CLONE_NEWNS) == 0 &&
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0)
        ::mount("tmpfs", tmp.c_str(), "tmpfs", 0, nullptr);
    const std::string root = tmp + "/deep";
    const DeepTree tree = make_deep_tree(root);
    CHILD_CHECK(tree.ok);
    settle_allocations();
    const int64_t du = du_bytes(root);
    CHILD_CHECK(du > 0);
    const int64_t expect = du - tree.link_blocks;
    const int descriptors = open_descriptors();

    const auto check = [&](const scanner::Measure& m, const char* what) {
        if (m.bytes == expect && m.newest_mtime == kNewest) return true;
        std::fprintf(stderr, "%s: measured %lld bytes, newest %lld; du %lld, links %lld\n", what,
                     static_cast<long long>(m.bytes), static_cast<long long>(m.newest_mtime),
                     static_cast<long long>(du), static_cast<long long>(tree.link_blocks));
        return false;
    };
    {
        HelperLimit off(0);
        CHILD_CHECK(check(scanner::measure(root, nullptr), "one thread"));
    }
    {
        HelperLimit on(4);
        const uint64_t before = scanner::detail::measure_helper_turns();
        // Who walks which part changes from run to run.
        for (int k = 0; k < 3; ++k)
            CHILD_CHECK(check(scanner::measure(root, nullptr), "with helpers"));
        CHILD_CHECK(scanner::detail::measure_helper_turns() > before);
    }
    CHILD_CHECK(open_descriptors() == descriptors);

    // The listing's walk goes as deep as it is allowed to, through the same chain of folders.
    const auto found =
        scanner::list(def_of(ListingKind::Recursive, root, {"node_modules"}, 1000000), nullptr);
    CHILD_CHECK(found.size() == 1);
    std::string where = root;
    for (int level = 0; level < kDeepMatchLevel; ++level)
        where += "/d";
    CHILD_CHECK(found[0].path == where + "/node_modules");
    CHILD_CHECK(found[0].detail == where);
    CHILD_CHECK(found[0].name == "d/node_modules");
    CHILD_CHECK(
        scanner::list(def_of(ListingKind::Recursive, root, {"node_modules"}), nullptr).empty());
    CHILD_CHECK(remove_deep_tree(root));
    return 0;
}

// A tree of any depth is measured in full, as the disk-usage tool measures it, on one thread and
// with helpers taking folders far down, while a walk keeps its descriptors within bounds.
TEST(scanner_test, measure_has_no_depth_limit_and_bounded_descriptors) {
    if (const char* tmp = fresh_process_arg()) {
        std::fflush(nullptr);
        ::_exit(deep_tree_child(tmp));
    }
    TempDir tmp;
    EXPECT_EQ(rerun_in_fresh_process(tmp.path()), 0);
    // Left behind only when the fresh run failed half-way; the usual removal cannot go this deep.
    EXPECT_TRUE(remove_deep_tree(tmp / "deep"));
}

// A folder of the walk's chain moved elsewhere while the walk is far below it: climbing back
// through ".." would lead into the folder it was moved to, so the walk ends there. What it read
// stays counted; the rest of the folder it cannot come back to is left out, and nothing of the
// other place is counted.
TEST(scanner_test, measure_does_not_climb_into_the_place_a_folder_was_moved_to) {
    TempDir tmp;
    const std::string item = tmp / "item";
    const std::string top = item + "/top";
    const std::string outside = tmp / "outside";
    // top/chain is read, then parked while the walk is deep below it.
    std::string held = top + "/chain";
    for (int level = 0; level < 2 * scanner::kMaxOpenLevels; ++level)
        held += "/d";
    held += "/held";
    write_file(held + "/file.bin", std::string(5000, 'h'));
    for (int i = 0; i < 10; ++i) {
        const std::string x = "/x" + std::to_string(i);
        write_file(top + x + "/small.bin", std::string(100, 's'));
        // The same names in the place the chain is moved to, with content that must not count.
        write_file(outside + x + "/big.bin", std::string(1 << 20, 'o'));
    }
    set_all_mtimes(tmp.path(), kBase);
    for (int i = 0; i < 10; ++i)
        set_mtime(outside + "/x" + std::to_string(i) + "/big.bin", kIgnored);

    const std::vector<std::string> order = folders_in_read_order(top);
    const auto chain_at = std::find(order.begin(), order.end(), "chain");
    ASSERT_NE(chain_at, order.end());
    ASSERT_NE(chain_at + 1, order.end()) << "some x folder must be read after the chain";
    int64_t after_chain = 0;
    for (auto it = chain_at + 1; it != order.end(); ++it)
        after_chain += blocks_of(top + "/" + *it) + blocks_of(top + "/" + *it + "/small.bin");

    HelperLimit off(0);
    settle_allocations();
    const scanner::Measure full = scanner::measure(item, nullptr);
    ASSERT_EQ(full.bytes, du_bytes(item));
    OpenGate gate(held);
    ASSERT_TRUE(gate.available())
        << "fanotify permission events need CAP_SYS_ADMIN; these tests run as root";
    scanner::Measure m;
    std::thread walker([&] { m = scanner::measure(item, nullptr); });
    const bool held_now = gate.wait_held();
    const bool moved =
        held_now && ::rename((top + "/chain").c_str(), (outside + "/chain").c_str()) == 0;
    gate.allow();
    walker.join();
    ASSERT_TRUE(held_now);
    ASSERT_TRUE(moved);
    EXPECT_EQ(m.bytes, full.bytes - after_chain);
    EXPECT_EQ(m.newest_mtime, kBase);
}

// Six measurements at once, as the application runs them: of a small tree, and of a large one
// whose measurements compete for a helper budget smaller than their number.
TEST(scanner_test, measurements_run_side_by_side) {
    TempDir tmp;
    for (int i = 0; i < 20; ++i)
        write_file(tmp / ("t/d" + std::to_string(i % 5) + "/f" + std::to_string(i)), "data");
    make_wide_tree(tmp / "w", 30, 2, 20);
    HelperLimit budget(3);
    for (const std::string& dir : {tmp / "t", tmp / "w"}) {
        scanner::Measure expect;
        {
            HelperLimit off(0);
            expect = scanner::measure(dir, nullptr);
        }
        auto cancel = std::make_shared<std::atomic<bool>>(false);
        std::vector<std::thread> threads;
        std::atomic<int> mismatches{0};
        for (int t = 0; t < 6; ++t) {
            threads.emplace_back([&] {
                for (int k = 0; k < 5; ++k) {
                    const scanner::Measure m = scanner::measure_guarded(dir, 60.0, cancel);
                    if (m.bytes != expect.bytes || m.newest_mtime != expect.newest_mtime)
                        ++mismatches;
                    if (scanner::size_guarded(dir, 60.0, cancel) != expect.bytes) ++mismatches;
                }
            });
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(mismatches.load(), 0) << dir;
    }
}

// A tree large enough for helper threads, with hard links whose names lie in folders far apart,
// so that different walkers meet them: every measurement with helpers gives the one-thread
// answer, and that answer is du's. The newest file lies in the folder read last, which the
// calling thread has usually handed over by then. Chains deeper than kMaxOpenLevels, handed over
// part of the way down, are counted in full too, also when the chain of one walker comes back
// to a folder it had to close and goes deep again from there.
TEST(scanner_test, measure_with_helpers_gives_the_one_thread_result) {
    TempDir tmp;
    const std::string item = tmp / "item";
    const std::string outside = tmp / "outside";
    constexpr int kFolders = 60;
    make_wide_tree(item, kFolders, 4, 10);
    for (int g = 0; g < 20; ++g) {
        const std::string first = item + "/" + wide_folder(g) + "/s0/f0";
        for (int other : {g + 17, g + 41}) {
            const std::string twin = item + "/" + wide_folder(other % kFolders) + "/s" +
                                     std::to_string(other % 4) + "/link" + std::to_string(g);
            ASSERT_EQ(::link(first.c_str(), twin.c_str()), 0) << twin;
        }
    }
    std::string last = item + "/" + folders_in_read_order(item).back();
    last += "/" + folders_in_read_order(last).back();
    write_file(last + "/big.bin", std::string(1 << 20, 'b'));
    ASSERT_EQ(::link((last + "/big.bin").c_str(), (item + "/t50/s1/big-link").c_str()), 0);
    ASSERT_EQ(::link((last + "/big.bin").c_str(), (item + "/t29/big-link").c_str()), 0);
    write_file(outside + "/huge.bin", std::string(2 << 20, 'o'));
    ASSERT_EQ(::symlink(outside.c_str(), (item + "/t7/s1/ln-dir").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/huge.bin").c_str(), (item + "/t44/ln-file").c_str()), 0);
    set_all_mtimes(tmp.path(), kBase);
    set_mtime(last + "/big.bin", kNewest);
    set_mtime(outside + "/huge.bin", kIgnored);
    for (const char* l : {"/t7/s1/ln-dir", "/t44/ln-file"})
        set_mtime(item + l, kIgnored);

    settle_allocations();
    scanner::Measure alone;
    {
        HelperLimit off(0);
        const uint64_t before = scanner::detail::measure_helper_turns();
        alone = scanner::measure(item, nullptr);
        EXPECT_EQ(scanner::detail::measure_helper_turns(), before);
    }
    EXPECT_EQ(alone.bytes, du_bytes(item) - link_blocks_below(item));
    EXPECT_EQ(alone.newest_mtime, kNewest);

    const auto compare_with_helpers = [&](const char* what) {
        HelperLimit on(4);
        const uint64_t before = scanner::detail::measure_helper_turns();
        // Who walks what changes from run to run; many runs meet many of the ways.
        for (int k = 0; k < 20; ++k) {
            const scanner::Measure m = scanner::measure(item, nullptr);
            EXPECT_EQ(m.bytes, alone.bytes) << what << ", run " << k;
            EXPECT_EQ(m.newest_mtime, alone.newest_mtime) << what << ", run " << k;
        }
        EXPECT_GT(scanner::detail::measure_helper_turns(), before) << what;
    };
    compare_with_helpers("wide tree");

    for (int i : {5, 23, 47}) {
        std::string chain = item + "/" + wide_folder(i) + "/s1";
        for (int level = 0; level < scanner::kMaxOpenLevels + 40; ++level)
            chain += "/d";
        mkdirs(chain);
    }
    {
        HelperLimit off(0);
        alone = scanner::measure(item, nullptr);
    }
    EXPECT_EQ(alone.bytes, du_bytes(item) - link_blocks_below(item));
    compare_with_helpers("wide tree with deep chains");
}

// Helper threads stay for the next measurement once started. A child made by fork has none of
// its parent's, yet its measurements get helpers of their own, and the same result.
TEST(scanner_test, a_forked_child_measures_with_helpers_of_its_own) {
    TempDir tmp;
    const std::string tree = tmp / "w";
    make_wide_tree(tree, 60, 4, 10);
    scanner::Measure alone;
    {
        HelperLimit off(0);
        alone = scanner::measure(tree, nullptr);
    }
    HelperLimit on(4);
    // Whether a helper joins before the calling thread is done differs from run to run.
    const auto helped = [&] {
        const uint64_t before = scanner::detail::measure_helper_turns();
        for (int k = 0; k < 20; ++k) {
            const scanner::Measure m = scanner::measure(tree, nullptr);
            if (m.bytes != alone.bytes || m.newest_mtime != alone.newest_mtime) return false;
            if (scanner::detail::measure_helper_turns() > before) return true;
        }
        return false;
    };
    ASSERT_TRUE(helped());
    const int rc = test_support::in_child([&] {
        CHILD_CHECK(helped());
        return 0;
    });
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(helped());
}

// A folder is opened before it is queried, with the access-time flag guessed from its parent's
// owner. Run as "nobody": a folder of root's below one of nobody's, where the flag is refused,
// is still read in full, and a folder of nobody's below root's one gets the flag all the same,
// so that the walk leaves its access time as it was.
TEST(scanner_test, folders_are_read_in_full_and_keep_their_access_time_whoever_owns_the_parent) {
    TempDir tmp;
    const std::string item = tmp / "item";
    write_file(item + "/mine/a.txt", "a");
    write_file(item + "/foreign/f.bin", std::string(50000, 'f'));
    write_file(item + "/foreign/mine-again/b.txt", "b");
    write_file(tmp / "control/c.txt", "c");
    test_support::give_to_nobody(tmp.path());
    for (const std::string& p : {item + "/foreign", item + "/foreign/f.bin"})
        ASSERT_EQ(::lchown(p.c_str(), 0, 0), 0) << p;
    const std::string kept[] = {item + "/mine", item + "/foreign/mine-again", tmp / "control"};

    settle_allocations();
    const int rc = test_support::in_child([&] {
        CHILD_CHECK(test_support::drop_privileges());
        const int64_t du_item = du_bytes(item);
        // An access time this old is brought up to date by any read that lacks the flag, du's
        // among them.
        for (const std::string& p : kept)
            CHILD_CHECK(set_time_at(AT_FDCWD, p.c_str(), kBase));
        {
            HelperLimit off(0);
            CHILD_CHECK(scanner::measure(item, nullptr).bytes == du_item);
        }
        DIR* d = ::opendir((tmp / "control").c_str());
        CHILD_CHECK(d != nullptr);
        while (::readdir(d)) {
        }
        ::closedir(d);
        if (lstat_or_die(tmp / "control").st_atim.tv_sec == kBase) {
            std::fprintf(stderr, "reading never updates access times here; sizes checked only\n");
            return 0;
        }
        CHILD_CHECK(lstat_or_die(item + "/mine").st_atim.tv_sec == kBase);
        CHILD_CHECK(lstat_or_die(item + "/foreign/mine-again").st_atim.tv_sec == kBase);
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

namespace {

// Treats every measurement as one that waits on the storage for a scope.
class StorageBound {
  public:
    StorageBound() { scanner::detail::treat_measurements_as_storage_bound(true); }
    ~StorageBound() { scanner::detail::treat_measurements_as_storage_bound(false); }
    StorageBound(const StorageBound&) = delete;
    StorageBound& operator=(const StorageBound&) = delete;
};

// Cancels a measurement of a tree of `folders` wide folders while a walker is held in the open of
// the one read last, with helpers at work (`limit` by the processors; with `storage_bound`, as a
// measurement that waits on the storage, which may have more): the call returns with every helper
// joined, and with partial totals that lack the held folder's content, whichever walker opened
// it and whichever takes it over.
void expect_cancel_reaches_the_helpers(int folders, int limit, bool storage_bound) {
    TempDir tmp;
    const std::string item = tmp / "item";
    make_wide_tree(item + "/x", folders, 1, 60);
    const std::vector<std::string> order = folders_in_read_order(item + "/x");
    ASSERT_EQ(order.size(), static_cast<size_t>(folders));
    const std::string held = item + "/x/" + order.back();
    HelperLimit helpers(limit);
    std::optional<StorageBound> bound;
    if (storage_bound) bound.emplace();
    const scanner::Measure full = scanner::measure(item, nullptr);
    OpenGate gate(held);
    ASSERT_TRUE(gate.available())
        << "fanotify permission events need CAP_SYS_ADMIN; these tests run as root";

    const uint64_t before = scanner::detail::measure_helper_turns();
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    scanner::Measure m;
    std::thread caller([&] { m = scanner::measure_guarded(item, 60.0, cancel); });
    ASSERT_TRUE(gate.wait_held());
    // How many helpers join before the caller reaches the held folder differs from run to run, and
    // on a busy machine the caller can get there before the first helper is scheduled; the
    // measurement cannot end while a walker is held, so at least the first one joins.
    for (int i = 0; i < 6000 && scanner::detail::measure_helper_turns() == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    cancel->store(true);
    gate.allow();
    caller.join();
    EXPECT_GT(scanner::detail::measure_helper_turns(), before);
    EXPECT_GT(m.bytes, 0);
    EXPECT_LT(m.bytes, full.bytes);
}

}  // namespace

TEST(scanner_test, cancel_reaches_the_helpers_of_a_measurement) {
    expect_cancel_reaches_the_helpers(30, 4, false);
}

TEST(scanner_test, child_listings_leave_out_hidden_entries_and_links) {
    TempDir tmp;
    const std::string base = tmp / "versions";
    mkdirs(base + "/release");
    mkdirs(base + "/.lock");
    write_file(base + "/index.json", "{}");
    ASSERT_EQ(::symlink("release", (base + "/current").c_str()), 0);
    ASSERT_EQ(::mkfifo((base + "/pipe").c_str(), 0644), 0);
    set_all_mtimes(base, kBase);
    set_mtime(base + "/release", kNewest);

    const auto dirs = scanner::list(def_of(ListingKind::ChildDirectories, base), nullptr);
    ASSERT_EQ(dirs.size(), 1u);
    EXPECT_EQ(dirs[0].path, base + "/release");
    EXPECT_EQ(dirs[0].name, "release");
    EXPECT_EQ(dirs[0].detail, base + "/release");
    EXPECT_EQ(dirs[0].modified, kNewest);

    const auto items = scanner::list(def_of(ListingKind::ChildItems, base), nullptr);
    EXPECT_EQ(paths_of(items),
              (std::set<std::string>{base + "/release", base + "/index.json", base + "/pipe"}));
    const ScannedInfo* index = find_item(items, base + "/index.json");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->name, "index.json");
    EXPECT_EQ(index->modified, kBase);

    // A category folder that is itself a link is listed through it; what lies below is not.
    ASSERT_EQ(::symlink(base.c_str(), (tmp / "versions-link").c_str()), 0);
    const auto linked =
        scanner::list(def_of(ListingKind::ChildDirectories, tmp / "versions-link"), nullptr);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].path, tmp / "versions-link/release");

    EXPECT_TRUE(scanner::list(def_of(ListingKind::ChildItems, tmp / "missing"), nullptr).empty());
    std::atomic<bool> cancel{true};
    EXPECT_TRUE(scanner::list(def_of(ListingKind::ChildItems, base), &cancel).empty());
}

TEST(scanner_test, self_folder_is_one_item_unless_it_is_a_link) {
    TempDir tmp;
    mkdirs(tmp / ".npm/_cacache/index");
    set_mtime(tmp / ".npm/_cacache", kBase);
    ASSERT_EQ(::symlink((tmp / ".npm/_cacache").c_str(), (tmp / "alias").c_str()), 0);
    write_file(tmp / "plain-file", "x");

    const auto real =
        scanner::list(def_of(ListingKind::SelfFolder, tmp / ".npm/_cacache"), nullptr);
    ASSERT_EQ(real.size(), 1u);
    EXPECT_EQ(real[0].path, tmp / ".npm/_cacache");
    EXPECT_EQ(real[0].name, "_cacache");
    EXPECT_EQ(real[0].detail, tmp / ".npm/_cacache");
    EXPECT_EQ(real[0].modified, kBase);
    for (const char* p : {"alias", "plain-file", "missing"})
        EXPECT_TRUE(scanner::list(def_of(ListingKind::SelfFolder, tmp / p), nullptr).empty()) << p;
}

// A category folder or projects root typed with a trailing slash gives the same items, named the
// same way, as without it; a folder listed as itself keeps the path as given but is still named
// by its last component.
TEST(scanner_test, a_category_folder_given_with_a_trailing_slash_lists_the_same_items) {
    TempDir tmp;
    mkdirs(tmp / "ann/web/shop/node_modules");
    mkdirs(tmp / "ann/node_modules");
    mkdirs(tmp / "versions/release");
    write_file(tmp / "versions/index.json", "{}");
    mkdirs(tmp / ".npm/_cacache");
    const struct {
        ListingKind kind;
        std::string path;
        std::vector<std::string> names;
    } cases[] = {
        {ListingKind::ChildDirectories, tmp / "versions", {}},
        {ListingKind::ChildItems, tmp / "versions", {}},
        {ListingKind::Recursive, tmp / "ann", {"node_modules"}},
        {ListingKind::SelfFolder, tmp / ".npm/_cacache", {}},
    };
    for (const auto& c : cases) {
        const std::string slashed = c.path + "/";
        const auto plain = scanner::list(def_of(c.kind, c.path, c.names), nullptr);
        const auto items = scanner::list(def_of(c.kind, slashed, c.names), nullptr);
        ASSERT_FALSE(plain.empty()) << c.path;
        ASSERT_EQ(items.size(), plain.size()) << slashed;
        for (size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].name, plain[i].name) << slashed;
            const bool self = c.kind == ListingKind::SelfFolder;
            EXPECT_EQ(items[i].path, self ? slashed : plain[i].path) << slashed;
            EXPECT_EQ(items[i].detail, self ? slashed : plain[i].detail) << slashed;
        }
    }
}

// Inside a Snap with the host view, folders outside the home are opened under the host
// file-system folder and reported under their own names. The fresh process builds that view in
// a private mount namespace, so nothing outside it changes.
int snap_view_child(const std::string& root) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", "/var/lib", "tmpfs", 0, nullptr) != 0) {
        std::fprintf(stderr, "no private mount namespace here; nothing to check\n");
        return 0;
    }
    // The host's folder is reachable only under HOSTFS: bound there, then covered by an empty
    // file system at its own name, so a walk that skipped the mapping would find nothing.
    const std::string host_view = std::string(HOSTFS) + root + "/opt";
    std::filesystem::create_directories(host_view);
    CHILD_CHECK(::mount((root + "/opt").c_str(), host_view.c_str(), nullptr, MS_BIND, nullptr) ==
                0);
    CHILD_CHECK(::mount("tmpfs", (root + "/opt").c_str(), "tmpfs", 0, nullptr) == 0);
    ::setenv("SNAP", "/snap/dustwren/1", 1);
    ::setenv("SNAP_NAME", "dustwren", 1);
    ::setenv("HOME", (root + "/home").c_str(), 1);
    ::unsetenv("SNAP_REAL_HOME");
    CHILD_CHECK(to_scan_path(root + "/opt/sdk") == host_view + "/sdk");

    const auto items =
        scanner::list(def_of(ListingKind::ChildDirectories, root + "/opt/sdk"), nullptr);
    CHILD_CHECK(items.size() == 1);
    CHILD_CHECK(items[0].path == root + "/opt/sdk/platforms");
    CHILD_CHECK(items[0].detail == root + "/opt/sdk/platforms");
    const auto found =
        scanner::list(def_of(ListingKind::Recursive, root + "/opt", {"android-34"}), nullptr);
    CHILD_CHECK(found.size() == 1);
    CHILD_CHECK(found[0].path == root + "/opt/sdk/platforms/android-34");
    CHILD_CHECK(found[0].detail == root + "/opt/sdk/platforms");
    CHILD_CHECK(scanner::measure(items[0].path, nullptr).bytes >
                blocks_of(host_view + "/sdk/platforms/android-34/android.jar"));
    return 0;
}

TEST(scanner_test, snap_host_view_items_carry_display_paths) {
    if (const char* root = fresh_process_arg()) {
        std::fflush(nullptr);
        ::_exit(snap_view_child(root));
    }
    TempDir tmp;
    mkdirs(tmp / "opt/sdk/platforms/android-34");
    write_file(tmp / "opt/sdk/platforms/android-34/android.jar", std::string(100000, 'j'));
    mkdirs(tmp / "home");
    EXPECT_EQ(rerun_in_fresh_process(tmp.path()), 0);
}

// The recursive search below a projects root named "ann", against a fixture holding every case
// the search must tell apart.
TEST(scanner_test, recursive_search_finds_exactly_the_named_folders_it_may_reach) {
    TempDir tmp;
    const std::string root = tmp / "ann";
    const char* dirs[] = {
        "web/shop/node_modules/pkg/node_modules",  // nested match: only the outer one
        "node_modules",                            // directly in the root: named ann/...
        ".gradle/caches",                          // top-level skip list
        "code/app/.gradle",                        // found by the .gradle search deeper down
        "code/app/build/node_modules",             // "build" is claimed: not entered
        "code/Build",
        "code/Node_Modules",         // case differs: no match
        "a/b/c/d/e/node_modules",    // six levels below the root
        "a/b/c/d/e/f/node_modules",  // seven: beyond max_depth 5
        "py/.venv/lib",              // hidden names are sought too
        "py/venv",                   //
        "x/.git/node_modules",       // never entered at any depth
        "x/.cache/node_modules",
        "x/.hg/node_modules",
        "x/.terraform/node_modules",
        "go/node_modules",         // top-level skip
        "code/go/node_modules",    // the same name deeper is searched
        "Downloads/node_modules",  //
    };
    for (const char* d : dirs)
        mkdirs(root + "/" + d);
    write_file(root + "/code/file/node_modules", "a file, not a folder");
    ASSERT_EQ(::symlink((root + "/web").c_str(), (root + "/code/web-link").c_str()), 0);
    ASSERT_EQ(
        ::symlink((root + "/web/shop/node_modules").c_str(), (root + "/code/node_modules").c_str()),
        0);
    set_all_mtimes(root, kBase);
    set_mtime(root + "/web/shop/node_modules", kNewest);

    const auto nm = scanner::list(def_of(ListingKind::Recursive, root, {"node_modules"}), nullptr);
    EXPECT_EQ(paths_of(nm), (std::set<std::string>{
                                root + "/web/shop/node_modules", root + "/node_modules",
                                root + "/a/b/c/d/e/node_modules", root + "/code/go/node_modules"}));
    EXPECT_EQ(nm.size(), 4u);
    const ScannedInfo* shop = find_item(nm, root + "/web/shop/node_modules");
    ASSERT_NE(shop, nullptr);
    EXPECT_EQ(shop->name, "shop/node_modules");
    EXPECT_EQ(shop->detail, root + "/web/shop");
    EXPECT_EQ(shop->modified, kNewest);
    const ScannedInfo* top = find_item(nm, root + "/node_modules");
    ASSERT_NE(top, nullptr);
    EXPECT_EQ(top->name, "ann/node_modules");
    EXPECT_EQ(top->detail, root);

    const auto gradle = scanner::list(def_of(ListingKind::Recursive, root, {".gradle"}), nullptr);
    EXPECT_EQ(paths_of(gradle), (std::set<std::string>{root + "/code/app/.gradle"}));
    const auto venvs =
        scanner::list(def_of(ListingKind::Recursive, root, {"venv", ".venv"}), nullptr);
    EXPECT_EQ(paths_of(venvs), (std::set<std::string>{root + "/py/.venv", root + "/py/venv"}));
    const auto build = scanner::list(def_of(ListingKind::Recursive, root, {"build"}), nullptr);
    EXPECT_EQ(paths_of(build), (std::set<std::string>{root + "/code/app/build"}));

    // A projects root reached through a link is searched like the folder itself.
    ASSERT_EQ(::symlink(root.c_str(), (tmp / "ann-link").c_str()), 0);
    const auto via_link =
        scanner::list(def_of(ListingKind::Recursive, tmp / "ann-link", {"node_modules"}), nullptr);
    EXPECT_EQ(via_link.size(), nm.size());
    EXPECT_NE(find_item(via_link, tmp / "ann-link/web/shop/node_modules"), nullptr);

    // A root given with a trailing slash names its items the same way.
    const auto slashed =
        scanner::list(def_of(ListingKind::Recursive, root + "/", {"node_modules"}), nullptr);
    EXPECT_EQ(paths_of(slashed), paths_of(nm));

    std::atomic<bool> cancel{true};
    EXPECT_TRUE(
        scanner::list(def_of(ListingKind::Recursive, root, {"node_modules"}), &cancel).empty());
}

TEST(scanner_test, recursive_search_depth_limit) {
    TempDir tmp;
    const std::string root = tmp / "r";
    mkdirs(root + "/a/b/c/d/e/node_modules");    // six levels below the root
    mkdirs(root + "/a/b/c/d/e/f/node_modules");  // seven
    mkdirs(root + "/node_modules");              // one
    const struct {
        int32_t max_depth;
        size_t found;
    } cases[] = {{-1, 0}, {0, 1}, {4, 1}, {5, 2}, {6, 3}, {1000, 3}};
    for (const auto& c : cases) {
        const auto items = scanner::list(
            def_of(ListingKind::Recursive, root, {"node_modules"}, c.max_depth), nullptr);
        EXPECT_EQ(items.size(), c.found) << "max_depth " << c.max_depth;
    }
}

TEST(scanner_test, recursive_search_skips_unreadable_folders) {
    TempDir tmp;
    const std::string root = tmp / "r";
    mkdirs(root + "/open/p/node_modules");
    mkdirs(root + "/closed/p/node_modules");
    ASSERT_EQ(::chmod((root + "/closed").c_str(), 0), 0);
    test_support::give_to_nobody(tmp.path());
    const int rc = test_support::in_child([&] {
        CHILD_CHECK(test_support::drop_privileges());
        const auto items =
            scanner::list(def_of(ListingKind::Recursive, root, {"node_modules"}), nullptr);
        CHILD_CHECK(items.size() == 1);
        CHILD_CHECK(items[0].path == root + "/open/p/node_modules");
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(scanner_test, deadline_millis_cuts_toward_zero_and_stays_in_range) {
    const struct {
        double seconds;
        int64_t ms;
    } cases[] = {
        {0.0, 0},
        {0.0009, 0},
        {-3.0, 0},
        {std::nan(""), 0},
        {1.9999, 1999},
        {45.0, 45000},
        {120.0, 120000},
        {1e300, int64_t{10} * 365 * 24 * 3600 * 1000},
        {std::numeric_limits<double>::infinity(), int64_t{10} * 365 * 24 * 3600 * 1000},
    };
    for (const auto& c : cases)
        EXPECT_EQ(scanner::detail::deadline_millis(c.seconds), c.ms) << c.seconds;
}

void ignore_signal(int) {}

// The helpers that run a test body in another process wait for it. A wait interrupted by a
// signal goes on waiting; a wait that fails otherwise (here no child is left to wait for, since
// ignoring SIGCHLD makes the system reap it) fails the test at once instead of spinning.
TEST(test_support_test, waiting_for_a_child_retries_interruptions_and_fails_on_other_errors) {
    struct sigaction interrupt {};
    struct sigaction old_usr1 {};
    interrupt.sa_handler = ignore_signal;  // without SA_RESTART, so the wait returns EINTR
    ASSERT_EQ(::sigaction(SIGUSR1, &interrupt, &old_usr1), 0);
    const pthread_t waiter = ::pthread_self();
    std::atomic<bool> waited{false};
    std::atomic<int> sent{0};
    std::thread interrupter([&] {
        while (!waited.load()) {
            ::usleep(20000);
            if (!waited.load() && ::pthread_kill(waiter, SIGUSR1) == 0) ++sent;
        }
    });
    const int status = test_support::in_child([] {
        ::usleep(300000);
        return 3;
    });
    waited.store(true);
    interrupter.join();
    ::sigaction(SIGUSR1, &old_usr1, nullptr);
    EXPECT_EQ(status, 3);
    EXPECT_GT(sent.load(), 0);

    struct sigaction reap {};
    struct sigaction old_chld {};
    reap.sa_handler = SIG_IGN;
    ASSERT_EQ(::sigaction(SIGCHLD, &reap, &old_chld), 0);
    int lost = 0;
    EXPECT_NONFATAL_FAILURE(lost = test_support::in_child([] { return 0; }), "waitpid");
    ::sigaction(SIGCHLD, &old_chld, nullptr);
    EXPECT_EQ(lost, 127);
}

// A latch that blocked works wait on; the test opens it at the end so no worker is left behind.
struct Latch {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    void wait() {
        std::unique_lock<std::mutex> lock(m);
        cv.wait(lock, [&] { return open; });
    }
    void release() {
        {
            std::lock_guard<std::mutex> lock(m);
            open = true;
        }
        cv.notify_all();
    }
};

TEST(scanner_test, with_deadline_gives_the_fallback_when_the_work_misses_it) {
    auto latch = std::make_shared<Latch>();
    std::weak_ptr<Latch> watch = latch;
    for (double seconds : {0.05, 0.0, 0.0004, -1.0}) {
        const int got = scanner::with_deadline(seconds, -1, [latch] {
            latch->wait();
            return 7;
        });
        EXPECT_EQ(got, -1) << seconds;
    }
    // Many late works in a row: none blocks the next call.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(scanner::with_deadline(0.0, -1,
                                         [latch] {
                                             latch->wait();
                                             return 7;
                                         }),
                  -1);
    latch->release();
    latch.reset();
    EXPECT_TRUE(wait_expired(watch));
}

TEST(scanner_test, with_deadline_returns_finished_and_partial_results) {
    EXPECT_EQ(scanner::with_deadline(60.0, -1, [] { return 7; }), 7);
    EXPECT_EQ(scanner::with_deadline(60.0, std::string("fallback"),
                                     [] { return std::string(1000, 'r'); }),
              std::string(1000, 'r'));

    // Cancelled while the caller waits: the work's partial result, not the fallback.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    auto steps = std::make_shared<std::atomic<int>>(0);
    std::thread canceller([&] {
        while (steps->load() < 3)
            ::usleep(100);
        cancel->store(true);
    });
    const int partial = scanner::with_deadline(60.0, -1, [cancel, steps] {
        int n = 0;
        while (!cancel->load()) {
            steps->store(++n);
            ::usleep(100);
        }
        return n;
    });
    canceller.join();
    EXPECT_GE(partial, 3);

    // A work that throws gives the fallback instead of ending the process.
    EXPECT_EQ(scanner::with_deadline(60.0, -1, []() -> int { throw std::runtime_error("boom"); }),
              -1);
}

// A work that never looks at the flag, as a walk stuck in the kernel cannot: once the flag is
// set the caller gets the fallback after the grace, long before the deadline, and a work that
// ends within the grace still gives its result.
TEST(scanner_test, with_deadline_stops_waiting_soon_after_a_cancel) {
    auto latch = std::make_shared<Latch>();
    std::weak_ptr<Latch> watch = latch;
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::thread canceller([cancel] {
        ::usleep(20000);
        cancel->store(true);
    });
    const auto begun = std::chrono::steady_clock::now();
    const int got = scanner::with_deadline(
        3600.0, -1,
        [latch] {
            latch->wait();
            return 7;
        },
        nullptr, cancel.get());
    const auto waited = std::chrono::steady_clock::now() - begun;
    canceller.join();
    EXPECT_EQ(got, -1);
    EXPECT_GE(waited, scanner::detail::kCancelGrace);
    // Bounded by the grace, not by the hour's deadline; the margin is for a loaded machine.
    EXPECT_LT(waited, std::chrono::minutes(1));

    // Already cancelled, the work still has its grace to hand over what it has.
    EXPECT_EQ(scanner::with_deadline(
                  3600.0, -1,
                  [] {
                      ::usleep(1000);
                      return 7;
                  },
                  nullptr, cancel.get()),
              7);
    latch->release();
    latch.reset();
    EXPECT_TRUE(wait_expired(watch));
}

// The body of the next test, in a fresh process.
int no_thread_child(const std::string& dir) {
    CHILD_CHECK(test_support::drop_privileges());
    HelperLimit helpers(4);
    scanner::Measure alone;
    {
        HelperLimit off(0);
        alone = scanner::measure(dir, nullptr);
    }
    const struct rlimit none = {0, 0};
    CHILD_CHECK(::setrlimit(RLIMIT_NPROC, &none) == 0);
    bool refused = false;
    try {
        std::thread([] {}).join();
    } catch (const std::system_error&) {
        refused = true;
    }
    if (!refused) {
        std::fprintf(stderr, "thread limit not enforced here; nothing to check\n");
        return 0;
    }
    bool ran = false;
    CHILD_CHECK(scanner::with_deadline(60.0, -1, [&ran] {
                    ran = true;
                    return 7;
                }) == -1);
    CHILD_CHECK(!ran);
    bool started = true;
    CHILD_CHECK(scanner::measure_guarded(dir, 60.0, nullptr, &started).bytes == 0);
    CHILD_CHECK(!started);  // a fallback for want of a thread, which the caller can tell
    started = true;
    CHILD_CHECK(scanner::list_guarded(def_of(ListingKind::ChildItems, dir), 60.0, nullptr, &started)
                    .empty());
    CHILD_CHECK(!started);
    CHILD_CHECK(scanner::list_guarded(def_of(ListingKind::ChildItems, dir), 60.0, nullptr).empty());
    // A measurement large enough for helpers walks on its own thread when none can start.
    const scanner::Measure m = scanner::measure(dir, nullptr);
    CHILD_CHECK(m.bytes == alone.bytes && m.newest_mtime == alone.newest_mtime);
    CHILD_CHECK(scanner::detail::measure_helper_turns() == 0);
    return 0;
}

// Without a thread the work is not run at all: running it on the caller would make a hung file
// system hang the scan worker, and with it closing the window.
TEST(scanner_test, with_deadline_gives_the_fallback_when_no_thread_can_start) {
    if (const char* dir = fresh_process_arg()) {
        std::fflush(nullptr);
        ::_exit(no_thread_child(dir));
    }
    TempDir tmp;
    write_file(tmp / "d/f", "data");
    make_wide_tree(tmp / "d/wide", 20, 4, 20);
    test_support::give_to_nobody(tmp.path());
    EXPECT_EQ(rerun_in_fresh_process(tmp / "d"), 0);
}

// What the application does: it owns the cancel flag, and the walks it starts may outlive it.
// Here the owner is destroyed (setting the flag on the way out) while a measurement is held in
// the middle of its walk; when the walk resumes it reads the flag, which must still be alive.
TEST(scanner_test, late_walk_outlives_the_owner_of_its_cancel_flag) {
    TempDir tmp;
    write_file(tmp / "item/held/below/file.bin", std::string(100000, 'x'));
    OpenGate gate(tmp / "item/held");
    ASSERT_TRUE(gate.available())
        << "fanotify permission events need CAP_SYS_ADMIN; these tests run as root";

    // The flag gets its own allocation, apart from the share count, so that the watching
    // weak_ptr below does not keep its memory alive.
    struct Owner {
        std::shared_ptr<std::atomic<bool>> cancel{new std::atomic<bool>(false)};
        ~Owner() { cancel->store(true); }
    };
    auto owner = std::make_unique<Owner>();
    std::weak_ptr<std::atomic<bool>> flag = owner->cancel;

    const scanner::Measure m = scanner::measure_guarded(tmp / "item", 0.0, owner->cancel);
    EXPECT_EQ(m.bytes, 0);
    ASSERT_TRUE(gate.wait_held());
    owner.reset();
    EXPECT_FALSE(flag.expired()) << "the held walk must keep its share of the flag";
    gate.allow();
    // The walk reads the flag before it leaves the held folder, so the close comes after it.
    ASSERT_TRUE(gate.wait_closed());
    EXPECT_TRUE(wait_expired(flag));
}

TEST(scanner_test, listing_that_never_returns_gives_an_empty_list_until_cancelled) {
    TempDir tmp;
    const std::string root = tmp / "projects";
    mkdirs(root + "/app/node_modules");
    mkdirs(root + "/held/node_modules");
    OpenGate gate(root + "/held");
    ASSERT_TRUE(gate.available())
        << "fanotify permission events need CAP_SYS_ADMIN; these tests run as root";

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::weak_ptr<std::atomic<bool>> watch = cancel;
    const auto items =
        scanner::list_guarded(def_of(ListingKind::Recursive, root, {"node_modules"}), 0.05, cancel);
    EXPECT_TRUE(items.empty());
    ASSERT_TRUE(gate.wait_held());
    cancel->store(true);
    cancel.reset();
    gate.allow();
    EXPECT_TRUE(wait_expired(watch));
}

TEST(scanner_test, cancel_while_waiting_returns_the_partial_measurement) {
    TempDir tmp;
    write_file(tmp / "item/held/below/file.bin", std::string(1 << 20, 'x'));
    set_all_mtimes(tmp / "item", kBase);
    set_mtime(tmp / "item/held/below/file.bin", kNewest);
    OpenGate gate(tmp / "item/held");
    ASSERT_TRUE(gate.available())
        << "fanotify permission events need CAP_SYS_ADMIN; these tests run as root";

    auto cancel = std::make_shared<std::atomic<bool>>(false);
    scanner::Measure m;
    std::thread caller([&] { m = scanner::measure_guarded(tmp / "item", 60.0, cancel); });
    ASSERT_TRUE(gate.wait_held());
    cancel->store(true);
    gate.allow();
    caller.join();
    // The walk stops before reading the held folder: the two folders' own blocks.
    EXPECT_EQ(m.bytes, blocks_of(tmp / "item") + blocks_of(tmp / "item/held"));
    EXPECT_EQ(m.newest_mtime, kBase);
}

namespace {

// A cache tag counts only as a regular file whose first bytes are the signature, exactly.
TEST(scanner_test, cache_tag_is_a_regular_file_beginning_with_the_exact_signature) {
    const std::string sig = "Signature: 8a477f597d28d172789f06886806bc55";
    struct Case {
        const char* what;
        std::function<void(const std::string& dir)> make;
        bool tagged;
    };
    const std::vector<Case> cases = {
        {"signature and comment",
         [&](const std::string& d) { write_file(d + "/CACHEDIR.TAG", sig + "\n# x\n"); }, true},
        {"signature alone", [&](const std::string& d) { write_file(d + "/CACHEDIR.TAG", sig); },
         true},
        {"one byte short",
         [&](const std::string& d) { write_file(d + "/CACHEDIR.TAG", sig.substr(0, 42)); }, false},
        {"another digit",
         [&](const std::string& d) { write_file(d + "/CACHEDIR.TAG", sig.substr(0, 42) + "6\n"); },
         false},
        {"a space first",
         [&](const std::string& d) { write_file(d + "/CACHEDIR.TAG", " " + sig + "\n"); }, false},
        {"empty", [&](const std::string& d) { write_file(d + "/CACHEDIR.TAG", ""); }, false},
        {"small letters",
         [&](const std::string& d) { write_file(d + "/cachedir.tag", sig + "\n"); }, false},
        {"a link to a good tag",
         [&](const std::string& d) {
             write_file(d + "/good", sig + "\n");
             std::filesystem::create_symlink(d + "/good", d + "/CACHEDIR.TAG");
         },
         false},
        {"a folder", [&](const std::string& d) { mkdirs(d + "/CACHEDIR.TAG"); }, false},
        // A pipe must neither count nor hold the walk waiting for a writer.
        {"a pipe",
         [&](const std::string& d) { ASSERT_EQ(::mkfifo((d + "/CACHEDIR.TAG").c_str(), 0600), 0); },
         false},
        {"nothing", [](const std::string&) {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir tmp;
        c.make(tmp.path());
        UniqueFd fd(::open(tmp.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        EXPECT_EQ(scanner::has_cache_tag(fd.get()), c.tagged);
    }
}

// A repository that holds the keep marker keeps its node_modules, build and venv folders, found
// on the walk; the sibling repository's stay free. A marker inside an item keeps that item alone,
// one in a folder between the home and the projects folder keeps everything below it, and the
// folder a child listing reads is asked on the way too.
TEST(scanner_test, keep_markers_keep_what_lies_at_or_below_their_folder) {
    TempDir tmp;
    const test_support::ScopedEnv home("HOME", tmp.path().c_str());
    const test_support::ScopedEnv snap_home("SNAP_REAL_HOME", nullptr);
    const std::string root = tmp / "work/code";
    for (const char* d :
         {"kept/node_modules", "kept/build", "kept/venv", "kept/sub/node_modules",
          "free/node_modules", "free/build", "free/venv", "self/node_modules", "self/build"})
        mkdirs(root + "/" + d);
    // Written after the items' folders, so a walk reads the marker after the matches it sees.
    write_file(root + "/kept/.dustwren-keep", "");
    write_file(root + "/self/node_modules/.dustwren-keep", "anything");
    mkdirs(root + "/free/.dustwren-keep");  // a folder of that name is no marker

    std::vector<ScannedInfo> found = scanner::list(
        def_of(ListingKind::Recursive, root, {"node_modules", "build", "venv"}), nullptr);
    scanner::MarkerCache cache;
    scanner::find_markers(found, cache);
    std::map<std::string, std::string> marker_of;
    for (const ScannedInfo& i : found)
        marker_of[i.path.substr(root.size() + 1)] = i.keep_marker;
    EXPECT_EQ(marker_of, (std::map<std::string, std::string>{
                             {"kept/node_modules", root + "/kept"},
                             {"kept/build", root + "/kept"},
                             {"kept/venv", root + "/kept"},
                             {"kept/sub/node_modules", root + "/kept"},
                             {"free/node_modules", ""},
                             {"free/build", ""},
                             {"free/venv", ""},
                             {"self/node_modules", root + "/self/node_modules"},
                             {"self/build", ""},
                         }));

    // Above the projects folder, below the home: asked once per folder for the whole scan.
    write_file(tmp / "work/.dustwren-keep", "");
    std::vector<ScannedInfo> again = scanner::list(
        def_of(ListingKind::Recursive, root, {"node_modules", "build", "venv"}), nullptr);
    scanner::MarkerCache fresh;
    scanner::find_markers(again, fresh);
    for (const ScannedInfo& i : again) {
        SCOPED_TRACE(i.path);
        EXPECT_FALSE(i.keep_marker.empty());
        if (i.path.find("/free/") != std::string::npos) {
            EXPECT_EQ(i.keep_marker, tmp / "work");
        }
    }
    // A cache answers as it was answered first; a change is seen by the next scan's cache.
    write_file(root + "/free/venv/.dustwren-keep", "");
    ::unlink((tmp / "work/.dustwren-keep").c_str());
    EXPECT_EQ(scanner::marker_for(root + "/free/build", fresh), tmp / "work");
    scanner::MarkerCache next;
    EXPECT_EQ(scanner::marker_for(root + "/free/build", next), "");
    EXPECT_EQ(scanner::marker_for(root + "/free/venv", next), root + "/free/venv");

    // A root given with a trailing "/" sees the marker directly inside it as well.
    write_file(root + "/.dustwren-keep", "");
    std::vector<ScannedInfo> slashed =
        scanner::list(def_of(ListingKind::Recursive, root + "/", {"build"}), nullptr);
    ASSERT_FALSE(slashed.empty());
    for (const ScannedInfo& i : slashed)
        EXPECT_FALSE(i.keep_marker.empty()) << i.path;
    ::unlink((root + "/.dustwren-keep").c_str());

    // A child listing passes the category's folder's marker to every item of it.
    mkdirs(tmp / "cache/a");
    mkdirs(tmp / "cache/b");
    write_file(tmp / "cache/.dustwren-keep", "");
    std::vector<ScannedInfo> children =
        scanner::list(def_of(ListingKind::ChildDirectories, tmp / "cache"), nullptr);
    ASSERT_EQ(children.size(), 2u);
    for (const ScannedInfo& i : children)
        EXPECT_EQ(i.keep_marker, tmp / "cache");
    // Outside the home only the item itself is asked.
    EXPECT_EQ(scanner::marker_for("/usr/share", next), "");
}

// A measurement that waits on the storage is not bound to the helper limit, which follows the
// processors: it gets more helpers than the limit, never more than 63 however many measurements
// run at once, none while the limit is 0, and the one-thread result; the soft limit of open files
// is raised for their chains of folders. In a child, whose pool starts empty.
TEST(scanner_test, a_measurement_waiting_on_the_storage_gets_helpers_beyond_the_limit) {
    TempDir tmp;
    const std::string tree = tmp / "w";
    make_wide_tree(tree, 200, 4, 8);
    scanner::Measure alone;
    {
        HelperLimit off(0);
        alone = scanner::measure(tree, nullptr);
    }
    const int rc = test_support::in_child([&] {
        StorageBound bound;
        {
            HelperLimit off(0);
            const uint64_t before = scanner::detail::measure_helper_turns();
            const scanner::Measure m = scanner::measure(tree, nullptr);
            CHILD_CHECK(m.bytes == alone.bytes && m.newest_mtime == alone.newest_mtime);
            CHILD_CHECK(scanner::detail::measure_helper_turns() == before);
            CHILD_CHECK(scanner::detail::measure_helper_threads() == 0);
        }
        struct rlimit files;
        CHILD_CHECK(::getrlimit(RLIMIT_NOFILE, &files) == 0);
        files.rlim_cur = std::min<rlim_t>(1024, files.rlim_max);
        CHILD_CHECK(::setrlimit(RLIMIT_NOFILE, &files) == 0);
        HelperLimit one(1);
        // How many helpers a walk in memory takes before it ends differs from run to run; eight
        // measurements at once ask for far more than the cap.
        bool beyond = false;
        for (int round = 0; round < 20 && !beyond; ++round) {
            std::vector<scanner::Measure> got(8);
            std::vector<std::thread> callers;
            for (scanner::Measure& m : got)
                callers.emplace_back([&m, &tree] { m = scanner::measure(tree, nullptr); });
            for (std::thread& t : callers)
                t.join();
            for (const scanner::Measure& m : got)
                CHILD_CHECK(m.bytes == alone.bytes && m.newest_mtime == alone.newest_mtime);
            const int threads = scanner::detail::measure_helper_threads();
            CHILD_CHECK(threads <= 63);
            beyond = threads > 1;
        }
        CHILD_CHECK(beyond);
        CHILD_CHECK(::getrlimit(RLIMIT_NOFILE, &files) == 0);
        CHILD_CHECK(files.rlim_cur == std::min<rlim_t>(4096, files.rlim_max));
        return 0;
    });
    EXPECT_EQ(rc, 0);
}

TEST(scanner_test, cancel_reaches_every_helper_of_a_measurement_waiting_on_the_storage) {
    expect_cancel_reaches_the_helpers(60, 1, true);
}

}  // namespace
