// A whole home with a folder for every category of the catalogue, scanned by a real session:
// each category shows up with its safety and keep marks, no item appears twice, every size is
// what du reports, and the caches that tag themselves are found where no other category is.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <thread>

#include "catalog.h"
#include "i18n.h"
#include "listing.h"
#include "scan_session.h"
#include "test_support.h"

using test_support::du_bytes;
using test_support::TempDir;
using test_support::write_file;
namespace fs = std::filesystem;

namespace {

constexpr char kTag[] = "Signature: 8a477f597d28d172789f06886806bc55\n# a cache\n";
// One character off: a tag that does not count.
constexpr char kBadTag[] = "Signature: 8a477f597d28d172789f06886806bc56\n";

void fill(const std::string& dir, int files, int bytes) {
    for (int i = 0; i < files; ++i)
        write_file(dir + "/f" + std::to_string(i), std::string(bytes, 'x'));
}

bool finish_scan(ScanSession& s) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (s.scanning() && std::chrono::steady_clock::now() < give_up) {
        s.poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return !s.scanning();
}

const CatState* find(const std::vector<CatState>& cats, const std::string& id) {
    for (const CatState& c : cats) {
        if (c.def.id == id) return &c;
    }
    return nullptr;
}

std::set<std::string> paths_of(const CatState& c) {
    std::set<std::string> out;
    for (const Item& it : c.items())
        out.insert(it.path);
    return out;
}

class catalog_scan_test : public ::testing::Test {
  protected:
    void SetUp() override {
        test_support::use_home(m_home.path());
        I18n::instance().set_language("en");
    }

    // Gives every category of the table a folder with something in it for its listing: two
    // versions (so that a keep-newest category keeps one), a file, the subfolder, or one project
    // folder per name looked for.
    void lay_out_every_category() {
        for (const CategoryDef& d : catalog::table()) {
            if (d.tagged) continue;
            switch (d.listing) {
                case ListingKind::SelfFolder:
                    fill(d.path + "/data", 2, 3000);
                    break;
                case ListingKind::ChildDirectories:
                    fill(d.path + "/1.9.0", 1, 5000);
                    fill(d.path + "/1.10.0", 2, 100);
                    // An installed version holds what the search looks for in projects.
                    if (d.keep_newest) {
                        for (const std::string& name : catalog::recursive_claimed())
                            fill(d.path + "/1.10.0/lib/" + name, 1, 100);
                    }
                    break;
                case ListingKind::ChildItems:
                    fill(d.path + "/one", 1, 2000);
                    write_file(d.path + "/loose", std::string(700, 'x'));
                    break;
                case ListingKind::ChildSubfolders:
                    fill(d.path + "/one/" + d.subfolder, 1, 1500);
                    break;
                case ListingKind::Recursive:
                    for (const std::string& name : d.names)
                        fill(m_home / ("work/" + d.id + "/" + name), 1, 1200);
                    break;
            }
        }
    }

    TempDir m_home;
};

TEST_F(catalog_scan_test, every_category_is_found_once_with_its_marks_and_du_sizes) {
    lay_out_every_category();
    const std::string cache = m_home / ".cache";
    // Tagged: a project's cache, a tool's folder in the cache home, and one deep in a project.
    fill(m_home / "work/app/.tool-cache/objects", 3, 4000);
    write_file(m_home / "work/app/.tool-cache/CACHEDIR.TAG", kTag);
    fill(m_home / "work/app/.tool-cache/inner", 1, 900);  // inside a tagged one: not again
    write_file(m_home / "work/app/.tool-cache/inner/CACHEDIR.TAG", kTag);
    fill(cache + "/some-tool/blobs", 2, 2500);
    write_file(cache + "/some-tool/CACHEDIR.TAG", kTag);
    fill(m_home / "work/a/b/c/deep-cache", 1, 900);
    write_file(m_home / "work/a/b/c/deep-cache/CACHEDIR.TAG", kTag);
    // Not listed as tagged caches: a wrong signature; a tag that is a link to a good one; one
    // inside a node_modules; folders another category already offers, or lies inside.
    fill(m_home / "work/app/.bad-cache", 1, 900);
    write_file(m_home / "work/app/.bad-cache/CACHEDIR.TAG", kBadTag);
    fill(m_home / "work/app/.linked-cache", 1, 900);
    fs::create_symlink(m_home / "work/app/.tool-cache/CACHEDIR.TAG",
                       m_home / "work/app/.linked-cache/CACHEDIR.TAG");
    fill(m_home / "work/nodeModules/node_modules/.pkg-cache", 1, 900);
    write_file(m_home / "work/nodeModules/node_modules/.pkg-cache/CACHEDIR.TAG", kTag);
    write_file(cache + "/ccache/CACHEDIR.TAG", kTag);
    write_file(m_home / ".ccache/CACHEDIR.TAG", kTag);
    write_file(cache + "/huggingface/CACHEDIR.TAG", kTag);
    write_file(cache + "/JetBrains/CACHEDIR.TAG", kTag);
    ::sync();

    ScanSession s;
    s.start_scan();
    ASSERT_TRUE(finish_scan(s));
    const std::vector<CatState> cats = s.categories();

    std::vector<std::string> want_ids;
    for (const CategoryDef& d : catalog::table())
        want_ids.push_back(d.id);
    std::vector<std::string> got_ids;
    for (const CatState& c : cats)
        got_ids.push_back(c.def.id);
    EXPECT_EQ(got_ids, want_ids);

    std::set<std::string> seen;
    for (const CatState& c : cats) {
        SCOPED_TRACE(c.def.id);
        EXPECT_TRUE(c.did_scan);
        EXPECT_FALSE(c.items().empty());
        for (const Item& it : c.items()) {
            SCOPED_TRACE(it.path);
            EXPECT_TRUE(seen.insert(it.path).second) << "listed twice";
            ASSERT_TRUE(it.size_known);
            EXPECT_EQ(it.size, du_bytes(it.path));
            const bool kept = c.def.keep_newest && it.name == "1.10.0";
            EXPECT_EQ(it.keep, kept ? KeepReason::Newest : KeepReason::None);
            EXPECT_EQ(it.safety, kept ? SafetyLevel::Risky : c.def.safety);
        }
    }

    // Nothing inside an installed version is offered as a project's folder: the version
    // managers' and SDKs' homes are never searched.
    for (const CatState& versions : cats) {
        if (!versions.def.keep_newest) continue;
        for (const CatState& c : cats) {
            if (c.def.listing != ListingKind::Recursive) continue;
            for (const Item& it : c.items()) {
                EXPECT_NE(it.path.rfind(versions.def.path + "/", 0), 0u)
                    << c.def.id << " offers " << it.path;
            }
        }
    }

    const CatState* tagged = find(cats, "taggedCaches");
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->def.safety, SafetyLevel::Safe);
    const std::set<std::string> want = {m_home / "work/app/.tool-cache", cache + "/some-tool",
                                        m_home / "work/a/b/c/deep-cache"};
    EXPECT_EQ(paths_of(*tagged), want);
    const CatState* modules = find(cats, "nodeModules");
    ASSERT_TRUE(modules);
    EXPECT_TRUE(paths_of(*modules).count(m_home / "work/nodeModules/node_modules"));
}

// A cache home that lies inside the projects folder is searched as part of it: its tagged folder
// is still one item.
TEST_F(catalog_scan_test, a_tagged_cache_in_a_cache_home_inside_the_projects_folder_is_one_item) {
    const std::string cache = m_home / "work/xdg-cache";
    setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    fill(cache + "/some-tool", 1, 900);
    write_file(cache + "/some-tool/CACHEDIR.TAG", kTag);
    catalog::refresh();
    const CategoryDef* tagged = nullptr;
    for (const CategoryDef& d : catalog::all()) {
        if (d.tagged) tagged = &d;
    }
    ASSERT_TRUE(tagged);
    EXPECT_EQ(tagged->tagged_children_of, cache);
    const std::vector<ScannedInfo> items = scanner::list(*tagged, nullptr);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].path, cache + "/some-tool");
    EXPECT_EQ(items[0].name, "xdg-cache/some-tool");
}

}  // namespace
