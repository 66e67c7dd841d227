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
// PortTalk, and InpOut in its place when it gives no port and the DLL is there.
backend_result open_windows(const char *) {
    backend_result r;
    open_windows_default(system_win32(), r.backend, r.reason);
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
    {.name = "", .default_arg = nullptr, .fatal = true, .open = open_windows},
    {.name = "porttalk", .default_arg = nullptr, .fatal = true, .open = open_porttalk_at},
    {.name = "inpout", .default_arg = nullptr, .fatal = true, .open = open_inpout_at},
#else
    {.name = "ppdev", .default_arg = "/dev/parport0", .fatal = false, .open = open_ppdev_port},
    {.name = "gpio", .default_arg = nullptr, .fatal = true, .open = open_gpio_lines},
#endif
#ifdef TOLMEKO_SIM_BACKEND
    {.name = "sim", .default_arg = nullptr, .fatal = true, .open = open_sim_port},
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
        [[maybe_unused]] bool named = false;
        for (const backend_row &r : rows) {
            const size_t n = strlen(r.name);
            if (strncmp(choice, r.name, n) != 0 || (choice[n] != '\0' && choice[n] != ':'))
                continue;
            row = &r;
            named = true;
            if (choice[n] == ':') arg = choice + n + 1;
            break;
        }
#ifndef _WIN32
        // Any other value names a ppdev device.
        if (!named) arg = choice;
#endif
    }
    if (!arg) arg = row->default_arg;
    return row;
}
