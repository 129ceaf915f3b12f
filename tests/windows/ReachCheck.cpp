// reach-check ADDRESS PORT: connects with Winsock and prints what the listener sends (at most 256 bytes).
// tools/test-windows.sh starts a listener that exists only inside its private network namespace: the text
// arrives only when Wine made the socket in that namespace.

#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: reach-check ADDRESS PORT\n");
        return 2;
    }
    WSADATA data;
    if (::WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return 1;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = ::htons(static_cast<u_short>(std::atoi(argv[2])));
    if (::inet_pton(AF_INET, argv[1], &address.sin_addr) != 1)
        return 2;
    SOCKET socket = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (socket == INVALID_SOCKET || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        std::fprintf(stderr, "reach-check: no connection (%d)\n", ::WSAGetLastError());
        return 1;
    }
    char text[257] = {};
    int received = 0;
    while (received < 256) {
        const int n = ::recv(socket, text + received, 256 - received, 0);
        if (n <= 0)
            break;
        received += n;
    }
    std::printf("%s\n", text);
    ::closesocket(socket);
    ::WSACleanup();
    return 0;
}
