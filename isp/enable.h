// The programming session over the port: Programming Enable and the
// start-up sequence, leaving programming mode, the one path every other
// instruction takes, the extended address byte, and Chip Erase.
#pragma once
#include <cstdint>

struct run_state;

int prog_enable(run_state &run);
// Returns only with the chip in programming mode; otherwise throws with status.
void start_seq(run_state &run, int status);
void chip_erase(run_state &run);

// What an instruction reads of MISO: the answer in byte 4 (with a glance at
// the echo), the whole echo of bytes 1 and 2 where an instruction changes the
// chip, or nothing, for a page load that a later check covers.
enum class reply : uint8_t { answer, echo, none };

// One four-byte instruction; returns the byte received during the fourth
// exchange when the answer is wanted, else 0. Brings the chip back into
// programming mode first when a previous command released it, and ends the
// run when the chip does not echo it.
int send_instruction(run_state &run, int b1, int b2, int b3, int b4, reply wanted = reply::answer);

// Lets the chip run its program: RESET high. The next instruction enters
// programming mode anew.
void leave_programming(run_state &run);

// Sends Load Extended Address Byte for this word address when the part needs
// one and the chip does not hold it already.
void load_extended_address(run_state &run, uint32_t word_addr);
