// The identity body a panel sends, decoded and split as LinkEther does.
#include <PanelProtocol.h>

#include <clocale>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool locale = std::setlocale(LC_ALL, "C.UTF-8") != nullptr;
    (void)locale;
    // The receive buffer: what arrived, zero beyond it.
    std::vector<std::uint8_t> body(PanelProtocol::kIdentityTextEnd, 0);
    std::copy(data, data + std::min(size, body.size()), body.begin());
    const std::string text = PanelProtocol::decodeIdentityText(body.data(), body.size());
    const std::vector<std::string> tokens = PanelProtocol::SplitText(text, " ");
    std::size_t total = tokens.size() - 1;
    for (const std::string& token : tokens)
        total += token.size();
    if (total != text.size())
        std::abort();
    return 0;
}
