// Every command on every port speed and target clock: the simulated chip keeps
// its datasheet's SCK phases, start-up and write times, and each run must end
// with status 5 holding what the files say. In-process for the table, the
// built binary for the environment variable and the runs the peers lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "chips/chips.h"
#include "cli/run.h"
#include "isp/enable.h"
#include "isp/paged.h"
#include "isp/session.h"
#include "support/recording_port.h"
#include "support/sent_log.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

namespace {

// Bytes that exercise the polling: the values a busy cell answers among others.
std::string pattern(size_t n, unsigned seed) {
    std::string bytes;
    for (size_t i = 0; i < n; ++i) {
        const unsigned v = i % 7 == 3 ? 0xFF : i % 7 == 5 ? 0x7F : (i * 37 + seed) & 0xFF;
        bytes += static_cast<char>(v);
    }
    return bytes;
}

std::string flash_of(sim::chip &c) {
    return std::string(c.flash.begin(), c.flash.end());
}
std::string eeprom_of(sim::chip &c) {
    return std::string(c.eeprom.begin(), c.eeprom.end());
}

// The ATMEL read-out of a flash: one line per word, low byte first.
std::string atmel_lines(const std::string &flash) {
    std::string text;
    char line[24];
    for (size_t at = 0; at + 1 < flash.size(); at += 2) {
        const unsigned word = static_cast<uint8_t>(flash[at]) | static_cast<uint8_t>(flash[at + 1])
                                                                    << 8;
        snprintf(line, sizeof line, "%06zx:%04x\r\n", at / 2, word);
        text += line;
    }
    return text;
}

// Where two memories first differ, or "same"; short enough to print.
std::string difference(const std::string &got, const std::string &want) {
    if (got == want) return "same";
    size_t at = 0;
    while (at < got.size() && at < want.size() && got[at] == want[at]) ++at;
    return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) +
           ", first difference at " + std::to_string(at);
}

struct command_case {
    const char *name;
    const char *chip;
    // Prepares the chip and the files, gives the command line.
    std::function<std::vector<std::string>(sim::chip &, const temp_dir &)> prepare;
    // What the chip, or the file read out, must hold afterwards.
    std::function<void(sim::chip &, const temp_dir &)> check;
};

const std::string page_image = pattern(300, 1) + std::string(16384 - 300 - 40, '\xFF') +
                               pattern(40, 2); // the first pages and the last
const std::string byte_image = pattern(96, 3);
const std::string eeprom_image = pattern(40, 4);

const command_case commands[] = {
    {"page_mode", "ATMEGA16",
     [](sim::chip &c, const temp_dir &d) {
         std::fill(c.flash.begin(), c.flash.end(), 0x00); // the erase must land
         write_file(d.file("f.hex"), intel_hex(page_image));
         return std::vector<std::string>{"E", "W", d.file("f.hex")};
     },
     [](sim::chip &c, const temp_dir &) {
         EXPECT_EQ(difference(flash_of(c), page_image), "same");
     }},
    {"byte_mode", "AT90S8515",
     [](sim::chip &c, const temp_dir &d) {
         std::fill(c.flash.begin(), c.flash.end(), 0x00);
         write_file(d.file("f.hex"), intel_hex(byte_image));
         return std::vector<std::string>{"E", "W", d.file("f.hex")};
     },
     [](sim::chip &c, const temp_dir &) {
         const std::string want = byte_image + std::string(8192 - byte_image.size(), '\xFF');
         EXPECT_EQ(difference(flash_of(c), want), "same");
     }},
    {"eeprom_write", "ATMEGA16",
     [](sim::chip &, const temp_dir &d) {
         write_file(d.file("e.hex"), intel_hex(eeprom_image));
         return std::vector<std::string>{"w", d.file("e.hex")};
     },
     [](sim::chip &c, const temp_dir &) {
         const std::string want = eeprom_image + std::string(512 - eeprom_image.size(), '\xFF');
         EXPECT_EQ(difference(eeprom_of(c), want), "same");
     }},
    {"fuses_and_lock", "ATMEGA16",
     [](sim::chip &, const temp_dir &) {
         return std::vector<std::string>{"F", "0", "0xCF", "F", "1", "0x89", "L", "0x3C"};
     },
     [](sim::chip &c, const temp_dir &) {
         EXPECT_EQ(c.fuse_low, 0xCF);
         EXPECT_EQ(c.fuse_high, 0x89);
         EXPECT_EQ(c.lock & 0x3F, 0x3C);
     }},
    {"flash_read_out", "ATMEGA16",
     [](sim::chip &c, const temp_dir &d) {
         const std::string bytes = pattern(16384, 5);
         std::copy(bytes.begin(), bytes.end(), c.flash.begin());
         return std::vector<std::string>{"R", d.file("out.a90")};
     },
     [](sim::chip &c, const temp_dir &d) {
         EXPECT_EQ(difference(read_file(d.file("out.a90")), atmel_lines(flash_of(c))), "same");
     }},
    {"eeprom_read_out", "ATMEGA16",
     [](sim::chip &c, const temp_dir &d) {
         const std::string bytes = pattern(512, 6);
         std::copy(bytes.begin(), bytes.end(), c.eeprom.begin());
         return std::vector<std::string>{"r", d.file("out.bin")};
     },
     [](sim::chip &c, const temp_dir &d) {
         EXPECT_EQ(difference(read_file(d.file("out.bin")), eeprom_of(c)), "same");
     }},
};

struct timing_case {
    uint32_t access_ns, clock_hz;
    const command_case *command;
};

void PrintTo(const timing_case &c, std::ostream *os) {
    *os << c.command->name << " at " << c.access_ns << " ns, " << c.clock_hz << " Hz";
}

class timing_table : public testing::TestWithParam<timing_case> {};

TEST_P(timing_table, ends_with_status_5_and_the_chip_holds_the_files) {
    const timing_case &c = GetParam();
    temp_dir dir;
    sim_run sim(c.command->chip, {"access-ns=" + std::to_string(c.access_ns),
                                  "clock=" + std::to_string(c.clock_hz)});
    sim.run.set_target_hz(c.clock_hz);
    const std::vector<std::string> args = c.command->prepare(sim.chip(), dir);
    std::vector<const char *> argv = {"tolmeko"};
    for (const std::string &a : args) argv.push_back(a.c_str());
    testing::internal::CaptureStdout();
    const int status = run_on_port(sim.run, static_cast<int>(argv.size()), argv.data());
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 5) << out;
    EXPECT_EQ(out.substr(out.size() - 5), "Vrok\n") << out;
    c.command->check(sim.chip(), dir);
}

std::vector<timing_case> table() {
    std::vector<timing_case> cases;
    for (uint32_t access : {50u, 200u, 500u, 1000u, 4000u})
        for (uint32_t clock : {128000u, 1000000u, 8000000u, 16000000u})
            for (const command_case &command : commands) cases.push_back({access, clock, &command});
    return cases;
}

INSTANTIATE_TEST_SUITE_P(timing, timing_table, testing::ValuesIn(table()), [](const auto &info) {
    return std::string(info.param.command->name) + "_" + std::to_string(info.param.access_ns) +
           "ns_" + std::to_string(info.param.clock_hz) + "hz";
});

// Fuse writes a fast port once overran: each waits its write time, so both
// land, and a run that could not verify them would not end with status 5.
TEST(timing_end_to_end, fuse_writes_at_60_ns_per_access_both_land) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16", {"access-ns=60"});
    const tool_result r = run_tolmeko(chip, {"E", "F", "0", "0xCF", "F", "1", "0x89"});
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(sim_show(chip, "fuse-low"), "0xCF");
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0x89");
}

// A target on its 128 kHz oscillator is reached only when TOLMEKO_TARGET_HZ
// says so; the failure names the variable.
TEST(timing_end_to_end, target_hz_names_the_target_clock) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16", {"clock=128000"});
    const std::string port = "sim:" + chip;
    tool_result r = run_tool(TOLMEKO_BIN, {"l"}, port);
    EXPECT_EQ(r.out, banner +
                         "ByteBlaster found!\nTrying enable chip programming interface\n"
                         "start_seq: Device programming interface not enabled (00)\n" +
                         miso_low_hint);
    EXPECT_EQ(r.status, 2);
    // Set above the target's clock, the hint names the setting.
    r = run_tool(TOLMEKO_BIN, {"l"}, port, "", "4000000");
    EXPECT_EQ(r.out, banner +
                         "ByteBlaster found!\nTrying enable chip programming interface\n"
                         "start_seq: Device programming interface not enabled (00)\n"
                         "Hint: TOLMEKO_TARGET_HZ=4000000 is above the 1 MHz most parts run at "
                         "from the factory; a target clocked slower loses SCK edges: give its "
                         "clock, or unset it\n");
    EXPECT_EQ(r.status, 2);
    r = run_tool(TOLMEKO_BIN, {"l"}, port, "", "128000");
    EXPECT_EQ(r.out, banner + startup_atmega16() + "Lock read\nLock=ff\nVrok\n");
    EXPECT_EQ(r.status, 5);
    // A 16 MHz crystal: page mode with its shorter phases, read back by the chip file.
    const std::string fast = new_chip(dir, "ATMEGA16", {"clock=16000000", "access-ns=100"});
    const std::string bytes = pattern(1000, 7);
    write_file(dir.file("f.hex"), intel_hex(bytes));
    r = run_tool(TOLMEKO_BIN, {"E", "W", dir.file("f.hex")}, "sim:" + fast, "", "16000000");
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(difference(sim_export(fast, "flash").substr(0, bytes.size()), bytes), "same");
}

TEST(timing_end_to_end, a_bad_target_hz_ends_the_run_before_anything_is_sent) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), trace = dir.file("trace");
    for (const char *bad : {"1MHz", "0", "999", "20000001", " 8000000", "-1"}) {
        SCOPED_TRACE(bad);
        const tool_result r = run_tool(TOLMEKO_BIN, {"E"}, "sim:" + chip, trace, bad);
        EXPECT_EQ(r.out, banner + "TOLMEKO_TARGET_HZ '" + bad +
                             "' is not the target's clock in Hz (1000 to 20000000)\n");
        EXPECT_EQ(r.status, 1);
    }
    EXPECT_EQ(read_file(trace), "");
}

// The waits after a self-timed write on the recording port's clock: from the
// write's last bit to the next instruction's first.
struct write_wait_case {
    const char *name;
    const char *chip; // nullptr: before the part is known
    std::function<void(run_state &)> write;
    std::vector<std::string> sent; // the write, then what follows it
    uint64_t wait_us;              // 0: polled ready
};

const std::vector<uint16_t> erased_page(64, 0xFFFF);

// The longest erase time of the table, for a part not yet known.
uint64_t longest_erase_us() {
    uint64_t us = 0;
    for (const chip_desc &row : chip_table()) us = std::max<uint64_t>(us, row.times.erase_us);
    return us;
}

TEST(waits, nothing_reaches_a_busy_chip_before_its_write_time_unless_polled_ready) {
    const write_wait_case cases[] = {
        {"erase", "ATMega16", chip_erase, {"AC 80 00 00", "30 00 00 00"}, 9000},
        {"erase, part unknown",
         nullptr,
         chip_erase,
         {"AC 80 00 00", "30 00 00 00"},
         longest_erase_us()},
        {"erase, RDY/BSY",
         "ATTiny13",
         chip_erase,
         {"AC 80 00 00", "F0 00 00 00", "30 00 00 00"},
         0},
        {"page",
         "ATMega16",
         [](run_state &r) { flush_page(r, erased_page.data(), 0x1FC0); },
         {"4C 1F C0 00", "20 1F C0 00"},
         4500},
        {"page, RDY/BSY",
         "ATTiny13",
         [](run_state &r) { flush_page(r, erased_page.data(), 0x1F0); },
         {"4C 01 F0 00", "F0 00 00 00", "20 01 F0 00"},
         0},
    };
    for (const write_wait_case &c : cases) {
        SCOPED_TRACE(c.name);
        recording_run r(c.chip);
        // Answers 0x00 where RDY/BSY is asked: ready at once (and the read-back
        // fails, which does not matter here).
        r.port.status = echoing_status(c.wait_us ? 0xFF : 0x00);
        testing::internal::CaptureStdout();
        c.write(r.run);
        testing::internal::GetCapturedStdout();
        std::vector<sent_frame> frames = sent_frames(r.port);
        size_t write = 0;
        while (write < frames.size() && frames[write].bytes != c.sent[0]) ++write;
        ASSERT_LT(write + c.sent.size(), frames.size() + 1);
        for (size_t i = 0; i < c.sent.size(); ++i) EXPECT_EQ(frames[write + i].bytes, c.sent[i]);
        const uint64_t gap = frames[write + 1].first_ns - frames[write].last_ns;
        EXPECT_GE(gap, c.wait_us * 1000);
        EXPECT_LT(gap, c.wait_us * 1000 + 100000);
    }
}

} // namespace

namespace {
// A page of the ATMEGA16 on the simulator's clock: its 257 instructions of 32
// bits and its write time, whatever a clock read costs, and within the clock
// reads of a measurement now and then of that.
struct page_time_case {
    uint32_t access_ns, clock_hz;
    uint64_t bit_ns;      // the plain bit's two phases
    uint64_t read_bit_ns; // a bit whose MISO is read: the read lengthens its high phase
};

TEST(timing_on_the_clock, a_page_takes_its_bits_and_its_write_time) {
    const page_time_case cases[] = {
        {1000, 1000000, 4000, 4000},
        {1000, 8000000, 2000, 3000},
        {4000, 1000000, 8000, 12000},
        {200, 8000000, 500, 650},
    };
    std::vector<uint16_t> words(64);
    for (size_t i = 0; i < words.size(); ++i) words[i] = static_cast<uint16_t>(i * 0x9E37 + 1);
    for (const page_time_case &c : cases) {
        for (uint64_t clock_read : {0u, 50u, 500u}) {
            SCOPED_TRACE(std::to_string(c.access_ns) + " ns, " + std::to_string(c.clock_hz) +
                         " Hz, clock read " + std::to_string(clock_read) + " ns");
            sim_run sim("ATMEGA16", {"access-ns=" + std::to_string(c.access_ns),
                                     "clock=" + std::to_string(c.clock_hz),
                                     "clock-read-ns=" + std::to_string(clock_read)});
            sim.run.set_target_hz(c.clock_hz);
            testing::internal::CaptureStdout();
            sim.start();
            const uint64_t begin = sim.sim.board.now_ns();
            EXPECT_EQ(flush_page(sim.run, words.data(), 0x40), "");
            const uint64_t took = sim.sim.board.now_ns() - begin;
            testing::internal::GetCapturedStdout();
            // 128 loads and the write of 32 plain bits each, the last load and
            // the write reading their echo (16 bits), 128 reads with two bits
            // of echo and the answer (10 bits); the first read's low phase
            // passes in the write time.
            const uint64_t read_bits = 2 * 16 + 128 * 10;
            const uint64_t least = 257 * 32 * c.bit_ns + read_bits * (c.read_bit_ns - c.bit_ns) +
                                   4500000 - (c.bit_ns / 2 - c.access_ns);
            // One write and one MISO read in 1024 measured, three clock reads
            // each, and two clock reads for the write time.
            const uint64_t measured = 257 * 64 / 1024 + 1 + 1;
            EXPECT_GE(took, least);
            EXPECT_LE(took, least + (3 * measured + 2) * clock_read);
        }
    }
}
} // namespace
