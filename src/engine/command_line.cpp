#include "command_line.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "build_info.h"
#include "catalog.h"
#include "crash_handler.h"
#include "format.h"
#include "i18n.h"
#include "paths.h"
#include "report.h"
#include "scan_session.h"
#include "settings.h"
#include "sys_util.h"

namespace command_line {

namespace {

constexpr const char kUsageText[] =
    "Usage: dustwren [--report [--json] [--language CODE] [--projects DIR]]\n"
    "\n"
    "Without options, opens the window.\n"
    "\n"
    "  --report          scan as the window does and print what it found; deletes nothing\n"
    "  --json            with --report: print the report as one JSON document\n"
    "  --language CODE   with --report: the language of this run (en, de, fr, ...)\n"
    "  --projects DIR    with --report: the projects folder of this run\n"
    "  --help            print this help\n"
    "  --version         print the version\n";

// The toolkit's own options, which it takes out of argv when the window starts; all but the
// last two take a value, after "=" or as the next argument.
constexpr const char* kToolkitOptions[] = {
    "--class",     "--name",         "--gdk-debug", "--gdk-no-debug",     "--gtk-module",
    "--gtk-debug", "--gtk-no-debug", "--display",   "--g-fatal-warnings", "--sync",
};
constexpr size_t kToolkitFlags = 2;

// How many arguments from argv[i] on are one toolkit option, 0 when argv[i] is none.
int toolkit_option(int argc, char** argv, int i) {
    const std::string a = argv[i];
    constexpr size_t n = sizeof kToolkitOptions / sizeof kToolkitOptions[0];
    for (size_t k = 0; k < n; ++k) {
        const std::string name = kToolkitOptions[k];
        if (a == name) return k >= n - kToolkitFlags || i + 1 >= argc ? 1 : 2;
        if (a.rfind(name + "=", 0) == 0 && k < n - kToolkitFlags) return 1;
    }
    return 0;
}

bool known_language(const std::string& code) {
    for (const LanguageInfo& l : I18n::available())
        if (l.code == code) return true;
    return false;
}

// Reads argv without touching the toolkit. The toolkit's own options are kept for it, but only
// for the window; anything else unknown is an error.
}  // namespace

Options parse(int argc, char** argv) {
    Options o;
    o.rest.push_back(argv[0]);
    std::vector<std::string> toolkit;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const auto value = [&](std::string& into) {
            if (i + 1 >= argc || argv[i + 1][0] == '\0') {
                if (o.error.empty()) o.error = "dustwren: " + a + " needs a value";
                return;
            }
            into = argv[++i];
        };
        if (a == "--report") {
            o.report = true;
        } else if (a == "--json") {
            o.json = true;
        } else if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "--version") {
            o.version = true;
        } else if (a == "--language") {
            value(o.language);
            if (!o.language.empty() && !known_language(o.language) && o.error.empty())
                o.error = "dustwren: unknown language for --language: " + o.language;
        } else if (a == "--projects") {
            value(o.projects);
        } else if (const int taken = toolkit_option(argc, argv, i); taken > 0) {
            toolkit.push_back(a);
            for (int k = 0; k < taken; ++k)
                o.rest.push_back(argv[i + k]);
            i += taken - 1;
        } else if (o.error.empty()) {
            o.error = "dustwren: unknown option: " + a;
        }
    }
    o.rest.push_back(nullptr);
    if (!o.error.empty() || o.help || o.version) return o;
    if (!o.report && (o.json || !o.language.empty() || !o.projects.empty())) {
        o.error = "dustwren: --json, --language and --projects go only with --report";
    } else if (o.report && !toolkit.empty()) {
        o.error = "dustwren: " + toolkit.front() + " is for the window, not for --report";
    }
    return o;
}

namespace {

// `dir` as an absolute path without a trailing "/", relative ones taken from the working folder.
std::string absolute(std::string dir) {
    if (dir[0] != '/') {
        char cwd[4096];
        if (::getcwd(cwd, sizeof cwd) != nullptr) dir = std::string(cwd) + "/" + dir;
    }
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// The progress line the window's toolbar shows, drawn over itself while standard error is a
// terminal.
void show_progress(const ScanSession& session) {
    const ScanProgress p = session.snapshot("").progress;
    const I18n& i18n = I18n::instance();
    const std::string line =
        i18n.trf("scanning %s of %s · %s so far", i18n.ltr(fmt::count(p.done)).c_str(),
                 i18n.ltr(fmt::count(p.present)).c_str(), i18n.ltr(fmt::bytes(p.bytes)).c_str());
    std::fprintf(stderr, "\r%s\033[K", line.c_str());
    std::fflush(stderr);
}

// The report run: the settings read (never saved), the language and projects folder of this run,
// one scan as the window starts it, then the report on standard output. No toolkit, no display,
// no session bus.
}  // namespace

int run_report(const Options& o) {
    CrashHandler::set_headless(true);
    const std::string home = real_home();
    if (home.empty()) {
        std::fputs("dustwren: no home folder: HOME is not set and the user database names none\n",
                   stderr);
        return 1;
    }
    std::string projects;
    if (!o.projects.empty()) {
        projects = absolute(o.projects);
        if (!sys::is_directory(projects) || ::access(projects.c_str(), R_OK | X_OK) != 0) {
            std::fprintf(stderr, "dustwren: --projects: not a readable folder: %s\n",
                         o.projects.c_str());
            return 1;
        }
    }
    SettingsStore::instance().load();
    const Settings& s = SettingsStore::instance().get();
    I18n::instance().set_language(o.language.empty() ? s.language : o.language);
    if (!projects.empty()) {
        catalog::set_projects_root(projects);
    } else if (!s.projects_root.empty()) {
        catalog::set_projects_root(s.projects_root);
    }

    report::Context ctx;
    ctx.version = build_info::kVersion;
    ctx.home = home;
    ctx.projects_root = catalog::projects_root();
    ctx.scanned_at = static_cast<int64_t>(std::time(nullptr));
    const usage::ScanOptions scan_options{.stale_days = s.stale_days};
    ctx.stale_days = scan_options.stale_days;

    const bool progress = ::isatty(STDERR_FILENO) == 1;
    std::vector<CatState> cats;
    {
        ScanSession session;
        session.load_categories();
        session.set_scan_options(scan_options);
        session.start_scan();
        // Woken by the worker's end, so a short scan costs what the scan costs; the progress
        // line is redrawn as often as the window's poll would.
        if (progress) show_progress(session);
        while (!session.wait_worker(std::chrono::milliseconds(progress ? 120 : 60000)))
            if (progress) show_progress(session);
        session.poll();
        cats = session.categories();
    }
    if (progress) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
    }

    const std::string out = o.json ? report::json(cats, ctx) : report::text(cats, ctx);
    if (std::fwrite(out.data(), 1, out.size(), stdout) != out.size() || std::fflush(stdout) != 0) {
        std::fputs("dustwren: could not write the report\n", stderr);
        return 1;
    }
    return 0;
}

const char* usage() {
    return kUsageText;
}

}  // namespace command_line
