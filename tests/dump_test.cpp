// Read-outs cut short leave nothing under their name but what was there: a
// lost chip, a failed write and a stop signal each end the run with the new
// file removed and an earlier file (or a link's target) as it was, in-process
// on the simulator.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <tuple>

#include "core/status.h"
#include "isp/eeprom.h"
#include "isp/flash.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

// Each cut is made differently: a simulator setting that sticks MISO, a lowered file size limit,
// and a SIGINT raised from the simulator's access callback.
enum class cut { chip_lost, write_fails, signal };

// The error line is compared only as a prefix, since the text behind it may vary with the address
// or the system's error.
struct read_out_case {
    const char *name;
    char command; // 'R' or 'r'
    cut how;
    const char *error_line;
};

// Holds files written by this process to a few KiB while it lives.
struct small_file_limit {
#ifndef _WIN32
    // The limits as found, put back by the destructor. Only the soft limit is lowered, so raising
    // it again needs no privilege.
    rlimit before{};
    small_file_limit() {
        getrlimit(RLIMIT_FSIZE, &before);
        // By default SIGXFSZ ends the process. Ignored, it lets the write beyond the limit fail
        // with an error that the read-out can report, so this must come before the limit is set.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        // 1024 bytes is less than the ATMega103's 4096-byte EEPROM and far less than its flash, so
        // both read-outs run into it.
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~small_file_limit() {
        setrlimit(RLIMIT_FSIZE, &before);
    }
#endif
};

// What stands under the read-out's name before it starts.
enum class before { nothing, file, link };

const std::string precious = "precious data\n";

class read_out_cut : public testing::TestWithParam<std::tuple<read_out_case, before>> {};

TEST_P(read_out_cut, leaves_what_was_there) {
    const read_out_case &c = std::get<0>(GetParam());
    const before there = std::get<1>(GetParam());
#ifdef _WIN32
    if (c.how != cut::chip_lost) GTEST_SKIP() << "no file size limit or signals to raise here";
    if (there == before::link) GTEST_SKIP() << "no symbolic links for every user";
#endif
    temp_dir dir;
    const std::string out = dir.file("out"), target = dir.file("target");
    if (there == before::file) write_file(out, precious);
    if (there == before::link) {
        write_file(target, precious);
        // The link's text is relative and resolves from the link's own directory, whatever the
        // working directory is.
        std::filesystem::create_symlink("target", out);
    }
    sim_run sim("ATMEGA103", c.how == cut::chip_lost
                                 ? std::vector<std::string>{"miso-stuck-at=300000"}
                                 : std::vector<std::string>{});
    testing::internal::CaptureStdout();
    // The start-up stands outside the try block, so an error there fails the test and is not taken
    // for the read-out's. The cut must therefore fall after it.
    sim.start();
    std::unique_ptr<stop_signals> stops;
    if (c.how == cut::signal) {
        stops = std::make_unique<stop_signals>();
        sim.sim.on_access = [](uint64_t n) {
            // Raised on the running thread at a fixed access, the signal arrives at the same point
            // in every run.
            if (n == 300000) std::raise(SIGINT);
        };
    }
    int status = 0;
    std::string text;
    {
        // The limit lives only in this block, so it is lifted before the checks and later tests,
        // also when the read-out throws.
        std::unique_ptr<small_file_limit> limit;
        if (c.how == cut::write_fails) limit = std::make_unique<small_file_limit>();
        try {
            if (c.command == 'R')
                dump_pm(sim.run, out.c_str());
            else
                dump_dm(sim.run, out.c_str());
        } catch (const run_error &e) {
            // Without an error the status stays 0, so a read-out that was never cut fails the
            // check below.
            status = e.status;
            text = e.text;
        }
    }
    stops.reset();
    // The rows can share one process, so the signal raised here must not carry over into the next
    // one.
    clear_stop_signal();
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text.substr(0, strlen(c.error_line)), c.error_line);
    if (there == before::nothing) {
        EXPECT_EQ(sim.run.dump_note, "Incomplete out_file removed: " + out + "\n");
        EXPECT_FALSE(std::filesystem::exists(out));
    } else {
        EXPECT_EQ(sim.run.dump_note,
                  "Incomplete out_file removed; the earlier " + out + " is kept\n");
        // Reading through the name follows a link, so in the link case this checks the target's
        // contents.
        EXPECT_EQ(read_file(out), precious);
    }
    if (there == before::link) {
        // The contents alone would also match if the link had been replaced by a plain copy.
        EXPECT_TRUE(std::filesystem::is_symlink(out));
    }
    // No new file is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path)) ++files;
    // The count finds a leftover under any name: nothing, the earlier file alone, or the link and
    // its target.
    EXPECT_EQ(files, there == before::nothing ? 0u : there == before::file ? 1u : 2u);
}

// Six cuts times three starting states give 18 tests, named like "flash_signal_over_a_link".
INSTANTIATE_TEST_SUITE_P(
    dump, read_out_cut,
    testing::Combine(
        testing::Values(
            read_out_case{"flash_chip_lost", 'R', cut::chip_lost, "Chip not answering: "},
            read_out_case{"eeprom_chip_lost", 'r', cut::chip_lost, "Chip not answering: "},
            read_out_case{"flash_write_fails", 'R', cut::write_fails,
                          "dump_pm: Err writing out_file: "},
            read_out_case{"eeprom_write_fails", 'r', cut::write_fails,
                          "dump_dm: Err writing out_file: "},
            read_out_case{"flash_signal", 'R', cut::signal, "Interrupted by signal 2\n"},
            read_out_case{"eeprom_signal", 'r', cut::signal, "Interrupted by signal 2\n"}),
        testing::Values(before::nothing, before::file, before::link)),
    [](const auto &info) {
        const before there = std::get<1>(info.param);
        return std::string(std::get<0>(info.param).name) + (there == before::nothing ? ""
                                                            : there == before::file
                                                                ? "_over_a_file"
                                                                : "_over_a_link");
    });

// A read-out that finishes keeps its file, and says nothing of removing it.
TEST(dump, a_whole_read_out_stays) {
    temp_dir dir;
    const std::string out = dir.file("out");
    sim_run sim("ATTINY13");
    testing::internal::CaptureStdout();
    sim.start();
    dump_dm(sim.run, out.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sim.run.dump_note, "");
    // The new chip's EEPROM is erased, so the 64-byte file holds only 0xFF.
    EXPECT_EQ(read_file(out), std::string(64, '\xFF'));
}

// A finished read-out takes an earlier file's place, with its permissions, and
// through a symbolic link replaces the file the link names, the link kept.
TEST(dump, a_whole_read_out_replaces_the_file_and_keeps_the_link) {
#ifdef _WIN32
    GTEST_SKIP() << "no symbolic links for every user";
#endif
    temp_dir dir;
    const std::string out = dir.file("out"), link = dir.file("link");
    write_file(out, precious);
    // Mode 0640 differs from the 0644 a new file gets under the common umask of 022, so a
    // replacement that did not copy the permissions shows.
    std::filesystem::permissions(out, std::filesystem::perms::owner_read |
                                          std::filesystem::perms::owner_write |
                                          std::filesystem::perms::group_read);
    std::filesystem::create_symlink("out", link);
    sim_run sim("ATTINY13");
    testing::internal::CaptureStdout();
    sim.start();
    dump_dm(sim.run, link.c_str());
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(sim.run.dump_note, "");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    // Read by its own name and not through the link, to show that the data reached the file the
    // link names.
    EXPECT_EQ(read_file(out), std::string(64, '\xFF'));
#ifndef _WIN32
    EXPECT_EQ(std::filesystem::status(out).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write |
                  std::filesystem::perms::group_read);
#endif
    size_t files = 0;
    for ([[maybe_unused]] const auto &e : std::filesystem::directory_iterator(dir.path)) ++files;
    // Just the file and the link: a temporary file left behind would make three.
    EXPECT_EQ(files, 2u);
}

} // namespace
