#include <clocale>

#include "app.h"
#include "crash_handler.h"

int main(int argc, char** argv) {
    // Before anything else, so that even a crash during start-up leaves its report.
    CrashHandler::install();
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    int result = 0;
    {
        App app;
        result = app.run(argc, argv);
    }
    return result;
}
