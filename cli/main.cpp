// The process entry: one run, whose result is the exit status.
#include "cli/run.h"

int main(int argc, char *argv[]) {
    return tolmeko_main(argc, argv);
}
