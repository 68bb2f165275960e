/*
 * Tables of inputs and exact results pin the path and text helpers, above all at the edges: empty
 * text, the root, and trailing or doubled slashes. The two path-splitting tests belong together,
 * since the separator position found by one helper must agree with the name returned by another.
 */
#include "strutil.h"

#include <gtest/gtest.h>

namespace {

struct SplitCase {
    const char* path;
    const char* base;
    const char* parent;
};

// The split must happen exactly at the last separator: deletion opens parent_of(p) and removes
// basename_of(p) inside it.
const SplitCase kSplit[] = {
    {"/", "/", ""},   {"", "", ""},          {"/a/b", "b", "/a"},   {"/a/b/", "b", "/a"},
    {"/a", "a", "/"}, {"a", "a", ""},        {"a/", "a", ""},       {"a/b", "b", "a"},
    {"//", "", "/"},  {"/a//b", "b", "/a/"}, {"/a/b//", "b", "/a"},
};

// Trailing slashes are dropped before the split, so "/a/b//" gives "b" and "/a". A doubled slash
// inside stays with the parent: "/a//b" gives "/a/".
TEST(strutil_test, basename_and_parent_split_at_the_last_separator) {
    for (const SplitCase& c : kSplit) {
        EXPECT_EQ(su::basename_of(c.path), c.base) << "basename_of(\"" << c.path << "\")";
        EXPECT_EQ(su::parent_of(c.path), c.parent) << "parent_of(\"" << c.path << "\")";
    }
}

// Where a shortened path keeps its name from: the "/" in front of the last component, whose
// name is then exactly basename_of's.
TEST(strutil_test, last_separator_stands_in_front_of_the_basename) {
    const struct {
        const char* path;
        size_t sep;
    } cases[] = {
        {"/", std::string::npos},
        {"", std::string::npos},
        {"a", std::string::npos},
        {"a/", std::string::npos},
        {"/a", 0},
        {"/a/b", 2},
        {"/a/b/", 2},
        {"/a/b//", 2},
        {"/a//b", 3},
        {"a/b", 1},
        {"//", 0},
        {"~/x/node_modules", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const size_t sep = su::last_separator(c.path);
        EXPECT_EQ(sep, c.sep);
        // Without this, npos + 1 would wrap to 0, and "/" would be trimmed to "" although its
        // basename is "/".
        if (sep == std::string::npos) continue;
        const std::string rest = std::string(c.path).substr(sep + 1);
        // Cuts trailing slashes: "/a/b//" leaves "b//" after position 2, then "b". For "//" the
        // rest is "/", the search gives npos, and npos + 1 is 0, so the result is empty.
        EXPECT_EQ(rest.substr(0, rest.find_last_not_of('/') + 1), su::basename_of(c.path));
    }
}

// An empty part adds no separator, and a slash that already ends the folder is used as it is.
TEST(strutil_test, join_path_puts_exactly_one_separator_between_non_empty_parts) {
    const struct {
        const char* dir;
        const char* name;
        const char* joined;
    } cases[] = {
        {"/a", "b", "/a/b"},   {"/a/", "b", "/a/b"},   {"/", "b", "/b"},
        {"a", "b/c", "a/b/c"}, {"", "b", "b"},         {"/a", "", "/a"},
        {"", "", ""},          {"/a//", "b", "/a//b"},  // repeated separators stay as they are
        {"/a", "/b", "/a//b"},                          // nothing is normalised
    };
    for (const auto& c : cases)
        EXPECT_EQ(su::join_path(c.dir, c.name), c.joined)
            << "\"" << c.dir << "\", \"" << c.name << "\"";
}

TEST(strutil_test, starts_with_is_a_byte_prefix_test) {
    EXPECT_TRUE(su::starts_with("anything", ""));
    EXPECT_TRUE(su::starts_with("", ""));
    EXPECT_TRUE(su::starts_with("/home/ann/x", "/home/ann/"));
    // The prefix is one byte longer than the text, so a folder does not match its own name with a
    // slash added.
    EXPECT_FALSE(su::starts_with("/home/ann", "/home/ann/"));
    EXPECT_FALSE(su::starts_with("/Home/ann", "/home"));
}

TEST(strutil_test, lower_ascii_leaves_non_ascii_bytes_alone) {
    // "@" and "[" are the ASCII neighbours of "A" and "Z", so a range that is off by one at either
    // end would change them.
    EXPECT_EQ(su::lower_ascii("ABC-xyz_Z@["), "abc-xyz_z@[");
    EXPECT_EQ(su::lower_ascii("ÄÖ.TXT"), "ÄÖ.txt");
}

}  // namespace
