// V and v: the chip's bytes compared with the bytes an image gives, nothing
// written, so a chip can be checked against its firmware or a backup.
#include "isp/verify.h"

#include <cstdio>
#include <string>

#include "core/status.h"
#include "image/kept_image.h"
#include "isp/eeprom.h"
#include "isp/flash.h"
#include "isp/image_source.h"
#include "isp/session.h"

namespace {
// The differences printed one by one; the summary counts them all.
constexpr unsigned shown_differences = 5;

void verify(run_state &run, const kept_image &kept, bool eeprom) {
    const chip_desc &part = run.chip();
    if (auto refusal = eeprom ? eeprom_image_refusal(part, kept) : flash_image_refusal(part, kept))
        throw *refusal;
    image_source image(kept);
    print_left_out(kept, eeprom);
    printf("Verifying %s against file %s ...\n", eeprom ? "EEPROM" : "program memory",
           kept.path.c_str());
    run.progress.start(run.lpt, eeprom ? "EEPROM" : "flash",
                       static_cast<uint32_t>(kept.bytes.size()));
    uint32_t addr = 0, compared = 0, differ = 0, zeroed = 0;
    int value = 0;
    std::string shown;
    while (image.next_byte(addr, value)) {
        const int chip = eeprom ? read_dm(run, addr) : read_pm(run, addr);
        run.progress.advance(run.lpt, ++compared);
        if (chip == value) continue;
        if (value & ~chip) ++zeroed;
        if (++differ > shown_differences) continue;
        char line[64];
        snprintf(line, sizeof line, "addr=%06X image=%02X chip=%02X\n", addr, value, chip);
        shown += line;
    }
    run.progress.end();
    if (differ == 0) {
        printf("Ok: %u bytes as in the image\n", compared);
        return;
    }
    throw run_error{exit_not_verified, shown + verify_summary(differ, zeroed, "bytes")};
}
} // namespace

void verify_pm(run_state &run, const kept_image &image) {
    verify(run, image, false);
}

void verify_dm(run_state &run, const kept_image &image) {
    verify(run, image, true);
}
