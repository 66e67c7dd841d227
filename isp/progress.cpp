// The progress line on standard error and the elapsed time at the end of a run.
#include "isp/progress.h"

#include "port/lines.h"

namespace {
// Shown only once a command runs this long, so quick commands print nothing.
constexpr uint64_t show_after_ns = 1000000000;
// Redrawn at most this often, so a terminal is not flooded.
constexpr uint64_t redraw_ns = 200000000;
} // namespace

std::string duration_text(uint64_t ns, bool tenths) {
    char text[40];
    const uint64_t tenth = (ns + 50000000) / 100000000;
    if (tenth < 600 && tenths)
        snprintf(text, sizeof text, "%u.%u s", static_cast<unsigned>(tenth / 10),
                 static_cast<unsigned>(tenth % 10));
    else if (tenth < 600)
        snprintf(text, sizeof text, "%u s", static_cast<unsigned>((tenth + 5) / 10));
    else {
        const uint64_t s = (tenth + 5) / 10;
        snprintf(text, sizeof text, "%u min %02u s", static_cast<unsigned>(s / 60),
                 static_cast<unsigned>(s % 60));
    }
    return text;
}

void progress_line::enable(FILE *err, bool on, bool out_shared) {
    err_ = on ? err : nullptr;
    out_shared_ = out_shared;
}

void progress_line::start_run(port &p) {
    if (err_) run_start_ = port_now(p);
}

void progress_line::start(port &p, const char *memory, uint32_t total) {
    if (!err_) return;
    end();
    memory_ = memory;
    total_ = total;
    start_ = port_now(p);
}

void progress_line::advance(port &p, uint32_t done) {
    if (!err_ || !memory_ || done == 0 || total_ == 0) return;
    const uint64_t now = port_now(p);
    const uint64_t ran = now - start_;
    if (ran < show_after_ns || (drawn_ && now - drawn_at_ < redraw_ns)) return;
    if (done > total_) done = total_;
    // The rate so far, which a steady wire keeps.
    const uint64_t left = static_cast<uint64_t>(static_cast<double>(ran) * (total_ - done) / done);
    char text[120];
    snprintf(text, sizeof text, "%s: %u of %u bytes, %u%%, %s left", memory_, done, total_,
             static_cast<unsigned>(static_cast<uint64_t>(done) * 100 / total_),
             duration_text(left, false).c_str());
    draw(text);
    drawn_at_ = now;
    shown_ = true;
}

// Over what was there, padded to its length, the cursor left at the start
// so that nothing printed after it lands behind the line.
void progress_line::draw(const std::string &text) {
    std::string line = "\r" + text;
    if (text.size() < drawn_) line.append(drawn_ - text.size(), ' ');
    line += "\r";
    fputs(line.c_str(), err_);
    fflush(err_);
    drawn_ = text.size();
}

// Spaces over the line, the cursor back at its start.
void progress_line::erase() {
    std::string blank(drawn_ + 2, ' ');
    blank.front() = blank.back() = '\r';
    fputs(blank.c_str(), err_);
    fflush(err_);
    drawn_ = 0;
}

void progress_line::hide() {
    if (err_ && drawn_ && out_shared_) erase();
}

void progress_line::end() {
    if (!err_) return;
    if (drawn_) erase();
    memory_ = nullptr;
}

void progress_line::end_run(port &p) {
    if (!err_) return;
    end();
    if (!shown_) return;
    fprintf(err_, "Elapsed time: %s\n", duration_text(port_now(p) - run_start_, true).c_str());
    fflush(err_);
    shown_ = false;
}

void print_dot(progress_line &progress) {
    progress.hide();
    printf(".");
    fflush(stdout);
}
