/*
 * Finds the shared module that holds the window and hands the process over to it. The running
 * executable's path is resolved first, the module's path is derived from its folder, and the entry
 * function found in the module receives the arguments. That function's return value becomes the
 * result of run().
 */
#include "window_module.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "module_path.h"

namespace window_module {
namespace {

std::string own_path() {
    std::string buf(4096, '\0');
    const ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size());
    // readlink() writes no terminator and cuts a long path silently, so a completely filled buffer
    // counts as failure; otherwise n is the exact length.
    if (n <= 0 || static_cast<size_t>(n) >= buf.size()) return {};
    buf.resize(static_cast<size_t>(n));
    return buf;
}

bool is_file(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

std::string path_for(const std::string& program_path) {
    const size_t slash = program_path.rfind('/');
    // "/opt/app/bin/prog" gives "/opt/app/bin"; a name without a slash gives ".".
    const std::string dir = slash == std::string::npos ? "." : program_path.substr(0, slash);
    const std::string beside = dir + "/" + module_path::kFileName;
    if (is_file(beside)) return beside;
    return dir + "/" + module_path::kFromBinary + "/" + module_path::kFileName;
}

int run(int argc, char** argv) {
    const std::string program = own_path();
    if (program.empty()) {
        std::fprintf(stderr, "dustwren: cannot find its own program file\n");
        return 1;
    }
    const std::string module = path_for(program);
    // Never closed: the toolkit it brings cannot be unloaded, and the process ends after the
    // window.
    void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        std::fprintf(stderr, "dustwren: cannot load the window: %s\n", ::dlerror());
        return 1;
    }
    using Entry = int (*)(int, char**);
    auto entry = reinterpret_cast<Entry>(::dlsym(handle, module_path::kEntry));
    if (entry == nullptr) {
        std::fprintf(stderr, "dustwren: %s has no window\n", module.c_str());
        return 1;
    }
    return entry(argc, argv);
}

}  // namespace window_module
