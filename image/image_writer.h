// The writer of ATMEL (.a90) lines that the flash read-out uses.
#pragma once
#include <cstdint>
#include <cstdio>

class image_writer {
  public:
    // Accepts one flash byte for a file open for writing in binary mode; each
    // completed word becomes one line ending in CR LF on every platform.
    // -1 when accepted, 1 when an odd address does not follow the even one,
    // 0 when writing the line failed.
    int put(FILE *out, uint32_t addr, int value);

  private:
    // The word in progress.
    int low_ = 0;
    uint32_t addr_ = 0;
};
