// The table of port backends and the choice among them from TOLMEKO_PORT.
#include <cstring>

#include "port/backend_table.h"
#ifdef _WIN32
#include "port/base_address.h"
#include "port/inpout.h"
#include "port/portalk.h"
#include "port/windows_port.h"
#endif

namespace {
#ifdef _WIN32
// PortTalk, and InpOut in its place when it gives no port and the DLL is there;
// a 64-bit process, which no 32-bit kernel driver serves, InpOut alone.
backend_result open_windows(const char *) {
    backend_result r;
    open_windows_default(system_win32(), sizeof(void *) == 4, r.backend, r.reason);
    return r;
}

backend_result open_porttalk_at(const char *base_text) {
    backend_result r;
    port_base at = parse_port_base(base_text);
    if (!at.refusal.empty()) return {nullptr, at.refusal, nullptr};
    open_portalk(system_win32(), at.base, r.backend, r.reason);
    r.backend->ecr = at.ecr;
    return r;
}

backend_result open_inpout_at(const char *base_text) {
    port_base at = parse_port_base(base_text);
    if (!at.refusal.empty()) return {nullptr, at.refusal, nullptr};
    backend_result r = make_inpout_port(system_win32(), at.base);
    if (r.backend) r.backend->ecr = at.ecr;
    return r;
}
#endif

// The first row is the platform's default.
const backend_row rows[] = {
#ifdef _WIN32
    {.name = "", .default_arg = nullptr, .open = open_windows},
    {.name = "porttalk", .default_arg = nullptr, .open = open_porttalk_at},
    {.name = "inpout", .default_arg = nullptr, .open = open_inpout_at},
#else
    {.name = "ppdev", .default_arg = "/dev/parport0", .open = open_ppdev_port},
    {.name = "gpio", .default_arg = nullptr, .open = open_gpio_lines},
#endif
#ifdef TOLMEKO_SIM_BACKEND
    {.name = "sim", .default_arg = nullptr, .open = open_sim_port},
#endif
};
} // namespace

std::span<const backend_row> backend_rows() {
    return rows;
}

const backend_row *find_backend(const char *choice, const char *&arg) {
    const backend_row *row = &rows[0];
    arg = nullptr;
    if (choice && *choice) {
        row = nullptr;
        for (const backend_row &r : rows) {
            const size_t n = strlen(r.name);
            if (!*r.name || strncmp(choice, r.name, n) != 0 ||
                (choice[n] != '\0' && choice[n] != ':'))
                continue;
            row = &r;
            if (choice[n] == ':') arg = choice + n + 1;
            break;
        }
#ifndef _WIN32
        // A path names a ppdev device.
        if (!row && choice[0] == '/') {
            row = &rows[0];
            arg = choice;
        }
#endif
        if (!row) return nullptr;
    }
    if (!arg) arg = row->default_arg;
    return row;
}

std::string unknown_backend(const char *choice) {
    std::string names;
    for (const backend_row &r : rows)
        if (*r.name) names += std::string(names.empty() ? "" : ", ") + r.name;
#ifndef _WIN32
    names += ", or a device path such as /dev/parport0";
#endif
    return std::string("TOLMEKO_PORT=") + choice + " names no port; use " + names + "\n";
}
