// Linux backend: the parallel port through the ppdev driver (/dev/parportN).
#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "port/backend_table.h"

namespace {
// Maps register reads and writes to ioctl requests on an open parport device. open_ppdev_port
// opens and claims the device before it hands out the backend, so a caller that gets one holds a
// claimed port. Failures travel as errno values: a failed access returns its number, a failed open
// or claim becomes a line of text.
struct ppdev_port : port_backend {
    uint64_t clock_tick_ns() override { return steady_tick_ns(); }
    int fd = -1;

    const char *name() const override { return "ppdev driver"; }
    // ppdev addresses registers by request, not by I/O address.
    bool write(port_reg reg, uint8_t value, int &error) override {
        unsigned long request = reg == data_reg ? PPWDATA : reg == control_reg ? PPWCONTROL : 0;
        // Status and extended control registers have no write request here, so 0 marks them and
        // they fail with EINVAL without reaching the driver.
        if (!request) return error = EINVAL, false;
        if (ioctl(fd, request, &value) == 0) return true;
        error = errno;
        return false;
    }
    bool read(port_reg reg, uint8_t &value, int &error) override {
        unsigned long request = reg == status_reg    ? PPRSTATUS
                                : reg == data_reg    ? PPRDATA
                                : reg == control_reg ? PPRCONTROL
                                                     : 0;
        if (!request) return error = EINVAL, false;
        if (ioctl(fd, request, &value) == 0) return true;
        error = errno;
        return false;
    }
    void close() override {
        if (fd < 0) return;
        // The claim is given back while the descriptor is still open, since the request needs it.
        ioctl(fd, PPRELEASE);
        ::close(fd);
        fd = -1;
    }
};

// One line: what failed, and what usually mends it.
std::string open_failure(const char *device, const char *step, int error) {
    const char *hint = error == EACCES || error == EPERM ? " (is your user in the lp group?)"
                       : error == ENOENT || error == ENODEV || error == ENXIO
                           ? " (load the parport_pc and ppdev modules: modprobe parport_pc ppdev)"
                           : "";
    return std::string("Port ") + device + ": " + step + " failed: " + strerror(error) + hint +
           "\n";
}
} // namespace

// A device that cannot be opened or claimed gives no backend: nothing could
// reach a chip.
backend_result open_ppdev_port(const char *device) {
    backend_result r;
    auto p = std::make_unique<ppdev_port>();
    // O_CLOEXEC keeps the descriptor out of programs this process may execute.
    p->fd = open(device, O_RDWR | O_CLOEXEC);
    if (p->fd < 0) {
        r.reason = open_failure(device, "open", errno);
    } else if (ioctl(p->fd, PPCLAIM) != 0) {
        r.reason = open_failure(device, "claim", errno);
        ::close(p->fd);
        // ppdev_port has no destructor that closes the descriptor, so this path must close it
        // before p is destroyed.
        p->fd = -1;
    } else {
        r.backend = std::move(p);
    }
    return r;
}
#endif
