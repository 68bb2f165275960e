// The command-line report on hand-built models: the JSON string escaper, the document's fields
// for measured, unmeasured, kept and nested items, and the text in two languages.

#include "report.h"

#include <gtest/gtest.h>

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
        "\"frees_bytes\":4096}",
        "{\"path\":\"/h/sdk/9.0.0\",\"name\":\"9.0.0\",\"bytes\":8192,\"measured\":true,"
        "\"modified\":1000,\"safety\":\"caution\",\"kept\":false,\"kept_reason\":null,"
        "\"frees_bytes\":8192}",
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

TEST(report_test, text_in_the_interface_language) {
    struct Case {
        const char* lang;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"en",
         {"Dustwren 9.9.9\n/h\n/h/code\n",
          "    4 KB  33.0.1  /h/sdk/33.0.1  3 d ago  [newest — keep]\n",
          "    8 KB  9.0.0  /h/sdk/9.0.0  3 d ago\n",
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

}  // namespace
