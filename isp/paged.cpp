// Flash page mode: gathering the image into pages, loading and writing each
// page, and reading it back.
#include "isp/paged.h"

#include <cstdio>

#include "core/status.h"
#include "isp/image_source.h"
#include "isp/enable.h"
#include "isp/flash.h"
#include "isp/run.h"
#include "isp/waits.h"

// The load instruction carries the word's place in its page.
void load_page_word(run_state &run, uint32_t position, uint16_t word) {
    const int place = static_cast<int>(position & (run.chip().page_words - 1));
    send_instruction(run, 0x40, 0x00, place, word & 0xFF);
    send_instruction(run, 0x48, 0x00, place, word >> 8 & 0xFF);
}

// The write instruction carries the page's base word address, its bits above
// 15 sent before it.
void write_page(run_state &run, uint32_t base) {
    load_extended_address(run, base);
    send_instruction(run, 0x4C, static_cast<int>(base >> 8 & 0xFF), static_cast<int>(base & 0xFF),
                     0x00);
}

std::string flush_page(run_state &run, const uint16_t *page_buf, uint32_t base) {
    // The write instruction carries only the page bits the chip decodes, so a
    // page beyond the flash would land on one inside it.
    if (base >= run.chip().flash_size / 2)
        throw run_error{exit_failure, "write_pm: Attempt write over FlashLimit\n"};
    const uint32_t words = run.chip().page_words;
    for (uint32_t i = 0; i < words; ++i) load_page_word(run, i, page_buf[i]);
    write_page(run, base);
    wait_ready(run, done_after(run, part_times(run).flash_us));
    uint32_t mismatches = 0, zeroed = 0;
    for (int pass = 0; pass < 10; ++pass) {
        mismatches = zeroed = 0;
        for (uint32_t k = 0; k < words; ++k) {
            uint32_t addr = 2 * (base + k);
            int low = read_pm(run, addr);
            int word = low | read_pm(run, addr + 1) << 8;
            if (word != page_buf[k]) {
                printf("addr=%04X wr=%04X rd=%04X\n", base + k, page_buf[k], word);
                ++mismatches;
                if (page_buf[k] & ~word) ++zeroed;
            }
        }
        if (mismatches == 0) return "";
    }
    return verify_summary(mismatches, zeroed, "words of the page");
}

namespace {
// Every word the image gave so far, so that a page the image comes back to is
// written with its earlier words too. A page beyond the flash is refused
// before anything of it is sent, so its words need no place of their own.
struct page_image {
    uint32_t mask;
    std::vector<uint16_t> words, beyond;

    page_image(uint32_t flash_words, uint32_t page_words)
        : mask(page_words - 1), words(flash_words, 0xFFFF), beyond(page_words, 0xFFFF) {}

    void store(uint32_t addr, int value) {
        const uint32_t at = addr >> 1;
        uint16_t &entry = at < words.size() ? words[at] : beyond[at & mask];
        if (addr & 1)
            entry = static_cast<uint16_t>((entry & 0x00FF) | value << 8);
        else
            entry = static_cast<uint16_t>((entry & 0xFF00) | value);
    }
    const uint16_t *page(uint32_t base) const {
        return base < words.size() ? &words[base] : beyond.data();
    }
};
} // namespace

void program_pm_paged(run_state &run, image_source &image) {
    const uint32_t words = run.chip().page_words;
    const uint32_t mask = words - 1;
    page_image seen(run.chip().flash_size / 2, words);
    uint32_t addr = 0;
    int value = 0;
    if (!image.next_byte(addr, value))
        throw run_error{exit_no_first_byte, "First records Baaad!\n"};
    uint32_t base = addr >> 1 & ~mask;
    for (;;) {
        seen.store(addr, value);
        if (!image.next_byte(addr, value)) break;
        uint32_t next_base = addr >> 1 & ~mask;
        if (next_base == base) continue;
        if (std::string failed = flush_page(run, seen.page(base), base); !failed.empty())
            throw run_error{exit_page_error, "Page write error\n" + failed};
        base = next_base;
        print_dot(run.progress);
    }
    if (std::string failed = flush_page(run, seen.page(base), base); !failed.empty())
        throw run_error{exit_last_page_error, "Page write error last\n" + failed};
}
