// The progress line: drawn on standard error once a command has run about a
// second on the port's clock, redrawn in place, taken away for standard output
// on the same screen, and the elapsed time at the end; end to end under a
// pseudo-terminal, with standard output byte for byte as without one.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "isp/progress.h"
#include "port/lines.h"
#include "support/sim_run.h"
#include "support/tool_run.h"

#ifndef _WIN32
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char **environ;
#endif

namespace {

struct duration_case {
    uint64_t ns;
    bool tenths;
    const char *text;
};

TEST(progress, durations_read_as_a_person_says_them) {
    const duration_case cases[] = {
        {0, true, "0.0 s"},
        {4849000000, true, "4.8 s"},
        {4850000000, true, "4.9 s"},
        {59940000000, true, "59.9 s"},
        {2400000000, false, "2 s"},
        {2500000000, false, "3 s"},
        {59960000000, true, "1 min 00 s"},
        {72400000000, false, "1 min 12 s"},
        {3725000000000, true, "62 min 05 s"},
    };
    for (const duration_case &c : cases) EXPECT_EQ(duration_text(c.ns, c.tenths), c.text) << c.ns;
}

// The line's bytes as a terminal gets them, on the simulator's clock.
struct drawn {
    sim_run sim{"ATMEGA16"};
    temp_dir dir;
    FILE *err = fopen(dir.file("err").c_str(), "w+b");
    progress_line line;

    ~drawn() { fclose(err); }
    port &p() { return sim.run.lpt; }
    void wait_ms(uint64_t ms) { port_wait(p(), ms * 1000000); }
    std::string text() {
        fflush(err);
        std::string all;
        rewind(err);
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, err)) > 0) all.append(buf, n);
        return all;
    }
};

TEST(progress, drawn_after_a_second_redrawn_in_place_then_the_elapsed_time) {
    drawn d;
    d.line.enable(d.err, true, true);
    d.line.start_run(d.p());
    d.wait_ms(500);
    d.line.start(d.p(), "flash", 16384);
    d.wait_ms(900);
    d.line.advance(d.p(), 4096);
    EXPECT_EQ(d.text(), "") << "within the first second";
    d.wait_ms(300);
    d.line.advance(d.p(), 8192);
    const std::string first = "\rflash: 8192 of 16384 bytes, 50%, 1 s left\r";
    EXPECT_EQ(d.text(), first);
    d.wait_ms(100);
    d.line.advance(d.p(), 9000);
    EXPECT_EQ(d.text(), first) << "redrawn at most every 200 ms";
    d.wait_ms(1000);
    d.line.advance(d.p(), 12288);
    const std::string second = "\rflash: 12288 of 16384 bytes, 75%, 1 s left\r";
    EXPECT_EQ(d.text(), first + second);
    // Out of the way of standard output, and back at once.
    d.line.hide();
    const std::string blank = "\r" + std::string(42, ' ') + "\r";
    EXPECT_EQ(d.text(), first + second + blank);
    d.line.advance(d.p(), 12288);
    d.line.end();
    d.line.end_run(d.p());
    EXPECT_EQ(d.text(), first + second + blank + second + blank + "Elapsed time: 2.8 s\n");
}

TEST(progress, nothing_for_quick_commands_nor_when_off) {
    for (bool on : {true, false}) {
        drawn d;
        d.line.enable(d.err, on, false);
        d.line.start_run(d.p());
        d.line.start(d.p(), "EEPROM", 512);
        d.wait_ms(on ? 900 : 5000);
        d.line.advance(d.p(), 511);
        d.line.end();
        d.line.end_run(d.p());
        EXPECT_EQ(d.text(), "") << on;
    }
}

// Standard output elsewhere: hiding is not needed and nothing flickers.
TEST(progress, no_hiding_when_standard_output_is_elsewhere) {
    drawn d;
    d.line.enable(d.err, true, false);
    d.line.start_run(d.p());
    d.line.start(d.p(), "flash", 100);
    d.wait_ms(2000);
    d.line.advance(d.p(), 50);
    d.line.hide();
    EXPECT_EQ(d.text(), "\rflash: 50 of 100 bytes, 50%, 2 s left\r");
}

#ifndef _WIN32
// tolmeko with standard error on a pseudo-terminal and standard output in a
// file; what the terminal got and the status.
struct pty_run {
    std::string err, out;
    int status = -1;
};

pty_run run_on_pty(const std::string &chip, const std::vector<std::string> &args,
                   const std::string &progress_setting, const std::string &out_path) {
    pty_run r;
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(master, 0);
    EXPECT_EQ(grantpt(master), 0);
    EXPECT_EQ(unlockpt(master), 0);
    const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    EXPECT_GE(slave, 0);
    // Bytes as the program wrote them, without line-end translation.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    tcsetattr(slave, TCSANOW, &t);
    const int out = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out, 1);
    posix_spawn_file_actions_adddup2(&actions, slave, 2);
    posix_spawn_file_actions_addclose(&actions, master);
    std::vector<std::string> all = {TOLMEKO_BIN};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    env_setting port("TOLMEKO_PORT", "sim:" + chip);
    env_setting setting("TOLMEKO_PROGRESS", progress_setting);
    pid_t pid = -1;
    EXPECT_EQ(posix_spawn(&pid, TOLMEKO_BIN, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    close(slave);
    close(out);
    // Until the child's end closes the terminal's last writer.
    char buf[4096];
    ssize_t n;
    while ((n = read(master, buf, sizeof buf)) > 0) r.err.append(buf, static_cast<size_t>(n));
    close(master);
    int st = 0;
    waitpid(pid, &st, 0);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
    r.out = read_file(out_path);
    return r;
}

// The redraws between carriage returns, the blanks left out.
std::vector<std::string> drawings(const std::string &err) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < err.size()) {
        size_t cr = err.find('\r', at);
        if (cr == std::string::npos) cr = err.size();
        const std::string piece = err.substr(at, cr - at);
        if (piece.find_first_not_of(' ') != std::string::npos) lines.push_back(piece);
        at = cr + 1;
    }
    return lines;
}

// A dot reaches the file descriptor when it is printed, not when the line
// ends or the buffer fills (standard output into a pipe is fully buffered,
// onto a terminal line-buffered).
TEST(progress, a_dot_is_seen_when_printed) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    fflush(stdout);
    const int saved = dup(1);
    dup2(fds[1], 1);
    progress_line quiet;
    print_dot(quiet);
    fcntl(fds[0], F_SETFL, O_NONBLOCK);
    char got[8] = {};
    const ssize_t n = read(fds[0], got, sizeof got);
    fflush(stdout);
    dup2(saved, 1);
    close(saved);
    close(fds[0]);
    close(fds[1]);
    EXPECT_EQ(n, 1);
    EXPECT_EQ(got[0], '.');
}

TEST(progress_end_to_end, a_read_out_under_a_terminal) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    const pty_run r = run_on_pty(chip, {"R", dir.file("fw.a90")}, "", dir.file("out"));
    EXPECT_EQ(r.status, 5) << r.out;
    // Standard output byte for byte as without a terminal.
    const std::string plain_chip = new_chip(dir, "ATMEGA16");
    const tool_result plain = run_tolmeko(plain_chip, {"R", dir.file("plain.a90")});
    std::string expected = plain.out;
    const std::string name = "plain.a90";
    expected.replace(expected.find(name), name.size(), "fw.a90");
    EXPECT_EQ(r.out, expected);
    // The line, redrawn with more done each time, then the elapsed time.
    const std::vector<std::string> lines = drawings(r.err);
    ASSERT_GE(lines.size(), 3u) << r.err;
    unsigned last = 0;
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        unsigned done = 0, total = 0, percent = 0;
        char left[20] = {};
        ASSERT_EQ(sscanf(lines[i].c_str(), "flash: %u of %u bytes, %u%%, %19[^\n]", &done, &total,
                         &percent, left),
                  4)
            << lines[i];
        EXPECT_EQ(total, 16384u);
        EXPECT_GT(done, last);
        EXPECT_EQ(percent, done * 100 / total);
        EXPECT_EQ(std::string(left).substr(std::string(left).size() - 5), " left");
        last = done;
    }
    // The first draw after about a second of the two the read-out takes.
    unsigned first = 0;
    sscanf(lines[0].c_str(), "flash: %u", &first);
    EXPECT_GT(first, 16384u * 4 / 10);
    EXPECT_LT(first, 16384u * 6 / 10);
    EXPECT_EQ(lines.back().substr(0, 14), "Elapsed time: ");
    EXPECT_EQ(r.err.substr(r.err.size() - 3), " s\n");
}

// Writes and verifies count the bytes their image gives.
TEST(progress_end_to_end, writes_and_verifies_of_both_memories) {
    temp_dir dir;
    const std::string flash = dir.file("fw.bin"), eeprom = dir.file("ee.bin");
    write_file(flash, std::string(16384, '\x5A'));
    write_file(eeprom, std::string(512, '\x33'));
    const std::vector<std::string> args = {"E", "W", flash, "w", eeprom, "V", flash, "v", eeprom};
    const std::string chip = new_chip(dir, "ATMEGA16");
    const pty_run r = run_on_pty(chip, args, "1", dir.file("out"));
    EXPECT_EQ(r.status, 5) << r.out;
    EXPECT_EQ(r.out, run_tolmeko(new_chip(dir, "ATMEGA16"), args).out);
    const std::vector<std::string> lines = drawings(r.err);
    auto drawn_for = [&](const std::string &head) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string &l) { return l.rfind(head, 0) == 0; });
    };
    EXPECT_GT(drawn_for("flash: "), 1) << r.err;
    EXPECT_GT(drawn_for("EEPROM: "), 1) << r.err;
    // The flash verify's line comes after the EEPROM write's.
    const auto last_eeprom = std::find_if(lines.rbegin(), lines.rend(), [](const std::string &l) {
        return l.rfind("EEPROM: ", 0) == 0;
    });
    ASSERT_NE(last_eeprom, lines.rend());
    ASSERT_NE(last_eeprom, lines.rbegin());
    EXPECT_EQ(last_eeprom[-1].rfind("flash: ", 0), 0u) << r.err;
    EXPECT_EQ(lines.back().substr(0, 14), "Elapsed time: ");
}

TEST(progress_end_to_end, quiet_for_a_quick_run_and_when_turned_off) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    pty_run r = run_on_pty(chip, {"f", "0"}, "", dir.file("out"));
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "");
    r = run_on_pty(chip, {"R", dir.file("fw.a90")}, "0", dir.file("out"));
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.err, "");
    r = run_on_pty(chip, {"f", "0"}, "yes", dir.file("out"));
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + "TOLMEKO_PROGRESS 'yes' is not 0 (no progress line) or 1 (on a "
                              "terminal)\n");
}
#endif

} // namespace
