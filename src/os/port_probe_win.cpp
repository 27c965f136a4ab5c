// TCP port tests with a non-blocking Winsock connect: the socket's FD_CONNECT
// event and the cancel's event are waited on together.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstring>

#include "os/lan_scan_factory.h"
#include "os/win/unique_handle.h"

namespace velmora::os {

namespace {

using tools::ProbeOutcome;

// Winsock for the time of one probe (WSAStartup counts its callers).
class WinsockSession {
public:
    WinsockSession() {
        WSADATA data;
        ok = ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~WinsockSession() {
        if (ok) ::WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool ok = false;
};

class Socket {
public:
    explicit Socket(SOCKET value) : value(value) {}
    ~Socket() {
        if (value != INVALID_SOCKET) ::closesocket(value);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    SOCKET value;
};

class WindowsPortProbe : public tools::PortProbe {
public:
    ProbeOutcome probe(std::string_view ipv4, std::uint16_t port, std::chrono::milliseconds timeout,
                       const CancelToken& cancel) override {
        // Numeric unicast addresses only: nothing is looked up, nothing is broadcast.
        const auto address = tools::parse_ipv4(ipv4);
        if (!address || !tools::probe_allowed(ipv4) || port == 0) return ProbeOutcome::closed;
        if (cancel.cancelled()) return ProbeOutcome::cancelled;

        win::UniqueHandleKernel cancelled(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
        if (!cancelled) return ProbeOutcome::closed;
        // After the event, so that the wake-up is gone before the event closes.
        CancelToken::Subscription subscription;
        if (cancel.can_cancel()) {
            HANDLE event = cancelled.get();
            subscription = cancel.on_cancel([event] { ::SetEvent(event); });
        }

        WinsockSession session;
        if (!session.ok) return ProbeOutcome::closed;
        win::UniqueHandleKernel connected(::WSACreateEvent());
        if (!connected) return ProbeOutcome::closed;
        Socket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        if (socket.value == INVALID_SOCKET) return ProbeOutcome::closed;
        // Also makes the socket non-blocking.
        if (::WSAEventSelect(socket.value, connected.get(), FD_CONNECT) != 0) return ProbeOutcome::closed;

        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = ::htons(port);
        std::memcpy(&target.sin_addr, address->data(), 4);
        if (::connect(socket.value, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
            return ProbeOutcome::open;
        if (::WSAGetLastError() != WSAEWOULDBLOCK) return ProbeOutcome::closed;

        HANDLE events[2] = {connected.get(), cancelled.get()};
        const auto wait_ms = static_cast<DWORD>(timeout.count() < 0 ? 0 : timeout.count());
        const DWORD woke = ::WaitForMultipleObjects(2, events, FALSE, wait_ms);
        if (woke == WAIT_OBJECT_0 + 1) return ProbeOutcome::cancelled;
        if (woke != WAIT_OBJECT_0) return ProbeOutcome::closed;
        WSANETWORKEVENTS happened{};
        if (::WSAEnumNetworkEvents(socket.value, connected.get(), &happened) != 0) return ProbeOutcome::closed;
        if (!(happened.lNetworkEvents & FD_CONNECT)) return ProbeOutcome::closed;
        // The socket closes as this returns: an accepted connection is let go at once.
        return happened.iErrorCode[FD_CONNECT_BIT] == 0 ? ProbeOutcome::open : ProbeOutcome::closed;
    }
};

}  // namespace

std::unique_ptr<tools::PortProbe> make_port_probe() {
    return std::make_unique<WindowsPortProbe>();
}

}  // namespace velmora::os
