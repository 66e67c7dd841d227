// Flash page mode: gathering the image into pages, loading and writing each
// page, and reading it back.
#include "isp/paged.h"

#include <cstdio>

#include "core/status.h"
#include "isp/image_source.h"
#include "isp/enable.h"
#include "isp/flash.h"
#include "isp/session.h"
#include "isp/waits.h"

// The load instruction carries the word's place in its page. Only the last
// load of a page is echoed: the page's read-back finds any bad load, and a
// chip lost before the write is found before it.
void load_page_word(run_state &run, uint32_t position, uint16_t word, bool last) {
    const int place = static_cast<int>(position & (run.chip().page_words - 1));
    send_instruction(run, 0x40, 0x00, place, word & 0xFF, reply::none);
    send_instruction(run, 0x48, 0x00, place, word >> 8 & 0xFF, last ? reply::echo : reply::none);
}

// The write instruction carries the page's base word address, its bits above
// 15 sent before it.
void write_page(run_state &run, uint32_t base) {
    load_extended_address(run, base);
    send_instruction(run, 0x4C, static_cast<int>(base >> 8 & 0xFF), static_cast<int>(base & 0xFF),
                     0x00, reply::echo);
}

std::string flush_page(run_state &run, const uint16_t *page_buf, uint32_t base,
                       const uint16_t *given) {
    // The write instruction carries only the page bits the chip decodes, so a
    // page beyond the flash would land on one inside it.
    if (base >= run.chip().flash_size / 2) throw flash_limit();
    const uint32_t words = run.chip().page_words;
    for (uint32_t i = 0; i < words; ++i) load_page_word(run, i, page_buf[i], i + 1 == words);
    write_page(run, base);
    wait_ready(run, done_after(run, part_times(run).flash_us));
    uint32_t mismatches = 0, zeroed = 0;
    for (int pass = 0; pass < 10; ++pass) {
        mismatches = zeroed = 0;
        for (uint32_t k = 0; k < words; ++k) {
            uint32_t addr = 2 * (base + k);
            int low = read_pm(run, addr);
            int word = low | read_pm(run, addr + 1) << 8;
            // A byte the image did not give keeps what the chip held.
            const int compared = given ? given[k] : 0xFFFF;
            if ((word ^ page_buf[k]) & compared) {
                run.progress.hide();
                printf("addr=%04X wr=%04X rd=%04X\n", base + k, page_buf[k], word);
                ++mismatches;
                if (page_buf[k] & ~word & compared) ++zeroed;
            }
        }
        if (mismatches == 0) return "";
    }
    return verify_summary(mismatches, zeroed, "words of the page");
}

namespace {
// Every word the image gave so far, so that a page the image comes back to is
// written with its earlier words too, and which of their bytes it gave. The
// check before the first command keeps every byte inside the flash.
struct page_image {
    std::vector<uint16_t> words, given;

    explicit page_image(uint32_t flash_words) : words(flash_words, 0xFFFF), given(flash_words, 0) {}

    void store(uint32_t addr, int value) {
        const uint32_t at = addr >> 1;
        const uint16_t byte = addr & 1 ? 0xFF00 : 0x00FF;
        const uint16_t shifted = static_cast<uint16_t>(addr & 1 ? value << 8 : value);
        words[at] = static_cast<uint16_t>((words[at] & ~byte) | shifted);
        given[at] = static_cast<uint16_t>(given[at] | byte);
    }
};
} // namespace

void program_pm_paged(run_state &run, image_source &image) {
    const uint32_t mask = run.chip().page_words - 1;
    page_image seen(run.chip().flash_size / 2);
    uint32_t addr = 0;
    int value = 0;
    bool more = image.next_byte(addr, value);
    uint32_t base = addr >> 1 & ~mask;
    while (more) {
        seen.store(addr, value);
        more = image.next_byte(addr, value);
        const uint32_t next_base = addr >> 1 & ~mask;
        if (!more || next_base == base) continue;
        if (std::string failed = flush_page(run, &seen.words[base], base, &seen.given[base]);
            !failed.empty())
            throw run_error{exit_page_error, "Page write error\n" + failed};
        base = next_base;
        print_dot(run.progress);
        run.progress.advance(run.lpt, image.handed());
    }
    if (std::string failed = flush_page(run, &seen.words[base], base, &seen.given[base]);
        !failed.empty())
        throw run_error{exit_last_page_error, "Page write error last\n" + failed};
}
