#include "walk.h"

namespace scanner {

bool DirStack::split(DirReader& out) {
    DirReader* shallowest = nullptr;  // the first with a folder left
    DirReader* most = nullptr;        // the one with the most entries left
    size_t folders = 0, most_entries = 0;
    for (int k = m_first_open; k < m_depth; ++k) {
        DirReader& r = m_levels[k]->reader;
        keep_buffer(r.load_rest());
        const DirReader::Left left = r.left();
        if (left.folders > 0 && !shallowest) shallowest = &r;
        folders += left.folders;
        if (left.entries > most_entries) {
            most = &r;
            most_entries = left.entries;
        }
    }
    // A walk left with files alone would soon ask for work itself; on a chain of single folders
    // the last one would only go back and forth.
    if (folders >= 2) return shallowest->split(out);
    return most && most_entries >= kWorthSplitting && most->split(out);
}

void DirStack::pop() {
    const int t = m_depth - 1;
    if (t > 0 && t == m_first_open) {
        // The level above is parked: reopen it from the finished folder, which is still open, and
        // make sure it is the folder that was parked. A folder of the chain moved elsewhere since
        // would otherwise make the walk read a place that is not below the measured path.
        Level& above = *m_levels[t - 1];
        UniqueFd up(openat_retry(top().fd(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        FolderId found;
        if (!up || !above.identified || !identify(up.get(), found) || !found.same_as(above.id)) {
            clear();
            return;
        }
        above.reader.resume(std::move(up));
        --m_first_open;
    }
    --m_depth;
    close_level(m_depth);
}

}  // namespace scanner
