#include "TestPlatform.h"

#include <winsock2.h>
#include <ws2tcpip.h>
#include <iphlpapi.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace TestPlatform {

namespace {

std::wstring g_startTmp;
std::wstring g_startTemp;

std::wstring variable(const wchar_t* name) {
    const wchar_t* value = ::_wgetenv(name);
    return value ? value : L"";
}

// Both the C library's copy of the environment and the process's, which GetTempPathW reads.
void setVariable(const wchar_t* name, const std::wstring& value) {
    ::_wputenv_s(name, value.c_str());
    ::SetEnvironmentVariableW(name, value.empty() ? nullptr : value.c_str());
}

} // namespace

std::filesystem::path useNewTemporaryDirectory() {
    // The values are saved only while both are empty. A second call before a restore therefore
    // keeps the first call's values.
    if (g_startTmp.empty() && g_startTemp.empty()) {
        g_startTmp = variable(L"TMP");
        g_startTemp = variable(L"TEMP");
    }
    wchar_t base[MAX_PATH + 1] = {};
    ::GetTempPathW(MAX_PATH + 1, base);
    // Counting up from the tick count skips names that already exist. Any other failure gives an
    // empty path.
    for (unsigned n = ::GetTickCount();; ++n) {
        const std::filesystem::path folder = std::filesystem::path(base) / (L"orv-paneltest-" + std::to_wstring(n));
        if (::CreateDirectoryW(folder.c_str(), nullptr)) {
            setVariable(L"TMP", folder.wstring());
            setVariable(L"TEMP", folder.wstring());
            return folder;
        }
        if (::GetLastError() != ERROR_ALREADY_EXISTS)
            return {};
    }
}

void restoreTemporaryDirectory() {
    // An empty saved value removes the variable from the process environment, because
    // SetEnvironmentVariableW deletes a variable when given null.
    setVariable(L"TMP", g_startTmp);
    setVariable(L"TEMP", g_startTemp);
}

bool insidePrivateTestNetwork() {
    // The buffer is fixed at 32 KiB. If the adapter list needs more, the call fails and the result
    // is false.
    ULONG size = 32 * 1024;
    std::vector<unsigned char> buffer(size);
    auto* adapters = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buffer.data());
    if (::GetAdaptersAddresses(AF_INET, 0, nullptr, adapters, &size) != NO_ERROR)
        return false;
    for (auto* adapter = adapters; adapter; adapter = adapter->Next) {
        for (auto* unicast = adapter->FirstUnicastAddress; unicast; unicast = unicast->Next) {
            const auto* address = reinterpret_cast<const sockaddr_in*>(unicast->Address.lpSockaddr);
            if (address->sin_family == AF_INET && address->sin_addr.s_addr == ::inet_addr("10.77.0.25"))
                return true;
        }
    }
    return false;
}

} // namespace TestPlatform
