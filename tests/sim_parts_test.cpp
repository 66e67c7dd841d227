// The models of today's parts on the wire: signature and factory fuses, the
// first and last flash and EEPROM pages, extended address and fuse, write
// times, Poll RDY/BSY and the fuse bits that shut serial programming.
#include "sim_wire.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

// From the datasheets (geometry, fuses, instruction set) and the longer of the
// two sources' write times.
struct part {
    const char *name;
    uint8_t sig[3];
    uint32_t flash_bytes;
    uint16_t page_words;
    uint32_t eeprom_bytes;
    uint8_t eeprom_page; // 0: no EEPROM page instructions
    uint8_t fuses[3];    // factory low, high, extended
    uint8_t ext_used;    // implemented extended fuse bits; 0: no extended fuse
    bool rdy_bsy;
    uint32_t flash_us, eeprom_us, erase_us, fuse_us;
    uint8_t lockout; // high fuse bits (RSTDISBL, DWEN) that shut serial programming
};

// clang-format off
const part parts[] = {
    {"ATTINY13",    {0x1E, 0x90, 0x07},   1024,  16,   64, 4, {0x6A, 0xFF, 0xFF}, 0x00, true,  4500,  4000,  9000,  4500, 0x09},
    {"ATTINY25",    {0x1E, 0x91, 0x08},   2048,  16,  128, 4, {0x62, 0xDF, 0xFF}, 0x01, true,  4500,  4500,  9000,  9000, 0xC0},
    {"ATTINY45",    {0x1E, 0x92, 0x06},   4096,  32,  256, 4, {0x62, 0xDF, 0xFF}, 0x01, true,  4500,  4500,  9000,  9000, 0xC0},
    {"ATTINY85",    {0x1E, 0x93, 0x0B},   8192,  32,  512, 4, {0x62, 0xDF, 0xFF}, 0x01, true,  4500,  4500,  9000,  9000, 0xC0},
    {"ATTINY24",    {0x1E, 0x91, 0x0B},   2048,  16,  128, 4, {0x62, 0xDF, 0xFF}, 0x01, true,  4500,  4500,  9000,  9000, 0xC0},
    {"ATTINY44",    {0x1E, 0x92, 0x07},   4096,  32,  256, 4, {0x62, 0xDF, 0xFF}, 0x01, true,  4500,  4500,  9000,  9000, 0xC0},
    {"ATTINY84",    {0x1E, 0x93, 0x0C},   8192,  32,  512, 4, {0x62, 0xDF, 0xFF}, 0x01, true,  4500,  4500,  9000,  9000, 0xC0},
    {"ATTINY2313",  {0x1E, 0x91, 0x0A},   2048,  16,  128, 4, {0x64, 0xDF, 0xFF}, 0x01, false, 4500,  4500,  9000,  9000, 0x81},
    {"ATTINY4313",  {0x1E, 0x92, 0x0D},   4096,  32,  256, 4, {0x64, 0xDF, 0xFF}, 0x01, true,  4500,  4500,  9000,  9000, 0x81},
    {"ATMEGA48",    {0x1E, 0x92, 0x05},   4096,  32,  256, 4, {0x62, 0xDF, 0xFF}, 0x01, true,  4500,  3600, 45000,  4500, 0xC0},
    {"ATMEGA48P",   {0x1E, 0x92, 0x0A},   4096,  32,  256, 4, {0x62, 0xDF, 0xFF}, 0x01, true,  4500,  3600, 45000,  4500, 0xC0},
    {"ATMEGA48PB",  {0x1E, 0x92, 0x10},   4096,  32,  256, 4, {0x62, 0xDF, 0xFF}, 0x01, false, 4500,  3600, 10500,  4500, 0xC0},
    {"ATMEGA88",    {0x1E, 0x93, 0x0A},   8192,  32,  512, 4, {0x62, 0xDF, 0xF9}, 0x07, true,  4500,  3600,  9000,  4500, 0xC0},
    {"ATMEGA88P",   {0x1E, 0x93, 0x0F},   8192,  32,  512, 4, {0x62, 0xDF, 0xF9}, 0x07, true,  4500,  3600, 10500,  4500, 0xC0},
    {"ATMEGA88PB",  {0x1E, 0x93, 0x16},   8192,  32,  512, 4, {0x62, 0xDF, 0xF9}, 0x07, false, 4500,  3600, 10500,  4500, 0xC0},
    {"ATMEGA168",   {0x1E, 0x94, 0x06},  16384,  64,  512, 4, {0x62, 0xDF, 0xF9}, 0x07, true,  4500,  3600,  9000,  4500, 0xC0},
    {"ATMEGA168P",  {0x1E, 0x94, 0x0B},  16384,  64,  512, 4, {0x62, 0xDF, 0xF9}, 0x07, true,  4500,  3600, 10500,  4500, 0xC0},
    {"ATMEGA168PB", {0x1E, 0x94, 0x15},  16384,  64,  512, 4, {0x62, 0xDF, 0xF9}, 0x07, false, 4500,  3600, 10500,  4500, 0xC0},
    {"ATMEGA328",   {0x1E, 0x95, 0x14},  32768,  64, 1024, 4, {0x62, 0xD9, 0xFF}, 0x07, true,  4500,  3600,  9000,  4500, 0xC0},
    {"ATMEGA328P",  {0x1E, 0x95, 0x0F},  32768,  64, 1024, 4, {0x62, 0xD9, 0xFF}, 0x07, true,  4500,  3600,  9000,  4500, 0xC0},
    {"ATMEGA328PB", {0x1E, 0x95, 0x16},  32768,  64, 1024, 4, {0x62, 0xD9, 0xF7}, 0x0F, false, 4500,  3600, 10500,  4500, 0xC0},
    {"ATMEGA8",     {0x1E, 0x93, 0x07},   8192,  32,  512, 0, {0xE1, 0xD9, 0xFF}, 0x00, false, 4500,  9000,  9000,  4500, 0x80},
    {"ATMEGA16",    {0x1E, 0x94, 0x03},  16384,  64,  512, 0, {0xE1, 0x99, 0xFF}, 0x00, false, 4500,  9000,  9000,  4500, 0x00},
    {"ATMEGA32",    {0x1E, 0x95, 0x02},  32768,  64, 1024, 0, {0xE1, 0x99, 0xFF}, 0x00, false, 4500,  9000,  9000,  4500, 0x00},
    {"ATMEGA8515",  {0x1E, 0x93, 0x06},   8192,  32,  512, 0, {0xE1, 0xD9, 0xFF}, 0x00, false, 4500,  9000,  9000,  4500, 0x00},
    {"ATMEGA8535",  {0x1E, 0x93, 0x08},   8192,  32,  512, 0, {0xE1, 0xD9, 0xFF}, 0x00, false, 4500,  9000,  9000,  4500, 0x00},
    {"ATMEGA162",   {0x1E, 0x94, 0x04},  16384,  64,  512, 4, {0x62, 0x99, 0xFF}, 0x1E, false, 4500,  9000,  9000, 16000, 0x00},
    {"ATMEGA64",    {0x1E, 0x96, 0x02},  65536, 128, 2048, 0, {0xE1, 0x99, 0xFD}, 0x03, false, 4500,  9000,  9000,  4500, 0x00},
    {"ATMEGA128",   {0x1E, 0x97, 0x02}, 131072, 128, 4096, 0, {0xE1, 0x99, 0xFD}, 0x03, false, 5000, 10000, 10000,  4500, 0x00},
    {"ATMEGA164P",  {0x1E, 0x94, 0x0A},  16384,  64,  512, 4, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000, 55000,  9000, 0x00},
    {"ATMEGA324P",  {0x1E, 0x95, 0x08},  32768,  64, 1024, 4, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000, 55000,  9000, 0x00},
    {"ATMEGA324PA", {0x1E, 0x95, 0x11},  32768,  64, 1024, 4, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000, 55000,  9000, 0x00},
    {"ATMEGA324PB", {0x1E, 0x95, 0x17},  32768,  64, 1024, 4, {0x62, 0x99, 0xF7}, 0x0F, false, 4500,  9000, 55000,  9000, 0x00},
    {"ATMEGA644P",  {0x1E, 0x96, 0x0A},  65536, 128, 2048, 8, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000, 55000,  9000, 0x00},
    {"ATMEGA1284P", {0x1E, 0x97, 0x05}, 131072, 128, 4096, 8, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000, 55000,  9000, 0x00},
    {"ATMEGA1284",  {0x1E, 0x97, 0x06}, 131072, 128, 4096, 8, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000, 55000,  9000, 0x00},
    {"ATMEGA640",   {0x1E, 0x96, 0x08},  65536, 128, 4096, 8, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000,  9000,  9000, 0x00},
    {"ATMEGA1280",  {0x1E, 0x97, 0x03}, 131072, 128, 4096, 8, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000,  9000,  9000, 0x00},
    {"ATMEGA2560",  {0x1E, 0x98, 0x01}, 262144, 128, 4096, 8, {0x62, 0x99, 0xFF}, 0x07, true,  4500,  9000,  9000,  9000, 0x00},
};
// clang-format on

uint8_t lo(uint32_t v) {
    return static_cast<uint8_t>(v);
}
uint8_t hi(uint32_t v) {
    return static_cast<uint8_t>(v >> 8);
}

// A programmed chip with its wire, in programming mode.
struct bench {
    sim::board b;
    wire w{b};
    explicit bench(const part &p) : b(sim::fresh_chip(*sim::find_model(p.name))) {
        EXPECT_TRUE(w.start());
    }
    // Reads just before and at the end of a write of `us` that began at t0:
    // the instruction busy, then `ready`.
    void busy_then(uint64_t t0, uint32_t us, uint8_t op, uint8_t b1, uint8_t b2, uint8_t ready,
                   uint8_t poll = 0xFF) {
        w.wait_until(t0, us - 100); // the answer comes 96 us into the frame
        EXPECT_EQ(w.ask(op, b1, b2), poll);
        w.wait_until(t0, us);
        EXPECT_EQ(w.ask(op, b1, b2), ready);
    }
};

TEST(sim_parts, signature_factory_fuses_and_lock) {
    for (const auto &p : parts) {
        SCOPED_TRACE(p.name);
        bench c(p);
        for (uint8_t n = 0; n < 3; ++n) EXPECT_EQ(c.w.ask(0x30, 0x00, n), p.sig[n]);
        EXPECT_EQ(c.w.ask(0x50, 0x00, 0x00), p.fuses[0]);
        EXPECT_EQ(c.w.ask(0x58, 0x08, 0x00), p.fuses[1]);
        if (p.ext_used) {
            EXPECT_EQ(c.w.ask(0x50, 0x08, 0x00), p.fuses[2]);
        }
        EXPECT_EQ(c.w.ask(0x58, 0x00, 0x00), 0xFF);
    }
}

// Every position of the first and the last page, the page sent with its low
// (position) bits set; above 64 K words after Load Extended Address.
TEST(sim_parts, first_and_last_flash_page) {
    for (const auto &p : parts) {
        uint32_t words = p.flash_bytes / 2;
        for (uint32_t first : {0u, words - p.page_words}) {
            SCOPED_TRACE(std::string(p.name) + " page at word " + std::to_string(first));
            bench c(p);
            auto &flash = c.b.state().flash;
            uint8_t ext = static_cast<uint8_t>(first >> 16);
            if (ext) c.w.frame(0x4D, 0x00, ext, 0x00);
            for (uint32_t i = 0; i < p.page_words; ++i) {
                c.w.frame(0x40, 0x00, lo(i), lo(i * 3 + 1));
                c.w.frame(0x48, 0x00, lo(i), lo(i * 5 + 2));
            }
            uint32_t sent = first + p.page_words - 1;
            c.w.frame(0x4C, hi(sent), lo(sent), 0x00);
            uint64_t t0 = c.b.now_ns();
            // Poll RDY/BSY answers the busy flag only where the datasheet has it.
            EXPECT_EQ(c.w.ask(0xF0, 0x00, 0x00), p.rdy_bsy ? 0xFF : 0x00);
            c.busy_then(t0, p.flash_us, 0x28, hi(first), lo(first), 2);
            EXPECT_EQ(c.w.ask(0xF0, 0x00, 0x00), p.rdy_bsy ? 0xFE : 0x00);
            EXPECT_EQ(c.w.ask(0x20, hi(sent), lo(sent)), lo((p.page_words - 1) * 3 + 1));
            for (uint32_t i = 0; i < p.page_words; ++i) {
                EXPECT_EQ(flash[(first + i) * 2], lo(i * 3 + 1));
                EXPECT_EQ(flash[(first + i) * 2 + 1], lo(i * 5 + 2));
            }
            EXPECT_EQ(std::count(flash.begin(), flash.end(), 0xFF),
                      static_cast<long>(p.flash_bytes - p.page_words * 2u) +
                          std::count(flash.begin() + first * 2,
                                     flash.begin() + (first + p.page_words) * 2, 0xFF));
        }
    }
}

// Loaded bytes of a page are written in one write time, the others keep their
// value; parts without EEPROM pages ignore both instructions.
TEST(sim_parts, first_and_last_eeprom_page) {
    for (const auto &p : parts) {
        uint32_t size = p.eeprom_page ? p.eeprom_page : 4;
        for (uint32_t first : {0u, p.eeprom_bytes - size}) {
            SCOPED_TRACE(std::string(p.name) + " EEPROM page at " + std::to_string(first));
            bench c(p);
            auto &eeprom = c.b.state().eeprom;
            std::fill(eeprom.begin(), eeprom.end(), 0x55);
            for (uint32_t i = 0; i < size; ++i)
                if (i != 1) c.w.frame(0xC1, 0x00, lo(first + i), lo(0xA0 + i));
            c.w.frame(0xC2, hi(first), lo(first + size - 1), 0x00);
            uint64_t t0 = c.b.now_ns();
            if (!p.eeprom_page) {
                EXPECT_EQ(c.w.ask(0xA0, hi(first), lo(first)), 0x55);
                EXPECT_EQ(std::count(eeprom.begin(), eeprom.end(), 0x55), long{p.eeprom_bytes});
                continue;
            }
            c.busy_then(t0, p.eeprom_us, 0xA0, hi(first), lo(first), 0xA0);
            for (uint32_t i = 0; i < size; ++i)
                EXPECT_EQ(eeprom[first + i], i == 1 ? 0x55 : 0xA0 + i);
            EXPECT_EQ(std::count(eeprom.begin(), eeprom.end(), 0x55),
                      long{p.eeprom_bytes - size + 1});
            // The buffer was emptied by the write.
            c.w.frame(0xC2, hi(first), lo(first), 0x00);
            c.w.wait_us(p.eeprom_us);
            EXPECT_EQ(eeprom[first], 0xA0);
        }
    }
}

TEST(sim_parts, fuse_writes_and_erase_take_their_time) {
    for (const auto &p : parts) {
        SCOPED_TRACE(p.name);
        bench c(p);
        c.w.frame(0xAC, 0xA4, 0x00, 0x00); // extended fuse
        uint64_t t0 = c.b.now_ns();
        if (p.ext_used) {
            c.busy_then(t0, p.fuse_us, 0x50, 0x08, 0x00, static_cast<uint8_t>(~p.ext_used));
        } else {
            EXPECT_EQ(c.w.ask(0x50, 0x00, 0x00), p.fuses[0]);
            EXPECT_EQ(c.w.ask(0x58, 0x08, 0x00), p.fuses[1]);
        }
        c.w.frame(0xAC, 0xA0, 0x00, 0x7C);
        c.busy_then(c.b.now_ns(), p.fuse_us, 0x50, 0x00, 0x00, 0x7C);
        c.w.frame(0xC0, 0x00, 0x01, 0x12);
        c.busy_then(c.b.now_ns(), p.eeprom_us, 0xA0, 0x00, 0x01, 0x12);
        c.w.frame(0xAC, 0x80, 0x00, 0x00);
        c.busy_then(c.b.now_ns(), p.erase_us, 0x30, 0x00, 0x00, 0x1E);
        EXPECT_EQ(c.w.ask(0xA0, 0x00, 0x01), 0xFF);
    }
}

// A programmed RSTDISBL or DWEN takes effect at the next RESET pulse, which
// then no longer enters serial programming; no other high fuse bit does that.
TEST(sim_parts, lockout_fuses_shut_the_serial_interface) {
    for (const auto &p : parts) {
        for (int bit = 0; bit < 8; ++bit) {
            uint8_t mask = static_cast<uint8_t>(1u << bit);
            SCOPED_TRACE(std::string(p.name) + " high fuse bit " + std::to_string(bit));
            bench c(p);
            c.w.frame(0xAC, 0xA8, 0x00, static_cast<uint8_t>(~mask));
            c.w.wait_us(p.fuse_us);
            EXPECT_TRUE(c.b.programming());
            EXPECT_EQ(c.w.ask(0x30, 0x00, 0x00), 0x1E);
            c.w.set(sim::reset_bit, true);
            bool shut = p.lockout & mask;
            EXPECT_EQ(c.w.start(), !shut);
            EXPECT_EQ(c.b.programming(), !shut);
        }
    }
}

// The ATmega2560's upper 64 K words are reached through Load Extended Address;
// the byte holds until sent again or programming mode is entered anew. A part
// of 64 K words ignores it.
TEST(sim_ext_addr, upper_half_of_the_atmega2560) {
    sim::board b(sim::fresh_chip(*sim::find_model("ATMEGA2560")));
    wire w{b};
    ASSERT_TRUE(w.start());
    auto &flash = b.state().flash;
    flash[0x1234 * 2] = 0x11;
    flash[0x11234 * 2] = 0x22;
    EXPECT_EQ(w.ask(0x20, 0x12, 0x34), 0x11);
    w.frame(0x4D, 0x00, 0x01, 0x00);
    EXPECT_EQ(w.ask(0x20, 0x12, 0x34), 0x22);
    EXPECT_EQ(w.ask(0x20, 0x12, 0x34), 0x22);
    // Page 0x1FF80 (the last) with the byte still set.
    w.frame(0x40, 0x00, 0x00, 0x33);
    w.frame(0x4C, 0xFF, 0x80, 0x00);
    w.wait_us(4500);
    EXPECT_EQ(flash[0x1FF80 * 2], 0x33);
    EXPECT_EQ(flash[0xFF80 * 2], 0xFF);
    w.frame(0x4D, 0x00, 0x00, 0x00);
    EXPECT_EQ(w.ask(0x20, 0xFF, 0x80), 0xFF);
    w.frame(0x4D, 0x00, 0x01, 0x00);
    w.set(sim::reset_bit, true);
    ASSERT_TRUE(w.start());
    EXPECT_EQ(w.ask(0x20, 0x12, 0x34), 0x11);

    sim::board small(sim::fresh_chip(*sim::find_model("ATMEGA1284P")));
    wire s{small};
    ASSERT_TRUE(s.start());
    s.frame(0x4D, 0x00, 0x01, 0x00);
    s.frame(0x40, 0x00, 0x00, 0x44);
    s.frame(0x4C, 0xFF, 0x80, 0x00);
    s.wait_us(4500);
    EXPECT_EQ(small.state().flash[0xFF80 * 2], 0x44);
    EXPECT_EQ(s.ask(0x20, 0xFF, 0x80), 0x44);
}

} // namespace
