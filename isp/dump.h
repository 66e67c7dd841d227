// The file a read-out writes: a new file beside the one named, put in its
// place only when the read-out completed, so that no file looks whole that is
// not and no earlier file is lost to a read-out that failed; and the reads
// that fill it, checked twice on a noisy cable.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

struct run_state;

class dump_file {
  public:
    // Creates the file for raw bytes; check open(). A path that names a
    // device or a pipe (or a link into /dev or /proc) is written in place.
    dump_file(run_state &run, const char *path);
    // Unless complete() succeeded, removes the new file, leaving the line
    // that says so in run.dump_note.
    ~dump_file();
    dump_file(const dump_file &) = delete;
    dump_file &operator=(const dump_file &) = delete;

    bool open() const { return f_ != nullptr; }
    FILE *stream() const { return f_; }
    // Closes it and puts it in place (a symbolic link's target is replaced);
    // throws "OPERATION: Err writing out_file: PATH" when what was written
    // did not all reach the file.
    void complete(const char *operation);
    // The run ends: "OPERATION: Err writing out_file: PATH", status 1.
    [[noreturn]] void failed(const char *operation);

  private:
    run_state &run_;
    std::string path_;
    // The file the read-out replaces, the link named followed, and the new
    // file beside it; both empty when written in place.
    std::string target_, temp_;
    // A file stood under the name before.
    bool had_file_ = false;
    FILE *f_ = nullptr;
    bool created_ = false;
    bool complete_ = false;
};

// The block a checked read-out reads at a time: a flash page of the larger
// parts; the cost of a re-read after a disagreement.
constexpr uint32_t read_block_bytes = 256;

// The bytes of a read-out, one by one. With run.read_twice each block of
// `block` bytes is read whole and again until two reads in a row agree: no
// echo covers the data byte of a read, so a bit flipped on the cable would
// otherwise land in the file. Without it, each byte is read once as asked for.
class checked_reads {
  public:
    using read_one = int (*)(run_state &, uint32_t);
    checked_reads(run_state &run, read_one read, uint32_t size, uint32_t block,
                  const char *operation);
    // Throws "OPERATION: bytes 0xFROM-0xTO read differently N times running;
    // the cable is noisy or loose" when no two reads of the block agree.
    int at(uint32_t addr);

  private:
    void fill(uint32_t base);
    run_state &run_;
    read_one read_;
    uint32_t size_, block_;
    const char *operation_;
    std::vector<int> bytes_, again_;
    uint32_t base_ = UINT32_MAX;
};
