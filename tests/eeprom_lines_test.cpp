// The EEPROM write instruction and what follows it on the lines: a fixed wait
// only for the value the chip answers while busy, then the read-back poll.
#include <gtest/gtest.h>

#include "chips/chips.h"
#include "isp/eeprom.h"
#include "support/recording_port.h"
#include "support/sent_log.h"

TEST(eeprom_lines, wait_only_after_the_busy_value) {
    struct row {
        const char *chip;
        uint32_t addr;
        int data;
        std::vector<std::string> first;
    };
    const row rows[] = {
        {"ATMega16", 0x1FF, 0xFF, {"C0 01 FF FF", "wait 65536", "A0 01 FF 00"}},
        {"ATMega16", 0x000, 0x7F, {"C0 00 00 7F", "A0 00 00 00"}},
        {"AT90S2333", 0x07F, 0xFF, {"C0 00 7F FF", "wait 65536", "A0 00 7F 00"}},
        {"AT90S8515", 0x155, 0x7F, {"C0 01 55 7F", "wait 65536", "A0 01 55 00"}},
        {"AT90S8515", 0x155, 0xFF, {"C0 01 55 FF", "A0 01 55 00"}},
        {"ATMega103", 0xFFF, 0xFF, {"C0 0F FF FF", "wait 65536", "A0 0F FF 00"}},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.chip);
        recording_run r(c.chip);
        r.port.status = echoing_status(0xFF); // every read answers 0xFF
        write_dm(r.run, c.addr, c.data);
        std::vector<std::string> sent = sent_log(r.port.log);
        sent.resize(std::min(sent.size(), c.first.size()));
        EXPECT_EQ(sent, c.first);
    }
}

// A byte that never reads back: 101 reads, nothing between them.
TEST(eeprom_lines, poll_bound) {
    recording_run r("ATMega16");
    r.port.status = echoing_status(0xFF); // every read answers 0xFF
    testing::internal::CaptureStdout();
    EXPECT_EQ(write_dm(r.run, 0x42, 0x12), 0xFF);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "write_dm: werify don't wait till congruent");
    std::vector<std::string> expected = {"C0 00 42 12", "A0 00 42 00"};
    for (int i = 0; i < 100; ++i) expected.push_back("A0 00 42 00");
    EXPECT_EQ(sent_log(r.port.log), expected);
}
