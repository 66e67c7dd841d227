// Where MISO is read and the echo checked, as the lines carry it: page loads
// read nothing but the page's last, whose echo is checked as the page
// write's is; a read glances at the echo and reads its answer, and asks again
// with the whole echo read when the glance fails.
#include <gtest/gtest.h>

#include "core/status.h"
#include "isp/flash.h"
#include "isp/paged.h"
#include "support/recording_port.h"
#include "support/sent_log.h"

namespace {
const std::vector<uint16_t> erased_page(64, 0xFFFF);

// MISO high from the given rising SCK edge on, as with a pulled cable.
std::function<uint8_t(const recording_port &)> lost_from(uint32_t edge) {
    auto chip = echoing_status(0xFF);
    return [=](const recording_port &p) { return p.rising >= edge ? uint8_t{0x00} : chip(p); };
}

std::string error_of(const std::function<void()> &f) {
    try {
        f();
    } catch (const run_error &e) {
        EXPECT_EQ(e.status, exit_failure);
        return e.text;
    }
    return "";
}
} // namespace

TEST(echo_lines, a_page_reads_miso_at_its_last_load_its_write_and_its_read_back) {
    recording_run r("ATMega16");
    r.port.status = echoing_status(0xFF);
    EXPECT_EQ(flush_page(r.run, erased_page.data(), 0x40), "");
    const std::vector<sent_frame> frames = sent_frames(r.port);
    ASSERT_EQ(frames.size(), 128 + 1 + 128u);
    for (size_t i = 0; i < 127; ++i) EXPECT_EQ(frames[i].listened, 0u) << frames[i].bytes;
    EXPECT_EQ(frames[127].bytes, "48 00 3F FF");
    EXPECT_EQ(frames[127].listened, 0x00FFFF00u); // the whole echo of bytes 1 and 2
    EXPECT_EQ(frames[128].bytes, "4C 00 40 00");
    EXPECT_EQ(frames[128].listened, 0x00FFFF00u);
    // A read: a high and a low bit of byte 1's echo, and the answer.
    EXPECT_EQ(frames[129].bytes, "20 00 40 00");
    EXPECT_EQ(frames[129].listened, 0x00A000FFu);
    EXPECT_EQ(frames[130].bytes, "28 00 40 00");
    EXPECT_EQ(frames[130].listened, 0x00A000FFu);
}

// Lost after 40 of its 128 loads: found at the last load, before the write
// and the read-back, with the text a failed echo always had.
TEST(echo_lines, a_chip_lost_mid_page_is_found_at_its_last_load) {
    recording_run r("ATMega16");
    r.port.status = lost_from(40 * 32);
    EXPECT_EQ(error_of([&] { flush_page(r.run, erased_page.data(), 0); }),
              "Chip not answering: 48 00 3F FF echoed FF FF (cable, power or programming mode "
              "lost)\n");
    const std::vector<std::string> sent = sent_log(r.port);
    ASSERT_EQ(sent.size(), 128u);
    EXPECT_EQ(sent.back(), "48 00 3F FF");
}

TEST(echo_lines, a_read_whose_glance_fails_is_asked_again_with_the_whole_echo) {
    recording_run r("ATMega16");
    r.port.status = lost_from(0);
    EXPECT_EQ(error_of([&] { read_pm(r.run, 0x101); }),
              "Chip not answering: 28 00 80 00 echoed FF FF (cable, power or programming mode "
              "lost)\n");
    const std::vector<sent_frame> frames = sent_frames(r.port);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].bytes, "28 00 80 00");
    EXPECT_EQ(frames[0].listened, 0x00A000FFu);
    EXPECT_EQ(frames[1].bytes, "28 00 80 00");
    EXPECT_EQ(frames[1].listened, 0x00FFFFFFu);
}

// A glance that fails once, on an answer asked again that echoes whole: the
// second answer is the one taken.
TEST(echo_lines, the_answer_asked_again_is_taken_when_it_echoes) {
    recording_run r("ATMega16");
    auto chip = echoing_status(0x5A);
    r.port.status = [=](const recording_port &p) {
        return static_cast<uint8_t>(p.rising <= 32 ? chip(p) ^ 0x80 : chip(p));
    };
    EXPECT_EQ(read_pm(r.run, 0), 0x5A);
    EXPECT_EQ(sent_log(r.port), (std::vector<std::string>{"20 00 00 00", "20 00 00 00"}));
}
