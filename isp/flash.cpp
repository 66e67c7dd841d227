// Flash programming and read-out (placeholder until the flash procedures land).
#include "isp/flash.h"

int read_pm(uint32_t) { return 0xFF; }
int write_pm(uint32_t, int value) { return value; }
void program_pm(const char *) {}
void dump_pm(const char *) {}
