// The Linux ppdev backend: the exact ioctl sequence against a device file
// whose parport ioctls this test answers itself.
#ifdef __linux__
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdarg>
#include <cstdlib>
#include <dlfcn.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <string>
#include <vector>

#include "core/status.h"
#include "port/cable.h"
#include "port/lines.h"
#include "support/tool_run.h"

namespace {
struct ioctl_call {
    unsigned long request;
    int value;
    bool operator==(const ioctl_call &o) const = default;
};
std::vector<ioctl_call> calls;
int claim_error = 0;
uint8_t status_value = 0;
uint8_t data_found = 0, control_found = 0; // what PPRDATA and PPRCONTROL answer
} // namespace

// Parport requests are answered here; every other ioctl goes to the C library.
extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list ap;
    va_start(ap, request);
    void *arg = va_arg(ap, void *);
    va_end(ap);
    const bool parport = request == PPCLAIM || request == PPRELEASE || request == PPWDATA ||
                         request == PPWCONTROL || request == PPRSTATUS || request == PPRDATA ||
                         request == PPRCONTROL;
    if (parport && fd < 0) return errno = EBADF, -1;
    switch (request) {
    case PPCLAIM:
    case PPRELEASE:
        calls.push_back({request, -1});
        if (request == PPCLAIM && claim_error) return errno = claim_error, -1;
        return 0;
    case PPWDATA:
    case PPWCONTROL:
        calls.push_back({request, *static_cast<uint8_t *>(arg)});
        return 0;
    case PPRSTATUS:
        calls.push_back({request, -1});
        *static_cast<uint8_t *>(arg) = status_value;
        return 0;
    case PPRDATA:
    case PPRCONTROL:
        calls.push_back({request, -1});
        *static_cast<uint8_t *>(arg) = request == PPRDATA ? data_found : control_found;
        return 0;
    default: {
        using real_ioctl = int (*)(int, unsigned long, void *);
        static real_ioctl real = reinterpret_cast<real_ioctl>(dlsym(RTLD_NEXT, "ioctl"));
        return real(fd, request, arg);
    }
    }
}

TEST(ppdev, registers_map_to_their_requests_and_release_gives_the_port_back) {
    temp_dir dir;
    const std::string dev = dir.file("parport0");
    write_file(dev, "");
    calls.clear();
    claim_error = 0;
    status_value = 0xA7;
    port p;
    EXPECT_EQ(open_port_driver(p, dev.c_str(), default_cable()), 0);
    set_mosi(p, 1);
    EXPECT_EQ(get_miso(p), 0);                      // BUSY set: the pin is low
    EXPECT_EQ(start_lines(p), cable_check::absent); // PAPEROUT stuck high
    release_port(p);
    // After the failed loopback 9-12, the 7-10 one (ACK clear in 0xA7) tells
    // no cable.
    std::vector<ioctl_call> expected = {{PPCLAIM, -1},      {PPWDATA, 0x40},    {PPRSTATUS, -1},
                                        {PPWCONTROL, 0x02}, {PPWDATA, 0xC0},    {PPRSTATUS, -1},
                                        {PPWDATA, 0x40},    {PPRSTATUS, -1},    {PPWDATA, 0x60},
                                        {PPRSTATUS, -1},    {PPWCONTROL, 0x00}, {PPRELEASE, -1}};
    EXPECT_EQ(calls, expected);
}

// A cable with supply lines reads the data and control registers first and
// puts its supply back as it found it; the direction bit stays 0 throughout.
TEST(ppdev, supply_lines_go_back_as_found_through_the_register_reads) {
    temp_dir dir;
    const std::string dev = dir.file("parport0");
    write_file(dev, "");
    calls.clear();
    claim_error = 0;
    data_found = 0x80;    // D7 high, D1 (the DAPA's VCC) low
    control_found = 0x24; // INIT high, the direction bit set
    port p;
    EXPECT_EQ(open_port_driver(p, dev.c_str(), *find_cable("dapa")), 0);
    EXPECT_EQ(start_lines(p), cable_check::untestable);
    release_port(p);
    // RESET (INIT) low, SCK (STROBE, inverted) low and the direction bit
    // clear, VCC high; at the end RESET released and VCC back low.
    std::vector<ioctl_call> expected = {{PPCLAIM, -1},      {PPRDATA, -1},   {PPRCONTROL, -1},
                                        {PPWCONTROL, 0x01}, {PPWDATA, 0x82}, {PPWCONTROL, 0x05},
                                        {PPWDATA, 0x80},    {PPRELEASE, -1}};
    EXPECT_EQ(calls, expected);
    data_found = control_found = 0;
}

// A port that cannot be opened or claimed ends the run at once with one line
// saying what failed and what mends it, before any access.
struct refused_port {
    const char *name;
    bool device_there;
    int claim_error;
    const char *line; // after "Port DEVICE: "
};

class ppdev_refused : public testing::TestWithParam<refused_port> {};

TEST_P(ppdev_refused, ends_the_run_with_one_line) {
    const refused_port &c = GetParam();
    temp_dir dir;
    const std::string dev = dir.file("parport0");
    if (c.device_there) write_file(dev, "");
    calls.clear();
    claim_error = c.claim_error;
    port p;
    std::string text;
    int status = 0;
    try {
        open_port_driver(p, dev.c_str(), default_cable());
    } catch (const run_error &e) {
        text = e.text;
        status = e.status;
    }
    claim_error = 0;
    EXPECT_EQ(status, 1);
    EXPECT_EQ(text, "Port " + dev + ": " + c.line + "\n");
    const std::vector<ioctl_call> claimed = {{PPCLAIM, -1}};
    EXPECT_EQ(calls, c.device_there ? claimed : std::vector<ioctl_call>{});
    EXPECT_EQ(p.driver, nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    ppdev, ppdev_refused,
    testing::Values(refused_port{"claim_not_permitted", true, EACCES,
                                 "claim failed: Permission denied (is your user in the lp group?)"},
                    refused_port{"no_device", false, 0,
                                 "open failed: No such file or directory (load the parport_pc and "
                                 "ppdev modules: modprobe parport_pc ppdev)"},
                    refused_port{"claim_busy", true, EBUSY,
                                 "claim failed: Device or resource busy"}),
    [](const auto &info) { return std::string(info.param.name); });

#endif
