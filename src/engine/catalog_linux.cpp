// The catalogue of cleanup categories for a Linux home: where each tool keeps its leftovers,
// worked out from the real home, the XDG base directories, the Android SDK and the projects root.

#include <mutex>

#include "catalog.h"
#include "paths.h"
#include "sys_util.h"

namespace catalog {

namespace {

// The names each recursive category looks for. The catalogue and recursive_claimed() both read
// these fixed lists, so the claimed names never depend on a catalogue being rebuilt elsewhere.
const std::vector<std::string> kNodeModules = {"node_modules"};
const std::vector<std::string> kBuildDirs = {"build", "out", "target"};
const std::vector<std::string> kPycache = {"__pycache__", ".pytest_cache", ".mypy_cache",
                                           ".ruff_cache"};
const std::vector<std::string> kVenvs = {"venv", ".venv"};
const std::vector<std::string> kGradleProject = {".gradle"};
const std::vector<std::string> kWebBuildCaches = {
    ".next", ".nuxt", ".svelte-kit", ".angular", ".parcel-cache", ".turbo", ".docusaurus"};
const std::vector<std::string> kIdeBuildDirs = {"cmake-build-debug", "cmake-build-release",
                                                "cmake-build-relwithdebinfo",
                                                "cmake-build-minsizerel"};
const std::vector<std::string> kTestEnvs = {".tox", ".nox"};
// Pointers into the lists above, read by recursive_claimed(). A list passed to recursive() in
// build() but left out here would give a category whose names nobody claims, so add to both
// together.
const std::vector<std::string>* const kRecursiveNames[] = {
    &kNodeModules,   &kBuildDirs,      &kPycache,      &kVenvs,
    &kGradleProject, &kWebBuildCaches, &kIdeBuildDirs, &kTestEnvs};

// Empty means no root was chosen, and projects_root() then answers with the real home.
std::string g_projects_root;
// The last result of build(false). all() and refresh() hand out references to this one vector, so
// a rebuild replaces the contents under a reference obtained earlier.
std::vector<CategoryDef> cached;
std::string built_for(1, '\x01');  // equals no real root, so the first request builds

std::string home() {
    return real_home();
}

// With no known home the result is empty rather than "/" plus the name, so ".cargo/git" never
// turns into "/.cargo/git" at the root of the file system.
std::string h(const std::string& rel) {
    const std::string base = home();
    return base.empty() ? std::string() : base + "/" + rel;
}

bool dir_exists(const std::string& p) {
    return sys::is_directory(p);
}

// Inside a snap or flatpak the XDG variables point at the sandbox's private folders, so they are
// ignored there and the fallback under the real home is used.
std::string xdg(const char* var, const char* fallback) {
    if (!running_in_snap() && !running_in_flatpak()) {
        const char* v = env_or_null(var);
        // Only an absolute value counts. XDG_CACHE_HOME=/data/cache is taken as it stands, while
        // "cache" or an empty value falls through to .cache in the home.
        if (v && v[0] == '/') return v;
    }
    return h(fallback);
}

std::string cache_home() {
    return xdg("XDG_CACHE_HOME", ".cache");
}
std::string data_home() {
    return xdg("XDG_DATA_HOME", ".local/share");
}
std::string config_home() {
    return xdg("XDG_CONFIG_HOME", ".config");
}

// The two variables come first, in this order, and then the usual places in the home. The first
// one that is an existing folder wins, so a variable left pointing at a removed SDK does not hide
// a real one. An empty result means no SDK was found.
std::string android_sdk() {
    for (const char* var : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
        const char* v = env_or_null(var);
        if (v && dir_exists(v)) return v;
    }
    // File names are case-sensitive on Linux, so both spellings of Sdk are tried.
    for (const char* rel : {"Android/Sdk", "Android/sdk", ".android-sdk"}) {
        if (dir_exists(h(rel))) return h(rel);
    }
    return {};
}

// Collects definitions in the order of the calls, which becomes the order of the catalogue. Set
// `every` before the first call, and call cover() after the last one, because it only sees what
// has been added by then.
struct Builder {
    std::vector<CategoryDef> out;
    bool every = false;  // every definition, whether its folder exists or not

    // Existence is tested once, while the catalogue is built. A tool folder created later stays
    // out of the cached list until the next refresh().
    void add(CategoryDef d) {
        if (every || dir_exists(d.path)) out.push_back(std::move(d));
    }

    // Fills the fields that all listing kinds share. The listing kind, the safety level and any
    // extras are left for the calling helper to set.
    static CategoryDef make(const char* id, GroupKind group, const char* title,
                            const char* subtitle, Glyph glyph, std::string path) {
        CategoryDef d;
        d.id = id;
        d.group = group;
        d.title = title;
        d.subtitle = subtitle;
        d.glyph = glyph;
        d.path = std::move(path);
        return d;
    }

    void whole(const char* id, GroupKind g, const char* title, const char* subtitle, Glyph glyph,
               std::string path, SafetyLevel safety) {
        CategoryDef d = make(id, g, title, subtitle, glyph, std::move(path));
        d.listing = ListingKind::SelfFolder;
        d.safety = safety;
        add(std::move(d));
    }

    // Differs from dirs() in the listing kind: ChildItems suits folders whose entries are plain
    // files, such as logs, while ChildDirectories suits one folder per version.
    void items(const char* id, GroupKind g, const char* title, const char* subtitle, Glyph glyph,
               std::string path, SafetyLevel safety) {
        CategoryDef d = make(id, g, title, subtitle, glyph, std::move(path));
        d.listing = ListingKind::ChildItems;
        d.safety = safety;
        add(std::move(d));
    }

    // Both flags are off unless given. They are only recorded in the definition here; picking the
    // newest folder is left to whoever lists the category.
    void dirs(const char* id, GroupKind g, const char* title, const char* subtitle, Glyph glyph,
              std::string path, SafetyLevel safety, bool keep_newest = false,
              bool releases_first = false) {
        CategoryDef d = make(id, g, title, subtitle, glyph, std::move(path));
        d.listing = ListingKind::ChildDirectories;
        d.safety = safety;
        d.keep_newest = keep_newest;
        d.releases_first = releases_first;
        add(std::move(d));
    }

    // One item per directory of `path`: the folder `subfolder` inside it, where it exists.
    void subfolders(const char* id, GroupKind g, const char* title, const char* subtitle,
                    Glyph glyph, std::string path, const char* subfolder, SafetyLevel safety) {
        // The path stored is the parent, so add() tests that and not the inner folder. With
        // cache/JetBrains and "log", an entry such as JetBrains/IntelliJIdea2024.1/log is meant,
        // and a version without a log folder does not stop the category from being added.
        CategoryDef d = make(id, g, title, subtitle, glyph, std::move(path));
        d.listing = ListingKind::ChildSubfolders;
        d.subfolder = subfolder;
        d.safety = safety;
        add(std::move(d));
    }

    // Takes no path because the search starts at the projects root. In a normal build a root that
    // does not exist therefore drops all the recursive categories at once. The names are copied
    // into the definition, which keeps it independent of the lists above.
    void recursive(const char* id, const char* title, const char* subtitle, Glyph glyph,
                   const std::vector<std::string>& names, SafetyLevel safety) {
        CategoryDef d = make(id, GroupKind::Projects, title, subtitle, glyph, projects_root());
        d.listing = ListingKind::Recursive;
        d.names = names;
        // Bounds how deep below the projects root the search may go; tagged() sets the same limit.
        d.max_depth = 5;
        d.safety = safety;
        add(std::move(d));
    }

    // The folders below the projects root that hold a cache tag, and the tagged direct children
    // of `cache`; cover() then names the folders it leaves to the other categories.
    void tagged(const char* id, const char* title, const char* subtitle, Glyph glyph,
                const std::string& cache, SafetyLevel safety) {
        // Only the projects root decides whether this category is added. The cache folder is
        // recorded below without a test of its own, so it may be missing.
        CategoryDef d = make(id, GroupKind::Projects, title, subtitle, glyph, projects_root());
        d.listing = ListingKind::Recursive;
        d.tagged = true;
        d.max_depth = 5;
        d.tagged_children_of = cache;
        d.safety = safety;
        add(std::move(d));
    }

    // Gives each tagged category the folders of every other category but the recursive ones,
    // which the search keeps out of through their claimed names.
    void cover() {
        // Works on the finished list, so folders that add() left out for not existing are not in
        // it. The tagged category has the listing kind Recursive itself and so never covers its
        // own path, which is the projects root.
        for (CategoryDef& d : out) {
            if (!d.tagged) continue;
            for (const CategoryDef& other : out) {
                // Puts a folder such as ~/.cache/pip on the covered list, so that pipCache and the
                // tagged category do not both offer it. Without this its bytes could be counted
                // twice. A path used by two categories, like cache/JetBrains, simply appears
                // twice.
                if (other.listing != ListingKind::Recursive) d.covered.push_back(other.path);
            }
        }
    }
};

// With `every` false the result depends on the machine: only folders that exist are kept. With
// `every` true all definitions are returned, whatever is installed, and their paths need not
// exist.
std::vector<CategoryDef> build(bool every) {
    // Without a home the base folders can come back empty, and joins such as cache + "/pip" would
    // then give "/pip", a path at the root of the file system.
    if (!every && real_home().empty()) return {};
    const std::string cache = cache_home();
    const std::string data = data_home();
    const std::string config = config_home();
    const std::string found_sdk = android_sdk();
    // The full table needs a path for the SDK entries even where no SDK is installed, so the usual
    // place stands in. A normal build keeps the empty string, which the test further down relies
    // on.
    const std::string sdk = every && found_sdk.empty() ? h("Android/Sdk") : found_sdk;
    constexpr SafetyLevel Safe = SafetyLevel::Safe;
    constexpr SafetyLevel Caution = SafetyLevel::Caution;
    constexpr SafetyLevel Risky = SafetyLevel::Risky;
    constexpr bool kKeepNewest = true;
    constexpr bool kReleasesFirst = true;

    Builder b;
    // Has to come before the first definition, since add() reads it on every call.
    b.every = every;
    constexpr GroupKind ides = GroupKind::Ides;
    // jetbrainsLogs, near the end, looks into this same folder for the log folder of each version.
    // An item here can thus contain an item there.
    b.dirs("jetbrainsCaches", ides, "JetBrains caches",
           "IntelliJ IDEA, PyCharm, WebStorm, CLion — one folder per version", Glyph::Code,
           cache + "/JetBrains", Safe);
    // Eclipse installations set up with a shared pool load their plug-ins straight from this
    // folder, hence Caution.
    b.dirs("eclipseP2", ides, "Eclipse bundle pool",
           "~/.p2 — plug-in bundles left behind by updates", Glyph::Puzzle, h(".p2/pool/plugins"),
           Caution);
    b.dirs("eclipseConfig", ides, "Eclipse configuration cache",
           "~/.eclipse — OSGi and index caches per installation", Glyph::Code, h(".eclipse"), Safe);
    // Earlier versions of edited files exist nowhere else, so nothing can bring them back. Only
    // the workspace with the default name in the home is looked at.
    b.whole("eclipseHistory", ides, "Eclipse local history",
            "Every saved version of your files in the workspace", Glyph::Doc,
            h("eclipse-workspace/.metadata/.plugins/org.eclipse.core.resources/.history"), Caution);
    // VS Code keeps these caches beside its settings, so the paths start from the config home and
    // not from the cache home.
    b.dirs("vscodeCachedData", ides, "VS Code — CachedData",
           "One bundle per version the editor has ever run", Glyph::Code,
           config + "/Code/CachedData", Safe);
    b.whole("vscodeCache", ides, "VS Code — Cache", "Network and blob cache", Glyph::Code,
            config + "/Code/Cache", Safe);
    b.whole("vscodeCodeCache", ides, "VS Code — Code Cache", "Compiled JavaScript bytecode",
            Glyph::Code, config + "/Code/CachedProfilesData", Safe);
    b.dirs("vscodeExtensions", ides, "VS Code — extensions",
           "Installed extensions, older versions included", Glyph::Puzzle, h(".vscode/extensions"),
           Caution);
    // The match is case-sensitive: Chrome's cache lies in google-chrome and is not touched by this
    // path.
    b.dirs("androidStudioCaches", ides, "Android Studio caches",
           "One folder per Android Studio version", Glyph::Wrench, cache + "/Google", Safe);

    constexpr GroupKind android = GroupKind::Android;
    // An empty `sdk` would turn the paths below into "/build-tools", "/platforms" and so on, so
    // the whole block is left out when no SDK was found.
    if (every || !sdk.empty()) {
        b.dirs("androidBuildTools", android, "SDK build tools",
               "Old build-tools versions (the newest is kept)", Glyph::Wrench, sdk + "/build-tools",
               Caution, kKeepNewest);
        b.dirs("androidPlatforms", android, "SDK platforms", "Installed Android API levels",
               Glyph::Layers, sdk + "/platforms", Caution, kKeepNewest);
        // The first level is the API level, so one item such as android-34 takes along every
        // variant and processor type below it.
        b.dirs("androidSystemImages", android, "System images",
               "Emulator system images — usually the biggest item here", Glyph::Phone,
               sdk + "/system-images", Caution);
        b.dirs("androidSources", android, "SDK sources", "Android source code per API level",
               Glyph::Doc, sdk + "/sources", Safe);
        b.dirs("androidNdk", android, "NDK", "Native development kits (the newest is kept)",
               Glyph::Layers, sdk + "/ndk", Caution, kKeepNewest);
        b.dirs("androidCmake", android, "SDK CMake", "CMake versions installed by the SDK manager",
               Glyph::Wrench, sdk + "/cmake", Caution, kKeepNewest);
        b.whole("androidEmulatorCache", android, "Emulator caches", "Downloaded emulator artefacts",
                Glyph::Box, sdk + "/.temp", Safe);
    }
    // An emulator is a name.avd folder plus a name.ini file beside it, so this lists all entries
    // and not just folders. It is the one Risky category: the apps and data inside cannot be
    // downloaded again.
    b.items("avds", android, "Emulators (AVDs)", "Created Android emulators including their data",
            Glyph::Phone, h(".android/avd"), Risky);
    b.whole("androidCache", android, "Android SDK download cache",
            "~/.android/cache — installer downloads", Glyph::Box, h(".android/cache"), Safe);
    b.whole("androidBuildCache", android, "Android build cache", "~/.android/build-cache",
            Glyph::Box, h(".android/build-cache"), Safe);

    constexpr GroupKind java = GroupKind::Java;
    b.dirs("gradleCaches", java, "Gradle caches", "Downloaded dependencies and the build cache",
           Glyph::Box, h(".gradle/caches"), Safe);
    b.dirs("gradleDists", java, "Gradle distributions", "Gradle versions unpacked by the wrapper",
           Glyph::Cube, h(".gradle/wrapper/dists"), Safe);
    b.dirs("gradleDaemon", java, "Gradle daemon logs", "One log directory per Gradle version",
           Glyph::Doc, h(".gradle/daemon"), Safe);
    // The first level is the start of the group id, such as org or com, so one item spans many
    // libraries. Artefacts put here by mvn install may have no remote copy, hence Caution.
    b.dirs("mavenRepo", java, "Maven repository", "~/.m2 — downloaded Java dependencies",
           Glyph::Box, h(".m2/repository"), Caution);
    b.dirs("ivyCache", java, "Ivy cache", "~/.ivy2 — Scala and SBT dependencies", Glyph::Box,
           h(".ivy2/cache"), Safe);
    b.whole("coursierCache", java, "Coursier cache", "SBT and Scala CLI artefact cache", Glyph::Box,
            cache + "/coursier", Safe);
    b.dirs("sbtBoot", java, "SBT boot", "~/.sbt — bootstrapped SBT and Scala versions", Glyph::Cube,
           h(".sbt/boot"), Safe);

    constexpr GroupKind js = GroupKind::JavaScript;
    // Only the content cache is taken. The _logs folder beside it has its own category, npmLogs,
    // so neither path contains the other.
    b.whole("npmCache", js, "npm cache", "~/.npm/_cacache", Glyph::Box, h(".npm/_cacache"), Safe);
    b.whole("yarnCache", js, "Yarn cache", "Downloaded packages", Glyph::Box, cache + "/yarn",
            Safe);
    // pnpm keeps its store under the data home. Projects usually share its files through hard
    // links, and the space of a linked file comes back only when its last link is gone.
    b.whole("pnpmStore", js, "pnpm store", "Shared package store", Glyph::Box, data + "/pnpm/store",
            Safe);
    b.whole("nodeGyp", js, "node-gyp headers", "Node headers per version, for native modules",
            Glyph::Wrench, cache + "/node-gyp", Safe);
    b.whole("electronCache", js, "Electron downloads", "Electron binaries per version", Glyph::Cube,
            cache + "/electron", Safe);
    b.dirs("playwright", js, "Playwright browsers", "Browser builds downloaded for tests",
           Glyph::Box, cache + "/ms-playwright", Caution);
    b.dirs("puppeteer", js, "Puppeteer browsers", "Chromium builds downloaded for tests",
           Glyph::Box, cache + "/puppeteer", Caution);
    b.dirs("cypress", js, "Cypress binaries", "One Cypress build per version", Glyph::Box,
           cache + "/Cypress", Caution);
    b.whole("bowerCache", js, "Bower cache", "Legacy front-end package cache", Glyph::Box,
            cache + "/bower", Safe);
    b.whole("bunCache", js, "Bun cache", "Packages downloaded by bun install", Glyph::Box,
            h(".bun/install/cache"), Safe);
    b.whole("denoCache", js, "Deno cache", "Downloaded modules and compiled code", Glyph::Box,
            cache + "/deno", Safe);
    b.whole("yarnBerryCache", js, "Yarn (Berry) cache", "Package archives of Yarn 2 and later",
            Glyph::Box, h(".yarn/berry/cache"), Safe);
    b.dirs("typescriptCache", js, "TypeScript type cache",
           "Type definitions for the editor — one folder per version", Glyph::Code,
           cache + "/typescript", Safe);
    b.whole("electronBuilderCache", js, "electron-builder downloads",
            "Tools and runtimes fetched for packaging apps", Glyph::Cube,
            cache + "/electron-builder", Safe);
    b.whole("prismaEngines", js, "Prisma engines", "Query engine binaries per version",
            Glyph::Wrench, cache + "/prisma", Safe);
    // Global npm packages live inside the folder of their Node.js version and go with it.
    b.dirs("nvmVersions", js, "Node.js versions (nvm)",
           "One folder per installed Node.js (the newest is kept)", Glyph::Layers,
           h(".nvm/versions/node"), Caution, kKeepNewest);

    constexpr GroupKind py = GroupKind::Python;
    b.whole("pipCache", py, "pip cache", "Downloaded Python packages", Glyph::Snake, cache + "/pip",
            Safe);
    b.whole("poetryCache", py, "Poetry cache", "Poetry dependency cache", Glyph::Snake,
            cache + "/pypoetry", Safe);
    b.whole("uvCache", py, "uv cache", "uv package cache", Glyph::Snake, cache + "/uv", Safe);
    b.dirs("condaPkgs", py, "Conda packages", "Unpacked conda packages", Glyph::Box,
           h(".conda/pkgs"), Caution);
    // pyenv also installs things that are not plain releases here, such as 3.13-dev or miniconda3.
    // This is the one category that sets releases_first alongside keep_newest.
    b.dirs("pyenvVersions", py, "Python versions (pyenv)",
           "One folder per installed Python (the newest is kept)", Glyph::Layers,
           h(".pyenv/versions"), Caution, kKeepNewest, kReleasesFirst);
    b.whole("pipenvCache", py, "Pipenv cache", "Downloaded packages and resolver data",
            Glyph::Snake, cache + "/pipenv", Safe);
    b.whole("preCommitCache", py, "pre-commit environments",
            "Hook environments, set up again on the next commit", Glyph::Wrench,
            cache + "/pre-commit", Safe);
    // Each repository has its own folder, named like models--owner--name, so a single model can go
    // without the others.
    b.dirs("huggingFaceHub", py, "Hugging Face models and datasets",
           "One folder per model or dataset — downloaded again when needed", Glyph::Layers,
           cache + "/huggingface/hub", Caution);
    b.whole("torchHub", py, "PyTorch hub", "Downloaded models and their code", Glyph::Box,
            cache + "/torch/hub", Caution);

    constexpr GroupKind other = GroupKind::OtherLangs;
    // The items are cargo's own parts, namely index, cache and src, and not single crates.
    b.dirs("cargoRegistry", other, "Cargo registry", "Downloaded and unpacked crates", Glyph::Box,
           h(".cargo/registry"), Safe);
    b.dirs("cargoGit", other, "Cargo git checkouts", "Dependencies pulled straight from git",
           Glyph::Box, h(".cargo/git"), Safe);
    b.dirs("rustupToolchains", other, "Rust toolchains",
           "Installed toolchains (the newest is kept)", Glyph::Layers, h(".rustup/toolchains"),
           Caution, kKeepNewest);
    // Go marks the folders in this tree read-only, so removing their contents needs write
    // permission to be given back first.
    b.whole("goModCache", other, "Go module cache", "~/go/pkg/mod — downloaded modules", Glyph::Box,
            h("go/pkg/mod"), Caution);
    b.whole("goBuildCache", other, "Go build cache", "Compiled intermediates", Glyph::Cube,
            cache + "/go-build", Safe);
    b.whole("ccache", other, "ccache", "C/C++ compiler cache", Glyph::Cube, cache + "/ccache",
            Safe);
    // A machine that moved to a newer ccache can have both folders, so each is a category of its
    // own and appears only if it exists.
    b.whole("ccacheLegacy", other, "ccache (legacy path)", "~/.ccache from older ccache versions",
            Glyph::Cube, h(".ccache"), Safe);
    b.dirs("nugetPackages", other, ".NET NuGet packages", "~/.nuget — downloaded packages",
           Glyph::Box, h(".nuget/packages"), Caution);
    b.whole("composerCache", other, "Composer cache", "PHP dependency cache", Glyph::Box,
            cache + "/composer", Safe);
    // Stops at hosted because bin and global_packages next to it hold command-line tools the user
    // activated.
    b.whole("pubCache", other, "Dart and Flutter packages", "Downloaded packages (~/.pub-cache)",
            Glyph::Box, h(".pub-cache/hosted"), Safe);
    b.whole("zigCache", other, "Zig cache", "Compiled artefacts and fetched packages", Glyph::Cube,
            cache + "/zig", Safe);
    b.whole("sccache", other, "sccache", "Shared compiler cache", Glyph::Cube, cache + "/sccache",
            Safe);
    b.dirs("bazelCache", other, "Bazel outputs", "Output trees and the repository cache",
           Glyph::Cube, cache + "/bazel", Caution);
    b.whole("conanPackages", other, "Conan packages", "Built C and C++ packages (~/.conan2)",
            Glyph::Box, h(".conan2/p"), Caution);
    b.whole("vcpkgArchives", other, "vcpkg binary cache", "Built packages kept for reuse",
            Glyph::Box, cache + "/vcpkg/archives", Safe);
    b.whole("cabalPackages", other, "Cabal packages", "Downloaded Haskell packages", Glyph::Box,
            cache + "/cabal/packages", Safe);
    b.whole("stackSnapshots", other, "Stack snapshots", "Haskell packages built per snapshot",
            Glyph::Layers, h(".stack/snapshots"), Caution);
    b.whole("hexPackages", other, "Hex packages", "Downloaded Elixir and Erlang packages",
            Glyph::Box, h(".hex/packages"), Safe);
    // The only Safe category that still keeps the newest folder: Julia would rebuild it, but the
    // version in use would start slowly until then.
    b.dirs("juliaCompiled", other, "Julia precompiled code",
           "One folder per Julia version (the newest is kept)", Glyph::Gear, h(".julia/compiled"),
           Safe, kKeepNewest);
    b.whole("rustupDownloads", other, "rustup downloads", "Toolchain archives left after installs",
            Glyph::Box, h(".rustup/downloads"), Safe);

    // From here to testEnvs the categories share one path, the projects root, and differ in the
    // names they look for. Each list passed must also stand in kRecursiveNames.
    b.recursive("nodeModules", "node_modules",
                "Dependency folders in your projects — npm install restores them", Glyph::Folder,
                kNodeModules, Safe);
    b.recursive("buildDirs", "Build output", "build, out and target folders in your projects",
                Glyph::Cube, kBuildDirs, Safe);
    b.recursive("pycache", "__pycache__", "Compiled Python bytecode in your projects", Glyph::Snake,
                kPycache, Safe);
    // Packages installed by hand and never written to a requirements file are lost with the
    // folder, so this is Caution and not Safe.
    b.recursive("venvs", "Virtual environments",
                "venv and .venv folders — recreated from requirements", Glyph::Snake, kVenvs,
                Caution);
    // The .gradle in the home is a different thing, the global Gradle folder. That one is handled
    // in parts by gradleCaches, gradleDists and gradleDaemon, and its name is in recursive_skip().
    b.recursive("gradleProject", "Project Gradle caches", ".gradle folders inside your projects",
                Glyph::Box, kGradleProject, Safe);
    b.recursive("webBuildCaches", "Web framework caches",
                ".next, .nuxt, .svelte-kit, .turbo and other build caches", Glyph::Cube,
                kWebBuildCaches, Safe);
    b.recursive("ideBuildDirs", "CMake build folders of IDEs",
                "cmake-build-debug, cmake-build-release and the like", Glyph::Wrench, kIdeBuildDirs,
                Safe);
    b.recursive("testEnvs", "Test environments",
                ".tox and .nox folders — recreated by the next run", Glyph::Snake, kTestEnvs,
                Caution);
    // CACHEDIR.TAG is the common marker file by which a tool declares a folder to be a cache. This
    // picks up tools that have no entry of their own, and cover() excludes those that do.
    b.tagged("taggedCaches", "Other caches that mark themselves",
             "Folders their tool tagged with CACHEDIR.TAG", Glyph::Clock, cache, Safe);

    constexpr GroupKind logs = GroupKind::Logs;
    // The entries are files, so items() is used; dirs() would ask for folders only.
    b.items("npmLogs", logs, "npm logs", "~/.npm/_logs — one file per failed install", Glyph::Doc,
            h(".npm/_logs"), Safe);
    b.items("vscodeLogs", logs, "VS Code logs", "Logs of the editor and its extensions", Glyph::Doc,
            config + "/Code/logs", Safe);
    // The IDEs write their logs into their cache folder, one per product and version. The
    // JetBrains folder of the data home holds each version's plug-ins and the IDEs the Toolbox
    // installed: nothing there is a log, and deleting it uninstalls.
    b.subfolders("jetbrainsLogs", logs, "JetBrains logs", "Logs of the JetBrains IDEs", Glyph::Doc,
                 cache + "/JetBrains", "log", Safe);
    b.items("crashReports", logs, "Crash reports", "Crash dumps left by development tools",
            Glyph::Doc, h(".android/crashes"), Safe);
    // Stays after the last definition. A category added below this call would be missing from the
    // covered folders and could be offered twice.
    b.cover();
    // `out` is a member and not a local variable, so without std::move the whole vector would be
    // copied.
    return std::move(b.out);
}

}  // namespace

// Rebuilds only when the projects root differs from the one last built for. If there is no home
// the root is "", which still differs from the starting value "\x01", so the first call builds an
// empty list and later calls reuse it.
const std::vector<CategoryDef>& all() {
    const std::string root = projects_root();
    if (root != built_for) return refresh();
    return cached;
}

const std::vector<CategoryDef>& refresh() {
    // Assigned before built_for on purpose of order: should build() throw, the old root stays
    // recorded and the next all() with a new root tries again.
    cached = build(false);
    built_for = projects_root();
    return cached;
}

// Returns a fresh copy and leaves the cached catalogue alone. Use it for facts about categories,
// such as titles, since its folders may not exist.
std::vector<CategoryDef> table() {
    return build(true);
}

size_t kind_count() {
    // Counted once per run. The number does not depend on the machine, because with `every` set
    // neither missing folders nor a missing SDK removes a definition.
    static const size_t n = build(true).size();
    return n;
}

std::string projects_root() {
    return g_projects_root.empty() ? real_home() : g_projects_root;
}

// Nothing is rebuilt here; the next all() notices the changed root and does it. An empty path goes
// back to the real home. The path is not checked, and if it is no folder the recursive categories
// drop out of the next build.
void set_projects_root(const std::string& path) {
    g_projects_root = path;
}

std::string config_base() {
    // The home is tested first, so without one the answer is empty even when XDG_CONFIG_HOME is
    // set, although config_home() alone would return that value.
    return real_home().empty() ? std::string() : config_home();
}

// Bare folder names, not paths. Many are tool folders in the home that other categories already
// cover piece by piece, such as .cargo and .nvm; others hold personal files, such as Pictures, or
// version control data, such as .git.
const std::vector<std::string>& recursive_skip() {
    static const std::vector<std::string> list = {
        ".cache",   ".local",  ".config",   ".var",   "snap",    ".steam", ".wine",
        ".gradle",  ".m2",     ".npm",      ".cargo", ".rustup", ".nuget", ".ivy2",
        ".android", "Android", "go",        ".git",   ".svn",    ".Trash", "Music",
        "Pictures", "Videos",  "Downloads", ".nvm",   ".pyenv",  ".bun",   ".pub-cache",
        ".conan2",  ".stack",  ".hex",      ".julia", ".yarn"};
    return list;
}

// Flattens the lists in kRecursiveNames into one, made on the first call and kept for the rest of
// the run. It does not depend on which categories were added, so a name stays claimed even while
// the catalogue is empty.
const std::vector<std::string>& recursive_claimed() {
    static const std::vector<std::string> list = [] {
        std::vector<std::string> names;
        for (const auto* group : kRecursiveNames) {
            for (const std::string& n : *group) {
                bool seen = false;
                for (const std::string& m : names)
                    seen = seen || m == n;
                // Keeps the first occurrence and the order of the lists. At present no name is in
                // two lists, so all 24 pass; the check matters once two categories share one.
                if (!seen) names.push_back(n);
            }
        }
        return names;
    }();
    return list;
}

}  // namespace catalog
