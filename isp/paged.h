// Flash page mode: a page buffer gathered from the image, loaded word by word,
// written in one instruction and read back until intact.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

class image_source;
struct run_state;

// `last`: the page's last load, whose echo is checked.
void load_page_word(run_state &run, uint32_t position, uint16_t word, bool last);
// base: word address of the page's first word.
void write_page(run_state &run, uint32_t base);
// Loads, writes and reads back one page, up to ten passes; "" when it read
// back intact, else the summary of its last pass. `given`, when there, masks
// each word's bytes the image gave: only those are compared.
std::string flush_page(run_state &run, const uint16_t *page_buf, uint32_t base,
                       const uint16_t *given = nullptr);
// Returns once every page was written and read back; every failure throws.
// The image holds at least one byte, every one inside the flash.
void program_pm_paged(run_state &run, image_source &image);
