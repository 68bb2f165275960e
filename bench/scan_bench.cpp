// Scan benchmark on a synthetic developer home, against the disk-usage tool on the same folders:
//  (1) scanner::measure of every category folder on one thread (helper threads off), warm cache;
//  (2) the full headless scan (ScanSession::start_scan until its worker ends), with the default
//      helpers;
//  (3) peak resident memory and time per entry of the full scan on a small, a large and a
//      2,000,000-entry home, and system calls per entry, split by call, from strace on the small
//      home.
//
// Usage: scan_bench            the whole run; homes are generated once and cached
//        scan_bench --scan DIR the full scan of the home DIR, for (3)
// The cache lies in the build folder (DUSTWREN_BENCH_CACHE, or the environment variable
// DUSTWREN_BENCH_CACHE when set).

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "catalog.h"
#include "home_generator.h"
#include "listing.h"
#include "measure.h"
#include "scan_session.h"

namespace {

constexpr int kRepeats = 3;  // timings are the best of this many warm runs

using bench::count_entries;
using bench::cover;
using bench::du_total;
using bench::full_scan;
using bench::get_home;
using bench::now_seconds;
using bench::run;
using bench::RunResult;
using bench::ScanOutcome;
using bench::self_exe;
using bench::use_home;

// The total of `du -s -B1 --total` over the folders, with its time; best of kRepeats.
RunResult du(const std::vector<std::string>& folders) {
    RunResult best;
    for (int k = 0; k < kRepeats; ++k) {
        RunResult r = bench::du(folders);
        if (k == 0 || r.seconds < best.seconds) best = r;
    }
    return best;
}

// Measures each folder once, for strace.
int measure_mode(int argc, char** argv) {
    int64_t bytes = 0;
    for (int k = 2; k < argc; ++k)
        bytes += scanner::measure(argv[k], nullptr).bytes;
    std::printf("%lld bytes\n", static_cast<long long>(bytes));
    return 0;
}

int scan_mode(const std::string& home) {
    use_home(home);
    catalog::all();
    const ScanOutcome o = full_scan();
    std::printf("%zu items %lld bytes %.3f s\n", o.items, static_cast<long long>(o.bytes),
                o.seconds);
    return 0;
}

// strace -c -f output: calls per system call name.
std::map<std::string, int64_t> strace_counts(const std::vector<std::string>& cmd,
                                             const std::string& out_file) {
    std::vector<std::string> args = {"strace", "-c", "-f", "-o", out_file};
    args.insert(args.end(), cmd.begin(), cmd.end());
    std::map<std::string, int64_t> counts;
    if (!run(args).ok) return counts;
    FILE* f = std::fopen(out_file.c_str(), "r");
    if (!f) return counts;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        std::vector<std::string> tok;
        for (char* t = std::strtok(line, " \t\n"); t; t = std::strtok(nullptr, " \t\n"))
            tok.emplace_back(t);
        // "% time seconds usecs/call calls [errors] syscall"
        if (tok.size() < 5 || !std::isdigit(static_cast<unsigned char>(tok[0][0]))) continue;
        if (tok.back() == "total") continue;
        counts[tok.back()] = std::atoll(tok[3].c_str());
    }
    std::fclose(f);
    std::remove(out_file.c_str());
    return counts;
}

void print_syscalls(const char* who, const std::map<std::string, int64_t>& counts,
                    int64_t entries) {
    std::vector<std::pair<int64_t, std::string>> rows;
    int64_t total = 0;
    for (const auto& [name, n] : counts) {
        rows.emplace_back(n, name);
        total += n;
    }
    std::sort(rows.rbegin(), rows.rend());
    std::printf("  %s: %.3f calls per entry in all (%lld calls)\n", who,
                static_cast<double>(total) / static_cast<double>(entries),
                static_cast<long long>(total));
    int64_t rest = 0;
    for (size_t k = 0; k < rows.size(); ++k) {
        if (k < 8) {
            std::printf("    %-18s %10lld  %.4f / entry\n", rows[k].second.c_str(),
                        static_cast<long long>(rows[k].first),
                        static_cast<double>(rows[k].first) / static_cast<double>(entries));
        } else {
            rest += rows[k].first;
        }
    }
    if (rest > 0)
        std::printf("    %-18s %10lld  %.4f / entry\n", "(others)", static_cast<long long>(rest),
                    static_cast<double>(rest) / static_cast<double>(entries));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--scan") == 0) return scan_mode(argv[2]);
    if (argc >= 2 && std::strcmp(argv[1], "--measure") == 0) return measure_mode(argc, argv);

    const std::string cache = bench::cache_folder();
    home_generator::Layout big, small, huge;
    if (!get_home(cache + "/home-large", 1.0, big) ||
        !get_home(cache + "/home-small", 0.1, small) ||
        !get_home(cache + "/home-huge", 5.65, huge)) {
        std::fprintf(stderr, "could not generate the benchmark homes under %s\n", cache.c_str());
        return 1;
    }
    // Reading the limit means setting it; (1) and the one-thread figures below run without.
    const int helpers = scanner::set_measure_helpers(0);
    std::printf(
        "large home: %s, %lld entries; small home: %lld entries; %u cores, %d measuring "
        "helpers\n\n",
        big.home.c_str(), static_cast<long long>(big.entries),
        static_cast<long long>(small.entries), std::thread::hardware_concurrency(), helpers);

    use_home(big.home);
    const std::vector<CategoryDef> defs = catalog::all();

    // (1) One measurement per category folder, on one thread, against du over the same folder.
    // No helper threads: this compares the walk itself with du's.
    std::vector<std::string> folders;
    for (const CategoryDef& d : defs) {
        if (d.listing != ListingKind::Recursive) folders.push_back(d.path);
    }
    const RunResult du_startup = du({"/var/empty-nonexistent-dir-for-startup"});
    std::printf("(1) scanner::measure per category folder, one thread, warm cache, best of %d\n",
                kRepeats);
    std::printf("  %-22s %8s %10s %10s %6s %s\n", "category", "entries", "measure ms", "du ms",
                "ratio", "bytes");
    double sum_measure = 0, sum_du = 0;
    int64_t sum_entries = 0;
    bool all_equal = true;
    for (const CategoryDef& d : defs) {
        if (d.listing == ListingKind::Recursive) continue;
        const int64_t entries = count_entries(d.path) + 1;
        scanner::measure(d.path, nullptr);  // warm
        double best = 1e9;
        scanner::Measure m;
        for (int k = 0; k < kRepeats; ++k) {
            const double t0 = now_seconds();
            m = scanner::measure(d.path, nullptr);
            best = std::min(best, now_seconds() - t0);
        }
        du({d.path});  // warm
        const RunResult u = du({d.path});
        const bool equal = du_total(u) == m.bytes;
        all_equal = all_equal && equal;
        sum_measure += best;
        sum_du += u.seconds;
        sum_entries += entries;
        std::printf("  %-22s %8lld %10.2f %10.2f %6.2f %s\n", d.id.c_str(),
                    static_cast<long long>(entries), best * 1e3, u.seconds * 1e3, best / u.seconds,
                    equal ? "= du" : "DIFFER from du");
    }
    const double du_adjusted = sum_du - du_startup.seconds * static_cast<double>(folders.size());
    std::printf("  total: %lld entries, measure %.1f ms, du %.1f ms: ratio %.2f (target <= 1.0)\n",
                static_cast<long long>(sum_entries), sum_measure * 1e3, sum_du * 1e3,
                sum_measure / sum_du);
    std::printf("  du without its start-up (%.2f ms per run): %.1f ms, ratio %.2f\n",
                du_startup.seconds * 1e3, du_adjusted * 1e3, sum_measure / du_adjusted);
    std::printf("  measure: %.0f entries/s; du: %.0f entries/s; sizes %s\n\n",
                static_cast<double>(sum_entries) / sum_measure,
                static_cast<double>(sum_entries) / sum_du,
                all_equal ? "all equal to du's" : "NOT all equal to du's");

    // (2) The full headless scan against du over all category folders together.
    std::vector<std::string> all_folders;
    for (const CategoryDef& d : defs)
        all_folders.push_back(d.path);
    const std::vector<std::string> union_folders = cover(all_folders);
    scanner::set_measure_helpers(helpers);
    full_scan();  // warm
    ScanOutcome best_scan;
    for (int k = 0; k < kRepeats; ++k) {
        const ScanOutcome o = full_scan();
        if (k == 0 || o.seconds < best_scan.seconds) best_scan = o;
    }
    du(union_folders);  // warm
    const RunResult du_all = du(union_folders);
    std::printf(
        "(2) full headless scan (ScanSession::start_scan until the worker ends), best of %d\n",
        kRepeats);
    std::printf("  %zu categories, %zu items, %.2f GB reclaimable\n", defs.size(), best_scan.items,
                static_cast<double>(best_scan.bytes) / 1e9);
    std::printf(
        "  scan %.1f ms, du -s over the %zu folders covering all categories %.1f ms: "
        "ratio %.2f (target <= 0.5 with 4+ cores)\n\n",
        best_scan.seconds * 1e3, union_folders.size(), du_all.seconds * 1e3,
        best_scan.seconds / du_all.seconds);

    // Where the scan's time goes. Each item is timed alone, once on one thread and once with the
    // helpers. Were each category to wait for its largest item, no scan could beat the sum over
    // the categories of listing + max(largest item, all its items / 6); with the categories
    // overlapping, the bound is the largest of the listings together (one after the other on the
    // worker), the largest item, and all items / 6.
    struct Shape {
        double items = 0, largest = 0;
        double cost(double listing) const { return listing + std::max(largest, items / 6); }
    };
    double sum_list = 0, bound_alone = 0, bound_helped = 0;
    double largest_alone = 0, largest_helped = 0;
    Shape all_alone, all_helped;
    std::vector<std::pair<double, std::string>> heavy;
    for (const CategoryDef& d : defs) {
        double t0 = now_seconds();
        const std::vector<ScannedInfo> infos = scanner::list(d, nullptr);
        const double listing = now_seconds() - t0;
        Shape alone, helped;
        for (const ScannedInfo& i : infos) {
            for (Shape* shape : {&alone, &helped}) {
                scanner::set_measure_helpers(shape == &alone ? 0 : helpers);
                t0 = now_seconds();
                scanner::measure(i.path, nullptr);
                const double t = now_seconds() - t0;
                shape->items += t;
                shape->largest = std::max(shape->largest, t);
            }
        }
        sum_list += listing;
        largest_alone = std::max(largest_alone, alone.largest);
        largest_helped = std::max(largest_helped, helped.largest);
        all_alone.items += alone.items;
        all_helped.items += helped.items;
        bound_alone += alone.cost(listing);
        bound_helped += helped.cost(listing);
        heavy.emplace_back(helped.cost(listing),
                           d.id + (d.listing == ListingKind::Recursive ? " (search)" : ""));
    }
    scanner::set_measure_helpers(helpers);
    std::sort(heavy.rbegin(), heavy.rend());
    std::printf("  one thread: listings %.1f ms + measurements %.1f ms = %.1f ms\n", sum_list * 1e3,
                all_alone.items * 1e3, (sum_list + all_alone.items) * 1e3);
    const double overlapped_alone = std::max({sum_list, largest_alone, all_alone.items / 6});
    const double overlapped_helped = std::max({sum_list, largest_helped, all_helped.items / 6});
    std::printf(
        "  lower bound were each category to wait for its largest item, without helpers: "
        "%.1f ms, ratio %.2f; with helpers (items %.1f ms in all): %.1f ms, ratio %.2f\n",
        bound_alone * 1e3, bound_alone / du_all.seconds, all_helped.items * 1e3, bound_helped * 1e3,
        bound_helped / du_all.seconds);
    std::printf(
        "  lower bound with the categories overlapping (max of listings, largest item, all/6), "
        "without helpers: %.1f ms, ratio %.2f; with helpers: %.1f ms, ratio %.2f\n",
        overlapped_alone * 1e3, overlapped_alone / du_all.seconds, overlapped_helped * 1e3,
        overlapped_helped / du_all.seconds);
    std::printf("  heaviest categories with helpers:");
    for (size_t k = 0; k < 6 && k < heavy.size(); ++k)
        std::printf(" %s %.0f ms%s", heavy[k].second.c_str(), heavy[k].first * 1e3,
                    k + 1 < 6 ? "," : "");
    std::printf("\n\n");

    // (3) Memory and system calls of the full scan, each in a process of its own.
    const std::string self = self_exe();
    std::printf("(3) peak resident memory of the full scan (own process)\n");
    const std::string empty_home = cache + "/home-empty";
    std::filesystem::create_directories(empty_home);
    const struct {
        const char* label;
        const home_generator::Layout* layout;
        std::string home;
    } homes[] = {{"empty home", nullptr, empty_home},
                 {"small home", &small, small.home},
                 {"large home", &big, big.home},
                 {"huge home", &huge, huge.home}};
    double per_entry_large = 0;
    for (const auto& h : homes) {
        run({self, "--scan", h.home});  // warm
        long peak = 0;
        double best = 0;
        for (int k = 0; k < kRepeats; ++k) {
            const RunResult r = run({self, "--scan", h.home});
            peak = std::max(peak, r.max_rss_kb);
            // The scan's own time, the last figure it prints.
            double t = 0;
            std::sscanf(r.out.c_str(), "%*s items %*s bytes %lf", &t);
            if (k == 0 || t < best) best = t;
        }
        const int64_t entries = h.layout ? h.layout->entries : 0;
        std::printf("  %-11s %8lld entries: %6ld KiB peak", h.label,
                    static_cast<long long>(entries), peak);
        if (entries > 0) {
            const double per = best * 1e9 / static_cast<double>(entries);
            std::printf(", scan %.1f ms, %.0f ns per entry", best * 1e3, per);
            if (h.layout == &big) per_entry_large = per;
            if (h.layout == &huge && per_entry_large > 0)
                std::printf(" = %.2f x the large home's (target <= 1.2); peak target <= 16384 KiB",
                            per / per_entry_large);
        }
        std::printf("\n");
    }

    std::printf("\n    system calls per entry of the small home (%lld entries), strace -c -f\n",
                static_cast<long long>(small.entries));
    const std::string trace = cache + "/strace.out";
    print_syscalls("full scan", strace_counts({self, "--scan", small.home}, trace), small.entries);
    use_home(small.home);
    std::vector<std::string> small_folders, measured = {self, "--measure"};
    std::vector<std::string> du_measured = {"du", "-s", "-B1"};
    int64_t measured_entries = 0;
    for (const CategoryDef& d : catalog::all()) {
        small_folders.push_back(d.path);
        if (d.listing == ListingKind::Recursive) continue;
        measured.push_back(d.path);
        du_measured.push_back(d.path);
        measured_entries += count_entries(d.path) + 1;
    }
    std::vector<std::string> du_cmd = {"du", "-s", "-B1"};
    for (const std::string& f : cover(small_folders))
        du_cmd.push_back(f);
    print_syscalls("du -s over the same folders", strace_counts(du_cmd, trace), small.entries);
    std::printf(
        "\n    system calls per measured entry, the non-search category folders of the "
        "small home (%lld entries)\n",
        static_cast<long long>(measured_entries));
    print_syscalls("scanner::measure", strace_counts(measured, trace), measured_entries);
    print_syscalls("du -s", strace_counts(du_measured, trace), measured_entries);
    return 0;
}
