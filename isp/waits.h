// The waits after a self-timed write, held in time from the part's write
// times: a plain wait, Poll RDY/BSY where the part has it, or data polling.
#pragma once
#include <cstdint>

#include "chips/chips.h"

struct run_state;

// The part's write times; before the part is known, the longest of the table.
write_times part_times(const run_state &run);
// The port's clock `us` from now: when a write that ends now is done.
uint64_t done_after(run_state &run, uint32_t us);
// Returns once the clock reads `done`, or before on a part whose Poll RDY/BSY
// answers ready.
void wait_ready(run_state &run, uint64_t done);
// Reads a cell just written with `read` until it answers `value`; the last
// read starts once the clock has passed `done`. Returns the last answer.
int read_back(run_state &run, uint64_t done, uint32_t addr, int value,
              int (*read)(run_state &, uint32_t));
