// What a panel can answer to the status request, ending in a close or a
// time-out. Checked against the rule itself: 1 exactly when the whole 12-byte
// header arrived and its status word is not zero, else 2.
#include "BufferLink.h"

#include <PanelProtocol.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    BufferLink link(data, size);
    const int result = PanelProtocol::readStatusReply(link);
    const std::size_t replySize = size > 0 ? size - 1 : 0;
    const bool statusSet =
        replySize >= PanelProtocol::kHeaderSize && (data[9] != 0 || data[10] != 0 || data[11] != 0 || data[12] != 0);
    if (result != (statusSet ? 1 : 2))
        std::abort();
    return 0;
}
