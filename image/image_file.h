// Image files: the reader that turns an Intel HEX, ATMEL (.a90), raw (.bin) or
// avr-gcc ELF file into a stream of (byte address, byte value) pairs.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

enum class image_format { hex, atmel, elf, raw };

// What follows the last dot of the file's own name, in lower case; "" when
// the name has no dot.
std::string name_extension(const std::string &path);

// The "Filetype ...\n" line a programming command prints for the format.
const char *format_line(image_format format);

// The memory an image is read for: extended addresses are followed as far as
// it reaches, and an EEPROM image may sit at avr-gcc's EEPROM address.
struct image_target {
    uint32_t size; // bytes
    bool eeprom;
};

enum class image_event { pair, note, end, refused };

// Where avr-gcc placed a HEX file's pair: in the memory read for, in its
// EEPROM space (0x810000 on), or among the fuse, lock and signature bytes
// (0x820000 on) that follow a combined HEX's memories.
enum class avr_space : uint8_t { memory, eeprom, other };

// One step of the stream. A note's text is printed and the stream goes on; a
// refusal's text (possibly empty) is printed and the stream is over.
struct image_item {
    image_event event = image_event::end;
    uint32_t addr = 0;
    uint8_t value = 0;
    // For a pair outside `memory`, its address is taken from its space.
    avr_space space = avr_space::memory;
    std::string text;
};

class image_reader {
  public:
    image_reader(std::string path, image_target target);
    ~image_reader();
    image_reader(const image_reader &) = delete;
    image_reader &operator=(const image_reader &) = delete;

    // "" once the file is open, else the line saying it cannot be opened.
    std::string open();
    // From the name (last dot of the file's own name, in any case: a90 ATMEL,
    // bin raw bytes from address 0), or ELF when a file not named raw starts
    // with the ELF magic.
    image_format format() const { return format_; }
    // Pairs and notes in file order (ELF: its segments in address order), then
    // the end or a refusal; after that the same event again, without text.
    image_item next();
    // After a refusal: the one line naming the file, the place and the fault.
    const std::string &fault() const { return fault_; }
    // The end-of-file record was read, or the format has none.
    bool end_record() const { return format_ != image_format::hex || end_record_; }
    // ELF, once its first pair or end was handed out: the device avr-gcc
    // built it for ("" when the file does not say) and the e_flags architecture.
    const std::string &elf_device() const { return elf_device_; }
    uint32_t elf_arch() const { return elf_arch_; }

  private:
    struct segment {
        uint32_t addr; // where its first byte goes in the target memory
        uint32_t offset;
        uint32_t size;
        unsigned number; // its program header's index
    };
    enum class line_status { line, end, too_long, error };

    bool fill();
    line_status read_line();
    image_item next_line();
    image_item hex_record();
    image_item atmel_word();
    image_item elf_byte();
    image_item raw_byte();
    bool elf_segments();
    void elf_device_note(const unsigned char *header, uint64_t file_size);
    bool elf_read(uint32_t offset, unsigned char *to, uint32_t size);
    image_item refuse_line(const std::string &what);
    image_item refuse(const std::string &text, const std::string &fault);
    image_item note(const char *text);
    image_item finish();

    std::string path_;
    image_target target_;
    image_format format_;
    FILE *fp_ = nullptr;

    std::vector<char> buf_;
    size_t buf_pos_ = 0, buf_len_ = 0;
    bool eof_ = false, skip_lf_ = false;
    int read_errno_ = 0;
    std::vector<char> line_;
    size_t line_len_ = 0;
    long line_number_ = 0;

    uint8_t data_[255] = {};
    uint32_t data_count_ = 0, data_pos_ = 0;
    uint32_t data_addr_ = 0;              // address of data_[0]
    uint32_t base_ = 0;                   // HEX: from the last extended address record
    avr_space space_ = avr_space::memory; // HEX: where base_ lies
    bool data_seen_ = false;              // a pair was handed out
    bool end_record_ = false;
    std::string elf_device_;
    uint32_t elf_arch_ = 0;

    std::vector<segment> segments_;
    size_t segment_ = 0;
    uint32_t segment_pos_ = 0;
    bool elf_started_ = false;

    uint32_t raw_addr_ = 0; // raw: the address of the next byte

    image_item pending_; // a refusal that follows a note
    bool has_pending_ = false;
    bool over_ = false;
    image_event final_ = image_event::end;
    std::string fault_;
};

// Reads the whole image through for `target`: "" when it is sound, else the
// one line to print.
std::string check_image(const std::string &path, image_target target);
