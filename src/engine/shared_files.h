#pragma once

#include <cstdint>
#include <memory>
#include <vector>

// What a measurement keeps of the files with several hard links, so that the model can combine
// the measurements of several items without the scanner. Plain values.
namespace scanner {

// A file with more than one hard link of which a measurement met some links but not all: what
// it takes to combine it with the measurements of other paths, whose links together may be all
// of them. Plain value.
struct SharedFile {
    uint64_t dev = 0;
    uint64_t ino = 0;
    uint64_t nlink = 0;  // the links the file has, as its status said when it was met
    uint64_t seen = 0;   // the links of it the measurement met on the path's own file system
    int64_t bytes = 0;   // its allocated bytes, 512 x blocks
};

// The shared files of one measurement, in no particular order; one list for every copy of an item.
using SharedFiles = std::shared_ptr<const std::vector<SharedFile>>;

}  // namespace scanner
