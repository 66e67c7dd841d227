// The road of a Windows run that names no port: PortTalk as always, and InpOut
// at 0x378 when PortTalk gives no port and the DLL lies beside the exe.
#include <gtest/gtest.h>

#include "port/inpout.h"
#include "port/windows_port.h"
#include "support/fake_win32.h"

namespace {
// Ends in a blank line, so text printed after it, such as fall_back, starts on a fresh line.
const std::string no_rights =
    "PortTalk: You do not have rights to access the Service Control Manager and\n"
    "PortTalk: the PortTalk driver is not installed or started. Please ask \n"
    "PortTalk: your administrator to install the driver on your behalf.\n"
    "PortTalk: Couldn't access PortTalk Driver, Please ensure driver is loaded.\n\n";
const std::string fall_back = std::string("InpOut: PortTalk unusable, going on through ") +
                              inpout_dll_name() + " beside tolmeko.exe at 0x378\n";

// What one call of open_windows_default leaves behind: its return value, what it printed to
// stdout, and the reason text it hands back unprinted. Printed and handed-back text are kept apart
// because a successful fall-back prints while its reason stays empty.
struct road {
    uint8_t result;
    std::string out;
    std::string reason;
};

// Capture surrounds the opening call alone, so output from later port writes is not in out. The
// caller owns port, which lets a test go on using it after the road has been taken.
road take_the_road(fake_win32 &w, std::unique_ptr<port_backend> &port, bool portalk_loads = true) {
    road r;
    testing::internal::CaptureStdout();
    r.result = open_windows_default(w, portalk_loads, port, r.reason);
    r.out = testing::internal::GetCapturedStdout();
    return r;
}
} // namespace

TEST(windows_default, an_open_portalk_device_leaves_inpout_alone) {
    fake_win32 w;
    // The DLL is present too, so only the opened PortTalk device can account for InpOut being left
    // alone.
    w.device_opens_without_driver = w.inpout_dll = true;
    std::unique_ptr<port_backend> port;
    road r = take_the_road(w, port);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, "");
    // The whole call list is compared, so even one look for the DLL would fail the test.
    EXPECT_EQ(w.calls,
              std::vector<std::string>{"CreateFileA(\\\\.\\PortTalk, 0x80000000, 0x0, 0x3, 0x80)"});
    int error = 0;
    ASSERT_NE(port, nullptr);
    EXPECT_TRUE(port->write(data_reg, 0x80, error));
    // The port address goes low byte first: 0x378 becomes 0x78, 0x03, followed by the data byte
    // 0x80.
    EXPECT_EQ(w.requests.at(0).in, (std::vector<uint8_t>{0x78, 0x03, 0x80}));
}

TEST(windows_default, without_the_dll_the_road_ends_as_the_portalk_one) {
    fake_win32 w;
    w.manager_errors = {5};
    std::unique_ptr<port_backend> port;
    road r = take_the_road(w, port);
    EXPECT_EQ(r.result, 0xFF);
    // Joining the two pins the full text and its order, but not which part was printed and which
    // handed back.
    EXPECT_EQ(r.out + r.reason, no_rights);
    // One look for the DLL, nothing more of InpOut.
    EXPECT_EQ(w.calls.back(),
              "GetFileAttributesW(C:\\tolmeko\\" + std::string(inpout_dll_name()) + ")");
    // The failed device: every request fails as on a closed handle.
    ASSERT_NE(port, nullptr);
    int error = 0;
    EXPECT_FALSE(port->write(data_reg, 0x80, error));
    EXPECT_EQ(error, 6);
}

TEST(windows_default, portalk_failing_with_the_dll_beside_goes_on_through_inpout_at_0x378) {
    fake_win32 w;
    w.manager_errors = {5};
    w.inpout_dll = true;
    std::unique_ptr<port_backend> port;
    road r = take_the_road(w, port);
    EXPECT_EQ(r.result, 0);
    EXPECT_EQ(r.out, no_rights + fall_back);
    EXPECT_EQ(r.reason, "");
    ASSERT_NE(port, nullptr);
    int error = 0;
    uint8_t value = 0;
    EXPECT_TRUE(port->write(data_reg, 0x80, error));
    EXPECT_TRUE(port->read(status_reg, value, error));
    EXPECT_TRUE(port->write(control_reg, 0x00, error));
    // The registers sit at base 0x378 plus 0, 1 and 2, and the comparison also fixes their order
    // and number.
    std::vector<inpout_access> expected = {{'W', 0x378, 0x80}, {'R', 0x379, 0x5A}, {'W', 0x37A, 0}};
    EXPECT_EQ(w.inpout_accesses, expected);
    EXPECT_TRUE(w.requests.empty());
}

TEST(windows_default, inpout_refusing_after_the_fall_back_gives_its_line_and_no_port) {
    fake_win32 w;
    w.manager_errors = {5};
    w.inpout_dll = true;
    // The DLL is found but its driver is not open, so the failure comes after the fall-back line
    // has been printed.
    w.inpout_driver_open = false;
    std::unique_ptr<port_backend> port;
    road r = take_the_road(w, port);
    EXPECT_EQ(r.result, 0xFF);
    EXPECT_EQ(r.out, no_rights + fall_back);
    EXPECT_EQ(r.reason,
              "InpOut: driver not open; the first run needs administrator rights to install it\n");
    // Unlike the road without the DLL, which returns 0xFF with a port object, this one leaves port
    // null. Success must therefore be judged by the result, not by the pointer.
    EXPECT_EQ(port, nullptr);
    EXPECT_TRUE(w.open_handles.empty());
}

// A 64-bit process, where PortTalk cannot load, takes InpOut at once: no
// PortTalk device, service manager or driver copy is tried.
TEST(windows_default, a_64_bit_process_goes_straight_to_inpout) {
    for (const bool dll : {true, false}) {
        fake_win32 w;
        w.inpout_dll = dll;
        std::unique_ptr<port_backend> port;
        // Passing false stands in for the 64-bit process, so this case runs in a build of either
        // width.
        road r = take_the_road(w, port, false);
        EXPECT_EQ(r.out, "");
        for (const std::string &call : w.calls) {
            EXPECT_EQ(call.find("PortTalk"), std::string::npos) << call;
            EXPECT_EQ(call.find("SCManager"), std::string::npos) << call;
        }
        if (dll) {
            EXPECT_EQ(r.result, 0);
            EXPECT_EQ(r.reason, "");
            ASSERT_NE(port, nullptr);
        } else {
            EXPECT_EQ(r.result, 0xFF);
            EXPECT_EQ(r.reason, std::string("InpOut: ") + inpout_dll_name() +
                                    " not found beside tolmeko.exe\n");
            EXPECT_EQ(port, nullptr);
        }
    }
}

#ifdef _WIN32
#include "support/tool_run.h"
#include "support/windows_machine.h"

// Changes the machine: one test at a time (tests/emulated_tests.cmake locks them).
// The 64-bit exe with TOLMEKO_PORT unset takes InpOut without trying PortTalk,
// and leaves no service behind.
TEST(portalk_service, a_64_bit_run_goes_straight_to_inpout) {
    // Must stay ahead of remove_portalk, since GTEST_SKIP returns from the test before anything is
    // deleted.
    if (!in_throwaway_prefix()) GTEST_SKIP() << "deletes the PortTalk service";
    if (sizeof(void *) != 8) GTEST_SKIP() << "a 32-bit exe takes the PortTalk road";
    // Starts with the service removed, so one found after the run must come from the run.
    remove_portalk();
    temp_dir dir;
    const std::string exe = exe_in(dir, "whole");
    scoped_env log("INPOUT_STAND_IN_LOG", dir.file("log"));
    tool_result r = run_tool(exe, {"E"});
    // Read before the clean-up below, which would otherwise hide a service the run had left.
    const bool registered = service_registered();
    remove_portalk();

    EXPECT_EQ(r.out, banner + startup_atmega16() + "Erase\nVrok\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_FALSE(registered);
    // The first 12 characters are exactly one log line, newline included: the first access must be
    // a write of 2 to 0x37A, the control register. An empty log gives an empty string and fails.
    EXPECT_EQ(read_file(dir.file("log")).substr(0, 12), "W 037A 0002\n");
}
#endif
