// Programming Enable, the start-up sequence, and Chip Erase.
#pragma once
#include <cstdint>

int32_t prog_enable();
// Returns only with the chip in programming mode; otherwise ends the process with status.
void start_seq(int32_t status);
void chip_erase();

// One four-byte instruction; returns the byte received during the fourth
// exchange. Brings the chip back into programming mode first when a previous
// command released it.
int send_instruction(int b1, int b2, int b3, int b4);
