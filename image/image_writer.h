// The writers of read-outs: ATMEL (.a90) lines, Intel HEX records and raw
// bytes, so that every read-out can be written back as it is.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "image/image_file.h"

// What a read-out into `path` is written as, as the reader takes it back:
// Intel HEX for a name ending in .hex, raw bytes for .bin, ATMEL lines for
// .a90 (in any case), else `otherwise`.
image_format read_out_format(const std::string &path, image_format otherwise);

class image_writer {
  public:
    // ATMEL lines.
    image_writer() = default;
    // hex, atmel or raw.
    explicit image_writer(image_format format) : format_(format) {}

    // Accepts one byte for a file open for writing in binary mode, the bytes
    // in ascending addresses. ATMEL: each completed word becomes one line
    // ending in CR LF on every platform. HEX: records of up to 16 bytes, CR LF,
    // with an extended linear address record where the upper 16 bits change.
    // -1 when accepted, 1 when an odd address does not follow the even one
    // (ATMEL), 0 when writing failed.
    int put(FILE *out, uint32_t addr, int value);
    // Writes what is pending and, for HEX, the end-of-file record; false when
    // writing failed.
    bool finish(FILE *out);

  private:
    bool hex_record(FILE *out, uint8_t type, uint16_t addr, const uint8_t *data, unsigned size);
    bool flush_hex(FILE *out);

    image_format format_ = image_format::atmel;
    // ATMEL: the word in progress.
    int low_ = 0;
    uint32_t addr_ = 0;
    // HEX: the record in progress, from `start_`, and the upper address bits
    // last announced (none yet: above any 16-bit value).
    uint8_t record_[16] = {};
    unsigned count_ = 0;
    uint32_t start_ = 0;
    uint32_t upper_ = 0x10000;
};
