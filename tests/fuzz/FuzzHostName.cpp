// The answer of a host to "GetHostName\r" during a search.
#include <PanelProtocol.h>

#include <cstdlib>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const std::string name = PanelProtocol::hostNameFromReply(reply);
    if (name.size() > 128 || name.find('\0') != std::string::npos || reply.compare(0, name.size(), name) != 0)
        std::abort();
    return 0;
}
