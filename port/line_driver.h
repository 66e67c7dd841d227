// The interface below the seam of lines (port/lines.h): what every kind of
// programming hardware implements.
#pragma once
#include <cstdint>
#include <string>

// The lines the programmer drives, each a bit of a line set. Levels are the
// ones at the target's pins: 1 is high.
enum line_id : uint8_t { reset_line, sck_line, mosi_line, line_count };
using line_set = uint8_t;
constexpr line_set line_bit(line_id l) {
    return static_cast<line_set>(1u << l);
}

// What a driver's own test of its wiring found.
enum class cable_check : uint8_t {
    found,      // the loopbacks answer
    absent,     // no cable answers
    unpowered,  // the cable answers, the target side does not
    untestable, // nothing to test: programming mode will tell
};

// One implementation per kind of hardware. A change of several lines is one
// access where the hardware allows it.
struct line_driver {
    virtual ~line_driver() = default;
    // Drives every line of `lines` to its level in `levels`.
    virtual void put(line_set lines, line_set levels) = 0;
    // MISO's level at the target: 1 is high.
    virtual bool miso() = 0;
    // Monotonic time in nanoseconds, and a wait on that clock with the lines
    // as they are.
    virtual uint64_t now_ns() = 0;
    virtual void wait_ns(uint64_t ns) = 0;
    // The step the clock moves in (see port_backend::clock_tick_ns).
    virtual uint64_t clock_tick_ns() { return 0; }
    // Before the first programming line changes: the cable's own test, which
    // also powers it and enables its buffers where it has them.
    virtual cable_check start() = 0;
    // When start() found nothing to test: one line saying what the lines are,
    // printed in place of the cable test's.
    virtual std::string about() const { return {}; }
    // What finish() could not do, as one line ending in a line feed (the
    // simulated chip or its trace not saved); empty when it all went well.
    std::string close_fault;
    // At every end of a run: the lines let go so the target runs (RESET kept
    // low when `hold_reset`), then the hardware is given back. Called once.
    virtual void finish(bool hold_reset) = 0;
};
