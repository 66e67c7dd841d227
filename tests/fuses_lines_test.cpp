// Fuse and lock instructions in the form each prog_type selects, and the wait
// that follows every write, as the lines carry them.
#include <gtest/gtest.h>

#include <functional>

#include "chips/chips.h"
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
