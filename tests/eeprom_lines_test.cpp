// The EEPROM write instruction and what follows it on the lines, timed on the
// recording port's clock: the full write time only for the value the chip
// answers while busy (or Poll RDY/BSY where the part has it), else the
// read-back poll, within the write time.
#include <gtest/gtest.h>

#include "chips/chips.h"
#include "isp/eeprom.h"
#include "support/recording_port.h"
#include "support/sent_log.h"

TEST(eeprom_lines, the_busy_value_waits_the_write_time) {
    struct row {
        const char *chip;
        uint32_t addr;
        int data;
        uint8_t answer; // what every read answers
        std::vector<std::string> first;
        uint64_t gap_us; // from the write's last bit to the next instruction's first
    };
    const row rows[] = {
        {"ATMega16", 0x1FF, 0xFF, 0xFF, {"C0 01 FF FF", "A0 01 FF 00"}, 9000},
        {"ATMega16", 0x000, 0x7F, 0xFF, {"C0 00 00 7F", "A0 00 00 00"}, 0},
        // Either value a busy cell reads as waits the full time, up to 20 ms on
        // the AT90S parts at 2.7 V.
        {"AT90S2333", 0x07F, 0xFF, 0xFF, {"C0 00 7F FF", "A0 00 7F 00"}, 20000},
        {"AT90S2333", 0x07F, 0x00, 0x00, {"C0 00 7F 00", "A0 00 7F 00"}, 20000},
        {"AT90S8515", 0x155, 0x7F, 0x7F, {"C0 01 55 7F", "A0 01 55 00"}, 20000},
        {"AT90S8515", 0x155, 0x80, 0x80, {"C0 01 55 80", "A0 01 55 00"}, 20000},
        {"AT90S8515", 0x155, 0xFF, 0x7F, {"C0 01 55 FF", "A0 01 55 00"}, 0},
        {"ATMega103", 0xFFF, 0x80, 0x80, {"C0 0F FF 80", "A0 0F FF 00"}, 9000},
        {"ATMega103", 0xFFF, 0xFF, 0xFF, {"C0 0F FF FF", "A0 0F FF 00"}, 0},
        // Poll RDY/BSY answers ready at once.
        {"ATTiny13", 0x03F, 0xFF, 0x00, {"C0 00 3F FF", "F0 00 00 00", "A0 00 3F 00"}, 0},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.chip);
        recording_run r(c.chip);
        r.port.status = echoing_status(c.answer);
        testing::internal::CaptureStdout();
        write_dm(r.run, c.addr, c.data);
        testing::internal::GetCapturedStdout();
        std::vector<sent_frame> sent = sent_frames(r.port);
        ASSERT_GE(sent.size(), c.first.size());
        for (size_t i = 0; i < c.first.size(); ++i) EXPECT_EQ(sent[i].bytes, c.first[i]);
        const uint64_t gap = sent[1].first_ns - sent[0].last_ns;
        EXPECT_GE(gap, c.gap_us * 1000);
        if (!c.gap_us) {
            EXPECT_LT(gap, 100000u);
        }
    }
}

// A byte that never reads back is polled for the part's EEPROM write time,
// the last read starting once it has passed, and no longer.
TEST(eeprom_lines, the_poll_ends_with_the_write_time) {
    for (uint64_t access : {50u, 1000u, 4000u}) {
        SCOPED_TRACE(access);
        recording_run r("ATMega16");
        r.port.access_ns = access;
        r.port.status = echoing_status(0xFF); // every read answers 0xFF
        testing::internal::CaptureStdout();
        EXPECT_EQ(write_dm(r.run, 0x42, 0x12), 0xFF);
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "write_dm: werify don't wait till congruent");
        const std::vector<sent_frame> sent = sent_frames(r.port);
        ASSERT_GE(sent.size(), 3u);
        EXPECT_EQ(sent[0].bytes, "C0 00 42 12");
        for (size_t i = 1; i < sent.size(); ++i) EXPECT_EQ(sent[i].bytes, "A0 00 42 00");
        const uint64_t done = sent[0].last_ns + 9000000;
        EXPECT_GE(sent.back().first_ns, done);
        EXPECT_LT(sent[sent.size() - 2].first_ns, done);
    }
}
