// How soon the footer shows what a selection frees: a category of 2,000 items whose files are
// hard links into the 2,000 items of a store that is ticked already; "Safe ones" on the first
// ticks them all, and the paints that follow (one snapshot each, as the window takes them) wait
// for the selection worker's union. Each round's time, from the tick to the first snapshot that
// shows the final figure, is compared with one frame at 60 Hz; the time of one paint's snapshot
// is given beside it.
//
// Usage: selection_bench [--rounds N]

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench_support.h"
#include "model.h"
#include "scan_session.h"

namespace {

constexpr int kItems = 2000;
constexpr int kFilesPerItem = 20;
constexpr double kFrame = 1.0 / 60;

// Item k of either category shares kFilesPerItem files with item k of the other, two links each.
std::vector<CatState> model_of() {
    std::vector<CatState> cats;
    for (const char* id : {"projects", "store"}) {
        CategoryDef def;
        def.id = id;
        std::vector<Item> items;
        for (int k = 0; k < kItems; ++k) {
            auto shared = std::make_shared<std::vector<scanner::SharedFile>>();
            for (int f = 0; f < kFilesPerItem; ++f)
                shared->push_back({1, static_cast<uint64_t>(k * kFilesPerItem + f), 2, 1, 4096});
            Item it;
            it.path = std::string("/h/") + id + "/" + std::to_string(k);
            it.name = std::to_string(k);
            it.size = 4096 * (kFilesPerItem + 1);
            it.size_known = true;
            it.frees = 4096;
            it.shared = std::move(shared);
            items.push_back(std::move(it));
        }
        cats.emplace_back(def);
        cats.back().set_items(std::move(items));
    }
    cats[1].select_all_safe();
    return cats;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 30;
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0) rounds = std::atoi(argv[2]);
    // Each item frees its own 4096 bytes; each shared file goes once both of its items are ticked.
    const int64_t alone = int64_t{kItems} * 4096;
    const int64_t want = 2 * alone + int64_t{kItems} * kFilesPerItem * 4096;
    std::vector<double> ticks, snaps;
    for (int r = 0; r < rounds; ++r) {
        ScanSession s;
        s.replace_model(model_of());
        Snapshot first = s.snapshot("projects", {0, 12});
        while (!first.totals.selected_frees_final)
            first = s.snapshot("projects", {0, 12});
        const double s0 = bench::now_seconds();
        s.snapshot("projects", {0, 12});
        snaps.push_back(bench::now_seconds() - s0);
        if (first.totals.selected_frees != alone) {
            std::fprintf(stderr, "the store alone frees %lld\n",
                         static_cast<long long>(first.totals.selected_frees));
            return 1;
        }
        const double t0 = bench::now_seconds();
        s.tick_category("projects", false);
        for (;;) {
            const Snapshot snap = s.snapshot("projects", {0, 12});
            if (snap.totals.selected_frees_final) {
                if (snap.totals.selected_frees != want) {
                    std::fprintf(stderr, "the union is %lld, not %lld\n",
                                 static_cast<long long>(snap.totals.selected_frees),
                                 static_cast<long long>(want));
                    return 1;
                }
                break;
            }
        }
        ticks.push_back(bench::now_seconds() - t0);
    }
    const bench::Spread t = bench::spread(ticks), p = bench::spread(snaps);
    std::printf(
        "selection: %d items ticked beside %d ticked ones, %d shared files each; %d rounds\n",
        kItems, kItems, kFilesPerItem, rounds);
    std::printf(
        "  tick to the final footer: %.2f ms [%.2f-%.2f]; x one frame at 60 Hz: %.2f "
        "[%.2f-%.2f], target <= 1: %s\n",
        t.median * 1e3, t.low * 1e3, t.high * 1e3, t.median / kFrame, t.low / kFrame,
        t.high / kFrame, t.median <= kFrame ? "met" : "NOT met");
    std::printf("  one paint's snapshot: %.3f ms [%.3f-%.3f]\n\n", p.median * 1e3, p.low * 1e3,
                p.high * 1e3);
    return 0;
}
