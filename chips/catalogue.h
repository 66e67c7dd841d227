// The catalogue: every part the programmer knows, each a few lines made from
// its family's row, as constant data the compiler can check.
#pragma once
#include "chips/chips.h"

namespace catalogue {
using enum flash_write;
using enum fuse_set;
using enum lock_form;
using enum fuse_byte;

// A part: its family's row with its own name, signature and sizes; what else
// differs from the family follows as calls.
struct part {
    // Begins as a copy of the whole family row, so whatever the constructor and the calls leave
    // alone keeps the family's value.
    chip_desc row;

    // signature as 0x1E9587; page_words 0 where flash is not written in pages.
    constexpr part(const chip_desc &family, const char *name, uint32_t signature,
                   uint32_t flash_size, uint32_t page_words, uint32_t eeprom_size)
        : row(family) {
        row.name = name;
        // Replaces the family's signature; other_signature is untouched here and stays as the
        // family has it.
        set_signature(row.signature, signature);
        // Flash and EEPROM sizes are in bytes but a flash page is in 16-bit words: ATMega16 with
        // 16384 bytes and 64 words has 128-byte pages, 128 of them.
        row.flash_size = flash_size;
        row.page_words = page_words;
        row.eeprom_size = eeprom_size;
    }
    // A second signature beside the first, as for ATMega103 with 0x1E0101 and 0x1E9701. Like the
    // other calls below, it changes a copy and returns it, so calls chain in a constant
    // expression, and where two set the same field the later one wins.
    constexpr part other_signature(uint32_t signature) const {
        part p = *this;
        set_signature(p.row.other_signature, signature);
        return p;
    }
    // In bytes. Pass 0 to undo the 4 that comes with mega_ext_family, as ATTiny13, ATMega64 and
    // ATMega128 do; parts with larger EEPROM pages pass 8.
    constexpr part eeprom_page(uint32_t bytes) const {
        part p = *this;
        p.row.eeprom_page = bytes;
        return p;
    }
    // Replaces all four times together, in microseconds and in the order of write_times. A part
    // that differs in one must repeat the other three: ATMega48 changes just the third of its
    // family's, 9000 to 45000.
    constexpr part times(write_times t) const {
        part p = *this;
        p.row.times = t;
        return p;
    }
    // What a cell reads as while it is being written, flash first and then EEPROM. Both are
    // replaced, so a part that differs in one passes the family's value for the other, as in
    // busy(ff_00, ff).
    constexpr part busy(busy_reads flash, busy_reads eeprom) const {
        part p = *this;
        p.row.flash_busy = flash;
        p.row.eeprom_busy = eeprom;
        return p;
    }
    // Where the part keeps its RSTDISBL and DWEN fuses, as a fuse byte and a bit number. Both
    // fields are set: leaving out dwen resets it to an empty fuse_bit and does not keep the
    // family's.
    constexpr part guard(fuse_bit rstdisbl, fuse_bit dwen = {}) const {
        part p = *this;
        p.row.rstdisbl = rstdisbl;
        p.row.dwen = dwen;
        return p;
    }
    // Which fuse bytes the part has. The kept bits of a byte outside the set are cleared on
    // conversion to chip_desc, so this call may stand before or after bits().
    constexpr part fuses(fuse_set set) const {
        part p = *this;
        p.row.fuses = set;
        return p;
    }
    // Families made from tiny_family start with true, so a member that does not answer must say
    // rdy_bsy(false), as the PB parts and ATTiny2313 do.
    constexpr part rdy_bsy(bool answers) const {
        part p = *this;
        p.row.rdy_bsy = answers;
        return p;
    }
    // The family rows use byte_polled, page and none. A part given none, like AT90S1200, still has
    // its flash size in the row.
    constexpr part flash(flash_write how) const {
        part p = *this;
        p.row.flash = how;
        return p;
    }
    // Writing and reading the lock bits are described apart because a part may have one without
    // the other: at90s_family writes them in the at90s form and has no_lock for reading.
    constexpr part lock(lock_form write, lock_form read) const {
        part p = *this;
        p.row.lock_write = write;
        p.row.lock_read = read;
        return p;
    }
    // Whether the part echoes during Programming Enable. The base families say true; AT90S1200 is
    // the one row that says false.
    constexpr part echo(bool echoes) const {
        part p = *this;
        p.row.enable_echo = echoes;
        return p;
    }
    // The high and extended fuse bits and the lock bits the silicon keeps.
    constexpr part bits(uint8_t high, uint8_t ext, uint8_t lock) const {
        // All three masks are replaced, so a part that differs in one repeats the others:
        // ATMega324PB narrows nothing but widens the extended mask from 0x07 to 0x0F, and passes
        // 0xFF and 0x3F again. The low mask has no call of its own; it comes from the family.
        part p = *this;
        p.row.high_bits = high;
        p.row.ext_bits = ext;
        p.row.lock_bits = lock;
        return p;
    }
    // The architecture number the GNU AVR tools use, such as 5 for avr5 and 51 for avr51. It does
    // not follow from the flash size here, so a part larger or smaller than its family's usual
    // members has to set it.
    constexpr part arch(uint8_t elf_arch) const {
        part p = *this;
        p.row.elf_arch = elf_arch;
        return p;
    }
    // A fuse byte the part does not have keeps no bits.
    constexpr operator chip_desc() const {
        // The conversion is implicit, which lets a part stand both as an element of rows and as
        // the initializer of a family. It runs after the whole chain of calls and works on a copy,
        // so the masks are settled whatever the order of the calls.
        chip_desc r = row;
        // ATMega161 shows the need: it takes 0xFF for both masks from mega_lh_family, then says
        // fuses(no_fuses), and ends here with both at 0.
        if (r.fuses == no_fuses) r.low_bits = r.high_bits = 0;
        // This covers no_fuses as well as low_high, so a part without fuses ends with all three
        // masks at 0. A part that gains the extended byte over its family must also give its mask
        // through bits().
        if (r.fuses != low_high_ext) r.ext_bits = 0;
        return r;
    }

  private:
    // The array is taken by reference, so the compiler refuses anything but three bytes.
    static constexpr void set_signature(uint8_t (&to)[3], uint32_t signature) {
        // Highest byte first, as the constant is read: 0x1E9403 becomes 0x1E, 0x94, 0x03. Bits
        // above the 24th are dropped.
        to[0] = static_cast<uint8_t>(signature >> 16);
        to[1] = static_cast<uint8_t>(signature >> 8);
        to[2] = static_cast<uint8_t>(signature);
    }
};

// For cells that show one value during a write, the pair holds it twice. Since an erased byte is
// 0xFF too, polling cannot tell a finished 0xFF from a busy cell.
constexpr busy_reads ff{0xFF, 0xFF};
// Parts whose cell being written may also read 0x00; their datasheets' data
// polling answers 0xFF.
constexpr busy_reads ff_00{0xFF, 0x00};

// The families. A part's own figures go with it; where members of a shared
// row differ in a time, the row takes the longest.
// clang-format off
constexpr chip_desc at90s_family = {
    .name = "", .signature = {}, .flash_size = 0, .eeprom_size = 0, .flash = byte_polled,
    .page_words = 0, .fuses = no_fuses, .lock_write = at90s, .lock_read = no_lock,
    .flash_busy = ff, .eeprom_busy = ff, .enable_echo = true,
    // At 2.7 V the AT90S parts take up to 20 ms where 4 ms hold at 5 V.
    .times = {20000, 20000, 20000, 20000}, .lock_bits = 0x03, .elf_arch = 2};
// Byte-mode megas of the first generation: flash writes refused.
constexpr chip_desc mega_byte_family = {
    .name = "", .signature = {}, .flash_size = 0, .eeprom_size = 0, .flash = none,
    .page_words = 0, .fuses = no_fuses, .lock_write = no_lock, .lock_read = no_lock,
    .flash_busy = ff, .eeprom_busy = {0x80, 0x7F}, .enable_echo = true,
    .times = {56000, 9000, 112000, 9000}, .lock_bits = 0x03, .elf_arch = 31};
// Page-mode megas with low and high fuse bytes and byte-written EEPROM.
constexpr chip_desc mega_lh_family = {
    .name = "", .signature = {}, .flash_size = 0, .eeprom_size = 0, .flash = page,
    .page_words = 0, .fuses = low_high, .lock_write = mega, .lock_read = mega,
    .flash_busy = ff, .eeprom_busy = ff, .enable_echo = true,
    .times = {4500, 9000, 9000, 4500},
    .low_bits = 0xFF, .high_bits = 0xFF, .lock_bits = 0x3F, .elf_arch = 5};
// Page-mode parts with an extended fuse byte and EEPROM pages of 4 bytes.
constexpr chip_desc mega_ext_family = {
    .name = "", .signature = {}, .flash_size = 0, .eeprom_size = 0, .flash = page,
    .page_words = 0, .eeprom_page = 4, .fuses = low_high_ext, .lock_write = mega,
    .lock_read = mega, .flash_busy = ff, .eeprom_busy = ff, .enable_echo = true,
    .times = {4500, 9000, 9000, 9000},
    .low_bits = 0xFF, .high_bits = 0xFF, .ext_bits = 0x07, .lock_bits = 0x3F, .elf_arch = 5};
// The RESET pin as I/O (high fuse bit 7) or debugWIRE's (bit 6).
constexpr part debugwire(const char *name, uint32_t signature, uint32_t flash_size,
                         uint32_t page_words, uint32_t eeprom_size) {
    // Returns a part and not a chip_desc, so that a row can go on with further calls that override
    // these: ATTiny441 widens the extended mask to 0xFF and ATTiny167 sets arch 35. The times are
    // still those of mega_ext_family, so each row made with this gives its own. Unlike
    // tiny_family, this does not turn rdy_bsy on.
    return part(mega_ext_family, name, signature, flash_size, page_words, eeprom_size)
        .guard({high, 7}, {high, 6}).bits(0xFF, 0x01, 0x03).arch(25);
}
// The empty name and the zeros only fill the constructor's places; each member's own constructor
// call overwrites them. What passes on to members is the rest: the page mode, EEPROM pages of 4
// bytes and all three fuse bytes from mega_ext_family, plus the calls here.
constexpr chip_desc tiny_family = part(mega_ext_family, "", 0, 0, 0, 0)
    .guard({high, 7}, {high, 6}).times({4500, 4500, 9000, 9000}).rdy_bsy(true)
    .bits(0xFF, 0x01, 0x03).arch(25);
// Built on tiny_family, so the RSTDISBL and DWEN places, the 4-byte EEPROM pages and rdy_bsy come
// from there, and a change to tiny_family reaches these parts too. Arch 4 suits the members with
// up to 8 KiB of flash; those with 16 or 32 KiB call arch(5).
constexpr chip_desc mega48_family = part(tiny_family, "", 0, 0, 0, 0)
    .times({4500, 3600, 9000, 4500}).bits(0xFF, 0x07, 0x3F).arch(4);
// The members with 64 KiB of flash or more have EEPROM pages of 8 bytes and say so themselves; the
// smaller ones keep the 4 of mega_ext_family. No guard is given, so neither RSTDISBL nor DWEN has
// a place in these rows.
constexpr chip_desc mega164_family = part(mega_ext_family, "", 0, 0, 0, 0)
    .times({4500, 9000, 55000, 9000}).rdy_bsy(true);
// USB AVRs: debugWIRE on the small ones (DWEN high bit 7, RSTDISBL bit 6).
constexpr chip_desc usb_family = part(mega_ext_family, "", 0, 0, 0, 0)
    .guard({high, 6}, {high, 7}).bits(0xFF, 0x0F, 0x3F).arch(35);
// The same masks as usb_family, but without its guard and with arch 5 from mega_ext_family instead
// of 35. Keep the two apart: a part put in the wrong one gains or loses its RSTDISBL and DWEN
// places.
constexpr chip_desc usb_jtag_family = part(mega_ext_family, "", 0, 0, 0, 0).bits(0xFF, 0x0F, 0x3F);
// The LCD and 64/100-pin megas keep RSTDISBL in bit 0 of the extended byte.
constexpr chip_desc lcd_family = part(mega_ext_family, "", 0, 0, 0, 0).guard({ext, 0})
    .bits(0xFF, 0x0F, 0x3F);
// The ATmega169 and its kin (329, 649, 3290, 6490): a cell being written may
// read 0x00; the longest of their times.
constexpr chip_desc lcd_169_family = part(lcd_family, "", 0, 0, 0, 0)
    .times({4500, 9000, 9000, 4500}).busy(ff_00, ff_00);
// Only the extended mask differs from mega_ext_family, 0x0F for 0x07. All members set 8-byte
// EEPROM pages, even AT90CAN32, whose 1024 bytes of EEPROM go with 4-byte pages in other families.
constexpr chip_desc can_family = part(mega_ext_family, "", 0, 0, 0, 0).bits(0xFF, 0x0F, 0x3F);
// RSTDISBL and DWEN sit where tiny_family has them, but rdy_bsy is not turned on here. The
// extended mask 0x3F keeps six bits. The 64 KiB members set 8-byte EEPROM pages themselves.
constexpr chip_desc automotive_family = part(mega_ext_family, "", 0, 0, 0, 0)
    .guard({high, 7}, {high, 6}).times({4500, 3600, 9000, 4500}).bits(0xFF, 0x3F, 0x3F);
// The extended mask 0xF7 leaves out bit 3 and keeps the other seven. Arch 4 is for the 8 KiB
// members; the 16 KiB ones call arch(5).
constexpr chip_desc pwm_family = part(mega_ext_family, "", 0, 0, 0, 0)
    .guard({high, 7}, {high, 6}).times({4500, 4500, 9000, 9000}).bits(0xFF, 0xF7, 0x3F).arch(4);

// Every element is converted to chip_desc while compiling, and inline makes the table one object
// however many sources include it. To add a part, choose the family that differs least, then check
// what it brings along: times, busy values, EEPROM page, rdy_bsy, guard, masks and arch.
// Page-written parts with 128 KiB of flash need arch(51) and those with 256 KiB arch(6), which no
// family supplies. A name with slashes is one row for several parts that share a signature.
inline constexpr chip_desc rows[] = {
    part(at90s_family, "AT90S2333", 0x1E9105, 2048, 0, 128).busy(ff, {0x00, 0xFF}),
    part(at90s_family, "AT90S4433", 0x1E9203, 4096, 0, 256).busy(ff, {0x00, 0xFF}),
    part(at90s_family, "AT90S8515", 0x1E9301, 8192, 0, 512).busy({0x7F, 0x7F}, {0x80, 0x7F}),
    part(at90s_family, "AT90S1200", 0x1E9001, 1024, 0, 64).busy(ff, {0x00, 0xFF})
        .flash(none).lock(no_lock, no_lock).echo(false).arch(1),
    part(mega_byte_family, "ATMega103", 0x1E0101, 131072, 0, 4096).other_signature(0x1E9701),
    part(mega_byte_family, "ATMega603", 0x1E0601, 65536, 0, 2048).other_signature(0x1E9601).arch(3),
    part(mega_lh_family, "ATMega16", 0x1E9403, 16384, 64, 512),
    part(mega_lh_family, "ATMega8", 0x1E9307, 8192, 32, 512).guard({high, 7}).arch(4),
    part(tiny_family, "ATTiny13", 0x1E9007, 1024, 16, 64).eeprom_page(0).fuses(low_high)
        .guard({high, 0}, {high, 3}).times({4500, 4000, 9000, 4500}).bits(0x1F, 0x00, 0x03),
    part(tiny_family, "ATTiny25", 0x1E9108, 2048, 16, 128),
    part(tiny_family, "ATTiny45", 0x1E9206, 4096, 32, 256),
    part(tiny_family, "ATTiny85", 0x1E930B, 8192, 32, 512),
    part(tiny_family, "ATTiny24", 0x1E910B, 2048, 16, 128),
    part(tiny_family, "ATTiny44", 0x1E9207, 4096, 32, 256),
    part(tiny_family, "ATTiny84", 0x1E930C, 8192, 32, 512),
    part(tiny_family, "ATTiny2313", 0x1E910A, 2048, 16, 128).guard({high, 0}, {high, 7})
        .rdy_bsy(false),
    part(tiny_family, "ATTiny4313", 0x1E920D, 4096, 32, 256).guard({high, 0}, {high, 7}),
    part(mega48_family, "ATMega48", 0x1E9205, 4096, 32, 256).times({4500, 3600, 45000, 4500})
        .bits(0xFF, 0x01, 0x03),
    part(mega48_family, "ATMega48P", 0x1E920A, 4096, 32, 256).times({4500, 3600, 45000, 4500})
        .bits(0xFF, 0x01, 0x03),
    part(mega48_family, "ATMega48PB", 0x1E9210, 4096, 32, 256).times({4500, 3600, 10500, 4500})
        .rdy_bsy(false).bits(0xFF, 0x01, 0x03),
    part(mega48_family, "ATMega88", 0x1E930A, 8192, 32, 512),
    part(mega48_family, "ATMega88P", 0x1E930F, 8192, 32, 512).times({4500, 3600, 10500, 4500}),
    part(mega48_family, "ATMega88PB", 0x1E9316, 8192, 32, 512).times({4500, 3600, 10500, 4500})
        .rdy_bsy(false),
    part(mega48_family, "ATMega168", 0x1E9406, 16384, 64, 512).arch(5),
    part(mega48_family, "ATMega168P", 0x1E940B, 16384, 64, 512).times({4500, 3600, 10500, 4500})
        .arch(5),
    part(mega48_family, "ATMega168PB", 0x1E9415, 16384, 64, 512)
        .times({4500, 3600, 10500, 4500}).rdy_bsy(false).arch(5),
    part(mega48_family, "ATMega328", 0x1E9514, 32768, 64, 1024).arch(5),
    part(mega48_family, "ATMega328P", 0x1E950F, 32768, 64, 1024).arch(5),
    part(mega48_family, "ATMega328PB", 0x1E9516, 32768, 64, 1024)
        .times({4500, 3600, 10500, 4500}).rdy_bsy(false).bits(0xFF, 0x0F, 0x3F).arch(5),
    part(mega_lh_family, "ATMega32", 0x1E9502, 32768, 64, 1024),
    part(mega_lh_family, "ATMega8515", 0x1E9306, 8192, 32, 512).arch(4),
    part(mega_lh_family, "ATMega8535", 0x1E9308, 8192, 32, 512).arch(4),
    part(mega_ext_family, "ATMega162", 0x1E9404, 16384, 64, 512).times({4500, 9000, 9000, 16000})
        .bits(0xFF, 0x1E, 0x3F),
    part(mega_ext_family, "ATMega64", 0x1E9602, 65536, 128, 2048).eeprom_page(0)
        .times({4500, 9000, 9000, 4500}).bits(0xFF, 0x03, 0x3F),
    // The ATMega128A's longer times.
    part(mega_ext_family, "ATMega128", 0x1E9702, 131072, 128, 4096).eeprom_page(0)
        .times({5000, 10000, 10000, 4500}).bits(0xFF, 0x03, 0x3F).arch(51),
    part(mega164_family, "ATMega164P", 0x1E940A, 16384, 64, 512),
    part(mega164_family, "ATMega324P", 0x1E9508, 32768, 64, 1024),
    part(mega164_family, "ATMega324PA", 0x1E9511, 32768, 64, 1024),
    part(mega164_family, "ATMega324PB", 0x1E9517, 32768, 64, 1024).rdy_bsy(false)
        .bits(0xFF, 0x0F, 0x3F),
    part(mega164_family, "ATMega644P", 0x1E960A, 65536, 128, 2048).eeprom_page(8),
    part(mega164_family, "ATMega1284P", 0x1E9705, 131072, 128, 4096).eeprom_page(8).arch(51),
    part(mega164_family, "ATMega1284", 0x1E9706, 131072, 128, 4096).eeprom_page(8).arch(51),
    part(mega_ext_family, "ATMega640", 0x1E9608, 65536, 128, 4096).eeprom_page(8).rdy_bsy(true),
    part(mega_ext_family, "ATMega1280", 0x1E9703, 131072, 128, 4096).eeprom_page(8).rdy_bsy(true)
        .arch(51),
    part(mega_ext_family, "ATMega2560", 0x1E9801, 262144, 128, 4096).eeprom_page(8).rdy_bsy(true)
        .arch(6),

    // USB AVRs.
    part(usb_family, "ATMega8U2", 0x1E9389, 8192, 64, 512),
    part(usb_family, "ATMega16U2", 0x1E9489, 16384, 64, 512),
    part(usb_family, "ATMega32U2", 0x1E958A, 32768, 64, 1024),
    part(usb_family, "AT90USB82", 0x1E9382, 8192, 64, 512),
    part(usb_family, "AT90USB162", 0x1E9482, 16384, 64, 512),
    part(usb_jtag_family, "ATMega16U4", 0x1E9488, 16384, 64, 512),
    part(usb_jtag_family, "ATMega32U4", 0x1E9587, 32768, 64, 1024),
    part(usb_jtag_family, "AT90USB646/647", 0x1E9682, 65536, 128, 2048).eeprom_page(8),
    part(usb_jtag_family, "AT90USB1286/1287", 0x1E9782, 131072, 128, 4096).eeprom_page(8).arch(51),

    // tinyAVR.
    part(mega_lh_family, "ATTiny26", 0x1E9109, 2048, 16, 128).guard({high, 4})
        .times({4500, 9000, 9000, 9000}).busy(ff_00, ff).bits(0x1F, 0x00, 0x03).arch(2),
    part(tiny_family, "ATTiny261/261A", 0x1E910C, 2048, 16, 128).times({4500, 4000, 4000, 4500})
        .rdy_bsy(false),
    part(tiny_family, "ATTiny461/461A", 0x1E9208, 4096, 32, 256).times({4500, 4000, 4000, 4500})
        .rdy_bsy(false),
    part(tiny_family, "ATTiny861/861A", 0x1E930D, 8192, 32, 512).times({4500, 4000, 4000, 4500})
        .rdy_bsy(false),
    debugwire("ATTiny48", 0x1E9209, 4096, 32, 64).times({4500, 3600, 15000, 4500}),
    debugwire("ATTiny88", 0x1E9311, 8192, 32, 64).times({4500, 3600, 9000, 4500}),
    debugwire("ATTiny87", 0x1E9387, 8192, 64, 512).times({4500, 4500, 15000, 9000}),
    debugwire("ATTiny167", 0x1E9487, 16384, 64, 512).times({4500, 4500, 15000, 9000}).arch(35),
    debugwire("ATTiny441", 0x1E9215, 4096, 8, 256).times({4500, 4500, 4500, 9000})
        .bits(0xFF, 0xFF, 0x03),
    debugwire("ATTiny841", 0x1E9315, 8192, 8, 512).times({4500, 4500, 4500, 9000})
        .bits(0xFF, 0xFF, 0x03),
    debugwire("ATTiny1634/1634R", 0x1E9412, 16384, 16, 256).times({4500, 3600, 9000, 4500})
        .bits(0xFF, 0x1F, 0x03).arch(35),
    // A 1 ms erase, as one source gives it, is shorter than any sibling's.
    debugwire("ATTiny43U", 0x1E920C, 4096, 32, 64).times({4500, 4500, 9000, 4500}),
    debugwire("ATTiny828", 0x1E9314, 8192, 32, 256).times({4500, 3600, 15000, 4500}),

    // LCD and 64/100-pin megaAVR.
    part(lcd_family, "ATMega165/165P/165PA", 0x1E9407, 16384, 64, 512)
        .times({4500, 9000, 9000, 4500}),
    part(lcd_family, "ATMega165A", 0x1E9410, 16384, 64, 512).times({4500, 3600, 9000, 4500}),
    part(lcd_169_family, "ATMega169/169P/169PA", 0x1E9405, 16384, 64, 512),
    part(lcd_169_family, "ATMega169A", 0x1E9411, 16384, 64, 512),
    part(lcd_family, "ATMega325/325A", 0x1E9505, 32768, 64, 1024),
    part(lcd_family, "ATMega325P/325PA", 0x1E950D, 32768, 64, 1024),
    part(lcd_169_family, "ATMega329/329A", 0x1E9503, 32768, 64, 1024),
    part(lcd_169_family, "ATMega329P/329PA", 0x1E950B, 32768, 64, 1024),
    part(lcd_family, "ATMega645/645A", 0x1E9605, 65536, 128, 2048).eeprom_page(8),
    part(lcd_family, "ATMega645P", 0x1E960D, 65536, 128, 2048).eeprom_page(8),
    part(lcd_169_family, "ATMega649/649A", 0x1E9603, 65536, 128, 2048).eeprom_page(8),
    part(lcd_169_family, "ATMega649P", 0x1E960B, 65536, 128, 2048).eeprom_page(8),
    part(lcd_family, "ATMega3250/3250A", 0x1E9506, 32768, 64, 1024),
    part(lcd_family, "ATMega3250P/3250PA", 0x1E950E, 32768, 64, 1024),
    part(lcd_169_family, "ATMega3290/3290A", 0x1E9504, 32768, 64, 1024),
    part(lcd_169_family, "ATMega3290P/3290PA", 0x1E950C, 32768, 64, 1024),
    part(lcd_family, "ATMega6450/6450A", 0x1E9606, 65536, 128, 2048).eeprom_page(8),
    part(lcd_family, "ATMega6450P", 0x1E960E, 65536, 128, 2048).eeprom_page(8),
    part(lcd_169_family, "ATMega6490/6490A", 0x1E9604, 65536, 128, 2048).eeprom_page(8),
    part(lcd_169_family, "ATMega6490P", 0x1E960C, 65536, 128, 2048).eeprom_page(8),

    // Other megaAVR.
    part(mega164_family, "ATMega164A", 0x1E940F, 16384, 64, 512),
    part(mega164_family, "ATMega324A", 0x1E9515, 32768, 64, 1024),
    part(mega164_family, "ATMega644/644A", 0x1E9609, 65536, 128, 2048).eeprom_page(8),
    part(mega_ext_family, "ATMega1281", 0x1E9704, 131072, 128, 4096).eeprom_page(8).rdy_bsy(true)
        .arch(51),
    part(mega_ext_family, "ATMega2561", 0x1E9802, 262144, 128, 4096).eeprom_page(8).rdy_bsy(true)
        .arch(6),

    // Automotive, CAN and PWM.
    part(automotive_family, "ATMega16M1", 0x1E9484, 16384, 64, 512),
    part(automotive_family, "ATMega32M1", 0x1E9584, 32768, 64, 1024),
    part(automotive_family, "ATMega64M1", 0x1E9684, 65536, 128, 2048).eeprom_page(8),
    part(automotive_family, "ATMega32C1", 0x1E9586, 32768, 64, 1024),
    part(automotive_family, "ATMega64C1", 0x1E9686, 65536, 128, 2048).eeprom_page(8),
    part(can_family, "AT90CAN32", 0x1E9581, 32768, 128, 1024).eeprom_page(8),
    part(can_family, "AT90CAN64", 0x1E9681, 65536, 128, 2048).eeprom_page(8),
    part(can_family, "AT90CAN128", 0x1E9781, 131072, 128, 4096).eeprom_page(8).arch(51),
    part(pwm_family, "AT90PWM1/2B/3B", 0x1E9383, 8192, 32, 512).busy(ff_00, ff_00),
    part(pwm_family, "AT90PWM2/3", 0x1E9381, 8192, 32, 512),
    part(pwm_family, "AT90PWM216/316", 0x1E9483, 16384, 64, 512).arch(5),
    part(pwm_family, "AT90PWM81", 0x1E9388, 8192, 32, 512).times({4500, 3600, 9000, 4500}),
    part(pwm_family, "AT90PWM161", 0x1E948B, 16384, 64, 512).times({4500, 3600, 9000, 4500})
        .arch(5),

    // Older classic parts.
    part(at90s_family, "AT90S2313", 0x1E9101, 2048, 0, 128).busy({0x7F, 0x7F}, {0x80, 0x7F})
        .times({9000, 9000, 20000, 20000}),
    part(at90s_family, "AT90S2323", 0x1E9102, 2048, 0, 128).busy(ff, {0x00, 0xFF})
        .times({20000, 20000, 18000, 20000}),
    part(at90s_family, "AT90S2343", 0x1E9103, 2048, 0, 128).busy(ff, {0x00, 0xFF})
        .times({20000, 20000, 18000, 20000}),
    part(at90s_family, "AT90S4414", 0x1E9201, 4096, 0, 256).busy({0x7F, 0x7F}, {0x80, 0x7F}),
    part(at90s_family, "AT90S4434", 0x1E9202, 4096, 0, 256).busy(ff, {0x00, 0xFF}),
    part(at90s_family, "AT90S8535", 0x1E9303, 8192, 0, 512).busy(ff, {0x00, 0xFF}),
    part(at90s_family, "ATTiny12", 0x1E9005, 1024, 0, 64).busy(ff_00, ff)
        .times({20000, 20000, 20000, 9000}).arch(1),
    part(at90s_family, "ATTiny15", 0x1E9006, 1024, 0, 64).busy(ff_00, ff)
        .times({4100, 8200, 8200, 9000}).arch(1),
    part(at90s_family, "ATTiny22", 0x1E9106, 2048, 0, 128).busy(ff, {0x00, 0xFF})
        .times({20000, 20000, 18000, 20000}),
    part(mega_lh_family, "ATMega161", 0x1E9401, 16384, 64, 512).fuses(no_fuses)
        .times({14000, 3400, 28000, 2000}).arch(5),
    part(mega_lh_family, "ATMega163", 0x1E9402, 16384, 64, 512).times({16000, 4000, 32000, 2000})
        .bits(0x07, 0x00, 0x3F),
};
// clang-format on

} // namespace catalogue
