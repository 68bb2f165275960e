/*
 * Answers errors, help, version and report requests on the terminal and returns; otherwise the
 * window module runs with the remaining arguments.
 */
#include <clocale>
#include <cstdio>

#include "build_info.h"
#include "command_line.h"
#include "crash_handler.h"
#include "window_module.h"

int main(int argc, char** argv) {
    // Before anything else, so that even a crash during start-up leaves its report.
    CrashHandler::install();
    std::setlocale(LC_ALL, "");
    // Must follow the LC_ALL call, which would reset it; numbers keep a decimal point in every
    // locale.
    std::setlocale(LC_NUMERIC, "C");

    command_line::Options o = command_line::parse(argc, argv);
    if (!o.error.empty()) {
        std::fprintf(stderr, "%s\n", o.error.c_str());
        return 2;
    }
    if (o.help) {
        std::fputs(command_line::usage(), stdout);
        return 0;
    }
    if (o.version) {
        std::printf("dustwren %s (build %s)\n", build_info::kVersion, build_info::kBuild);
        return 0;
    }
    if (o.report) return command_line::run_report(o);

    // The count leaves out the last element of rest, so an empty rest would pass -1.
    return window_module::run(static_cast<int>(o.rest.size()) - 1, o.rest.data());
}
