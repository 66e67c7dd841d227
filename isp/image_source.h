// A kept image as the programming procedures pull from it: the file-type line
// first, then the pairs in file order with the reader's notes printed where
// they came.
#pragma once
#include <cstdio>

#include "image/kept_image.h"

class image_source {
  public:
    explicit image_source(const kept_image &image) : image_(image) {
        printf("%s", format_line(image.format));
    }
    // True with the next pair; false at the end of the image, once the notes
    // after the last pair were printed.
    bool next_byte(uint32_t &addr, int &value) {
        for (; piece_ < image_.pieces.size(); ++piece_, pos_ = 0) {
            const kept_image::piece &p = image_.pieces[piece_];
            if (pos_ == 0 && !noted_) printf("%s", p.note.c_str());
            noted_ = true;
            if (pos_ < p.count) {
                ++handed_;
                addr = p.addr + pos_;
                value = image_.bytes[p.first + pos_++];
                return true;
            }
            noted_ = false;
        }
        return false;
    }

    // How many pairs were handed out so far.
    uint32_t handed() const { return handed_; }

  private:
    const kept_image &image_;
    uint32_t handed_ = 0;
    size_t piece_ = 0;
    uint32_t pos_ = 0;
    bool noted_ = false;
};
