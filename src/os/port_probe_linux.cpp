// TCP port tests with a non-blocking connect(2) and poll(2); a cancel wakes the
// wait through an eventfd.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>

#include "os/lan_scan_factory.h"
#include "os/unique_fd_linux.h"

namespace velmora::os {

namespace {

using tools::ProbeOutcome;

class LinuxPortProbe : public tools::PortProbe {
public:
    ProbeOutcome probe(std::string_view ipv4, std::uint16_t port, std::chrono::milliseconds timeout,
                       const CancelToken& cancel) override {
        // Numeric unicast addresses only: nothing is looked up, nothing is broadcast.
        const auto address = tools::parse_ipv4(ipv4);
        if (!address || !tools::probe_allowed(ipv4) || port == 0) return ProbeOutcome::closed;
        if (cancel.cancelled()) return ProbeOutcome::cancelled;

        UniqueFd wake;
        if (cancel.can_cancel()) {
            wake.reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
            if (!wake) return ProbeOutcome::closed;
        }
        // After `wake`, so that it is gone (and its wake-up finished) before the descriptor closes.
        CancelToken::Subscription subscription;
        if (wake) {
            const int fd = wake.get();
            subscription = cancel.on_cancel([fd] {
                const std::uint64_t one = 1;
                [[maybe_unused]] const ssize_t written = ::write(fd, &one, sizeof one);
            });
        }

        UniqueFd socket(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_TCP));
        if (!socket) return ProbeOutcome::closed;
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        std::memcpy(&target.sin_addr, address->data(), 4);
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) == 0)
            return ProbeOutcome::open;
        if (errno != EINPROGRESS) return ProbeOutcome::closed;

        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0) return ProbeOutcome::closed;
            pollfd fds[2] = {{socket.get(), POLLOUT, 0}, {wake.get(), POLLIN, 0}};
            const int ready = ::poll(fds, wake ? 2 : 1, static_cast<int>(left.count()));
            if (ready < 0 && errno == EINTR) continue;
            if (ready < 0) return ProbeOutcome::closed;
            if (wake && (fds[1].revents & POLLIN)) return ProbeOutcome::cancelled;
            if (ready == 0) return ProbeOutcome::closed;
            if (fds[0].revents) {
                int error = 0;
                socklen_t size = sizeof error;
                if (::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &size) != 0) return ProbeOutcome::closed;
                // The socket closes as this returns: an accepted connection is let go at once.
                return error == 0 ? ProbeOutcome::open : ProbeOutcome::closed;
            }
        }
    }
};

}  // namespace

std::unique_ptr<tools::PortProbe> make_port_probe() {
    return std::make_unique<LinuxPortProbe>();
}

}  // namespace velmora::os
