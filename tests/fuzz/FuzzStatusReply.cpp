// What a panel can answer to the status request: the 12-byte header.
#include <PanelProtocol.h>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::uint8_t header[PanelProtocol::kHeaderSize] = {};
    std::memcpy(header, data, std::min(size, sizeof header));
    PanelProtocol::ReplyHeader parsed = PanelProtocol::parseHeader(header);
    volatile int result = parsed.status != 0 ? 1 : 2;
    (void)result;
    return 0;
}
