// The InpOut backend: the port through the InpOut32/InpOutx64 DLL and its
// signed driver, the road on 64-bit Windows, at any base address.
#pragma once
#include <cstdint>
#include <memory>
#include <string>

#include "port/port.h"
#include "port/win32_layer.h"

// The DLL of the process's own bitness: inpoutx64.dll or inpout32.dll.
const char *inpout_dll_name();
// Whether that DLL lies in the directory of the exe.
bool inpout_dll_beside_exe(win32_layer &w);
// Loads the DLL from the exe's directory only, never from the current one or
// PATH, and checks that its driver is open. The backend takes register offsets
// 0 to 2 and reaches the ports base to base + 2.
backend_result make_inpout_port(win32_layer &w, uint16_t base);
