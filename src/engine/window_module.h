#pragma once

#include <string>

// The window lives in a module of its own that only the window's road loads, so the report on the
// command line and --help start without the toolkit.
namespace window_module {

// The module file the program `program_path` (its own resolved path) loads: beside it when that
// file exists (the build tree), otherwise at the installed place relative to its folder. Never
// taken from the environment, so nothing outside the installation can put code in the process.
std::string path_for(const std::string& program_path);

// Loads the module and runs the window with `argc`/`argv` (the arguments the toolkit may read,
// argv[0] first); returns its exit status. When the module cannot be loaded, prints one line to
// standard error and returns 1. Main thread only, once per process.
int run(int argc, char** argv);

}  // namespace window_module
