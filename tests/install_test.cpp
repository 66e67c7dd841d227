// Starting and installing the PortTalk service, every branch, on a fake of the
// Win32 calls: the lines printed, the result, the calls made and that every
// handle opened is closed again. The driver file comes from beside the exe only.
#include <gtest/gtest.h>

#include "port/install.h"
#include "support/fake_win32.h"

namespace {
// These texts are compared byte for byte, including the blank at the end of a line in no_rights.
// The cases join them in the order of printing, so a sum such as installing + copying + installed
// + started also records the path taken.
const std::string started = "PortTalk: The PortTalk driver has been successfully started.\n";
const std::string already_running = "PortTalk: The PortTalk driver is already running.\n";
const std::string no_rights =
    "PortTalk: You do not have rights to access the Service Control Manager and\n"
    "PortTalk: the PortTalk driver is not installed or started. Please ask \n"
    "PortTalk: your administrator to install the driver on your behalf.\n";
const std::string no_service_rights =
    "PortTalk: You do not have rights to the PortTalk service database\n";
const std::string invalid_name = "PortTalk: The specified service name is invalid.\n";
const std::string installing = "PortTalk: The PortTalk driver does not exist. Installing driver.\n"
                               "PortTalk: This can take up to 30 seconds on some machines . .\n";
// Must match the system directory the fake reports by default; tests that set another one build
// their own path.
const std::string target = "C:\\WINDOWS\\system32\\Drivers\\PortTalk.sys";
// Printed before the copy is tried, so it also stands in front of copy_failed.
const std::string copying = "PortTalk: Copying driver to " + target + "\n";
const std::string copy_hint =
    "PortTalk: Please manually copy driver to your system32/driver directory.\n";
// Already ends with copy_hint, as long_dir does, so the cases must not add the hint again.
const std::string copy_failed = "PortTalk: Failed to copy driver to " + target + "\n" + copy_hint;
const std::string installed = "PortTalk: Driver successfully installed.\n";
const std::string exists = "PortTalk: Driver already exists. No action taken.\n";
const std::string create_failed = "PortTalk: Unknown error while creating Service.\n";
const std::string not_created = "PortTalk: No driver file in place, so no service created.\n";
// Comes from opening the service again after an installation that left none behind, which is why
// it closes the failing installation cases.
const std::string no_service = "PortTalk: Couldn't open the PortTalk service, error 1060.\n";
const std::string start_failed =
    "PortTalk: Unknown error while starting PortTalk driver service.\n"
    "PortTalk: Does PortTalk.SYS exist in your \\System32\\Drivers Directory?\n";
const std::string long_dir =
    "PortTalk: Failed to get System Directory. Is System Directory Path > 55 Characters?\n" +
    copy_hint;

// The result is 1 when the driver runs at the end, whether it was started now or before, and 0
// otherwise.
struct start_case {
    const char *name;
    void (*setup)(fake_win32 &);
    std::string out;
    int result;
};

void PrintTo(const start_case &c, std::ostream *os) {
    *os << c.name;
}

const start_case start_cases[] = {
    {"stopped_service_is_started", [](fake_win32 &w) { w.service_exists = w.driver_file = true; },
     started, 1},
    {"running_service_counts_as_started",
     [](fake_win32 &w) { w.service_exists = w.driver_file = w.running = true; }, already_running,
     1},
    {"no_rights_to_the_manager", [](fake_win32 &w) { w.manager_errors = {5}; }, no_rights, 0},
    {"manager_fails_otherwise", [](fake_win32 &w) { w.manager_errors = {1722}; },
     "PortTalk: Couldn't open the Service Control Manager, error 1722.\n", 0},
    {"no_rights_to_the_service", [](fake_win32 &w) { w.open_service_error = 5; }, no_service_rights,
     0},
    {"invalid_service_name", [](fake_win32 &w) { w.open_service_error = 123; }, invalid_name, 0},
    {"service_fails_to_open_otherwise", [](fake_win32 &w) { w.open_service_error = 1072; },
     "PortTalk: Couldn't open the PortTalk service, error 1072.\n", 0},
    {"installed_from_beside_the_exe", [](fake_win32 &w) { w.source_file = true; },
     installing + copying + installed + started, 1},
    {"a_driver_file_in_the_current_directory_is_not_taken",
     [](fake_win32 &w) { w.current_dir_file = true; },
     installing + copying + copy_failed + not_created + no_service, 0},
    {"no_driver_file_anywhere", [](fake_win32 &) {},
     installing + copying + copy_failed + not_created + no_service, 0},
    {"copy_fails_but_the_driver_directory_has_the_file",
     [](fake_win32 &w) { w.driver_file = true; },
     installing + copying + copy_failed + installed + started, 1},
    {"system_directory_too_long",
     [](fake_win32 &w) {
         w.source_file = true;
         // 3 + 52 = 55 characters, one more than fits. The target path is never formed, so the
         // copying line is absent from the expected output.
         w.system_dir = "C:\\" + std::string(52, 'x');
     },
     installing + long_dir + not_created + no_service, 0},
    {"manager_fails_during_installation",
     [](fake_win32 &w) {
         w.source_file = true;
         // One entry for each opening of the manager: the first succeeds, the second, made by the
         // installation, fails with 5. That failure is reported as a failed creation, not with the
         // text about missing rights.
         w.manager_errors = {0, 5};
     },
     installing + copying + create_failed + no_service, 0},
    {"creation_fails_then_one_reopen",
     [](fake_win32 &w) {
         w.source_file = true;
         // After a failed creation the service is opened once more and then given up, so the
         // output ends with no_service and nothing loops.
         w.create_error = 1078;
     },
     installing + copying + create_failed + no_service, 0},
    {"service_appears_meanwhile",
     [](fake_win32 &w) {
         w.source_file = true;
         // This error alone gets the milder "already exists" line. The fake still has no service,
         // so the reopening fails and the result stays 0.
         w.create_error = 1073;
     },
     installing + copying + exists + no_service, 0},
};

class start : public testing::TestWithParam<start_case> {};
} // namespace

TEST_P(start, prints_its_lines_and_closes_every_handle) {
    fake_win32 w;
    GetParam().setup(w);
    testing::internal::CaptureStdout();
    int result = start_port_driver(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), GetParam().out);
    EXPECT_EQ(result, GetParam().result);
    // Holds for every row, including those that give up between opening the manager and opening
    // the service.
    EXPECT_TRUE(w.open_handles.empty());
    EXPECT_EQ(w.closes_of_unknown_handles, 0);
}

INSTANTIATE_TEST_SUITE_P(port_driver, start, testing::ValuesIn(start_cases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(install, installation_calls_with_their_exact_arguments) {
    fake_win32 w;
    w.source_file = true;
    testing::internal::CaptureStdout();
    EXPECT_EQ(start_port_driver(w), 1);
    // The text is not needed, but the call is: it ends the capture, and the next test could not
    // start one otherwise.
    testing::internal::GetCapturedStdout();
    // The manager is opened twice, once by the start and once by the installation inside it. The
    // installation copies the file before it opens its own manager, and closes both its handles
    // before the outer code opens the service again and starts it.
    std::vector<std::string> expected = {
        "OpenSCManagerA(null, null, 0xF003F)",
        "OpenServiceA(manager, PortTalk, 0xF01FF)",
        "GetSystemDirectoryA(55)",
        "lstrcatA(C:\\WINDOWS\\system32, \\Drivers\\PortTalk.sys)",
        "GetModuleFileNameA()",
        "CopyFileA(C:\\tolmeko\\PortTalk.sys, " + target + ", false)",
        "OpenSCManagerA(null, null, 0xF003F)",
        "CreateServiceA(manager, PortTalk, PortTalk, 0xF01FF, 0x1, 0x3, 0x1, "
        "System32\\Drivers\\PortTalk.sys)",
        "CloseServiceHandle(service)",
        "CloseServiceHandle(manager)",
        "OpenServiceA(manager, PortTalk, 0xF01FF)",
        "StartServiceA(service)",
        "CloseServiceHandle(service)",
        "CloseServiceHandle(manager)",
    };
    EXPECT_EQ(w.calls, expected);
}

TEST(install, no_rights_tries_no_installation) {
    fake_win32 w;
    w.manager_errors = {5};
    testing::internal::CaptureStdout();
    start_port_driver(w);
    testing::internal::GetCapturedStdout();
    // A single call also means no CloseServiceHandle: the opening failed, so there is nothing to
    // close.
    EXPECT_EQ(w.calls, std::vector<std::string>{"OpenSCManagerA(null, null, 0xF003F)"});
}

TEST(install, the_copy_replaces_a_driver_file_already_there) {
    fake_win32 w;
    w.source_file = w.driver_file = true;
    testing::internal::CaptureStdout();
    // Called directly, without the start around it, so the expected output lacks the installing
    // lines, which start_port_driver adds.
    install_port_driver(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), copying + installed);
    EXPECT_EQ(w.copied_to, target);
    // Index 3 follows from the direct call: system directory, lstrcatA and module file name come
    // first. The final false tells CopyFileA not to fail when the target exists.
    EXPECT_EQ(w.calls[3], "CopyFileA(C:\\tolmeko\\PortTalk.sys, " + target + ", false)");
}

TEST(install, without_the_exe_directory_nothing_is_copied) {
    fake_win32 w;
    w.exe_dir = "";
    // A file in the current directory serves as bait. The failure must be reported without any
    // CopyFileA, since a bare file name would be resolved there.
    w.current_dir_file = true;
    testing::internal::CaptureStdout();
    install_port_driver(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), copying + copy_failed + not_created);
    for (const std::string &call : w.calls) EXPECT_EQ(call.find("CopyFileA"), std::string::npos);
}

TEST(install, system_directory_fits_up_to_54_characters) {
    // The buffer has 55 characters with the terminating null, so 54 is the longest path that fits.
    for (size_t length : {54u, 55u}) {
        fake_win32 w;
        // The drive prefix "C:\" counts for 3, so 51 or 52 letters make up the rest. No source
        // file is set; the accepted length therefore shows itself by getting as far as the failed
        // copy.
        w.system_dir = "C:\\" + std::string(length - 3, 's');
        testing::internal::CaptureStdout();
        install_port_driver(w);
        std::string path = w.system_dir + "\\Drivers\\PortTalk.sys";
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  length == 54 ? "PortTalk: Copying driver to " + path +
                                     "\nPortTalk: Failed to copy driver to " + path + "\n" +
                                     copy_hint + not_created
                               : long_dir + not_created)
            << length;
    }
}

TEST(install, without_a_manager_no_creation_is_tried) {
    fake_win32 w;
    w.source_file = true;
    // The first entry already hits the installation here, because no outer start has opened the
    // manager before it. The no_service line is missing for the same reason: the reopening belongs
    // to start_port_driver.
    w.manager_errors = {5};
    testing::internal::CaptureStdout();
    install_port_driver(w);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), copying + create_failed);
    for (const std::string &call : w.calls)
        EXPECT_EQ(call.find("CreateServiceA"), std::string::npos);
    EXPECT_TRUE(w.open_handles.empty());
}

// A copy that fails leaves no service registered for a file that is not there;
// with the file put in the driver directory by hand, the service is made.
TEST(install, no_service_is_registered_without_the_driver_file) {
    for (const bool by_hand : {false, true}) {
        fake_win32 w;
        // The source file is absent in both passes, so the copy fails each time and only the
        // presence of the target file decides whether a service is created.
        w.driver_file = by_hand;
        testing::internal::CaptureStdout();
        install_port_driver(w);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  copying + copy_failed + (by_hand ? installed : not_created));
        EXPECT_EQ(w.service_exists, by_hand);
        EXPECT_TRUE(w.open_handles.empty());
    }
}
