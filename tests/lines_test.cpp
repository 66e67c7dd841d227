// The line driver, the serial exchange, the wait and the start-up sequence at
// the level of single register accesses, timed on the recording port's clock.
#include <gtest/gtest.h>

#include "core/status.h"
#include "isp/enable.h"
#include "port/cable.h"
#include "port/lines.h"
#include "support/recording_port.h"
#include "support/sent_log.h"
#include "support/tool_run.h"

namespace {
// Every SCK level stands for `phase` from the write that set it to the write
// that ends it, MOSI never changes in a write that raises SCK, and a change of
// MOSI alone comes half a phase (a target cycle at least) before SCK rises.
void expect_sck_timing(const recording_port &port, uint64_t phase) {
    uint8_t data = port.data_before;
    uint64_t changed = 0, mosi_changed = 0;
    bool first = true, mosi_alone = false;
    for (size_t i = 0; i < port.log.size(); ++i) {
        const port_access &a = port.log[i];
        if (a.kind != 'W' || a.port != 0x378) continue;
        if ((a.value ^ data) & 0x01) {
            if (!first) {
                ASSERT_GE(port.at_ns[i] - changed, phase) << "access " << i;
            }
            if (a.value & 0x01) {
                ASSERT_EQ((a.value ^ data) & 0x40, 0) << "access " << i;
                if (mosi_alone) {
                    ASSERT_GE(port.at_ns[i] - mosi_changed, (phase + 1) / 2) << "access " << i;
                }
            }
            changed = port.at_ns[i];
            first = false;
            mosi_alone = false;
        } else if ((a.value ^ data) & 0x40) {
            mosi_changed = port.at_ns[i];
            mosi_alone = true;
        }
        data = a.value;
    }
}

// The default wait of a backend without a clock of its own.
struct polled_port : recording_port {
    void wait_ns(uint64_t ns) override { port_backend::wait_ns(ns); }
};
} // namespace

TEST(lines, each_change_keeps_the_other_lines_and_always_writes) {
    recording_run r;
    recording_port &port = r.port;
    set_mosi(r.lpt(), 1);
    set_sck(r.lpt(), 1);
    set_reset(r.lpt(), 0);
    set_sck(r.lpt(), 1);
    set_reset(r.lpt(), 2);
    set_reset(r.lpt(), -1);
    std::vector<port_access> expected = {{'W', 0x378, 0x40}, {'W', 0x378, 0x41},
                                         {'W', 0x378, 0x41}, {'W', 0x378, 0x41},
                                         {'W', 0x378, 0x43}, {'W', 0x378, 0x43}};
    EXPECT_EQ(port.log, expected);
}

TEST(lines, the_default_wait_reads_the_status_register_until_the_clock_has_passed) {
    for (uint64_t access : {50u, 1000u, 4000u}) {
        SCOPED_TRACE(access);
        run_state run;
        auto owned = std::make_unique<polled_port>();
        polled_port &port = *owned;
        run.lpt.driver = cable_lines(std::move(owned));
        port.access_ns = access;
        port_wait(run.lpt, 0);
        EXPECT_TRUE(port.log.empty());
        port_wait(run.lpt, 3500);
        EXPECT_GE(port.clock_ns, 3500u);
        EXPECT_LT(port.clock_ns, 3500u + access);
        for (const port_access &a : port.log) EXPECT_EQ(a, (port_access{'R', 0x379, 0x80}));
    }
}

// At 1 us per access and the default 1 MHz target each SCK phase is 2 us: a
// bit is the write raising SCK, the read of MISO, the write lowering SCK with
// the next bit's MOSI, and 1 us of wait. The last falling edge brings MOSI
// back to the first bit's level.
TEST(lines, spi_frame_sends_msb_first_in_mode_0) {
    recording_run r;
    recording_port &port = r.port;
    port.status = [](const recording_port &) { return uint8_t{0x80}; }; // MISO low
    const uint32_t out = 0xA53C0F81;
    spi_frame(r.lpt(), out, 0xFFFFFFFF);
    std::vector<port_access> expected = {{'W', 0x378, 0x40}};
    uint8_t shadow = 0x40;
    for (int bit = 31; bit >= 0; --bit) {
        expected.push_back({'W', 0x378, static_cast<uint8_t>(shadow | 1)});
        expected.push_back({'R', 0x379, 0x80});
        shadow = ((out >> (bit ? bit - 1 : 31)) & 1) ? 0x40 : 0x00;
        expected.push_back({'W', 0x378, shadow});
    }
    EXPECT_EQ(port.log, expected);
    expect_sck_timing(port, 2000);
    // 4 us a bit: the last falling edge 31.5 bits after the first rising one.
    EXPECT_EQ(port.at_ns.back() - port.at_ns[1], 31 * 4000u + 2000);
}

TEST(lines, spi_frame_assembles_miso_first_bit_highest) {
    recording_run r;
    recording_port &port = r.port;
    port.status = [](const recording_port &) { return uint8_t{0x00}; }; // MISO high
    EXPECT_EQ(spi_frame(r.lpt(), 0x00000000, 0xFFFFFFFF), 0xFFFFFFFFu);
    port.status = [](const recording_port &) { return uint8_t{0x80}; };
    EXPECT_EQ(spi_frame(r.lpt(), 0xFFFFFFFF, 0xFFFFFFFF), 0u);
    int reads = 0;
    port.status = [&](const recording_port &) {
        return static_cast<uint8_t>(reads++ == 0 ? 0x00 : 0x80);
    };
    EXPECT_EQ(spi_frame(r.lpt(), 0x00000000, 0xFFFFFFFF), 0x80000000u);
}

struct phase_case {
    uint64_t access_ns;
    uint32_t target_hz;
    uint64_t phase_ns;
};

// The phases follow the target clock whatever the port's speed; a bit is two
// writes, and a read only where MISO is wanted.
TEST(lines, sck_phases_last_two_target_cycles_three_from_12_mhz) {
    const phase_case cases[] = {
        {50, 128000, 15625},   {50, 1000000, 2000},   {50, 8000000, 250},   {50, 16000000, 188},
        {200, 16000000, 188},  {1000, 1000000, 2000}, {1000, 8000000, 250}, {4000, 128000, 15625},
        {4000, 16000000, 188}, {50, 12000000, 250},   {50, 11999999, 167},
    };
    for (const phase_case &c : cases) {
        SCOPED_TRACE(std::to_string(c.access_ns) + " ns, " + std::to_string(c.target_hz) + " Hz");
        EXPECT_EQ(sck_phase_ns(c.target_hz), c.phase_ns);
        recording_run r;
        r.run.set_target_hz(c.target_hz);
        EXPECT_EQ(r.run.target_hz, c.target_hz);
        r.port.access_ns = c.access_ns;
        spi_frame(r.lpt(), 0xFFFFFFFF, 0);
        size_t before = r.port.log.size();
        spi_frame(r.lpt(), 0x00000000, 0); // the first bit's MOSI in a write of its own
        EXPECT_EQ(r.port.log.size() - before, 1 + 32 * 2u);
        before = r.port.log.size();
        // The recording port's chip echoes bytes 1 and 2.
        EXPECT_EQ(spi_frame(r.lpt(), 0x5A5A5A5A, 0xFFFFFFFF), 0x005A5A00u);
        EXPECT_EQ(r.port.log.size() - before, 32 * 3u);
        expect_sck_timing(r.port, c.phase_ns);
        // No longer than the phases and the accesses in them need.
        const uint64_t bit = 2 * std::max(c.phase_ns, 2 * c.access_ns);
        EXPECT_LE(r.port.clock_ns, 3 * 32 * bit + c.access_ns);
    }
}

struct cable_case {
    const char *name;
    std::function<uint8_t(const recording_port &)> status;
    bool present;
    uint8_t data_left;
    size_t reads;
};

uint8_t loopback(const recording_port &p) {
    return (p.data & 0x80) ? 0x20 : 0x00;
}

TEST(lines, cable_test_follows_the_loopback) {
    const cable_case cases[] = {
        {"follows bit 7", loopback, true, 0x00, 2},
        // A failed test goes on to the 7-10 loopback, which tells no cable
        // from a target without power.
        {"stuck high", [](const recording_port &) { return uint8_t{0x20}; }, false, 0x20, 3},
        {"stuck low", [](const recording_port &) { return uint8_t{0x00}; }, false, 0x20, 2},
    };
    for (const cable_case &c : cases) {
        SCOPED_TRACE(c.name);
        recording_run r;
        recording_port &port = r.port;
        port.status = c.status;
        EXPECT_EQ(start_lines(r.lpt()) == cable_check::found, c.present);
        EXPECT_EQ(port.log.front(), (port_access{'W', 0x37A, 0x02}));
        EXPECT_EQ(port.data, c.data_left);
        size_t reads = 0;
        for (const port_access &a : port.log) reads += a.kind == 'R';
        EXPECT_EQ(reads, c.reads);
        // The loopback's drive is not one of the lines.
        set_mosi(r.lpt(), 1);
        EXPECT_EQ(port.log.back(), (port_access{'W', 0x378, 0x40}));
    }
}

// A card's ECP control register, where given, is put in PS/2 mode (its low
// bits kept) before the cable test and restored after the release.
TEST(lines, the_ecp_control_register_is_in_ps2_mode_for_the_run_only) {
    recording_run r;
    r.port.ecr = 0xD402;
    r.port.ecr_value = 0x74; // ECP mode
    r.port.status = loopback;
    EXPECT_EQ(start_lines(r.lpt()), cable_check::found);
    ASSERT_GT(r.port.log.size(), 3u);
    EXPECT_EQ(r.port.log[0], (port_access{'R', 0xD402, 0x74}));
    EXPECT_EQ(r.port.log[1], (port_access{'W', 0xD402, 0x34}));
    EXPECT_EQ(r.port.log[2], (port_access{'W', 0x37A, 0x02}));
    r.lpt().driver->finish(false); // as release_port does, with the port kept to look at
    const std::vector<port_access> end(r.port.log.end() - 2, r.port.log.end());
    EXPECT_EQ(end, (std::vector<port_access>{{'W', 0x37A, 0x00}, {'W', 0xD402, 0x74}}));
}

// MISO high during the given bits (counted from 0 at the first rising edge).
std::function<uint8_t(const recording_port &)> answers_53_in(int attempt_bits, int attempt) {
    return [=](const recording_port &p) {
        const int bit = static_cast<int>(p.rising) - 1;
        const int n = bit / attempt_bits + 1, in_attempt = bit % attempt_bits;
        const bool high = (p.data & 1) && bit >= 0 && n == attempt && in_attempt >= 16 &&
                          in_attempt < 24 && ((0x53 >> (23 - in_attempt)) & 1);
        return static_cast<uint8_t>(high ? 0x00 : 0x80);
    };
}

TEST(lines, start_seq_pulses_reset_once_then_waits_20_ms) {
    for (uint32_t hz : {128000u, 1000000u, 16000000u}) {
        SCOPED_TRACE(hz);
        recording_run r;
        recording_port &port = r.port;
        r.run.set_target_hz(hz);
        // Lines left high by an earlier run.
        set_reset(r.lpt(), 1);
        set_sck(r.lpt(), 1);
        set_mosi(r.lpt(), 1);
        port.log.clear();
        port.at_ns.clear();
        port.data_before = port.data;
        port.rising = 0;
        port.mosi_in = 0;
        port.status = answers_53_in(65, 1);
        start_seq(r.run, 2);
        std::vector<port_access> head(port.log.begin(), port.log.begin() + 6);
        std::vector<port_access> expected = {{'W', 0x378, 0x41}, {'W', 0x378, 0x40},
                                             {'W', 0x378, 0x00}, {'W', 0x378, 0x00},
                                             {'W', 0x378, 0x02}, {'W', 0x378, 0x00}};
        EXPECT_EQ(head, expected);
        // RESET high for at least two target clock cycles.
        EXPECT_GE(port.at_ns[5] - port.at_ns[4], 2 * 1000000000ull / hz);
        // Exactly one Programming Enable, at least 20 ms after RESET fell, and
        // no SCK pulse after it.
        const std::vector<sent_frame> frames = sent_frames(port);
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(frames[0].bytes, "AC 53 00 00");
        EXPECT_GE(frames[0].first_ns - port.at_ns[5], 20000000u);
        EXPECT_EQ(port.rising, 32u);
        expect_sck_timing(port, sck_phase_ns(hz));
    }
}

TEST(lines, start_seq_gives_up_after_65_attempts_and_64_resync_pulses) {
    // Answers 0x53 only in the attempt given; a failed attempt is followed by
    // one signature read and one SCK pulse.
    for (int succeed_at : {1, 2, 65}) {
        SCOPED_TRACE(succeed_at);
        recording_run r;
        r.port.status = answers_53_in(65, succeed_at);
        start_seq(r.run, 2);
        EXPECT_EQ(r.port.rising, succeed_at * 32u + (succeed_at - 1) * 33u);
        expect_sck_timing(r.port, 2000);
    }
}

// The hint follows what the bits read show: MISO at one level throughout, or
// answers that are not the echo; and the clock setting. Where nothing points
// at a cause, there is none.
TEST(lines, start_seq_hint_fits_what_miso_showed) {
    const auto low = [](const recording_port &) { return uint8_t{0x80}; };
    const auto high = [](const recording_port &) { return uint8_t{0x00}; };
    // The port inverts MISO: a changing bit pattern that is never 0x53.
    const auto noise = [](const recording_port &p) {
        return static_cast<uint8_t>(p.rising % 3 ? 0x80 : 0x00);
    };
    const std::string fast = "Hint: TOLMEKO_TARGET_HZ=8000000 is above the 1 MHz most parts run at "
                             "from the factory; a target clocked slower loses SCK edges: give its "
                             "clock, or unset it\n";
    const std::string low_set = "Hint: MISO stayed low at every bit read: check the cable's MISO "
                                "wire, and that the target runs at TOLMEKO_TARGET_HZ=500000 or "
                                "faster\n";
    struct hint_case {
        std::function<uint8_t(const recording_port &)> miso;
        uint32_t hz;
        std::string hint;
    };
    const hint_case cases[] = {
        {high, 1000000, miso_high_hint},
        {high, 8000000, miso_high_hint},
        {low, 1000000, miso_low_hint},
        {low, 500000, low_set},
        {low, 8000000, fast},
        {noise, 1000000, enable_hint},
        {noise, 500000, ""},
        {noise, 8000000, fast},
    };
    for (const hint_case &c : cases) {
        SCOPED_TRACE(c.hz);
        recording_run r;
        r.run.set_target_hz(c.hz);
        r.port.status = c.miso;
        try {
            start_seq(r.run, 2);
            FAIL() << "start_seq returned";
        } catch (const run_error &e) {
            const size_t line = e.text.find('\n') + 1;
            EXPECT_EQ(e.text.rfind("start_seq: Device programming interface not enabled (", 0), 0u);
            EXPECT_EQ(e.text.substr(line), c.hint);
        }
    }
}

TEST(lines, start_seq_ends_the_run_with_the_status_it_is_given) {
    recording_run r;
    r.port.status = [](const recording_port &) { return uint8_t{0x80}; };
    try {
        start_seq(r.run, 7);
        FAIL() << "start_seq returned";
    } catch (const run_error &e) {
        EXPECT_EQ(e.status, 7);
        EXPECT_EQ(e.text,
                  "start_seq: Device programming interface not enabled (00)\n" + miso_low_hint);
    }
}

namespace {
// Writes that change MOSI and leave SCK as it was.
size_t mosi_only_writes(const recording_port &port) {
    uint8_t data = port.data_before;
    size_t n = 0;
    for (const port_access &a : port.log) {
        if (a.kind != 'W' || a.port != 0x378) continue;
        n += ((a.value ^ data) & 0x41) == 0x40;
        data = a.value;
    }
    return n;
}
} // namespace

// Inside an instruction each bit's MOSI rides on the falling edge before it;
// the last leaves MOSI as the first bit was, so the next instruction that
// begins alike needs no write of its own. MISO is read only where asked.
TEST(lines, spi_frame_changes_mosi_with_the_falling_edges_and_reads_what_it_listens_to) {
    recording_run r;
    recording_port &port = r.port;
    port.status = echoing_status(0x5A);
    EXPECT_EQ(spi_frame(r.lpt(), 0xAC530000, 0x0000FF00), 0x5300u); // byte 3 echoes 0x53
    EXPECT_EQ(mosi_only_writes(port), 1u);                          // its first bit, 1
    EXPECT_EQ(port.data & 0x41, 0x40);
    EXPECT_EQ(spi_frame(r.lpt(), 0xA00001FF, 0x00F000FF), 0xA0005Au);
    EXPECT_EQ(mosi_only_writes(port), 1u); // began with 1 as well
    EXPECT_EQ(spi_frame(r.lpt(), 0x30000000, 0), 0u);
    EXPECT_EQ(mosi_only_writes(port), 2u); // began with 0
    EXPECT_EQ(port.data & 0x41, 0x00);
    const std::vector<sent_frame> frames = sent_frames(port);
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].bytes, "AC 53 00 00");
    EXPECT_EQ(frames[0].listened, 0x0000FF00u);
    EXPECT_EQ(frames[1].bytes, "A0 00 01 FF");
    EXPECT_EQ(frames[1].listened, 0x00F000FFu);
    EXPECT_EQ(frames[2].bytes, "30 00 00 00");
    EXPECT_EQ(frames[2].listened, 0u);
    expect_sck_timing(port, 2000);
}

struct bit_time_case {
    uint64_t access_ns;
    uint32_t target_hz;
    uint64_t bit_ns; // two phases, each the target's or one write, the longer
};

// The phases are counted, not read off the clock: however much a clock read
// costs, a bit takes what its phases and writes need and no more, and where
// a write outlasts the phase nothing waits. A measurement now and then (three
// clock reads) is all the clock adds.
TEST(lines, bits_take_their_phases_whatever_a_clock_read_costs) {
    const bit_time_case cases[] = {
        {1000, 1000000, 4000}, {1000, 8000000, 2000}, {4000, 1000000, 8000},
        {200, 8000000, 500},   {50, 1000000, 4000},   {200, 16000000, 400},
    };
    for (const bit_time_case &c : cases) {
        for (uint64_t clock_read : {0u, 50u, 500u}) {
            SCOPED_TRACE(std::to_string(c.access_ns) + " ns, " + std::to_string(c.target_hz) +
                         " Hz, clock read " + std::to_string(clock_read) + " ns");
            recording_run r;
            r.run.set_target_hz(c.target_hz);
            r.port.access_ns = c.access_ns;
            r.port.clock_read_ns = clock_read;
            for (uint32_t i = 0; i < 41; ++i) spi_frame(r.lpt(), 0x40000000 | i << 8 | i, 0);
            const std::vector<sent_frame> frames = sent_frames(r.port);
            ASSERT_EQ(frames.size(), 41u);
            // From the second frame on: the first took the first measurements.
            const uint64_t span = frames[40].last_ns - frames[1].first_ns;
            const uint64_t bits = 40 * 32 - 1;
            EXPECT_GE(span, bits * c.bit_ns);
            EXPECT_LE(span, bits * c.bit_ns + 3 * 3 * clock_read);
            expect_sck_timing(r.port, sck_phase_ns(c.target_hz));
        }
    }
}

// A clock that moves in 100 ns steps, as a Windows performance counter does,
// over accesses that do not last a whole number of them: an access may read a
// step longer than it took, yet every phase lasts its time on the true clock.
struct stepped_port : recording_port {
    uint64_t now_ns() override { return recording_port::now_ns() / 100 * 100; }
    uint64_t clock_tick_ns() override { return 100; }
};

TEST(lines, a_clock_that_moves_in_steps_keeps_every_phase) {
    for (uint64_t access : {95u, 150u, 260u, 990u}) {
        for (uint32_t hz : {1000000u, 8000000u}) {
            SCOPED_TRACE(std::to_string(access) + " ns, " + std::to_string(hz) + " Hz");
            run_state run;
            auto owned = std::make_unique<stepped_port>();
            stepped_port &port = *owned;
            run.lpt.driver = cable_lines(std::move(owned));
            run.set_target_hz(hz);
            port.access_ns = access;
            port.clock_read_ns = 20;
            for (uint32_t i = 0; i < 40; ++i) spi_frame(run.lpt, 0x40000000 | i << 8 | i, 0xFF);
            expect_sck_timing(port, sck_phase_ns(hz));
        }
    }
}

// A port measured slow and then quicker: the phases stretch again once the
// next measurement has seen it, within 1024 writes.
TEST(lines, a_port_that_gets_quicker_is_noticed) {
    recording_run r;
    r.port.access_ns = 4000; // outlasts the 2 us phase: nothing waits
    for (int i = 0; i < 20; ++i) spi_frame(r.lpt(), 0x48000000 | i, 0);
    r.port.access_ns = 1000;
    for (int i = 0; i < 17; ++i) spi_frame(r.lpt(), 0x48000000 | i, 0); // 1088 writes
    r.port.log.clear();
    r.port.at_ns.clear();
    r.port.data_before = r.port.data;
    for (int i = 0; i < 20; ++i) spi_frame(r.lpt(), 0x48000000 | i, 0x00FFFFFF);
    expect_sck_timing(r.port, 2000);
}

// After a long wait SCK may rise at once, but not right after a change of
// MOSI alone: the datasheets ask a target cycle of set-up.
TEST(lines, mosi_changed_alone_stands_before_sck_rises) {
    for (const bit_time_case &c : {bit_time_case{1000, 128000, 0}, bit_time_case{50, 1000000, 0},
                                   bit_time_case{4000, 1000000, 0}}) {
        SCOPED_TRACE(std::to_string(c.access_ns) + " ns, " + std::to_string(c.target_hz) + " Hz");
        recording_run r;
        r.run.set_target_hz(c.target_hz);
        r.port.access_ns = c.access_ns;
        for (uint32_t first : {0x80000000u, 0u, 0x80000000u}) {
            port_wait(r.lpt(), 1000000);
            spi_frame(r.lpt(), first | 0x5A, 0);
        }
        EXPECT_EQ(mosi_only_writes(r.port), 3u);
        expect_sck_timing(r.port, sck_phase_ns(c.target_hz));
    }
}
