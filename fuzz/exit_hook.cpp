// The harness's side of exit_hook.h.
#include "fuzz/exit_hook.h"

#include <vector>

namespace {
std::vector<void (*)()> handlers;
}

void fuzz_exit(int status) {
    throw run_end{status};
}

int fuzz_atexit(void (*handler)()) {
    handlers.push_back(handler);
    return 0;
}

void fuzz_run_exit_handlers() {
    // A handler leaves the list before it is called, so one that throws is not run again and one
    // that registers another is followed by it.
    while (!handlers.empty()) {
        void (*h)() = handlers.back();
        handlers.pop_back();
        h();
    }
}
