#pragma once

// A TCP listener on 127.0.0.1 for the port-probe tests, on Winsock or POSIX
// sockets: a port that accepts, a port that refuses (bound, then closed), and a
// listener with a zero backlog whose one queued connection fills it, so that the
// kernel drops further SYNs. Nothing here leaves the loopback interface.
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cstdint>
#include <stdexcept>
#include <utility>

namespace velmora::testing {

class LoopbackSocket {
public:
#ifdef _WIN32
    using Native = SOCKET;
    static constexpr Native NONE = INVALID_SOCKET;
#else
    using Native = int;
    static constexpr Native NONE = -1;
#endif
    LoopbackSocket() {
#ifdef _WIN32
        WSADATA data;
        if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) throw std::runtime_error("WSAStartup");
        started = true;
#endif
        value = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        if (value == NONE) throw std::runtime_error("socket");
    }
    ~LoopbackSocket() {
        close();
#ifdef _WIN32
        if (started) ::WSACleanup();
#endif
    }
    LoopbackSocket(const LoopbackSocket&) = delete;
    LoopbackSocket& operator=(const LoopbackSocket&) = delete;

    void close() {
        if (value == NONE) return;
#ifdef _WIN32
        ::closesocket(value);
#else
        ::close(value);
#endif
        value = NONE;
    }

    // Binds to 127.0.0.1 on a free port and returns it.
    std::uint16_t bind_loopback() {
        sockaddr_in address = loopback(0);
        if (::bind(value, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) throw std::runtime_error("bind");
        socklen_t size = sizeof address;
        if (::getsockname(value, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            throw std::runtime_error("getsockname");
        return ntohs(address.sin_port);
    }
    void listen(int backlog) {
        if (::listen(value, backlog) != 0) throw std::runtime_error("listen");
    }
    // A blocking connect to 127.0.0.1:port; true when it was accepted.
    bool connect_loopback(std::uint16_t port) {
        sockaddr_in address = loopback(port);
        return ::connect(value, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }

    static sockaddr_in loopback(std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }

    Native value = NONE;

private:
    bool started = false;
};

}  // namespace velmora::testing
