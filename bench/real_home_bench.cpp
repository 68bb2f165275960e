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
// Usage: real_home_bench [--rounds N]   the tables
//        real_home_bench --measure DIR   measures DIR on one thread (for callgrind)

#include <sys/stat.h>

#include <algorithm>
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
enum class Way { Du, GduAll, Gdu2, One, All, Two, Report, NoFrees, Count };
constexpr const char* kWayNames[] = {"du",  "gdu all", "gdu 2",         "1 thread",
                                     "all", "2 cores", "report --json", "all, no frees"};

struct Figure {
    std::string label;
    std::vector<std::string> folders;  // what is measured, or what du covers for a full scan
    bool full_scan = false;
    int64_t entries = 0;
    std::vector<Way> only;  // the ways to time, when not all of them
    std::vector<double> seconds[static_cast<int>(Way::Count)];
    int64_t du_bytes = 0, bytes = 0;
};

struct Block {
    std::string title;
    std::string home;  // for full scans; empty for none
    std::vector<Figure> figures;
};

const bench::Cpus* g_cpus = nullptr;
int g_helpers_all = 0;  // helpers with every processor: one fewer than there are

// Runs `way` of `f` once and returns its time.
double run_once(Figure& f, Way way) {
    switch (way) {
        case Way::Du: {
            g_cpus->use_all();
            const bench::RunResult r = bench::du(f.folders);
            f.du_bytes = bench::du_total(r);
            return r.seconds;
        }
        case Way::GduAll:
        case Way::Gdu2:
            if (way == Way::GduAll)
                g_cpus->use_all();
            else
                g_cpus->use_quietest(2);
            return bench::gdu(f.folders).seconds;
        case Way::One:
        case Way::All:
        case Way::Two:
        case Way::NoFrees: {
            // Without looking for mounts inside the items: what counting frees costs.
            const bool frees = scanner::detail::set_count_frees(way != Way::NoFrees);
            if (way == Way::Two) {
                g_cpus->use_quietest(2);
                scanner::set_measure_helpers(1);
            } else {
                g_cpus->use_all();
                scanner::set_measure_helpers(way == Way::One ? 0 : g_helpers_all);
            }
            const double t0 = bench::now_seconds();
            if (f.full_scan) {
                f.bytes = bench::full_scan().bytes;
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
            g_cpus->use_all();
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

std::vector<Way> ways_of(const Figure& f) {
    if (!f.only.empty()) return f.only;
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
        for (Way w : ways_of(f))
            run_once(f, w);  // warm
    }
    for (int r = 0; r < rounds; ++r) {
        std::printf("  round %d of %d\r", r + 1, rounds);
        std::fflush(stdout);
        for (Figure& f : b.figures) {
            const std::vector<Way> ways = ways_of(f);
            for (size_t k = 0; k < ways.size(); ++k) {
                const Way w = ways[(k + static_cast<size_t>(r)) % ways.size()];
                f.seconds[static_cast<int>(w)].push_back(run_once(f, w));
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
    for (size_t k = 0; k < x.size() && k < y.size(); ++k) {
        if (y[k] > 0) out.push_back(x[k] / y[k]);
    }
    return out;
}

std::string cell(const Spread& s, const char* fmt = "%.2f") {
    char a[32], b[32], c[32], buf[128];
    std::snprintf(a, sizeof a, fmt, s.median);
    std::snprintf(b, sizeof b, fmt, s.low);
    std::snprintf(c, sizeof c, fmt, s.high);
    std::snprintf(buf, sizeof buf, "%s [%s-%s]", a, b, c);
    return buf;
}

std::string ms_cell(const Figure& f, Way w) {
    const auto& v = f.seconds[static_cast<int>(w)];
    if (v.empty()) return "-";
    Spread s = bench::spread(v);
    s.median *= 1e3;
    s.low *= 1e3;
    s.high *= 1e3;
    return cell(s, "%.1f");
}

std::string ratio_cell(const Figure& f, Way a, Way b) {
    const std::vector<double> r = ratios(f, a, b);
    return r.empty() ? "-" : cell(bench::spread(r));
}

void print_block(const Block& b, int rounds) {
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
    std::printf("\n");
}

const Figure* find(const std::vector<Block>& blocks, const std::string& home, size_t nth,
                   const std::string& label) {
    for (const Block& b : blocks) {
        if (b.home != home || nth-- > 0) continue;
        for (const Figure& f : b.figures) {
            if (f.label == label) return &f;
        }
        return nullptr;
    }
    return nullptr;
}

// One target: the median and range of the per-round ratios, and whether the median meets it.
void print_target(const char* what, const Figure* f, Way a, Way b, double limit) {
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

void print_targets(const std::vector<Block>& blocks, const std::string& real,
                   const std::string& synthetic) {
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
    std::printf("\n");
}

Figure measured(const std::string& label, const std::string& dir) {
    Figure f;
    f.label = label;
    f.folders = {dir};
    f.entries = bench::count_entries(dir) + 1;
    return f;
}

// The full scan of `home` against du over the folders that cover every category.
Figure scanned(const std::string& home) {
    bench::use_home(home);
    std::vector<std::string> folders;
    for (const CategoryDef& d : catalog::refresh())
        folders.push_back(d.path);
    Figure f;
    f.label = "full headless scan";
    f.full_scan = true;
    f.folders = bench::cover(folders);
    for (const std::string& d : f.folders)
        f.entries += bench::count_entries(d) + 1;
    return f;
}

// The item of a scan of `home` with the most entries.
std::string largest_item(const std::string& home) {
    bench::use_home(home);
    std::string largest;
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

std::string relative(const std::string& path, const std::string& home) {
    return path.compare(0, home.size() + 1, home + "/") == 0 ? "~/" + path.substr(home.size() + 1)
                                                             : path;
}

// Instructions counted by callgrind inside scanner::measure of `dir` on one thread.
long long callgrind_instructions(const std::string& dir) {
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
    int rounds = 7;
    if (argc == 3 && std::strcmp(argv[1], "--rounds") == 0)
        rounds = std::max(1, std::atoi(argv[2]));

    const std::string cache = bench::cache_folder();
    const std::string real = cache + "/real-home/home";
    home_generator::Layout synthetic;
    if (!bench::get_home(cache + "/home-large", 1.0, synthetic)) {
        std::fprintf(stderr, "could not generate the synthetic home under %s\n", cache.c_str());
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
    if (::stat(real.c_str(), &st) == 0) {
        Block b;
        b.home = real;
        const std::string largest = largest_item(real);
        b.figures.push_back(measured("largest item " + relative(largest, real), largest));
        b.figures.push_back(measured("npm cache", real + "/.npm/_cacache"));
        b.figures.push_back(measured("whole home", real));
        b.figures.push_back(scanned(real));
        b.title = "real home " + real + " (" + std::to_string(b.figures[2].entries) + " entries)";
        blocks.push_back(std::move(b));
    } else {
        std::printf("no real home at %s: run scripts/bench-setup.sh %s first (make bench does)\n\n",
                    real.c_str(), (cache + "/real-home").c_str());
    }
    {
        Block b;
        b.title = "/usr";
        b.figures.push_back(measured("/usr", "/usr"));
        blocks.push_back(std::move(b));
    }
    {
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
    for (Block& b : blocks) {
        run_rounds(
            b, b.title == "/usr" || b.home == synthetic.home ? std::max(3, rounds - 2) : rounds);
        print_block(b, static_cast<int>(b.figures[0].seconds[0].size()));
    }

    // The key ratio once more, in rounds of its own later in the run.
    if (!blocks.empty() && blocks.front().home == real) {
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
    print_targets(blocks, real, synthetic.home);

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
