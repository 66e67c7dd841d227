// The ATMEL line writer: one CR LF line per completed word, and what the
// reader makes of its lines.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "image/image_file.h"
#include "image/image_writer.h"
#include "support/tool_run.h"

namespace {

struct put {
    uint32_t addr;
    int value;
    int result;
};

std::string written(const std::vector<put> &puts, std::string &printed) {
    temp_dir dir;
    std::string path = dir.file("out.a90");
    FILE *out = fopen(path.c_str(), "wb");
    testing::internal::CaptureStdout();
    image_writer writer;
    for (const put &p : puts) EXPECT_EQ(writer.put(out, p.addr, p.value), p.result);
    fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    fclose(out);
    return read_file(path);
}

TEST(image_writer, word_line_after_its_high_byte) {
    std::string printed;
    EXPECT_EQ(written({{0x14, 0xCD, -1}, {0x15, 0xAB, -1}}, printed), "00000a:abcd\r\n");
    EXPECT_EQ(printed, "");
}

TEST(image_writer, second_even_address_replaces_the_first) {
    std::string printed;
    EXPECT_EQ(written({{0x14, 0x11, -1}, {0x20, 0x22, -1}, {0x21, 0x33, -1}}, printed),
              "000010:3322\r\n");
}

TEST(image_writer, odd_address_without_its_partner) {
    std::string printed;
    EXPECT_EQ(written({{0x14, 0x11, -1}, {0x17, 0x22, 1}}, printed), "");
    EXPECT_EQ(printed, "addr Err\n");
}

TEST(image_writer, reader_gets_back_what_was_written) {
    temp_dir dir;
    std::string path = dir.file("round.a90");
    std::vector<std::pair<uint32_t, int>> in;
    for (uint32_t a = 0; a < 0x200; ++a) in.emplace_back(a + 0x1FFC00, (a * 37 + 11) & 0xFF);
    FILE *out = fopen(path.c_str(), "wb");
    image_writer writer;
    for (auto [addr, value] : in) writer.put(out, addr, value);
    fclose(out);

    std::vector<std::pair<uint32_t, int>> back;
    image_reader image(path, {0x200000, false});
    ASSERT_EQ(image.open(), "");
    for (image_item item = image.next(); item.event == image_event::pair; item = image.next())
        back.emplace_back(item.addr, item.value);
    EXPECT_EQ(image.next().event, image_event::end);
    EXPECT_EQ(back, in);
    EXPECT_EQ(check_image(path, {0x200000, false}), "");
}

} // namespace
