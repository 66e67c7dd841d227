// The image reader as the programming procedures pull from it: the file-type
// line and the reader's notes printed as they come, an unopenable file ending the run.
#pragma once
#include <cstdio>

#include "core/status.h"
#include "image/image_file.h"

class image_source {
  public:
    image_source(const char *path, image_target target) : reader_(path, target) {
        const std::string failed = reader_.open();
        printf("%s", format_line(reader_.format()));
        if (!failed.empty()) throw run_error{exit_failure, failed};
    }
    // True with the next pair; false at the end of the image or a refusal.
    bool next_byte(uint32_t &addr, int &value) {
        for (;;) {
            image_item item = reader_.next();
            if (item.event == image_event::pair) {
                addr = item.addr;
                value = item.value;
                return true;
            }
            printf("%s", item.text.c_str());
            if (item.event == image_event::refused) refused_ = true;
            if (item.event != image_event::note) return false;
        }
    }
    bool refused() const { return refused_; }

  private:
    image_reader reader_;
    bool refused_ = false;
};
