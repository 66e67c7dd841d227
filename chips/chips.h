// The chip types the programmer knows, as rows of named capabilities, and
// detection by signature.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

// How the flash is programmed.
enum class flash_write : uint8_t {
    none,        // refused at the first byte
    byte_polled, // Write Program Memory per byte, polled until it reads back
    page,        // Load Program Memory Page per word, then Write Program Memory Page
};

// Which fuse bytes the serial instructions reach.
enum class fuse_set : uint8_t {
    no_fuses,
    low_high,     // even numbers the low byte, odd the high byte
    low_high_ext, // 2 the extended byte; every other number as low_high
};

// One fuse byte, as the serial instructions name them.
enum class fuse_byte : uint8_t { absent, low, high, ext };

// A fuse bit by byte and position (0 the least significant).
struct fuse_bit {
    fuse_byte byte = fuse_byte::absent;
    uint8_t bit = 0;
};

// The form of a lock byte instruction.
enum class lock_form : uint8_t {
    no_lock,
    at90s, // write: AC, E0 | bits 2..1 from the value's bits 1..0, 00, 00
    mega,  // write: AC, E0, 00, C0 | the value's bits 5..0; read: 58 00 00 00
};

// The datasheet's minimum waits before the next location, in microseconds.
struct write_times {
    uint32_t flash_us, eeprom_us, erase_us, fuse_us;
};

// The two values a cell being written reads as: one while it is erased, one
// while it is programmed (the same twice where the part answers one). Reading
// back a byte equal to either cannot tell the write's end.
struct busy_reads {
    uint8_t first, second;
    constexpr bool cannot_poll(int value) const { return value == first || value == second; }
};

struct chip_desc {
    // One part, or parts that share a signature: "ATMega169/169P/169PA", each
    // member after the first named by what replaces the first's model number.
    const char *name;
    uint8_t signature[3];
    // A second signature the part is found by (the ATMega103's first samples
    // read another than production parts); 0 0 0: none.
    uint8_t other_signature[3] = {};
    uint32_t flash_size;  // bytes
    uint32_t eeprom_size; // bytes
    flash_write flash;
    uint32_t page_words; // flash page in 16-bit words; 0 unless flash is page
    // EEPROM page of Load/Write EEPROM Memory Page, in bytes; 0: byte writes.
    uint32_t eeprom_page = 0;
    fuse_set fuses;
    // Programmed, these give the RESET pin another use and so end serial
    // programming: RESET becomes I/O, or debugWIRE takes it.
    fuse_bit rstdisbl{}, dwen{};
    lock_form lock_write, lock_read;
    // What a read of a flash or EEPROM cell being written answers until the
    // write is done; a byte equal to either cannot be polled.
    busy_reads flash_busy, eeprom_busy;
    // The part echoes 0x53 during Programming Enable. One that does not is
    // found in programming mode by its signature.
    bool enable_echo;
    write_times times;
    // The part answers Poll RDY/BSY (F0 00 00 00), so a wait for a write can
    // end when it says ready.
    bool rdy_bsy = false;
    // The fuse and lock bits the part implements, which a write is read back
    // for; the others read 1. 0 for a byte the part does not have.
    uint8_t low_bits = 0, high_bits = 0, ext_bits = 0, lock_bits = 0;
    // The architecture avr-gcc records in an ELF built for the part (e_flags).
    uint8_t elf_arch = 0;
};

std::span<const chip_desc> chip_table();

// Above 64 K words of flash the word address needs a third byte, sent with
// Load Extended Address Byte.
constexpr bool extended_address(const chip_desc &part) {
    return part.flash_size > 131072;
}

// The first row with this signature, or nullptr.
const chip_desc *find_chip(const uint8_t signature[3]);
// Case-insensitive (a to z) whole-name match against every member name of the
// table, or nullptr.
const chip_desc *find_chip(const char *name);
// The names a row's name lists: "ATMega169/169P" gives ATMega169, ATMega169P.
std::vector<std::string> member_names(const chip_desc &part);
