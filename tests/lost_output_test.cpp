// Output a run cannot keep is a failure, never "done": a simulated chip or a
// trace that cannot be saved, a read-out grown past the file size limit, and
// standard output on a full disk or a closed pipe. The chip work finishes,
// a read-out file stays whole or as it was, and the run ends with status 1.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tool_run.h"

namespace {

// tolmeko on the simulated chip through the shell line `script`, which runs
// the binary as "$0" "$@" with `args`.
tool_result run_in_shell(const std::string &chip_file, const std::string &script,
                         const std::vector<std::string> &args) {
    std::vector<std::string> all = {"-c", script, TOLMEKO_BIN};
    all.insert(all.end(), args.begin(), args.end());
    return run_tool("/bin/sh", all, "sim:" + chip_file);
}

std::string last_line(const std::string &out) {
    return out.substr(out.rfind('\n', out.size() - 2) + 1);
}

TEST(lost_output, a_chip_file_that_cannot_be_saved_fails_the_run) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    const std::string before = read_file(chip);
    // sh counts the limit in 512-byte blocks: the chip file is larger than
    // 1 KiB, and SIGXFSZ is ignored, so the write fails.
    const tool_result r = run_in_shell(chip, "ulimit -f 2; exec \"$0\" \"$@\"", {"F", "0", "0xE4"});
    EXPECT_EQ(r.status, 1) << r.out;
    EXPECT_EQ(last_line(r.out), "sim: chip file " + chip + " cannot be written: File too large\n");
    EXPECT_TRUE(r.out.ends_with("Vrok\n" + last_line(r.out))) << r.out;
    EXPECT_TRUE(read_file(chip) == before);
}

TEST(lost_output, a_trace_that_cannot_be_written_fails_the_run) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    const tool_result r = run_tool(TOLMEKO_BIN, {"l"}, "sim:" + chip, "/dev/full");
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("Lock=ff\nVrok\nsim: trace file /dev/full cannot be written\n"))
        << r.out;
}

// A read-out past the file size limit is a write error: the run goes on to
// its end, the file that was there stays.
TEST(lost_output, a_read_out_past_the_file_size_limit_keeps_the_earlier_file) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATTINY13"), out = dir.file("keep.a90");
    write_file(out, "precious data\n");
    // 6,656 bytes of read-out against a 4 KiB limit, the chip file below it.
    const tool_result r = run_in_shell(chip, "ulimit -f 8; exec \"$0\" \"$@\"", {"R", out});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.out.ends_with("dump_pm: Err writing out_file: " + out +
                                "\nIncomplete out_file removed; the earlier " + out + " is kept\n"))
        << r.out;
    EXPECT_EQ(read_file(out), "precious data\n");
    size_t files = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 2u) << "only the chip file and the read-out";
}

const std::string stdout_failed = "tolmeko: standard output could not be written\n";

TEST(lost_output, a_value_printed_to_a_full_disk_fails_the_run) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    const tool_result r = run_in_shell(chip, "exec \"$0\" \"$@\" >/dev/full", {"f", "0"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, stdout_failed);
}

// The reader goes after two lines; the 4 KiB EEPROM's lines overfill the pipe,
// so the run writes into a closed pipe. The read-out still finishes whole.
TEST(lost_output, a_read_out_into_a_closed_pipe_keeps_the_file_and_fails_the_run) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA103");
    const std::string out = dir.file("ee.bin"), status = dir.file("status");
    const tool_result r =
        run_in_shell(chip, "{ \"$0\" \"$@\"; echo $? >" + status + "; } | head -2", {"r", out});
    EXPECT_EQ(r.out, "\n********************************************\n" + stdout_failed);
    EXPECT_EQ(read_file(status), "1\n");
    EXPECT_TRUE(read_file(out) == std::string(4096, '\xFF'));
}

// /dev/stdout is written in place even when it is a regular file: nothing is
// made beside the output, nothing renamed over it.
TEST(lost_output, a_read_out_to_dev_stdout_is_written_in_place) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATTINY13"), out = dir.file("out.txt");
    const tool_result r = run_in_shell(chip, "exec \"$0\" \"$@\" >" + out, {"r", "/dev/stdout"});
    EXPECT_EQ(r.status, 5) << r.out;
    const std::string text = read_file(out);
    EXPECT_TRUE(text.ends_with("addr=00003F  data=00FF\nVrok\n")) << text;
    size_t files = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 2u) << "only the chip file and the output";
}

} // namespace
#endif
