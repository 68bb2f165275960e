/*
 * Checks how mount table text in the mountinfo format becomes mount records, and how those records
 * are used to find the same entry under another path. The tests go from the bottom up: octal
 * escapes in a field, then one line, a table of several lines, and the lookup over a parsed table.
 * Those run on literal text, so their results don't depend on the machine. The last test reads the
 * running process's own table and so needs a mounted /proc.
 */
#include "mounts.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(mounts_test, unescape_table) {
    struct Case {
        std::string in;
        std::string out;
    };
    // An escape is a backslash and exactly three octal digits; anything else stays as written. So
    // "\049" is kept because 9 is not octal, and in "\\040" the first backslash stays while the
    // second starts a real escape, giving a backslash and a space. "\777" is 511, whose low 8 bits
    // are 0xFF.
    const Case cases[] = {
        {"/plain", "/plain"},
        {"/with\\040space", "/with space"},
        {"/back\\134slash", "/back\\slash"},
        {"\\011tab\\012nl", "\ttab\nnl"},
        {"\\777", std::string(1, static_cast<char>(0xFF))},  // kept to the low 8 bits
        {"/short\\04", "/short\\04"},
        {"/short\\0", "/short\\0"},
        {"/end\\", "/end\\"},
        {"/nine\\049", "/nine\\049"},
        {"/eight\\800", "/eight\\800"},
        {"\\040\\040", "  "},
        {"\\\\040", "\\ "},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mounts::unescape(c.in), c.out) << "input: " << c.in;
    }
}

TEST(mounts_test, parse_lines_table) {
    // The expected strings are compared only when `kept` is true, so rejected lines leave them
    // empty.
    struct Case {
        const char* line;
        bool kept;
        const char* point;
        const char* fs_type;
        const char* source;
        bool read_only;
    };
    // A kept line has six fields before the lone dash, and a type and source after it. Read-only
    // comes from the sixth field, not the options at the end: /mnt/my disk is ro there and rw at
    // the end. It must match a whole option, so "rox" doesn't count. Point and source are
    // unescaped, the type is not.
    const Case cases[] = {
        {"28 1 254:0 / / rw,relatime - ext4 /dev/vda rw", true, "/", "ext4", "/dev/vda", false},
        {"36 35 98:0 /mnt1 /mnt/my\\040disk ro,relatime shared:1 master:2 - ext3 /dev/x\\134y rw",
         true, "/mnt/my disk", "ext3", "/dev/x\\y", true},
        {"40 28 0:41 / /media/usb ro - vfat /dev/sdb1 ro", true, "/media/usb", "vfat", "/dev/sdb1",
         true},
        {"41 28 0:42 / /srv rw,nosuid - tmpfs tmpfs rw", true, "/srv", "tmpfs", "tmpfs", false},
        {"42 28 0:43 / /srv2 rox - tmpfs tmpfs rw", true, "/srv2", "tmpfs", "tmpfs", false},
        {"43 28 0:44 / /a\\040b\trw   -  fuse.x\\040y  src extra", true, "/a b", "fuse.x\\040y",
         "src", false},
        {"44 28 0:45 / /only-five - tmpfs tmpfs", false, "", "", "", false},
        {"44 28 0:45 / /no-source rw - tmpfs", false, "", "", "", false},
        {"45 28 0:46 /x /no-dash rw tmpfs tmpfs rw", false, "", "", "", false},
        {"46 28 0:47 / rw - tmpfs tmpfs rw", false, "", "", "", false},
        {"", false, "", "", "", false},
        {"   ", false, "", "", "", false},
    };
    for (const Case& c : cases) {
        const std::vector<mounts::Mount> table = mounts::parse(c.line);
        if (!c.kept) {
            EXPECT_TRUE(table.empty()) << "line: " << c.line;
            continue;
        }
        // Stops the test before `table[0]` could index an empty vector.
        ASSERT_EQ(table.size(), 1u) << "line: " << c.line;
        EXPECT_EQ(table[0].point, c.point) << "line: " << c.line;
        EXPECT_EQ(table[0].fs_type, c.fs_type) << "line: " << c.line;
        EXPECT_EQ(table[0].source, c.source) << "line: " << c.line;
        EXPECT_EQ(table[0].read_only, c.read_only) << "line: " << c.line;
    }
}

TEST(mounts_test, parse_keeps_file_order_and_skips_bad_lines) {
    const std::string content =
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "garbage line\n"
        "2 1 8:2 / /home rw - ext4 /dev/sda2 rw\n"
        "3 1 0:5 / /home rw - tmpfs over rw";  // no final newline
    const std::vector<mounts::Mount> table = mounts::parse(content);
    // Both /home mounts stay, in file order; the later one covers the earlier.
    ASSERT_EQ(table.size(), 3u);
    EXPECT_EQ(table[0].point, "/");
    EXPECT_EQ(table[1].source, "/dev/sda2");
    EXPECT_EQ(table[2].point, "/home");
    EXPECT_EQ(table[2].source, "over");
}

// Where else an entry can be reached, from the mount that shows it: the same folder of the same
// file system under every other mount of it, and an overlay's upper layer.
TEST(mounts_test, other_places_table) {
    const std::vector<mounts::Mount> table = mounts::parse(
        "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n"
        "2 1 0:40 / /usr/local rw - tmpfs none rw\n"
        "3 1 0:40 /share /srv/x rw - tmpfs none rw\n"
        "4 1 8:1 /home/ann /srv/ann\\040alias rw - ext4 /dev/sda1 rw\n"
        "5 1 0:41 / /m rw - overlay overlay rw,lowerdir=/lo,upperdir=/home/ann,workdir=/w\n"
        "6 1 0:40 /share/deep /srv/deep rw - tmpfs none rw\n");
    ASSERT_EQ(table.size(), 6u);
    EXPECT_EQ(table[2].root, "/share");
    EXPECT_EQ(table[2].device, "0:40");
    EXPECT_EQ(table[3].point, "/srv/ann alias");
    EXPECT_EQ(table[4].upper, "/home/ann");
    EXPECT_EQ(table[0].upper, "");
    struct Case {
        const char* path;
        std::vector<std::string> places;
    };
    // Worked example: /srv/x shows /share of device 0:40, so /srv/x/victim is /share/victim there,
    // and /usr/local, which shows the root of 0:40, reaches it as /usr/local/share/victim.
    // /srv/deep shows only /share/deep and can't. /m/Documents goes through the upper layer first,
    // then that folder's other mount. The overlay's own mount point yields nothing.
    const Case cases[] = {
        {"/srv/x/victim", {"/usr/local/share/victim"}},
        {"/srv/x", {"/usr/local/share"}},
        {"/usr/local/share/deep/a", {"/srv/x/deep/a", "/srv/deep/a"}},
        {"/usr/local/lib", {}},
        {"/srv/ann alias/Documents", {"/home/ann/Documents"}},
        {"/home/ann/.cache", {"/srv/ann alias/.cache"}},
        {"/m/Documents", {"/home/ann/Documents", "/srv/ann alias/Documents"}},
        {"/m", {}},
        {"/srv/other", {}},
    };
    for (const Case& c : cases) {
        // Compares whole vectors, so the order of the places matters too.
        EXPECT_EQ(mounts::other_places_in(table, c.path), c.places) << "path: " << c.path;
    }
}

TEST(mounts_test, all_reads_this_process_table_once) {
    const std::vector<mounts::Mount>& first = mounts::all();
    const std::vector<mounts::Mount>& second = mounts::all();
    // Compares addresses, not contents: a second read of the table into a new vector would fail
    // even with equal entries.
    EXPECT_EQ(&first, &second);
    bool has_root = false;
    for (const mounts::Mount& m : first)
        has_root = has_root || m.point == "/";
    EXPECT_TRUE(has_root) << "/proc/self/mountinfo lists no root mount";
}

}  // namespace
