// Read-outs on a noisy cable: with TOLMEKO_READ_TWICE=1 every block is read
// until two reads agree, so a flipped data bit, which no echo covers, never
// reaches the file; blocks that never agree end the run; a quiet cable pays
// twice the read time and gets the same transcript.
#include <gtest/gtest.h>

#include "core/status.h"
#include "isp/dump.h"
#include "isp/eeprom.h"
#include "isp/flash.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

namespace {

struct read_out_result {
    int status = exit_done;
    std::string file;
    uint64_t wire_ns = 0; // the read-out's time on the simulator's clock
};

// A flash read-out of an ATMega16 holding a pattern, with MISO noise from
// after the start-up on.
read_out_result flash_read_out(const temp_dir &dir, bool twice, uint32_t noise_ppm, uint64_t seed) {
    sim_run sim("ATMEGA16", {"noise-seed=" + std::to_string(seed)});
    for (size_t i = 0; i < sim.chip().flash.size(); ++i)
        sim.chip().flash[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::string out = dir.file("out.a90");
    read_out_result r;
    testing::internal::CaptureStdout();
    sim.start();
    sim.chip().fault.miso_noise_ppm = noise_ppm;
    sim.run.read_twice = twice;
    const uint64_t from = sim.sim.board.now_ns();
    try {
        dump_pm(sim.run, out.c_str());
    } catch (const run_error &e) {
        r.status = e.status;
    }
    r.wire_ns = sim.sim.board.now_ns() - from;
    testing::internal::GetCapturedStdout();
    r.file = read_file(out);
    std::remove(out.c_str());
    return r;
}

TEST(read_twice, no_flipped_bit_reaches_a_read_out_that_ends_done) {
    temp_dir dir;
    const std::string whole = flash_read_out(dir, false, 0, 1).file;
    ASSERT_EQ(whole.size(), 0x2000u * 13);
    // 3 ppm: about one flip in a data byte per read-out, and as many in the
    // echoes, which end the run.
    int wrong_once = 0, wrong_twice = 0, done_twice = 0;
    for (uint64_t seed = 1; seed <= 30; ++seed) {
        const read_out_result once = flash_read_out(dir, false, 3, seed);
        if (once.status == exit_done && once.file != whole) ++wrong_once;
        const read_out_result twice = flash_read_out(dir, true, 3, seed);
        if (twice.status != exit_done) continue;
        ++done_twice;
        if (twice.file != whole) ++wrong_twice;
    }
    EXPECT_GT(wrong_once, 0) << "the noise never reached a data byte: the test shows nothing";
    EXPECT_GT(done_twice, 0);
    EXPECT_EQ(wrong_twice, 0);
}

TEST(read_twice, a_quiet_cable_pays_twice_the_read_time) {
    temp_dir dir;
    const read_out_result once = flash_read_out(dir, false, 0, 1);
    const read_out_result twice = flash_read_out(dir, true, 0, 1);
    EXPECT_EQ(twice.file, once.file);
    const double ratio = static_cast<double>(twice.wire_ns) / static_cast<double>(once.wire_ns);
    EXPECT_GT(ratio, 1.9) << once.wire_ns << " ns once, " << twice.wire_ns << " ns twice";
    EXPECT_LT(ratio, 2.1) << once.wire_ns << " ns once, " << twice.wire_ns << " ns twice";
}

// Stand-ins for a memory read: bytes that differ on every read of a block, one
// that differs on the first read only, and the count of reads.
int reads_made = 0;
int never_the_same(run_state &, uint32_t addr) {
    return static_cast<int>((addr + static_cast<uint32_t>(reads_made++) / 256) & 0xFF);
}
int counting(run_state &, uint32_t) {
    return reads_made++;
}
int wrong_at_first(run_state &, uint32_t addr) {
    return reads_made++ == 3 ? 0x5A : static_cast<int>(addr & 0xFF);
}

TEST(read_twice, a_block_that_never_reads_the_same_ends_the_run_after_five_reads) {
    run_state run;
    run.read_twice = true;
    reads_made = 0;
    checked_reads reads(run, never_the_same, 600, read_block_bytes, "dump_dm");
    try {
        reads.at(300);
        FAIL() << "no end";
    } catch (const run_error &e) {
        EXPECT_EQ(e.status, exit_failure);
        EXPECT_EQ(e.text, "dump_dm: bytes 0x000100-0x0001FF read differently 5 times running; "
                          "the cable is noisy or loose\n");
    }
    EXPECT_EQ(reads_made, 5 * 256);
}

TEST(read_twice, a_block_read_differently_once_is_read_again_until_two_agree) {
    run_state run;
    run.read_twice = true;
    reads_made = 0;
    // The last block is short: 600 bytes are two blocks of 256 and one of 88.
    checked_reads reads(run, wrong_at_first, 600, read_block_bytes, "dump_dm");
    for (uint32_t addr = 0; addr < 600; ++addr) ASSERT_EQ(reads.at(addr), int(addr & 0xFF)) << addr;
    EXPECT_EQ(reads_made, 3 * 256 + 2 * 256 + 2 * 88);
}

TEST(read_twice, without_the_setting_each_byte_is_read_once) {
    run_state run;
    reads_made = 0;
    checked_reads reads(run, counting, 600, read_block_bytes, "dump_dm");
    EXPECT_EQ(reads.at(5), 0);
    EXPECT_EQ(reads.at(5), 1);
    EXPECT_EQ(reads_made, 2);
}

// The setting changes nothing of what a run prints, nor of the files.
TEST(read_twice, the_transcript_and_files_are_those_of_a_single_read) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATTINY13");
    const std::vector<std::string> once_args = {"R", dir.file("once.a90"), "r",
                                                dir.file("once.bin")};
    const std::vector<std::string> twice_args = {"R", dir.file("twice.a90"), "r",
                                                 dir.file("twice.bin")};
    const tool_result once = run_tolmeko(chip, once_args);
    tool_result twice;
    {
        env_setting setting("TOLMEKO_READ_TWICE", "1");
        twice = run_tolmeko(chip, twice_args);
    }
    EXPECT_EQ(once.status, 5);
    EXPECT_EQ(twice.status, 5);
    std::string expected = once.out;
    for (const char *name : {"once.a90", "once.bin"}) {
        const std::string from = dir.file(name), to = dir.file(std::string("twice") + (name + 4));
        if (const size_t at = expected.find(from); at != std::string::npos)
            expected.replace(at, from.size(), to);
    }
    EXPECT_EQ(twice.out, expected);
    EXPECT_EQ(read_file(dir.file("twice.a90")), read_file(dir.file("once.a90")));
    EXPECT_EQ(read_file(dir.file("twice.bin")), read_file(dir.file("once.bin")));
}

} // namespace
