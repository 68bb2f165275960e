#pragma once

#include <ctime>
#include <string>

// One listed item of a category, as a listing found it. A plain value, copied freely.
struct ScannedInfo {
    std::string path;     // display path, the item's identity
    std::string name;     // label of the row
    std::string detail;   // second line: where the item lies
    time_t modified = 0;  // the item's own modification time (links not followed)
    // The folder (display path) whose keep marker keeps the item, at or above it; empty for none.
    std::string keep_marker{};
    // The highest folder above the item (display path) from which the listing read every folder
    // down to the item's parent, and so already knows whether any holds the marker; empty when
    // it read none of them whole.
    std::string read_from{};
};
