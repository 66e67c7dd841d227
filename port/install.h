// Starting the PortTalk driver's service, and installing it when it is missing,
// through the service control manager.
#pragma once
#include "port/win32_layer.h"

// 1 when the driver was started or runs already, 0 otherwise.
int start_port_driver(win32_layer &w);
// Copies PortTalk.sys from the exe's directory into the system's driver
// directory and creates the service, unless no driver file is there then.
void install_port_driver(win32_layer &w);
