// The progress line: while a command runs longer than about a second, the
// memory, bytes done of bytes to do, percent and time left on standard error,
// redrawn in place; at the end of such a run one line with the elapsed time.
// Only on a terminal, and never on standard output, whose bytes stay as they are.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

struct port;

class progress_line {
  public:
    // Shown on `err` when `on`; `out_shared` when standard output goes to the
    // same screen, so the line is taken away before anything is printed there.
    void enable(FILE *err, bool on, bool out_shared);
    // The run starts now on the port's clock.
    void start_run(port &p);
    // A command begins that does `total` bytes of `memory` ("flash", "EEPROM").
    void start(port &p, const char *memory, uint32_t total);
    // `done` of the command's bytes are done; draws once the command has run
    // about a second, at most every so often.
    void advance(port &p, uint32_t done);
    // Takes the line away before standard output prints on the same screen;
    // the next advance draws it again.
    void hide();
    // The command is over: the line goes.
    void end();
    // The run is over: the elapsed-time line, when a progress line was shown.
    void end_run(port &p);

  private:
    void draw(const std::string &text);
    void erase();

    FILE *err_ = nullptr;
    bool out_shared_ = false;
    const char *memory_ = nullptr;
    uint32_t total_ = 0;
    uint64_t run_start_ = 0, start_ = 0, drawn_at_ = 0;
    size_t drawn_ = 0; // characters on the screen now; 0 when hidden
    bool shown_ = false;
};

// "." on standard output as progress, seen at once, with the line out of its way.
void print_dot(progress_line &progress);
// A duration for a person: "4.8 s", "1 min 12 s".
std::string duration_text(uint64_t ns, bool tenths);
