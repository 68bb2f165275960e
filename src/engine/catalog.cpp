/*
 * Looks up titles, icons, colours and explanations for groups and safety levels in two constant
 * tables. Each public getter goes through group_row or safety_row, which turn the enumerator into
 * a row pointer or null, and supplies its own fallback for null.
 */
#include "catalog.h"

#include "theme.h"

namespace catalog {

namespace {

struct GroupRow {
    const char* title;
    Glyph glyph;
    const char* color;
};

// Indexed by GroupKind's value, so row order must follow the enumeration and every value below
// _Count needs a row: Logs = 7 reads the eighth.
constexpr GroupRow kGroups[] = {
    {"IDEs & editors", Glyph::Code, "#FF5B54"},
    {"Android", Glyph::Phone, "#FF8A2B"},
    {"Java & Gradle", Glyph::Cube, "#FFB020"},
    {"JavaScript & Node", Glyph::Box, "#FF3D91"},
    {"Python", Glyph::Snake, "#FF7EB0"},
    {"Rust, Go & others", Glyph::Gear, "#FF9C6B"},
    {"Your projects", Glyph::Folder, kAccentFromHex},
    {"Logs", Glyph::Doc, "#FFD93D"},
};

struct SafetyRow {
    const char* title;
    const char* explanation;
    const char* color;
};

constexpr SafetyRow kSafety[] = {
    {"Safe", "Recreated automatically on the next build or launch.", "#34A853"},
    {"Caution", "Recreated or downloaded again when needed — costs time, not data.", "#F5A623"},
    {"Risky", "May hold data that cannot be recreated.", kManualRedHex},
};

const GroupRow* group_row(GroupKind g) {
    const auto i = static_cast<int32_t>(g);
    // _Count (8) itself yields null, as does a negative value.
    return i >= 0 && i < static_cast<int32_t>(GroupKind::_Count) ? &kGroups[i] : nullptr;
}

const SafetyRow* safety_row(SafetyLevel s) {
    const auto i = static_cast<int32_t>(s);
    // The 3 is kSafety's row count; a new level needs both its row and a higher bound here.
    return i >= 0 && i < 3 ? &kSafety[i] : nullptr;
}

}  // namespace

const char* group_title(GroupKind g) {
    const GroupRow* r = group_row(g);
    return r ? r->title : "";
}

Glyph group_glyph(GroupKind g) {
    const GroupRow* r = group_row(g);
    return r ? r->glyph : Glyph::Box;
}

const char* group_color(GroupKind g) {
    const GroupRow* r = group_row(g);
    return r ? r->color : kAccentFromHex;
}

const char* safety_title(SafetyLevel s) {
    const SafetyRow* r = safety_row(s);
    return r ? r->title : "";
}

const char* safety_explanation(SafetyLevel s) {
    const SafetyRow* r = safety_row(s);
    return r ? r->explanation : "";
}

const char* safety_color(SafetyLevel s) {
    const SafetyRow* r = safety_row(s);
    return r ? r->color : "#888888";
}

}  // namespace catalog
