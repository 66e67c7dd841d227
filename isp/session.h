// The state of one run, created by main and handed to every procedure: the
// port, the programming session on it, the part and what the run found.
#pragma once
#include <string>

#include "chips/chips.h"
#include "isp/progress.h"
#include "port/cable.h"
#include "port/lines.h"

// What the chip holds of the programming session, apart from the port below
// it: entering programming mode clears both.
struct isp_session {
    // A command left RESET high, so the chip is out of programming mode and
    // must be brought back before the next instruction.
    bool released = false;
    // The Load Extended Address byte last sent since programming mode was
    // entered, which clears the chip's; -1 when none was.
    int extended_sent = -1;
};

struct run_state {
    port lpt;
    isp_session session;
    // The current part; main sets it before the first command runs.
    const chip_desc *part = nullptr;
    // The part the signature named, or nullptr; a forced type does not change it.
    const chip_desc *detected = nullptr;
    // TOLMEKO_ALLOW_ISP_LOCKOUT=1: fuse writes that end serial programming
    // are carried out.
    bool allow_isp_lockout = false;
    // TOLMEKO_CABLE: the cable on the port, whose texts the run prints.
    const cable_row *cable = &default_cable();
    // TOLMEKO_HOLD_RESET=1: the run ends with the target held in reset
    // rather than running.
    bool hold_reset = false;
    // TOLMEKO_READ_TWICE=1: read-outs read each block until two reads agree.
    bool read_twice = false;
    // A write did not read back as written; the run then ends with
    // exit_not_verified.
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
