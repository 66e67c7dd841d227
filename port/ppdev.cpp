// Linux backend: the parallel port through the ppdev driver (/dev/parportN).
#ifndef _WIN32
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "port/port.h"

namespace {
struct ppdev_port : port_backend {
    int fd = -1;

    // ppdev addresses registers by request, not by I/O address.
    bool write(uint16_t port, uint8_t value, int &error) override {
        unsigned long request = port == 0x378 ? PPWDATA : port == 0x37A ? PPWCONTROL : 0;
        if (!request) return error = EINVAL, false;
        if (ioctl(fd, request, &value) == 0) return true;
        error = errno;
        return false;
    }
    bool read(uint16_t port, uint8_t &value, int &error) override {
        if (port != 0x379) return error = EINVAL, false;
        if (ioctl(fd, PPRSTATUS, &value) == 0) return true;
        error = errno;
        return false;
    }
    void close() override {
        if (fd < 0) return;
        ioctl(fd, PPRELEASE);
        ::close(fd);
        fd = -1;
    }
};

void report_open_failure(const char *device, const char *step, int error) {
    printf("Port %s: %s failed: %s%s\n", device, step, strerror(error),
           error == EACCES || error == EPERM ? " (is your user in the lp group?)" : "");
}
} // namespace

std::unique_ptr<port_backend> make_ppdev_port(const char *device) {
    auto p = std::make_unique<ppdev_port>();
    p->fd = open(device, O_RDWR);
    if (p->fd < 0) {
        report_open_failure(device, "open", errno);
        return nullptr;
    }
    if (ioctl(p->fd, PPCLAIM) != 0) {
        report_open_failure(device, "claim", errno);
        ::close(p->fd);
        p->fd = -1;
        return nullptr;
    }
    return p;
}
#endif
