// Frame budget of the painted window, offscreen on one thread and one core: how long one paint
// of a frame takes against the 16.7 ms of a 60 Hz frame (the target is half of it).
//  (1) the overview of a scanned synthetic home, every category holding items;
//  (2) a frame whose sidebar holds every category, a small category page open;
//  (3) a category page with 2,000 items with long paths;
//  (4) the settings card, in every language.
// Each case paints kFrames frames after a few warm-up ones and prints the median with its range.

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <pango/pangocairo.h>

#include "app.h"
#include "catalog.h"
#include "i18n.h"
#include "render_support.h"
#include "settings.h"

namespace fs = std::filesystem;

namespace {

int kFrames = 60;  // DUSTWREN_BENCH_FRAMES overrides, for profiling
constexpr int kWarmup = 5;
constexpr double kFrame60Hz = 1000.0 / 60.0;

// A home where every category's folder exists, so the catalogue holds all of them.
std::vector<CategoryDef> every_category(const std::string& home) {
    ::setenv("HOME", home.c_str(), 1);
    ::setenv("ANDROID_HOME", (home + "/Android/Sdk").c_str(), 1);
    for (const char* v : {"XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "ANDROID_SDK_ROOT",
                          "SNAP", "SNAP_NAME", "SNAP_REAL_HOME"})
        ::unsetenv(v);
    const char* dirs[] = {
        ".cache/JetBrains",
        ".p2/pool/plugins",
        ".eclipse",
        "eclipse-workspace/.metadata/.plugins/org.eclipse.core.resources/.history",
        ".config/Code/CachedData",
        ".config/Code/Cache",
        ".config/Code/CachedProfilesData",
        ".vscode/extensions",
        ".cache/Google",
        "Android/Sdk/build-tools",
        "Android/Sdk/platforms",
        "Android/Sdk/system-images",
        "Android/Sdk/sources",
        "Android/Sdk/ndk",
        "Android/Sdk/cmake",
        "Android/Sdk/.temp",
        ".android/avd",
        ".android/cache",
        ".android/build-cache",
        ".gradle/caches",
        ".gradle/wrapper/dists",
        ".gradle/daemon",
        ".m2/repository",
        ".ivy2/cache",
        ".cache/coursier",
        ".sbt/boot",
        ".npm/_cacache",
        ".cache/yarn",
        ".local/share/pnpm/store",
        ".cache/node-gyp",
        ".cache/electron",
        ".cache/ms-playwright",
        ".cache/puppeteer",
        ".cache/Cypress",
        ".cache/bower",
        ".cache/pip",
        ".cache/pypoetry",
        ".cache/uv",
        ".conda/pkgs",
        ".cargo/registry",
        ".cargo/git",
        ".rustup/toolchains",
        "go/pkg/mod",
        ".cache/go-build",
        ".cache/ccache",
        ".ccache",
        ".nuget/packages",
        ".cache/composer",
        ".npm/_logs",
        ".config/Code/logs",
        ".local/share/JetBrains",
        ".android/crashes"};
    for (const char* d : dirs)
        fs::create_directories(home + "/" + d);
    catalog::set_projects_root("");
    return catalog::refresh();
}

// `count` measured items with long paths below `base`, sized so that they sort largest first.
std::vector<Item> items(const std::string& base, int count, SafetyLevel safety) {
    std::vector<Item> out;
    out.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        Item it;
        it.name = "package-" + std::to_string(i) + "/node_modules";
        it.path = base + "/projects/clients/acme-corporation/webshop-frontend-2024/packages/" +
                  "ui-components-library-" + std::to_string(i) + "/node_modules";
        it.detail = it.path;
        it.size = 1000000000LL / (i + 1);
        it.size_known = true;
        it.modified = 1700000000 - i * 3600;
        it.safety = safety;
        it.selected = i % 7 == 0;
        out.push_back(std::move(it));
    }
    return out;
}

struct Timing {
    double median, low, high;  // milliseconds per frame
};

Timing time_frames(App& app, int w, int h) {
    CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h));
    CairoPtr cr(cairo_create(surface.get()));
    std::vector<double> ms;
    for (int i = 0; i < kWarmup + kFrames; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        app.paint(cr.get(), w, h);
        const auto t1 = std::chrono::steady_clock::now();
        if (i >= kWarmup) ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front(), ms.back()};
}

// DUSTWREN_BENCH_ONLY=N paints only case N (1 to 4), for a profiler.
bool wanted(int n) {
    const char* only = std::getenv("DUSTWREN_BENCH_ONLY");
    return !only || std::atoi(only) == n;
}

void report(const char* what, const Timing& t) {
    std::printf("%-58s median %7.2f ms (%.2f-%.2f)   %.2f x a 60 Hz frame%s\n", what, t.median,
                t.low, t.high, t.median / kFrame60Hz,
                t.median <= kFrame60Hz / 2 ? "" : "   ** over half a frame **");
}

}  // namespace

int main() {
    if (const char* n = std::getenv("DUSTWREN_BENCH_FRAMES")) kFrames = std::max(1, std::atoi(n));
    // One core, as on a loaded machine: the paint never spreads over threads anyway.
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(sched_getcpu(), &one);
    sched_setaffinity(0, sizeof one, &one);

    const fs::path home =
        fs::temp_directory_path() / ("dustwren-render-bench-" + std::to_string(::getpid()));
    const std::vector<CategoryDef> defs = every_category(home.string());
    I18n::instance().set_language("en");

    App app;
    app.use_pango_context(render_support::offscreen_pango());
    ScanSession& s = app.session();
    std::vector<CatState> cats = model::fresh_states(defs);
    for (size_t i = 0; i < cats.size(); ++i) {
        CatState& c = cats[i];
        c.did_scan = true;
        c.set_items(items(c.def.path, 5 + static_cast<int>(i % 20), c.def.safety));
    }
    s.replace_model(cats);
    std::printf("Frames of 1100 x 720 painted offscreen on one core, %d per case; %zu categories\n",
                kFrames, cats.size());

    if (wanted(1)) report("(1) overview of a scanned home", time_frames(app, 1100, 720));

    app.view().m_selection = cats[3].def.id;
    if (wanted(2)) {
        report("(2) every category in the sidebar, a small page open", time_frames(app, 1100, 720));
    }

    cats[0].set_items(items(home.string(), 2000, SafetyLevel::Safe));
    s.replace_model(cats);
    app.view().m_selection = cats[0].def.id;
    if (wanted(3)) {
        report("(3) a category page of 2,000 items with long paths", time_frames(app, 1100, 720));
        app.view().m_scroll = 104 * 1000;
        report("    the same page scrolled to its middle", time_frames(app, 1100, 720));
    }
    app.view().m_scroll = 0;

    app.view().m_selection.clear();
    app.view().m_overlay = Overlay::Settings;
    app.view().m_fm_text = "nemo --no-desktop %s";
    Timing worst{0, 1e9, 0};
    std::string worst_code;
    for (const LanguageInfo& lang : I18n::available()) {
        if (!wanted(4)) break;
        I18n::instance().set_language(lang.code);
        const Timing t = time_frames(app, 1100, 720);
        if (t.median > worst.median) {
            worst = t;
            worst_code = lang.code;
        }
    }
    if (wanted(4)) {
        const std::string what =
            "(4) the settings card, slowest of 22 languages (" + worst_code + ")";
        report(what.c_str(), worst);
    }
    I18n::instance().set_language("en");

    std::error_code ec;
    fs::remove_all(home, ec);
    return 0;
}
