// The parts as the tests know them, written apart from the catalogue: every
// test that loops over parts takes them from here.
#pragma once
#include <cstdint>
#include <string_view>

// A fuse bit by the byte tolmeko-sim shows it in ("fuse-high", "fuse-ext")
// and its position; no byte: the part has no such bit.
struct test_bit {
    // A null pointer here is the mark of a bit the part lacks, so test this member before using
    // the position. An empty {} in a table row gives exactly that, as both bits of ATMEGA16 show,
    // while ATMEGA8 gives {"fuse-high", 7} for the first and {} for the second. The text has the
    // form sim_show takes as its key, without the "=".
    const char *fuse = nullptr;
    // Counted from 0 at the least significant end, so {"fuse-high", 7} means mask 0x80 and
    // {"fuse-high", 3} means mask 0x08. The rows use 0 to 7. The default -1 is no valid shift
    // count, which is why 1 << bit may be formed only once the byte's name is known to be there.
    // AVR fuses are active low: a programmed bit reads 0.
    int bit = -1;
};

// The rows of test_parts fill this struct by position, so the order of the members is part of the
// table's format. Swapping two neighbours of one type, such as flash and eeprom or two of the
// flags, still compiles and quietly changes what every row says. A new member belongs at the end,
// where rows that don't mention it get its default or zero, or else each row has to be edited with
// it. The pointers refer to string literals, which live as long as the program.
struct test_part {
    // This is the key test_part_named looks up, in capitals throughout the table. Each name stands
    // in one row only, and it has to stay so, because the search stops at the first match and a
    // second row of the same name would never be found. Parts that share a signature still have a
    // row each: AT90USB646 and AT90USB647 differ in nothing but this member.
    const char *name;     // as T and tolmeko-sim name it
    // A signature is all that detection can read, so parts with equal signatures must carry equal
    // text here: ATTINY261 and ATTINY261A both have 1E 91 0C and both expect "ATTiny261/261A". A
    // part with a signature of its own is listed alone, as ATMEGA165A is beside the shared
    // "ATMega165/165P/165PA". The letter case differs from name ("ATMega16" against "ATMEGA16"),
    // so neither can stand in for the other. This is the form startup() expects as its chip name.
    const char *detected; // as "Detected chip:" prints it: the row, which may list others
    // Kept in the order the chip ID is printed, so ATMEGA16's {0x1E, 0x94, 0x03} appears as "0x1E
    // 0x94 0x03". The first byte is 0x1E in every row. Where the second has the form 0x9n, flash
    // is 1024 << n bytes, a handy check for a new row: 0x94 goes with 16384 and 0x98 with 262144.
    // ATMEGA103 and ATMEGA603, with 0x01 and 0x06, don't follow that pattern. The bytes don't
    // identify a row, since several rows may share them.
    uint8_t signature[3];
    // Both are bytes, unlike page_words, so a division of one by the other needs a factor of two.
    // 32 bits are needed because 65536 (ATMEGA64) already overflows 16 bits and ATMEGA2560 reaches
    // 262144. The EEPROM size can't be worked out from the flash size: with 4096 bytes of flash,
    // ATTINY45 has 256 bytes of EEPROM and ATTINY48 only 64.
    uint32_t flash, eeprom;  // bytes
    // A word is two bytes, so ATMEGA16's 64 words are a page of 128 bytes and its 16384 bytes of
    // flash make 128 pages. The smallest page in the table is 8 words (ATTINY441), 16 bytes. Check
    // for 0 before dividing by it. The 0 alone doesn't tell its two meanings apart: AT90S2333 has
    // it with flash_write true, for byte mode, and AT90S1200 with flash_write false.
    uint32_t page_words;     // 0: byte mode or no flash writes
    // False for AT90S1200, ATMEGA103 and ATMEGA603, whose page_words is 0 and whose other flags
    // are false as well. Those rows still carry sizes and a signature, so a loop that writes flash
    // has to skip them by this flag and not by a size of zero.
    bool flash_write;        // W programs it
    // It covers reading and writing together, so one flag decides both commands. It isn't implied
    // by flash_write: the AT90S parts with byte mode have flash_write true and this false, and so
    // has ATMEGA161 despite its pages. Rows with this false give neither rstdisbl nor dwen, as
    // there is no accepted F that could reach those bits.
    bool fuses;              // F and f are carried out
    // It speaks of the read only and says nothing about L, which writes the lock byte. It equals
    // fuses in every row but ATMEGA161, which reads its lock byte yet has no fuse commands. A test
    // that took one flag for the other would go wrong on that part alone.
    bool lock_read;          // l is carried out
    // The 2 is the fusenum of the command line. In the table it is true only where fuses is true
    // too, but the reverse doesn't hold: ATMEGA16 and ATMEGA8 have fuse commands and no extended
    // byte. A row whose rstdisbl lies in "fuse-ext", such as ATMEGA165, needs this true, or the
    // bit would sit in a byte the commands can't reach.
    bool ext_fuse;           // F 2 and f 2 reach the extended fuse byte
    // Given in bytes, where page_words is in words. The rows hold 0, 4 or 8: ATMEGA328P's 1024
    // bytes make 256 pages of 4, and ATMEGA2560's 4096 bytes make 512 pages of 8. Test for 0
    // before dividing or taking a remainder. Don't derive it from the other members, since
    // ATMEGA64 and ATMEGA128 have flash pages and an extended fuse byte but write their EEPROM
    // byte by byte.
    uint32_t eeprom_page;    // bytes of one EEPROM page write; 0: byte writes
    // Programming either bit ends serial programming of the part, so the programmer could not undo
    // it. Each has to be looked up per part, in byte and position: RSTDISBL and DWEN are high-byte
    // bits 7 and 6 on ATMEGA48, 0 and 7 on ATTINY2313, 6 and 7 on ATMEGA8U2, so bit 7 alone means
    // different things. ATMEGA165 keeps RSTDISBL in the extended byte. Either may be absent by
    // itself, as DWEN is on ATMEGA8, so test each one's fuse pointer separately.
    test_bit rstdisbl, dwen; // whose programming F refuses
};

// clang-format off
inline constexpr test_part test_parts[] = {
    {"AT90S2333", "AT90S2333", {0x1E, 0x91, 0x05}, 2048, 128, 0, true, false, false, false, 0, {}, {}},
    {"AT90S4433", "AT90S4433", {0x1E, 0x92, 0x03}, 4096, 256, 0, true, false, false, false, 0, {}, {}},
    {"AT90S8515", "AT90S8515", {0x1E, 0x93, 0x01}, 8192, 512, 0, true, false, false, false, 0, {}, {}},
    {"AT90S1200", "AT90S1200", {0x1E, 0x90, 0x01}, 1024, 64, 0, false, false, false, false, 0, {}, {}},
    {"ATMEGA103", "ATMega103", {0x1E, 0x01, 0x01}, 131072, 4096, 0, false, false, false, false, 0, {}, {}},
    {"ATMEGA603", "ATMega603", {0x1E, 0x06, 0x01}, 65536, 2048, 0, false, false, false, false, 0, {}, {}},
    {"ATMEGA16", "ATMega16", {0x1E, 0x94, 0x03}, 16384, 512, 64, true, true, true, false, 0, {}, {}},
    {"ATMEGA8", "ATMega8", {0x1E, 0x93, 0x07}, 8192, 512, 32, true, true, true, false, 0, {"fuse-high", 7}, {}},
    {"ATTINY13", "ATTiny13", {0x1E, 0x90, 0x07}, 1024, 64, 16, true, true, true, false, 0, {"fuse-high", 0}, {"fuse-high", 3}},
    {"ATTINY25", "ATTiny25", {0x1E, 0x91, 0x08}, 2048, 128, 16, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY45", "ATTiny45", {0x1E, 0x92, 0x06}, 4096, 256, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY85", "ATTiny85", {0x1E, 0x93, 0x0B}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY24", "ATTiny24", {0x1E, 0x91, 0x0B}, 2048, 128, 16, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY44", "ATTiny44", {0x1E, 0x92, 0x07}, 4096, 256, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY84", "ATTiny84", {0x1E, 0x93, 0x0C}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY2313", "ATTiny2313", {0x1E, 0x91, 0x0A}, 2048, 128, 16, true, true, true, true, 4, {"fuse-high", 0}, {"fuse-high", 7}},
    {"ATTINY4313", "ATTiny4313", {0x1E, 0x92, 0x0D}, 4096, 256, 32, true, true, true, true, 4, {"fuse-high", 0}, {"fuse-high", 7}},
    {"ATMEGA48", "ATMega48", {0x1E, 0x92, 0x05}, 4096, 256, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA48P", "ATMega48P", {0x1E, 0x92, 0x0A}, 4096, 256, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA48PB", "ATMega48PB", {0x1E, 0x92, 0x10}, 4096, 256, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA88", "ATMega88", {0x1E, 0x93, 0x0A}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA88P", "ATMega88P", {0x1E, 0x93, 0x0F}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA88PB", "ATMega88PB", {0x1E, 0x93, 0x16}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA168", "ATMega168", {0x1E, 0x94, 0x06}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA168P", "ATMega168P", {0x1E, 0x94, 0x0B}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA168PB", "ATMega168PB", {0x1E, 0x94, 0x15}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA328", "ATMega328", {0x1E, 0x95, 0x14}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA328P", "ATMega328P", {0x1E, 0x95, 0x0F}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA328PB", "ATMega328PB", {0x1E, 0x95, 0x16}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA32", "ATMega32", {0x1E, 0x95, 0x02}, 32768, 1024, 64, true, true, true, false, 0, {}, {}},
    {"ATMEGA8515", "ATMega8515", {0x1E, 0x93, 0x06}, 8192, 512, 32, true, true, true, false, 0, {}, {}},
    {"ATMEGA8535", "ATMega8535", {0x1E, 0x93, 0x08}, 8192, 512, 32, true, true, true, false, 0, {}, {}},
    {"ATMEGA162", "ATMega162", {0x1E, 0x94, 0x04}, 16384, 512, 64, true, true, true, true, 4, {}, {}},
    {"ATMEGA64", "ATMega64", {0x1E, 0x96, 0x02}, 65536, 2048, 128, true, true, true, true, 0, {}, {}},
    {"ATMEGA128", "ATMega128", {0x1E, 0x97, 0x02}, 131072, 4096, 128, true, true, true, true, 0, {}, {}},
    {"ATMEGA164P", "ATMega164P", {0x1E, 0x94, 0x0A}, 16384, 512, 64, true, true, true, true, 4, {}, {}},
    {"ATMEGA324P", "ATMega324P", {0x1E, 0x95, 0x08}, 32768, 1024, 64, true, true, true, true, 4, {}, {}},
    {"ATMEGA324PA", "ATMega324PA", {0x1E, 0x95, 0x11}, 32768, 1024, 64, true, true, true, true, 4, {}, {}},
    {"ATMEGA324PB", "ATMega324PB", {0x1E, 0x95, 0x17}, 32768, 1024, 64, true, true, true, true, 4, {}, {}},
    {"ATMEGA644P", "ATMega644P", {0x1E, 0x96, 0x0A}, 65536, 2048, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA1284P", "ATMega1284P", {0x1E, 0x97, 0x05}, 131072, 4096, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA1284", "ATMega1284", {0x1E, 0x97, 0x06}, 131072, 4096, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA640", "ATMega640", {0x1E, 0x96, 0x08}, 65536, 4096, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA1280", "ATMega1280", {0x1E, 0x97, 0x03}, 131072, 4096, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA2560", "ATMega2560", {0x1E, 0x98, 0x01}, 262144, 4096, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA8U2", "ATMega8U2", {0x1E, 0x93, 0x89}, 8192, 512, 64, true, true, true, true, 4, {"fuse-high", 6}, {"fuse-high", 7}},
    {"ATMEGA16U2", "ATMega16U2", {0x1E, 0x94, 0x89}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 6}, {"fuse-high", 7}},
    {"ATMEGA32U2", "ATMega32U2", {0x1E, 0x95, 0x8A}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-high", 6}, {"fuse-high", 7}},
    {"AT90USB82", "AT90USB82", {0x1E, 0x93, 0x82}, 8192, 512, 64, true, true, true, true, 4, {"fuse-high", 6}, {"fuse-high", 7}},
    {"AT90USB162", "AT90USB162", {0x1E, 0x94, 0x82}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 6}, {"fuse-high", 7}},
    {"ATMEGA16U4", "ATMega16U4", {0x1E, 0x94, 0x88}, 16384, 512, 64, true, true, true, true, 4, {}, {}},
    {"ATMEGA32U4", "ATMega32U4", {0x1E, 0x95, 0x87}, 32768, 1024, 64, true, true, true, true, 4, {}, {}},
    {"AT90USB646", "AT90USB646/647", {0x1E, 0x96, 0x82}, 65536, 2048, 128, true, true, true, true, 8, {}, {}},
    {"AT90USB647", "AT90USB646/647", {0x1E, 0x96, 0x82}, 65536, 2048, 128, true, true, true, true, 8, {}, {}},
    {"AT90USB1286", "AT90USB1286/1287", {0x1E, 0x97, 0x82}, 131072, 4096, 128, true, true, true, true, 8, {}, {}},
    {"AT90USB1287", "AT90USB1286/1287", {0x1E, 0x97, 0x82}, 131072, 4096, 128, true, true, true, true, 8, {}, {}},
    {"ATTINY26", "ATTiny26", {0x1E, 0x91, 0x09}, 2048, 128, 16, true, true, true, false, 0, {"fuse-high", 4}, {}},
    {"ATTINY261", "ATTiny261/261A", {0x1E, 0x91, 0x0C}, 2048, 128, 16, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY261A", "ATTiny261/261A", {0x1E, 0x91, 0x0C}, 2048, 128, 16, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY461", "ATTiny461/461A", {0x1E, 0x92, 0x08}, 4096, 256, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY461A", "ATTiny461/461A", {0x1E, 0x92, 0x08}, 4096, 256, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY861", "ATTiny861/861A", {0x1E, 0x93, 0x0D}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY861A", "ATTiny861/861A", {0x1E, 0x93, 0x0D}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY48", "ATTiny48", {0x1E, 0x92, 0x09}, 4096, 64, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY88", "ATTiny88", {0x1E, 0x93, 0x11}, 8192, 64, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY87", "ATTiny87", {0x1E, 0x93, 0x87}, 8192, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY167", "ATTiny167", {0x1E, 0x94, 0x87}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY441", "ATTiny441", {0x1E, 0x92, 0x15}, 4096, 256, 8, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY841", "ATTiny841", {0x1E, 0x93, 0x15}, 8192, 512, 8, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY1634", "ATTiny1634/1634R", {0x1E, 0x94, 0x12}, 16384, 256, 16, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY1634R", "ATTiny1634/1634R", {0x1E, 0x94, 0x12}, 16384, 256, 16, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY43U", "ATTiny43U", {0x1E, 0x92, 0x0C}, 4096, 64, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATTINY828", "ATTiny828", {0x1E, 0x93, 0x14}, 8192, 256, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA165", "ATMega165/165P/165PA", {0x1E, 0x94, 0x07}, 16384, 512, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA165P", "ATMega165/165P/165PA", {0x1E, 0x94, 0x07}, 16384, 512, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA165PA", "ATMega165/165P/165PA", {0x1E, 0x94, 0x07}, 16384, 512, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA165A", "ATMega165A", {0x1E, 0x94, 0x10}, 16384, 512, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA169", "ATMega169/169P/169PA", {0x1E, 0x94, 0x05}, 16384, 512, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA169P", "ATMega169/169P/169PA", {0x1E, 0x94, 0x05}, 16384, 512, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA169PA", "ATMega169/169P/169PA", {0x1E, 0x94, 0x05}, 16384, 512, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA169A", "ATMega169A", {0x1E, 0x94, 0x11}, 16384, 512, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA325", "ATMega325/325A", {0x1E, 0x95, 0x05}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA325A", "ATMega325/325A", {0x1E, 0x95, 0x05}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA325P", "ATMega325P/325PA", {0x1E, 0x95, 0x0D}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA325PA", "ATMega325P/325PA", {0x1E, 0x95, 0x0D}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA329", "ATMega329/329A", {0x1E, 0x95, 0x03}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA329A", "ATMega329/329A", {0x1E, 0x95, 0x03}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA329P", "ATMega329P/329PA", {0x1E, 0x95, 0x0B}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA329PA", "ATMega329P/329PA", {0x1E, 0x95, 0x0B}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA645", "ATMega645/645A", {0x1E, 0x96, 0x05}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA645A", "ATMega645/645A", {0x1E, 0x96, 0x05}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA645P", "ATMega645P", {0x1E, 0x96, 0x0D}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA649", "ATMega649/649A", {0x1E, 0x96, 0x03}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA649A", "ATMega649/649A", {0x1E, 0x96, 0x03}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA649P", "ATMega649P", {0x1E, 0x96, 0x0B}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA3250", "ATMega3250/3250A", {0x1E, 0x95, 0x06}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA3250A", "ATMega3250/3250A", {0x1E, 0x95, 0x06}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA3250P", "ATMega3250P/3250PA", {0x1E, 0x95, 0x0E}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA3250PA", "ATMega3250P/3250PA", {0x1E, 0x95, 0x0E}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA3290", "ATMega3290/3290A", {0x1E, 0x95, 0x04}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA3290A", "ATMega3290/3290A", {0x1E, 0x95, 0x04}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA3290P", "ATMega3290P/3290PA", {0x1E, 0x95, 0x0C}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA3290PA", "ATMega3290P/3290PA", {0x1E, 0x95, 0x0C}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-ext", 0}, {}},
    {"ATMEGA6450", "ATMega6450/6450A", {0x1E, 0x96, 0x06}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA6450A", "ATMega6450/6450A", {0x1E, 0x96, 0x06}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA6450P", "ATMega6450P", {0x1E, 0x96, 0x0E}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA6490", "ATMega6490/6490A", {0x1E, 0x96, 0x04}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA6490A", "ATMega6490/6490A", {0x1E, 0x96, 0x04}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA6490P", "ATMega6490P", {0x1E, 0x96, 0x0C}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-ext", 0}, {}},
    {"ATMEGA164A", "ATMega164A", {0x1E, 0x94, 0x0F}, 16384, 512, 64, true, true, true, true, 4, {}, {}},
    {"ATMEGA324A", "ATMega324A", {0x1E, 0x95, 0x15}, 32768, 1024, 64, true, true, true, true, 4, {}, {}},
    {"ATMEGA644", "ATMega644/644A", {0x1E, 0x96, 0x09}, 65536, 2048, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA644A", "ATMega644/644A", {0x1E, 0x96, 0x09}, 65536, 2048, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA1281", "ATMega1281", {0x1E, 0x97, 0x04}, 131072, 4096, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA2561", "ATMega2561", {0x1E, 0x98, 0x02}, 262144, 4096, 128, true, true, true, true, 8, {}, {}},
    {"ATMEGA16M1", "ATMega16M1", {0x1E, 0x94, 0x84}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA32M1", "ATMega32M1", {0x1E, 0x95, 0x84}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA64M1", "ATMega64M1", {0x1E, 0x96, 0x84}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA32C1", "ATMega32C1", {0x1E, 0x95, 0x86}, 32768, 1024, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"ATMEGA64C1", "ATMega64C1", {0x1E, 0x96, 0x86}, 65536, 2048, 128, true, true, true, true, 8, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90CAN32", "AT90CAN32", {0x1E, 0x95, 0x81}, 32768, 1024, 128, true, true, true, true, 8, {}, {}},
    {"AT90CAN64", "AT90CAN64", {0x1E, 0x96, 0x81}, 65536, 2048, 128, true, true, true, true, 8, {}, {}},
    {"AT90CAN128", "AT90CAN128", {0x1E, 0x97, 0x81}, 131072, 4096, 128, true, true, true, true, 8, {}, {}},
    {"AT90PWM1", "AT90PWM1/2B/3B", {0x1E, 0x93, 0x83}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90PWM2B", "AT90PWM1/2B/3B", {0x1E, 0x93, 0x83}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90PWM3B", "AT90PWM1/2B/3B", {0x1E, 0x93, 0x83}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90PWM2", "AT90PWM2/3", {0x1E, 0x93, 0x81}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90PWM3", "AT90PWM2/3", {0x1E, 0x93, 0x81}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90PWM216", "AT90PWM216/316", {0x1E, 0x94, 0x83}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90PWM316", "AT90PWM216/316", {0x1E, 0x94, 0x83}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90PWM81", "AT90PWM81", {0x1E, 0x93, 0x88}, 8192, 512, 32, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90PWM161", "AT90PWM161", {0x1E, 0x94, 0x8B}, 16384, 512, 64, true, true, true, true, 4, {"fuse-high", 7}, {"fuse-high", 6}},
    {"AT90S2313", "AT90S2313", {0x1E, 0x91, 0x01}, 2048, 128, 0, true, false, false, false, 0, {}, {}},
    {"AT90S2323", "AT90S2323", {0x1E, 0x91, 0x02}, 2048, 128, 0, true, false, false, false, 0, {}, {}},
    {"AT90S2343", "AT90S2343", {0x1E, 0x91, 0x03}, 2048, 128, 0, true, false, false, false, 0, {}, {}},
    {"AT90S4414", "AT90S4414", {0x1E, 0x92, 0x01}, 4096, 256, 0, true, false, false, false, 0, {}, {}},
    {"AT90S4434", "AT90S4434", {0x1E, 0x92, 0x02}, 4096, 256, 0, true, false, false, false, 0, {}, {}},
    {"AT90S8535", "AT90S8535", {0x1E, 0x93, 0x03}, 8192, 512, 0, true, false, false, false, 0, {}, {}},
    {"ATTINY12", "ATTiny12", {0x1E, 0x90, 0x05}, 1024, 64, 0, true, false, false, false, 0, {}, {}},
    {"ATTINY15", "ATTiny15", {0x1E, 0x90, 0x06}, 1024, 64, 0, true, false, false, false, 0, {}, {}},
    {"ATTINY22", "ATTiny22", {0x1E, 0x91, 0x06}, 2048, 128, 0, true, false, false, false, 0, {}, {}},
    {"ATMEGA161", "ATMega161", {0x1E, 0x94, 0x01}, 16384, 512, 64, true, false, true, false, 0, {}, {}},
    {"ATMEGA163", "ATMega163", {0x1E, 0x94, 0x02}, 16384, 512, 64, true, true, true, false, 0, {}, {}},
};
// clang-format on

// The part of that name (case as in the table), or nullptr.
inline const test_part *test_part_named(const char *name) {
    // The loop variable is a reference so that the address returned is that of the table's own
    // row, which stays valid for the whole program; a copy would be gone on return. Wrapping one
    // side in a string_view makes == compare the characters, where two plain pointers would be
    // compared as addresses. The argument must be a real string, because a string_view can't be
    // made from a null pointer.
    for (const test_part &p : test_parts)
        if (std::string_view(p.name) == name) return &p;
    // Reached when no row matches in full, letter case included: "ATMEGA16" is found, while
    // "ATMega16", the spelling of detected, ends here. Callers have to check the result before
    // using it, and text taken from a "Detected chip:" line can't be passed in as it is.
    return nullptr;
}
