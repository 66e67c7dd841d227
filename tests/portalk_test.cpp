// The PortTalk binding: request bytes and control codes, the registers at a
// base address, the open with its fall-back on the driver's start, the error
// lines of failed requests, the release at exit; and under Windows a whole run
// with no driver anywhere.
#include <gtest/gtest.h>

#include "port/cable.h"
#include "port/portalk.h"
#include "support/fake_win32.h"

namespace {
// A fake whose device is the port of outportb/inportb for one test.
class portalk_seam : public testing::Test {
  protected:
    // Declared before lpt, so it is destroyed after it: the backend goes on sending its requests
    // to this fake for as long as it lives.
    fake_win32 w;
    // Empty until use_portalk fills it, and empty again once the release test has moved it into a
    // cable.
    std::unique_ptr<port_backend> lpt;
    // Opens the device at base 0x378, which puts data at 0x378, status at 0x379 and control at
    // 0x37A. A test sets device_opens_without_driver first, or the open takes the path through the
    // driver's start. The ASSERT leaves just this helper, not the test that called it.
    void use_portalk() {
        std::string reason;
        ASSERT_EQ(open_portalk(w, 0x378, lpt, reason), 0);
        EXPECT_EQ(reason, "");
    }
};
} // namespace

TEST(portalk, requests_put_the_port_little_endian_first) {
    struct {
        uint16_t port;
        uint8_t value;
        std::array<uint8_t, 3> bytes;
    } cases[] = {{0x378, 0x80, {0x78, 0x03, 0x80}},
                 {0x37A, 0x00, {0x7A, 0x03, 0x00}},
                 {0xBEEF, 0x5A, {0xEF, 0xBE, 0x5A}}};
    for (const auto &c : cases) {
        EXPECT_EQ(write_request(c.port, c.value), c.bytes);
        // A read request is the write request without its value: for 0xBEEF the bytes EF BE.
        EXPECT_EQ(read_request(c.port), (std::array<uint8_t, 2>{c.bytes[0], c.bytes[1]}));
    }
}

// The ECP control register, where given, at its own address.
TEST(portalk, the_registers_lie_at_the_base_address) {
    // Data, status and control are base plus 0, 1 and 2: 0xD010 with status gives 0xD011, sent as
    // 11 D0. 0xFFFD with control reaches 0xFFFF, the highest 16-bit port.
    struct {
        uint16_t base;
        port_reg reg;
        std::array<uint8_t, 2> port; // little-endian, as the request carries it
    } cases[] = {{0x378, data_reg, {0x78, 0x03}},
                 {0x378, control_reg, {0x7A, 0x03}},
                 {0xD010, status_reg, {0x11, 0xD0}},
                 {0xFFFD, control_reg, {0xFF, 0xFF}},
                 {0xD010, ecr_reg, {0x02, 0xD4}}};
    for (const auto &c : cases) {
        fake_win32 w;
        w.device_opens_without_driver = true;
        std::unique_ptr<port_backend> port;
        std::string reason;
        ASSERT_EQ(open_portalk(w, c.base, port, reason), 0);
        // Set for every case, though just the last one uses it; the others show that it leaves the
        // base registers where they are.
        port->ecr = 0xD402;
        int error = 0;
        uint8_t value = 0;
        EXPECT_TRUE(port->write(c.reg, 0x80, error));
        EXPECT_TRUE(port->read(c.reg, value, error));
        // Stops here on a wrong count, as the next lines index both requests.
        ASSERT_EQ(w.requests.size(), 2u);
        EXPECT_EQ(w.requests[0].in, (std::vector<uint8_t>{c.port[0], c.port[1], 0x80}));
        EXPECT_EQ(w.requests[1].in, (std::vector<uint8_t>{c.port[0], c.port[1]}));
    }
}

TEST_F(portalk_seam, outportb_sends_three_bytes_and_asks_for_no_output) {
    w.device_opens_without_driver = true;
    use_portalk();
    outportb(*lpt, data_reg, 0x80);
    ASSERT_EQ(w.requests.size(), 1u);
    // Differs from a read in its control code, in carrying the value as a third byte, in an output
    // size of 0 instead of 1 and in the last field.
    EXPECT_EQ(w.requests[0], (device_request{0x9C402414, {0x78, 0x03, 0x80}, 0, false}));
}

TEST_F(portalk_seam, inportb_reads_one_byte_back_into_the_request_buffer) {
    w.device_opens_without_driver = true;
    // Equal to neither byte of the request, 79 03, so the result must have come from the device.
    w.port_value = 0xC7;
    use_portalk();
    EXPECT_EQ(inportb(*lpt, status_reg), 0xC7);
    ASSERT_EQ(w.requests.size(), 1u);
    EXPECT_EQ(w.requests[0], (device_request{0x9C402410, {0x79, 0x03}, 1, true}));
}

TEST_F(portalk_seam, failed_requests_print_the_system_error_and_read_the_port_low_byte) {
    w.device_opens_without_driver = true;
    // The number is printed as it stands at the end of each error line.
    w.device_error = 1167;
    use_portalk();
    testing::internal::CaptureStdout();
    outportb(*lpt, data_reg, 0x01);
    uint8_t status = inportb(*lpt, status_reg);
    // A second base shows that the value of a failed read follows the port and is no constant:
    // status at 0x1233 is port 0x1234, which gives 0x34, as 0x379 gave 0x79 before.
    lpt->base = 0x1233;
    uint8_t other = inportb(*lpt, status_reg);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Error occured during outportb while talking to PortTalk driver 1167\n"
              "Error occured during inportb while talking to PortTalk driver 1167\n"
              "Error occured during inportb while talking to PortTalk driver 1167\n");
    EXPECT_EQ(status, 0x79);
    EXPECT_EQ(other, 0x34);
}

TEST(portalk, first_open_succeeding_leaves_the_service_manager_alone) {
    fake_win32 w;
    w.device_opens_without_driver = true;
    std::unique_ptr<port_backend> port;
    std::string reason;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_portalk(w, 0x378, port, reason), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // Compares the whole list of calls, so a single call to the service manager would fail it.
    EXPECT_EQ(w.calls,
              std::vector<std::string>{"CreateFileA(\\\\.\\PortTalk, 0x80000000, 0x0, 0x3, 0x80)"});
}

TEST(portalk, a_started_driver_is_opened_the_second_time) {
    fake_win32 w;
    // The device does not open at first, but the service and its file are there, so the start
    // succeeds and the open is tried again.
    w.service_exists = w.driver_file = true;
    std::unique_ptr<port_backend> port;
    std::string reason;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_portalk(w, 0x378, port, reason), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "PortTalk: The PortTalk driver has been successfully started.\n");
    // The first and the last call are the same open of the device, with the calls that start the
    // driver between them.
    EXPECT_EQ(w.calls.front(), w.calls.back());
    EXPECT_EQ(w.open_handles.size(), 1u); // the device, for the rest of the run
}

TEST(portalk, no_driver_reachable_prints_the_open_failure_after_the_start_lines) {
    fake_win32 w;
    // The service manager refuses with error 5, so the driver cannot be started and the device
    // stays closed.
    w.manager_errors = {5};
    std::unique_ptr<port_backend> port;
    std::string reason;
    testing::internal::CaptureStdout();
    EXPECT_EQ(open_portalk(w, 0x378, port, reason), 0xFF);
    // The start lines go to stdout while the open failure comes back in reason, so the two are
    // joined in the order a user would see them.
    std::string out = testing::internal::GetCapturedStdout() + reason;
    const std::string open_failure =
        "PortTalk: Couldn't access PortTalk Driver, Please ensure driver is loaded.\n\n";
    // Guards the subtraction of sizes below from wrapping.
    ASSERT_GE(out.size(), open_failure.size());
    EXPECT_EQ(out.substr(0, 23), "PortTalk: You do not ha");
    EXPECT_EQ(out.substr(out.size() - open_failure.size()), open_failure);
    // A failed open still hands over a backend. Its requests fail with error 6, an invalid handle,
    // which lets the caller carry on and report each failure instead of meeting a null pointer.
    ASSERT_NE(port, nullptr);
    uint8_t value = 0x79;
    int error = 0;
    EXPECT_FALSE(port->read(status_reg, value, error));
    EXPECT_EQ(error, 6);
}

TEST_F(portalk_seam, release_writes_the_control_register_then_closes_the_device_once) {
    w.device_opens_without_driver = true;
    use_portalk();
    // Ownership passes from the fixture to the port here, so lpt must not be used afterwards.
    port p(cable_lines(std::move(lpt)));
    release_port(p);
    // A second release has to do nothing: the expected calls hold one control write and one close.
    release_port(p);
    std::vector<std::string> expected = {"CreateFileA(\\\\.\\PortTalk, 0x80000000, 0x0, 0x3, 0x80)",
                                         "DeviceIoControl(device, 0x9C402414)",
                                         "CloseHandle(device)"};
    EXPECT_EQ(w.calls, expected);
    // The last request sets the control register, 0x378 + 2, to 0. It has to go out before the
    // handle is closed.
    EXPECT_EQ(w.requests.back().in, (std::vector<uint8_t>{0x7A, 0x03, 0x00}));
    EXPECT_TRUE(w.open_handles.empty());
}

TEST(portalk, a_device_never_opened_is_not_closed) {
    fake_win32 w;
    w.manager_errors = {5};
    std::unique_ptr<port_backend> port;
    std::string reason;
    testing::internal::CaptureStdout();
    // The result is not checked here; no_driver_reachable covers it. This test needs just the
    // backend that a failed open leaves behind.
    open_portalk(w, 0x378, port, reason);
    // Ends the capture begun above; the text itself is not needed.
    testing::internal::GetCapturedStdout();
    port->close();
    for (const std::string &call : w.calls) EXPECT_EQ(call.find("CloseHandle("), std::string::npos);
}

#ifdef _WIN32
#include <filesystem>
#include <regex>

#include "support/tool_run.h"
#include "support/windows_machine.h"

// Changes the machine: one test at a time (tests/emulated_tests.cmake locks them).
TEST(portalk_service, a_run_without_service_or_driver_file_registers_none_and_finds_no_cable) {
    // Must come before remove_portalk, since the skip returns from the test and so keeps a machine
    // in real use unchanged.
    if (!in_throwaway_prefix()) GTEST_SKIP() << "deletes the PortTalk service";
    // Clears what an earlier run may have registered, so that a service found afterwards comes
    // from this run.
    remove_portalk();
    // The current directory holds a PortTalk.sys; only the exe's directory counts.
    temp_dir dir;
    write_file(dir.file("PortTalk.sys"), "not a driver");
    const std::filesystem::path before = std::filesystem::current_path();
    // The tool starts with this directory as its current one; the old one is restored right after
    // the run, before any check can end the test.
    std::filesystem::current_path(dir.path);
    tool_result r = run_tool(TOLMEKO_BIN, {"E"}, "porttalk");
    std::filesystem::current_path(before);
    // Read before the clean-up below, which would otherwise remove the very service this looks
    // for.
    const bool registered = service_registered();
    remove_portalk();

    // Error numbers are the system's own; wine's differ from Windows'.
    std::string out =
        std::regex_replace(r.out, std::regex("PortTalk driver [0-9]+\n"), "PortTalk driver N\n");
    const std::string err_out =
        "Error occured during outportb while talking to PortTalk driver N\n";
    const std::string err_in = "Error occured during inportb while talking to PortTalk driver N\n";
    EXPECT_FALSE(registered);
    // The loopbacks 9-12 and then 7-10, each high and low, on a closed device.
    const std::string loop = err_out + err_in + err_out + err_in;
    // One write fails before the loopbacks, each loopback then fails two writes and two reads, and
    // one more write fails after the hint. That makes six outportb and four inportb lines in all.
    EXPECT_EQ(out, banner + portalk_without_driver_file() + err_out + loop + loop + cable_missing +
                       "Hint: no cable on this port: check the plug and TOLMEKO_PORT\n" + err_out);
    EXPECT_EQ(r.status, 1);
}
#endif
