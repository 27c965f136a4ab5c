// The IP configuration of Linux: links, addresses and default routes from
// rtnetlink dumps (rtnetlink(7)), DNS servers from resolv.conf.
#include <arpa/inet.h>
#include <linux/if_addr.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>

#include "os/ip_config_factory.h"
#include "os/unique_fd_linux.h"

namespace velmora::os {

namespace {

// Runs one dump request and hands every message of the answer to `each`; false
// with errno set when the kernel refuses or the socket fails.
bool netlink_dump(int fd, std::uint16_t type, unsigned char family, std::uint32_t seq,
                  const std::function<void(const nlmsghdr&)>& each) {
    struct {
        nlmsghdr header;
        rtgenmsg body;
    } request{};
    // NLMSG_LENGTH adds the aligned header size to the body size, so only the header and the
    // rtgenmsg naming the family are sent; the zeroed request leaves every other field at zero.
    request.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtgenmsg));
    request.header.nlmsg_type = type;
    // NLM_F_DUMP asks for every object of the type rather than one; the answer can span several
    // datagrams and ends with NLMSG_DONE.
    request.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    request.header.nlmsg_seq = seq;
    request.body.rtgen_family = family;
    // A zeroed sockaddr_nl has nl_pid 0, which addresses the kernel.
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(fd, &request, request.header.nlmsg_len, 0, reinterpret_cast<sockaddr*>(&kernel), sizeof kernel) < 0)
        return false;
    // One 64 KiB buffer is reused for every datagram of the answer.
    std::vector<char> buffer(1 << 16);
    for (;;) {
        const ssize_t got = ::recv(fd, buffer.data(), buffer.size(), 0);
        // Only an interrupted recv is retried; an end of stream or any other error, such as a
        // receive time-out set on the socket, ends the dump with false.
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        // NLMSG_OK and NLMSG_NEXT count `left` down and stop at the last whole message of this
        // datagram; the outer loop then reads the next datagram.
        int left = static_cast<int>(got);
        for (auto* message = reinterpret_cast<nlmsghdr*>(buffer.data()); NLMSG_OK(message, left);
             message = NLMSG_NEXT(message, left)) {
            // Messages carrying another sequence number, such as a late answer to an earlier dump
            // on the same socket, are skipped; the caller gives each dump its own number.
            if (message->nlmsg_seq != seq) continue;
            if (message->nlmsg_type == NLMSG_DONE) return true;
            if (message->nlmsg_type == NLMSG_ERROR) {
                const auto* error = static_cast<const nlmsgerr*>(NLMSG_DATA(message));
                // An NLMSG_ERROR with error 0 is an acknowledgement and counts as success;
                // otherwise the kernel's negative error is negated back into errno, and a message
                // too short to hold nlmsgerr gives EPROTO.
                if (message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) && error->error == 0) return true;
                errno = message->nlmsg_len >= NLMSG_LENGTH(sizeof(nlmsgerr)) ? -error->error : EPROTO;
                return false;
            }
            // Messages of any other type go to the callback, which checks the type itself.
            each(*message);
        }
    }
}

// Formats network-order address bytes as text; an empty string when inet_ntop refuses the family.
// INET6_ADDRSTRLEN fits both families.
std::string address_text(int family, const void* bytes) {
    char text[INET6_ADDRSTRLEN] = {};
    if (!::inet_ntop(family, bytes, text, sizeof text)) return {};
    return text;
}

// The whole file as bytes; a file that cannot be opened gives an empty string, the same as an
// empty file.
std::string read_text(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class NetlinkIpConfigSource : public network::IpConfigSource {
public:
    NetlinkIpConfigSource(std::filesystem::path resolv, std::filesystem::path upstream)
        : resolv(std::move(resolv)), upstream(std::move(upstream)) {}

    // The three dumps share one socket per call and run in order; the cancel token is not
    // consulted. Their results and the DNS servers are merged by assemble_adapters.
    Result<std::vector<network::AdapterRecord>> collect_ip_configuration(std::string_view lang,
                                                                         const CancelToken&) override {
        // SOCK_CLOEXEC keeps the socket out of programs executed while it is open.
        UniqueFd fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE));
        if (!fd) return failure(lang);
        // A stuck kernel answer must not hold the worker for ever.
        timeval wait{12, 0};
        ::setsockopt(fd.get(), SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);

        std::vector<network::LinkInfo> links;
        std::vector<network::AddressInfo> addresses;
        std::vector<network::RouteInfo> routes;
        // The && chain stops at the first failed dump, so failure() reports the errno that dump
        // left.
        const bool ok =
            netlink_dump(fd.get(), RTM_GETLINK, AF_UNSPEC, 1, [&](const nlmsghdr& m) { add_link(m, links); }) &&
            netlink_dump(fd.get(), RTM_GETADDR, AF_UNSPEC, 2, [&](const nlmsghdr& m) { add_address(m, addresses); }) &&
            netlink_dump(fd.get(), RTM_GETROUTE, AF_UNSPEC, 3, [&](const nlmsghdr& m) { add_route(m, routes); });
        if (!ok) return failure(lang);
        // IPv4 addresses before IPv6 ones, each family in the kernel's order.
        std::stable_partition(addresses.begin(), addresses.end(),
                              [](const network::AddressInfo& a) { return !a.ipv6; });
        return network::assemble_adapters(links, addresses, routes, dns_servers());
    }

private:
    // Reads errno, so it must run right after the failing call; the message is French when lang is
    // "fr" and English otherwise.
    static Result<std::vector<network::AdapterRecord>> failure(std::string_view lang) {
        const std::string reason = std::strerror(errno);
        return Error{ErrorKind::os_error, std::string(lang == "fr" ? "Lecture des interfaces réseau impossible : "
                                                                   : "Cannot read the network interfaces: ") +
                                              reason};
    }

    static void add_link(const nlmsghdr& message, std::vector<network::LinkInfo>& links) {
        // Anything other than RTM_NEWLINK, or too short to hold an ifinfomsg, is ignored, so a
        // truncated message is never read past its end.
        if (message.nlmsg_type != RTM_NEWLINK || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifinfomsg))) return;
        const auto* info = static_cast<const ifinfomsg*>(NLMSG_DATA(&message));
        // Only interfaces that are up and are not loopback are kept.
        if (!(info->ifi_flags & IFF_UP) || (info->ifi_flags & IFF_LOOPBACK)) return;
        network::LinkInfo link;
        link.index = info->ifi_index;
        // IFLA_PAYLOAD is the message length minus the aligned ifinfomsg, which keeps the
        // attribute walk inside this message.
        int left = static_cast<int>(IFLA_PAYLOAD(&message));
        for (const rtattr* a = IFLA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
            if (a->rta_type == IFLA_IFNAME) {
                const char* name = static_cast<const char*>(RTA_DATA(a));
                // strnlen bounds the name by the attribute payload, so a name without its
                // terminating zero still stays in range.
                link.name.assign(name, strnlen(name, RTA_PAYLOAD(a)));
            } else if (a->rta_type == IFLA_ADDRESS) {
                link.mac = network::mac_text(static_cast<const unsigned char*>(RTA_DATA(a)), RTA_PAYLOAD(a));
            }
        }
        links.push_back(std::move(link));
    }

    static void add_address(const nlmsghdr& message, std::vector<network::AddressInfo>& addresses) {
        if (message.nlmsg_type != RTM_NEWADDR || message.nlmsg_len < NLMSG_LENGTH(sizeof(ifaddrmsg))) return;
        const auto* info = static_cast<const ifaddrmsg*>(NLMSG_DATA(&message));
        if (info->ifa_family != AF_INET && info->ifa_family != AF_INET6) return;
        const std::size_t size = info->ifa_family == AF_INET ? 4 : 16;
        // ifa_flags has only 8 bits; an IFA_FLAGS attribute, when present, replaces it with all
        // 32.
        std::uint32_t flags = info->ifa_flags;
        std::string local, address;
        int left = static_cast<int>(IFA_PAYLOAD(&message));
        for (const rtattr* a = IFA_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
            if ((a->rta_type == IFA_LOCAL || a->rta_type == IFA_ADDRESS) && RTA_PAYLOAD(a) == size) {
                (a->rta_type == IFA_LOCAL ? local : address) = address_text(info->ifa_family, RTA_DATA(a));
            } else if (a->rta_type == IFA_FLAGS && RTA_PAYLOAD(a) == sizeof(std::uint32_t)) {
                std::memcpy(&flags, RTA_DATA(a), sizeof flags);  // the full 32 flag bits
            }
        }
        // IFA_LOCAL is this side of a point-to-point link; IFA_ADDRESS is then the peer.
        const std::string& text = !local.empty() ? local : address;
        // A message with neither address attribute adds nothing.
        if (text.empty()) return;
        // Fields: interface index, whether IPv6, the address text, and whether the kernel marks it
        // IFA_F_PERMANENT.
        addresses.push_back(
            {static_cast<int>(info->ifa_index), info->ifa_family == AF_INET6, text, (flags & IFA_F_PERMANENT) != 0});
    }

    static void add_route(const nlmsghdr& message, std::vector<network::RouteInfo>& routes) {
        if (message.nlmsg_type != RTM_NEWROUTE || message.nlmsg_len < NLMSG_LENGTH(sizeof(rtmsg))) return;
        const auto* info = static_cast<const rtmsg*>(NLMSG_DATA(&message));
        if (info->rtm_dst_len != 0 || info->rtm_type != RTN_UNICAST) return;
        if (info->rtm_family != AF_INET && info->rtm_family != AF_INET6) return;
        const std::size_t size = info->rtm_family == AF_INET ? 4 : 16;
        // rtm_table has only 8 bits; an RTA_TABLE attribute carries the full 32-bit table id and
        // overrides it.
        std::uint32_t table = info->rtm_table;
        int index = 0;
        std::string gateway;
        int left = static_cast<int>(RTM_PAYLOAD(&message));
        for (const rtattr* a = RTM_RTA(info); RTA_OK(a, left); a = RTA_NEXT(a, left)) {
            if (a->rta_type == RTA_GATEWAY && RTA_PAYLOAD(a) == size) {
                gateway = address_text(info->rtm_family, RTA_DATA(a));
            } else if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) == sizeof(int)) {
                std::memcpy(&index, RTA_DATA(a), sizeof index);
            } else if (a->rta_type == RTA_TABLE && RTA_PAYLOAD(a) == sizeof(std::uint32_t)) {
                std::memcpy(&table, RTA_DATA(a), sizeof table);
            }
        }
        // A default route is kept only from the main table and only with both a gateway and an
        // outgoing interface; a route of another table or one without a gateway is skipped.
        if (table != RT_TABLE_MAIN || gateway.empty() || index == 0) return;
        routes.push_back({index, gateway});
    }

    std::vector<std::string> dns_servers() const {
        std::vector<std::string> servers = network::parse_resolv_conf(read_text(resolv));
        // The upstream list replaces the stub only when it yields servers, so a missing or empty
        // upstream file keeps the stub address.
        if (network::only_stub_resolver(servers)) {
            // systemd-resolved answers on 127.0.0.53; the servers it asks are listed here.
            std::vector<std::string> behind = network::parse_resolv_conf(read_text(upstream));
            if (!behind.empty()) servers = std::move(behind);
        }
        return servers;
    }

    std::filesystem::path resolv, upstream;
};

}  // namespace

std::unique_ptr<network::IpConfigSource> make_netlink_ip_config_source(std::filesystem::path resolv_conf,
                                                                       std::filesystem::path upstream_conf) {
    return std::make_unique<NetlinkIpConfigSource>(std::move(resolv_conf), std::move(upstream_conf));
}

// The launcher is not used on Linux.
std::unique_ptr<network::IpConfigSource> make_ip_config_source(Launcher&) {
    return make_netlink_ip_config_source("/etc/resolv.conf", "/run/systemd/resolve/resolv.conf");
}

}  // namespace velmora::os
