/*
 * Fills the part of a Snapshot that does not come from the scanned model; each call reads its
 * sources afresh and overwrites those fields only.
 */
#include "snapshot.h"

#include <cstdlib>
#include <ctime>

#include "catalog.h"
#include "settings.h"

namespace snapshot {

namespace {

// The variable's value when it is set and not empty, else "".
std::string env_text(const char* name) {
    const char* v = std::getenv(name);
    // getenv gives null for an unset variable, and a std::string must not be built from null, so
    // the test comes first.
    return v != nullptr ? std::string(v) : std::string();
}

}  // namespace

void read_environment(Snapshot& s) {
    s.theme = SettingsStore::instance().get().theme;
    s.projects_root = catalog::projects_root();
    s.kept = SettingsStore::instance().get().kept;
    s.language = I18n::instance().language();
    s.languages = I18n::available();
    s.in_snap = std::getenv("SNAP") != nullptr;
    s.snap_version = env_text("SNAP_VERSION");
    s.snap_revision = env_text("SNAP_REVISION");
    s.now = static_cast<int64_t>(std::time(nullptr));
    s.stale_days = SettingsStore::instance().get().stale_days;
}

}  // namespace snapshot
