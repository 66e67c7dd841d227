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
const std::string cable_found = "ByteBlaster found!\n";

// The start-up of a run on an ATMega328P with `about` in place of the cable test.
std::string gpio_startup(const std::string &about) {
    return banner + about + "\n" +
           startup("0x1E 0x95 0x0F", "ATMega328P").substr(cable_found.size());
}

// What the stand-in logs for a run that requested the lines and let them go.
std::string released_log(bool hold_reset = false) {
    const std::string reset = hold_reset ? "22 output 0" : "22 output 1";
    return "request by tolmeko: 22 output 1, 24 output 0, 23 output 0, 18 input\n"
           "config: " +
           reset +
           ", 24 input, 23 input, 18 input\n"
           "release: " +
           reset + ", 24 input, 23 input, 18 input\n";
}

using settings = std::map<std::string, std::string>;

class gpio_test : public testing::Test {
  protected:
    temp_dir dir;
    const std::string devices = dir.file("dev"); // the stand-in's /dev
    std::string chip;
    int runs = 0;

    void SetUp() override {
        fs::create_directory(devices);
        chip = new_chip(dir, "ATMEGA328P");
    }
    void add_chip(int n, const std::string &text) {
        write_file(devices + "/gpiochip" + std::to_string(n), text);
    }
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
    running start(const std::vector<std::string> &args, const settings &extra = {}) {
        settings env;
        for (char **e = environ; *e; ++e) {
            const std::string s = *e;
            const size_t eq = s.find('=');
            const std::string name = s.substr(0, eq);
            if (name.rfind("TOLMEKO_", 0) != 0 && name.rfind("GPIO_STAND_IN", 0) != 0)
                env[name] = s.substr(eq + 1);
        }
        env["LD_PRELOAD"] = TOLMEKO_GPIO_STAND_IN;
        env["GPIO_STAND_IN_DIR"] = devices;
        env["TOLMEKO_PORT"] = "gpio";
        // A sanitizer build's runtime would otherwise insist on coming first.
        env["ASAN_OPTIONS"] +=
            (env["ASAN_OPTIONS"].empty() ? "" : ":") + std::string("verify_asan_link_order=0");
        for (const auto &[name, value] : extra) env[name] = value;
        std::vector<std::string> texts, argv_texts = {TOLMEKO_BIN};
        for (const auto &[name, value] : env) texts.push_back(name + "=" + value);
        argv_texts.insert(argv_texts.end(), args.begin(), args.end());
        std::vector<char *> envp, argv;
        for (std::string &t : texts) envp.push_back(t.data());
        for (std::string &a : argv_texts) argv.push_back(a.data());
        envp.push_back(nullptr);
        argv.push_back(nullptr);
        running r;
        r.out = dir.file("out" + std::to_string(runs++));
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_addopen(&files, 1, r.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0644);
        posix_spawn_file_actions_adddup2(&files, 1, 2);
        if (posix_spawn(&r.pid, TOLMEKO_BIN, &files, nullptr, argv.data(), envp.data()) != 0)
            r.pid = -1;
        posix_spawn_file_actions_destroy(&files);
        return r;
    }
    tool_result finish(const running &r) {
        tool_result t;
        int st = 0;
        if (r.pid < 0 || waitpid(r.pid, &st, 0) != r.pid) return t;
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
        mkfifo((pause + "/ready").c_str(), 0600);
        mkfifo((pause + "/go").c_str(), 0600);
        return {{"GPIO_STAND_IN_PAUSE", pause}, {"GPIO_STAND_IN_PAUSE_AT", std::to_string(at)}};
    }
    // True once the run has paused; false when it ended first.
    bool paused(const running &r) {
        const int ready = open(dir.file("pause/ready").c_str(), O_RDONLY | O_NONBLOCK);
        char byte = 0;
        for (;;) {
            pollfd p{ready, POLLIN, 0};
            if (poll(&p, 1, 100) > 0 && read(ready, &byte, 1) == 1) break;
            if (waitpid(r.pid, nullptr, WNOHANG) == r.pid) {
                close(ready);
                return false;
            }
        }
        close(ready);
        return true;
    }
    void resume() {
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
    const std::string cable_chip = new_chip(dir, "ATMEGA328P");
    const std::string flash = dir.file("flash.a90"), eeprom = dir.file("eeprom.hex");
    const std::vector<std::vector<std::string>> lines = {
        {"E", "W", flash_images + "/flash_atmega328p.hex", "R", flash},
        {"w", eeprom_image + "_atmega328p.hex", "r", eeprom},
        {"F", "0", "0xE2", "F", "1", "0xD9", "f", "0", "f", "1", "l"},
    };
    for (const auto &args : lines) {
        SCOPED_TRACE(args[0]);
        auto read_outs = [&] {
            const std::string outs = read_file(flash) + "|" + read_file(eeprom);
            fs::remove(flash);
            fs::remove(eeprom);
            return outs;
        };
        tool_result cable = run_tolmeko(cable_chip, args);
        const std::string cable_outs = read_outs();
        fs::remove(devices + "/gpiochip0.log");
        tool_result gpio = run(args);
        std::string expected = cable.out;
        expected.replace(expected.find(cable_found), cable_found.size(), pi_line + "\n");
        EXPECT_EQ(gpio.out, expected);
        EXPECT_EQ(gpio.status, 5);
        EXPECT_TRUE(read_outs() == cable_outs);
        EXPECT_EQ(log(), released_log());
    }
    const std::string image = read_file(flash_images + "/flash_atmega328p.bin");
    const std::string programmed = sim_export(chip, "flash");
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

TEST_F(gpio_test, takes_the_chip_and_lines_it_is_given) {
    const std::string rp1 = "label pinctrl-rp1\nlines 54\n";
    const std::string brcmstb = "label gpio-brcmstb@107d508500\nlines 32\n";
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
        for (size_t i = 0; i < c.chips.size(); ++i)
            add_chip(c.chips[i].first,
                     c.chips[i].second + (i + 1 == c.chips.size() ? "board " + chip + "\n" : ""));
        tool_result r = run({"l"}, c.env);
        EXPECT_EQ(r.out, gpio_startup(c.about) + "Lock read\nLock=ff\nVrok\n");
        EXPECT_EQ(r.status, 5);
    }
}
} // namespace
#endif
