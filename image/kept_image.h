// An image read through once and kept, so that the check before the first
// command and the command that programs it see the same bytes, also from a
// pipe that can be read only once.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "image/image_file.h"

struct kept_image {
    // Bytes at consecutive addresses, and the reader's note printed before them.
    struct piece {
        std::string note;
        uint32_t addr = 0;
        uint32_t first = 0; // index of the first byte in `bytes`
        uint32_t count = 0;
    };
    std::string path;
    image_format format = image_format::hex;
    std::vector<piece> pieces;
    std::vector<uint8_t> bytes;
    // The first address at or beyond the target memory that the image gives
    // data for; `beyond_given` false when there is none.
    uint32_t beyond = 0;
    bool beyond_given = false;
    // avr-objcopy's combined HEX: how many bytes of the other memory, and of
    // fuse, lock and signature data, the image also holds, which this
    // memory's command leaves out.
    uint32_t left_out = 0, left_other = 0;
    bool end_record = true; // HEX: the end-of-file record was there
    std::string elf_device; // ELF: the device it was built for, "" unknown
    uint32_t elf_arch = 0;  // ELF: the e_flags architecture, 0 for other formats

    bool empty() const { return bytes.empty(); }
};

// Reads the image at `path` through for `target` and keeps it; "" when it
// is sound as a file, else the one line to print. Whether it fits the part
// is the caller's to judge from what was kept.
std::string keep_image(const std::string &path, image_target target, kept_image &kept);
