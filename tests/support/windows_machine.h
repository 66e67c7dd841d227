// What the Windows end-to-end tests need of the machine: copies of tolmeko.exe
// in folders of their own, environment variables for one run, and the PortTalk
// service and driver file, which only a throwaway wine prefix may lose.
#pragma once
#ifdef _WIN32
#include <string>

#include "support/tool_run.h"

// Whether this runs in the wine prefix that scripts/test-windows.sh makes and
// removes: tests that delete the PortTalk service or driver file run only there.
bool in_throwaway_prefix();
std::string portalk_driver_target();
// What the PortTalk road prints on a machine without its service or driver
// file: the driver file not found, so no service and no device.
std::string portalk_without_driver_file();
// Neither a PortTalk service nor a driver file, as on a machine never used before.
void remove_portalk();
// A PortTalk service is registered.
bool service_registered();
// tolmeko.exe copied into `dir`, with the InpOut stand-in `variant` beside it
// unless that is empty; the copy's path.
std::string exe_in(const temp_dir &dir, const std::string &variant);

// An environment variable set for the object's life, then removed.
struct scoped_env {
    std::string name;
    scoped_env(const std::string &variable, const std::string &value);
    ~scoped_env();
    scoped_env(const scoped_env &) = delete;
    scoped_env &operator=(const scoped_env &) = delete;
};
#endif
