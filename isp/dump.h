// The file a read-out writes: removed again unless the read-out completed, so
// that no file looks whole that is not.
#pragma once
#include <cstdio>
#include <string>

struct run_state;

class dump_file {
  public:
    // Creates the file for raw bytes; check open().
    dump_file(run_state &run, const char *path);
    // Removes the file unless complete() succeeded, leaving the line that
    // says so in run.dump_note.
    ~dump_file();
    dump_file(const dump_file &) = delete;
    dump_file &operator=(const dump_file &) = delete;

    bool open() const { return f_ != nullptr; }
    FILE *stream() const { return f_; }
    // Closes it; throws "OPERATION: Err writing out_file: PATH" when what was
    // written did not all reach the file.
    void complete(const char *operation);
    // The run ends: "OPERATION: Err writing out_file: PATH", status 1.
    [[noreturn]] void failed(const char *operation);

  private:
    run_state &run_;
    std::string path_;
    FILE *f_;
    bool created_;
    bool complete_ = false;
};
