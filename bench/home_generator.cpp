/*
 * Builds a synthetic developer home on disk, with a separate tree outside it, and records it in a
 * stamp so later runs can reuse it. generate() first makes the parts others depend on, the code
 * folder and the package store, then lets a few threads take the remaining tasks from a shared
 * counter. Each task writes through a Maker of its own, which holds the random sequence, the entry
 * count and the first failure, so the threads share no mutable state but that counter and the file
 * system. The counts are added up after the join, and the stamp is written last, only when
 * everything succeeded.
 */
#include "home_generator.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace home_generator {

namespace {

// Bumped whenever the tree below changes, so that a cached home from an older generator is
// rebuilt.
constexpr int kVersion = 2;

// The stamp lies beside the home folder, not in it, so a scan of the home does not meet it.
std::string stamp_path(const std::string& root) {
    return root + "/.generated";
}

// Scale 0.5 gives "v2 scale 0.5000" and a newline. Scales that agree to four decimals count as the
// same home. The newline matters, because reuse() compares this text with a line from fgets, which
// keeps it.
std::string stamp_text(double scale) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "v%d scale %.4f\n", kVersion, scale);
    return buf;
}

// Deterministic, so the same scale gives the same tree.
struct Rng {
    uint64_t s;
    // The added 1 keeps seed 0 from giving state 0, which the xorshift steps in next() could never
    // leave.
    explicit Rng(uint64_t seed) : s(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t next() {
        s ^= s << 13;
        s ^= s >> 7;
        s ^= s << 17;
        return s;
    }
    // n must be positive, as it is the divisor; the result runs from 0 to n - 1. between()
    // includes both of its ends.
    int below(int n) { return static_cast<int>(next() % static_cast<uint64_t>(n)); }
    int between(int lo, int hi) { return lo + below(hi - lo + 1); }
    std::string hex(int digits) {
        static const char* kHex = "0123456789abcdef";
        std::string out(static_cast<size_t>(digits), '0');
        for (char& c : out)
            c = kHex[next() & 15];
        return out;
    }
    // Mostly one block, some tens of kilobytes, a few up to half a megabyte: a cache's usual mix,
    // with the large tail kept short so the home stays a few gigabytes (only entries count here).
    int64_t file_size() {
        // Of the 1000 possible draws, 900 give up to 4000 bytes, 95 give 4 to 32 KiB and 5 give 32
        // to 512 KiB. That averages about 5 KB a file.
        const int r = below(1000);
        if (r < 900) return between(60, 4000);
        if (r < 995) return between(4096, 32768);
        return between(32768, 512 * 1024);
    }
};

const char* const kWords[] = {"core",  "util",   "http",  "json",   "log",    "test",  "io",
                              "net",   "crypto", "xml",   "config", "cli",    "async", "codec",
                              "proto", "grpc",   "cache", "kit",    "stream", "db",    "orm",
                              "auth",  "ui",     "math",  "time",   "fs",     "lang",  "text"};

// With only 28 words repeats are common, so callers add a number or another random part where
// names must differ within a folder.
std::string word(Rng& r) {
    return kWords[r.below(static_cast<int>(sizeof kWords / sizeof kWords[0]))];
}

std::string version(Rng& r) {
    return std::to_string(r.between(0, 9)) + "." + std::to_string(r.between(0, 30)) + "." +
           std::to_string(r.between(0, 20));
}

// Creates entries and counts them; the first failure is kept and everything after it is skipped.
class Maker {
  public:
    explicit Maker(uint64_t seed) : rng(seed) {}

    // Names and sizes come from this one sequence, so an added, removed or reordered draw changes
    // whatever this Maker creates afterwards. Such a change needs a new kVersion.
    Rng rng;
    int64_t entries = 0;
    // Once false it stays false. The creating methods then return at once, so callers can run
    // through their loops without checking, and generate() looks at it at the end.
    bool ok = true;

    // The parent must exist. A folder that is already there is accepted but not counted, because
    // callers ask for shared parents repeatedly. This also holds between threads:
    // pip_go_misc_caches() and ides() both want .cache, one mkdir succeeds and counts it, the
    // other gets EEXIST, and the total is the same either way.
    void dir(const std::string& p) {
        if (!ok) return;
        if (::mkdir(p.c_str(), 0755) == 0) {
            ++entries;
        } else if (errno != EEXIST) {
            fail("mkdir", p);
        }
    }

    void file(const std::string& p, int64_t size) {
        if (!ok) return;
        // Shared by the Makers of all threads: initialisation of a local static is thread-safe,
        // and it is only read afterwards.
        static const std::string kChunk(64 * 1024, 'd');
        const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (fd < 0) return fail("open", p);
        // Real data is written, so that blocks get allocated. 150000 bytes go out as 65536, 65536
        // and 18928; a short write only lowers size by what was accepted and the loop goes on.
        // Size 0 leaves an empty file.
        while (size > 0) {
            const size_t n = static_cast<size_t>(std::min<int64_t>(size, kChunk.size()));
            const ssize_t w = ::write(fd, kChunk.data(), n);
            if (w <= 0) {
                ::close(fd);
                return fail("write", p);
            }
            size -= w;
        }
        // Some file systems report a failed write only on close, so the entry is counted after it.
        if (::close(fd) != 0) return fail("close", p);
        ++entries;
    }

    void file(const std::string& p) { file(p, rng.file_size()); }

    // A disk image of `apparent` bytes of which only `written` at its start are allocated.
    void sparse(const std::string& p, int64_t apparent, int64_t written) {
        // file() counts the entry and writes the allocated start; truncate then moves the end of
        // the file out, leaving a hole. file() returns nothing, so ok has to be checked before the
        // truncate.
        file(p, written);
        if (ok && ::truncate(p.c_str(), apparent) != 0) fail("truncate", p);
    }

    // The new name counts as an entry although it takes no new data blocks. Both paths must be on
    // one file system, and unlike in dir() an existing p is a failure.
    void hardlink(const std::string& existing, const std::string& p) {
        if (!ok) return;
        if (::link(existing.c_str(), p.c_str()) != 0) return fail("link", p);
        ++entries;
    }

    // The target is stored as text and need not exist yet; generate() relies on that for the link
    // to the outside tree.
    void symlink(const std::string& target, const std::string& p) {
        if (!ok) return;
        if (::symlink(target.c_str(), p.c_str()) != 0) return fail("symlink", p);
        ++entries;
    }

    // `p` and its missing parents below `base`, which exists.
    void dirs(const std::string& base, const std::string& rel) {
        // For rel "a/b" the first round makes base/a and the second base/a/b. An empty rel creates
        // nothing.
        size_t i = 0;
        while (ok && i < rel.size()) {
            size_t j = rel.find('/', i);
            if (j == std::string::npos) j = rel.size();
            dir(base + "/" + rel.substr(0, j));
            i = j + 1;
        }
    }

    // `files` files spread over a tree of `levels` levels of `fanout` folders each; names of
    // folders and files come from `name`.
    void spread(const std::string& base, int files, int fanout, int levels,
                const std::function<std::string(Rng&)>& name) {
        // Files go only into the deepest folders. A fanout of 16 with 2 levels makes 16 + 256
        // folders and fills the 256; with 0 levels the files land in base itself.
        std::vector<std::string> leaves = {base};
        for (int l = 0; l < levels; ++l) {
            std::vector<std::string> next;
            for (const std::string& d : leaves) {
                for (int k = 0; k < fanout; ++k) {
                    // name may return the same text twice, so the appended index is what keeps
                    // siblings apart.
                    const std::string sub = d + "/" + name(rng) + std::to_string(k);
                    dir(sub);
                    next.push_back(sub);
                }
            }
            leaves = std::move(next);
        }
        // Files are dealt out in turn: 10 files over 4 leaves give 3, 3, 2 and 2. With fewer files
        // than leaves, the last leaves stay empty.
        for (int f = 0; f < files && ok; ++f)
            file(leaves[static_cast<size_t>(f) % leaves.size()] + "/" + name(rng) + "-" +
                 std::to_string(f));
    }

  private:
    // Reached only while ok is still true, so each Maker prints at most one line.
    void fail(const char* what, const std::string& p) {
        std::fprintf(stderr, "generator: %s %s: %s\n", what, p.c_str(), std::strerror(errno));
        ok = false;
    }
};

// Rounds down, but never below 1, so a small scale still leaves something in each place: 150 at
// 0.25 gives 37, and 50 at 0.01 gives 1. Callers scale numbers of files or items, while the fanout
// and levels passed to spread() stay fixed.
int scaled(double scale, int n) {
    return std::max(1, static_cast<int>(n * scale));
}

// The digit count is captured by value, so the returned function stays valid after this call.
auto hex_name(int digits) {
    return [digits](Rng& r) { return r.hex(digits); };
}

void gradle(Maker& m, const std::string& home, double s) {
    const std::string caches = home + "/.gradle/caches";
    m.dirs(home, ".gradle/caches/modules-2/files-2.1");
    // Keeps the jar paths for the transforms below, which link to them; the modules therefore have
    // to be created first. At scale 1 the loops make 500 * 6 * 3 = 9000 jars.
    std::vector<std::string> jars;
    for (int g = 0; g < scaled(s, 500); ++g) {
        const std::string group = caches + "/modules-2/files-2.1/org." + word(m.rng) + "." +
                                  word(m.rng) + std::to_string(g);
        m.dir(group);
        for (int a = 0; a < 6; ++a) {
            const std::string art = word(m.rng) + "-" + word(m.rng) + std::to_string(a);
            m.dir(group + "/" + art);
            for (int v = 0; v < 3; ++v) {
                const std::string ver = version(m.rng);
                const std::string vdir = group + "/" + art + "/" + ver;
                m.dir(vdir);
                const std::string h1 = vdir + "/" + m.rng.hex(40);
                const std::string h2 = vdir + "/" + m.rng.hex(40);
                m.dir(h1);
                m.dir(h2);
                m.file(h1 + "/" + art + "-" + ver + ".jar");
                m.file(h2 + "/" + art + "-" + ver + ".pom", m.rng.between(500, 3000));
                jars.push_back(h1 + "/" + art + "-" + ver + ".jar");
            }
        }
    }
    // Transforms hold copies of module jars as hard links: the same file in two items.
    m.dir(caches + "/transforms-3");
    for (int t = 0; t < scaled(s, 4000); ++t) {
        const std::string d = caches + "/transforms-3/" + m.rng.hex(32);
        m.dir(d);
        m.dir(d + "/transformed");
        const std::string f = d + "/transformed/" + word(m.rng) + std::to_string(t) + ".jar";
        // At scale 1, t = 0, 3, ... 3999 makes 1334 links, each to a different jar. The other
        // transforms get files of their own.
        if (t % 3 == 0 && !jars.empty()) {
            m.hardlink(jars[static_cast<size_t>(t) % jars.size()], f);
        } else {
            m.file(f);
        }
    }
    m.dir(caches + "/build-cache-1");
    for (int b = 0; b < scaled(s, 5000); ++b)
        m.file(caches + "/build-cache-1/" + m.rng.hex(32));
    m.dir(caches + "/jars-9");
    for (int j = 0; j < scaled(s, 300); ++j) {
        const std::string d = caches + "/jars-9/" + m.rng.hex(32);
        m.dir(d);
        m.file(d + "/" + word(m.rng) + ".jar");
    }
    m.dirs(home, ".gradle/wrapper/dists");
    for (const char* v : {"8.2", "8.5", "8.7"}) {
        const std::string d = home + "/.gradle/wrapper/dists/gradle-" + v + "-bin";
        m.dir(d);
        const std::string h = d + "/" + m.rng.hex(25);
        m.dir(h);
        m.dir(h + "/gradle-" + v);
        m.spread(h + "/gradle-" + v, scaled(s, 600), 4, 1, [](Rng& r) { return word(r); });
    }
    m.dirs(home, ".gradle/daemon");
    for (const char* v : {"8.2", "8.5", "8.7"}) {
        const std::string d = home + "/.gradle/daemon/" + v;
        m.dir(d);
        // The number of logs is fixed and does not follow the scale.
        for (int k = 0; k < 30; ++k)
            m.file(d + "/daemon-" + std::to_string(1000 + k) + ".out.log");
    }
}

void maven(Maker& m, const std::string& home, double s) {
    m.dirs(home, ".m2/repository");
    const char* tops[] = {"org", "org", "org", "com", "io", "net", "javax", "jakarta"};
    for (int g = 0; g < scaled(s, 700); ++g) {
        // Three of the eight slots are org, so it receives three groups in eight. The same top
        // folder is requested many times and counted once, while the appended g keeps the groups
        // below it distinct.
        const std::string top = home + "/.m2/repository/" + tops[g % 8];
        m.dir(top);
        const std::string group = top + "/" + word(m.rng) + std::to_string(g);
        m.dir(group);
        for (int a = 0; a < 4; ++a) {
            const std::string art = group + "/" + word(m.rng) + "-" + std::to_string(a);
            m.dir(art);
            // At scale 1 this comes to 700 * 4 * 3 = 8400 versions with four small files each, a
            // load of many folders with few entries.
            for (int v = 0; v < 3; ++v) {
                const std::string ver = version(m.rng);
                const std::string d = art + "/" + ver;
                m.dir(d);
                m.file(d + "/a-" + ver + ".jar");
                m.file(d + "/a-" + ver + ".pom", 1500);
                m.file(d + "/a-" + ver + ".jar.sha1", 40);
                m.file(d + "/_remote.repositories", 200);
            }
        }
    }
}

void npm(Maker& m, const std::string& home, double s) {
    m.dirs(home, ".npm/_cacache/content-v2/sha512");
    m.dirs(home, ".npm/_cacache/index-v5");
    // Two levels of 16 give 256 leaves, so 20000 files put 78 or 79 in each.
    m.spread(home + "/.npm/_cacache/content-v2/sha512", scaled(s, 20000), 16, 2, hex_name(2));
    m.spread(home + "/.npm/_cacache/index-v5", scaled(s, 15000), 16, 2, hex_name(2));
    m.dirs(home, ".npm/_logs");
    for (int k = 0; k < 10; ++k)
        m.file(home + "/.npm/_logs/2024-0" + std::to_string(k % 9 + 1) + "-debug-0.log");
}

void pip_go_misc_caches(Maker& m, const std::string& home, double s) {
    const std::string c = home + "/.cache";
    m.dirs(home, ".cache/pip/http-v2");
    m.spread(c + "/pip/http-v2", scaled(s, 12000), 4, 4, hex_name(1));
    m.dirs(home, ".cache/pip/wheels");
    m.spread(c + "/pip/wheels", scaled(s, 500), 8, 2, hex_name(2));
    m.dirs(home, ".cache/go-build");
    // The 256 folders, 00 to ff, exist at any scale; only the files in them shrink, down to one
    // each. At scale 1 they hold 25600 files.
    for (int d = 0; d < 256; ++d) {
        char sub[8];
        std::snprintf(sub, sizeof sub, "/%02x", d);
        m.dir(c + "/go-build" + sub);
        for (int f = 0; f < scaled(s, 100); ++f)
            m.file(c + "/go-build" + sub + "/" + m.rng.hex(62) + (f % 2 ? "-a" : "-d"));
    }
    // Paths are relative to .cache, and the file counts are those at scale 1. A changed row
    // changes the tree, so it needs a new kVersion.
    const struct {
        const char* rel;
        int files, fanout, levels;
    } small[] = {
        {"ms-playwright/chromium-1091", 600, 6, 2},
        {"ms-playwright/firefox-1429", 600, 6, 2},
        {"ms-playwright/webkit-1944", 600, 6, 2},
        {"Cypress/13.6.0", 800, 8, 2},
        {"yarn/v6", 3000, 30, 1},
        {"node-gyp/20.10.0", 300, 5, 2},
        {"ccache", 3000, 16, 2},
        {"coursier/v1", 1000, 5, 3},
        {"composer/files", 200, 5, 1},
        {"uv/wheels-v1", 1000, 10, 2},
        {"pypoetry/cache", 500, 5, 2},
        {"puppeteer/chrome", 400, 5, 2},
        {"bower/packages", 200, 5, 1},
        {"electron/v28", 50, 2, 1},
    };
    for (const auto& e : small) {
        m.dirs(c, e.rel);
        m.spread(c + "/" + e.rel, scaled(s, e.files), e.fanout, e.levels,
                 [](Rng& r) { return word(r); });
    }
}

void rust(Maker& m, const std::string& home, double s) {
    const std::string reg = home + "/.cargo/registry";
    const std::string idx = "index.crates.io-6f17d22bba15001f";
    m.dirs(home, ".cargo/registry/index/" + idx + "/.cache");
    // 26 folders on each of two levels give 676 leaves, which share the 8000 files of scale 1,
    // about 12 in each.
    m.spread(reg + "/index/" + idx + "/.cache", scaled(s, 8000), 26, 2,
             [](Rng& r) { return std::string(1, static_cast<char>('a' + r.below(26))); });
    m.dirs(home, ".cargo/registry/cache/" + idx);
    m.dirs(home, ".cargo/registry/src/" + idx);
    // The scale acts on the number of crates, not on their contents. Each crate adds 22 entries:
    // the archive, the source folder with its manifest and src, two folders and 16 files. At scale
    // 1 that is 33000.
    for (int k = 0; k < scaled(s, 1500); ++k) {
        const std::string crate =
            word(m.rng) + "-" + word(m.rng) + std::to_string(k) + "-" + version(m.rng);
        m.file(reg + "/cache/" + idx + "/" + crate + ".crate");
        const std::string src = reg + "/src/" + idx + "/" + crate;
        m.dir(src);
        m.file(src + "/Cargo.toml", 800);
        m.dir(src + "/src");
        m.spread(src + "/src", 16, 2, 1, [](Rng& r) { return word(r); });
    }
    m.dirs(home, ".cargo/git/checkouts");
    for (int k = 0; k < 20; ++k) {
        const std::string d = home + "/.cargo/git/checkouts/" + word(m.rng) + "-" + m.rng.hex(16);
        const std::string rev = d + "/" + m.rng.hex(7);
        // dir() makes one level only, so d has to come before rev.
        m.dir(d);
        m.dir(rev);
        m.spread(rev, scaled(s, 150), 3, 2, [](Rng& r) { return word(r); });
    }
    m.dirs(home, ".rustup/toolchains");
    for (const char* t : {"1.75.0-x86_64-unknown-linux-gnu", "stable-x86_64-unknown-linux-gnu"}) {
        const std::string d = home + "/.rustup/toolchains/" + t;
        m.dir(d);
        m.spread(d, scaled(s, 2500), 5, 2, [](Rng& r) { return word(r); });
    }
}

void ides(Maker& m, const std::string& home, double s) {
    for (const char* v : {"IntelliJIdea2023.3", "IntelliJIdea2024.1"}) {
        m.dirs(home, std::string(".cache/JetBrains/") + v + "/caches");
        m.dirs(home, std::string(".cache/JetBrains/") + v + "/index");
        const std::string d = home + "/.cache/JetBrains/" + v;
        m.spread(d + "/caches", scaled(s, 2000), 10, 1, hex_name(8));
        m.spread(d + "/index", scaled(s, 6000), 12, 2, [](Rng& r) { return word(r); });
        m.dirs(home, std::string(".local/share/JetBrains/") + v + "/plugins");
        m.spread(home + "/.local/share/JetBrains/" + v + "/plugins", scaled(s, 1000), 10, 1,
                 [](Rng& r) { return word(r); });
    }
    m.dirs(home, ".config/Code/CachedData");
    for (int k = 0; k < 3; ++k) {
        const std::string d = home + "/.config/Code/CachedData/" + m.rng.hex(40);
        m.dir(d);
        m.spread(d, scaled(s, 300), 3, 2, hex_name(6));
    }
    m.dirs(home, ".config/Code/Cache/Cache_Data");
    for (int k = 0; k < scaled(s, 2000); ++k)
        m.file(home + "/.config/Code/Cache/Cache_Data/" + m.rng.hex(16) + "_0");
    m.dirs(home, ".config/Code/CachedProfilesData/__default__profile__");
    for (int k = 0; k < 50; ++k)
        m.file(home + "/.config/Code/CachedProfilesData/__default__profile__/" + m.rng.hex(8));
    m.dirs(home, ".config/Code/logs");
    m.spread(home + "/.config/Code/logs", 100, 5, 1, [](Rng& r) { return "2024" + r.hex(4); });
    m.dirs(home, ".vscode/extensions");
    // The extension count is fixed at 40 and the scale changes only their files, 250 each at scale
    // 1.
    for (int k = 0; k < 40; ++k) {
        const std::string d = home + "/.vscode/extensions/pub" + std::to_string(k) + "." +
                              word(m.rng) + "-1.2." + std::to_string(k);
        m.dir(d);
        m.spread(d, scaled(s, 250), 4, 2, [](Rng& r) { return word(r); });
    }
}

void android(Maker& m, const std::string& home, double s) {
    const std::string sdk = home + "/Android/Sdk";
    m.dirs(home, "Android/Sdk");
    for (const char* v : {"30.0.3", "33.0.1", "34.0.0"}) {
        m.dirs(sdk, std::string("build-tools/") + v);
        m.spread(sdk + "/build-tools/" + v, scaled(s, 150), 3, 1, [](Rng& r) { return word(r); });
    }
    for (const char* v : {"android-33", "android-34"}) {
        m.dirs(sdk, std::string("platforms/") + v);
        m.spread(sdk + "/platforms/" + v, scaled(s, 800), 6, 2, [](Rng& r) { return word(r); });
    }
    m.dirs(sdk, "system-images/android-34/google_apis/x86_64");
    const std::string img = sdk + "/system-images/android-34/google_apis/x86_64";
    // The 64-bit literal is needed because 4 << 30 does not fit an int; 8 << 20 does. With the
    // images further down, the sparse files show 19 GiB of length for 20 MiB written, so apparent
    // and allocated sizes differ widely. They do not follow the scale.
    m.sparse(img + "/system.img", int64_t{4} << 30, 8 << 20);
    m.sparse(img + "/vendor.img", int64_t{1} << 30, 2 << 20);
    m.file(img + "/kernel-ranchu", 20 << 20);
    m.dirs(sdk, "ndk/26.1.10909125");
    m.spread(sdk + "/ndk/26.1.10909125", scaled(s, 6000), 8, 3, [](Rng& r) { return word(r); });
    m.dirs(sdk, "sources/android-34");
    m.spread(sdk + "/sources/android-34", scaled(s, 3000), 6, 3, [](Rng& r) { return word(r); });
    m.dirs(sdk, "cmake/3.22.1");
    m.spread(sdk + "/cmake/3.22.1", scaled(s, 300), 4, 1, [](Rng& r) { return word(r); });
    m.dirs(sdk, ".temp");
    m.file(sdk + "/.temp/package.zip", 3 << 20);
    for (const char* avd : {"Pixel_7_API_34.avd", "Pixel_Tablet.avd"}) {
        m.dirs(home, std::string(".android/avd/") + avd);
        const std::string d = home + "/.android/avd/" + avd;
        m.sparse(d + "/userdata-qemu.img", int64_t{6} << 30, 4 << 20);
        m.sparse(d + "/cache.img", int64_t{1} << 30, 1 << 20);
        m.file(d + "/config.ini", 2000);
    }
    m.file(home + "/.android/avd/Pixel_7_API_34.ini", 200);
    m.dirs(home, ".android/cache");
    m.spread(home + "/.android/cache", 50, 2, 1, hex_name(8));
    m.dirs(home, ".android/build-cache");
    m.spread(home + "/.android/build-cache", 200, 4, 1, hex_name(8));
}

void jvm_and_dotnet_extras(Maker& m, const std::string& home, double s) {
    m.dirs(home, ".ivy2/cache");
    m.spread(home + "/.ivy2/cache", scaled(s, 500), 10, 1, [](Rng& r) { return word(r); });
    m.dirs(home, ".sbt/boot");
    m.spread(home + "/.sbt/boot", scaled(s, 300), 3, 2, [](Rng& r) { return word(r); });
    m.dirs(home, ".conda/pkgs");
    m.spread(home + "/.conda/pkgs", scaled(s, 900), 3, 2, [](Rng& r) { return word(r); });
    m.dirs(home, ".nuget/packages");
    m.spread(home + "/.nuget/packages", scaled(s, 600), 30, 1, [](Rng& r) { return word(r); });
    m.dirs(home, "go/pkg/mod");
    // The folders do not shrink with the scale: 8 + 64 + 512 of them hold 4000 files at scale 1,
    // but at 0.1 there are only 400 files and 112 leaves stay empty.
    m.spread(home + "/go/pkg/mod", scaled(s, 4000), 8, 3, [](Rng& r) { return word(r); });
    m.dirs(home, ".ccache");
    m.spread(home + "/.ccache", scaled(s, 500), 16, 1, hex_name(1));
}

// The pnpm store, whose files the pnpm projects hard-link into their node_modules.
std::vector<std::string> pnpm_store(Maker& m, const std::string& home, double s) {
    std::vector<std::string> files;
    const std::string store = home + "/.local/share/pnpm/store/v3/files";
    m.dirs(home, ".local/share/pnpm/store/v3/files");
    // Creates folders 00 to 3f, the same 64 that k % 64 selects below, so each file finds its
    // folder.
    for (int d = 0; d < 64; ++d) {
        char sub[8];
        std::snprintf(sub, sizeof sub, "/%02x", d);
        m.dir(store + sub);
    }
    for (int k = 0; k < scaled(s, 6000); ++k) {
        char sub[8];
        std::snprintf(sub, sizeof sub, "/%02x/", k % 64);
        const std::string f = store + sub + m.rng.hex(60);
        m.file(f);
        files.push_back(f);
    }
    return files;
}

void node_modules(Maker& m, const std::string& dir, int packages, int depth,
                  const std::vector<std::string>* store) {
    m.dir(dir);
    // With a store, the lib files become hard links to randomly picked store files, so one store
    // file can turn up in several packages and projects. A null or empty store means separate
    // files.
    for (int p = 0; p < packages; ++p) {
        const std::string pkg = dir + "/" + word(m.rng) + "-" + word(m.rng) + std::to_string(p);
        m.dir(pkg);
        m.file(pkg + "/package.json", 900);
        m.dir(pkg + "/lib");
        for (int f = 0; f < 8; ++f) {
            const std::string file = pkg + "/lib/" + word(m.rng) + std::to_string(f) + ".js";
            if (store && !store->empty()) {
                m.hardlink((*store)[m.rng.next() % store->size()], file);
            } else {
                m.file(file);
            }
        }
        // Nests in every eighth package until depth runs out. 80 packages at depth 2 give 10
        // nested folders of 4, and the first package of each nests 4 more: 80 + 40 + 40 = 160
        // packages.
        if (depth > 0 && p % 8 == 0) node_modules(m, pkg + "/node_modules", 4, depth - 1, store);
    }
}

void project(Maker& m, const std::string& dir, int k, double s,
             const std::vector<std::string>& store) {
    m.dir(dir);
    m.file(dir + "/README.md", 3000);
    m.dirs(dir, "src/main/app");
    m.spread(dir + "/src", 60, 3, 2, [](Rng& r) { return word(r); });
    m.dirs(dir, ".git/objects");
    m.spread(dir + "/.git/objects", 200, 16, 1, hex_name(2));
    const int kind = k % 4;  // 0 web (npm), 1 web (pnpm), 2 python, 3 jvm or rust
    if (kind <= 1) {
        // Only kind 1 passes the store on; kind 0 writes its own files, so both linked and
        // unlinked module folders occur.
        node_modules(m, dir + "/node_modules", scaled(s, 80), 2, kind == 1 ? &store : nullptr);
        m.dirs(dir, "build/static");
        m.spread(dir + "/build/static", 120, 4, 1, hex_name(8));
    }
    if (kind == 2) {
        m.dirs(dir, ".venv/lib/python3.11/site-packages");
        m.spread(dir + "/.venv/lib/python3.11/site-packages", scaled(s, 600), 40, 1,
                 [](Rng& r) { return word(r); });
        m.dirs(dir, "src/main/__pycache__");
        for (int f = 0; f < 20; ++f)
            m.file(dir + "/src/main/__pycache__/m" + std::to_string(f) + ".cpython-311.pyc");
        m.dirs(dir, ".pytest_cache/v/cache");
        m.file(dir + "/.pytest_cache/v/cache/nodeids", 500);
    }
    if (kind == 3) {
        m.dirs(dir, "target/debug/deps");
        m.spread(dir + "/target/debug/deps", scaled(s, 500), 5, 1, hex_name(16));
        m.dirs(dir, ".gradle/8.5/executionHistory");
        m.spread(dir + "/.gradle/8.5", 30, 3, 1, [](Rng& r) { return word(r); });
        m.dirs(dir, "build/classes");
        m.spread(dir + "/build/classes", 80, 4, 2, [](Rng& r) { return word(r); });
    }
}

// The home reaches this tree only through the big-dataset link. A walker that follows links would
// take in 30000 more files at scale 1, which the home's entry count leaves out.
void outside_tree(Maker& m, const std::string& outside, double s) {
    m.dir(outside);
    m.spread(outside, scaled(s, 30000), 30, 2, [](Rng& r) { return word(r); });
}

}  // namespace

// Decides by the stamp alone: the first line must equal stamp_text() for this scale, and the
// second gives the entry count. out is filled only on success.
bool reuse(const std::string& root, double scale, Layout& out) {
    FILE* f = std::fopen(stamp_path(root).c_str(), "r");
    if (!f) return false;
    char buf[128] = {};
    long long entries = 0;
    const bool read = std::fgets(buf, sizeof buf, f) && std::fscanf(f, "%lld", &entries) == 1;
    std::fclose(f);
    if (!read || stamp_text(scale) != buf) return false;
    out.home = root + "/home";
    out.outside = root + "/outside";
    out.entries = entries;
    return true;
}

// Removes the old stamp before creating anything, so an interrupted run leaves none for reuse() to
// accept. The result of making root is not checked, because a missing root shows up as a failure
// of the first folder below it.
bool generate(const std::string& root, double scale, Layout& out) {
    out.home = root + "/home";
    out.outside = root + "/outside";
    ::mkdir(root.c_str(), 0755);
    ::unlink(stamp_path(root).c_str());

    // Runs on the calling thread before the tasks start. The tasks need the home and code folders
    // to exist, and the projects read the finished store without a lock. The home folder itself is
    // counted here too.
    Maker first(1);
    first.dir(out.home);
    first.dirs(out.home, "code");
    const std::vector<std::string> store = pnpm_store(first, out.home, scale);
    first.symlink(out.outside, out.home + "/code/big-dataset");

    // Independent parts of the home, each on a thread of its own with its own seed.
    std::vector<std::function<void(Maker&)>> tasks = {
        [&](Maker& m) { gradle(m, out.home, scale); },
        [&](Maker& m) { maven(m, out.home, scale); },
        [&](Maker& m) { npm(m, out.home, scale); },
        [&](Maker& m) { pip_go_misc_caches(m, out.home, scale); },
        [&](Maker& m) { rust(m, out.home, scale); },
        [&](Maker& m) { ides(m, out.home, scale); },
        [&](Maker& m) { android(m, out.home, scale); },
        [&](Maker& m) { jvm_and_dotnet_extras(m, out.home, scale); },
        [&](Maker& m) {
            // Its own counter: the tree outside is not part of the home's entries.
            Maker outside_maker(99);
            outside_tree(outside_maker, out.outside, scale);
            // Failure outside still has to fail the whole generation, so ok is passed on while the
            // entries are dropped.
            m.ok = outside_maker.ok;
        },
    };
    for (int group = 0; group < 4; ++group) {
        // group is captured by value, as the loop variable has moved on by the time the task runs;
        // the rest can go by reference because the threads are joined before this function
        // returns.
        tasks.push_back([&, group](Maker& m) {
            m.dirs(out.home, "code/team" + std::to_string(group));
            // Steps of 4 give each group ten projects of one kind. Odd k go into the team folder
            // and even k directly into code: 5 becomes code/team1/proj-5, 4 becomes code/proj-4.
            for (int k = group; k < 40; k += 4) {
                const std::string parent =
                    k % 2 ? out.home + "/code/team" + std::to_string(group) : out.home + "/code";
                project(m, parent + "/proj-" + std::to_string(k), k, scale, store);
            }
        });
    }
    // Seeds belong to tasks, not threads, so the schedule does not affect names or sizes. The
    // vector is complete before the first thread starts and does not move afterwards.
    std::vector<Maker> makers;
    for (size_t t = 0; t < tasks.size(); ++t)
        makers.emplace_back(100 + t);
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    // hardware_concurrency may return 0, which gives 2 threads here; 4 stays 4 and 16 is cut to 8.
    const unsigned n = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    for (unsigned t = 0; t < n; ++t) {
        threads.emplace_back([&] {
            // fetch_add hands out each index once, so no two threads use the same Maker. A thread
            // ends when it draws an index past the last task.
            for (size_t k; (k = next.fetch_add(1)) < tasks.size();)
                tasks[k](makers[k]);
        });
    }
    for (std::thread& t : threads)
        t.join();

    out.entries = first.entries;
    bool ok = first.ok;
    for (const Maker& m : makers) {
        ok = ok && m.ok;
        out.entries += m.entries;
    }
    if (!ok) return false;
    FILE* f = std::fopen(stamp_path(root).c_str(), "w");
    if (!f) return false;
    // The two lines are in the form reuse() reads back. The text is buffered, so a full disk may
    // show only in fclose, whose result therefore decides the return value.
    std::fprintf(f, "%s%lld\n", stamp_text(scale).c_str(), static_cast<long long>(out.entries));
    return std::fclose(f) == 0;
}

}  // namespace home_generator
