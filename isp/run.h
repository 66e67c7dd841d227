// The state of one run, created by main and handed to every procedure.
#pragma once
#include <string>

#include "chips/chips.h"
#include "isp/progress.h"
#include "port/lines.h"

struct run_state {
    port lpt;
    // The current part; main sets it before the first command runs.
    const chip_desc *part = nullptr;
    // A command left RESET high, so the chip is out of programming mode and
    // must be brought back before the next instruction.
    bool released = false;
    // The Load Extended Address byte last sent since programming mode was
    // entered, which clears the chip's; -1 when none was.
    int extended_sent = -1;
    // TOLMEKO_ALLOW_ISP_LOCKOUT=1: fuse writes that end serial programming
    // are carried out.
    bool allow_isp_lockout = false;
    // TOLMEKO_HOLD_RESET=1: the run ends with the target held in reset
    // rather than running.
    bool hold_reset = false;
    // A programming command's writes did not all verify or its image was
    // refused part way; the run then ends with exit_not_verified.
    bool write_failed = false;
    // What a read-out cut short had to say when its file went; main prints it
    // after the text of the error that cut it short.
    std::string dump_note;
    // The progress line of the long commands, on a terminal only.
    progress_line progress;
    // The target's clock, which sets the least SCK phase.
    uint32_t target_hz = default_target_hz;

    const chip_desc &chip() const { return *part; }
    void set_target_hz(uint32_t hz) {
        target_hz = hz;
        lpt.sck_phase = sck_phase_ns(hz);
    }
};
