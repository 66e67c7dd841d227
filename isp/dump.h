// The file a read-out writes: a new file beside the one named, put in its
// place only when the read-out completed, so that no file looks whole that is
// not and no earlier file is lost to a read-out that failed.
#pragma once
#include <cstdio>
#include <string>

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
