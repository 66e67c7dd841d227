// Fuse and lock instructions in the form each part's row selects, and the
// write time that follows every write, as the lines carry them.
#include <gtest/gtest.h>

#include <functional>

#include "chips/chips.h"
#include "isp/enable.h"
#include "core/status.h"
#include "isp/fuses.h"
#include "support/recording_port.h"
#include "support/sent_log.h"

namespace {
struct fuse_case {
    const char *chip;
    std::function<void(run_state &)> call;
    std::vector<std::string> sent;
    uint64_t wait_us; // from the write's last bit to the next instruction's first
};

const fuse_case cases[] = {
    {"ATMega16", [](run_state &r) { write_fuse(r, 0, 0xCF); }, {"AC A0 00 CF"}, 4500},
    {"ATMega16", [](run_state &r) { write_fuse(r, 1, 0x01); }, {"AC A8 00 01"}, 4500},
    {"ATMega16", [](run_state &r) { write_fuse(r, 2, 0x1CF); }, {"AC A0 00 CF"}, 4500},
    {"ATMega16", [](run_state &r) { write_fuse(r, 3, 0xFFFFFFFF); }, {"AC A8 00 FF"}, 4500},
    // Poll RDY/BSY answers ready at once.
    {"ATTiny13", [](run_state &r) { write_fuse(r, 1, 0xFF); }, {"AC A8 00 FF", "F0 00 00 00"}, 0},
    {"ATMega16", [](run_state &r) { read_fuse(r, 0); }, {"50 00 00 00"}, 0},
    {"ATMega16", [](run_state &r) { read_fuse(r, 1); }, {"58 08 00 00"}, 0},
    {"ATMega16", [](run_state &r) { read_fuse(r, 2); }, {"50 00 00 00"}, 0},
    {"ATMega16", [](run_state &r) { read_fuse(r, 3); }, {"58 08 00 00"}, 0},
    {"ATMega16", [](run_state &r) { read_lock(r); }, {"58 00 00 00"}, 0},
    {"ATMega16", [](run_state &r) { write_lock(r, 0x3C); }, {"AC E0 00 FC"}, 4500},
    {"ATMega16", [](run_state &r) { write_lock(r, 0xFFC0); }, {"AC E0 00 C0"}, 4500},
    // The ATMega8 as the ATMega16.
    {"ATMega8", [](run_state &r) { write_fuse(r, 0, 0xE4); }, {"AC A0 00 E4"}, 4500},
    {"ATMega8", [](run_state &r) { write_fuse(r, 1, 0xC9); }, {"AC A8 00 C9"}, 4500},
    {"ATMega8", [](run_state &r) { read_fuse(r, 1); }, {"58 08 00 00"}, 0},
    {"ATMega8", [](run_state &r) { write_lock(r, 0x3C); }, {"AC E0 00 FC"}, 4500},
    {"ATMega8", [](run_state &r) { read_lock(r); }, {"58 00 00 00"}, 0},
    // At 2.7 V the AT90S parts take up to 20 ms.
    {"AT90S2333", [](run_state &r) { write_lock(r, 0x03); }, {"AC E6 00 00"}, 20000},
    {"AT90S2333", [](run_state &r) { write_lock(r, 0x3C); }, {"AC E0 00 00"}, 20000},
    {"AT90S4433", [](run_state &r) { write_lock(r, 0x01); }, {"AC E2 00 00"}, 20000},
    {"AT90S8515", [](run_state &r) { write_lock(r, 0x02); }, {"AC E4 00 00"}, 20000},
    // With an extended byte, 2 names it; every other number keeps the even/odd rule.
    {"ATMega328P", [](run_state &r) { write_fuse(r, 0, 0xE2); }, {"AC A0 00 E2", "F0 00 00 00"}, 0},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 1, 0xD9); }, {"AC A8 00 D9", "F0 00 00 00"}, 0},
    {"ATMega328P",
     [](run_state &r) { write_fuse(r, 2, 0x1FD); },
     {"AC A4 00 FD", "F0 00 00 00"},
     0},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 3, 0xDE); }, {"AC A8 00 DE", "F0 00 00 00"}, 0},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 4, 0x62); }, {"AC A0 00 62", "F0 00 00 00"}, 0},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 6, 0x62); }, {"AC A0 00 62", "F0 00 00 00"}, 0},
    {"ATTiny85", [](run_state &r) { write_fuse(r, 2, 0xFE); }, {"AC A4 00 FE", "F0 00 00 00"}, 0},
    {"ATMega2560", [](run_state &r) { write_fuse(r, 2, 0xFD); }, {"AC A4 00 FD", "F0 00 00 00"}, 0},
    {"ATMega328P", [](run_state &r) { read_fuse(r, 2); }, {"50 08 00 00"}, 0},
    {"ATMega328P", [](run_state &r) { read_fuse(r, 3); }, {"58 08 00 00"}, 0},
    {"ATMega328P", [](run_state &r) { read_fuse(r, 6); }, {"50 00 00 00"}, 0},
    {"ATMega32", [](run_state &r) { write_fuse(r, 2, 0xE1); }, {"AC A0 00 E1"}, 4500},
    {"ATMega32", [](run_state &r) { read_fuse(r, 2); }, {"50 00 00 00"}, 0},
    // Values that leave RSTDISBL and DWEN unprogrammed, or another byte.
    {"ATMega328P", [](run_state &r) { write_fuse(r, 0, 0x3F); }, {"AC A0 00 3F", "F0 00 00 00"}, 0},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 2, 0x3F); }, {"AC A4 00 3F", "F0 00 00 00"}, 0},
    {"ATTiny13", [](run_state &r) { write_fuse(r, 1, 0xF9); }, {"AC A8 00 F9", "F0 00 00 00"}, 0},
    {"ATTiny2313", [](run_state &r) { write_fuse(r, 1, 0x81); }, {"AC A8 00 81"}, 9000},
};
} // namespace

// The read that confirms a write: the byte the write instruction names, or
// none for the older lock form, which no instruction reads.
std::vector<std::string> read_back(const std::string &write) {
    if (write.starts_with("AC A0")) return {"50 00 00 00"};
    if (write.starts_with("AC A8")) return {"58 08 00 00"};
    if (write.starts_with("AC A4")) return {"50 08 00 00"};
    if (write.starts_with("AC E0") && !write.ends_with(" 00")) return {"58 00 00 00"};
    return {};
}

TEST(fuses, instructions_and_the_write_time_after_each_write) {
    for (const fuse_case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sent));
        recording_run r(c.chip);
        testing::internal::CaptureStdout(); // the recording port reads back nothing
        c.call(r.run);
        testing::internal::GetCapturedStdout();
        send_instruction(r.run, 0x30, 0x00, 0x00, 0x00);
        std::vector<std::string> sent = c.sent;
        for (const std::string &read : read_back(c.sent[0])) sent.push_back(read);
        sent.push_back("30 00 00 00");
        EXPECT_EQ(sent_log(r.port), sent) << c.chip;
        const std::vector<sent_frame> frames = sent_frames(r.port);
        const uint64_t gap = frames[c.sent.size()].first_ns - frames[c.sent.size() - 1].last_ns;
        EXPECT_GE(gap, c.wait_us * 1000);
        EXPECT_LT(gap, c.wait_us * 1000 + 100000);
    }
}

// A value that programs a guarded bit is refused before anything is sent,
// unless the run allows it; the text names the bit.
TEST(fuses, lockout_guard) {
    struct row {
        const char *chip;
        uint32_t number, value;
        const char *named;
    };
    const row rows[] = {
        {"ATMega328P", 1, 0x59, "RSTDISBL (high fuse bit 7)"},
        {"ATMega328P", 3, 0x99, "DWEN (high fuse bit 6)"},
        {"ATTiny85", 1, 0x15F, "RSTDISBL (high fuse bit 7)"}, // the low byte counts
        {"ATTiny13", 1, 0xFE, "RSTDISBL (high fuse bit 0)"},
        {"ATTiny13", 1, 0xF7, "DWEN (high fuse bit 3)"},
        {"ATTiny13", 1, 0xF6, "RSTDISBL (high fuse bit 0) and DWEN (high fuse bit 3)"},
        {"ATTiny2313", 1, 0x5F, "DWEN (high fuse bit 7)"},
        {"ATTiny2313", 1, 0xDE, "RSTDISBL (high fuse bit 0)"},
    };
    for (const row &c : rows) {
        SCOPED_TRACE(c.named);
        recording_run r(c.chip);
        char value[8];
        snprintf(value, sizeof value, "0x%02X", c.value & 0xFF);
        try {
            write_fuse(r.run, c.number, c.value);
            ADD_FAILURE() << "not refused";
        } catch (const run_error &e) {
            EXPECT_EQ(e.status, 2);
            EXPECT_EQ(e.text, std::string("write_fuse: refused: ") + value + " would program " +
                                  c.named +
                                  " and end serial programming; TOLMEKO_ALLOW_ISP_LOCKOUT=1 "
                                  "allows it\n");
        }
        EXPECT_TRUE(r.port.log.empty());

        recording_run allowed(c.chip);
        allowed.run.allow_isp_lockout = true;
        write_fuse(allowed.run, c.number, c.value);
        const std::vector<std::string> sent = sent_log(allowed.port);
        ASSERT_FALSE(sent.empty());
        EXPECT_EQ(sent[0], std::string("AC A8 00 ") + (value + 2));
    }
}
