// --parts: the catalogue as a table, printed before the port is opened, so it
// needs no cable.
#pragma once

// True when the first argument is --parts.
bool wants_parts(int argc, const char *const argv[]);
// Every row: names, signature, memories, fuse bytes, and what it refuses.
void print_parts();
