// Read-outs cut short leave no file: a lost chip, a failed write and a stop
// signal each end the run with the file removed, in-process on the simulator.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "core/status.h"
#include "isp/eeprom.h"
#include "isp/flash.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

#ifndef _WIN32
#include <sys/resource.h>
#endif

namespace {

enum class cut { chip_lost, write_fails, signal };

struct read_out_case {
    const char *name;
    char command; // 'R' or 'r'
    cut how;
    const char *error_line;
};

// Holds files written by this process to a few KiB while it lives.
struct small_file_limit {
#ifndef _WIN32
    rlimit before{};
    small_file_limit() {
        getrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = before;
        small.rlim_cur = 1024;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~small_file_limit() {
        setrlimit(RLIMIT_FSIZE, &before);
    }
#endif
};

class read_out_cut : public testing::TestWithParam<read_out_case> {};

TEST_P(read_out_cut, leaves_no_file) {
    const read_out_case &c = GetParam();
#ifdef _WIN32
    if (c.how != cut::chip_lost) GTEST_SKIP() << "no file size limit or signals to raise here";
#endif
    temp_dir dir;
    const std::string out = dir.file("out");
    sim_run sim("ATMEGA103", c.how == cut::chip_lost
                                 ? std::vector<std::string>{"miso-stuck-at=300000"}
                                 : std::vector<std::string>{});
    testing::internal::CaptureStdout();
    sim.start();
    if (c.how == cut::signal) {
        catch_stop_signals();
        sim.sim.on_access = [](uint64_t n) {
            if (n == 300000) std::raise(SIGINT);
        };
    }
    int status = 0;
    std::string text;
    {
        std::unique_ptr<small_file_limit> limit;
        if (c.how == cut::write_fails) limit = std::make_unique<small_file_limit>();
        try {
            if (c.command == 'R')
                dump_pm(sim.run, out.c_str());
            else
                dump_dm(sim.run, out.c_str());
        } catch (const run_error &e) {
            status = e.status;
            text = e.text;
        }
    }
    clear_stop_signal();
    std::signal(SIGINT, SIG_DFL);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text.substr(0, strlen(c.error_line)), c.error_line);
    EXPECT_EQ(sim.run.dump_note, "Incomplete out_file removed: " + out + "\n");
    EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(
    dump, read_out_cut,
    testing::Values(read_out_case{"flash_chip_lost", 'R', cut::chip_lost, "Chip not answering: "},
                    read_out_case{"eeprom_chip_lost", 'r', cut::chip_lost, "Chip not answering: "},
                    read_out_case{"flash_write_fails", 'R', cut::write_fails,
                                  "dump_pm: Err writing out_file: "},
                    read_out_case{"eeprom_write_fails", 'r', cut::write_fails,
                                  "dump_dm: Err writing out_file: "},
                    read_out_case{"flash_signal", 'R', cut::signal, "Interrupted by signal 2\n"},
                    read_out_case{"eeprom_signal", 'r', cut::signal, "Interrupted by signal 2\n"}),
    [](const auto &info) { return std::string(info.param.name); });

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
    EXPECT_EQ(read_file(out), std::string(64, '\xFF'));
}

} // namespace
