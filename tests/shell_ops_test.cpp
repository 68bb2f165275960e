#include "shell_ops.h"

#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "deletion_guard.h"
#include "deletion_support.h"
#include "gate_mount.h"
#include "i18n.h"
#include "test_support.h"
#include "walk.h"

namespace {

using namespace deletion_support;

using shell_ops::DeleteResult;
using test_support::in_child;
using test_support::TempDir;
using test_support::write_file;

// Uses lstat, so a dangling link counts as existing. Any error gives false, which means that a
// path that cannot be reached looks the same as one that is gone.
bool exists(const std::string& p) {
    struct stat st;
    return ::lstat(p.c_str(), &st) == 0;
}

std::string tr(const char* key) {
    return I18n::instance().tr(key);
}

// Counts the descriptors of this process, so that a count before and after a deletion shows a
// leak. With 0, 1 and 2 open, the listing itself takes a fourth, and 4 - 1 gives 3. Returns -1 if
// the folder cannot be listed.
int open_fds() {
    DIR* d = ::opendir("/proc/self/fd");
    if (!d) return -1;
    int n = 0;
    while (const dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.') ++n;
    }
    ::closedir(d);
    return n - 1;  // the listing's own descriptor
}

// A new namespace starts with copies of the mounts, and those marked shared would still pass new
// mounts back to the old one. Making the whole tree private, recursively, cuts that tie. It
// changes the calling process, so it belongs in a child.
bool enter_private_mount_namespace() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

struct Failure {
    std::string path;
    const char* reason;  // untranslated key
};

// Compares a result with the expected lists (reasons translated); prints it when it differs.
bool result_is(const DeleteResult& r, const std::vector<std::string>& deleted,
               const std::vector<Failure>& failed) {
    std::vector<std::string> paths;
    std::vector<std::string> reasons;
    for (const Failure& f : failed) {
        paths.push_back(f.path);
        reasons.push_back(tr(f.reason));
    }
    // The single error text is the reason of the first failure in the order given, or empty when
    // nothing failed.
    const std::string error = reasons.empty() ? std::string() : reasons[0];
    const bool same = r.deleted == deleted && r.failed == paths && r.failed_reasons == reasons &&
                      r.failed_count == static_cast<int32_t>(paths.size()) && r.error == error;
    if (!same) {
        std::fprintf(stderr, "unexpected result: failed_count %d, error \"%s\"\n", r.failed_count,
                     r.error.c_str());
        for (const std::string& p : r.deleted)
            std::fprintf(stderr, "  deleted %s\n", p.c_str());
        // The two lists should be equally long, but this branch runs when something is wrong, so a
        // missing reason prints as "?" instead of being read past the end.
        for (size_t i = 0; i < r.failed.size(); ++i) {
            std::fprintf(stderr, "  failed %s: %s\n", r.failed[i].c_str(),
                         i < r.failed_reasons.size() ? r.failed_reasons[i].c_str() : "?");
        }
    }
    return same;
}

// A small tree of every ordinary kind: files, hidden files, nested and empty folders.
void make_tree(const std::string& item) {
    // Nothing creates the item or its sub-folders beforehand, so this relies on write_file making
    // missing parents. That also lets the racing test build the same tree again after a deletion.
    write_file(item + "/a.txt", "a");
    write_file(item + "/.hidden", "h");
    write_file(item + "/sub/b.bin", std::string(10000, 'b'));
    write_file(item + "/sub/deeper/c", "c");
    mkdirs(item + "/empty");
}

// Holds a file or folder open so that a test can tell afterwards whether it was removed,
// wherever it was moved meanwhile: a removed object has no links left.
class Canary {
  public:
    explicit Canary(const std::string& path)
        : m_path(path), m_fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    // A copy would hold the same descriptor number, and the second destructor would close it
    // again, perhaps after the number had been given to another file.
    Canary(const Canary&) = delete;
    Canary& operator=(const Canary&) = delete;
    ~Canary() {
        if (m_fd >= 0) ::close(m_fd);
    }
    // Renaming keeps the link count, so an object that was moved still counts as alive. A canary
    // that could not be opened counts as dead, so a wrong path in a test makes it fail instead of
    // passing unnoticed.
    bool alive() const {
        struct stat st;
        if (m_fd < 0 || ::fstat(m_fd, &st) != 0) return false;
        if (st.st_nlink > 0) return true;
        std::fprintf(stderr, "canary %s was removed\n", m_path.c_str());
        return false;
    }

  private:
    std::string m_path;
    int m_fd;
};

TEST(shell_ops_test, mixed_list_and_result_shape) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/home";
    const std::string work = root + "/work";
    mkdirs(home);
    make_tree(work + "/cache");
    make_tree(work + "/x");
    make_tree(work + "/slash");
    write_file(work + "/keep/sub/file", "keep");
    EXPECT_EQ(
        in_child([&] {
            use_home(home);
            const int fds = open_fds();

            CHILD_CHECK(result_is(shell_ops::delete_permanently({}), {}, {}));

            const DeleteResult r =
                shell_ops::delete_permanently({home, work + "/cache", work + "/missing"});
            CHILD_CHECK(result_is(r, {work + "/cache", work + "/missing"}, {{home, kSystem}}));
            CHILD_CHECK(!exists(work + "/cache"));
            CHILD_CHECK(exists(home));

            // Two failures: the first reason is the error, both are listed in order.
            CHILD_CHECK(result_is(
                shell_ops::delete_permanently({"/usr", work + "/x", "/home/bob", "rel/x"}),
                {work + "/x"}, {{"/usr", kSystem}, {"/home/bob", kOtherHome}, {"rel/x", kSystem}}));

            // The path is reported as given, trailing slash and all.
            CHILD_CHECK(result_is(shell_ops::delete_permanently({work + "/slash/"}),
                                  {work + "/slash/"}, {}));
            CHILD_CHECK(!exists(work + "/slash"));

            // "." and ".." name no entry of their folder; nothing is removed for them.
            CHILD_CHECK(result_is(
                shell_ops::delete_permanently({work + "/keep/sub/..", work + "/keep/sub/."}), {},
                {{work + "/keep/sub/..", kNotDeleted}, {work + "/keep/sub/.", kNotDeleted}}));
            CHILD_CHECK(exists(work + "/keep/sub/file"));

            CHILD_CHECK(open_fds() == fds);
            return 0;
        }),
        0);
}

// A path holding a NUL names two places: the whole text, which the guard would judge, and the
// part before the NUL, which every system call sees. Nothing is opened for it.
TEST(shell_ops_test, path_with_a_nul_touches_nothing) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string work = root + "/work";
    write_file(work + "/build/keep/file", "unticked");
    write_file(work + "/proj/build/file", "ticked");
    const std::string nul(1, '\0');
    EXPECT_EQ(in_child([&] {
                  use_home(root + "/home");
                  // To a system call the first path ends at work/build, which would take the
                  // unticked keep folder with it. The second ends at work and would take
                  // everything in it.
                  const std::vector<std::string> paths = {work + "/build" + nul + "/keep",
                                                          work + nul + "/proj/build"};
                  CHILD_CHECK(result_is(shell_ops::delete_permanently(paths), {},
                                        {{paths[0], kSystem}, {paths[1], kSystem}}));
                  CHILD_CHECK(test_support::read_file(work + "/build/keep/file") == "unticked");
                  CHILD_CHECK(test_support::read_file(work + "/proj/build/file") == "ticked");
                  return 0;
              }),
              0);
}

// An ancestor of the home, spelt so that the text does not show it, would take the home with it.
TEST(shell_ops_test, ancestor_of_the_home_spelt_another_way_stays) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string u = root + "/u";
    const std::string home = u + "/users/ann";
    write_file(home + "/Documents/letter", "keep");
    mkdirs(u + "/x");
    mkdirs(u + "/side");
    ASSERT_EQ(::symlink(u.c_str(), (u + "/side/up").c_str()), 0);
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  // All four spellings resolve to u/users, the folder that holds the home: through
                  // ".", through the link side/up that leads back to u, through x and "..", and
                  // from the home upwards. None of them can be recognised by comparing text with
                  // the start of the home path.
                  const std::vector<std::string> paths = {u + "/./users", u + "/side/up/users",
                                                          u + "/x/../users", home + "/.."};
                  std::vector<Failure> failed;
                  for (const std::string& p : paths)
                      failed.push_back({p, kSystem});
                  CHILD_CHECK(result_is(shell_ops::delete_permanently(paths), {}, failed));
                  CHILD_CHECK(test_support::read_file(home + "/Documents/letter") == "keep");
                  return 0;
              }),
              0);
}

TEST(shell_ops_test, links_are_removed_never_followed) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string work = root + "/work";
    const std::string outside = root + "/outside";
    write_file(outside + "/dir/content", "stays");
    write_file(outside + "/file", "stays");
    make_tree(work + "/item");
    // Links are placed where the walk meets them in different ways: at the top of the item, in a
    // sub-folder, without a target, and as the item itself. Removing one must take only the link's
    // own entry.
    ASSERT_EQ(::symlink((outside + "/dir").c_str(), (work + "/item/to-dir").c_str()), 0);
    ASSERT_EQ(::symlink((outside + "/file").c_str(), (work + "/item/sub/to-file").c_str()), 0);
    ASSERT_EQ(::symlink("nowhere", (work + "/item/dangling").c_str()), 0);
    ASSERT_EQ(::symlink(outside.c_str(), (work + "/item-link").c_str()), 0);
    EXPECT_EQ(in_child([&] {
                  use_home(root + "/home");
                  CHILD_CHECK(result_is(
                      shell_ops::delete_permanently({work + "/item", work + "/item-link"}),
                      {work + "/item", work + "/item-link"}, {}));
                  CHILD_CHECK(!exists(work + "/item"));
                  CHILD_CHECK(!exists(work + "/item-link"));
                  CHILD_CHECK(test_support::read_file(outside + "/dir/content") == "stays");
                  CHILD_CHECK(test_support::read_file(outside + "/file") == "stays");
                  return 0;
              }),
              0);
}

TEST(shell_ops_test, fifo_inside_item_is_removed_without_opening_it) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    make_tree(root + "/item");
    // Opening a FIFO for reading waits until somebody opens it for writing. Nobody does so here,
    // so a walk that opened each entry to find out its kind could hang.
    ASSERT_EQ(::mkfifo((root + "/item/sub/pipe").c_str(), 0600), 0);
    EXPECT_EQ(in_child([&] {
                  use_home(root + "/home");
                  CHILD_CHECK(result_is(shell_ops::delete_permanently({root + "/item"}),
                                        {root + "/item"}, {}));
                  return 0;
              }),
              0);
}

// As an ordinary user: a sub-folder without write permission keeps its content and holds its
// ancestors; everything else goes. A folder that cannot be opened gives no access.
TEST(shell_ops_test, unwritable_subfolder_and_unreadable_folder) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    ASSERT_EQ(::chmod(root.c_str(), 0755), 0);
    const std::string work = root + "/w";
    make_tree(work + "/item");
    write_file(work + "/item/mid/locked/file", "x");
    write_file(work + "/item/mid/locked/inner/file", "x");
    write_file(work + "/item/mid/other", "x");
    write_file(work + "/closed/item/file", "x");
    mkdirs(work + "/home");
    test_support::give_to_nobody(work);
    ASSERT_EQ(::chmod((work + "/item/mid/locked").c_str(), 0555), 0);
    ASSERT_EQ(::chown((work + "/closed").c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod((work + "/closed").c_str(), 0700), 0);
    EXPECT_EQ(in_child([&] {
                  use_home(work + "/home");
                  CHILD_CHECK(test_support::drop_privileges());
                  const int fds = open_fds();
                  CHILD_CHECK(result_is(
                      shell_ops::delete_permanently({work + "/item", work + "/closed/item"}), {},
                      {{work + "/item", kNotDeleted}, {work + "/closed/item", kNoAccess}}));
                  // The locked folder keeps its own entries; what lies deeper could still go.
                  CHILD_CHECK(exists(work + "/item/mid/locked/file"));
                  CHILD_CHECK(exists(work + "/item/mid/locked/inner"));
                  CHILD_CHECK(!exists(work + "/item/mid/locked/inner/file"));
                  for (const char* gone : {"/a.txt", "/.hidden", "/sub", "/empty", "/mid/other"}) {
                      if (exists(work + "/item" + gone)) {
                          std::fprintf(stderr, "%s was left\n", gone);
                          return 1;
                      }
                  }
                  CHILD_CHECK(open_fds() == fds);
                  return 0;
              }),
              0);
}

TEST(shell_ops_test, immutable_file_stays_with_its_folders) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    make_tree(root + "/item");
    const std::string locked = root + "/item/sub/locked";
    write_file(locked, "x");
    const int fd = ::open(locked.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    int flags = 0;
    bool set = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    const int saved_errno = errno;
    if (set) {
        flags |= FS_IMMUTABLE_FL;
        set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    if (!set) {
        ::close(fd);
        FAIL() << "the file system under " << root
               << " does not allow the immutable flag: " << std::strerror(saved_errno);
    }
    const int rc = in_child([&] {
        use_home(root + "/home");
        CHILD_CHECK(result_is(shell_ops::delete_permanently({root + "/item"}), {},
                              {{root + "/item", kNotDeleted}}));
        CHILD_CHECK(exists(locked));
        CHILD_CHECK(!exists(root + "/item/sub/b.bin"));
        CHILD_CHECK(!exists(root + "/item/a.txt"));
        return 0;
    });
    flags &= ~FS_IMMUTABLE_FL;
    ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    ::close(fd);
    EXPECT_EQ(rc, 0);
}

// 3,000 levels of "d": every path below level 2,048 is longer than PATH_MAX, and the levels
// are three times the soft limit of open files.
TEST(shell_ops_test, deep_tree_beyond_path_max_with_low_descriptor_limit) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    EXPECT_EQ(in_child([&] {
                  use_home(root + "/home");
                  struct rlimit lim;
                  CHILD_CHECK(::getrlimit(RLIMIT_NOFILE, &lim) == 0);
                  // Lowered inside the child, so the parent keeps its own limit. A walk that held
                  // one descriptor for each level would run out long before level 3,000.
                  lim.rlim_cur = 1024;
                  CHILD_CHECK(::setrlimit(RLIMIT_NOFILE, &lim) == 0);

                  CHILD_CHECK(::mkdir((root + "/item").c_str(), 0700) == 0);
                  int cur = ::open((root + "/item").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                  CHILD_CHECK(cur >= 0);
                  // Each level is made relative to the descriptor of the one above, because "/d"
                  // repeated 3,000 times is 6,000 characters and no call would accept such a path.
                  // Only the current level is kept open, so building the tree stays within the
                  // limit too.
                  for (int level = 1; level <= 3000; ++level) {
                      CHILD_CHECK(::mkdirat(cur, "d", 0700) == 0);
                      // Leaves 30 files spread over the depth, so folders on the way back up hold
                      // more than the chain itself.
                      if (level % 100 == 0) {
                          const int f = ::openat(cur, "f", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
                          CHILD_CHECK(f >= 0);
                          ::close(f);
                      }
                      if (level % 500 == 0) {
                          // A side branch deeper than the descriptors kept open, so the walk
                          // climbs back through several closed levels more than once.
                          int side = ::dup(cur);
                          for (int s = 0; s < 50; ++s) {
                              CHILD_CHECK(::mkdirat(side, "s", 0700) == 0);
                              const int next =
                                  ::openat(side, "s", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                              ::close(side);
                              side = next;
                              CHILD_CHECK(side >= 0);
                          }
                          ::close(side);
                      }
                      // The next level has to be opened through cur before cur is closed.
                      const int next = ::openat(cur, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                      ::close(cur);
                      cur = next;
                      CHILD_CHECK(cur >= 0);
                  }
                  ::close(cur);

                  const int fds = open_fds();
                  CHILD_CHECK(result_is(shell_ops::delete_permanently({root + "/item"}),
                                        {root + "/item"}, {}));
                  CHILD_CHECK(!exists(root + "/item"));
                  CHILD_CHECK(open_fds() == fds);
                  return 0;
              }),
              0);
}

// Descriptors for one chain of open folders, the item's own folder and one to climb back through
// "..", and no more: a tree four times deeper than the chain, with side branches deeper than it
// at every chain's length, is deleted completely.
TEST(shell_ops_test, deep_tree_needs_only_one_chain_of_descriptors) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    EXPECT_EQ(in_child([&] {
                  use_home(root + "/home");
                  // The mount table, the guard's tables and the catalogue of texts are read once,
                  // outside the limit.
                  write_file(root + "/warm/f", "w");
                  CHILD_CHECK(result_is(shell_ops::delete_permanently({root + "/warm"}),
                                        {root + "/warm"}, {}));

                  const int depth = 4 * scanner::kMaxOpenLevels;
                  std::string level = root + "/item";
                  for (int i = 1; i <= depth; ++i) {
                      level += "/d";
                      write_file(level + "/f", "f");
                      if (i % scanner::kMaxOpenLevels == 0) {
                          std::string side = level;
                          for (int s = 0; s <= scanner::kMaxOpenLevels; ++s)
                              side += "/s";
                          write_file(side + "/f", "f");
                      }
                  }

                  struct rlimit lim;
                  CHILD_CHECK(::getrlimit(RLIMIT_NOFILE, &lim) == 0);
                  // New descriptors take the lowest free numbers below the limit: leave exactly
                  // this many of them.
                  const int budget = scanner::kMaxOpenLevels + 2;
                  int limit = 0;
                  for (int free_numbers = 0; free_numbers < budget; ++limit) {
                      if (::fcntl(limit, F_GETFD) == -1) ++free_numbers;
                  }
                  struct rlimit tight = lim;
                  tight.rlim_cur = static_cast<rlim_t>(limit);
                  CHILD_CHECK(::setrlimit(RLIMIT_NOFILE, &tight) == 0);
                  const int fds = open_fds();
                  const DeleteResult r = shell_ops::delete_permanently({root + "/item"});
                  CHILD_CHECK(::setrlimit(RLIMIT_NOFILE, &lim) == 0);
                  CHILD_CHECK(result_is(r, {root + "/item"}, {}));
                  CHILD_CHECK(!exists(root + "/item"));
                  CHILD_CHECK(open_fds() == fds);
                  return 0;
              }),
              0);
}

// The tree every race starts from: the item work/p/item with a file and a sub-folder, and
// canaries outside it.
struct RaceTree {
    std::string work;
    std::string parent;  // work/p
    std::string item;    // work/p/item

    // Each path is built from the one before it, and members are initialised in the order of their
    // declaration, so work, parent and item must stay declared in this order.
    explicit RaceTree(const std::string& root)
        : work(root + "/w"), parent(work + "/p"), item(parent + "/item") {
        write_file(item + "/f", "f");
        write_file(item + "/sub/file", "s");
        write_file(item + "/sub/deeper/file", "s");
        write_file(work + "/canary/keep", "canary");
        // Has an entry called item as well, so that after the parent is swapped the same name
        // leads to a canary.
        write_file(work + "/canary-parent/item/keep", "canary");
        mkdirs(work + "/home");
    }
};

struct Race {
    const char* what;
    const char* trigger;  // the name whose status query starts the swap; the parent for "parent"
    // Returns false as soon as one step of the swap fails. The test demands true, so that a race
    // which never took place cannot pass as a survived one.
    std::function<bool(const RaceTree&)> swap;
};

bool renamed(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool linked(const std::string& target, const std::string& at) {
    return ::symlink(target.c_str(), at.c_str()) == 0;
}

// Each race changes the tree once, between a status query and the use of its answer; the item
// must fail and no canary may be removed.
TEST(shell_ops_test, races_between_check_and_use) {
    const std::vector<Race> races = {
        {"parent swapped for a link", "parent",
         [](const RaceTree& t) {
             return renamed(t.parent, t.work + "/p-old") &&
                    linked(t.work + "/canary-parent", t.parent);
         }},
        {"another folder renamed into the parent's place", "parent",
         [](const RaceTree& t) {
             return renamed(t.parent, t.work + "/p-old") &&
                    renamed(t.work + "/canary-parent", t.parent);
         }},
        {"item swapped for a link", "item",
         [](const RaceTree& t) {
             return renamed(t.item, t.work + "/item-old") && linked(t.work + "/canary", t.item);
         }},
        {"another folder renamed into the item's place", "item",
         [](const RaceTree& t) {
             return renamed(t.item, t.work + "/item-old") && renamed(t.work + "/canary", t.item);
         }},
        {"sub-folder swapped for a link", "sub",
         [](const RaceTree& t) {
             return renamed(t.item + "/sub", t.work + "/sub-old") &&
                    linked(t.work + "/canary", t.item + "/sub");
         }},
        {"another folder renamed into the sub-folder's place", "sub",
         [](const RaceTree& t) {
             return renamed(t.item + "/sub", t.work + "/sub-old") &&
                    renamed(t.work + "/canary", t.item + "/sub");
         }},
        {"file replaced by a folder", "f",
         [](const RaceTree& t) {
             return ::unlink((t.item + "/f").c_str()) == 0 &&
                    renamed(t.work + "/canary", t.item + "/f");
         }},
    };
    for (const Race& race : races) {
        TempDir tmp;
        DELETABLE_ROOT(root, tmp);
        const RaceTree tree(root);
        const int rc = in_child([&] {
            use_home(tree.work + "/home");
            const Canary canaries[] = {Canary(tree.work + "/canary/keep"),
                                       Canary(tree.work + "/canary"),
                                       Canary(tree.work + "/canary-parent/item/keep"),
                                       Canary(tree.work + "/canary-parent/item")};
            bool fired = false;
            bool swapped = false;
            shell_ops::test_hooks::set_after_status([&](int, const std::string& name) {
                const std::string want =
                    std::string(race.trigger) == "parent" ? tree.parent : race.trigger;
                if (fired || name != want) return;
                fired = true;
                swapped = race.swap(tree);
            });
            const int fds = open_fds();
            const DeleteResult r = shell_ops::delete_permanently({tree.item});
            shell_ops::test_hooks::set_after_status(nullptr);
            CHILD_CHECK(fired && swapped);
            CHILD_CHECK(result_is(r, {}, {{tree.item, kNotDeleted}}));
            for (const Canary& c : canaries)
                CHILD_CHECK(c.alive());
            CHILD_CHECK(open_fds() == fds);
            return 0;
        });
        EXPECT_EQ(rc, 0) << race.what;
    }
}

// Deep below the descriptors kept open, a folder of the item is moved elsewhere. Climbing back
// through ".." would then arrive in the folder it was moved to, whose entries have the names of
// the entries still to handle; the walk notices the foreign folder and stops.
TEST(shell_ops_test, race_folder_moved_away_while_walk_is_deep) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string item = root + "/item";
    std::string level9 = item;
    for (int i = 1; i <= 9; ++i)
        level9 += "/d" + std::to_string(i);
    for (int i = 0; i < 10; ++i)
        mkdirs(level9 + "/e" + std::to_string(i));

    // The branch that holds the deep chain is the first entry the walk reads at level 9, so
    // that every other entry is still to come when the walk climbs back.
    std::string first;
    {
        DIR* d = ::opendir(level9.c_str());
        ASSERT_NE(d, nullptr);
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') {
                first = e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    std::string chain = level9 + "/" + first;
    for (int i = 1; i <= 45; ++i)
        chain += "/c" + std::to_string(i);
    write_file(chain + "/bottom", "x");
    const std::string elsewhere = root + "/elsewhere";
    for (int i = 0; i < 10; ++i) {
        const std::string name = "e" + std::to_string(i);
        if (name == first) continue;
        write_file(level9 + "/" + name + "/k", "item");
        write_file(elsewhere + "/" + name + "/k", "canary");
    }

    EXPECT_EQ(
        in_child([&] {
            use_home(root + "/home");
            std::vector<std::unique_ptr<Canary>> canaries;
            for (int i = 0; i < 10; ++i) {
                const std::string name = "e" + std::to_string(i);
                if (name != first) {
                    canaries.push_back(std::make_unique<Canary>(elsewhere + "/" + name + "/k"));
                }
            }
            bool moved = false;
            shell_ops::test_hooks::set_after_status([&](int, const std::string& name) {
                if (moved || name != "c40") return;
                moved = renamed(level9 + "/" + first, elsewhere + "/" + first);
            });
            const int fds = open_fds();
            const DeleteResult r = shell_ops::delete_permanently({item});
            shell_ops::test_hooks::set_after_status(nullptr);
            CHILD_CHECK(moved);
            CHILD_CHECK(result_is(r, {}, {{item, kNotDeleted}}));
            for (const auto& c : canaries)
                CHILD_CHECK(c->alive());
            CHILD_CHECK(open_fds() == fds);
            return 0;
        }),
        0);
}

// A second net: a racing thread keeps swapping folders for links while items are deleted over
// and over. Each swap leads only to places that must survive: a canary outside the item, and
// the protected .cache of the home when the item's folder is swapped for a link to the home.
TEST(shell_ops_test, random_races_never_reach_outside_the_item) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    EXPECT_EQ(in_child([&] {
                  const std::string work = root + "/w";
                  const std::string home = work + "/home";
                  write_file(home + "/.cache/keep", "canary");
                  write_file(work + "/canary/keep", "canary");
                  use_home(home);
                  const Canary canaries[] = {Canary(home + "/.cache/keep"),
                                             Canary(home + "/.cache"),
                                             Canary(work + "/canary/keep")};
                  const std::string parent = work + "/p";
                  const std::string parent_real = work + "/p-real";
                  // Named .cache on purpose: while the parent is a link to the home, this same
                  // path leads to the home's own .cache and the canary in it.
                  const std::string item = parent + "/.cache";
                  int rounds = 0;
                  // Phase 0 swaps the sub-folder of the item and phase 1 swaps the folder that
                  // holds the item, for one second each. Every round builds the tree anew, because
                  // the last one may have been deleted.
                  for (int phase = 0; phase < 2; ++phase) {
                      const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(1);
                      while (std::chrono::steady_clock::now() < until) {
                          make_tree(item);
                          for (int i = 0; i < 4; ++i)
                              make_tree(item + "/sub/s" + std::to_string(i));
                          std::atomic<bool> stop{false};
                          std::thread racer([&] {
                              while (!stop.load()) {
                                  if (phase == 0) {
                                      const std::string sub = item + "/sub";
                                      // Fails when the deletion has already removed the
                                      // sub-folder, in which case nothing is swapped and the loop
                                      // tries again. The results of the steps inside are ignored,
                                      // since the deletion may remove the link or the item between
                                      // any two of them.
                                      if (renamed(sub, work + "/sub-away")) {
                                          linked(work + "/canary", sub);
                                          sched_yield();
                                          ::unlink(sub.c_str());
                                          // Puts the real folder back, so that the next turn can
                                          // swap it again. This fails if the item has been deleted
                                          // meanwhile, and the folder then stays in sub-away.
                                          renamed(work + "/sub-away", sub);
                                      }
                                  } else if (renamed(parent, parent_real)) {
                                      linked(home, parent);
                                      sched_yield();
                                      ::unlink(parent.c_str());
                                      renamed(parent_real, parent);
                                  }
                                  sched_yield();
                              }
                          });
                          const DeleteResult r = shell_ops::delete_permanently({item});
                          stop = true;
                          // The racer finishes the turn it is in before it ends, so the canaries
                          // are checked and the rest is cleared with nothing moving any more.
                          racer.join();
                          // Which side wins a round is chance, so deleted and failed are both
                          // accepted. The one path must still be reported exactly once.
                          CHILD_CHECK(r.deleted.size() + r.failed.size() == 1);
                          for (const Canary& c : canaries)
                              CHILD_CHECK(c.alive());
                          // The racer is stopped and every link is undone; clear what is left.
                          std::error_code ec;
                          std::filesystem::remove_all(item, ec);
                          // A sub-folder stranded here would block the next round: sub cannot be
                          // renamed onto a folder with content, so no swap would take place. With
                          // the error code, a path that is absent or cannot be cleared does not
                          // throw.
                          std::filesystem::remove_all(work + "/sub-away", ec);
                          ++rounds;
                      }
                  }
                  std::printf("%d rounds of racing deletions\n", rounds);
                  return 0;
              }),
              0);
}

// Another file system mounted inside an item is neither entered nor emptied. Each case runs in a
// private mount namespace, so the mounts vanish with the child.
TEST(shell_ops_test, mounts_inside_item_are_left_alone) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    make_tree(root + "/item");
    mkdirs(root + "/item/cache/bound");
    mkdirs(root + "/item/cache/tmpfs");
    write_file(root + "/src/keep", "source");
    write_file(root + "/src2/keep", "source");
    mkdirs(root + "/item2");
    const int rc = in_child([&] {
        if (!enter_private_mount_namespace()) return kSkipped;
        use_home(root + "/home");
        CHILD_CHECK(::mount((root + "/src").c_str(), (root + "/item/cache/bound").c_str(), nullptr,
                            MS_BIND, nullptr) == 0);
        CHILD_CHECK(::mount("none", (root + "/item/cache/tmpfs").c_str(), "tmpfs", 0, nullptr) ==
                    0);
        write_file(root + "/item/cache/tmpfs/keep", "tmpfs");

        // The guard reads the mount table before the item itself becomes a mount point, so
        // only the walk can notice that one.
        CHILD_CHECK(!deletion_guard::is_protected(root + "/item2"));
        CHILD_CHECK(::mount((root + "/src2").c_str(), (root + "/item2").c_str(), nullptr, MS_BIND,
                            nullptr) == 0);

        const int fds = open_fds();
        CHILD_CHECK(result_is(shell_ops::delete_permanently({root + "/item", root + "/item2"}), {},
                              {{root + "/item", kNotDeleted}, {root + "/item2", kNotDeleted}}));
        CHILD_CHECK(test_support::read_file(root + "/src/keep") == "source");
        CHILD_CHECK(test_support::read_file(root + "/src2/keep") == "source");
        CHILD_CHECK(test_support::read_file(root + "/item/cache/tmpfs/keep") == "tmpfs");
        CHILD_CHECK(!exists(root + "/item/a.txt"));
        CHILD_CHECK(!exists(root + "/item/sub"));
        CHILD_CHECK(open_fds() == fds);
        return 0;
    });
    ASSERT_NE(rc, kSkipped)
        << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);
}

// Through a bind mount of the home, of /usr or of /home, an item is deleted only when it is not
// itself protected. /usr is a scratch tmpfs in the child's own mount namespace, so a guard that
// let the alias through could only empty that copy.
TEST(shell_ops_test, bind_mounted_protected_folders_stay) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string homes = root + "/homes";
    write_file(homes + "/ann/Documents/letter", "keep");
    write_file(homes + "/ann/.ssh/id", "keep");
    make_tree(homes + "/ann/.cache/pip");
    write_file(homes + "/bob/notes", "keep");
    for (const char* dir : {"/alias", "/usralias", "/homealias"})
        mkdirs(root + dir);
    const std::string alias = root + "/alias";
    const int rc = in_child([&] {
        if (!enter_private_mount_namespace()) return kSkipped;
        // The empty tmpfs must cover /usr before the next line writes there, or the file would
        // land in the real /usr.
        CHILD_CHECK(::mount("none", "/usr", "tmpfs", 0, nullptr) == 0);
        write_file("/usr/share/doc/readme", "keep");
        CHILD_CHECK(::mount(homes.c_str(), "/home", nullptr, MS_BIND, nullptr) == 0);
        // The order of the mounts matters: /home/ann shows the scratch folder only once homes is
        // mounted on /home. The aliases of /usr and /home likewise come after their sources were
        // replaced.
        CHILD_CHECK(::mount("/home/ann", alias.c_str(), nullptr, MS_BIND, nullptr) == 0);
        CHILD_CHECK(::mount("/usr", (root + "/usralias").c_str(), nullptr, MS_BIND, nullptr) == 0);
        CHILD_CHECK(::mount("/home", (root + "/homealias").c_str(), nullptr, MS_BIND, nullptr) ==
                    0);
        use_home("/home/ann");
        const std::vector<std::string> paths = {alias + "/Documents", alias + "/.ssh",
                                                alias + "/.cache/pip", root + "/usralias/share",
                                                root + "/homealias/bob"};
        // Only the pip folder, at index 2, may go. The failures follow in the order of the
        // request, and bob's folder has a reason of its own because it belongs to another home.
        CHILD_CHECK(result_is(shell_ops::delete_permanently(paths), {paths[2]},
                              {{paths[0], kSystem},
                               {paths[1], kSystem},
                               {paths[3], kSystem},
                               {paths[4], kOtherHome}}));
        // The content is checked under the real names and not through the aliases, since those are
        // the places that must not lose anything.
        CHILD_CHECK(test_support::read_file("/home/ann/Documents/letter") == "keep");
        CHILD_CHECK(test_support::read_file("/home/ann/.ssh/id") == "keep");
        CHILD_CHECK(!exists("/home/ann/.cache/pip"));
        // The deletion takes the item itself and leaves the .cache folder that held it.
        CHILD_CHECK(exists("/home/ann/.cache"));
        CHILD_CHECK(test_support::read_file("/usr/share/doc/readme") == "keep");
        CHILD_CHECK(test_support::read_file("/home/bob/notes") == "keep");
        return 0;
    });
    ASSERT_NE(rc, kSkipped)
        << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);
}

// A bind mount of a folder inside /usr, or an overlay over the home, reaches protected places
// under a name of its own; nothing there is removed. /usr/local is a scratch tmpfs in the
// child's own mount namespace.
TEST(shell_ops_test, bound_sub_folders_and_overlays_of_protected_places_stay) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    write_file(home + "/Documents/letter", "keep");
    make_tree(home + "/.cache/pip");
    for (const char* dir : {"/x", "/lower", "/work", "/merged"})
        mkdirs(root + dir);
    const int rc = in_child([&] {
        if (!enter_private_mount_namespace()) return kSkipped;
        CHILD_CHECK(::mount("none", "/usr/local", "tmpfs", 0, nullptr) == 0);
        write_file("/usr/local/share/victim/file", "keep");
        CHILD_CHECK(::mount("/usr/local/share", (root + "/x").c_str(), nullptr, MS_BIND, nullptr) ==
                    0);
        const std::string options =
            "lowerdir=" + root + "/lower,upperdir=" + home + ",workdir=" + root + "/work";
        CHILD_CHECK(::mount("overlay", (root + "/merged").c_str(), "overlay", 0, options.c_str()) ==
                    0);
        use_home(home);
        const std::vector<std::string> paths = {root + "/x/victim", root + "/merged/Documents",
                                                root + "/merged/.cache/pip"};
        CHILD_CHECK(result_is(shell_ops::delete_permanently(paths), {paths[2]},
                              {{paths[0], kSystem}, {paths[1], kSystem}}));
        CHILD_CHECK(test_support::read_file("/usr/local/share/victim/file") == "keep");
        CHILD_CHECK(test_support::read_file(home + "/Documents/letter") == "keep");
        CHILD_CHECK(!exists(home + "/.cache/pip"));
        return 0;
    });
    ASSERT_NE(rc, kSkipped)
        << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);
}

// A file system inside an item that stops answering: the status query of its mount point would
// wait for ever. One that the mount table knows is not asked at all; one mounted after the table
// was read holds the item only until its deadline passes without progress, and the next item
// goes on. Each child ends itself by an alarm if a deletion hangs after all.
TEST(shell_ops_test, a_folder_that_stops_answering_holds_only_its_own_item) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/home";
    for (const char* item : {"/known", "/late"}) {
        make_tree(home + "/.cache" + item);
        mkdirs(home + "/.cache" + item + "/gate");
    }
    make_tree(home + "/.cache/next");
    const int rc = in_child([&] {
        ::alarm(120);
        if (!enter_private_mount_namespace()) return kSkipped;
        use_home(home);
        test_support::GateMount known(home + "/.cache/known/gate", root + "/known.log", true);
        CHILD_CHECK(known.ready());
        // The table is read now, with the first gate in it and without the second.
        CHILD_CHECK(!deletion_guard::is_protected(home + "/.cache/next"));
        test_support::GateMount late(home + "/.cache/late/gate", root + "/late.log", true);
        CHILD_CHECK(late.ready());

        shell_ops::DeleteLimits limits;
        limits.item_deadline = 1.0;
        const std::vector<std::string> paths = {home + "/.cache/known", home + "/.cache/late",
                                                home + "/.cache/next"};
        CHILD_CHECK(result_is(shell_ops::delete_permanently(paths, {}, limits), {paths[2]},
                              {{paths[0], kNotDeleted}, {paths[1], kNoAnswer}}));
        // Over while the gate still holds what it was asked.
        CHILD_CHECK(late.running());
        CHILD_CHECK(known.held() == 0);
        CHILD_CHECK(late.held() > 0);
        // Everything else in the item is gone; its mount point, which nothing may ask about
        // while the gate is closed, stays.
        CHILD_CHECK(!exists(home + "/.cache/known/a.txt"));
        CHILD_CHECK(!exists(home + "/.cache/known/sub"));
        return 0;
    });
    ASSERT_NE(rc, kSkipped)
        << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);
}

// A protected folder on a file system that stopped answering (a share mounted on ~/Music): the
// guard's tables, built at the first deletion, wait for it only so long, and the deletion goes on.
TEST(shell_ops_test, a_protected_folder_that_stops_answering_does_not_hold_the_first_deletion) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/home";
    mkdirs(home + "/Music");
    make_tree(home + "/.cache/pip");
    const int rc = in_child([&] {
        ::alarm(120);
        if (!enter_private_mount_namespace()) return kSkipped;
        use_home(home);
        test_support::GateMount music(home + "/Music", root + "/music.log", true);
        CHILD_CHECK(music.ready());
        CHILD_CHECK(result_is(shell_ops::delete_permanently({home + "/.cache/pip"}),
                              {home + "/.cache/pip"}, {}));
        CHILD_CHECK(music.running());
        CHILD_CHECK(deletion_guard::is_protected(home + "/Music"));
        return 0;
    });
    ASSERT_NE(rc, kSkipped)
        << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);
}

TEST(shell_ops_test, snap_leaves_read_only_locations_untouched) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/home";
    make_tree(home + "/.cache/pip");
    EXPECT_EQ(
        in_child([&] {
            use_home(home);
            ::setenv("SNAP", "/snap/dustwren/1", 1);
            ::setenv("SNAP_NAME", "dustwren", 1);
            // The test does not create the path under /opt. A missing path elsewhere counts as
            // deleted, but with the snap variables set this one is reported as read-only, and the
            // cache in the home is still removed in the same call.
            CHILD_CHECK(result_is(
                shell_ops::delete_permanently({"/opt/android-sdk/ndk/25.1", home + "/.cache/pip"}),
                {home + "/.cache/pip"}, {{"/opt/android-sdk/ndk/25.1", kReadOnly}}));
            return 0;
        }),
        0);
}

TEST(shell_ops_test, reasons_are_in_the_interface_language) {
    EXPECT_EQ(in_child([] {
                  use_home("/home/ann");
                  // Set before the deletion, because the result carries finished text and not
                  // keys. The expected text is looked up under the same language, and both the
                  // list of reasons and the single error must match it.
                  I18n::instance().set_language("de");
                  const std::string german = I18n::instance().tr(kSystem);
                  const DeleteResult r = shell_ops::delete_permanently({"/usr"});
                  CHILD_CHECK(r.failed_reasons.size() == 1 && r.failed_reasons[0] == german);
                  CHILD_CHECK(r.error == german);
                  return 0;
              }),
              0);
}

}  // namespace
