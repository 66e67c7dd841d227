// Interrupted and concurrent runs on one chip file: a second run is refused at
// once and changes nothing, SIGINT and SIGTERM end a run through its exit path,
// a read-out cut short keeps the file that was there, and SIGKILL at any moment
// leaves a chip file that loads.
#ifndef _WIN32
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <poll.h>
#include <random>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "cli/run.h"
#include "core/status.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

extern char **environ;

namespace {

// A run of the built binary with its stdout on a pipe.
struct child {
    pid_t pid = -1;
    int out = -1;
    std::string text;

    child(const std::string &chip_file, const std::vector<std::string> &args) {
        int fds[2];
        if (pipe(fds) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
        posix_spawn_file_actions_addclose(&actions, fds[0]);
        std::vector<std::string> all = {TOLMEKO_BIN};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        setenv("TOLMEKO_PORT", ("sim:" + chip_file).c_str(), 1);
        posix_spawn(&pid, TOLMEKO_BIN, &actions, nullptr, argv.data(), environ);
        unsetenv("TOLMEKO_PORT");
        posix_spawn_file_actions_destroy(&actions);
        close(fds[1]);
        out = fds[0];
    }
    ~child() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (out >= 0) close(out);
    }

    // Reads until `marker` has been printed; false at the end of the output.
    bool wait_for(const std::string &marker) {
        char buf[4096];
        while (text.find(marker) == std::string::npos) {
            ssize_t n = read(out, buf, sizeof buf);
            if (n <= 0) return false;
            text.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    bool running() { return waitpid(pid, nullptr, WNOHANG) == 0; }
    // The exit status, or 128 + the signal.
    int finish() {
        wait_for("\x01"); // everything up to the end of the output
        int st = 0;
        waitpid(pid, &st, 0);
        pid = -1;
        return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    }
};

// A run that outlasts the test: its lock reads fill the pipe that is not
// read, so it waits in a write until the test reads or kills it.
std::vector<std::string> long_run() {
    return std::vector<std::string>(20000, "l");
}

TEST(hardening_concurrent, second_run_is_refused_at_once_and_changes_nothing) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    child first(chip, long_run());
    ASSERT_TRUE(first.wait_for("Lock read\n")) << first.text;
    const std::string before = read_file(chip);
    const std::string out = dir.file("second.a90"), image = dir.file("x.hex");
    write_file(image, intel_hex("\x01\x02\x03\x04"));
    const tool_result second = run_tolmeko(chip, {"E", "W", image, "R", out});
    EXPECT_TRUE(first.running()) << "the second run waited for the first";
    EXPECT_EQ(second.status, 1);
    EXPECT_EQ(second.out, banner + "sim: chip file " + chip + " is in use by another run\n");
    EXPECT_TRUE(read_file(chip) == before);
    EXPECT_FALSE(std::filesystem::exists(out));
}

class hardening_signal : public testing::TestWithParam<int> {};

TEST_P(hardening_signal, ends_the_run_through_the_exit_path) {
    const int sig = GetParam();
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    std::string flash(0x400, '\0');
    for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<char>(i * 7 + 1);
    const std::string image = dir.file("image.hex");
    write_file(image, intel_hex(flash));
    std::vector<std::string> args = {"E", "W", image};
    for (const std::string &e : long_run()) args.push_back(e);
    child run(chip, args);
    ASSERT_TRUE(run.wait_for("Programm complete.\nLock read\n")) << run.text;
    kill(run.pid, sig);
    EXPECT_EQ(run.finish(), 1);
    EXPECT_TRUE(run.text.ends_with("\nInterrupted by signal " + std::to_string(sig) + "\n"))
        << run.text.substr(run.text.size() - 100);
    // Saved as the run left the chip, and no longer locked: the flash holds
    // the image, and a new run gets the chip at once.
    EXPECT_TRUE(sim_export(chip, "flash").substr(0, flash.size()) == flash);
    const tool_result next = run_tolmeko(chip, {"l"});
    EXPECT_EQ(next.status, 5) << next.out;
}

INSTANTIATE_TEST_SUITE_P(hardening, hardening_signal, testing::Values(SIGINT, SIGTERM, SIGHUP),
                         [](const auto &info) {
                             return info.param == SIGINT    ? "sigint"
                                    : info.param == SIGTERM ? "sigterm"
                                                            : "sighup";
                         });

// The process state letter from /proc: 'S' while it sleeps in a blocking call.
char process_state(pid_t pid) {
    const std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
    const size_t after_name = stat.rfind(')');
    return after_name == std::string::npos || after_name + 2 >= stat.size() ? '?'
                                                                            : stat[after_name + 2];
}

// A run blocked reading its image from a FIFO that nobody writes ends on
// SIGINT or SIGTERM, with nothing programmed.
TEST_P(hardening_signal, ends_a_run_blocked_reading_an_image_from_a_fifo) {
    const int sig = GetParam();
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), fifo = dir.file("image.hex");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const std::string before = read_file(chip);
    child run(chip, {"E", "W", fifo});
    // Open once the run has opened it; then it sleeps in its read.
    const int writer = open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    while (process_state(run.pid) != 'S') std::this_thread::yield();
    kill(run.pid, sig);
    // A run that restarted its read would wait for the writer forever.
    int st = 0;
    pid_t ended = 0;
    for (int i = 0; i < 3000 && ended == 0; ++i) {
        ended = waitpid(run.pid, &st, WNOHANG);
        if (ended == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    close(writer);
    EXPECT_NE(ended, 0) << "the read went on after the signal";
    if (ended == 0) waitpid(run.pid, &st, 0);
    run.pid = -1;
    run.wait_for("\x01"); // the rest of the output
    EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 1) << st;
    EXPECT_TRUE(run.text.ends_with("\nInterrupted by signal " + std::to_string(sig) + "\n"))
        << run.text;
    EXPECT_EQ(run.text.find("Erase\n"), std::string::npos);
    EXPECT_TRUE(read_file(chip) == before);
}

void record_signal(int) {}

// An in-process run gives back the signal handlers it found, and ignores a
// closed pipe and the file size limit only while it runs.
TEST(hardening_handlers, a_run_gives_back_the_handlers_it_found) {
    struct sigaction mine {};
    mine.sa_handler = record_signal;
    sigemptyset(&mine.sa_mask);
    mine.sa_flags = SA_RESTART;
    struct sigaction before[4];
    const int sigs[4] = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
    for (int i = 0; i < 4; ++i) sigaction(sigs[i], &mine, &before[i]);
    {
        env_setting port("TOLMEKO_PORT", "sim");
        const char *argv[] = {"tolmeko", "l", nullptr};
        testing::internal::CaptureStdout();
        EXPECT_EQ(tolmeko_main(2, argv), 5);
        testing::internal::GetCapturedStdout();
    }
    for (int i = 0; i < 4; ++i) {
        struct sigaction now {};
        sigaction(sigs[i], &before[i], &now);
        EXPECT_EQ(now.sa_handler, record_signal) << sigs[i];
        EXPECT_EQ(now.sa_flags & SA_RESTART, SA_RESTART) << sigs[i];
    }
}

// A stop that arrives as the run ends cannot keep the port from its release:
// the release writes the control register whatever the stop flag says.
TEST(hardening_handlers, the_release_reaches_the_port_after_a_stop) {
    sim_run sim("ATMEGA16");
    testing::internal::CaptureStdout();
    sim.start();
    testing::internal::GetCapturedStdout();
    int accesses = 0;
    sim.sim.on_access = [&accesses](uint64_t) { ++accesses; };
    {
        stop_signals stops;
        std::raise(SIGTERM);
        EXPECT_TRUE(stop_requested());
        EXPECT_THROW(set_mosi(sim.run.lpt, 1), run_error);
        EXPECT_NO_THROW(release_port(sim.run.lpt));
        clear_stop_signal();
    }
    EXPECT_EQ(accesses, 1) << "the release's write, and no other";
    EXPECT_EQ(sim.run.lpt.driver, nullptr);
}

// A read-out cut short by a signal leaves nothing under its name but what was
// there: SIGINT the earlier file, SIGKILL that and at most the new file beside it.
struct cut_read_out {
    const char *name;
    const char *chip;
    const char *command;
    const char *printed_while_reading;
    int sig;
    bool file_before;
};

class hardening_read_out_signal : public testing::TestWithParam<cut_read_out> {};

TEST_P(hardening_read_out_signal, leaves_what_was_there) {
    const cut_read_out &c = GetParam();
    temp_dir dir;
    const std::string chip = new_chip(dir, c.chip), out = dir.file("out.bin");
    const std::string earlier = "precious data\n";
    if (c.file_before) write_file(out, earlier);
    child run(chip, {c.command, out});
    ASSERT_TRUE(run.wait_for(c.printed_while_reading)) << run.text;
    const std::string temp = out + ".tmp" + std::to_string(run.pid);
    EXPECT_TRUE(std::filesystem::exists(temp)) << "the read-out goes to a new file beside it";
    EXPECT_EQ(std::filesystem::exists(out), c.file_before);
    kill(run.pid, c.sig);
    const int status = run.finish();
    if (c.sig == SIGKILL) {
        EXPECT_EQ(status, 128 + SIGKILL);
    } else {
        EXPECT_EQ(status, 1);
        const std::string note =
            c.file_before ? "Incomplete out_file removed; the earlier " + out + " is kept\n"
                          : "Incomplete out_file removed: " + out + "\n";
        EXPECT_TRUE(
            run.text.ends_with("\nInterrupted by signal " + std::to_string(c.sig) + "\n" + note))
            << run.text.substr(run.text.size() - 200);
        EXPECT_FALSE(std::filesystem::exists(temp));
    }
    if (c.file_before)
        EXPECT_EQ(read_file(out), earlier);
    else
        EXPECT_FALSE(std::filesystem::exists(out));
}

INSTANTIATE_TEST_SUITE_P(hardening, hardening_read_out_signal,
                         testing::Values(cut_read_out{"eeprom_sigint", "ATMEGA103", "r",
                                                      "addr=000100", SIGINT, false},
                                         cut_read_out{"eeprom_sigint_over_a_file", "ATMEGA103", "r",
                                                      "addr=000100", SIGINT, true},
                                         cut_read_out{"eeprom_sigkill_over_a_file", "ATMEGA103",
                                                      "r", "addr=000100", SIGKILL, true}),
                         [](const auto &info) { return std::string(info.param.name); });

// And a flash read-out in the run never stands partial under its name: the
// earlier file or the whole read-out.
TEST(hardening_kill, sigkill_at_any_moment_leaves_a_chip_file_that_loads) {
    const char *replay = getenv("TOLMEKO_KILL_SEED");
    const unsigned seed =
        replay ? static_cast<unsigned>(std::stoul(replay)) : std::random_device{}();
    std::cout << "TOLMEKO_KILL_SEED=" << seed << "\n";
    std::mt19937 random(seed);
    temp_dir dir;
    std::string flash(0x800, '\0');
    for (size_t i = 0; i < flash.size(); ++i) flash[i] = static_cast<char>(i * 13 + 5);
    const std::string image = dir.file("image.hex");
    write_file(image, intel_hex(flash));
    // How long a whole run takes, so the kills spread over all of it.
    const std::string timed = new_chip(dir, "ATMEGA16");
    const auto start = std::chrono::steady_clock::now();
    const std::string read_out = dir.file("out.a90"), earlier = "precious data\n";
    const std::vector<std::string> args = {"E", "W", image, "R", read_out, "E", "W", image};
    ASSERT_EQ(run_tolmeko(timed, args).status, 5);
    const std::string whole_read_out = read_file(read_out);
    ASSERT_EQ(whole_read_out.size(), 0x2000u * 13);
    const auto whole = std::chrono::steady_clock::now() - start;
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        const std::string chip = new_chip(dir, "ATMEGA16", {"fuse-low=0xE4"});
        const std::string before = read_file(chip);
        write_file(read_out, earlier);
        {
            child run(chip, args);
            std::this_thread::sleep_for(whole * std::uniform_real_distribution<>(0.0, 1.2)(random));
        } // killed, unless it ended first
        const tool_result show = run_sim({"show", chip});
        ASSERT_EQ(show.status, 0) << show.out;
        const std::string after = read_file(chip);
        // Only the run's exit saves, atomically: the old chip or the finished one.
        if (after != before) {
            EXPECT_TRUE(sim_export(chip, "flash").substr(0, flash.size()) == flash);
        }
        EXPECT_EQ(sim_show(chip, "fuse-low"), "0xE4");
        const std::string out = read_file(read_out);
        EXPECT_TRUE(out == earlier || out == whole_read_out) << out.size() << " bytes";
    }
}

} // namespace
#endif
