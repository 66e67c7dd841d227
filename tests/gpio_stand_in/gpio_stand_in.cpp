// A stand-in for the kernel's GPIO character device, preloaded (LD_PRELOAD)
// into tolmeko by the tests: the chips /dev holds are those the directory
// GPIO_STAND_IN_DIR describes, a simulated board sits on their lines, and the
// process's steady clock is the board's clock.
//
// A chip is a file DIR/gpiochipN of lines:
//   label pinctrl-bcm2835   its label
//   lines 54                how many lines it has
//   board FILE              a chip file: the target on its lines; the last
//                           one given counts, one that cannot be read fails
//                           the request with EIO
//   wiring 22 24 23 18      the offsets the target's RESET, SCK, MOSI and MISO are on
//   held 24 spi0 CS0        a line another consumer holds (repeatable)
//   denied                  opening it fails as without permission
//   gone-after N            after N settings of values the chip is unplugged:
//                           every ioctl on its lines fails with ENODEV
// A line request holds byte-range locks on DIR/gpiochipN.owners, one record
// per line with the consumer's name, so requests exclude each other across
// processes and end with the request or the process, as the kernel's do.
// DIR/gpiochipN.log gets a line for each request, configuration and release,
// and for a chip still open or lines still requested when the process ends.
//
// Time: every ioctl on a request is one access of the board (the chip file's
// access-ns), others 1 us; a clock read takes 25 ns, a sleep as long as it
// asks and no longer. GPIO_STAND_IN_CLOCK=FILE: the board's simulated time in
// ns is written there at the release.
// GPIO_STAND_IN_PAUSE=DIR with fifos "ready" and "go": once
// GPIO_STAND_IN_PAUSE_AT settings of values have been made (0: once the lines
// are requested) a byte goes to ready and one is awaited on go.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/gpio.h>
#include <sys/ioctl.h>
#include <time.h>
#include <unistd.h>

#include "sim/board.h"
#include "sim/chip_file.h"

namespace {
template <typename F> F *next(const char *name) {
    return reinterpret_cast<F *>(dlsym(RTLD_NEXT, name));
}
int real_open(const char *path, int flags, mode_t mode = 0) {
    static auto *f = next<int(const char *, int, ...)>("open");
    return f(path, flags, mode);
}
int real_close(int fd) {
    static auto *f = next<int(int)>("close");
    return f(fd);
}

// The clock, plain data so that a read before anything else is set up works.
constexpr uint64_t clock_read_ns = 25, chip_ioctl_ns = 1000;
uint64_t own_ns = 1000000000; // while no board keeps the time
sim::board *clock_board = nullptr;
uint64_t board_from = 0;

uint64_t now() {
    return clock_board ? board_from + clock_board->now_ns() : own_ns;
}
void pass(uint64_t ns) {
    if (clock_board)
        clock_board->wait_ns(ns);
    else
        own_ns += ns;
}

enum target_pin { reset_pin, sck_pin, mosi_pin, miso_pin };

struct chip_desc {
    std::string name, path, label, board;
    uint32_t lines = 0;
    uint32_t wiring[4] = {22, 24, 23, 18};
    std::map<uint32_t, std::string> held;
    bool denied = false;
    uint64_t gone_after = 0; // 0: never
};

const char *dir() {
    return getenv("GPIO_STAND_IN_DIR");
}

// The chip of a /dev/gpiochipN path, when the directory describes one.
bool find_desc(const char *dev_path, chip_desc &d) {
    const char *base = dir();
    if (!base || strncmp(dev_path, "/dev/gpiochip", 13) != 0) return false;
    d.name = dev_path + 5;
    d.path = std::string(base) + "/" + d.name;
    std::ifstream in(d.path);
    if (!in) return false;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string key;
        f >> key;
        if (key == "label") f >> d.label;
        if (key == "lines") f >> d.lines;
        if (key == "board") f >> d.board;
        if (key == "wiring") f >> d.wiring[0] >> d.wiring[1] >> d.wiring[2] >> d.wiring[3];
        if (key == "denied") d.denied = true;
        if (key == "gone-after") f >> d.gone_after;
        if (key == "held") {
            uint32_t offset = 0;
            std::string consumer;
            f >> offset >> std::ws;
            std::getline(f, consumer);
            d.held[offset] = consumer;
        }
    }
    return true;
}

// Appends a line to the chip's log.
void note(const chip_desc &c, const std::string &line) {
    if (FILE *f = fopen((c.path + ".log").c_str(), "a")) {
        fprintf(f, "%s\n", line.c_str());
        fclose(f);
    }
}

struct lines_request {
    chip_desc chip;
    std::vector<uint32_t> offsets;
    std::vector<bool> out, value;
    int owners = -1; // holds the locks
    uint64_t settings = 0;
    sim::chip_file file;
    std::unique_ptr<sim::board> board;

    int index_of(uint32_t offset) const {
        for (size_t i = 0; i < offsets.size(); ++i)
            if (offsets[i] == offset) return static_cast<int>(i);
        return -1;
    }
    // What the lines put on the target's pins: RESET pulled up, SCK and MOSI
    // low while nothing drives them.
    uint8_t data() const {
        uint8_t d = 0;
        const uint8_t bits[3] = {sim::reset_bit, sim::sck_bit, sim::mosi_bit};
        for (int pin = reset_pin; pin <= mosi_pin; ++pin) {
            const int i = index_of(chip.wiring[pin]);
            if (i >= 0 ? out[i] && value[i] : pin == reset_pin) d |= bits[pin];
        }
        return d;
    }
    void drive() {
        if (board)
            board->write(sim::data_port, data());
        else
            pass(chip_ioctl_ns);
    }
    std::string state() const {
        std::string s;
        for (size_t i = 0; i < offsets.size(); ++i)
            s += (i ? ", " : "") + std::to_string(offsets[i]) +
                 (out[i] ? value[i] ? " output 1" : " output 0" : " input");
        return s;
    }
    void log(const std::string &what) const { note(chip, what + ": " + state()); }
};

// The descriptors standing for chips and line requests.
struct handles {
    std::map<int, chip_desc> chips;
    std::map<int, std::unique_ptr<lines_request>> requests;

    ~handles() {
        for (auto &c : chips) note(c.second, "exit with the chip open");
        for (auto &r : requests) {
            r.second->log("exit with the lines requested");
            end(*r.second);
        }
    }
    void end(lines_request &r) {
        if (!r.board) return;
        if (clock_board == r.board.get()) {
            own_ns = now();
            clock_board = nullptr;
        }
        if (const char *clock = getenv("GPIO_STAND_IN_CLOCK"))
            std::ofstream(clock) << r.board->now_ns() << "\n";
        std::string error;
        r.file.save(r.board->state(), error);
        r.file.release();
        r.board.reset();
    }
};

handles &all() {
    static handles h;
    return h;
}

// The test may signal the process meanwhile.
int open_fifo(const std::string &path, int flags) {
    int fd;
    while ((fd = real_open(path.c_str(), flags)) < 0 && errno == EINTR) {
    }
    return fd;
}

void pause_here() {
    const char *at = getenv("GPIO_STAND_IN_PAUSE");
    if (!at) return;
    char byte = 1;
    const int ready = open_fifo(std::string(at) + "/ready", O_WRONLY);
    while (write(ready, &byte, 1) < 0 && errno == EINTR) {
    }
    real_close(ready);
    const int go = open_fifo(std::string(at) + "/go", O_RDONLY);
    while (read(go, &byte, 1) < 0 && errno == EINTR) {
    }
    real_close(go);
}

uint64_t pause_at() {
    const char *at = getenv("GPIO_STAND_IN_PAUSE_AT");
    return at ? strtoull(at, nullptr, 10) : 0;
}

bool zero(const void *p, size_t n) {
    const auto *b = static_cast<const unsigned char *>(p);
    for (size_t i = 0; i < n; ++i)
        if (b[i]) return false;
    return true;
}

// The configuration applied to n lines, as the kernel reads it: the first
// attribute naming a line wins over the default flags. Only direction is
// modelled; anything else is refused.
int configure(const gpio_v2_line_config &c, size_t n, std::vector<bool> &out,
              std::vector<bool> &value) {
    if (!zero(c.padding, sizeof c.padding) || c.num_attrs > GPIO_V2_LINE_NUM_ATTRS_MAX)
        return EINVAL;
    out.assign(n, false);
    value.assign(n, false);
    for (size_t i = 0; i < n; ++i) {
        uint64_t flags = c.flags;
        bool flags_set = false, value_set = false;
        for (uint32_t a = 0; a < c.num_attrs; ++a) {
            const gpio_v2_line_config_attribute &attr = c.attrs[a];
            if (!(attr.mask & (1ull << i))) continue;
            if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_FLAGS && !flags_set) {
                flags = attr.attr.flags;
                flags_set = true;
            } else if (attr.attr.id == GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES && !value_set) {
                value[i] = attr.attr.values & (1ull << i);
                value_set = true;
            } else if (attr.attr.id != GPIO_V2_LINE_ATTR_ID_FLAGS &&
                       attr.attr.id != GPIO_V2_LINE_ATTR_ID_OUTPUT_VALUES) {
                return EINVAL;
            }
        }
        if (flags != GPIO_V2_LINE_FLAG_INPUT && flags != GPIO_V2_LINE_FLAG_OUTPUT) return EINVAL;
        out[i] = flags == GPIO_V2_LINE_FLAG_OUTPUT;
        if (!out[i]) value[i] = false;
    }
    return 0;
}

std::string owners_path(const chip_desc &c) {
    return c.path + ".owners";
}
struct flock record(uint32_t offset, short type) {
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = static_cast<off_t>(offset) * GPIO_MAX_NAME_SIZE;
    l.l_len = GPIO_MAX_NAME_SIZE;
    return l;
}

// Who holds a line: the chip's own consumers, then any request's.
bool holder(const chip_desc &c, uint32_t offset, std::string &consumer) {
    if (auto h = c.held.find(offset); h != c.held.end()) return consumer = h->second, true;
    int fd = real_open(owners_path(c).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    struct flock l = record(offset, F_WRLCK);
    const bool held = fd >= 0 && fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
    char name[GPIO_MAX_NAME_SIZE] = {};
    if (held && pread(fd, name, sizeof name - 1, l.l_start) >= 0) consumer = name;
    if (fd >= 0) real_close(fd);
    return held;
}

int line_info(const chip_desc &chip, gpio_v2_line_info &info) {
    if (!zero(info.padding, sizeof info.padding) || info.offset >= chip.lines) return EINVAL;
    const uint32_t offset = info.offset;
    info = {};
    info.offset = offset;
    snprintf(info.name, sizeof info.name, "GPIO%u", offset);
    std::string consumer;
    info.flags = GPIO_V2_LINE_FLAG_INPUT;
    if (holder(chip, offset, consumer)) {
        info.flags |= GPIO_V2_LINE_FLAG_USED;
        snprintf(info.consumer, sizeof info.consumer, "%s", consumer.c_str());
    }
    return 0;
}

int request_lines(const chip_desc &chip, gpio_v2_line_request &req) {
    if (req.num_lines < 1 || req.num_lines > GPIO_V2_LINES_MAX ||
        !zero(req.padding, sizeof req.padding))
        return EINVAL;
    auto r = std::make_unique<lines_request>();
    r->chip = chip;
    r->offsets.assign(req.offsets, req.offsets + req.num_lines);
    for (uint32_t o : r->offsets)
        if (o >= chip.lines) return EINVAL;
    if (int e = configure(req.config, req.num_lines, r->out, r->value)) return e;
    r->owners = real_open(owners_path(chip).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (r->owners < 0) return EIO;
    std::string consumer(req.consumer, strnlen(req.consumer, sizeof req.consumer));
    for (uint32_t o : r->offsets) {
        struct flock l = record(o, F_WRLCK);
        // Closing the owners file gives every lock taken so far back.
        if (chip.held.count(o) || fcntl(r->owners, F_OFD_SETLK, &l) != 0) {
            real_close(r->owners);
            return EBUSY;
        }
        char name[GPIO_MAX_NAME_SIZE] = {};
        snprintf(name, sizeof name, "%s", consumer.c_str());
        if (pwrite(r->owners, name, sizeof name, l.l_start) != sizeof name) {
        }
    }
    if (!chip.board.empty()) {
        sim::chip c;
        std::string error;
        // A target in use elsewhere holds the lines as a consumer would.
        const sim::chip_file::result opened = r->file.open(chip.board, c, nullptr, error);
        if (opened != sim::chip_file::result::ok) {
            real_close(r->owners);
            return opened == sim::chip_file::result::in_use ? EBUSY : EIO;
        }
        r->board = std::make_unique<sim::board>(std::move(c));
        if (!clock_board) {
            board_from = own_ns;
            clock_board = r->board.get();
        }
    }
    req.fd = real_open("/dev/null", O_RDWR | O_CLOEXEC);
    r->drive();
    // The header's lines reach the target directly: the simulated cable's
    // buffer is enabled once the lines have their starting levels.
    if (r->board) r->board->write(sim::control_port, sim::buffer_on_control);
    r->log("request by " + consumer);
    all().requests[req.fd] = std::move(r);
    if (pause_at() == 0) pause_here();
    return 0;
}

int set_values(lines_request &r, const gpio_v2_line_values &v) {
    bool any = false;
    for (size_t i = 0; i < r.offsets.size(); ++i) {
        if (!(v.mask & (1ull << i))) continue;
        if (!r.out[i]) return EPERM;
        any = true;
    }
    if (!any) return EINVAL;
    for (size_t i = 0; i < r.offsets.size(); ++i)
        if (v.mask & (1ull << i)) r.value[i] = v.bits & (1ull << i);
    r.drive();
    if (++r.settings == pause_at()) pause_here();
    return 0;
}

int get_values(lines_request &r, gpio_v2_line_values &v) {
    uint64_t mask = v.mask & ((r.offsets.size() >= 64 ? 0 : 1ull << r.offsets.size()) - 1);
    if (!mask) return EINVAL;
    bool miso_high = false;
    if (r.board)
        miso_high = !(r.board->read(sim::status_port) & sim::miso_status_bit);
    else
        pass(chip_ioctl_ns);
    v.bits = 0;
    for (size_t i = 0; i < r.offsets.size(); ++i) {
        if (!(mask & (1ull << i))) continue;
        const bool high =
            r.out[i] ? r.value[i] : r.offsets[i] == r.chip.wiring[miso_pin] && miso_high;
        if (high) v.bits |= 1ull << i;
    }
    return 0;
}

int set_config(lines_request &r, const gpio_v2_line_config &c) {
    std::vector<bool> out, value;
    if (int e = configure(c, r.offsets.size(), out, value)) return e;
    r.out = out;
    r.value = value;
    r.drive();
    r.log("config");
    return 0;
}

int chip_ioctl(const chip_desc &chip, unsigned long request, void *arg) {
    pass(chip_ioctl_ns);
    if (request == GPIO_GET_CHIPINFO_IOCTL) {
        auto &info = *static_cast<gpiochip_info *>(arg);
        info = {};
        snprintf(info.name, sizeof info.name, "%s", chip.name.c_str());
        snprintf(info.label, sizeof info.label, "%s", chip.label.c_str());
        info.lines = chip.lines;
        return 0;
    }
    if (request == GPIO_V2_GET_LINEINFO_IOCTL)
        return line_info(chip, *static_cast<gpio_v2_line_info *>(arg));
    if (request == GPIO_V2_GET_LINE_IOCTL)
        return request_lines(chip, *static_cast<gpio_v2_line_request *>(arg));
    return ENOTTY;
}

int lines_ioctl(lines_request &r, unsigned long request, void *arg) {
    if (r.chip.gone_after && r.settings >= r.chip.gone_after) return ENODEV;
    if (request == GPIO_V2_LINE_SET_VALUES_IOCTL)
        return set_values(r, *static_cast<gpio_v2_line_values *>(arg));
    if (request == GPIO_V2_LINE_GET_VALUES_IOCTL)
        return get_values(r, *static_cast<gpio_v2_line_values *>(arg));
    if (request == GPIO_V2_LINE_SET_CONFIG_IOCTL)
        return set_config(r, *static_cast<gpio_v2_line_config *>(arg));
    return ENOTTY;
}

int failed(int error) {
    errno = error;
    return error ? -1 : 0;
}
} // namespace

extern "C" {

int open(const char *path, int flags, ...) {
    mode_t mode = 0;
    if (flags & (O_CREAT | O_TMPFILE)) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, mode_t);
        va_end(args);
    }
    chip_desc d;
    if (!find_desc(path, d)) return real_open(path, flags, mode);
    if (d.denied) return failed(EACCES);
    const int fd = real_open("/dev/null", O_RDWR | (flags & O_CLOEXEC));
    if (fd >= 0) all().chips[fd] = d;
    return fd;
}

int close(int fd) {
    handles &h = all();
    h.chips.erase(fd);
    if (auto r = h.requests.find(fd); r != h.requests.end()) {
        std::unique_ptr<lines_request> ended = std::move(r->second);
        h.requests.erase(r);
        ended->log("release");
        h.end(*ended);
        real_close(ended->owners);
    }
    return real_close(fd);
}

int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void *arg = va_arg(args, void *);
    va_end(args);
    handles &h = all();
    if (auto c = h.chips.find(fd); c != h.chips.end())
        return failed(chip_ioctl(c->second, request, arg));
    if (auto r = h.requests.find(fd); r != h.requests.end())
        return failed(lines_ioctl(*r->second, request, arg));
    static auto *f = next<int(int, unsigned long, ...)>("ioctl");
    return f(fd, request, arg);
}

DIR *opendir(const char *path) {
    static auto *f = next<DIR *(const char *)>("opendir");
    const bool dev = strcmp(path, "/dev") == 0 || strcmp(path, "/dev/") == 0;
    return f(dev && dir() ? dir() : path);
}

int clock_gettime(clockid_t clock, struct timespec *t) noexcept {
    if (clock != CLOCK_MONOTONIC) {
        static auto *f = next<int(clockid_t, struct timespec *)>("clock_gettime");
        return f(clock, t);
    }
    pass(clock_read_ns);
    const uint64_t ns = now();
    t->tv_sec = static_cast<time_t>(ns / 1000000000);
    t->tv_nsec = static_cast<long>(ns % 1000000000);
    return 0;
}

int nanosleep(const struct timespec *wanted, struct timespec *left) {
    pass(static_cast<uint64_t>(wanted->tv_sec) * 1000000000 +
         static_cast<uint64_t>(wanted->tv_nsec));
    if (left) *left = {};
    return 0;
}
}
