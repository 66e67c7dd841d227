// Inputs at the limits: a 1 MiB image, 4096-character paths, a 1 MiB line and
// 10,000 arguments each work or end with one clear line and status 1.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/tool_run.h"

namespace {

// Records of 16 bytes from address 0 up to `bytes`; the byte values follow
// the record number.
std::string hex_records(uint32_t bytes) {
    std::string data;
    for (uint32_t at = 0; at < bytes; ++at) data += static_cast<char>(at / 16 + at % 16);
    return intel_hex(data);
}

std::string last_line(const std::string &out) {
    const size_t end = out.size() - 1;
    const size_t begin = out.rfind('\n', end - 1);
    return out.substr(begin + 1, end - begin - 1);
}

TEST(hardening_limits, image_of_a_mebibyte_ends_at_the_flash_limit) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16"), image = dir.file("big.hex");
    // 64 KiB of addresses, 1.1 MiB of text: every byte past 16 KiB is beyond the flash.
    std::string text = hex_records(0x10000);
    text.insert(0, std::string(1 << 20, '\n'));
    write_file(image, text);
    ASSERT_GT(text.size(), 1u << 20);
    const tool_result r = run_tolmeko(chip, {"E", "W", image});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, banner + startup_atmega16() + "write_pm: Attempt write over FlashLimit\n");
    // Refused before the erase: the chip keeps what it held.
    EXPECT_EQ(sim_export(chip, "flash"), std::string(16384, '\xFF'));
}

TEST(hardening_limits, line_of_a_mebibyte) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    struct row {
        const char *name;
        std::string text;
        const char *refusal;
    };
    // Refused once longer than any record, read no further, before anything is sent.
    const row rows[] = {
        {"long.hex", ":020000001234B8" + std::string(1 << 20, ' ') + "\n:00000001FF\n",
         ": line 1: more than 585 characters, longer than any record\n"},
        {"long.a90", "000000:3412" + std::string(1 << 20, ' ') + "\n",
         ": line 1: more than 75 characters, longer than any record\n"},
        {"junk.hex", std::string(1 << 20, 'G') + "\n",
         ": line 1: more than 585 characters, longer than any record\n"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.name);
        write_file(dir.file(c.name), c.text);
        const tool_result r = run_tolmeko(chip, {"E", "W", dir.file(c.name)});
        EXPECT_EQ(r.status, 1) << r.out;
        EXPECT_TRUE(r.out.ends_with(dir.file(c.name) + c.refusal)) << last_line(r.out);
        EXPECT_EQ(r.out.find("Erase\n"), std::string::npos);
    }
}

TEST(hardening_limits, paths_of_4096_characters) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
    // A real path just under the system's limit: directories of 200 characters.
    std::string deep = dir.path;
    while (deep.size() < 3800) deep += "/" + std::string(200, 'd');
    std::filesystem::create_directories(deep);
    const std::string image = deep + "/image.hex", dump = deep + "/dump.bin";
    write_file(image, hex_records(32));
    const tool_result ok = run_tolmeko(chip, {"E", "W", image, "r", dump});
    EXPECT_EQ(ok.status, 5) << ok.out.substr(0, 300);
    EXPECT_EQ(read_file(dump).size(), 512u);
}

TEST(hardening_limits, ten_thousand_arguments) {
    temp_dir dir;
    const std::string chip = new_chip(dir, "ATMEGA16");
#ifdef _WIN32
    const size_t count =
        1500; // the tests start the binary through cmd.exe: 8191 characters at most
#else
    const size_t count = 10000;
#endif
    std::vector<std::string> args(count, "l");
    tool_result r = run_tolmeko(chip, args);
    EXPECT_EQ(r.status, 5);
    size_t reads = 0;
    for (size_t at = r.out.find("Lock=ff\n"); at != std::string::npos;
         at = r.out.find("Lock=ff\n", at + 1))
        ++reads;
    EXPECT_EQ(reads, count);
    // A value missing at the very end is found before the first command runs.
    args.pop_back();
    args.emplace_back("E");
    args.emplace_back("F");
    r = run_tolmeko(chip, args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out,
              banner + startup_atmega16() + "main: command F: fuse number missing\n" + usage_text);
}

} // namespace
