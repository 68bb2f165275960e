#pragma once

#include <string>
#include <vector>

// The program's own command line: the options of the report, read before anything of the
// toolkit runs, and the report itself, which scans as the window does and prints what it found.
// Main thread, once per process.
namespace command_line {

// What the command line asks for. The toolkit's own options are left in `rest` for it.
struct Options {
    bool report = false;
    bool json = false;
    bool help = false;
    bool version = false;
    std::string language;  // empty: the one of the settings
    std::string projects;  // empty: the one of the settings
    std::vector<char*> rest;
    std::string error;  // the one line for a bad command line; empty when it is good
};

// Reads argv. The toolkit's own options are kept in `rest` for the window (and refused with
// --report); anything else unknown, a missing value, an unknown language or an option that goes
// only with --report leaves one line in `error`.
Options parse(int argc, char** argv);

// The usage text of --help.
const char* usage();

// Scans the home once, headless, and prints the text or JSON report to standard output, with a
// progress line on standard error while that is a terminal. Never starts the toolkit, never
// writes settings or the geometry, deletes nothing. 0 for a finished report; 1, after one line
// on standard error, for no home, an unreadable projects folder or a failed write.
int run_report(const Options& o);

}  // namespace command_line
