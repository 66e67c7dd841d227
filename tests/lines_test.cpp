// The line driver, the byte exchange, the wait and the start-up sequence at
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
// that ends it, and MOSI never changes in a write that raises SCK.
void expect_sck_timing(const recording_port &port, uint64_t phase) {
    uint8_t data = port.data_before;
    uint64_t changed = 0;
    bool first = true;
    for (size_t i = 0; i < port.log.size(); ++i) {
        const port_access &a = port.log[i];
        if (a.kind != 'W' || a.port != 0x378) continue;
        if ((a.value ^ data) & 0x01) {
            if (!first) {
                ASSERT_GE(port.at_ns[i] - changed, phase) << "access " << i;
            }
            if (a.value & 0x01) {
                ASSERT_EQ((a.value ^ data) & 0x40, 0) << "access " << i;
            }
            changed = port.at_ns[i];
            first = false;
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
// the next bit's MOSI, and 1 us of wait.
TEST(lines, spi_byte_sends_msb_first_in_mode_0) {
    recording_run r;
    recording_port &port = r.port;
    spi_byte(r.lpt(), 0x1A5); // bits above 7 are never sent
    std::vector<port_access> expected = {{'W', 0x378, 0x40}};
    uint8_t shadow = 0x40;
    for (int bit = 7; bit >= 0; --bit) {
        expected.push_back({'W', 0x378, static_cast<uint8_t>(shadow | 1)});
        expected.push_back({'R', 0x379, 0x80});
        if (bit) shadow = ((0xA5 >> (bit - 1)) & 1) ? 0x40 : 0x00;
        expected.push_back({'W', 0x378, shadow});
    }
    EXPECT_EQ(port.log, expected);
    expect_sck_timing(port, 2000);
    // 4 us a bit: the last falling edge 7.5 bits after the first rising one.
    EXPECT_EQ(port.at_ns.back() - port.at_ns[1], 7 * 4000u + 2000);
}

TEST(lines, spi_byte_assembles_miso_first_bit_highest) {
    recording_run r;
    recording_port &port = r.port;
    port.status = [](const recording_port &) { return uint8_t{0x00}; }; // MISO high
    EXPECT_EQ(spi_byte(r.lpt(), 0x00), 0xFF);
    port.status = [](const recording_port &) { return uint8_t{0x80}; };
    EXPECT_EQ(spi_byte(r.lpt(), 0xFF), 0x00);
    int reads = 0;
    port.status = [&](const recording_port &) {
        return static_cast<uint8_t>(reads++ == 0 ? 0x00 : 0x80);
    };
    EXPECT_EQ(spi_byte(r.lpt(), 0x00), 0x80);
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
        spi_send(r.lpt(), 0xFF);
        size_t before = r.port.log.size();
        spi_send(r.lpt(), 0x00); // the first bit's MOSI in a write of its own
        EXPECT_EQ(r.port.log.size() - before, 1 + 8 * 2u);
        before = r.port.log.size();
        EXPECT_EQ(spi_byte(r.lpt(), 0x5A), 0x00);
        EXPECT_EQ(r.port.log.size() - before, 8 * 3u);
        expect_sck_timing(r.port, c.phase_ns);
        // No longer than the phases and the accesses in them need.
        const uint64_t bit = 2 * std::max(c.phase_ns, 2 * c.access_ns);
        EXPECT_LE(r.port.clock_ns, 3 * 8 * bit + c.access_ns);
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
        {"stuck high", [](const recording_port &) { return uint8_t{0x20}; }, false, 0x00, 2},
        {"stuck low", [](const recording_port &) { return uint8_t{0x00}; }, false, 0x80, 1},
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
