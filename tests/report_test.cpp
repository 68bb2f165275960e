// The command-line report on hand-built models: the JSON string escaper, the document's fields
// for measured, unmeasured, kept and nested items, and the text in two languages.

#include "report.h"

#include <gtest/gtest.h>

#include "format.h"
#include "i18n.h"

namespace {

struct LanguageGuard {
    explicit LanguageGuard(const char* code) { I18n::instance().set_language(code); }
    ~LanguageGuard() { I18n::instance().set_language("en"); }
};

TEST(report_test, json_escape) {
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"plain/path", "plain/path"},
        {"a\"b\\c", "a\\\"b\\\\c"},
        {"\n\t\r\b\f", "\\n\\t\\r\\b\\f"},
        {std::string("\x01\x1f", 2), "\\u0001\\u001f"},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"\x7f", "\x7f"},
        {"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a\xff"
         "b",
         "a\\ufffdb"},
        {"\xc0\xaf", "\\ufffd\\ufffd"},                        // overlong "/"
        {"\xe2\x82", "\\ufffd\\ufffd"},                        // cut short at the end
        {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},             // a surrogate
        {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // beyond U+10FFFF
        {"\xe2\x82"
         "x",
         "\\ufffd\\ufffdx"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(report::json_escape(c.in), c.out) << c.in;
}

Item item(std::string path, int64_t size, bool known = true) {
    Item it;
    it.name = path.substr(path.rfind('/') + 1);
    it.path = std::move(path);
    it.size = size;
    it.size_known = known;
    it.modified = 1000;
    return it;
}

// Two versioned SDK folders (the newer one kept), a cache with an unmeasured item, and a logs
// category whose item lies inside the cache's first item, so its bytes count once.
std::vector<CatState> sample() {
    CategoryDef sdk;
    sdk.id = "sdk";
    sdk.group = GroupKind::Android;
    sdk.title = "SDK \"tools\"";
    sdk.path = "/h/sdk";
    sdk.safety = SafetyLevel::Caution;
    sdk.keep_newest = true;
    CatState a(sdk);
    a.did_scan = true;
    a.set_items(model::items_from(
        {{"/h/sdk/9.0.0", "9.0.0", "", 1000}, {"/h/sdk/33.0.1", "33.0.1", "", 2000}}, sdk));
    std::vector<Item> sized = a.items();
    for (Item& it : sized) {
        it.size = it.name == "33.0.1" ? 4096 : 8192;
        it.size_known = true;
    }
    a.set_items(sized);

    CategoryDef cache;
    cache.id = "cache";
    cache.group = GroupKind::Ides;
    cache.title = "Cache";
    cache.path = "/h/cache";
    CatState b(cache);
    b.did_scan = true;
    b.set_items({item("/h/cache/big", 1500000), item("/h/cache/slow", -1, false)});

    CategoryDef logs;
    logs.id = "logs";
    logs.group = GroupKind::Logs;
    logs.title = "Logs";
    logs.path = "/h/cache/big/log";
    logs.safety = SafetyLevel::Risky;
    CatState c(logs);
    c.did_scan = true;
    c.set_items({item("/h/cache/big/log", 500)});

    std::vector<CatState> cats{a, b, c};
    CategoryDef waiting;
    waiting.id = "later";
    waiting.path = "/h/later";
    cats.emplace_back(waiting);
    model::link_nested(cats);
    return cats;
}

const report::Context kCtx{"9.9.9", "/h", "/h/code", 1000 + 3 * 86400};

TEST(report_test, json_document) {
    const std::string j = report::json(sample(), kCtx);
    const char* expected[] = {
        "{\"schema_version\":1,\"program_version\":\"9.9.9\",\"home\":\"/h\","
        "\"projects_root\":\"/h/code\",\"scanned_at\":260200,",
        // 8192 + 4096 + 1500000; the log inside the cache's item adds nothing, nor does the
        // unmeasured item; only the cache's item is Safe.
        "\"total_bytes\":1512288,\"safe_bytes\":1500000,\"item_count\":5,",
        // Without counted frees, each item frees its size: the total frees what it found.
        "\"item_count\":5,\"frees_bytes\":1512288,\"categories\":[",
        "{\"id\":\"sdk\",\"area\":\"android\",\"title\":\"SDK \\\"tools\\\"\",\"path\":\"/h/sdk\","
        "\"safety\":\"caution\",\"bytes\":12288,\"counted_bytes\":12288,\"state\":\"done\"",
        "{\"path\":\"/h/sdk/33.0.1\",\"name\":\"33.0.1\",\"bytes\":4096,\"measured\":true,"
        "\"modified\":2000,\"safety\":\"risky\",\"kept\":true,\"kept_reason\":\"newest\","
        "\"kept_by\":[],\"project\":null,\"project_active\":null,\"activity_source\":null,"
        "\"stale\":false,\"frees_bytes\":4096}",
        "{\"path\":\"/h/sdk/9.0.0\",\"name\":\"9.0.0\",\"bytes\":8192,\"measured\":true,"
        "\"modified\":1000,\"safety\":\"caution\",\"kept\":false,\"kept_reason\":null,"
        "\"kept_by\":[],\"project\":null,\"project_active\":null,\"activity_source\":null,"
        "\"stale\":false,\"frees_bytes\":8192}",
        "{\"path\":\"/h/cache/slow\",\"name\":\"slow\",\"bytes\":null,\"measured\":false,",
        "\"id\":\"logs\",\"area\":\"logs\",\"title\":\"Logs\",\"path\":\"/h/cache/big/log\","
        "\"safety\":\"risky\",\"bytes\":500,\"counted_bytes\":0,\"state\":\"done\"",
        "\"id\":\"later\",\"area\":\"ides\",\"title\":\"\",\"path\":\"/h/"
        "later\",\"safety\":\"safe\","
        "\"bytes\":0,\"counted_bytes\":0,\"state\":\"not_scanned\",\"items\":[]}]}\n",
    };
    for (const char* e : expected)
        EXPECT_NE(j.find(e), std::string::npos) << e << "\nin\n" << j;
}

// What keeps an item and its project's activity: the reasons the scan finds, the pinning
// projects as an array, the activity with its source, staleness by the run's stale period.
TEST(report_test, json_keep_reasons_and_project_activity) {
    CategoryDef tools;
    tools.id = "tools";
    tools.path = "/h/tools";
    CategoryDef mods;
    mods.id = "mods";
    mods.path = "/h/code";
    mods.listing = ListingKind::Recursive;
    std::vector<Item> kept = {item("/h/tools/a", 1), item("/h/tools/b", 2), item("/h/tools/c", 3)};
    kept[0].keep = KeepReason::Pinned;
    kept[0].kept_by = "shop\nweb \"x\"";
    kept[1].keep = KeepReason::InUse;
    kept[2].keep = KeepReason::Pinned;
    kept[2].kept_by = "solo";
    const int64_t now = kCtx.scanned_at;
    std::vector<Item> projects = {item("/h/code/old/node_modules", 5),
                                  item("/h/code/new/node_modules", 4),
                                  item("/h/code/unknown/node_modules", 3)};
    const ActivitySource sources[] = {ActivitySource::Git, ActivitySource::VsCode,
                                      ActivitySource::None};
    const int64_t active[] = {now - 3 * 86400, now - 86400, 0};
    for (size_t i = 0; i < projects.size(); ++i) {
        projects[i].project = projects[i].path.substr(0, projects[i].path.rfind('/'));
        projects[i].project_active = active[i];
        projects[i].activity = sources[i];
    }
    std::vector<CatState> cats{CatState(tools), CatState(mods)};
    cats[0].set_items(kept);
    cats[1].set_items(projects);
    report::Context ctx = kCtx;
    ctx.stale_days = 2;
    const std::string j = report::json(cats, ctx);
    const char* expected[] = {
        "\"scanned_at\":260200,\"stale_days\":2,",
        "\"kept\":true,\"kept_reason\":\"pinned\",\"kept_by\":[\"shop\",\"web \\\"x\\\"\"],"
        "\"project\":null",
        "\"kept\":true,\"kept_reason\":\"in_use\",\"kept_by\":[],",
        "\"kept_reason\":\"pinned\",\"kept_by\":[\"solo\"],",
        "\"project\":\"/h/code/old\",\"project_active\":1000,\"activity_source\":\"git\","
        "\"stale\":true,",
        "\"project\":\"/h/code/new\",\"project_active\":173800,\"activity_source\":\"vscode\","
        "\"stale\":false,",
        "\"project\":\"/h/code/unknown\",\"project_active\":null,\"activity_source\":null,"
        "\"stale\":false,",
    };
    for (const char* e : expected)
        EXPECT_NE(j.find(e), std::string::npos) << e << "\nin\n" << j;

    // The text names each reason, not only the newest.
    {
        const LanguageGuard en("en");
        const std::string t = report::text(cats, ctx);
        for (const char* e :
             {"[used by shop, web \"x\" — keep]", "[in use — keep]", "[used by solo — keep]",
              "/h/code/old/node_modules  3 days ago  project active 3 days ago",
              "project active 1 day ago"})
            EXPECT_NE(t.find(e), std::string::npos) << e << "\nin\n" << t;
        EXPECT_EQ(t.find("newest"), std::string::npos) << t;
    }
    const LanguageGuard de("de");
    EXPECT_NE(report::text(cats, ctx).find("[verwendet von solo — behalten]"), std::string::npos);
}

TEST(report_test, text_in_the_interface_language) {
    struct Case {
        const char* lang;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"en",
         {"Dustwren 9.9.9\n/h\n/h/code\n",
          "    4 KB  33.0.1  /h/sdk/33.0.1  3 days ago  [newest — keep]\n",
          "    8 KB  9.0.0  /h/sdk/9.0.0  3 days ago\n",
          "    not measured in time  slow  /h/cache/slow",
          "\nTotal: 1.44 MB\nSafe: 1.43 MB\n5 items found\n"}},
        {"de",
         {"    nicht rechtzeitig gemessen  slow  /h/cache/slow", "[neueste — behalten]",
          "\nGesamt: 1,44 MB\nSicher: 1,43 MB\n5 Elemente gefunden\n"}},
    };
    for (const Case& c : cases) {
        LanguageGuard lang(c.lang);
        const std::string t = report::text(sample(), kCtx);
        for (const std::string& l : c.lines)
            EXPECT_NE(t.find(l), std::string::npos) << c.lang << ": " << l << "\nin\n" << t;
        // The waiting category has no items and was not scanned: the window shows it, and so
        // does the report, without a size.
        EXPECT_NE(t.find(I18n::instance().tr("not scanned")), std::string::npos) << t;
    }
}

// The line on what deleting an item frees, on its card and in the report: only when it is below 90
// % of the size, with why; a file system mounted inside stays, and the line says so.
TEST(report_test, the_frees_line_says_why_an_item_frees_less_than_its_size) {
    I18n::instance().set_language("en");
    const auto b = [](int64_t n) { return fmt::bytes(n); };
    const struct {
        int64_t size, frees, other;
        bool holds;
        std::string want;
    } cases[] = {
        {1000000, -1, 0, false, ""},
        {1000000, 1000000, 0, false, ""},
        {1000000, 900000, 0, false, ""},
        {1000000, 899999, 0, false,
         "frees " + b(899999) + " of " + b(1000000) + ": the rest is shared through hard links"},
        {1000000, 4096, 0, false,
         "frees " + b(4096) + " of " + b(1000000) + ": the rest is shared through hard links"},
        {1000000, 200000, 800000, true,
         "frees " + b(200000) + " of " + b(1000000) +
             ": the rest lies on another file system and stays"},
        {1000000, 100000, 800000, true,
         "frees " + b(100000) + " of " + b(1000000) +
             ": the rest is shared through hard links \u00b7 " + b(800000) +
             " on another file system inside it stays"},
        {1000000, 950000, 50000, true, b(50000) + " on another file system inside it stays"},
    };
    for (const auto& c : cases) {
        Item it = item("/h/x", c.size);
        it.frees = c.frees;
        it.other_fs_bytes = c.other;
        it.holds_other_fs = c.holds;
        EXPECT_EQ(report::frees_line(it), c.want) << c.frees;
    }
    // The two facts are joined in the language's own way: Japanese has its own middle dot.
    I18n::instance().set_language("ja");
    Item both = item("/h/x", 1000000);
    both.frees = 100000;
    both.other_fs_bytes = 800000;
    both.holds_other_fs = true;
    const std::string joined = report::frees_line(both);
    EXPECT_NE(joined.find("\u30fb"), std::string::npos) << joined;
    EXPECT_EQ(joined.find("\u00b7"), std::string::npos) << joined;
    I18n::instance().set_language("en");
}

// The readable report tells an item's frees line after its other facts, and below the totals what
// deleting it all frees, only when that falls short of the total.
TEST(report_test, text_tells_what_hard_links_keep_from_being_freed) {
    LanguageGuard lang("en");
    const std::string plain = report::text(sample(), kCtx);
    EXPECT_EQ(plain.find("frees"), std::string::npos) << plain;

    std::vector<CatState> cats = sample();
    std::vector<Item> items = cats[1].items();
    items[0].frees = 100000;
    cats[1].set_items(items);
    model::link_nested(cats);
    const std::string t = report::text(cats, kCtx);
    const std::string line = report::frees_line(items[0]);
    ASSERT_FALSE(line.empty());
    EXPECT_NE(t.find("  /h/cache/big  3 days ago  " + line + "\n"), std::string::npos) << t;
    const int64_t all = model::union_frees(model::everything_parts(cats));
    EXPECT_LT(all, 200000);
    EXPECT_NE(
        t.find("\nSafe: 1.43 MB\nDeleting it all frees " + fmt::bytes(all) + "\n5 items found"),
        std::string::npos)
        << t;
}

// Items the user keeps and items a keep marker keeps: their reason in the JSON document, the
// marker's folder beside it, and their hint in the text.
TEST(report_test, kept_items_name_who_keeps_them) {
    CategoryDef def;
    def.id = "nm";
    def.group = GroupKind::JavaScript;
    def.title = "node_modules";
    def.path = "/h/code";
    CatState c(def);
    Item mine = item("/h/code/app/node_modules", 100);
    model::set_user_keep(mine, true);
    Item marked = item("/h/code/team/node_modules", 50);
    marked.keep = KeepReason::Marker;
    marked.kept_by = "/h/code/team";
    Item free = item("/h/code/old/node_modules", 10);
    c.set_items({mine, marked, free});
    c.did_scan = true;
    const std::vector<CatState> cats = {c};

    const std::string j = report::json(cats, kCtx);
    for (const std::string& e : {
             std::string("{\"path\":\"/h/code/app/node_modules\",\"name\":\"node_modules\","
                         "\"bytes\":100,\"measured\":true,\"modified\":1000,\"safety\":\"safe\","
                         "\"kept\":true,\"kept_reason\":\"user\","),
             std::string("{\"path\":\"/h/code/team/node_modules\",\"name\":\"node_modules\","
                         "\"bytes\":50,\"measured\":true,\"modified\":1000,\"safety\":\"safe\","
                         "\"kept\":true,\"kept_reason\":\"marker\",\"keep_marker\":\"/h/code/"
                         "team\","),
             std::string("{\"path\":\"/h/code/old/node_modules\",\"name\":\"node_modules\","
                         "\"bytes\":10,\"measured\":true,\"modified\":1000,\"safety\":\"safe\","
                         "\"kept\":false,\"kept_reason\":null,"),
         }) {
        EXPECT_NE(j.find(e), std::string::npos) << e << "\nin\n" << j;
    }

    const std::string t = report::text(cats, kCtx);
    EXPECT_NE(t.find("/h/code/app/node_modules  3 days ago  [kept by you]"), std::string::npos)
        << t;
    EXPECT_NE(t.find("/h/code/team/node_modules  3 days ago  [kept by .dustwren-keep]"),
              std::string::npos)
        << t;
    EXPECT_NE(t.find("/h/code/old/node_modules  3 days ago\n"), std::string::npos) << t;
}

}  // namespace
