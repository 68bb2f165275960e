// Scan speed on real data, against du and, where it is installed, the Go disk analyzer gdu: a
// real developer home (two projects installed by npm from the pinned lists in bench/real-home,
// and npm's cache; scripts/bench-setup.sh installs it once), /usr, and the synthetic home of
// scan_bench. Each figure is timed warm on one thread, with helpers on every processor, and with
// helpers on two processors (the benchmark pins itself to the two that were least busy when it
// began); a home is also scanned in full, headless, on all processors and on two.
//
// The machine may be shared and noisy, so every ratio is taken within one round, rounds
// interleave every variant of every figure of a block, and medians come with their range.
//
// Cold rounds drop the kernel's caches before every run, as the first scan after a reboot finds
// them, and set each figure beside a bare walk of the same folders with 256 threads (the most
// requests the storage is given at once, and so the limit to measure against), du and gdu, on
// all processors and on two: the real home, /usr (measurement only) and the generated home of
// 2,000,000 entries, in fewer rounds. They need root; without it one line says so.
//
// Usage: real_home_bench [--rounds N] [--cold-rounds N] [--warm-only | --cold-only [real|usr|huge]]
//                                                the tables
//        real_home_bench --measure DIR   measures DIR on one thread (for callgrind)
//        real_home_bench --cold-listings HOME   how long the scan's listings of HOME take cold, one
//                                               after the other as the scan's worker lists them
//        real_home_bench --bare-threads [N,N,...] DIR...   the cold bare walk of the folders
//                                                with 4 to 256 threads (or N, ...), all processors
//                                                and two: the requests in flight the storage needs

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "catalog.h"
#include "listing.h"
#include "measure.h"

namespace {

using bench::Spread;

// One way of measuring a figure.
enum class Way { Du, GduAll, Gdu2, One, All, Two, Report, Du2, BareAll, Bare2, NoFrees, Count };

// Threads of the bare walk: requests in flight at once, far more than any processor count.
constexpr int kBareThreads = 256;

struct Figure {
    std::string label;
    std::vector<std::string> folders;  // what is measured, or what du covers for a full scan
    bool full_scan = false;
    int64_t entries = 0;
    std::vector<Way> only;  // the ways to time, when not all of them
    std::vector<double> seconds[static_cast<int>(Way::Count)];
    std::vector<double> first[static_cast<int>(Way::Count)];  // full scans: first category out
    int64_t du_bytes = 0, bytes = 0;
    int64_t bare_entries = 0;
};

struct Block {
    std::string title;
    std::string home;  // for full scans; empty for none
    std::vector<Figure> figures;
    bool cold = false;  // the caches are dropped before every run
};

// Points at an object local to main, set before the first run_once or print_block, both of which
// dereference it without a check.
const bench::Cpus* g_cpus = nullptr;
int g_helpers_all = 0;  // helpers with every processor: one fewer than there are

// Runs `way` of `f` once and returns its time; a cold run drops the caches first, with the
// processors already chosen.
double run_once(Figure& f, Way way, bool cold) {
    const bool two = way == Way::Two || way == Way::Gdu2 || way == Way::Du2 || way == Way::Bare2;
    if (two)
        g_cpus->use_quietest(2);
    else
        g_cpus->use_all();
    if (cold && !bench::drop_caches()) {
        std::fprintf(stderr, "the kernel refused to drop its caches\n");
        std::exit(1);
    }
    switch (way) {
        case Way::Du:
        case Way::Du2: {
            const bench::RunResult r = bench::du(f.folders);
            f.du_bytes = bench::du_total(r);
            g_cpus->use_all();
            return r.seconds;
        }
        case Way::BareAll:
        case Way::Bare2: {
            const bench::BareWalk w = bench::bare_walk(f.folders, kBareThreads);
            f.bare_entries = w.entries;
            g_cpus->use_all();
            return w.seconds;
        }
        case Way::GduAll:
        case Way::Gdu2: {
            const double t = bench::gdu(f.folders).seconds;
            g_cpus->use_all();
            return t;
        }
        case Way::One:
        case Way::All:
        case Way::Two:
        case Way::NoFrees: {
            // Without looking for mounts inside the items: what counting frees costs.
            const bool frees = scanner::detail::set_count_frees(way != Way::NoFrees);
            scanner::set_measure_helpers(way == Way::Two ? 1 : way == Way::One ? 0 : g_helpers_all);
            const double t0 = bench::now_seconds();
            if (f.full_scan) {
                const bench::ScanOutcome o = bench::full_scan();
                f.bytes = o.bytes;
                f.first[static_cast<int>(way)].push_back(o.first_published);
            } else {
                int64_t bytes = 0;
                for (const std::string& d : f.folders)
                    bytes += scanner::measure(d, nullptr).bytes;
                f.bytes = bytes;
            }
            const double t = bench::now_seconds() - t0;
            g_cpus->use_all();
            scanner::detail::set_count_frees(frees);
            return t;
        }
        case Way::Report: {
            // The program itself, as a script runs it: a process of its own, the settings of the
            // home (none), the document read to its end.
            const bench::RunResult r = bench::run({DUSTWREN_PROGRAM, "--report", "--json"});
            if (!r.ok || r.out.find("\"schema_version\":1") == std::string::npos) {
                std::fprintf(stderr, "dustwren --report --json failed\n");
                std::exit(1);
            }
            return r.seconds;
        }
        case Way::Count:
            break;
    }
    return 0;
}

std::vector<Way> ways_of(const Figure& f, bool cold) {
    if (!f.only.empty()) return f.only;
    if (cold) {
        std::vector<Way> out = {Way::Du, Way::Du2};
        if (bench::have_gdu()) {
            out.push_back(Way::GduAll);
            out.push_back(Way::Gdu2);
        }
        for (Way w : {Way::All, Way::Two, Way::BareAll, Way::Bare2})
            out.push_back(w);
        return out;
    }
    std::vector<Way> out = {Way::Du};
    if (bench::have_gdu()) {
        out.push_back(Way::GduAll);
        out.push_back(Way::Gdu2);
    }
    if (!f.full_scan) out.push_back(Way::One);
    out.push_back(Way::All);
    out.push_back(Way::Two);
    if (f.full_scan) {
        out.push_back(Way::Report);
        out.push_back(Way::NoFrees);
    }
    return out;
}

// Every variant of every figure once per round, in an order that turns from round to round.
void run_rounds(Block& b, int rounds) {
    if (!b.home.empty()) bench::use_home(b.home);
    catalog::refresh();
    for (Figure& f : b.figures) {
        if (b.cold) break;
        for (Way w : ways_of(f, false))
            run_once(f, w, false);  // warm
    }
    for (int r = 0; r < rounds; ++r) {
        std::printf("  round %d of %d\r", r + 1, rounds);
        std::fflush(stdout);
        for (Figure& f : b.figures) {
            const std::vector<Way> ways = ways_of(f, b.cold);
            for (size_t k = 0; k < ways.size(); ++k) {
                const Way w = ways[(k + static_cast<size_t>(r)) % ways.size()];
                f.seconds[static_cast<int>(w)].push_back(run_once(f, w, b.cold));
            }
        }
    }
    std::printf("%30s\r", "");
}

// Per round, the time of `a` over the time of `b`.
std::vector<double> ratios(const Figure& f, Way a, Way b) {
    const auto& x = f.seconds[static_cast<int>(a)];
    const auto& y = f.seconds[static_cast<int>(b)];
    std::vector<double> out;
    // Stops at the shorter list, so a way that was not timed gives an empty result, which callers
    // print as a dash.
    for (size_t k = 0; k < x.size() && k < y.size(); ++k) {
        // A round whose divisor is zero is dropped, so the result can hold fewer values than there
        // were rounds.
        if (y[k] > 0) out.push_back(x[k] / y[k]);
    }
    return out;
}

// Formats a spread as "median [low-high]". The format must take exactly one double, as it is
// applied to each of the three numbers. Each part is cut to 31 characters, so the joined text is
// at most 97 and fits the buffer.
std::string cell(const Spread& s, const char* fmt = "%.2f") {
    char a[32], b[32], c[32], buf[128];
    std::snprintf(a, sizeof a, fmt, s.median);
    std::snprintf(b, sizeof b, fmt, s.low);
    std::snprintf(c, sizeof c, fmt, s.high);
    std::snprintf(buf, sizeof buf, "%s [%s-%s]", a, b, c);
    return buf;
}

std::string ms_of(const std::vector<double>& v) {
    if (v.empty()) return "-";
    Spread s = bench::spread(v);
    s.median *= 1e3;
    s.low *= 1e3;
    s.high *= 1e3;
    return cell(s, "%.1f");
}

std::string ms_cell(const Figure& f, Way w) {
    return ms_of(f.seconds[static_cast<int>(w)]);
}

// The spread is taken over the per-round ratios, not formed from two medians. Noise that slows
// both programs in one round therefore largely cancels out.
std::string ratio_cell(const Figure& f, Way a, Way b) {
    const std::vector<double> r = ratios(f, a, b);
    return r.empty() ? "-" : cell(bench::spread(r));
}

// When the full scans published their first category, in ms.
void print_first(const Block& b) {
    for (const Figure& f : b.figures) {
        if (!f.full_scan || f.first[static_cast<int>(Way::All)].empty()) continue;
        std::printf("  %s, first category published after (ms): all cores %s; 2 cores %s\n",
                    f.label.c_str(), ms_of(f.first[static_cast<int>(Way::All)]).c_str(),
                    ms_of(f.first[static_cast<int>(Way::Two)]).c_str());
    }
}

void print_cold_block(const Block& b, int rounds) {
    const int cores = g_cpus->count();
    std::printf("%s, cold: caches dropped before every run; %d rounds; medians [range]\n",
                b.title.c_str(), rounds);
    std::printf("  time in ms, all %d cores\n", cores);
    std::printf("  | %-22s | %8s | %-20s | %-20s | %-20s | %-20s |\n", "figure", "entries",
                "dustwren", "bare 256 threads", "du -s", "gdu");
    for (const Figure& f : b.figures) {
        std::printf("  | %-22s | %8lld | %-20s | %-20s | %-20s | %-20s |\n", f.label.c_str(),
                    static_cast<long long>(f.entries), ms_cell(f, Way::All).c_str(),
                    ms_cell(f, Way::BareAll).c_str(), ms_cell(f, Way::Du).c_str(),
                    ms_cell(f, Way::GduAll).c_str());
    }
    std::printf("  time in ms, 2 cores\n");
    for (const Figure& f : b.figures) {
        std::printf("  | %-22s | %8lld | %-20s | %-20s | %-20s | %-20s |\n", f.label.c_str(),
                    static_cast<long long>(f.entries), ms_cell(f, Way::Two).c_str(),
                    ms_cell(f, Way::Bare2).c_str(), ms_cell(f, Way::Du2).c_str(),
                    ms_cell(f, Way::Gdu2).c_str());
    }
    std::printf("  ratios in the same round: dustwren x bare walk, x du -s, x gdu\n");
    std::printf("  | %-22s | %-16s | %-16s | %-16s | %-16s | %-16s | %-16s |\n", "figure",
                "x bare, all", "x bare, 2", "x du, all", "x du, 2", "x gdu, all", "x gdu, 2");
    for (const Figure& f : b.figures) {
        std::printf(
            "  | %-22s | %-16s | %-16s | %-16s | %-16s | %-16s | %-16s |\n", f.label.c_str(),
            ratio_cell(f, Way::All, Way::BareAll).c_str(),
            ratio_cell(f, Way::Two, Way::Bare2).c_str(), ratio_cell(f, Way::All, Way::Du).c_str(),
            ratio_cell(f, Way::Two, Way::Du2).c_str(), ratio_cell(f, Way::All, Way::GduAll).c_str(),
            ratio_cell(f, Way::Two, Way::Gdu2).c_str());
    }
    for (const Figure& f : b.figures) {
        if (f.bare_entries > 0)
            std::printf("  %s: the bare walk visited %lld entries\n", f.label.c_str(),
                        static_cast<long long>(f.bare_entries));
    }
    print_first(b);
    std::printf("\n");
}

void print_block(const Block& b, int rounds) {
    if (b.cold) {
        print_cold_block(b, rounds);
        return;
    }
    const int cores = g_cpus->count();
    std::printf("%s: %d rounds; medians [range]\n", b.title.c_str(), rounds);
    char all[64];
    std::snprintf(all, sizeof all, "helpers, all %d cores", cores);
    std::printf("  time in ms\n");
    std::printf("  | %-28s | %8s | %-20s | %-22s | %-20s | %-20s |\n", "figure", "entries",
                "1 thread", all, "helpers, 2 cores", "du -s");
    for (const Figure& f : b.figures) {
        std::printf("  | %-28s | %8lld | %-20s | %-22s | %-20s | %-20s |\n", f.label.c_str(),
                    static_cast<long long>(f.entries), ms_cell(f, Way::One).c_str(),
                    ms_cell(f, Way::All).c_str(), ms_cell(f, Way::Two).c_str(),
                    ms_cell(f, Way::Du).c_str());
    }
    std::printf("  ratio to du -s in the same round\n");
    std::printf("  | %-28s | %-20s | %-22s | %-20s | %s\n", "figure", "1 thread", all,
                "helpers, 2 cores", "bytes");
    for (const Figure& f : b.figures) {
        const bool du_ran = !f.seconds[static_cast<int>(Way::Du)].empty();
        const std::string bytes =
            !du_ran ? "-"
            : f.bytes == f.du_bytes
                ? "= du"
                : "du " + std::to_string(f.du_bytes - f.bytes) + " more (links)";
        std::printf("  | %-28s | %-20s | %-22s | %-20s | %s\n", f.label.c_str(),
                    f.full_scan ? "-" : ratio_cell(f, Way::One, Way::Du).c_str(),
                    ratio_cell(f, Way::All, Way::Du).c_str(),
                    ratio_cell(f, Way::Two, Way::Du).c_str(),
                    f.full_scan ? "(items only)" : bytes.c_str());
    }
    if (bench::have_gdu()) {
        std::printf("  ratio to gdu on the same processors in the same round\n");
        std::printf("  | %-28s | %-22s | %-20s | %-20s | %-20s |\n", "figure", all,
                    "helpers, 2 cores", "gdu all, ms", "gdu 2, ms");
        for (const Figure& f : b.figures) {
            std::printf("  | %-28s | %-22s | %-20s | %-20s | %-20s |\n", f.label.c_str(),
                        ratio_cell(f, Way::All, Way::GduAll).c_str(),
                        ratio_cell(f, Way::Two, Way::Gdu2).c_str(), ms_cell(f, Way::GduAll).c_str(),
                        ms_cell(f, Way::Gdu2).c_str());
        }
    }
    for (const Figure& f : b.figures) {
        if (f.seconds[static_cast<int>(Way::Report)].empty()) continue;
        std::printf("  dustwren --report --json, %s: %s ms; x du -s %s; x the headless scan %s\n",
                    f.label.c_str(), ms_cell(f, Way::Report).c_str(),
                    ratio_cell(f, Way::Report, Way::Du).c_str(),
                    ratio_cell(f, Way::Report, Way::All).c_str());
    }
    std::printf("  all cores over 2 cores, same round\n");
    for (const Figure& f : b.figures)
        std::printf("  | %-28s | %s\n", f.label.c_str(), ratio_cell(f, Way::All, Way::Two).c_str());
    for (const Figure& f : b.figures) {
        if (f.full_scan || f.entries <= 0 || f.seconds[static_cast<int>(Way::One)].empty())
            continue;
        const Spread s = bench::spread(f.seconds[static_cast<int>(Way::One)]);
        std::printf("  one thread, %s: %.2f us per entry\n", f.label.c_str(),
                    s.median * 1e6 / static_cast<double>(f.entries));
    }
    print_first(b);
    std::printf("\n");
}

const Figure* find(const std::vector<Block>& blocks, const std::string& home, size_t nth,
                   const std::string& label, bool cold = false) {
    for (const Block& b : blocks) {
        if (b.home != home || b.cold != cold || nth-- > 0) continue;
        for (const Figure& f : b.figures) {
            if (f.label == label) return &f;
        }
        return nullptr;
    }
    return nullptr;
}

// One target: the median and range of the per-round ratios, and whether the median meets it.
void print_target(const char* what, const Figure* f, Way a, Way b, double limit) {
    // A missing figure prints nothing, while a figure that exists without usable ratios prints a
    // dash below.
    if (!f) return;
    const std::vector<double> r = ratios(*f, a, b);
    if (r.empty()) {
        std::printf("  %-58s      -\n", what);
        return;
    }
    const Spread s = bench::spread(r);
    std::printf("  %-58s %-20s target <= %.2f: %s\n", what, cell(s).c_str(), limit,
                s.median <= limit ? "met" : "NOT met");
}

// The median time to the first published category against a limit in seconds.
void print_first_target(const char* what, const Figure* f, Way w, double limit) {
    if (!f || f->first[static_cast<int>(w)].empty()) return;
    const Spread s = bench::spread(f->first[static_cast<int>(w)]);
    std::printf("  %-58s %-20s target <= %.0f ms: %s\n", what,
                cell({s.median * 1e3, s.low * 1e3, s.high * 1e3}, "%.0f").c_str(), limit * 1e3,
                s.median <= limit ? "met" : "NOT met");
}

void print_targets(const std::vector<Block>& blocks, const std::string& real,
                   const std::string& synthetic, const std::string& huge) {
    std::printf("targets (median [range] of the per-round ratios)\n");
    const Figure* whole = find(blocks, real, 0, "whole home");
    const Figure* scan = find(blocks, real, 0, "full headless scan");
    const Figure* whole2 = find(blocks, real, 1, "whole home");
    const Figure* scan2 = find(blocks, real, 1, "full headless scan");
    print_target("one thread, whole real home, x du", whole, Way::One, Way::Du, 0.65);
    print_target("one thread, whole synthetic home, x du", find(blocks, synthetic, 0, "whole home"),
                 Way::One, Way::Du, 0.65);
    print_target("helpers, real home, all cores x the 2-core time", whole, Way::All, Way::Two, 0.6);
    print_target("  the same, repeated", whole2, Way::All, Way::Two, 0.6);
    print_target("full headless scan, real home, 2 cores, x du", scan, Way::Two, Way::Du, 0.45);
    print_target("  the same, repeated", scan2, Way::Two, Way::Du, 0.45);
    print_target("full headless scan, real home, all cores, x du", scan, Way::All, Way::Du, 0.30);
    print_target("  the same, repeated", scan2, Way::All, Way::Du, 0.30);
    print_target("dustwren --report --json, real home, x the headless scan", scan, Way::Report,
                 Way::All, 1.1);
    print_target("  the same, repeated", scan2, Way::Report, Way::All, 1.1);
    // What counting frees costs, and the full scan against du with and without it.
    print_target("full headless scan, real home, all cores, x the same without frees", scan,
                 Way::All, Way::NoFrees, 1.05);
    print_target("  the same, repeated", scan2, Way::All, Way::NoFrees, 1.05);
    print_target("  with frees, x du", scan, Way::All, Way::Du, 0.30);
    print_target("  without frees, x du", scan, Way::NoFrees, Way::Du, 0.30);
    print_target("  with frees, x du, repeated", scan2, Way::All, Way::Du, 0.30);
    print_target("  without frees, x du, repeated", scan2, Way::NoFrees, Way::Du, 0.30);
    if (bench::have_gdu()) {
        print_target("full headless scan, real home, 2 cores, x gdu on 2 cores", scan, Way::Two,
                     Way::Gdu2, 0.5);
        print_target("  the same, repeated", scan2, Way::Two, Way::Gdu2, 0.5);
        print_target("full headless scan, real home, all cores, x gdu on all cores", scan, Way::All,
                     Way::GduAll, 0.5);
        print_target("  the same, repeated", scan2, Way::All, Way::GduAll, 0.5);
    }
    const Figure* cold = find(blocks, real, 0, "full headless scan", true);
    const Figure* cold_huge = find(blocks, huge, 0, "full headless scan", true);
    print_target("cold full scan, real home, all cores, x bare walk", cold, Way::All, Way::BareAll,
                 1.1);
    print_target("cold full scan, real home, 2 cores, x bare walk", cold, Way::Two, Way::Bare2,
                 1.1);
    print_target("cold full scan, 2,000,000 entries, all cores, x bare walk", cold_huge, Way::All,
                 Way::BareAll, 1.1);
    print_target("cold full scan, 2,000,000 entries, 2 cores, x bare walk", cold_huge, Way::Two,
                 Way::Bare2, 1.1);
    print_first_target("cold, real home, all cores: first category published", cold, Way::All, 0.3);
    std::printf("\n");
}

// A figure for one folder and everything below it. The extra 1 is the folder itself, which the
// count leaves out.
Figure measured(const std::string& label, const std::string& dir) {
    Figure f;
    f.label = label;
    f.folders = {dir};
    f.entries = bench::count_entries(dir) + 1;
    return f;
}

// The full scan of `home` against du over the folders that cover every category.
Figure scanned(const std::string& home) {
    // Must come before the refresh below, which reads the categories of the current home. The
    // switch stays in effect after the return.
    bench::use_home(home);
    std::vector<std::string> folders;
    for (const CategoryDef& d : catalog::refresh())
        folders.push_back(d.path);
    Figure f;
    f.label = "full headless scan";
    f.full_scan = true;
    // Category folders can lie inside one another. Keeping the outermost ones stops du from being
    // handed, and the entry count from adding, the same tree twice.
    f.folders = bench::cover(folders);
    for (const std::string& d : f.folders)
        f.entries += bench::count_entries(d) + 1;
    return f;
}

// The item of a scan of `home` with the most entries.
std::string largest_item(const std::string& home) {
    bench::use_home(home);
    std::string largest;
    // Starts below zero so that even an item with no entries can be chosen. On a tie the first one
    // found stays, and without items the result is an empty path.
    int64_t most = -1;
    for (const CategoryDef& d : catalog::refresh()) {
        for (const ScannedInfo& i : scanner::list(d, nullptr)) {
            const int64_t n = bench::count_entries(i.path);
            if (n > most) {
                most = n;
                largest = i.path;
            }
        }
    }
    return largest;
}

// Shortens a path inside the home to "~/...". The slash is part of the comparison, so with home
// /h/a the path /h/a/x becomes ~/x but /h/ab stays as it is.
std::string relative(const std::string& path, const std::string& home) {
    return path.compare(0, home.size() + 1, home + "/") == 0 ? "~/" + path.substr(home.size() + 1)
                                                             : path;
}

// Instructions counted by callgrind inside scanner::measure of `dir` on one thread.
long long callgrind_instructions(const std::string& dir) {
    // Runs this same program under callgrind in its --measure mode, with collection limited to
    // functions matching scanner::measure, so start-up and printing stay out of the count. The
    // result is read from callgrind's output file, which is then deleted; -1 means that no total
    // was obtained.
    const std::string out = bench::cache_folder() + "/callgrind.out";
    const bench::RunResult r =
        bench::run({"valgrind", "--tool=callgrind", "--toggle-collect=scanner::measure*",
                    "--callgrind-out-file=" + out, bench::self_exe(), "--measure", dir});
    if (!r.ok) return -1;
    FILE* f = std::fopen(out.c_str(), "r");
    if (!f) return -1;
    long long total = -1;
    char line[512];
    while (std::fgets(line, sizeof line, f)) {
        // Either line carries the total, and the last one found wins. The first letter tells how
        // many characters of label to skip: 7 for "totals:", 8 for "summary:".
        if (std::strncmp(line, "totals:", 7) == 0 || std::strncmp(line, "summary:", 8) == 0)
            total = std::atoll(line + (line[0] == 't' ? 7 : 8));
    }
    std::fclose(f);
    std::remove(out.c_str());
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--measure") == 0) {
        scanner::set_measure_helpers(0);
        std::printf("%lld bytes\n",
                    static_cast<long long>(scanner::measure(argv[2], nullptr).bytes));
        return 0;
    }
    if (argc >= 3 && std::strcmp(argv[1], "--bare-threads") == 0) {
        std::string why;
        if (!bench::can_drop_caches(why)) {
            std::printf("the caches cannot be dropped (%s)\n", why.c_str());
            return 1;
        }
        std::vector<int> counts = {4, 8, 16, 24, 32, 48, 64, 128, 256};
        int first = 2;
        if (std::isdigit(static_cast<unsigned char>(argv[2][0])) && argc > 3) {
            counts.clear();
            for (const char* p = argv[2]; *p;) {
                char* end = nullptr;
                counts.push_back(std::max(1, static_cast<int>(std::strtol(p, &end, 10))));
                p = *end == ',' ? end + 1 : end;
                if (end == p && *p) break;
            }
            first = 3;
        }
        const std::vector<std::string> folders(argv + first, argv + argc);
        const bench::Cpus cpus;
        std::printf("cold bare walk, ms per round (all %d cores | 2 cores %s)\n", cpus.count(),
                    cpus.quietest_text(2).c_str());
        for (int round = 0; round < 2; ++round) {
            for (int threads : counts) {
                double t[2];
                for (int two = 0; two < 2; ++two) {
                    if (two)
                        cpus.use_quietest(2);
                    else
                        cpus.use_all();
                    bench::drop_caches();
                    t[two] = bench::bare_walk(folders, threads).seconds;
                }
                cpus.use_all();
                std::printf("  %3d threads: %8.1f | %8.1f\n", threads, t[0] * 1e3, t[1] * 1e3);
            }
        }
        return 0;
    }
    if (argc == 3 && std::strcmp(argv[1], "--cold-listings") == 0) {
        std::string why;
        if (!bench::can_drop_caches(why)) {
            std::printf("the caches cannot be dropped (%s)\n", why.c_str());
            return 1;
        }
        for (int round = 0; round < 5; ++round) {
            bench::use_home(argv[2]);
            bench::drop_caches();
            const double t0 = bench::now_seconds();
            const std::vector<CategoryDef> defs = catalog::refresh();
            const double t1 = bench::now_seconds();
            size_t items = 0;
            for (const CategoryDef& d : defs)
                items += scanner::list(d, nullptr).size();
            const double t2 = bench::now_seconds();
            std::printf("  catalogue %.1f ms, %zu listings %.1f ms, %zu items\n", (t1 - t0) * 1e3,
                        defs.size(), (t2 - t1) * 1e3, items);
        }
        return 0;
    }
    int rounds = 7, cold_rounds = 5;
    bool warm = true, cold = true;
    std::string cold_only;  // one cold block: real, usr or huge
    for (int k = 1; k < argc; ++k) {
        if (std::strcmp(argv[k], "--rounds") == 0 && k + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++k]));
        } else if (std::strcmp(argv[k], "--cold-rounds") == 0 && k + 1 < argc) {
            cold_rounds = std::max(1, std::atoi(argv[++k]));
        } else if (std::strcmp(argv[k], "--warm-only") == 0) {
            cold = false;
        } else if (std::strcmp(argv[k], "--cold-only") == 0) {
            warm = false;
            if (k + 1 < argc && argv[k + 1][0] != '-') cold_only = argv[++k];
        } else {
            std::fprintf(stderr,
                         "usage: %s [--rounds N] [--cold-rounds N] [--warm-only | --cold-only "
                         "[real|usr|huge]]\n",
                         argv[0]);
            return 2;
        }
    }
    std::string why;
    if (cold && !bench::can_drop_caches(why)) {
        std::printf("no cold rounds: the caches cannot be dropped (%s); warm rounds only\n",
                    why.c_str());
        cold = false;
        warm = true;
    }

    const std::string cache = bench::cache_folder();
    const std::string real = cache + "/real-home/home";
    home_generator::Layout synthetic;
    if (!bench::get_home(cache + "/home-large", 1.0, synthetic)) {
        std::fprintf(stderr, "could not generate the synthetic home under %s\n", cache.c_str());
        return 1;
    }
    home_generator::Layout huge;
    if (cold && !bench::get_home(cache + "/home-huge", 5.65, huge)) {
        std::fprintf(stderr, "could not generate the 2,000,000-entry home under %s\n",
                     cache.c_str());
        return 1;
    }
    const bench::Cpus cpus;
    g_cpus = &cpus;
    g_helpers_all = cpus.count() - 1;
    const bench::RunResult gdu_version = bench::run({"gdu", "--version"});
    std::printf(
        "%d cores; two-core figures pinned to cores %s, the least busy at the start; %s\n\n",
        cpus.count(), cpus.quietest_text(2).c_str(),
        bench::have_gdu() ? ("gdu " + gdu_version.out.substr(0, gdu_version.out.find('\n'))).c_str()
                          : "gdu not installed: compared with du only");

    std::vector<Block> blocks;
    struct stat st;
    const bool have_real = ::stat(real.c_str(), &st) == 0;
    if (!have_real) {
        std::printf("no real home at %s: run scripts/bench-setup.sh %s first (make bench does)\n\n",
                    real.c_str(), (cache + "/real-home").c_str());
    }
    if (warm && have_real) {
        Block b;
        b.home = real;
        const std::string largest = largest_item(real);
        b.figures.push_back(measured("largest item " + relative(largest, real), largest));
        b.figures.push_back(measured("npm cache", real + "/.npm/_cacache"));
        b.figures.push_back(measured("whole home", real));
        b.figures.push_back(scanned(real));
        b.title = "real home " + real + " (" + std::to_string(b.figures[2].entries) + " entries)";
        blocks.push_back(std::move(b));
    }
    if (warm) {
        Block b;
        b.title = "/usr";
        b.figures.push_back(measured("/usr", "/usr"));
        blocks.push_back(std::move(b));
    }
    if (warm) {
        Block b;
        b.home = synthetic.home;
        const std::string largest = largest_item(synthetic.home);
        b.figures.push_back(measured("largest item " + relative(largest, synthetic.home), largest));
        b.figures.push_back(measured("whole home", synthetic.home));
        b.figures.push_back(scanned(synthetic.home));
        b.title = "synthetic home " + synthetic.home + " (" + std::to_string(b.figures[1].entries) +
                  " entries)";
        blocks.push_back(std::move(b));
    }
    // Cold, the 2,000,000-entry home takes about 100 s a round and /usr about 15 s: fewer rounds.
    const auto cold_block = [&](const char* name) {
        return cold && (cold_only.empty() || cold_only == name);
    };
    if (cold_block("real") && have_real) {
        Block b;
        b.cold = true;
        b.home = real;
        b.figures.push_back(scanned(real));
        b.title = "real home (" + std::to_string(b.figures[0].entries) + " entries)";
        blocks.push_back(std::move(b));
    }
    if (cold_block("usr")) {
        Block b;
        b.cold = true;
        b.title = "/usr, measurement only";
        b.figures.push_back(measured("/usr", "/usr"));
        blocks.push_back(std::move(b));
    }
    if (cold_block("huge")) {
        Block b;
        b.cold = true;
        b.home = huge.home;
        b.figures.push_back(scanned(huge.home));
        // du on two cores would add minutes a round and no limit the others lack.
        b.figures[0].only = {Way::Du, Way::All, Way::Two, Way::BareAll, Way::Bare2};
        if (bench::have_gdu()) {
            b.figures[0].only.push_back(Way::GduAll);
            b.figures[0].only.push_back(Way::Gdu2);
        }
        b.title = "generated home of " + std::to_string(b.figures[0].entries) + " entries";
        blocks.push_back(std::move(b));
    }
    for (Block& b : blocks) {
        int n = b.title == "/usr" || b.home == synthetic.home ? std::max(3, rounds - 2) : rounds;
        if (b.cold)
            n = b.home == huge.home ? std::max(1, (cold_rounds + 1) / 3)
                : b.home.empty()    ? std::max(2, cold_rounds - 2)
                                    : cold_rounds;
        run_rounds(b, n);
        print_block(b, n);
    }

    // The key ratio once more, in rounds of its own later in the run.
    if (warm && !blocks.empty() && blocks.front().home == real) {
        Block again;
        again.home = real;
        again.title = "real home again";
        Figure whole = measured("whole home", real);
        whole.only = {Way::All, Way::Two};
        again.figures.push_back(std::move(whole));
        Figure scan = scanned(real);
        scan.only = {Way::Du, Way::All, Way::Two, Way::Report, Way::NoFrees};
        if (bench::have_gdu())
            scan.only = {Way::Du,  Way::GduAll, Way::Gdu2,   Way::All,
                         Way::Two, Way::Report, Way::NoFrees};
        again.figures.push_back(std::move(scan));
        run_rounds(again, rounds + 2);
        print_block(again, rounds + 2);
        blocks.push_back(std::move(again));
    }
    print_targets(blocks, real, synthetic.home, huge.home);
    if (!warm) return 0;

    std::printf(
        "user-space instructions per entry inside scanner::measure, one thread (callgrind)\n");
    if (!bench::run({"valgrind", "--version"}).ok) {
        std::printf("  valgrind not installed\n");
        return 0;
    }
    for (const Block& b : blocks) {
        if (b.title == "real home again") continue;
        for (const Figure& f : b.figures) {
            if (f.full_scan || f.label.rfind("largest item", 0) != 0) continue;
            const long long ir = callgrind_instructions(f.folders[0]);
            std::printf("  %-40s %9lld entries: %lld instructions, %.0f per entry\n",
                        f.label.c_str(), static_cast<long long>(f.entries), ir,
                        static_cast<double>(ir) / static_cast<double>(f.entries));
        }
    }
    return 0;
}
