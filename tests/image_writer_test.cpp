// The read-out writers: ATMEL lines (one CR LF line per completed word), Intel
// HEX records and raw bytes, the format a name asks for, and what the reader
// (and srec_cat) make of what they wrote.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "image/image_file.h"
#include "image/image_writer.h"
#include "support/tool_run.h"

namespace {

// One call to put and the return value it must give: -1 where the byte is taken, 1 where the
// address is rejected.
struct put {
    uint32_t addr;
    int value;
    int result;
};

// Feeds the puts to a default-made writer, which writes word lines, and returns the file's bytes;
// what went to stdout meanwhile comes back in printed. finish is not called, so the result holds
// just what the puts themselves wrote.
std::string written(const std::vector<put> &puts, std::string &printed) {
    temp_dir dir;
    std::string path = dir.file("out.a90");
    FILE *out = fopen(path.c_str(), "wb");
    testing::internal::CaptureStdout();
    image_writer writer;
    for (const put &p : puts) EXPECT_EQ(writer.put(out, p.addr, p.value), p.result);
    fflush(stdout);
    printed = testing::internal::GetCapturedStdout();
    // Closing flushes the buffered output; read_file opens the path anew and could otherwise miss
    // it.
    fclose(out);
    return read_file(path);
}

TEST(image_writer, word_line_after_its_high_byte) {
    std::string printed;
    // The line carries a word address and the high byte first: byte address 0x14 / 2 = 0x0a, with
    // 0xAB from the odd address ahead of 0xCD from the even one.
    EXPECT_EQ(written({{0x14, 0xCD, -1}, {0x15, 0xAB, -1}}, printed), "00000a:abcd\r\n");
    EXPECT_EQ(printed, "");
}

TEST(image_writer, second_even_address_replaces_the_first) {
    std::string printed;
    // The 0x11 held for 0x14 is dropped without an error once 0x20 arrives, so the one line is for
    // word 0x20 / 2 = 0x10.
    EXPECT_EQ(written({{0x14, 0x11, -1}, {0x20, 0x22, -1}, {0x21, 0x33, -1}}, printed),
              "000010:3322\r\n");
}

TEST(image_writer, odd_address_without_its_partner) {
    std::string printed;
    // 0x17 pairs with 0x16, but the byte held is from 0x14: put returns 1 and no line is written.
    EXPECT_EQ(written({{0x14, 0x11, -1}, {0x17, 0x22, 1}}, printed), "");
    EXPECT_EQ(printed, "addr Err\n");
}

TEST(image_writer, reader_gets_back_what_was_written) {
    temp_dir dir;
    std::string path = dir.file("round.a90");
    std::vector<std::pair<uint32_t, int>> in;
    // The run starts on an even address and ends on the odd 0x1FFDFF, so every word is completed
    // without finish, and it stays below the 0x200000 given to the reader.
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
    // The loop has already consumed the item that stopped it, so this is a further call: the
    // reader must still answer end.
    EXPECT_EQ(image.next().event, image_event::end);
    EXPECT_EQ(back, in);
    EXPECT_EQ(check_image(path, {0x200000, false}), "");
}

// Writes the whole list in one format and returns the file's bytes. finish must come before
// fclose, since it still writes to the file: for HEX, the end record.
std::string write_all(const std::string &path, image_format format,
                      const std::vector<std::pair<uint32_t, int>> &bytes) {
    FILE *out = fopen(path.c_str(), "wb");
    image_writer writer(format);
    for (auto [addr, value] : bytes) EXPECT_EQ(writer.put(out, addr, value), -1);
    EXPECT_TRUE(writer.finish(out));
    fclose(out);
    return read_file(path);
}

// Bytes for from up to, not including, from + count. The value depends on the address, so a byte
// that lands elsewhere shows up unless it moved by a multiple of 256.
std::vector<std::pair<uint32_t, int>> counting(uint32_t from, uint32_t count) {
    std::vector<std::pair<uint32_t, int>> bytes;
    for (uint32_t a = from; a < from + count; ++a) bytes.emplace_back(a, (a * 37 + 11) & 0xFF);
    return bytes;
}

TEST(image_writer, hex_records_of_sixteen_bytes_and_the_end_record) {
    temp_dir dir;
    // Checksum of the data record: 04 + 0C + 94 + 34 = D8, and 0x100 - D8 = 28.
    EXPECT_EQ(write_all(dir.file("a.hex"), image_format::hex,
                        {{0, 0x0C}, {1, 0x94}, {2, 0x34}, {3, 0x00}}),
              ":040000000C94340028\r\n:00000001FF\r\n");
    const std::string text = write_all(dir.file("b.hex"), image_format::hex, counting(0, 17));
    EXPECT_EQ(text.substr(0, 9), ":10000000");
    // A full record takes 1 + 2 * 21 = 43 characters plus CR LF, so the second starts at 45. It
    // holds byte 16: 16 * 37 + 11 = 0x25B, cut to 5B.
    EXPECT_EQ(text.substr(45, 11), ":010010005B");
    EXPECT_EQ(text.substr(text.size() - 13), ":00000001FF\r\n");
    // Nothing written: only the end record.
    EXPECT_EQ(write_all(dir.file("c.hex"), image_format::hex, {}), ":00000001FF\r\n");
}

// Above 64 KiB an extended linear address record announces the upper bits
// where they change; below it none is written.
TEST(image_writer, hex_extended_linear_address_where_the_upper_bits_change) {
    temp_dir dir;
    // Covers 0xFFF8 to 0x20007, crossing a 64 KiB boundary twice, with eight bytes before the
    // first.
    const std::string text =
        write_all(dir.file("x.hex"), image_format::hex, counting(0xFFF8, 0x10010));
    // The first extended address record found must be the one for 0001, so none announces 0000.
    // Two failed searches would also compare equal, hence the next check.
    EXPECT_EQ(text.find(":02000004"), text.find(":020000040001F9\r\n"));
    EXPECT_NE(text.find(":020000040001F9\r\n"), std::string::npos);
    EXPECT_NE(text.find(":020000040002F8\r\n"), std::string::npos);
    // The record before the boundary ends at it.
    EXPECT_NE(text.find(":08FFF800"), std::string::npos);
    EXPECT_EQ(
        write_all(dir.file("y.hex"), image_format::hex, counting(0x100, 0x40)).find(":02000004"),
        std::string::npos);
}

TEST(image_writer, raw_bytes_as_they_come) {
    temp_dir dir;
    // The length is given because the data contains a zero byte, which would end a plain C string.
    EXPECT_EQ(write_all(dir.file("e.bin"), image_format::raw, {{0, 'a'}, {1, 0}, {2, 0xFF}}),
              std::string("a\0\xFF", 3));
}

// Each format the writer writes streams back as the same pairs, and the whole
// file passes the check; srec_cat reads the HEX file as the same bytes.
TEST(image_writer, every_format_reads_back_the_same_pairs) {
    temp_dir dir;
    // Ends at 0x200FF, past two 64 KiB boundaries, so the HEX round trip depends on the extended
    // address records.
    const auto in = counting(0, 0x20100);
    for (auto [name, format] :
         {std::pair{"r.hex", image_format::hex}, std::pair{"r.a90", image_format::atmel},
          std::pair{"r.bin", image_format::raw}}) {
        SCOPED_TRACE(name);
        const std::string path = dir.file(name);
        write_all(path, format, in);
        std::vector<std::pair<uint32_t, int>> back;
        image_reader image(path, {0x40000, false});
        ASSERT_EQ(image.open(), "");
        EXPECT_EQ(image.format(), format);
        image_item item = image.next();
        // Events other than pairs are passed over; a refusal also stops the loop, and the check
        // after it tells that from a proper end.
        for (; item.event != image_event::end && item.event != image_event::refused;
             item = image.next())
            if (item.event == image_event::pair) back.emplace_back(item.addr, item.value);
        EXPECT_EQ(item.event, image_event::end);
        EXPECT_EQ(back, in);
        EXPECT_EQ(check_image(path, {0x40000, false}), "");
    }
#ifdef TOLMEKO_SREC_CAT
    tool_result r = run_tool(TOLMEKO_SREC_CAT,
                             {dir.file("r.hex"), "-Intel", "-o", dir.file("s.bin"), "-Binary"});
    ASSERT_EQ(r.status, 0) << r.out;
    // The bytes start at address 0 without gaps, so offsets in both binary files equal addresses
    // and the files can be compared whole.
    EXPECT_EQ(read_file(dir.file("s.bin")), read_file(dir.file("r.bin")));
#endif
}

// A path, the format to fall back on when its name decides nothing, and the format expected.
struct named {
    const char *path;
    image_format otherwise;
    image_format chosen;
};

TEST(image_writer, read_out_format_follows_the_name) {
    // Case is ignored, and only the final extension of the last path component counts:
    // "dir.hex/fw" and "fw.hex.old" both keep the fallback, as does the unknown ".dat".
    const named cases[] = {
        {"fw.hex", image_format::atmel, image_format::hex},
        {"FW.HEX", image_format::atmel, image_format::hex},
        {"ee.bin", image_format::raw, image_format::raw},
        {"fw.Bin", image_format::atmel, image_format::raw},
        {"ee.a90", image_format::raw, image_format::atmel},
        {"backup", image_format::atmel, image_format::atmel},
        {"ee.dat", image_format::raw, image_format::raw},
        {"dir.hex/fw", image_format::atmel, image_format::atmel},
        {"fw.hex.old", image_format::atmel, image_format::atmel},
    };
    for (const named &c : cases)
        EXPECT_EQ(read_out_format(c.path, c.otherwise), c.chosen) << c.path;
}

} // namespace
