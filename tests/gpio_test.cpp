// The GPIO backend end to end: the built tolmeko with the stand-in for the
// kernel's GPIO character device preloaded, a simulated ATMega328P on the
// lines of a simulated Raspberry Pi chip.
#ifdef TOLMEKO_GPIO_STAND_IN
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <string>
#include <vector>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/tool_run.h"

extern char **environ;

namespace {
namespace fs = std::filesystem;

const std::string flash_images = TOLMEKO_FLASH_IMAGES, eeprom_image = TOLMEKO_EEPROM_IMAGE;
const std::string pi_line = "GPIO: gpiochip0 (pinctrl-bcm2835), RESET 22, SCK 24, MOSI 23, MISO 18";
// Must match the cable message to the letter, newline included: one helper cuts off its length and
// one test searches for it to put the GPIO line in its place.
const std::string cable_found = "ByteBlaster found!\n";

// The start-up of a run on an ATMega328P with `about` in place of the cable test.
std::string gpio_startup(const std::string &about) {
    // The substr drops as many characters as cable_found has without looking at them, so it relies
    // on startup() beginning with that message.
    return banner + about + "\n" +
           startup("0x1E 0x95 0x0F", "ATMega328P").substr(cable_found.size());
}

// What the stand-in logs for a run that requested the lines and let them go.
std::string released_log(bool hold_reset = false) {
    // RESET is the one line that stays an output: at 1 the target runs, at 0 it is held. The same
    // four states appear after "config: " and again after "release: ".
    const std::string let_go = std::string(hold_reset ? "22 output 0" : "22 output 1") +
                               ", 24 input, 23 input, 18 input\n";
    // Compared as a whole, so an extra request, a missing config step or another order of lines
    // fails the test.
    return "request by tolmeko: 22 output 1, 24 output 0, 23 output 0, 18 input\nconfig: " +
           let_go + "release: " + let_go;
}

using settings = std::map<std::string, std::string>;

// Gives each test its own directory, an empty device directory and a new ATmega328P. Use run() for
// a plain run; use start() and finish() when something has to happen while the program is alive.
class gpio_test : public testing::Test {
  protected:
    // Declared ahead of devices, whose initializer calls dir.file(); members are initialized in
    // declaration order.
    temp_dir dir;
    const std::string devices = dir.file("dev"); // the stand-in's /dev
    std::string chip;
    // Numbers the output files (out0, out1 and so on), so two runs alive at once don't write over
    // each other.
    int runs = 0;

    void SetUp() override {
        fs::create_directory(devices);
        chip = new_chip(dir, "ATMEGA328P");
    }
    void add_chip(int n, const std::string &text) {
        write_file(devices + "/gpiochip" + std::to_string(n), text);
    }
    // The board line ties the simulated target to this GPIO chip. The text ends in a newline so
    // that a test can append further lines, as ends_when_the_chip_goes does.
    std::string pi_chip() const { return "label pinctrl-bcm2835\nlines 54\nboard " + chip + "\n"; }
    std::string log(int n = 0) const {
        return read_file(devices + "/gpiochip" + std::to_string(n) + ".log");
    }

    // tolmeko with the stand-in, TOLMEKO_PORT=gpio unless `extra` says
    // otherwise, its output going to a file of its own.
    struct running {
        pid_t pid = -1;
        std::string out;
    };
    // Returns as soon as the child is spawned. Pass the result to finish(), which waits for the
    // process and collects its output.
    running start(const std::vector<std::string> &args, const settings &extra = {}) {
        settings env;
        for (char **e = environ; *e; ++e) {
            const std::string s = *e;
            const size_t eq = s.find('=');
            const std::string name = s.substr(0, eq);
            // rfind with position 0 can match only at the start, which makes this a prefix test.
            if (name.rfind("TOLMEKO_", 0) != 0 && name.rfind("GPIO_STAND_IN", 0) != 0)
                env[name] = s.substr(eq + 1);
        }
        // Assignment replaces an inherited LD_PRELOAD instead of adding to it.
        env["LD_PRELOAD"] = TOLMEKO_GPIO_STAND_IN;
        env["GPIO_STAND_IN_DIR"] = devices;
        env["TOLMEKO_PORT"] = "gpio";
        // A sanitizer build's runtime would otherwise insist on coming first.
        env["ASAN_OPTIONS"] +=
            (env["ASAN_OPTIONS"].empty() ? "" : ":") + std::string("verify_asan_link_order=0");
        // Applied last so that a test's settings win, for example TOLMEKO_PORT=gpio:gpiochip4 over
        // the plain gpio set above.
        for (const auto &[name, value] : extra) env[name] = value;
        std::vector<std::string> texts, argv_texts = {TOLMEKO_BIN};
        for (const auto &[name, value] : env) texts.push_back(name + "=" + value);
        argv_texts.insert(argv_texts.end(), args.begin(), args.end());
        std::vector<char *> envp, argv;
        // Pointers are taken only once both string vectors are complete. A later push_back could
        // reallocate them and leave the pointers dangling.
        for (std::string &t : texts) envp.push_back(t.data());
        for (std::string &a : argv_texts) argv.push_back(a.data());
        // posix_spawn finds the end of both arrays by a null pointer.
        envp.push_back(nullptr);
        argv.push_back(nullptr);
        running r;
        r.out = dir.file("out" + std::to_string(runs++));
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        // Descriptor 1 has to be opened before it is duplicated onto 2. Sharing one open file,
        // stdout and stderr also share an offset, so messages from both land in the order they
        // were written.
        posix_spawn_file_actions_addopen(&files, 1, r.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        // posix_spawn reports failure by its return value and may leave the pid unspecified, so it
        // is set back to -1, which finish() checks for.
        if (posix_spawn(&r.pid, TOLMEKO_BIN, &files, nullptr, argv.data(), envp.data()) != 0)
            r.pid = -1;
        posix_spawn_file_actions_destroy(&files);
        return r;
    }
    // Waits for the run to end before reading its file, so the output is complete. A run that
    // never started, or was already reaped by paused(), yields a default tool_result.
    tool_result finish(const running &r) {
        tool_result t;
        int st = 0;
        if (r.pid < 0 || waitpid(r.pid, &st, 0) != r.pid) return t;
        // Death by a signal is kept apart from a normal exit: a run killed by SIGINT (2) would
        // give 130, while one that handles the signal and exits with 1 gives 1.
        t.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        t.out = read_file(r.out);
        return t;
    }
    tool_result run(const std::vector<std::string> &args, const settings &extra = {}) {
        return finish(start(args, extra));
    }

    // Fifos through which a run pauses at the stand-in, `at` settings of
    // values in (0: once its lines are requested).
    settings pausing(uint64_t at) {
        const std::string pause = dir.file("pause");
        fs::create_directory(pause);
        // The fifos carry one byte each in opposite directions: ready tells the test that the run
        // has stopped, go tells the run to continue.
        mkfifo((pause + "/ready").c_str(), 0600);
        mkfifo((pause + "/go").c_str(), 0600);
        return {{"GPIO_STAND_IN_PAUSE", pause}, {"GPIO_STAND_IN_PAUSE_AT", std::to_string(at)}};
    }
    // True once the run has paused; false when it ended first.
    bool paused(const running &r) {
        // Without O_NONBLOCK this open would wait for a writer, and hang if the run ended before
        // opening its end.
        const int ready = open(dir.file("pause/ready").c_str(), O_RDONLY | O_NONBLOCK);
        char byte = 0;
        for (;;) {
            pollfd p{ready, POLLIN, 0};
            // poll can also wake for a hang-up, when read returns 0, so only a byte actually read
            // counts as a pause.
            if (poll(&p, 1, 100) > 0 && read(ready, &byte, 1) == 1) break;
            // This reaps a run that has ended, so its exit status is gone and a later finish()
            // can't recover it.
            if (waitpid(r.pid, nullptr, WNOHANG) == r.pid) {
                close(ready);
                return false;
            }
        }
        close(ready);
        return true;
    }
    void resume() {
        // Opening a fifo for writing blocks until a reader has it open, so call this only after
        // paused() has returned true.
        const int go = open(dir.file("pause/go").c_str(), O_WRONLY);
        const char byte = 1;
        EXPECT_EQ(write(go, &byte, 1), 1);
        close(go);
    }
};

// Each command line as on the simulated cable, but for the line that names
// the lines, to the same bytes in the chip and in the files read out.
TEST_F(gpio_test, programs_an_atmega328p_as_a_cable_does) {
    if (flash_images.empty()) GTEST_SKIP() << "needs avr-gcc";
    add_chip(0, pi_chip());
    // A second chip of the same type goes through the same commands over the simulated cable and
    // serves as the reference.
    const std::string cable_chip = new_chip(dir, "ATMEGA328P");
    const std::string flash = dir.file("flash.a90"), eeprom = dir.file("eeprom.hex");
    const std::vector<std::vector<std::string>> lines = {
        {"E", "W", flash_images + "/flash_atmega328p.hex", "R", flash},
        {"w", eeprom_image + "_atmega328p.hex", "r", eeprom},
        {"F", "0", "0xE2", "F", "1", "0xD9", "f", "0", "f", "1", "l"},
    };
    for (const auto &args : lines) {
        SCOPED_TRACE(args[0]);
        // Deletes the files after reading them, so a GPIO run that wrote nothing can't pass on the
        // cable run's files.
        auto read_outs = [&] {
            const std::string outs = read_file(flash) + "|" + read_file(eeprom);
            fs::remove(flash);
            fs::remove(eeprom);
            return outs;
        };
        tool_result cable = run_tolmeko(cable_chip, args);
        const std::string cable_outs = read_outs();
        // Clears the previous round's log, so the comparison below sees this run alone.
        fs::remove(devices + "/gpiochip0.log");
        tool_result gpio = run(args);
        std::string expected = cable.out;
        // If the cable message were absent, find() would return npos and replace() would throw, so
        // a changed start-up text can't slip through here.
        expected.replace(expected.find(cable_found), cable_found.size(), pi_line + "\n");
        EXPECT_EQ(gpio.out, expected);
        // 5 is the status of a run that completes; the runs here that end in an error message give
        // 1.
        EXPECT_EQ(gpio.status, 5);
        EXPECT_TRUE(read_outs() == cable_outs);
        EXPECT_EQ(log(), released_log());
    }
    const std::string image = read_file(flash_images + "/flash_atmega328p.bin");
    const std::string programmed = sim_export(chip, "flash");
    // The image may be shorter than the flash, so only its length is compared here; the next check
    // covers the remainder against the cable's chip.
    EXPECT_EQ(programmed.substr(0, image.size()), image);
    EXPECT_EQ(programmed, sim_export(cable_chip, "flash"));
    EXPECT_EQ(sim_export(chip, "eeprom"), sim_export(cable_chip, "eeprom"));
    EXPECT_EQ(sim_show(chip, "fuse-low"), "0xE2");
    EXPECT_EQ(sim_show(chip, "fuse-high"), "0xD9");
}

// Which chip a run takes, and the lines TOLMEKO_GPIO names.
struct choice_case {
    const char *what;
    std::vector<std::pair<int, std::string>> chips; // the target goes on the last
    settings env;
    std::string about;
};

// Only the expected GPIO chip is wired to the target, so a run that picked another could not
// complete the start-up and lock read.
TEST_F(gpio_test, takes_the_chip_and_lines_it_is_given) {
    const std::string rp1 = "label pinctrl-rp1\nlines 54\n";
    const std::string brcmstb = "label gpio-brcmstb@107d508500\nlines 32\n";
    // In "chips by number", gpiochip10 sorts before gpiochip2 as text, so expecting 2 proves a
    // numeric comparison. The wiring values follow the order RESET, SCK, MOSI, MISO: "wiring 4 17
    // 27 22" pairs with reset=4,sck=17,mosi=27,miso=22.
    const choice_case cases[] = {
        {"a Pi 4's two chips",
         {{1, "label raspberrypi-exp-gpio\nlines 8\n"}, {0, "label pinctrl-bcm2711\nlines 58\n"}},
         {},
         "GPIO: gpiochip0 (pinctrl-bcm2711), RESET 22, SCK 24, MOSI 23, MISO 18"},
        {"a Pi 5's header on its fifth chip",
         {{0, brcmstb}, {1, brcmstb}, {2, brcmstb}, {3, brcmstb}, {4, rp1}},
         {},
         "GPIO: gpiochip4 (pinctrl-rp1), RESET 22, SCK 24, MOSI 23, MISO 18"},
        {"chips by number, not by name",
         {{10, "label pinctrl-bcm2711\nlines 58\n"}, {2, rp1}},
         {},
         "GPIO: gpiochip2 (pinctrl-rp1), RESET 22, SCK 24, MOSI 23, MISO 18"},
        {"no Pi's chip",
         {{1, brcmstb}, {0, "label gpio-mockup-A\nlines 40\n"}},
         {},
         "GPIO: gpiochip0 (gpio-mockup-A), RESET 22, SCK 24, MOSI 23, MISO 18"},
        {"a label",
         {{0, brcmstb}, {4, rp1}},
         {{"TOLMEKO_PORT", "gpio:pinctrl-rp1"}},
         "GPIO: gpiochip4 (pinctrl-rp1), RESET 22, SCK 24, MOSI 23, MISO 18"},
        {"a name",
         {{0, rp1}, {4, rp1}},
         {{"TOLMEKO_PORT", "gpio:gpiochip4"}},
         "GPIO: gpiochip4 (pinctrl-rp1), RESET 22, SCK 24, MOSI 23, MISO 18"},
        {"a path",
         {{0, rp1}, {4, rp1}},
         {{"TOLMEKO_PORT", "gpio:/dev/gpiochip4"}},
         "GPIO: gpiochip4 (pinctrl-rp1), RESET 22, SCK 24, MOSI 23, MISO 18"},
        {"other lines",
         {{0, "label pinctrl-bcm2835\nlines 54\nwiring 4 17 27 22\n"}},
         {{"TOLMEKO_GPIO", "reset=4,sck=17,mosi=27,miso=22"}},
         "GPIO: gpiochip0 (pinctrl-bcm2835), RESET 4, SCK 17, MOSI 27, MISO 22"},
        {"one line moved",
         {{0, "label pinctrl-bcm2835\nlines 54\nwiring 25 24 23 18\n"}},
         {{"TOLMEKO_GPIO", "reset=25"}},
         "GPIO: gpiochip0 (pinctrl-bcm2835), RESET 25, SCK 24, MOSI 23, MISO 18"},
    };
    for (const choice_case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(devices);
        fs::create_directory(devices);
        // The board line is appended to the last entry alone, so a new case must list its expected
        // chip last.
        for (size_t i = 0; i < c.chips.size(); ++i)
            add_chip(c.chips[i].first,
                     c.chips[i].second + (i + 1 == c.chips.size() ? "board " + chip + "\n" : ""));
        tool_result r = run({"l"}, c.env);
        EXPECT_EQ(r.out, gpio_startup(c.about) + "Lock read\nLock=ff\nVrok\n");
        EXPECT_EQ(r.status, 5);
    }
}

// Every refusal comes before a line is requested: nothing reaches the chip.
struct refusal_case {
    const char *what;
    std::vector<std::pair<int, std::string>> chips; // {-1, ...}: the Pi's chip as gpiochip0
    settings env;
    std::string line;
};

TEST_F(gpio_test, refuses_before_anything_is_sent) {
    const std::string pi = "label pinctrl-bcm2835\nlines 54\n";
    // Builds a case from a bad TOLMEKO_GPIO value; the expected message quotes that value back
    // unchanged.
    auto malformed = [](const std::string &value) {
        return refusal_case{"TOLMEKO_GPIO",
                            {{0, "label pinctrl-bcm2835\nlines 54\n"}},
                            {{"TOLMEKO_GPIO", value}},
                            "GPIO: TOLMEKO_GPIO=" + value +
                                " is not of the form reset=22,sck=24,mosi=23,miso=18"};
    };
    const refusal_case cases[] = {
        {"no chip at all",
         {},
         {},
         "GPIO: /dev/gpiochip0 cannot be opened: No such file or directory"},
        {"a chip path that is not there",
         {{0, pi}},
         {{"TOLMEKO_PORT", "gpio:/dev/gpiochip7"}},
         "GPIO: /dev/gpiochip7 cannot be opened: No such file or directory"},
        {"a chip name that is not there",
         {{0, pi}},
         {{"TOLMEKO_PORT", "gpio:gpiochip7"}},
         "GPIO: /dev/gpiochip7 cannot be opened: No such file or directory"},
        {"not permitted",
         {{0, pi + "denied\n"}},
         {},
         "GPIO: /dev/gpiochip0 cannot be opened: Permission denied (is your user in the gpio "
         "group?)"},
        {"a label no chip has",
         {{0, pi}},
         {{"TOLMEKO_PORT", "gpio:pinctrl-rp1"}},
         "GPIO: no chip in /dev is labelled pinctrl-rp1"},
        {"a label while a chip cannot be looked at",
         {{0, pi + "denied\n"}, {1, pi}},
         {{"TOLMEKO_PORT", "gpio:pinctrl-rp1"}},
         "GPIO: /dev/gpiochip0 cannot be opened: Permission denied (is your user in the gpio "
         "group?)"},
        {"a Pi's chip that cannot be looked at",
         {{0, "label gpio-brcmstb@107d508500\nlines 32\n"},
          {4, "label pinctrl-rp1\nlines 54\ndenied\n"}},
         {},
         "GPIO: /dev/gpiochip4 cannot be opened: Permission denied (is your user in the gpio "
         "group?)"},
        {"no GPIO chip",
         {},
         {{"TOLMEKO_PORT", "gpio:/dev/null"}},
         "GPIO: /dev/null is not a GPIO chip: Inappropriate ioctl for device"},
        {"no chip after the colon",
         {{0, pi}},
         {{"TOLMEKO_PORT", "gpio:"}},
         "GPIO: chip name missing after gpio:"},
        {"a default line beyond the chip",
         {{0, "label pinctrl-bcm2835\nlines 20\n"}},
         {},
         "GPIO: RESET 22 is beyond gpiochip0 (pinctrl-bcm2835), whose lines are 0 to 19"},
        {"a line beyond the chip",
         {{0, pi}},
         {{"TOLMEKO_GPIO", "miso=54"}},
         "GPIO: MISO 54 is beyond gpiochip0 (pinctrl-bcm2835), whose lines are 0 to 53"},
        {"a line another consumer holds",
         {{0, pi + "held 24 spi0 CS0\n"}},
         {},
         "GPIO: SCK 24 on gpiochip0 is in use by spi0 CS0"},
        {"a line held without a name",
         {{0, pi + "held 18\n"}},
         {},
         "GPIO: MISO 18 on gpiochip0 is in use by an unnamed consumer"},
        {"a request the chip refuses",
         {{0, pi + "board " + dir.file("unreadable") + "\n"}},
         {},
         "GPIO: the lines on gpiochip0 (pinctrl-bcm2835) cannot be requested: Input/output "
         "error"},
        {"two lines on one",
         {{0, pi}},
         {{"TOLMEKO_GPIO", "mosi=24"}},
         "GPIO: TOLMEKO_GPIO gives SCK and MOSI the same line 24"},
        malformed("reset=22,sck"),
        malformed("reset=22,"),
        malformed("reset=22,,sck=24"),
        malformed("sda=2"),
        malformed("RESET=22"),
        malformed("reset=-1"),
        malformed("reset=0x16"),
        malformed("reset= 22"),
        malformed("reset=22,reset=23"),
        malformed("reset=4294967296"),
    };
    // Taken once for all cases: no refusal may change the target, so one comparison after the loop
    // is enough.
    const std::string before = read_file(chip);
    for (const refusal_case &c : cases) {
        SCOPED_TRACE(c.what +
                     (" " + (c.env.count("TOLMEKO_GPIO") ? c.env.at("TOLMEKO_GPIO") : "")));
        fs::remove_all(devices);
        fs::create_directory(devices);
        // The board line goes first here, so a case that supplies its own has it after this one.
        for (const auto &[n, text] : c.chips) add_chip(n, "board " + chip + "\n" + text);
        tool_result r = run({"l"}, c.env);
        // Comparing the whole output shows that the refusal comes right after the banner, with no
        // start-up message in between.
        EXPECT_EQ(r.out, banner + c.line + "\n");
        EXPECT_EQ(r.status, 1);
        for (const auto &[n, text] : c.chips)
            EXPECT_FALSE(fs::exists(devices + "/gpiochip" + std::to_string(n) + ".log"));
    }
    EXPECT_EQ(read_file(chip), before);
}

// The second of two runs at once finds the first one's lines and leaves
// them to it.
TEST_F(gpio_test, a_second_run_finds_the_lines_taken) {
    add_chip(0, pi_chip());
    // Pausing at 0 stops the first run once it holds its lines, so the overlap doesn't depend on
    // timing.
    running first = start({"l"}, pausing(0));
    ASSERT_TRUE(paused(first));
    tool_result second = run({"l"});
    EXPECT_EQ(second.out, banner + "GPIO: RESET 22 on gpiochip0 is in use by tolmeko\n");
    EXPECT_EQ(second.status, 1);
    resume();
    tool_result r = finish(first);
    EXPECT_EQ(r.out, gpio_startup(pi_line) + "Lock read\nLock=ff\nVrok\n");
    EXPECT_EQ(r.status, 5);
    // One request, one config and one release: the refused second run left no entry of its own.
    EXPECT_EQ(log(), released_log());
}

// However a run ends once it has the lines, they are let go: RESET high so
// the target runs, or held low; the rest inputs.
struct end_case {
    const char *what;
    std::vector<std::string> args;
    bool interrupt, hold_reset;
    int status;
    std::string last_line;
};

TEST_F(gpio_test, lets_the_lines_go_at_every_end) {
    add_chip(0, pi_chip());
    const std::string missing = dir.file("missing.hex");
    // Each kind of ending appears with and without RESET held, since the two differ in the state
    // RESET is left in.
    const end_case cases[] = {
        {"done", {"l"}, false, false, 5, "Vrok\n"},
        {"done, holding RESET", {"l"}, false, true, 5, "Vrok\n"},
        {"an error",
         {"W", missing},
         false,
         false,
         1,
         "main: Err opening in_file: " + missing + "\n"},
        {"an error, holding RESET",
         {"W", missing},
         false,
         true,
         1,
         "main: Err opening in_file: " + missing + "\n"},
        {"Ctrl-C", {"E"}, true, false, 1, "Interrupted by signal 2\n"},
        {"Ctrl-C, holding RESET", {"E"}, true, true, 1, "Interrupted by signal 2\n"},
    };
    for (const end_case &c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove(devices + "/gpiochip0.log");
        // 200 settings in, the erase run already has its lines and is busy with them, so the
        // signal arrives in mid-work.
        settings env = c.interrupt ? pausing(200) : settings{};
        if (c.hold_reset) env["TOLMEKO_HOLD_RESET"] = "1";
        running started = start(c.args, env);
        if (c.interrupt) {
            ASSERT_TRUE(paused(started));
            kill(started.pid, SIGINT);
            resume();
        }
        tool_result r = finish(started);
        EXPECT_EQ(r.status, c.status);
        // Compares just the tail: for "Vrok\n" the last five characters. Output shorter than the
        // expected line would make the subtraction wrap and substr throw.
        EXPECT_EQ(r.out.substr(r.out.size() - c.last_line.size()), c.last_line);
        EXPECT_EQ(log(), released_log(c.hold_reset));
        // Removes the used fifos so the next interrupted case starts with new ones; when there are
        // none, remove_all does nothing.
        fs::remove_all(dir.file("pause"));
    }
}

// Lines that stop answering end the run; nothing is left to let go.
TEST_F(gpio_test, ends_when_the_chip_goes) {
    add_chip(0, pi_chip() + "gone-after 100\n");
    tool_result r = run({"l"});
    // The run gets through enabling programming and fails during detection, so the text stops
    // there instead of matching gpio_startup().
    EXPECT_EQ(r.out,
              banner + pi_line +
                  "\nTrying enable chip programming interface\nProgramming interface enable\n"
                  "Trying detect chip type\n"
                  "GPIO: the lines on gpiochip0 failed: No such device\n");
    EXPECT_EQ(r.status, 1);
    // There is no config entry, unlike in released_log(): the lines still stand as outputs at
    // release, with RESET low as it was during programming.
    EXPECT_EQ(log(), "request by tolmeko: 22 output 1, 24 output 0, 23 output 0, 18 input\n"
                     "release: 22 output 0, 24 output 0, 23 output 0, 18 input\n");
}

// The SCK phases a slow target needs hold on the steady clock as on a port.
TEST_F(gpio_test, times_sck_for_the_target_clock) {
    add_chip(0, pi_chip());
    run_sim({"set", chip, "clock=128000"});
    // At 128000 Hz one target clock lasts 7.8125 microseconds, so SCK has to be slowed to match;
    // the setting tells the tool how far.
    tool_result slow = run({"l"}, {{"TOLMEKO_TARGET_HZ", "128000"}});
    EXPECT_EQ(slow.out, gpio_startup(pi_line) + "Lock read\nLock=ff\nVrok\n");
    // The same slow chip without the setting: the run fails with status 2, which shows that the
    // success above came from the longer SCK phases.
    tool_result fast = run({"l"});
    EXPECT_EQ(fast.status, 2);
}
} // namespace
#endif
