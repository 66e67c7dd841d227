// A stand-in for the InpOut DLL, built for the Windows tests: the DLL's exports,
// behind them a ByteBlaster cable with a fresh simulated ATMega16 at the base
// INPOUT_STAND_IN_BASE names (hexadecimal, 0x378 when unset), and a record of
// the accesses in the file INPOUT_STAND_IN_LOG names, made only once something
// arrived: one line per run of equal accesses, the address as the 16 bits that
// came, e.g. "W D010 0080", "R D011 B8 x4096". Built as three variants: whole,
// without Out32, and with its driver not open.
#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "sim/board.h"

namespace {
// A real port's chip lives in real time: the board's clock follows the
// system's, not a count of accesses.
sim::chip real_time_chip() {
    sim::chip c = sim::fresh_chip(sim::default_model());
    c.fault.access_ns = 0;
    return c;
}

struct stand_in {
    uint16_t base = 0x378;
    sim::board cable{real_time_chip()};
    std::chrono::steady_clock::time_point last_access = std::chrono::steady_clock::now();
    std::string last; // the access of the current run of equal ones
    unsigned repeats = 0;
    FILE *log = nullptr;

    stand_in() {
        if (const char *b = getenv("INPOUT_STAND_IN_BASE"); b && *b)
            base = static_cast<uint16_t>(strtoul(b, nullptr, 16));
    }
    ~stand_in() {
        put_last();
        if (log) fclose(log);
    }
    stand_in(const stand_in &) = delete;
    stand_in &operator=(const stand_in &) = delete;

    void catch_up() {
        const auto now = std::chrono::steady_clock::now();
        cable.wait_ns(static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::nanoseconds>(now - last_access).count()));
        last_access = now;
    }

    // Outside base..base+2 the port answers as an empty bus does.
    bool ours(uint16_t port) const { return port >= base && port - base <= 2; }
    uint16_t board_port(uint16_t port) const {
        return static_cast<uint16_t>(sim::data_port + (port - base));
    }

    void note(const std::string &access) {
        if (access == last) {
            ++repeats;
            return;
        }
        put_last();
        last = access;
        repeats = 1;
    }
    void put_last() {
        if (last.empty()) return;
        if (!log) {
            const char *path = getenv("INPOUT_STAND_IN_LOG");
            if (!path || !*path || !(log = fopen(path, "wb"))) return;
        }
        fprintf(log, repeats > 1 ? "%s x%u\n" : "%s\n", last.c_str(), repeats);
    }
};

stand_in the_stand_in;

std::string hex(const char *format, unsigned value) {
    char text[16];
    snprintf(text, sizeof text, format, value);
    return text;
}
} // namespace

extern "C" {
#ifndef STAND_IN_NO_OUT32
__declspec(dllexport) void __stdcall Out32(short PortAddress, short data) {
    uint16_t port = static_cast<uint16_t>(PortAddress);
    the_stand_in.catch_up();
    if (the_stand_in.ours(port))
        the_stand_in.cable.write(the_stand_in.board_port(port), static_cast<uint8_t>(data));
    the_stand_in.note("W " + hex("%04X", port) + " " + hex("%04X", static_cast<uint16_t>(data)));
}
#endif

__declspec(dllexport) short __stdcall Inp32(short PortAddress) {
    uint16_t port = static_cast<uint16_t>(PortAddress);
    the_stand_in.catch_up();
    uint8_t value =
        the_stand_in.ours(port) ? the_stand_in.cable.read(the_stand_in.board_port(port)) : 0xFF;
    the_stand_in.note("R " + hex("%04X", port) + " " + hex("%02X", value));
    return value;
}

__declspec(dllexport) BOOL __stdcall IsInpOutDriverOpen() {
#ifdef STAND_IN_DRIVER_CLOSED
    return FALSE;
#else
    return TRUE;
#endif
}

__declspec(dllexport) BOOL __stdcall IsXP64Bit() {
    return FALSE;
}

__declspec(dllexport) UCHAR __stdcall DlPortReadPortUchar(USHORT port) {
    return static_cast<UCHAR>(Inp32(static_cast<short>(port)));
}

#ifndef STAND_IN_NO_OUT32
__declspec(dllexport) void __stdcall DlPortWritePortUchar(USHORT port, UCHAR value) {
    Out32(static_cast<short>(port), value);
}
#endif
}
