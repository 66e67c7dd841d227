// Image files: the reader that turns an Intel HEX or ATMEL (.a90) file into a
// stream of (byte address, byte value) pairs, and the writer of ATMEL lines.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int ATMEL = 1;
constexpr int HEX = 2;

class image_file {
  public:
    // Prints the file type found in the name and opens the file; ends the
    // process with status 1 when it cannot be opened.
    explicit image_file(const std::string &path);
    ~image_file();
    image_file(const image_file &) = delete;
    image_file &operator=(const image_file &) = delete;

    // -1 with the next pair; 0 at the end of the stream, leaving addr and
    // byte as they were. The end is final.
    int next_byte(uint32_t &addr, int &byte);
    // After the end: true when the stream ended at a refused or malformed
    // record rather than at the end of the file or an end record.
    bool refused() const { return refused_; }
    int file_type() const { return file_type_; }

  private:
    bool read_line();
    bool next_word();
    bool next_record();
    bool data_complete(uint32_t length);
    bool refuse(const char *what);
    bool refuse();
    bool finish();

    std::string path_;
    std::string ext_;
    FILE *fp_ = nullptr;
    int file_type_ = ATMEL;
    int32_t bytes_left_ = 0;
    uint32_t addr_ = 0; // ATMEL: the current line's even address; HEX: the next byte's
    uint32_t word_ = 0;
    std::string line_;
    size_t data_pos_ = 0; // HEX: where the next data byte's digits begin in line_
    long line_number_ = 0;
    bool ended_ = false;
    bool refused_ = false;
};

// Accepts one flash byte for an ATMEL file open for writing in binary mode;
// each completed word becomes one line ending in CR LF on every platform.
// -1 when accepted, 1 when an odd address does not follow the even one,
// 0 when writing the line failed.
int put_image_byte(FILE *out, uint32_t addr, int value, int file_type);
