// Waits after self-timed writes: the datasheet's time on the port's clock,
// cut short only by an answer that shows the write is over.
#include "isp/waits.h"

#include <algorithm>

#include "isp/enable.h"
#include "isp/session.h"

write_times part_times(const run_state &run) {
    if (run.part) return run.part->times;
    write_times longest{};
    for (const chip_desc &row : chip_table()) {
        longest.flash_us = std::max(longest.flash_us, row.times.flash_us);
        longest.eeprom_us = std::max(longest.eeprom_us, row.times.eeprom_us);
        longest.erase_us = std::max(longest.erase_us, row.times.erase_us);
        longest.fuse_us = std::max(longest.fuse_us, row.times.fuse_us);
    }
    return longest;
}

uint64_t done_after(run_state &run, uint32_t us) {
    return port_now(run.lpt) + uint64_t{us} * 1000;
}

// Bit 0 of the answer is set while a write runs.
void wait_ready(run_state &run, uint64_t done) {
    if (run.part && run.part->rdy_bsy)
        while (port_now(run.lpt) < done)
            if (!(send_instruction(run, 0xF0, 0x00, 0x00, 0x00) & 1)) return;
    port_wait_until(run.lpt, done);
}

int read_back(run_state &run, uint64_t done, uint32_t addr, int value,
              int (*read)(run_state &, uint32_t)) {
    for (;;) {
        const bool last = port_now(run.lpt) >= done;
        const int back = read(run, addr);
        if (back == value || last) return back;
    }
}
