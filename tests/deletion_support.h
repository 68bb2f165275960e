#pragma once

// Helpers shared by the deletion guard and permanent deletion tests.

#include <cstdlib>
#include <filesystem>
#include <string>

#include "deletion_guard.h"
#include "test_support.h"

namespace deletion_support {

inline constexpr const char* kSystem = "Protected system location";
inline constexpr const char* kOtherHome = "Another user's home directory";
inline constexpr const char* kReadOnly = "Read-only location";
inline constexpr const char* kNoAccess = "No access from inside this app";
inline constexpr const char* kNotDeleted = "The item could not be deleted";
inline constexpr const char* kNoAnswer = "The folder did not answer in time";
// The exit status of a child that could not set up its case (a kernel without namespaces).
inline constexpr int kSkipped = 77;

inline std::string canonical(const std::string& p) {
    char* r = ::realpath(p.c_str(), nullptr);
    std::string out = r ? r : p;
    std::free(r);
    return out;
}

inline void mkdirs(const std::string& p) {
    std::filesystem::create_directories(p);
}

// The tests need a temporary folder that the guard lets go. TMPDIR inside a system tree
// (/dev/shm, /run/user/...) is refused, rightly, and every case would fail for that one reason.
inline bool deletable(const std::string& root) {
    return test_support::in_child([&] {
               ::unsetenv("SNAP");
               ::setenv("HOME", (root + "/home").c_str(), 1);
               return deletion_guard::is_protected(root + "/probe") ? 1 : 0;
           }) == 0;
}

// Sets the environment of a child that runs outside any sandbox with the given home.
inline void use_home(const std::string& home) {
    ::unsetenv("SNAP_REAL_HOME");
    ::unsetenv("SNAP");
    ::unsetenv("SNAP_NAME");
    ::setenv("HOME", home.c_str(), 1);
}

}  // namespace deletion_support

#define DELETABLE_ROOT(var, tmp)                                       \
    const std::string var = deletion_support::canonical((tmp).path()); \
    if (!deletion_support::deletable(var))                             \
    FAIL() << "the temporary folder " << var                           \
           << " lies in a protected system location; set TMPDIR to a folder elsewhere"
