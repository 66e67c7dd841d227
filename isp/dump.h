// The file a read-out writes. While it is being written it is the one that a
// lost chip abandons, so that no file looks whole that is not.
#pragma once
#include <cstdio>

// Creates the file for raw bytes; nullptr when it cannot be created.
FILE *open_dump(const char *path);
// Closes it; false when what was written did not all reach the file.
bool close_dump();
// "OPERATION: Err writing out_file: PATH", and the run ends with status 1.
[[noreturn]] void dump_failed(const char *operation);
// Closes and removes a read-out cut short, saying so; nothing when none runs.
void abandon_dump();
