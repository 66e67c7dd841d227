// The file a read-out is writing, kept so that a lost chip can abandon it.
#include "isp/dump.h"

#include <cstdlib>

#include "cli/status.h"

static FILE *dump_stream = nullptr;
static const char *dump_path = nullptr;

FILE *open_dump(const char *path) {
    dump_stream = fopen(path, "wb");
    dump_path = path;
    return dump_stream;
}

bool close_dump() {
    FILE *f = dump_stream;
    dump_stream = nullptr;
    return f && fclose(f) == 0;
}

void dump_failed(const char *operation) {
    printf("%s: Err writing out_file: %s\n", operation, dump_path);
    exit(exit_failure);
}

void abandon_dump() {
    if (!dump_stream) return;
    fclose(dump_stream); // an open file cannot be removed on Windows
    dump_stream = nullptr;
    if (remove(dump_path) == 0)
        printf("Incomplete out_file removed: %s\n", dump_path);
    else
        printf("out_file is incomplete: %s\n", dump_path);
}
