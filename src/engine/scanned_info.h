#pragma once

#include <ctime>
#include <string>

// One listed item of a category, as a listing found it. A plain value, copied freely.
struct ScannedInfo {
    std::string path;     // display path, the item's identity
    std::string name;     // label of the row
    std::string detail;   // second line: where the item lies
    time_t modified = 0;  // the item's own modification time (links not followed)
};
