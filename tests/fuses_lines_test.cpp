// Fuse and lock instructions in the form each prog_type selects, and the wait
// that follows every write, as the lines carry them.
#include <gtest/gtest.h>

#include <functional>

#include "chips/chips.h"
#include "core/status.h"
#include "isp/fuses.h"
#include "support/recording_port.h"
#include "support/sent_log.h"

namespace {
struct fuse_case {
    const char *chip;
    std::function<void(run_state &)> call;
    std::vector<std::string> sent;
};

const std::string write_wait = "wait 65536";

const fuse_case cases[] = {
    {"ATMega16", [](run_state &r) { write_fuse(r, 0, 0xCF); }, {"AC A0 00 CF", write_wait}},
    {"ATMega16", [](run_state &r) { write_fuse(r, 1, 0x01); }, {"AC A8 00 01", write_wait}},
    {"ATMega16", [](run_state &r) { write_fuse(r, 2, 0x1CF); }, {"AC A0 00 CF", write_wait}},
    {"ATMega16", [](run_state &r) { write_fuse(r, 3, 0xFFFFFFFF); }, {"AC A8 00 FF", write_wait}},
    {"ATTiny13", [](run_state &r) { write_fuse(r, 1, 0xFF); }, {"AC A8 00 FF", write_wait}},
    {"ATMega16", [](run_state &r) { read_fuse(r, 0); }, {"50 00 00 00"}},
    {"ATMega16", [](run_state &r) { read_fuse(r, 1); }, {"58 08 00 00"}},
    {"ATMega16", [](run_state &r) { read_fuse(r, 2); }, {"50 00 00 00"}},
    {"ATMega16", [](run_state &r) { read_fuse(r, 3); }, {"58 08 00 00"}},
    {"ATMega16", [](run_state &r) { read_lock(r); }, {"58 00 00 00"}},
    {"ATMega16", [](run_state &r) { write_lock(r, 0x3C); }, {"AC E0 00 FC", write_wait}},
    {"ATMega16", [](run_state &r) { write_lock(r, 0xFFC0); }, {"AC E0 00 C0", write_wait}},
    {"AT90S2333", [](run_state &r) { write_lock(r, 0x03); }, {"AC E6 00 00", write_wait}},
    {"AT90S2333", [](run_state &r) { write_lock(r, 0x3C); }, {"AC E0 00 00", write_wait}},
    {"AT90S4433", [](run_state &r) { write_lock(r, 0x01); }, {"AC E2 00 00", write_wait}},
    {"AT90S8515", [](run_state &r) { write_lock(r, 0x02); }, {"AC E4 00 00", write_wait}},
    // With an extended byte, 2 names it; every other number keeps the even/odd rule.
    {"ATMega328P", [](run_state &r) { write_fuse(r, 0, 0xE2); }, {"AC A0 00 E2", write_wait}},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 1, 0xD9); }, {"AC A8 00 D9", write_wait}},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 2, 0x1FD); }, {"AC A4 00 FD", write_wait}},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 3, 0xDE); }, {"AC A8 00 DE", write_wait}},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 4, 0x62); }, {"AC A0 00 62", write_wait}},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 6, 0x62); }, {"AC A0 00 62", write_wait}},
    {"ATTiny85", [](run_state &r) { write_fuse(r, 2, 0xFE); }, {"AC A4 00 FE", write_wait}},
    {"ATMega2560", [](run_state &r) { write_fuse(r, 2, 0xFD); }, {"AC A4 00 FD", write_wait}},
    {"ATMega328P", [](run_state &r) { read_fuse(r, 2); }, {"50 08 00 00"}},
    {"ATMega328P", [](run_state &r) { read_fuse(r, 3); }, {"58 08 00 00"}},
    {"ATMega328P", [](run_state &r) { read_fuse(r, 6); }, {"50 00 00 00"}},
    {"ATMega32", [](run_state &r) { write_fuse(r, 2, 0xE1); }, {"AC A0 00 E1", write_wait}},
    {"ATMega32", [](run_state &r) { read_fuse(r, 2); }, {"50 00 00 00"}},
    // Values that leave RSTDISBL and DWEN unprogrammed, or another byte.
    {"ATMega328P", [](run_state &r) { write_fuse(r, 0, 0x3F); }, {"AC A0 00 3F", write_wait}},
    {"ATMega328P", [](run_state &r) { write_fuse(r, 2, 0x3F); }, {"AC A4 00 3F", write_wait}},
    {"ATTiny13", [](run_state &r) { write_fuse(r, 1, 0xF9); }, {"AC A8 00 F9", write_wait}},
    {"ATTiny2313", [](run_state &r) { write_fuse(r, 1, 0x81); }, {"AC A8 00 81", write_wait}},
};
} // namespace

TEST(fuses, instructions_and_the_wait_after_each_write) {
    for (const fuse_case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sent));
        recording_run r(c.chip);
        c.call(r.run);
        EXPECT_EQ(sent_log(r.port.log), c.sent) << c.chip;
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
        EXPECT_EQ(sent_log(allowed.port.log),
                  (std::vector<std::string>{std::string("AC A8 00 ") + (value + 2), write_wait}));
    }
}
