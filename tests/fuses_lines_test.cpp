// Fuse and lock instructions in the form each part's row selects, and the
// write time that follows every write, as the lines carry them.
#include <gtest/gtest.h>

#include <functional>

#include "chips/chips.h"
#include "isp/enable.h"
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
    {"AT90S2333", [](run_state &r) { write_lock(r, 0x03); }, {"AC E6 00 00"}, 9000},
    {"AT90S2333", [](run_state &r) { write_lock(r, 0x3C); }, {"AC E0 00 00"}, 9000},
    {"AT90S4433", [](run_state &r) { write_lock(r, 0x01); }, {"AC E2 00 00"}, 9000},
    {"AT90S8515", [](run_state &r) { write_lock(r, 0x02); }, {"AC E4 00 00"}, 9000},
};
} // namespace

TEST(fuses, instructions_and_the_write_time_after_each_write) {
    for (const fuse_case &c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sent));
        recording_run r(c.chip);
        c.call(r.run);
        send_instruction(r.run, 0x30, 0x00, 0x00, 0x00);
        std::vector<std::string> sent = c.sent;
        sent.push_back("30 00 00 00");
        EXPECT_EQ(sent_log(r.port), sent) << c.chip;
        const std::vector<sent_frame> frames = sent_frames(r.port);
        const uint64_t gap = frames[c.sent.size()].first_ns - frames[c.sent.size() - 1].last_ns;
        EXPECT_GE(gap, c.wait_us * 1000);
        EXPECT_LT(gap, c.wait_us * 1000 + 100000);
    }
}
