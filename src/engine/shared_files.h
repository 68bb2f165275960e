#pragma once

#include <cstddef>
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

// A hash of a file's identity for the tables that meet its links: the device mixed into the inode
// with a 64-bit multiplicative step; equality still compares both halves, so a shared hash value
// only costs a probe.
inline size_t file_key_hash(uint64_t dev, uint64_t ino) noexcept {
    uint64_t h = ino ^ (dev * 0x9E3779B97F4A7C15ull);
    h ^= h >> 29;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 32;
    return static_cast<size_t>(h);
}

// The shared files of one measurement, in no particular order; one list for every copy of an item.
using SharedFiles = std::shared_ptr<const std::vector<SharedFile>>;

}  // namespace scanner
