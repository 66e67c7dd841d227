// Flash page mode: gathering the image into pages, loading and writing each
// page, and reading it back.
#include "isp/paged.h"

#include <bit>
#include <cstdio>
#include <cstdlib>

#include "chips/chips.h"
#include "cli/status.h"
#include "isp/enable.h"
#include "isp/flash.h"
#include "isp/image_source.h"
#include "port/lines.h"

void load_page_word(uint32_t position, uint16_t word) {
    send_instruction(0x40, 0x00, static_cast<int>(position & 0x3F), word & 0xFF);
    send_instruction(0x48, 0x00, static_cast<int>(position & 0x3F), word >> 8 & 0xFF);
}

void write_page(uint32_t base) {
    uint32_t page = base / chip().page_words;
    if (chip().prog_type == 6)
        send_instruction(0x4C, static_cast<int>(page >> 2 & 0x1F),
                         static_cast<int>(page << 6 & 0xC0), 0x00);
    else
        send_instruction(0x4C, static_cast<int>(page >> 3 & 0x0F),
                         static_cast<int>(page << 5 & 0xE0), 0x00);
}

int flush_page(const std::vector<uint16_t> &page_buf, uint32_t base) {
    // The write instruction carries only the page bits the chip decodes, so a
    // page beyond the flash would land on one inside it.
    if (base >= chip().flash_size / 2) {
        printf("write_pm: Attempt write over FlashLimit\n");
        exit(exit_failure);
    }
    const uint32_t words = chip().page_words;
    for (uint32_t i = 0; i < words; ++i) load_page_word(i, page_buf[i]);
    write_page(base);
    for (int i = 0; i < 200; ++i) port_delay(100);
    for (int pass = 0; pass < 10; ++pass) {
        int mismatches = 0;
        for (uint32_t k = 0; k < words; ++k) {
            uint32_t addr = 2 * (base + k);
            int low = read_pm(addr);
            int word = low | read_pm(addr + 1) << 8;
            if (word != page_buf[k]) {
                printf("addr=%04X wr=%04X rd=%04X\n", base + k, page_buf[k], word);
                ++mismatches;
            }
        }
        if (mismatches == 0) return 0;
    }
    return 1;
}

static void store(std::vector<uint16_t> &page_buf, uint32_t mask, uint32_t addr, int value) {
    uint16_t &entry = page_buf[addr >> 1 & mask];
    if (addr & 1)
        entry = static_cast<uint16_t>((entry & 0x00FF) | value << 8);
    else
        entry = static_cast<uint16_t>((entry & 0xFF00) | value);
}

int program_pm_paged(image_source &image) {
    const uint32_t words = chip().page_words;
    // The load instruction carries a word's place in its page in six bits.
    if (words < 2 || words > 64 || !std::has_single_bit(words)) {
        printf("write_pm: Unsupported type\n");
        exit(exit_not_enabled);
    }
    const uint32_t mask = words - 1;
    std::vector<uint16_t> page_buf(words, 0xFFFF);
    uint32_t addr = 0;
    int value = 0;
    if (!image.next_byte(addr, value)) {
        printf("First records Baaad!\n");
        exit(exit_no_first_byte);
    }
    uint32_t base = addr >> 1 & ~mask;
    for (;;) {
        store(page_buf, mask, addr, value);
        if (!image.next_byte(addr, value)) break;
        uint32_t next_base = addr >> 1 & ~mask;
        if (next_base == base) continue;
        if (flush_page(page_buf, base) != 0) {
            printf("Page write error\n");
            exit(exit_page_error);
        }
        page_buf.assign(words, 0xFFFF);
        base = next_base;
        printf(".");
    }
    if (flush_page(page_buf, base) != 0) {
        printf("Page write error last\n");
        exit(exit_last_page_error);
    }
    return 0;
}
