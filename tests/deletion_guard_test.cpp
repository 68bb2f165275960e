#include "deletion_guard.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "deletion_support.h"
#include "mounts.h"
#include "test_support.h"

namespace {

using namespace deletion_support;

using test_support::in_child;
using test_support::TempDir;

// Sets the environment of a child that runs outside any sandbox with the given home.

struct Expect {
    // Handed to the guard exactly as written, so doubled slashes, dots, relative forms and
    // embedded NUL bytes are part of what is being tested.
    std::string path;
    const char* reason;  // null: may be deleted
};

// Compares every case and prints each mismatch; the number of mismatches.
int check_table(const std::vector<Expect>& cases) {
    // The count doubles as the child's result: a test that returns it from in_child passes when it
    // is 0, and tests with further checks add to it before returning.
    int bad = 0;
    for (const Expect& c : cases) {
        const char* got = deletion_guard::reason_key(c.path);
        // Two nulls agree, and two keys agree by their text, not their address. A null against a
        // key is a mismatch in either direction, so strcmp never receives a null pointer here.
        const bool same =
            (!got && !c.reason) || (got && c.reason && std::strcmp(got, c.reason) == 0);
        // The yes-or-no answer has to agree with the key as well: is_protected must be true
        // exactly when a reason is expected. A row with the right key but the wrong flag still
        // counts as bad.
        if (!same || deletion_guard::is_protected(c.path) != (c.reason != nullptr)) {
            std::fprintf(stderr, "%s: expected %s, got %s\n", c.path.c_str(),
                         c.reason ? c.reason : "(none)", got ? got : "(none)");
            ++bad;
        }
    }
    return bad;
}

// As check_table, through locate, which also judges the folders it opens by identity.
int check_located(const std::vector<Expect>& cases) {
    int bad = 0;
    for (const Expect& c : cases) {
        // A fresh Folder for every row, so nothing that locate filled in for one path can be
        // carried over to the next.
        deletion_guard::Folder folder;
        const char* got = deletion_guard::locate(c.path, folder);
        if ((!got && !c.reason) || (got && c.reason && std::strcmp(got, c.reason) == 0)) continue;
        std::fprintf(stderr, "%s: expected %s, got %s\n", c.path.c_str(),
                     c.reason ? c.reason : "(none)", got ? got : "(none)");
        ++bad;
    }
    return bad;
}

// Gives the calling process its own copy of the mount table. Marking the whole tree private is the
// second half of the job: where mounts are shared, a new namespace alone would still pass later
// mounts back to the system outside. It returns false when either step is refused, and callers
// turn that into kSkipped before they mount anything.
bool enter_private_mount_namespace() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Both folders must exist beforehand, and afterwards the target shows the source's own device and
// inode numbers. Without MS_REC, mounts lying below the source are not carried along.
bool bind_mount(const std::string& from, const std::string& to) {
    return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// A symbolic link that the system keeps inside /usr/bin or /usr/lib, or empty.
std::string some_system_link(std::string& folder) {
    // Stops at the first folder that holds a link. The out parameter is written only on success,
    // so a caller tests the returned name for emptiness before using the folder.
    for (const char* dir : {"/usr/bin", "/usr/lib", "/usr/sbin"}) {
        DIR* d = ::opendir(dir);
        if (!d) continue;
        std::string found;
        while (const dirent* e = ::readdir(d)) {
            struct stat st;
            const std::string full = std::string(dir) + "/" + e->d_name;
            // lstat looks at the entry itself; stat would follow the link and report its target,
            // so no link would ever be seen. The entries "." and ".." are directories and drop out
            // here without a special case.
            if (::lstat(full.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(d);
        // An empty name means this folder had no link, and the search moves on to the next one.
        // The directory handle is closed by now on both routes.
        if (!found.empty()) {
            folder = dir;
            return found;
        }
    }
    return {};
}

// normalize works on the text alone: runs of slashes become one and a trailing slash goes, except
// that "/" stays "/" and the empty string stays empty. The parts "." and ".." are kept, since what
// ".." means depends on links that text cannot show.
TEST(deletion_guard_test, normalize_table) {
    const std::pair<const char*, const char*> cases[] = {
        {"", ""},
        {"/", "/"},
        {"//", "/"},
        {"///a//b///", "/a/b"},
        {"/home//bob/", "/home/bob"},
        {"a//b/", "a/b"},
        {"/a/./b/../", "/a/./b/.."},
        {"rel", "rel"},
        {"/x/", "/x"},
    };
    for (const auto& [in, out] : cases) {
        EXPECT_EQ(deletion_guard::normalize(in), out) << "input: " << in;
    }
}

TEST(deletion_guard_test, resolve_follows_links_and_dots) {
    TempDir tmp;
    // The temporary folder may itself be reached through a link, while resolve returns real paths.
    // Taking the canonical root first lets the expected values be built by plain concatenation.
    const std::string root = canonical(tmp.path());
    mkdirs(root + "/a/b");
    ASSERT_EQ(::symlink((root + "/a").c_str(), (root + "/link").c_str()), 0);
    // The two links point at each other, so following either never ends and the system gives up
    // with an error. The path then has no resolved form and must come back as given.
    ASSERT_EQ(::symlink("loop2", (root + "/loop1").c_str()), 0);
    ASSERT_EQ(::symlink("loop1", (root + "/loop2").c_str()), 0);

    EXPECT_EQ(deletion_guard::resolve(root + "/a/b/.."), root + "/a");
    EXPECT_EQ(deletion_guard::resolve(root + "//a/./b/"), root + "/a/b");
    EXPECT_EQ(deletion_guard::resolve(root + "/link/b"), root + "/a/b");
    EXPECT_EQ(deletion_guard::resolve(root + "/link/b/../.."), root);
    // Unresolvable paths come back exactly as given, not normalised.
    EXPECT_EQ(deletion_guard::resolve(root + "//missing/"), root + "//missing/");
    EXPECT_EQ(deletion_guard::resolve(root + "/loop1"), root + "/loop1");
    EXPECT_EQ(deletion_guard::resolve("relative-missing"), "relative-missing");
}

// The rules that do not depend on where the home is, with a fixture home under a temporary
// folder.
TEST(deletion_guard_test, classification_table_with_fixture_home) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/users/ann";
    mkdirs(home + "/.cache/pip");
    mkdirs(home + "/Documents/x");
    mkdirs(home + "/x");
    // These three links separate two cases. The link itself may go, because deleting it leaves its
    // target alone; a path that continues through it is judged where it arrives, so sys/share
    // counts as /usr/share and is refused.
    ASSERT_EQ(::symlink("/usr/lib", (home + "/cache-link").c_str()), 0);
    ASSERT_EQ(::symlink("/usr", (home + "/sys").c_str()), 0);
    ASSERT_EQ(::symlink("/", (home + "/top").c_str()), 0);

    // The home is set in the child before the first query, because the guard's tables are built
    // from the environment. A child per case also keeps one test's home out of the next.
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  // The rows probe the edges of each rule. All of /usr is refused to any depth,
                  // while /opt is refused itself but /opt/tool/cache is not. Matching goes by
                  // whole path parts: /usrx is not /usr, and the home with an "x" added is not the
                  // home. The empty path and relative paths are refused. In the NUL row the length
                  // 11 is 6 bytes of "/users", the NUL and 4 of "/etc"; without it the string
                  // would end at 6 bytes.
                  return check_table({
                      {"/", kSystem},
                      {"", kSystem},
                      {"tmp/x", kSystem},
                      {"./x", kSystem},
                      {"/usr", kSystem},
                      {"/usr/", kSystem},
                      {"/usr/share/doc", kSystem},
                      {"/var/lib/snapd/snaps", kSystem},
                      {"/usrx/dustwren-no-such-folder", nullptr},
                      {"/etc", kSystem},
                      {"/var", kSystem},
                      {"/opt", kSystem},
                      {"//opt//", kSystem},
                      {"/tmp", kSystem},
                      {"/var/cache/dustwren-no-such-folder", nullptr},
                      {"/opt/tool/cache", nullptr},
                      {home, kSystem},
                      {home + "/", kSystem},
                      {home + "/Documents", kSystem},
                      {home + "/.ssh", kSystem},
                      {home + "/.cache", kSystem},
                      {home + "/.local/share", kSystem},
                      {home + "/snap", kSystem},
                      {home + "/.cache/pip", nullptr},
                      {home + "/Documents/x", nullptr},
                      {"/home/bob", kOtherHome},
                      {"/home//bob/", kOtherHome},
                      {"/home/bob/project/dustwren-no-such-folder", nullptr},
                      {root + "/users", kSystem},  // ancestors of the home
                      {root, kSystem},
                      {home + "x", nullptr},  // a sibling sharing the home's prefix
                      {home + "/cache-link", nullptr},
                      {home + "/sys/share", kSystem},
                      {home + "/sys", nullptr},
                      {home + "/top/etc", kSystem},
                      {home + "/top", nullptr},
                      {home + "/x/..", kSystem},
                      {home + "/x/../.cache", kSystem},
                      {home + "/x/../.cache/pip", nullptr},
                      // The system sees a path only up to a NUL, so no path holding one is let
                      // through, whatever the text after it says.
                      {root + std::string("/users\0/etc", 11), kSystem},
                      {home + "/.cache/pip" + std::string(1, '\0'), kSystem},
                      {std::string(1, '\0') + home + "/x", kSystem},
                  });
              }),
              0);
}

// The home at /home/ann, as on a real system: a private mount namespace puts a temporary folder
// over /home, so nothing outside the temporary tree is touched.
TEST(deletion_guard_test, home_under_slash_home_in_private_namespace) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    mkdirs(root + "/home/ann/x");
    mkdirs(root + "/home/ann/data");
    mkdirs(root + "/home/bob");
    mkdirs(root + "/disk");
    const int rc = in_child([&] {
        if (!enter_private_mount_namespace()) return kSkipped;
        // The order is fixed: /home/ann/data comes from the fixture and can be reached there only
        // once the fixture covers /home. The second mount then turns that folder into a mount
        // point.
        CHILD_CHECK(bind_mount(root + "/home", "/home"));
        CHILD_CHECK(bind_mount(root + "/disk", "/home/ann/data"));
        use_home("/home/ann");
        // The dotted rows show that the place reached decides, not the spelling: from /home/ann/x,
        // "../.." arrives at /home, and "../../bob" at another user's home, which has a reason key
        // of its own. What lies inside that other home is let through.
        return check_table({
            {"/home", kSystem},
            {"/home/ann", kSystem},
            {"/home/ann/x/../..", kSystem},
            {"/home/ann/x/../../bob", kOtherHome},
            {"/home/ann/x/..", kSystem},
            {"/home/ann/data", kSystem},  // a mount point, whatever else it is
            {"/home/ann/data/", kSystem},
            {"/home/ann/x", nullptr},
            {"/home/bob/project", nullptr},
        });
    });
    // A refused namespace is reported as a failure with its own message, not passed over, so that
    // a run without the needed rights cannot look like a pass.
    ASSERT_NE(rc, kSkipped)
        << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);
}

// A bind mount shows a protected folder under a name that no path text reveals, so the guard
// knows its folders by identity too: everything below the root of a protected tree, the exact
// folders themselves (not what lies in them), the names of protected places in their folder, and
// every entry of /home. In the child's own mount namespace /usr is covered by a scratch tmpfs
// and /home by a fixture first, so nothing real is in reach.
TEST(deletion_guard_test, protected_folders_reached_through_bind_mounts) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string homes = root + "/homes";
    for (const char* dir : {"/Documents/x", "/.cache/pip", "/.ssh", "/proj/build", "/Work/a"})
        mkdirs(homes + "/ann" + dir);
    // Work is not one of the usual folder names; it becomes protected through this file. The table
    // can thus check that a configured folder is recognised through the alias too.
    test_support::write_file(homes + "/ann/.config/user-dirs.dirs",
                             "XDG_DOCUMENTS_DIR=\"$HOME/Work\"\n");
    mkdirs(homes + "/bob/project");
    for (const char* dir : {"/alias", "/usralias", "/homealias", "/u/users/cy/.cache", "/ualias"})
        mkdirs(root + dir);
    const std::string alias = root + "/alias";
    const std::string usr = root + "/usralias";
    const std::string h = root + "/homealias";
    const int rc = in_child([&] {
        if (!enter_private_mount_namespace()) return kSkipped;
        // The empty tmpfs must be in place before the two mkdirs calls, which otherwise would
        // create folders in the system's real /usr.
        CHILD_CHECK(::mount("none", "/usr", "tmpfs", 0, nullptr) == 0);
        mkdirs("/usr/share/doc");
        mkdirs("/usr/bin");
        // The fixture goes over /home first, because the next mount takes /home/ann as its source
        // and must find the fixture's ann there. The same holds for the alias of /usr, which has
        // to show the tmpfs. The home is set after all mounts, so the guard identifies the folders
        // as they finally stand.
        CHILD_CHECK(bind_mount(homes, "/home"));
        CHILD_CHECK(bind_mount("/home/ann", alias));
        CHILD_CHECK(bind_mount("/usr", usr));
        CHILD_CHECK(bind_mount("/home", h));
        use_home("/home/ann");
        // These rows go through locate and not check_table, because the alias names say nothing
        // about what they show. For example, alias/Documents is the same folder as
        // /home/ann/Documents, while alias/Documents/x lies inside an exact folder and is let
        // through.
        int bad = check_located({
            {alias + "/Documents", kSystem},
            {alias + "/.ssh", kSystem},
            {alias + "/.cache", kSystem},
            {alias + "/Work", kSystem},
            {alias + "/.cache/pip", nullptr},
            {alias + "/Documents/x", nullptr},
            {alias + "/proj/build", nullptr},
            {alias + "/Work/a", nullptr},
            {usr + "/share", kSystem},
            {usr + "/share/doc", kSystem},
            {usr + "/bin", kSystem},
            {usr + "/share/doc/dustwren-none", kSystem},
            {h + "/bob", kOtherHome},
            {h + "/bob/project", nullptr},
            {h + "/ann", kSystem},
            {h + "/ann/.ssh", kSystem},
            {h + "/ann/.cache/pip", nullptr},
        });
        // Made after the tables were built: known by its name in the home.
        mkdirs("/home/ann/.gnupg");
        mkdirs("/home/ann/Music");
        // The earlier rows have already made the guard build its tables, so these two folders
        // cannot be among the identities it recorded. What remains is the name within a folder it
        // recognises as the home.
        bad += check_located({{alias + "/.gnupg", kSystem}, {alias + "/Music", kSystem}});
        return bad;
    });
    ASSERT_NE(rc, kSkipped)
        << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);

    // An ancestor of the home through a bind mount of a folder above it.
    const std::string u = root + "/u";
    // This is a separate child because it needs another home and fresh mounts. The home is
    // u/users/cy, so ualias/users is its parent under another name and must be refused like the
    // parent itself.
    const int ancestors = in_child([&] {
        if (!enter_private_mount_namespace()) return kSkipped;
        CHILD_CHECK(bind_mount(u, root + "/ualias"));
        use_home(u + "/users/cy");
        return check_located({
            {root + "/ualias/users", kSystem},
            {root + "/ualias/users/cy", kSystem},
            {root + "/ualias/users/cy/.cache", kSystem},
        });
    });
    EXPECT_EQ(ancestors, 0);
}

// A bind mount of a folder inside a protected tree, and an overlay whose upper layer is the home,
// show protected places under names that neither the path text nor the identities of the
// protected folders reveal; the mount table says where they come from. /usr/local is a scratch
// tmpfs in the child's own mount namespace.
TEST(deletion_guard_test, entries_judged_where_their_mount_comes_from) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    for (const char* dir : {"/Documents/x", "/.cache/pip", "/proj/build"})
        mkdirs(home + dir);
    for (const char* dir : {"/x", "/lower", "/work", "/merged", "/lbind"})
        mkdirs(root + dir);
    const int rc = in_child([&] {
        if (!enter_private_mount_namespace()) return kSkipped;
        CHILD_CHECK(::mount("none", "/usr/local", "tmpfs", 0, nullptr) == 0);
        mkdirs("/usr/local/share/victim");
        mkdirs("/usr/local/lib/tool/cache");
        CHILD_CHECK(bind_mount("/usr/local/share", root + "/x"));
        CHILD_CHECK(bind_mount("/usr/local/lib/tool", root + "/lbind"));
        const std::string options =
            "lowerdir=" + root + "/lower,upperdir=" + home + ",workdir=" + root + "/work";
        CHILD_CHECK(::mount("overlay", (root + "/merged").c_str(), "overlay", 0, options.c_str()) ==
                    0);
        use_home(home);
        const std::vector<Expect> cases = {
            {root + "/x/victim", kSystem},
            {root + "/x/victim/", kSystem},
            {root + "/x/none", kSystem},
            {root + "/lbind/cache", kSystem},
            {root + "/merged/Documents", kSystem},
            {root + "/merged/.cache", kSystem},
            {root + "/merged/.cache/pip", nullptr},
            {root + "/merged/Documents/x", nullptr},
            {root + "/merged/proj/build", nullptr},
        };
        return check_table(cases) + check_located(cases);
    });
    ASSERT_NE(rc, kSkipped)
        << "the kernel refused a private mount namespace; these tests run as root";
    EXPECT_EQ(rc, 0);
}

// The test creates none of these folders, so the ancestors /data and /data/users have to be
// derived from the text of HOME. A sibling such as /data/users/bob gets no key here, unlike
// /home/bob in the tables above: the rule for other users' homes is tied to /home.
TEST(deletion_guard_test, home_elsewhere_protects_its_ancestors) {
    EXPECT_EQ(in_child([] {
                  use_home("/data/users/ann");
                  return check_table({
                      {"/data/users", kSystem},
                      {"/data", kSystem},
                      {"/data/users/ann", kSystem},
                      {"/data/users/ann/.cache", kSystem},
                      {"/data/users/ann/.cache/pip", nullptr},
                      {"/data/users/bob", nullptr},
                      {"/data/other", nullptr},
                  });
              }),
              0);
}

// Deleting an ancestor of the home deletes the home, however the ancestor is spelt: with "." or
// "..", or through a link that leads back up.
TEST(deletion_guard_test, ancestors_of_the_home_in_every_spelling) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string u = root + "/u";
    const std::string home = u + "/users/ann";
    mkdirs(home + "/.cache/pip");
    mkdirs(u + "/x");
    mkdirs(u + "/side");
    mkdirs(u + "/other");
    // The link leads from u/side/up back to u, so u/side/up/users is the home's parent spelt with
    // a detour. Deleting the link alone would leave the home in place, which is why u/side/up has
    // no reason.
    ASSERT_EQ(::symlink(u.c_str(), (u + "/side/up").c_str()), 0);
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  // The row with "missing" cannot be resolved by the file system, since that
                  // folder does not exist, and it must be refused all the same. The rows for
                  // "other" are the counterpart: dots or links in a path are no ground for refusal
                  // when the place reached is harmless to the home.
                  return check_table({
                      {u + "/./users", kSystem},
                      {u + "/side/up/users", kSystem},
                      {u + "/x/../users", kSystem},
                      {u + "/missing/../users", kSystem},
                      {u + "/users/./", kSystem},
                      {u + "/users/ann/..", kSystem},
                      {u + "/users/ann/.cache/../..", kSystem},
                      {u + "/./users/ann/../..", kSystem},
                      {u + "/side/up", nullptr},  // only the link goes
                      {u + "/side/up/users/ann", kSystem},
                      {u + "/side/up/users/ann/.cache/pip", nullptr},
                      {u + "/side/up/other", nullptr},
                      {u + "/./other", nullptr},
                      {u + "/x/../other", nullptr},
                  });
              }),
              0);
}

// HOME names a link to where the home really lies (a home moved to a second disk): the real
// places of the home, of its folders and of its ancestors are protected as well.
TEST(deletion_guard_test, home_reached_through_a_link) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string real = root + "/disk/users/ann";
    mkdirs(real + "/Documents");
    mkdirs(real + "/.cache/pip");
    mkdirs(real + "/Work");
    test_support::write_file(real + "/.config/user-dirs.dirs",
                             "XDG_DOCUMENTS_DIR=\"$HOME/Work\"\n");
    mkdirs(root + "/home");
    // root/home/ann is a link and the folders lie under root/disk/users/ann. Following the link
    // and then ".." therefore gives root/disk/users, and one more ".." gives root/disk, although
    // the text alone would suggest root/home and root.
    ASSERT_EQ(::symlink(real.c_str(), (root + "/home/ann").c_str()), 0);
    const std::string home = root + "/home/ann";
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  return check_table({
                      {home, kSystem},
                      {home + "/Documents", kSystem},
                      {real, kSystem},
                      {real + "/", kSystem},
                      {real + "/Documents", kSystem},
                      {real + "/.cache", kSystem},
                      {real + "/Work", kSystem},
                      {root + "/disk/users", kSystem},
                      {root + "/disk", kSystem},
                      {root + "/disk/./users", kSystem},
                      {home + "/..", kSystem},  // the real home's parent, through the link
                      {home + "/../..", kSystem},
                      {real + "/.cache/pip", nullptr},
                      {home + "/.cache/pip", nullptr},
                      {root + "/disk/users/bob", nullptr},
                  });
              }),
              0);
    // Folders made after the tables were built have no resolved form there; they are known by
    // the real home's own spelling.
    EXPECT_EQ(
        in_child([&] {
            use_home(home);
            // This query does double duty: it checks a path that may go, and it makes the guard
            // build its tables while .ssh does not exist yet. Without it the folder would be there
            // from the start and the late case would go untested.
            CHILD_CHECK(!deletion_guard::is_protected(real + "/.cache/pip"));
            mkdirs(real + "/.ssh");
            const int bad = check_table({{real + "/.ssh", kSystem}, {home + "/.ssh", kSystem}});
            std::filesystem::remove(real + "/.ssh");
            return bad;
        }),
        0);
}

// However HOME is spelt, the home's folders are protected, also one made after the tables were
// built, which no resolution at start-up could have found.
TEST(deletion_guard_test, home_spelt_with_extra_slashes) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/cy";
    mkdirs(home + "/x");
    // Each spelling names the same folder, root/cy, and gets a child of its own, since tables
    // built for one HOME would hide the effect of the next.
    for (const std::string& spelling :
         {home + "/", home + "//", root + "//cy", root + "/./cy/.", home + "/./"}) {
        EXPECT_EQ(in_child([&] {
                      use_home(spelling);
                      // Builds the tables before the two folders below are made, so these have to
                      // be recognised by name under the cleaned-up home.
                      CHILD_CHECK(!deletion_guard::is_protected(home + "/x"));
                      mkdirs(home + "/.ssh");
                      mkdirs(home + "/Documents");
                      const int bad = check_table({
                          {home + "/.ssh", kSystem},
                          {home + "/Documents", kSystem},
                          {home, kSystem},
                          {root, kSystem},
                          {home + "/x", nullptr},
                      });
                      // The fixture is shared by all spellings. Left behind, the folders would
                      // exist before the next child builds its tables, and that round would no
                      // longer test late creation.
                      std::filesystem::remove(home + "/.ssh");
                      std::filesystem::remove(home + "/Documents");
                      return bad;
                  }),
                  0)
            << "HOME=" << spelling;
    }
}

// A relative HOME moves with the working directory, so it is no home: the account's home is
// protected instead, and no answer changes when the working directory does.
TEST(deletion_guard_test, relative_home_is_replaced_by_the_accounts_home) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    mkdirs(root + "/cy/x");
    const struct passwd* pw = ::getpwuid(::getuid());
    ASSERT_NE(pw, nullptr);
    // Copied into a string of its own at once, since getpwuid returns a pointer to storage that
    // later calls may reuse. Normalising also drops a trailing slash, so the rows below can append
    // names to it.
    const std::string account = deletion_guard::normalize(pw->pw_dir);
    EXPECT_EQ(in_child([&] {
                  use_home("cy");
                  // From root the relative home "cy" would mean root/cy, which exists, and root
                  // would be its parent. After the second chdir, to root/cy/x, the same text would
                  // name a folder that does not exist. A guard that believed it could therefore
                  // change its answer for root.
                  CHILD_CHECK(::chdir(root.c_str()) == 0);
                  const std::vector<Expect> cases = {
                      {account, kSystem},
                      {account + "/.ssh", kSystem},
                      {account + "/.cache", kSystem},
                  };
                  int bad = check_table(cases);
                  // The key for root is not fixed in advance, because it depends on where the
                  // account's home lies. What is required is that the answers before and after the
                  // move are the same, compared as pointers.
                  const char* before = deletion_guard::reason_key(root);
                  CHILD_CHECK(::chdir((root + "/cy/x").c_str()) == 0);
                  bad += check_table(cases);
                  const char* after = deletion_guard::reason_key(root);
                  if (before != after) {
                      std::fprintf(stderr, "%s: %s, then after a change of directory %s\n",
                                   root.c_str(), before ? before : "(none)",
                                   after ? after : "(none)");
                      ++bad;
                  }
                  return bad;
              }),
              0);
}

TEST(deletion_guard_test, user_dirs_lines) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    // Each line tests one reading rule. The name before "=" does not matter, and the value starts
    // after the first "=", so "$HOME/Any=Thing" keeps its second one. A relative value and a line
    // without "=" add nothing. The value that is $HOME itself and the lone quote have no row of
    // their own; they must not upset the lines around them.
    test_support::write_file(home + "/.config/user-dirs.dirs",
                             "# XDG_DESKTOP_DIR=\"$HOME/Hidden\"\n"
                             "XDG_DOCUMENTS_DIR=\"$HOME/Work\"\n"
                             "XDG_MUSIC_DIR=\"/srv/music/\"\n"
                             "XDG_VIDEOS_DIR=$HOME/Films\n"
                             "XDG_DOWNLOAD_DIR=\"//data//dl/\"\n"
                             "XDG_PICTURES_DIR=\"relative/pics\"\n"
                             "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"
                             "XDG_TEMPLATES_DIR=\"\n"
                             "\n"
                             "no equals sign $HOME/NoEq\n"
                             "ANY_KEY_AT_ALL=\"$HOME/Any=Thing\"\n");
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  // A listed folder is protected itself, but not what lies in it: Work is refused
                  // and Work/project is not. Values are normalised too, so "//data//dl/" protects
                  // /data/dl.
                  return check_table({
                      {home + "/Work", kSystem},
                      {home + "/Work/project", nullptr},
                      {"/srv/music", kSystem},
                      {"/srv/music/album", nullptr},
                      {home + "/Films", kSystem},
                      {"/data/dl", kSystem},
                      {home + "/Hidden", nullptr},
                      {home + "/relative/pics", nullptr},
                      {home + "/NoEq", nullptr},
                      {home + "/Any=Thing", kSystem},
                      {"/srv/other", nullptr},
                  });
              }),
              0);
}

// Hand-edited lines vary in blanks, quotes, comments and line ends; each line form names a
// folder of its own, so one file holds them all. The first line starts with a byte-order mark.
TEST(deletion_guard_test, user_dirs_line_forms) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    // One form of line with the folder it names. The text goes into the file byte for byte, and
    // the description is printed when the verdict is wrong.
    struct Line {
        const char* what;
        std::string text;
        std::string folder;
        const char* reason;
    };
    // Several variables occur more than once, such as XDG_MUSIC_DIR, and each line still counts: a
    // later one does not replace an earlier one. For $HOMEX the row asks about the home with
    // "X/W19" appended, which is what a bare text replacement of $HOME would give. The line
    // without a closing quote must end at its line end and not swallow the next. The form without
    // a line end has to stay last, as the texts are simply joined.
    const std::vector<Line> lines = {
        {"byte-order mark", "\xEF\xBB\xBFXDG_DESKTOP_DIR=\"$HOME/W0\"\n", home + "/W0", kSystem},
        {"plain", "XDG_DOCUMENTS_DIR=\"$HOME/Plain\"\n", home + "/Plain", kSystem},
        {"carriage return", "XDG_DOCUMENTS_DIR=\"$HOME/W1\"\r\n", home + "/W1", kSystem},
        {"blanks after the closing quote", "XDG_MUSIC_DIR=\"$HOME/W2\"  \t\n", home + "/W2",
         kSystem},
        {"blanks around =", "XDG_VIDEOS_DIR = \"$HOME/W3\"\n", home + "/W3", kSystem},
        {"tabs around =", "XDG_VIDEOS_DIR\t=\t\"$HOME/W4\"\n", home + "/W4", kSystem},
        {"blanks before the name", "  XDG_PICTURES_DIR=\"$HOME/W5\"\n", home + "/W5", kSystem},
        {"${HOME}", "XDG_PICTURES_DIR=\"${HOME}/W6\"\n", home + "/W6", kSystem},
        {"comment after the value", "XDG_DOWNLOAD_DIR=\"$HOME/W7\" # moved\n", home + "/W7",
         kSystem},
        {"tab before the opening quote", "XDG_TEMPLATES_DIR=\t\"$HOME/W8\"\n", home + "/W8",
         kSystem},
        {"escaped quote", "XDG_PUBLICSHARE_DIR=\"$HOME/W9 \\\"x\\\"\"\n", home + "/W9 \"x\"",
         kSystem},
        {"escaped backslash", "XDG_PUBLICSHARE_DIR=\"$HOME/W10\\\\b\"\n", home + "/W10\\b",
         kSystem},
        {"trailing slash", "XDG_DESKTOP_DIR=\"$HOME/W11/\"\n", home + "/W11", kSystem},
        {"absolute", "XDG_MUSIC_DIR=\"/srv/w12/\"\n", "/srv/w12", kSystem},
        {"unquoted absolute", "XDG_MUSIC_DIR=/srv/w13\n", "/srv/w13", kSystem},
        {"unquoted, blanks and a carriage return after", "XDG_MUSIC_DIR=$HOME/W14 \r\n",
         home + "/W14", kSystem},
        {"unquoted ${HOME}", "XDG_MUSIC_DIR=${HOME}/W15\n", home + "/W15", kSystem},
        {"no closing quote", "XDG_MUSIC_DIR=\"$HOME/W16\n", home + "/W16", kSystem},
        {"comment line", "# XDG_MUSIC_DIR=\"$HOME/W17\"\n", home + "/W17", nullptr},
        {"indented comment line", " \t# XDG_MUSIC_DIR=\"$HOME/W18\"\n", home + "/W18", nullptr},
        {"another variable", "XDG_MUSIC_DIR=\"$HOMEX/W19\"\n", home + "X/W19", nullptr},
        {"relative", "XDG_MUSIC_DIR=\"W20\"\n", home + "/W20", nullptr},
        {"last line without a line end", "XDG_MUSIC_DIR=\"$HOME/W21\"", home + "/W21", kSystem},
    };
    std::string file;
    for (const Line& l : lines)
        file += l.text;
    test_support::write_file(home + "/.config/user-dirs.dirs", file);
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  int bad = 0;
                  // Rows are checked one at a time, not as one table, so that a mismatch can be
                  // followed by the name of its line form.
                  for (const Line& l : lines) {
                      if (check_table({{l.folder, l.reason}}) == 0) continue;
                      std::fprintf(stderr, "  the line form: %s\n", l.what);
                      ++bad;
                  }
                  return bad;
              }),
              0);
}

// The desktop keeps its folder file in XDG_CONFIG_HOME when that is set: the folders named there
// are the user's as much as those named in ~/.config. Inside a sandbox the variable names the
// sandbox's own folder, whose file is not the desktop's.
TEST(deletion_guard_test, user_dirs_in_xdg_config_home_too) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    test_support::write_file(home + "/.config/user-dirs.dirs",
                             "XDG_DOCUMENTS_DIR=\"$HOME/Work\"\n");
    test_support::write_file(root + "/conf/user-dirs.dirs",
                             "XDG_MUSIC_DIR=\"$HOME/Tunes\"\nXDG_VIDEOS_DIR=\"/srv/films\"\n");
    for (const char* dir : {"/Work/a", "/Tunes/a", "/Other"})
        mkdirs(home + dir);
    const auto with_config = [&](const std::string& config) {
        use_home(home);
        ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    };
    EXPECT_EQ(in_child([&] {
                  with_config(root + "/conf/");
                  return check_table({
                      {home + "/Tunes", kSystem},
                      {"/srv/films", kSystem},
                      {home + "/Work", kSystem},
                      {home + "/Tunes/a", nullptr},
                      {home + "/Other", nullptr},
                  });
              }),
              0);
    // The same file named twice, and a relative variable, add nothing beyond ~/.config's.
    EXPECT_EQ(in_child([&] {
                  with_config("conf");
                  return check_table({{home + "/Tunes", nullptr}, {home + "/Work", kSystem}});
              }),
              0);
    EXPECT_EQ(in_child([&] {
                  with_config(root + "/conf");
                  ::setenv("SNAP", "/snap/dustwren/1", 1);
                  ::setenv("SNAP_NAME", "dustwren", 1);
                  return check_table({{home + "/Tunes", nullptr}, {home + "/Work", kSystem}});
              }),
              0);
}

TEST(deletion_guard_test, missing_user_dirs_file_adds_nothing) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    mkdirs(home);
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  // Music is protected by its usual name without any configuration, while Work,
                  // which other tests protect through the file, is an ordinary folder here.
                  return check_table({{home + "/Work", nullptr}, {home + "/Music", kSystem}});
              }),
              0);
}

TEST(deletion_guard_test, snap_refuses_what_it_cannot_change) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    mkdirs(home + "/.cache/pip");
    // On some machines /usr is a mount point of its own, and then kSystem is expected in place of
    // kReadOnly. The parent looks this up in the mount list, so the table below fits either kind
    // of machine.
    bool usr_is_mount = false;
    for (const mounts::Mount& m : mounts::all())
        usr_is_mount = usr_is_mount || deletion_guard::normalize(m.point) == "/usr";
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  ::setenv("SNAP", "/snap/dustwren/1", 1);
                  ::setenv("SNAP_NAME", "dustwren", 1);
                  // SNAP and SNAP_NAME are set after use_home, which prepares an environment
                  // outside any sandbox. Inside the Snap, places such as /opt/android-sdk get the
                  // read-only key, while /media and folders within the home stay deletable. A
                  // protected home folder such as .cache keeps kSystem.
                  return check_table({
                      {"/opt/android-sdk/ndk/25.1", kReadOnly},
                      {"/usr", usr_is_mount ? kSystem : kReadOnly},
                      {"/var/cache/x", kReadOnly},
                      {"/media/usb/cache", nullptr},
                      {home + "/.cache/pip", nullptr},
                      {home + "/.cache", kSystem},
                  });
              }),
              0);
    // SNAP without SNAP_NAME is no Snap.
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  ::setenv("SNAP", "/snap/dustwren/1", 1);
                  ::setenv("SNAP_NAME", "", 1);
                  // The same path was refused as read-only above. An empty SNAP_NAME counts as not
                  // set, so the ordinary rules apply and it may go.
                  return check_table({{"/opt/android-sdk/ndk/25.1", nullptr}});
              }),
              0);
}

// A link is judged by the folder it really lies in: reached through a linked folder, it may lie
// inside a protected tree or be one of the protected folders itself.
TEST(deletion_guard_test, link_reached_through_linked_folder) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    mkdirs(home + "/.cache/real");
    mkdirs(root + "/elsewhere");
    ASSERT_EQ(::symlink("/usr", (home + "/sys").c_str()), 0);
    ASSERT_EQ(::symlink(home.c_str(), (home + "/alias").c_str()), 0);
    // Documents is itself a link here. Deleting it would remove a protected place, so it is
    // refused under its own name and also as alias/Documents, where alias leads back to the home.
    // The tmp-link inside .cache/real is an ordinary link and may go by either route.
    ASSERT_EQ(::symlink((root + "/elsewhere").c_str(), (home + "/Documents").c_str()), 0);
    ASSERT_EQ(::symlink((home + "/.cache").c_str(), (home + "/cache-dir").c_str()), 0);
    ASSERT_EQ(::symlink("/tmp", (home + "/.cache/real/tmp-link").c_str()), 0);

    std::string folder;
    const std::string link = some_system_link(folder);
    EXPECT_EQ(in_child([&] {
                  use_home(home);
                  std::vector<Expect> cases = {
                      {home + "/alias/Documents", kSystem},  // the protected link itself
                      {home + "/Documents", kSystem},
                      {home + "/cache-dir/real/tmp-link", nullptr},
                      {home + "/.cache/real/tmp-link", nullptr},
                  };
                  if (!link.empty()) {
                      // substr(4) cuts off the four characters of "/usr", because the link
                      // home/sys already stands for them. With a link found in /usr/bin the path
                      // becomes home/sys/bin/ plus its name, which really lies inside the
                      // protected tree.
                      cases.push_back({home + "/sys" + folder.substr(4) + "/" + link, kSystem});
                  }
                  return check_table(cases);
              }),
              0);
    // Without a system link the test still passes on its other rows; the note makes the smaller
    // coverage visible in the output.
    if (link.empty()) {
        std::printf(
            "note: no symbolic link in /usr/bin, /usr/lib or /usr/sbin; the case of a "
            "link inside /usr reached through home/sys was not run\n");
    }
}

TEST(deletion_guard_test, locate_identifies_the_folder_it_judged) {
    TempDir tmp;
    DELETABLE_ROOT(root, tmp);
    const std::string home = root + "/ann";
    mkdirs(home + "/proj/node_modules");
    ASSERT_EQ(::symlink((home + "/proj").c_str(), (home + "/p").c_str()), 0);
    ASSERT_EQ(::symlink("/usr", (home + "/sys").c_str()), 0);
    EXPECT_EQ(
        in_child([&] {
            use_home(home);
            struct stat st;
            // Records the real folder's device and inode numbers, which together identify it
            // whatever path leads there. The checks below compare what locate reports against
            // them.
            CHILD_CHECK(::stat((home + "/proj").c_str(), &st) == 0);

            deletion_guard::Folder f;
            // The folder reported is the one that holds the last part of the path, with links
            // resolved: for home/p/node_modules that is home/proj, since p links there.
            CHILD_CHECK(deletion_guard::locate(home + "/p/node_modules", f) == nullptr);
            CHILD_CHECK(f.found);
            CHILD_CHECK(f.path == home + "/proj");
            CHILD_CHECK(f.dev == st.st_dev && f.ino == st.st_ino);

            // A missing last part is no obstacle: its folder exists and is still identified. In
            // the next case the folder itself is missing, so nothing is found, yet the path is not
            // refused either.
            CHILD_CHECK(deletion_guard::locate(home + "/proj/missing", f) == nullptr);
            CHILD_CHECK(f.found && f.ino == st.st_ino);

            CHILD_CHECK(deletion_guard::locate(home + "/gone/x", f) == nullptr);
            CHILD_CHECK(!f.found);

            // Refused with the guard's own reason; the folder is left empty.
            CHILD_CHECK(std::strcmp(deletion_guard::locate(home, f), kSystem) == 0);
            // The same Folder object is reused, so found has to be reset by each call. A refused
            // path must not leave an earlier folder in it that a caller could take for the judged
            // one.
            CHILD_CHECK(!f.found);
            // A name that does not exist yet, whose folder lies inside /usr.
            CHILD_CHECK(deletion_guard::reason_key(home + "/sys/bin/dustwren-none") == nullptr);
            // reason_key and locate differ here on purpose: the name does not exist, so the whole
            // path has no resolved form, but locate opens its folder and finds that it lies inside
            // /usr. Code about to delete something therefore learns more from locate than from the
            // key alone.
            CHILD_CHECK(std::strcmp(deletion_guard::locate(home + "/sys/bin/dustwren-none", f),
                                    kSystem) == 0);
            return 0;
        }),
        0);
}

}  // namespace
