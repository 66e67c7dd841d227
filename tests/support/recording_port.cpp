// Installs the recording port behind outportb/inportb.
#include "support/recording_port.h"

#include "port/lines.h"

recording_port &install_recording_port() {
    auto port = std::make_unique<recording_port>();
    recording_port &ref = *port;
    set_port_backend(std::move(port));
    lpt_data = 0;
    return ref;
}
