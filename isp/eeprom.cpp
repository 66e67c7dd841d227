// EEPROM programming and read-out (placeholder until the EEPROM procedures land).
#include "isp/eeprom.h"

int read_dm(uint32_t) { return 0xFF; }
int write_dm(uint32_t, int data) { return data; }
void program_dm(const char *) {}
void dump_dm(const char *) {}
