// Windows backend: every register access is one DeviceIoControl request to the
// PortTalk driver, which is opened once per run and started or installed when
// it cannot be opened. The registers lie at a base address, 0x378 by default.
#include "port/portalk.h"

#include <cstdio>

#include "port/install.h"

// Turns each register access into a small request buffer, port number low byte first, and sends it
// to a device handle through the Win32 layer. For port 0x378 the buffer starts with 0x78, 0x03.
// open_portalk tries the device, has the driver started if that fails, tries once more and wraps
// whichever handle it then holds in a backend.
std::array<uint8_t, 3> write_request(uint16_t port, uint8_t value) {
    return {static_cast<uint8_t>(port & 0xFF), static_cast<uint8_t>(port >> 8), value};
}

std::array<uint8_t, 2> read_request(uint16_t port) {
    return {static_cast<uint8_t>(port & 0xFF), static_cast<uint8_t>(port >> 8)};
}

namespace {
struct portalk_port : port_backend {
    uint64_t clock_tick_ns() override { return steady_tick_ns(); }
    win32_layer &w;
    win_handle port_handle;
    portalk_port(win32_layer &layer, win_handle handle, uint16_t at)
        : w(layer), port_handle(handle) {
        base = at;
    }

    const char *name() const override { return "PortTalk driver"; }
    bool write(port_reg reg, uint8_t value, int &error) override {
        std::array<uint8_t, 3> request = write_request(address(reg), value);
        uint32_t returned = 0;
        if (w.device_io_control(port_handle, portalk_write_code, request.data(), 3, nullptr, 0,
                                returned))
            return true;
        error = static_cast<int>(w.last_error());
        return false;
    }
    bool read(port_reg reg, uint8_t &value, int &error) override {
        std::array<uint8_t, 2> buffer = read_request(address(reg));
        uint32_t returned = 0;
        bool ok = w.device_io_control(port_handle, portalk_read_code, buffer.data(), 2,
                                      buffer.data(), 1, returned);
        if (!ok) error = static_cast<int>(w.last_error());
        // Request and reply share the buffer, so value is assigned on failure too; a failed status
        // read at base 0x378 then gives 0x79.
        value = buffer[0];
        return ok;
    }
    void close() override {
        // A port whose open failed has nothing to close, and resetting the handle below makes a
        // second close do nothing.
        if (port_handle == invalid_handle()) return;
        w.close_handle(port_handle);
        port_handle = invalid_handle();
    }
};

win_handle open_device(win32_layer &w) {
    return w.create_file("\\\\.\\PortTalk", generic_read, 0, open_existing, file_attribute_normal);
}
} // namespace

uint8_t open_portalk(win32_layer &w, uint16_t base, std::unique_ptr<port_backend> &port,
                     std::string &reason) {
    win_handle handle = open_device(w);
    if (handle == invalid_handle()) {
        start_port_driver(w);
        // The outcome of start_port_driver is not looked at; this second open alone decides
        // between 0 and 0xFF.
        handle = open_device(w);
    }
    port = std::make_unique<portalk_port>(w, handle, base);
    if (handle != invalid_handle()) return 0;
    reason = "PortTalk: Couldn't access PortTalk Driver, Please ensure driver is loaded.\n\n";
    return 0xFF;
}
