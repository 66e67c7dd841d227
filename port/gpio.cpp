// TOLMEKO_PORT=gpio[:CHIP]: RESET, SCK, MOSI and MISO on GPIO lines of a Linux
// board such as a Raspberry Pi, through the kernel's GPIO character device.
#ifndef _WIN32
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <dirent.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "core/status.h"
#include "port/backend_table.h"

namespace {
// The request holds the lines in line_id order, MISO after them.
constexpr unsigned miso_index = line_count, wired = line_count + 1;
constexpr uint64_t outputs = (1u << line_count) - 1, miso_bit = 1u << miso_index;
constexpr const char *line_names[wired] = {"RESET", "SCK", "MOSI", "MISO"};
constexpr const char *setting_names[wired] = {"reset", "sck", "mosi", "miso"};
// A Raspberry Pi's header pins 15, 18, 16 and 12.
constexpr uint32_t default_offsets[wired] = {22, 24, 23, 18};
// The main GPIO controllers of the Raspberry Pi models, the header's lines.
constexpr const char *pi_labels[] = {"pinctrl-bcm2835", "pinctrl-bcm2711", "pinctrl-rp1"};
// As on a port: a system sleep may overrun by a tick, so the end of a long
// wait is spent reading the clock.
constexpr uint64_t sleep_from_ns = 10000000, poll_last_ns = 5000000;

struct unique_fd {
    int fd = -1;
    unique_fd() = default;
    explicit unique_fd(int f) : fd(f) {}
    unique_fd(unique_fd &&o) noexcept : fd(std::exchange(o.fd, -1)) {}
    unique_fd &operator=(unique_fd &&o) noexcept {
        std::swap(fd, o.fd);
        return *this;
    }
    ~unique_fd() {
        if (fd >= 0) close(fd);
    }
};

backend_result refuse(const std::string &line) {
    return {nullptr, "GPIO: " + line + "\n", nullptr};
}

// Any of the four names, each once, a decimal offset each; the rest keep
// their defaults.
std::string read_offsets(const char *text, uint32_t (&offsets)[wired]) {
    std::copy(std::begin(default_offsets), std::end(default_offsets), offsets);
    if (!text || !*text) return {};
    const std::string all = text, malformed = std::string("TOLMEKO_GPIO=") + text +
                                              " is not of the form reset=22,sck=24,mosi=23,miso=18";
    bool given[wired] = {};
    for (size_t at = 0; at <= all.size();) {
        const size_t end = std::min(all.find(',', at), all.size());
        const std::string item = all.substr(at, end - at);
        const size_t eq = item.find('=');
        const auto *name = std::find(std::begin(setting_names), std::end(setting_names),
                                     item.substr(0, std::min(eq, item.size())));
        const unsigned line = static_cast<unsigned>(name - std::begin(setting_names));
        if (eq == std::string::npos || line == wired || given[line]) return malformed;
        const char *first = item.data() + eq + 1, *last = item.data() + item.size();
        const auto [stop, error] = std::from_chars(first, last, offsets[line]);
        if (first == last || stop != last || error != std::errc()) return malformed;
        given[line] = true;
        at = end + 1;
    }
    for (unsigned a = 0; a < wired; ++a)
        for (unsigned b = a + 1; b < wired; ++b)
            if (offsets[a] == offsets[b])
                return std::string("TOLMEKO_GPIO gives ") + line_names[a] + " and " +
                       line_names[b] + " the same line " + std::to_string(offsets[a]);
    return {};
}

// The lines of `out` outputs at their bits of `values`, the rest inputs.
gpio_v2_line_config config_of(uint64_t out, uint64_t values) {
    gpio_v2_line_config c{};
    c.flags = GPIO_V2_LINE_FLAG_INPUT;
    c.num_attrs = 2;
    c.attrs[0].attr.id = GPIO_V2_LINE_ATTR_ID_FLAGS;
    c.attrs[0].attr.flags = GPIO_V2_LINE_FLAG_OUTPUT;
    c.attrs[0].mask = out;
    c.attrs[1].attr.id = GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES;
    c.attrs[1].attr.values = values;
    c.attrs[1].mask = out;
    return c;
}

struct gpio_chip {
    unique_fd fd;
    gpiochip_info info{};
    std::string problem;
};

gpio_chip open_chip(const std::string &path) {
    gpio_chip c;
    c.fd = unique_fd(open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (c.fd.fd < 0)
        c.problem = path + " cannot be opened: " + strerror(errno) +
                    (errno == EACCES || errno == EPERM ? " (is your user in the gpio group?)" : "");
    else if (ioctl(c.fd.fd, GPIO_GET_CHIPINFO_IOCTL, &c.info) != 0)
        c.problem = path + " is not a GPIO chip: " + strerror(errno);
    return c;
}

// The GPIO chips in /dev, by number.
std::vector<std::string> chip_paths() {
    std::vector<std::pair<unsigned long, std::string>> found;
    if (DIR *dev = opendir("/dev")) {
        while (const dirent *e = readdir(dev)) {
            const char *digits = e->d_name + 8;
            if (strncmp(e->d_name, "gpiochip", 8) != 0 || !*digits ||
                strspn(digits, "0123456789") != strlen(digits))
                continue;
            found.emplace_back(strtoul(digits, nullptr, 10), std::string("/dev/") + e->d_name);
        }
        closedir(dev);
    }
    std::sort(found.begin(), found.end());
    std::vector<std::string> paths;
    for (auto &f : found) paths.push_back(std::move(f.second));
    return paths;
}

// A path, a name in /dev, or a label; unnamed, the first chip with a
// Raspberry Pi's label, else gpiochip0 when every chip could be looked at.
gpio_chip find_chip(const char *choice) {
    const bool label = choice && !strchr(choice, '/') && strncmp(choice, "gpiochip", 8) != 0;
    if (choice && !label)
        return open_chip(strchr(choice, '/') ? choice : "/dev/" + std::string(choice));
    std::string unopened;
    for (const std::string &path : chip_paths()) {
        gpio_chip c = open_chip(path);
        if (!c.problem.empty()) {
            if (unopened.empty()) unopened = c.problem;
            continue;
        }
        const auto is = [&](const char *l) { return strcmp(c.info.label, l) == 0; };
        if (label ? is(choice) : std::any_of(std::begin(pi_labels), std::end(pi_labels), is))
            return c;
    }
    // A chip that could not be looked at may be the one meant.
    if (unopened.empty() && !label) return open_chip("/dev/gpiochip0");
    gpio_chip none;
    none.problem =
        !unopened.empty() ? unopened : std::string("no chip in /dev is labelled ") + choice;
    return none;
}

class gpio_lines : public line_driver {
  public:
    gpio_lines(gpio_chip c, unique_fd r, std::string about)
        : chip_(std::move(c)), request_(std::move(r)), about_(std::move(about)) {}

    void put(line_set lines, line_set levels) override {
        gpio_v2_line_values v{.bits = levels & lines & outputs, .mask = lines & outputs};
        access(GPIO_V2_LINE_SET_VALUES_IOCTL, v);
    }
    bool miso() override {
        gpio_v2_line_values v{.bits = 0, .mask = miso_bit};
        access(GPIO_V2_LINE_GET_VALUES_IOCTL, v);
        return v.bits & miso_bit;
    }
    uint64_t now_ns() override {
        using namespace std::chrono;
        return static_cast<uint64_t>(
            duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count());
    }
    uint64_t clock_tick_ns() override { return steady_tick_ns(); }
    void wait_ns(uint64_t ns) override {
        const uint64_t until = now_ns() + ns;
        if (ns > sleep_from_ns)
            std::this_thread::sleep_for(std::chrono::nanoseconds(ns - poll_last_ns));
        while (now_ns() < until) {
        }
    }
    cable_check start() override { return cable_check::untestable; }
    std::string about() const override { return about_; }

    // RESET stays an output, high or held low; the others become inputs.
    void finish(bool hold_reset) override {
        gpio_v2_line_config config =
            config_of(line_bit(reset_line), hold_reset ? 0 : line_bit(reset_line));
        ioctl(request_.fd, GPIO_V2_LINE_SET_CONFIG_IOCTL, &config);
        request_ = unique_fd();
        chip_.fd = unique_fd();
    }

  private:
    // A stop signal ends the run between two line changes, as between two
    // port accesses.
    void access(unsigned long request, gpio_v2_line_values &v) {
        check_stop();
        if (ioctl(request_.fd, request, &v) != 0)
            throw run_error{exit_failure, std::string("GPIO: the lines on ") + chip_.info.name +
                                              " failed: " + strerror(errno) + "\n"};
    }

    gpio_chip chip_;
    unique_fd request_;
    std::string about_;
};

// The kernel's name for whoever holds one of the lines, when one does.
std::string holder(const gpio_chip &c, const uint32_t (&offsets)[wired]) {
    for (unsigned l = 0; l < wired; ++l) {
        gpio_v2_line_info info{};
        info.offset = offsets[l];
        if (ioctl(c.fd.fd, GPIO_V2_GET_LINEINFO_IOCTL, &info) != 0 ||
            !(info.flags & GPIO_V2_LINE_FLAG_USED))
            continue;
        return std::string(line_names[l]) + " " + std::to_string(offsets[l]) + " on " +
               c.info.name + " is in use by " +
               (*info.consumer ? info.consumer : "an unnamed consumer");
    }
    return {};
}
} // namespace

// Every refusal comes before a line is requested: nothing was driven.
backend_result open_gpio_lines(const char *choice) {
    if (choice && !*choice) return refuse("chip name missing after gpio:");
    uint32_t offsets[wired];
    if (std::string problem = read_offsets(std::getenv("TOLMEKO_GPIO"), offsets); !problem.empty())
        return refuse(problem);
    gpio_chip chip = find_chip(choice);
    if (!chip.problem.empty()) return refuse(chip.problem);
    const std::string chip_text = std::string(chip.info.name) + " (" + chip.info.label + ")";
    std::string about = "GPIO: " + chip_text;
    gpio_v2_line_request request{};
    for (unsigned l = 0; l < wired; ++l) {
        if (offsets[l] >= chip.info.lines)
            return refuse(std::string(line_names[l]) + " " + std::to_string(offsets[l]) +
                          " is beyond " + chip_text + ", whose lines are 0 to " +
                          std::to_string(chip.info.lines - 1));
        request.offsets[l] = offsets[l];
        about += std::string(", ") + line_names[l] + " " + std::to_string(offsets[l]);
    }
    // The outputs start as the target left alone has them: RESET high, SCK
    // and MOSI low.
    request.num_lines = wired;
    strcpy(request.consumer, "tolmeko");
    request.config = config_of(outputs, line_bit(reset_line));
    if (ioctl(chip.fd.fd, GPIO_V2_GET_LINE_IOCTL, &request) != 0) {
        const int error = errno;
        const std::string held = holder(chip, offsets);
        return refuse(!held.empty() ? held
                                    : "the lines on " + chip_text +
                                          " cannot be requested: " + strerror(error));
    }
    unique_fd lines(request.fd);
    return {nullptr, "", std::make_unique<gpio_lines>(std::move(chip), std::move(lines), about)};
}
#endif
