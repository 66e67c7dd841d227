// Load Extended Address as the lines carry it: sent before the page write or
// flash read whose upper word-address byte differs from the one last sent,
// and again once programming mode was entered anew.
#include <gtest/gtest.h>

#include "isp/enable.h"
#include "isp/flash.h"
#include "isp/paged.h"
#include "support/recording_port.h"
#include "support/sent_log.h"

namespace {
// The instructions sent, without the waits and the start-up's enable.
std::vector<std::string> instructions(const recording_port &port) {
    std::vector<std::string> out;
    for (const std::string &item : sent_log(port))
        if (item.rfind("wait", 0) != 0 && item.rfind("AC 53", 0) != 0) out.push_back(item);
    return out;
}
} // namespace

TEST(paged_lines, reads_send_the_extended_byte_when_it_changes) {
    recording_run r("ATMega2560");
    read_pm(r.run, 0x3FFFE);
    read_pm(r.run, 0x3FFFF);
    read_pm(r.run, 0x20000);
    read_pm(r.run, 0x1FFFF);
    read_pm(r.run, 0x00000);
    EXPECT_EQ(instructions(r.port),
              (std::vector<std::string>{"4D 00 01 00", "20 FF FF 00", "28 FF FF 00", "20 00 00 00",
                                        "4D 00 00 00", "28 FF FF 00", "20 00 00 00"}));
}

TEST(paged_lines, page_writes_send_it_before_the_write_and_after_each_entry) {
    recording_run r("ATMega2560");
    write_page(r.run, 0x1FF80);
    write_page(r.run, 0x10000);
    write_page(r.run, 0x0FF80);
    start_seq(r.run, 2);
    write_page(r.run, 0x0FF00);
    EXPECT_EQ(instructions(r.port),
              (std::vector<std::string>{"4D 00 01 00", "4C FF 80 00", "4C 00 00 00", "4D 00 00 00",
                                        "4C FF 80 00", "4D 00 00 00", "4C FF 00 00"}));
}

// A chip let run by a read-out clears the byte when the next instruction
// brings it back, whatever was sent before.
TEST(paged_lines, a_released_chip_gets_it_again) {
    recording_run r("ATMega2560");
    read_pm(r.run, 0x20000);
    r.run.session.released = true;
    read_pm(r.run, 0x20002);
    EXPECT_EQ(instructions(r.port), (std::vector<std::string>{"4D 00 01 00", "20 00 00 00",
                                                              "4D 00 01 00", "20 00 01 00"}));
}

// 64 K words need no third byte: the ATMega1284P and the ATMega103 never send it.
TEST(paged_lines, no_extended_byte_up_to_64k_words) {
    for (const char *chip : {"ATMega1284P", "ATMega103", "ATMega16"}) {
        SCOPED_TRACE(chip);
        recording_run r(chip);
        read_pm(r.run, r.run.chip().flash_size - 1);
        if (r.run.chip().flash == flash_write::page) write_page(r.run, 0);
        for (const std::string &sent : instructions(r.port)) EXPECT_NE(sent.substr(0, 2), "4D");
    }
}
