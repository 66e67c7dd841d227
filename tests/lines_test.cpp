// The line driver, the byte exchange and the start-up sequence at the level of
// single register accesses.
#include <gtest/gtest.h>

#include "core/status.h"
#include "isp/enable.h"
#include "port/lines.h"
#include "support/recording_port.h"

namespace {
std::vector<port_access> writes_of(const std::vector<port_access> &log) {
    std::vector<port_access> w;
    for (const port_access &a : log)
        if (a.kind == 'W') w.push_back(a);
    return w;
}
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

TEST(lines, port_delay_reads_the_status_register_count_times) {
    recording_run r;
    recording_port &port = r.port;
    port_delay(r.lpt(), 0);
    EXPECT_TRUE(port.log.empty());
    port_delay(r.lpt(), 3);
    ASSERT_EQ(port.log.size(), 3u);
    for (const port_access &a : port.log) EXPECT_EQ(a, (port_access{'R', 0x379, 0x80}));
}

TEST(lines, spi_byte_sends_msb_first_in_mode_0) {
    recording_run r;
    recording_port &port = r.port;
    spi_byte(r.lpt(), 0x1A5); // bits above 7 are never sent
    std::vector<port_access> expected;
    uint8_t shadow = 0;
    for (int bit = 7; bit >= 0; --bit) {
        shadow = static_cast<uint8_t>(((0xA5 >> bit) & 1) ? shadow | 0x40 : shadow & ~0x40);
        expected.push_back({'W', 0x378, shadow});
        expected.push_back({'W', 0x378, static_cast<uint8_t>(shadow | 1)});
        expected.push_back({'R', 0x379, 0x80});
        expected.push_back({'W', 0x378, shadow});
    }
    EXPECT_EQ(port.log, expected);
}

TEST(lines, spi_byte_assembles_miso_first_bit_highest) {
    recording_run r;
    recording_port &port = r.port;
    port.status = [](uint8_t) { return uint8_t{0x00}; }; // busy bit clear: MISO high
    EXPECT_EQ(spi_byte(r.lpt(), 0x00), 0xFF);
    port.status = [](uint8_t) { return uint8_t{0x80}; };
    EXPECT_EQ(spi_byte(r.lpt(), 0xFF), 0x00);
    int reads = 0;
    port.status = [&](uint8_t) { return static_cast<uint8_t>(reads++ == 0 ? 0x00 : 0x80); };
    EXPECT_EQ(spi_byte(r.lpt(), 0x00), 0x80);
}

struct cable_case {
    const char *name;
    std::function<uint8_t(uint8_t)> status;
    bool present;
    uint8_t data_left;
    size_t reads;
};

TEST(lines, cable_test_follows_the_loopback) {
    const cable_case cases[] = {
        {"follows bit 7", [](uint8_t d) { return uint8_t((d & 0x80) ? 0x20 : 0x00); }, true, 0x00,
         2},
        {"stuck high", [](uint8_t) { return uint8_t{0x20}; }, false, 0x00, 2},
        {"stuck low", [](uint8_t) { return uint8_t{0x00}; }, false, 0x80, 1},
    };
    for (const cable_case &c : cases) {
        SCOPED_TRACE(c.name);
        recording_run r;
        recording_port &port = r.port;
        port.status = c.status;
        EXPECT_EQ(cable_present(r.lpt()) != 0, c.present);
        EXPECT_EQ(port.log.front(), (port_access{'W', 0x37A, 0x02}));
        EXPECT_EQ(port.data, c.data_left);
        size_t reads = 0;
        for (const port_access &a : port.log) reads += a.kind == 'R';
        EXPECT_EQ(reads, c.reads);
        EXPECT_EQ(r.lpt().data, 0);
    }
    EXPECT_EQ(-1, [] {
        recording_run r;
        recording_port &port = r.port;
        port.status = [](uint8_t d) { return uint8_t((d & 0x80) ? 0x20 : 0x00); };
        return cable_present(r.lpt());
    }());
}

TEST(lines, start_seq_pulses_reset_once_before_the_first_attempt) {
    recording_run r;
    recording_port &port = r.port;
    r.lpt().data = 0x43; // lines left high by an earlier run
    // MISO answers 0x53 during the third byte of the first Programming Enable.
    int reads = 0;
    port.status = [&](uint8_t) {
        int bit = reads++ - 4096 - 16;
        const int answer = 0x53;
        bool high = bit >= 16 && bit < 24 && ((answer >> (23 - bit)) & 1);
        return uint8_t{high ? uint8_t{0x00} : uint8_t{0x80}};
    };
    start_seq(r.run, 2);
    std::vector<port_access> head(port.log.begin(), port.log.begin() + 5);
    std::vector<port_access> expected = {{'W', 0x378, 0x41},
                                         {'W', 0x378, 0x40},
                                         {'W', 0x378, 0x00},
                                         {'W', 0x378, 0x00},
                                         {'W', 0x378, 0x02}};
    EXPECT_EQ(head, expected);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(port.log[5 + i].kind, 'R');
    EXPECT_EQ(port.log[21], (port_access{'W', 0x378, 0x00}));
    for (int i = 0; i < 4096; ++i) ASSERT_EQ(port.log[22 + i].kind, 'R');
    // Exactly one Programming Enable, no SCK pulse after it.
    EXPECT_EQ(writes_of(port.log).size(), 6u + 4 * 24);
}

TEST(lines, start_seq_gives_up_after_65_attempts_and_64_resync_pulses) {
    // Answers 0x53 only in the attempt given; counts the SCK pulses.
    for (int succeed_at : {1, 2, 65}) {
        SCOPED_TRACE(succeed_at);
        recording_run r;
        recording_port &port = r.port;
        int reads = 0;
        port.status = [&](uint8_t) {
            // A failed attempt is followed by one signature read.
            int bit = reads++ - 4096 - 16;
            int attempt = bit / 64 + 1, in_attempt = bit % 64;
            bool high = bit >= 0 && attempt == succeed_at && in_attempt >= 16 && in_attempt < 24 &&
                        ((0x53 >> (23 - in_attempt)) & 1);
            return static_cast<uint8_t>(high ? 0x00 : 0x80);
        };
        start_seq(r.run, 2);
        int rising = 0;
        uint8_t last = 0;
        for (const port_access &a : port.log)
            if (a.kind == 'W' && a.port == 0x378) {
                rising += (a.value & 1) && !(last & 1);
                last = a.value;
            }
        EXPECT_EQ(rising, succeed_at * 32 + (succeed_at - 1) * 33);
    }
}

TEST(lines, start_seq_ends_the_run_with_the_status_it_is_given) {
    recording_run r;
    r.port.status = [](uint8_t) { return uint8_t{0x80}; };
    try {
        start_seq(r.run, 7);
        FAIL() << "start_seq returned";
    } catch (const run_error &e) {
        EXPECT_EQ(e.status, 7);
        EXPECT_EQ(e.text, "start_seq: Device programming interface not enabled (00)\n");
    }
}
