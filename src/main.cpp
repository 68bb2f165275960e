#include <clocale>

#include "app.h"

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    std::setlocale(LC_NUMERIC, "C");
    int result = 0;
    {
        App app;
        result = app.run(argc, argv);
    }
    return result;
}
