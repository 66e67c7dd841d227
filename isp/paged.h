// Flash page mode (ATMega16, ATMega8): a page buffer gathered from the image,
// loaded word by word, written in one instruction and read back until intact.
#pragma once
#include <cstdint>
#include <vector>

class image_source;

void load_page_word(uint32_t position, uint16_t word);
// base: word address of the page's first word.
void write_page(uint32_t base);
// 0 when the page read back intact within ten passes, 1 when it did not.
int flush_page(const std::vector<uint16_t> &page_buf, uint32_t base);
// Returns 0 once every page was written and read back; every failure ends the run.
int program_pm_paged(image_source &image);
