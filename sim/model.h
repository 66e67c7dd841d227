// The simulated chip models: signature, memory sizes, instruction set and the
// self-timed write durations of each part, as its datasheet gives them.
#pragma once
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace sim {

// Which serial instruction set a part decodes.
enum class iset : uint8_t {
    at90s,       // AT90S1200/8515: byte-mode flash, lock write only, no fuses
    at90s_fuses, // AT90S2333/4433: as at90s plus fuse write and fuse/lock read
    mega_byte,   // ATmega103/603: byte-mode flash, one fuse byte, lock read
    mega_page,   // ATmega and ATtiny: page-mode flash, low and high fuse bytes
};

// A fuse bit: which byte (0 none, 1 low, 2 high, 3 extended) and its mask.
struct fuse_bit {
    uint8_t fuse = 0;
    uint8_t mask = 0;
};

// What a read answers while a write runs: the first value while the cell is
// erased, the second while it is programmed, each for half the write time.
struct poll_values {
    uint8_t erasing, writing;
};

struct model {
    std::string_view name;
    uint8_t signature[3];
    uint32_t flash_bytes;
    uint32_t eeprom_bytes;
    uint16_t page_words;     // 0: flash is written a byte at a time
    uint8_t eeprom_page = 0; // bytes of Load/Write EEPROM Memory Page; 0: byte writes only
    iset set;
    uint8_t fuse_low, fuse_high, fuse_ext; // factory values
    uint8_t high_used;                     // implemented high fuse bits, others read 1
    uint8_t ext_used = 0;                  // implemented extended fuse bits; 0: no such byte
    uint8_t lock_used;                     // implemented lock bits, others read 1
    poll_values flash_poll;                // reads of flash and signature while a write runs
    poll_values eeprom_poll;               // reads of EEPROM while a write runs
    bool rdy_bsy = false;                  // decodes Poll RDY/BSY (F0 00 00 00)
    bool ext_addr = false; // decodes Load Extended Address Byte: flash above 64 K words
    uint32_t flash_us, eeprom_us, erase_us, fuse_us;
    fuse_bit eesave; // programmed: chip erase keeps the EEPROM
    fuse_bit spien;  // cannot be unprogrammed in serial mode
    // Programmed, these give the RESET pin another use: a RESET pulse no
    // longer enters serial programming.
    fuse_bit rstdisbl{}, dwen{};
    bool silent_enable = false;   // drives MISO only once Programming Enable has arrived
    bool hides_signature = false; // with both lock bits programmed reads 00 01 02
};

// Every named part, without the unknown one.
std::span<const model> all_models();
// Case-insensitive; nullptr for an unknown name.
const model *find_model(std::string_view name);
// Every name find_model knows, in table order, UNKNOWN last.
std::vector<std::string_view> model_names();
// The model whose signature is 1E 55 AA, geometry and instructions as ATMEGA16.
const model &unknown_model();
const model &default_model(); // ATMEGA16

} // namespace sim
