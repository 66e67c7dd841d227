// Fuse and lock commands end to end: the built binary on the simulated chip,
// which ignores instructions while a fuse or lock write is in progress.
#include <gtest/gtest.h>

#include "support/tool_run.h"

namespace {
const std::string vrok = "Vrok\n";
const std::string fuse_write = "Fuse write\n";
const std::string lock_write = "Lock write\n";
std::string fuse_read(const std::string &v) {
    return "Fuse read\nFuse=" + v + "\n";
}
std::string lock_read(const std::string &v) {
    return "Lock read\nLock=" + v + "\n";
}
} // namespace

// The usage text's own sample line, then every byte read back at once.
TEST(fuses_run, sample_line_back_to_back) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    tool_result r = run_tolmeko(
        chip, {"F", "0", "0xCF", "F", "1", "0x1", "L", "0x3C", "f", "0", "f", "1", "l"});
    EXPECT_EQ(r.out, banner + startup_atmega16() + fuse_write + fuse_write + lock_write +
                         fuse_read("cf") + fuse_read("1") + lock_read("fc") + vrok);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_show(chip, "fuse-low"), "0xCF");
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0x01");
    EXPECT_EQ(sim_show(chip, "lock"), "0xFC");
}

// The ATMega8 has a low and a high fuse byte and lock bits, reached as the
// ATMega16's; programming RSTDISBL (high bit 7) is refused.
TEST(fuses_run, atmega8_fuses_and_lock) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA8");
    const std::string start = banner + startup("0x1E 0x93 0x07", "ATMega8");
    tool_result r = run_tolmeko(chip, {"f", "0", "f", "1", "F", "0", "0xE4", "F", "1", "0xC9", "L",
                                       "0x3C", "f", "0", "f", "1", "l"});
    EXPECT_EQ(r.out, start + fuse_read("e1") + fuse_read("d9") + fuse_write + fuse_write +
                         lock_write + fuse_read("e4") + fuse_read("c9") + lock_read("fc") + vrok);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_show(chip, "fuse-low"), "0xE4");
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0xC9");
    EXPECT_EQ(sim_show(chip, "lock"), "0xFC");

    r = run_tolmeko(chip, {"F", "1", "0x59"});
    EXPECT_EQ(r.out, start +
                         "write_fuse: refused: 0x59 would program RSTDISBL (high fuse bit 7) and "
                         "end serial programming; TOLMEKO_ALLOW_ISP_LOCKOUT=1 allows it\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0xC9");
}

// Only the lowest bit of the fuse number counts.
TEST(fuses_run, fuse_number_and_value_bits) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATTINY13");
    tool_result r = run_tolmeko(chip, {"F", "2", "0x6A", "F", "3", "0xFB", "f", "0", "f", "1"});
    EXPECT_EQ(r.out, banner + startup("0x1E 0x90 0x07", "ATTiny13") + fuse_write + fuse_write +
                         fuse_read("6a") + fuse_read("fb") + vrok);
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(sim_show(chip, "fuse-low"), "0x6A");
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0xFB");
}

// Lock bits once programmed stay so until an erase; a write that would
// unprogram one reads back otherwise and says so.
TEST(fuses_run, lock_bits_stick_until_an_erase) {
    temp_dir dir;
    std::string chip = new_chip(dir, "ATMEGA16");
    tool_result r = run_tolmeko(chip, {"L", "0x3E", "L", "0x3D", "l", "L", "0x3F", "l", "E", "l"});
    EXPECT_EQ(r.out,
              banner + startup_atmega16() + lock_write + lock_write +
                  "Verify: the lock byte reads back 0xFC, not 0xFD: bits 0x01 did not take\n" +
                  lock_read("fc") + lock_write +
                  "Verify: the lock byte reads back 0xFC, not 0xFF: bits 0x03 did not take\n" +
                  lock_read("fc") + "Erase\n" + lock_read("ff") + vrok);
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(sim_show(chip, "lock"), "0xFF");
}

// The older form carries two lock bits, where 0 programs a bit: value bit 1
// is lock bit 2 and value bit 0 lock bit 1.
TEST(fuses_run, lock_write_on_the_at90s_chips) {
    struct row {
        const char *sim_name, *signature, *name, *value, *lock;
    };
    const row rows[] = {
        {"AT90S2333", "0x1E 0x91 0x05", "AT90S2333", "0x3C", "0xFC"},
        {"AT90S4433", "0x1E 0x92 0x03", "AT90S4433", "0x1", "0xFD"},
        {"AT90S8515", "0x1E 0x93 0x01", "AT90S8515", "0x3", "0xFF"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        temp_dir dir;
        std::string chip = new_chip(dir, c.sim_name);
        tool_result r = run_tolmeko(chip, {"L", c.value, "E"});
        EXPECT_EQ(r.out, banner + startup(c.signature, c.name) + lock_write + "Erase\n" + vrok);
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(sim_show(chip, "lock"), "0xFF"); // the erase clears them again

        r = run_tolmeko(chip, {"L", c.value});
        EXPECT_EQ(r.status, 5);
        EXPECT_EQ(sim_show(chip, "lock"), c.lock);
    }
}

// Chips whose prog_type the operation does not serve end the run with status
// 2 before the first command runs, and so before anything is sent.
TEST(fuses_run, unsupported_types) {
    struct row {
        const char *sim_name, *signature, *name;
        std::vector<std::string> args;
        std::string tail;
    };
    const std::string pm = "write_pm: Usupported type\n", fuse = "write_fuse: Usupported type\n";
    const row rows[] = {
        {"AT90S2333", "0x1E 0x91 0x05", "AT90S2333", {"E", "l"}, pm},
        {"AT90S8515", "0x1E 0x93 0x01", "AT90S8515", {"E", "F", "0", "0xCF"}, fuse},
        {"AT90S4433", "0x1E 0x92 0x03", "AT90S4433", {"E", "f", "1"}, fuse},
        {"ATMEGA603", "0x1E 0x06 0x01", "ATMega603", {"E", "L", "0x3C"}, pm},
        {"AT90S1200", "0x1E 0x90 0x01", "AT90S1200", {"E", "L", "0"}, pm},
        {"ATMEGA103", "0x1E 0x01 0x01", "ATMega103", {"E", "L", "0"}, pm},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name + (" " + c.args[1]));
        temp_dir dir;
        std::string chip = new_chip(dir, c.sim_name, {"lock=0xF9"});
        tool_result r = run_tolmeko(chip, c.args);
        EXPECT_EQ(r.out, banner + startup(c.signature, c.name) + c.tail);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(sim_show(chip, "lock"), "0xF9"); // neither locked nor erased
    }
}
