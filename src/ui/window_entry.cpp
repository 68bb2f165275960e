#include "app.h"

// The window module's entry, looked up by name by the program once it knows that it opens the
// window: one App for the whole run, on this stack.
extern "C" __attribute__((visibility("default"))) int dustwren_window_main(int argc, char** argv) {
    App app;
    return app.run(argc, argv);
}
