// Fuse and lock bytes (placeholder until the fuse procedures land).
#include "isp/fuses.h"

void write_lock(uint32_t) {}
int read_lock() { return 0xFF; }
void write_fuse(uint32_t, uint32_t) {}
int read_fuse(uint32_t) { return 0xFF; }
