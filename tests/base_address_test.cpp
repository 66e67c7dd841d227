// The base address of inpout:BASE and porttalk:BASE: hexadecimal with or
// without 0x, refused outside 0x0001-0xFFFD with a line that quotes it; and
// the ECP control register's address after a comma.
#include <gtest/gtest.h>

#include "port/base_address.h"

// Each case hands parse_port_base one string and inspects the port_base it returns. An empty
// refusal means the text was accepted and the parsed addresses count; otherwise refusal is a
// complete message ending in a newline. A null pointer stands for a setting without a colon and
// yields the default 0x378, whereas an empty string is refused.
TEST(base_address, accepted_forms) {
    struct {
        const char *text;
        uint16_t base;
    } cases[] = {{nullptr, 0x378}, {"0x378", 0x378},   {"378", 0x378},   {"0XD010", 0xD010},
                 {"d010", 0xD010}, {"0x0001", 0x0001}, {"FFFD", 0xFFFD}, {"0x000000e050", 0xE050}};
    for (const auto &c : cases) {
        port_base p = parse_port_base(c.text);
        EXPECT_EQ(p.refusal, "") << (c.text ? c.text : "no colon");
        EXPECT_EQ(p.base, c.base) << (c.text ? c.text : "no colon");
    }
}

// Without a comma ecr stays 0, which is why an explicit 0 after the comma has to be refused. The
// register may go up to 0xFFFF, while the base stops at 0xFFFD.
TEST(base_address, an_ecp_control_register_may_follow_a_comma) {
    struct {
        const char *text;
        uint16_t base, ecr;
    } cases[] = {{"D010,D402", 0xD010, 0xD402},
                 {"0x378,0x77A", 0x378, 0x77A},
                 {"378", 0x378, 0},
                 {"e050,ffff", 0xE050, 0xFFFF}};
    for (const auto &c : cases) {
        port_base p = parse_port_base(c.text);
        EXPECT_EQ(p.refusal, "") << c.text;
        EXPECT_EQ(p.base, c.base) << c.text;
        EXPECT_EQ(p.ecr, c.ecr) << c.text;
    }
    // A message quotes just the half at fault: "FFFE,D402" is refused naming FFFE alone. A comma
    // with nothing after it is an error, not an absent register.
    struct {
        const char *text;
        const char *line;
    } refusals[] = {
        {"D010,", "ECP control register address \"\" is not hexadecimal\n"},
        {"D010,D40g", "ECP control register address \"D40g\" is not hexadecimal\n"},
        {"D010,0", "ECP control register address 0 is outside 0x0001-0xFFFF\n"},
        {"D010,10000", "ECP control register address 10000 is outside 0x0001-0xFFFF\n"},
        {"FFFE,D402", "Port base address FFFE is outside 0x0001-0xFFFD\n"},
        {",D402", "Port base address \"\" is not hexadecimal\n"},
    };
    for (const auto &c : refusals) EXPECT_EQ(parse_port_base(c.text).refusal, c.line) << c.text;
}

// Text that is not hexadecimal is quoted in quotation marks, a number out of range without them.
// Two rows guard against overflow: 0x100000000378 cut to 32 bits would pass as 0x378, and the
// final z must be noticed even though the twenty digits before it overflow 64 bits.
TEST(base_address, refusals_quote_the_text) {
    struct {
        const char *text;
        const char *line;
    } cases[] = {
        {"0", "Port base address 0 is outside 0x0001-0xFFFD\n"},
        {"0x0000", "Port base address 0x0000 is outside 0x0001-0xFFFD\n"},
        {"0xFFFE", "Port base address 0xFFFE is outside 0x0001-0xFFFD\n"},
        {"10000", "Port base address 10000 is outside 0x0001-0xFFFD\n"},
        {"0x100000000378", "Port base address 0x100000000378 is outside 0x0001-0xFFFD\n"},
        {"", "Port base address \"\" is not hexadecimal\n"},
        {"0x", "Port base address \"0x\" is not hexadecimal\n"},
        {"0x37g", "Port base address \"0x37g\" is not hexadecimal\n"},
        {"-378", "Port base address \"-378\" is not hexadecimal\n"},
        {" 378", "Port base address \" 378\" is not hexadecimal\n"},
        {"0x0x378", "Port base address \"0x0x378\" is not hexadecimal\n"},
        {"FFFFFFFFFFFFFFFFFFFFz",
         "Port base address \"FFFFFFFFFFFFFFFFFFFFz\" is not hexadecimal\n"},
    };
    for (const auto &c : cases) EXPECT_EQ(parse_port_base(c.text).refusal, c.line) << c.text;
}
