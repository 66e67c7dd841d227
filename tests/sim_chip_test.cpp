// The simulated cable and chip driven through its port registers: cable
// states, getting in step, and every instruction group of the chip models.
#include "sim_wire.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

sim::chip make(const char *name) {
    return sim::fresh_chip(*sim::find_model(name));
}

sim::chip with(const char *name, const std::string &key, const std::string &value) {
    sim::chip c = make(name);
    std::string error;
    EXPECT_TRUE(sim::set_value(c, key, value, error)) << error;
    return c;
}

struct cable_case {
    const char *cable;
    bool loop_high, loop_low; // bit 5 with data bit 7 set / clear
    uint8_t reads;            // what bytes read back as
    bool chip_answers;
};

TEST(sim_cable, loopback_and_chip_follow_the_cable_state) {
    const cable_case cases[] = {
        {"ok", true, false, 0x00, true},
        {"absent", true, true, 0xFF, false},
        {"unpowered", false, false, 0x00, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.cable);
        sim::board b(with("ATMEGA16", "cable", c.cable));
        wire w{b};
        w.set(sim::loop_out_bit, true);
        EXPECT_EQ((b.read(sim::status_port) & sim::loop_in_bit) != 0, c.loop_high);
        w.set(sim::loop_out_bit, false);
        EXPECT_EQ((b.read(sim::status_port) & sim::loop_in_bit) != 0, c.loop_low);
        w.reset_pulse();
        auto r = w.frame(0xAC, 0x53, 0x00, 0x00);
        EXPECT_EQ(r[2] == 0x53, c.chip_answers);
        if (!c.chip_answers) {
            EXPECT_EQ(r[0], c.reads);
        }
        EXPECT_EQ(b.programming(), c.chip_answers);
    }
}

TEST(sim_enable, in_step_echo_and_nothing_before_it) {
    sim::board b(make("ATMEGA16"));
    wire w{b};
    w.reset_pulse();
    // Before Programming Enable every instruction is ignored.
    EXPECT_EQ(w.frame(0x30, 0x00, 0x00, 0x00), (std::array<uint8_t, 4>{0, 0, 0, 0}));
    w.frame(0xC0, 0x00, 0x01, 0x12);
    EXPECT_EQ((w.frame(0xAC, 0x53, 0x00, 0x00)), (std::array<uint8_t, 4>{0x00, 0xAC, 0x53, 0x00}));
    EXPECT_TRUE(b.programming());
    w.wait_us(20000);
    EXPECT_EQ(b.state().eeprom[1], 0xFF);
    EXPECT_EQ((w.frame(0x30, 0x00, 0x01, 0x00)), (std::array<uint8_t, 4>{0x00, 0x30, 0x00, 0x94}));
    // RESET high leaves programming mode; the chip no longer drives MISO.
    w.set(sim::reset_bit, true);
    EXPECT_FALSE(b.programming());
    EXPECT_EQ((w.frame(0xAC, 0x53, 0x00, 0x00)), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(b.programming());
    // A RESET pulse with SCK high does not arm the chip either.
    w.set(sim::reset_bit, true);
    w.set(sim::sck_bit, true);
    w.set(sim::reset_bit, false);
    w.set(sim::sck_bit, false);
    EXPECT_FALSE(w.enable());
    EXPECT_TRUE(w.start());
}

TEST(sim_enable, mosi_changed_with_the_rising_edge_is_not_seen) {
    sim::board b(make("ATMEGA16"));
    wire w{b};
    w.reset_pulse();
    // Each bit written together with SCK high: the chip samples the old MOSI.
    auto sloppy = [&](uint8_t v) {
        for (int i = 7; i >= 0; --i) {
            w.data = static_cast<uint8_t>((w.data & ~sim::mosi_bit) |
                                          (((v >> i) & 1) ? sim::mosi_bit : 0) | sim::sck_bit);
            b.write(sim::data_port, w.data);
            w.set(sim::sck_bit, false);
        }
    };
    for (uint8_t v : {0xAC, 0x53, 0x00, 0x00}) sloppy(v);
    EXPECT_FALSE(b.programming());
}

// With sync-offset=K the chip loses K bits after the RESET pulse, so a
// program sending 32 bits per attempt and one pulse between attempts is in
// step at attempt K+1.
TEST(sim_enable, sync_offset_needs_k_resync_pulses) {
    for (int k : {0, 1, 7, 8, 16, 24, 31}) {
        SCOPED_TRACE(k);
        sim::board b(with("ATMEGA16", "sync-offset", std::to_string(k)));
        wire w{b};
        w.reset_pulse();
        int attempt = 1;
        while (!w.enable() && attempt < 65) {
            w.pulse();
            ++attempt;
        }
        EXPECT_EQ(attempt, k + 1);
        EXPECT_TRUE(b.programming());
        EXPECT_EQ(w.ask(0x30, 0x00, 0x02), 0x03);
    }
}

TEST(sim_enable, sync_never_fails_every_attempt) {
    sim::board b(with("ATMEGA16", "sync", "never"));
    wire w{b};
    w.reset_pulse();
    for (int attempt = 0; attempt < 65; ++attempt) {
        EXPECT_FALSE(w.enable());
        w.pulse();
    }
    EXPECT_FALSE(b.programming());
}

// The AT90S1200 leaves MISO undriven until Programming Enable has arrived,
// then echoes as the others do; one stray SCK pulse puts it out of step.
TEST(sim_enable, at90s1200_answers_nothing_to_the_enable) {
    sim::board b(make("AT90S1200"));
    wire w{b};
    w.reset_pulse();
    EXPECT_EQ((w.frame(0xAC, 0x53, 0x00, 0x00)), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_TRUE(b.programming());
    EXPECT_EQ((w.frame(0x30, 0x00, 0x00, 0x00)), (std::array<uint8_t, 4>{0x00, 0x30, 0x00, 0x1E}));
    EXPECT_EQ((w.frame(0x30, 0x00, 0x01, 0x00)), (std::array<uint8_t, 4>{0x00, 0x30, 0x00, 0x90}));
    // One bit ahead, the echo still looks right but the chip read 18 00 00 00.
    w.pulse();
    EXPECT_EQ((w.frame(0x30, 0x00, 0x00, 0x00)), (std::array<uint8_t, 4>{0x00, 0x30, 0x00, 0x00}));
    // Retrying the enable does not bring it back in step; a RESET pulse does.
    w.enable();
    EXPECT_NE(w.ask(0x30, 0x00, 0x00), 0x1E);
    w.reset_pulse();
    EXPECT_EQ(w.frame(0xAC, 0x53, 0x00, 0x00)[2], 0xFF);
    EXPECT_EQ(w.ask(0x30, 0x00, 0x02), 0x01);
    // Out of step before the enable: it never drives MISO.
    w.reset_pulse();
    w.pulse();
    EXPECT_EQ((w.frame(0xAC, 0x53, 0x00, 0x00)), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_FALSE(b.programming());
    EXPECT_EQ((w.frame(0x30, 0x00, 0x00, 0x00)), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
}

TEST(sim_lock, at90s1200_both_lock_bits_hide_the_signature) {
    const std::pair<uint8_t, std::array<uint8_t, 3>> cases[] = {
        {0xFD, {0x1E, 0x90, 0x01}}, // LB1 only
        {0xF9, {0x00, 0x01, 0x02}}, // LB1 and LB2
    };
    for (const auto &[op, sig] : cases) {
        SCOPED_TRACE(op);
        sim::board b(make("AT90S1200"));
        wire w{b};
        ASSERT_TRUE(w.start());
        w.frame(0xAC, op, 0x00, 0x00);
        w.wait_us(9000);
        for (uint8_t n = 0; n < 3; ++n) EXPECT_EQ(w.ask(0x30, 0x00, n), sig[n]);
        w.frame(0xAC, 0x80, 0x00, 0x00);
        w.wait_us(9000);
        EXPECT_EQ(w.ask(0x30, 0x00, 0x00), 0x1E);
    }
}

struct signature_case {
    const char *name;
    uint8_t sig[3];
};

TEST(sim_models, every_model_reads_its_signature) {
    const signature_case cases[] = {
        {"AT90S2333", {0x1E, 0x91, 0x05}}, {"at90s4433", {0x1E, 0x92, 0x03}},
        {"AT90S8515", {0x1E, 0x93, 0x01}}, {"AT90S1200", {0x1E, 0x90, 0x01}},
        {"ATMEGA103", {0x1E, 0x01, 0x01}}, {"ATMEGA603", {0x1E, 0x06, 0x01}},
        {"atmega16", {0x1E, 0x94, 0x03}},  {"ATMEGA8", {0x1E, 0x93, 0x07}},
        {"ATTINY13", {0x1E, 0x90, 0x07}},  {"unknown", {0x1E, 0x55, 0xAA}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::board b(make(c.name));
        wire w{b};
        ASSERT_TRUE(w.start());
        for (uint8_t n = 0; n < 3; ++n) EXPECT_EQ(w.ask(0x30, 0x00, n), c.sig[n]);
    }
    EXPECT_EQ(sim::find_model("ATMEGA4809"), nullptr);
}

struct byte_write_case {
    const char *name;
    uint8_t op;       // 0x40 flash low byte or 0xC0 EEPROM
    uint32_t addr;    // as sent in bytes 2 and 3
    uint32_t cell;    // where it lands
    uint8_t erasing;  // read in the first half of the write
    uint8_t writing;  // read in the second half
    uint32_t busy_us; // how long
};

TEST(sim_byte_mode, write_polls_until_done_then_reads_back) {
    const byte_write_case cases[] = {
        {"AT90S8515", 0x40, 0x0123, 0x0246, 0x7F, 0x7F, 4000},
        {"AT90S8515", 0xC0, 0x0123, 0x0123, 0x80, 0x7F, 4000},
        {"AT90S2333", 0x40, 0x0FFF, 0x07FE, 0xFF, 0xFF, 4000}, // 10 word-address bits
        {"AT90S1200", 0xC0, 0x0047, 0x0007, 0x00, 0xFF, 4000}, // 6 EEPROM address bits
        {"ATMEGA103", 0x40, 0xFFFF, 0x1FFFE, 0xFF, 0xFF, 4000},
        {"ATMEGA103", 0xC0, 0xFABC, 0x0ABC, 0x80, 0x7F, 4000},
        {"ATMEGA16", 0xC0, 0x0305, 0x0105, 0xFF, 0xFF, 9000},
        {"ATTINY13", 0xC0, 0x0045, 0x0005, 0xFF, 0xFF, 4000},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.op));
        sim::board b(make(c.name));
        wire w{b};
        ASSERT_TRUE(w.start());
        uint8_t hi = static_cast<uint8_t>(c.addr >> 8), lo = static_cast<uint8_t>(c.addr);
        uint8_t read = c.op == 0x40 ? 0x20 : 0xA0;
        w.frame(c.op, hi, lo, 0x5A);
        uint64_t t0 = b.now_ns();
        EXPECT_EQ(w.ask(read, hi, lo), c.erasing);
        // A second write while busy is lost.
        w.frame(c.op, hi, static_cast<uint8_t>(lo ^ 1), 0x00);
        w.wait_until(t0, c.busy_us - 100); // the answer comes 96 us into the frame
        EXPECT_EQ(w.ask(read, hi, lo), c.writing);
        w.wait_until(t0, c.busy_us);
        EXPECT_EQ(w.ask(read, hi, lo), 0x5A);
        const auto &mem = c.op == 0x40 ? b.state().flash : b.state().eeprom;
        EXPECT_EQ(mem[c.cell], 0x5A);
        EXPECT_EQ(mem[c.cell ^ (c.op == 0x40 ? 2 : 1)], 0xFF);
    }
}

TEST(sim_byte_mode, flash_only_clears_bits_eeprom_replaces) {
    sim::board b(make("AT90S4433"));
    wire w{b};
    ASSERT_TRUE(w.start());
    w.frame(0x48, 0x00, 0x10, 0xF0);
    w.wait_us(4000);
    w.frame(0x48, 0x00, 0x10, 0x3C);
    w.frame(0xC0, 0x00, 0x10, 0xF0);
    w.wait_us(4000);
    w.frame(0xC0, 0x00, 0x10, 0x3C);
    w.wait_us(4000);
    EXPECT_EQ(w.ask(0x28, 0x00, 0x10), 0x30);
    EXPECT_EQ(w.ask(0xA0, 0x00, 0x10), 0x3C);
}

struct page_case {
    const char *name;
    uint16_t page_words;
    uint16_t word;  // first word of a page, as sent with higher junk bits
    uint32_t lands; // word it lands on
    bool rdy_bsy;   // Poll RDY/BSY answers the busy flag
};

TEST(sim_page_mode, load_and_write_a_page) {
    const page_case cases[] = {
        {"ATMEGA16", 64, 0xE0C0 | 0x3F, 0x00C0, false}, // 13 bits, low 6 ignored
        {"ATMEGA8", 32, 0xF0E0 | 0x1F, 0x00E0, false},  // 12 bits, low 5 ignored
        {"ATTINY13", 16, 0xFF30 | 0x0F, 0x0130, true},  // 9 bits, low 4 ignored
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        sim::board b(make(c.name));
        wire w{b};
        ASSERT_TRUE(w.start());
        b.state().flash[c.lands * 2 + 2] = 0x0F; // old content is ANDed
        // Positions above the page size are ignored: 0xC1 is position 1.
        w.frame(0x40, 0x00, 0xC0, 0x11);
        w.frame(0x48, 0x00, 0xC0, 0x22);
        w.frame(0x40, 0x00, 0xC1, 0x3C);
        w.frame(0x48, 0xFF, static_cast<uint8_t>(c.page_words - 1), 0x44);
        w.frame(0x4C, static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word), 0x00);
        EXPECT_EQ(w.ask(0x20, 0x00, 0x00), 0xFF); // busy
        // Without Poll RDY/BSY the instruction is only echoed.
        EXPECT_EQ(w.ask(0xF0, 0x00, 0x00), c.rdy_bsy ? 0xFF : 0x00);
        // Loads and page writes while busy are lost.
        w.frame(0x40, 0x00, 0x02, 0x00);
        w.frame(0x4C, 0x00, 0x00, 0x00);
        w.wait_us(4500);
        EXPECT_EQ(w.ask(0xF0, 0x00, 0x00), c.rdy_bsy ? 0xFE : 0x00);
        const auto &f = b.state().flash;
        uint32_t at = c.lands * 2;
        EXPECT_EQ(f[at], 0x11);
        EXPECT_EQ(f[at + 1], 0x22);
        EXPECT_EQ(f[at + 2], 0x0C);
        EXPECT_EQ(f[at + 4], 0xFF);
        EXPECT_EQ(f[at + c.page_words * 2 - 1], 0x44);
        EXPECT_EQ(f[at + c.page_words * 2], 0xFF);
        EXPECT_EQ(f[0], 0xFF);
        // Reads decode only the chip's word-address bits; the buffer was reset.
        EXPECT_EQ(
            w.ask(0x28, static_cast<uint8_t>(0xE0 | (c.lands >> 8)), static_cast<uint8_t>(c.lands)),
            0x22);
        w.frame(0x4C, static_cast<uint8_t>(c.word >> 8), static_cast<uint8_t>(c.word), 0x00);
        w.wait_us(4500);
        EXPECT_EQ(f[at], 0x11);
    }
}

TEST(sim_erase, clears_memories_and_lock_keeps_fuses_and_eesave) {
    for (bool eesave : {false, true}) {
        SCOPED_TRACE(eesave);
        sim::chip c = make("ATMEGA16");
        c.flash[5] = 0x00;
        c.eeprom[7] = 0x12;
        c.lock = 0xFC;
        c.fuse_low = 0xEF;
        c.fuse_high = eesave ? 0x91 : 0x99;
        sim::board b(std::move(c));
        wire w{b};
        ASSERT_TRUE(w.start());
        w.frame(0xAC, 0x80, 0x00, 0x00);
        uint64_t t0 = b.now_ns();
        w.wait_until(t0, 8900);
        EXPECT_EQ(w.ask(0x50, 0x00, 0x00), 0xFF); // still busy: polled
        w.wait_until(t0, 9000);
        EXPECT_EQ(w.ask(0x58, 0x00, 0x00), 0xFF);
        EXPECT_EQ(w.ask(0x20, 0x00, 0x02), 0xFF);
        EXPECT_EQ(w.ask(0xA0, 0x00, 0x07), eesave ? 0x12 : 0xFF);
        EXPECT_EQ(w.ask(0x50, 0x00, 0x00), 0xEF);
        EXPECT_EQ(b.state().lock, 0xFF);
    }
}

TEST(sim_fuses, write_read_and_busy) {
    sim::board b(make("ATMEGA16"));
    wire w{b};
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.ask(0x50, 0x00, 0x00), 0xE1);
    EXPECT_EQ(w.ask(0x58, 0x08, 0x00), 0x99);
    w.frame(0xAC, 0xA0, 0x00, 0xEF);
    uint64_t t0 = b.now_ns();
    w.frame(0xAC, 0xA8, 0x00, 0xC9); // lost: the fuse write is still running
    w.wait_until(t0, 4400);
    EXPECT_EQ(w.ask(0x50, 0x00, 0x00), 0xFF);
    w.wait_until(t0, 4500);
    EXPECT_EQ(w.ask(0x50, 0x00, 0x00), 0xEF);
    EXPECT_EQ(w.ask(0x58, 0x08, 0x00), 0x99);
    // SPIEN cannot be unprogrammed over the serial interface.
    w.frame(0xAC, 0xA8, 0x00, 0xFF);
    w.wait_us(4500);
    EXPECT_EQ(w.ask(0x58, 0x08, 0x00), 0xDF);
}

TEST(sim_lock, sticks_until_erase_and_blocks_programming) {
    sim::board b(make("ATMEGA16"));
    wire w{b};
    ASSERT_TRUE(w.start());
    w.frame(0xC0, 0x00, 0x03, 0x42);
    w.wait_us(9000);
    w.frame(0xAC, 0xE0, 0x00, 0xFE); // LB1: no more programming
    w.wait_us(4500);
    EXPECT_EQ(w.ask(0x58, 0x00, 0x00), 0xFE);
    w.frame(0xAC, 0xE0, 0x00, 0xFF); // cannot be unprogrammed
    w.wait_us(4500);
    EXPECT_EQ(w.ask(0x58, 0x00, 0x00), 0xFE);
    w.frame(0xC0, 0x00, 0x03, 0x00);
    w.frame(0x40, 0x00, 0x00, 0x00);
    w.frame(0x4C, 0x00, 0x00, 0x00);
    w.frame(0xAC, 0xA0, 0x00, 0x00);
    w.wait_us(10000);
    EXPECT_EQ(w.ask(0xA0, 0x00, 0x03), 0x42);
    EXPECT_EQ(w.ask(0x20, 0x00, 0x00), 0xFF);
    EXPECT_EQ(w.ask(0x50, 0x00, 0x00), 0xE1);
    w.frame(0xAC, 0xE0, 0x00, 0xFC); // LB1+LB2: no verification either
    w.wait_us(4500);
    EXPECT_EQ(w.ask(0xA0, 0x00, 0x03), 0xFF);
    w.frame(0xAC, 0x80, 0x00, 0x00);
    w.wait_us(9000);
    EXPECT_EQ(w.ask(0x58, 0x00, 0x00), 0xFF);
    w.frame(0xC0, 0x00, 0x03, 0x24);
    w.wait_us(9000);
    EXPECT_EQ(w.ask(0xA0, 0x00, 0x03), 0x24);
}

TEST(sim_lock, at90s_form_and_ignored_while_busy) {
    sim::board b(make("AT90S4433"));
    wire w{b};
    ASSERT_TRUE(w.start());
    w.frame(0xAC, 0xFD, 0x00, 0x00); // LB1
    w.frame(0xAC, 0xFB, 0x00, 0x00); // lost while the first runs
    w.wait_us(9000);
    EXPECT_EQ(b.state().lock, 0xFE);
    EXPECT_EQ(w.ask(0x58, 0x00, 0x00) & 0xC0, 0x80);
    w.frame(0xAC, 0xFB, 0x00, 0x00); // LB2
    w.wait_us(9000);
    EXPECT_EQ(b.state().lock, 0xFC);
}

TEST(sim_faults, bad_cells_never_program) {
    sim::chip c = make("ATMEGA16");
    std::string error;
    ASSERT_TRUE(sim::set_value(c, "bad-flash", "0x81", error));
    ASSERT_TRUE(sim::set_value(c, "bad-eeprom", "4", error));
    sim::board b(std::move(c));
    wire w{b};
    ASSERT_TRUE(w.start());
    w.frame(0x40, 0x00, 0x00, 0x00);
    w.frame(0x48, 0x00, 0x00, 0x00);
    w.frame(0x4C, 0x00, 0x40, 0x00);
    w.wait_us(4500);
    w.frame(0xC0, 0x00, 0x04, 0x00);
    w.wait_us(9000);
    EXPECT_EQ(w.ask(0x20, 0x00, 0x40), 0x00);
    EXPECT_EQ(w.ask(0x28, 0x00, 0x40), 0xFF);
    EXPECT_EQ(w.ask(0xA0, 0x00, 0x04), 0xFF);
}

TEST(sim_faults, miso_stuck_lines) {
    for (auto [value, reads] : {std::pair{"high", 0xFF}, std::pair{"low", 0x00}}) {
        SCOPED_TRACE(value);
        sim::board b(with("ATMEGA16", "miso", value));
        wire w{b};
        w.reset_pulse();
        EXPECT_EQ(
            w.frame(0xAC, 0x53, 0x00, 0x00),
            (std::array<uint8_t, 4>{static_cast<uint8_t>(reads), static_cast<uint8_t>(reads),
                                    static_cast<uint8_t>(reads), static_cast<uint8_t>(reads)}));
        EXPECT_TRUE(b.programming()); // the chip itself heard it
    }
}

TEST(sim_faults, counted_faults_strike_at_their_access) {
    // Accesses of the buffer's enable and one start(): 3 for the pulse, 32
    // bits x 4.
    const uint64_t start_cost = 1 + 3 + 32 * 4;
    {
        sim::board b(with("ATMEGA16", "miso-stuck-at", std::to_string(start_cost + 1)));
        wire w{b};
        ASSERT_TRUE(w.start());
        EXPECT_EQ(w.ask(0x30, 0x00, 0x00), 0x00);
        EXPECT_EQ(w.ask(0x30, 0x00, 0x00), 0x00);
    }
    {
        sim::board b(with("ATMEGA16", "unplug-at", std::to_string(start_cost + 1)));
        wire w{b};
        ASSERT_TRUE(w.start());
        EXPECT_EQ(w.ask(0x30, 0x00, 0x00), 0xFF);
        EXPECT_FALSE(b.programming());
        w.set(sim::loop_out_bit, false);
        EXPECT_TRUE(b.read(sim::status_port) & sim::loop_in_bit);
        EXPECT_FALSE(w.start());
    }
    {
        sim::board b(with("ATMEGA16", "reset-glitch-at", std::to_string(start_cost + 1)));
        wire w{b};
        ASSERT_TRUE(w.start());
        EXPECT_NE(w.ask(0x30, 0x00, 0x00), 0x1E);
        EXPECT_FALSE(b.programming());
        b.wait_ns(20000000);
        EXPECT_TRUE(w.enable()); // re-armed as after a pulse
    }
}

// One frame with SCK low for low_ns and high for high_ns, MOSI changed with
// the falling edge and MISO read one access into the high phase.
std::array<uint8_t, 4> paced_frame(wire &w, uint64_t low_ns, uint64_t high_ns,
                                   std::array<uint8_t, 4> out) {
    const uint64_t access = w.b.state().fault.access_ns;
    std::array<uint8_t, 4> in{};
    for (int n = 0; n < 4; ++n) {
        for (int i = 7; i >= 0; --i) {
            w.data = static_cast<uint8_t>((w.data & ~(sim::sck_bit | sim::mosi_bit)) |
                                          ((out[n] >> i) & 1 ? sim::mosi_bit : 0));
            w.b.write(sim::data_port, w.data);
            w.b.wait_ns(low_ns - access);
            w.set(sim::sck_bit, true);
            in[n] = static_cast<uint8_t>(in[n] << 1 | w.miso());
            w.b.wait_ns(high_ns - 2 * access);
        }
    }
    w.set(sim::sck_bit, false);
    return in;
}

struct phase_case {
    uint32_t clock_hz;
    uint64_t low_ns, high_ns;
    bool seen;
};

// The datasheets' least SCK high and low phase: 2 target clock cycles, 3 at
// 12 MHz and above. A shorter phase is lost, and the chip with it.
TEST(sim_timing, sck_phases_shorter_than_the_target_clock_allows_are_lost) {
    const phase_case cases[] = {
        {0, 20, 20, true},           {128000, 15625, 15625, true}, {128000, 15624, 15624, false},
        {1000000, 2000, 2000, true}, {1000000, 1999, 2000, false}, {1000000, 2000, 1999, false},
        {8000000, 250, 250, true},   {8000000, 249, 249, false},   {11000000, 182, 182, true},
        {11000000, 181, 181, false}, {12000000, 250, 250, true},   {12000000, 249, 249, false},
        {16000000, 188, 188, true},  {16000000, 187, 187, false},  {20000000, 150, 150, true},
        {20000000, 149, 150, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.clock_hz) + " Hz, " + std::to_string(c.low_ns) + "/" +
                     std::to_string(c.high_ns) + " ns");
        sim::chip chip = with("ATMEGA16", "clock", std::to_string(c.clock_hz));
        std::string error;
        ASSERT_TRUE(sim::set_value(chip, "access-ns", "10", error));
        sim::board b(std::move(chip));
        wire w{b};
        w.reset_pulse();
        auto r = paced_frame(w, c.low_ns, c.high_ns, {0xAC, 0x53, 0x00, 0x00});
        EXPECT_EQ(r[2] == 0x53, c.seen);
        EXPECT_EQ(b.programming(), c.seen);
        if (c.seen) {
            EXPECT_EQ(paced_frame(w, c.low_ns, c.high_ns, {0x30, 0x00, 0x01, 0x00})[3], 0x94);
        }
    }
}

// MOSI stands a target cycle before each rising edge and holds 2 cycles
// after it, as the datasheets ask; otherwise the chip takes the level before
// or after. Here each bit is followed by its opposite, so a short hold shows.
TEST(sim_timing, mosi_needs_a_cycle_of_set_up_and_two_of_hold) {
    const struct {
        uint64_t setup_ns, hold_ns;
        bool seen;
    } cases[] = {{1000, 2000, true}, {990, 2000, false}, {1000, 1990, false}, {1990, 2000, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.setup_ns) + "/" + std::to_string(c.hold_ns) + " ns");
        sim::chip chip = with("ATMEGA16", "clock", "1000000");
        std::string error;
        ASSERT_TRUE(sim::set_value(chip, "access-ns", "10", error));
        sim::board b(std::move(chip));
        wire w{b};
        w.reset_pulse();
        const uint32_t frame = 0xAC530000;
        for (int i = 31; i >= 0; --i) {
            const bool bit = (frame >> i) & 1;
            b.wait_ns(2000 - c.setup_ns - 10);
            w.set(sim::mosi_bit, bit);
            b.wait_ns(c.setup_ns - 10);
            w.set(sim::sck_bit, true);
            b.wait_ns(std::min<uint64_t>(c.hold_ns, 2000) - 10);
            w.data = static_cast<uint8_t>(bit ? w.data & ~sim::mosi_bit : w.data | sim::mosi_bit);
            if (c.hold_ns < 2000) {
                b.write(sim::data_port, w.data);
                b.wait_ns(2000 - c.hold_ns - 10);
            }
            w.set(sim::sck_bit, false);
        }
        EXPECT_EQ(b.programming(), c.seen);
    }
}

// A glitch on SCK shorter than the least phase is not a bit; a whole pulse is.
TEST(sim_timing, a_short_sck_glitch_is_not_a_bit) {
    for (const char *clock : {"0", "1000000"}) {
        SCOPED_TRACE(clock);
        sim::board b(with("ATMEGA16", "clock", clock));
        wire w{b};
        ASSERT_TRUE(w.start());
        b.read(sim::status_port);  // low for 2 us
        w.set(sim::sck_bit, true); // then high for 1 us
        w.set(sim::sck_bit, false);
        bool checked = std::string(clock) != "0";
        EXPECT_EQ(w.ask(0x30, 0x00, 0x00) == 0x1E, checked);
        if (!checked) continue;
        w.pulse();
        EXPECT_NE(w.ask(0x30, 0x00, 0x00), 0x1E);
    }
}

// After RESET falls the chip sees no SCK edge for startup-us: an enable sent
// before is lost without an answer, one that ends after it is out of step.
TEST(sim_timing, programming_enable_waits_for_the_startup) {
    sim::board b(with("ATMEGA16", "startup-us", "20000"));
    wire w{b};
    w.reset_lines();
    uint64_t t0 = b.now_ns();
    EXPECT_EQ((w.frame(0xAC, 0x53, 0x00, 0x00)), (std::array<uint8_t, 4>{0xFF, 0xFF, 0xFF, 0xFF}));
    w.wait_until(t0, 19800); // the frame ends at 19.928 ms
    EXPECT_FALSE(w.enable());
    EXPECT_FALSE(b.programming());
    w.wait_until(t0, 20000);
    EXPECT_TRUE(w.enable());
    // A new RESET pulse starts the wait again.
    w.set(sim::reset_bit, true);
    w.reset_lines();
    t0 = b.now_ns();
    EXPECT_FALSE(w.enable());
    EXPECT_FALSE(b.programming());
    // Ending mid-frame, the start-up leaves the chip out of step: tries with one
    // SCK pulse between them get in step.
    w.wait_until(t0, 19900);
    int tries = 1;
    while (!w.enable() && tries < 65) {
        w.pulse();
        ++tries;
    }
    EXPECT_TRUE(b.programming());
    EXPECT_GT(tries, 1);
    EXPECT_LE(tries, 33);
}

// At 1 MHz the chip sees the frame's last rising edge 2 us after the line rose,
// as the frame ends; from there the write lasts the part's 9 ms however the
// time passes.
TEST(sim_timing, wait_ns_lets_time_pass_without_an_access) {
    sim::board b(with("ATMEGA16", "clock", "1000000"));
    wire w{b};
    ASSERT_TRUE(w.start());
    w.frame(0xC0, 0x00, 0x01, 0x12);
    uint64_t t0 = b.now_ns(), accesses = b.accesses();
    b.wait_ns(8999999);
    EXPECT_TRUE(b.busy());
    b.wait_ns(1);
    EXPECT_FALSE(b.busy());
    EXPECT_EQ(b.now_ns(), t0 + 9000000);
    EXPECT_EQ(b.accesses(), accesses);
    EXPECT_EQ(w.ask(0xA0, 0x00, 0x01), 0x12);
}

TEST(sim_trace, one_line_per_frame) {
    std::string path = testing::TempDir() + "sim_trace.txt";
    std::remove(path.c_str());
    {
        sim::board b(make("ATMEGA16"));
        ASSERT_TRUE(b.trace_to(path));
        wire w{b};
        w.set(sim::reset_bit, true);
        for (int i = 0; i < 32; ++i) w.pulse(); // RESET high: no frame
        ASSERT_TRUE(w.start());
        w.ask(0x30, 0x00, 0x01);
    }
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "AC 53 00 00 -> 00 AC 53 00\n30 00 01 00 -> 00 30 00 94\n");
    std::remove(path.c_str());
}

} // namespace

// MISO noise inverts the status read's MISO bit at about its rate, the same
// flips for the same seed, and nothing else of the status.
TEST(sim_faults, miso_noise_flips_at_its_rate_and_repeats_with_its_seed) {
    const uint8_t quiet = sim::board(make("ATMEGA16")).read(sim::status_port);
    auto flips = [quiet](const std::string &seed) {
        sim::chip c = with("ATMEGA16", "miso-noise", "1000");
        std::string error;
        EXPECT_TRUE(sim::set_value(c, "noise-seed", seed, error)) << error;
        sim::board b(std::move(c));
        std::vector<uint32_t> at;
        for (uint32_t i = 0; i < 1000000; ++i) {
            const uint8_t s = b.read(sim::status_port);
            if (s == quiet) continue;
            EXPECT_EQ(s ^ quiet, sim::miso_status_bit);
            at.push_back(i);
        }
        return at;
    };
    const std::vector<uint32_t> first = flips("1"), again = flips("1"), other = flips("2");
    EXPECT_GT(first.size(), 900u);
    EXPECT_LT(first.size(), 1100u);
    EXPECT_EQ(again, first);
    EXPECT_NE(other, first);
}
