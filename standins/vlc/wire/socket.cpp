/*
 * Wraps a TCP socket on the loopback address for Windows and POSIX, hiding the differences behind
 * a few native aliases and constants. A server calls Listen and learns the chosen port from
 * LocalPort; Connect takes that port, and Accept then yields the server's end of the connection.
 * Each Socket owns its handle and a move transfers it. Blocking transfers end when Shutdown is
 * called from another thread.
 */
#include "standins/vlc/wire/socket.h"

#include <mutex>
#include <utility>

#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
using NativeSocket = SOCKET;
namespace {
void InitializeSockets() {
    static std::once_flag once;
    // Winsock must be started before the first socket call; call_once keeps this to one start even
    // when threads race.
    std::call_once(once, [] {
        WSADATA data;
        WSAStartup(MAKEWORD(2, 2), &data);
    });
}
void CloseNative(NativeSocket s) { closesocket(s); }
constexpr int kShutBoth = SD_BOTH;
constexpr int kSendFlags = 0;
}  // namespace
#else
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
using NativeSocket = int;
namespace {
void InitializeSockets() {}
void CloseNative(NativeSocket s) { close(s); }
constexpr int kShutBoth = SHUT_RDWR;
// Sending to a closed connection then returns an error instead of raising SIGPIPE, which by
// default ends the process.
constexpr int kSendFlags = MSG_NOSIGNAL;
}  // namespace
#endif

namespace vlc_standin::wire {
namespace {

NativeSocket Native(intptr_t h) { return static_cast<NativeSocket>(h); }

sockaddr_in Loopback(uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

intptr_t NewStreamSocket() {
    InitializeSockets();
    NativeSocket s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
#ifdef _WIN32
    if (s == INVALID_SOCKET) return -1;
#else
    if (s < 0) return -1;
#endif
    // Without this, small messages could be held back by Nagle's algorithm while earlier data
    // awaits acknowledgement.
    int one = 1;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return static_cast<intptr_t>(s);
}

}  // namespace

Socket::~Socket() { Close(); }

Socket::Socket(Socket&& other) noexcept : handle_(std::exchange(other.handle_, kInvalid)) {}

Socket& Socket::operator=(Socket&& other) noexcept {
    if (this != &other) {
        Close();
        handle_ = std::exchange(other.handle_, kInvalid);
    }
    return *this;
}

std::optional<Socket> Socket::Listen() {
    Socket s(NewStreamSocket());
    if (!s.valid()) return std::nullopt;
    // Port 0 lets the system pick a free port, which LocalPort reports.
    sockaddr_in a = Loopback(0);
    if (bind(Native(s.handle_), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::nullopt;
    if (listen(Native(s.handle_), 4) != 0) return std::nullopt;
    return s;
}

std::optional<Socket> Socket::Connect(uint16_t port) {
    Socket s(NewStreamSocket());
    if (!s.valid()) return std::nullopt;
    sockaddr_in a = Loopback(port);
    if (connect(Native(s.handle_), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) return std::nullopt;
    return s;
}

std::optional<Socket> Socket::Accept(int timeout_ms) const {
    if (!valid()) return std::nullopt;
#ifdef _WIN32
    fd_set set;
    FD_ZERO(&set);
    FD_SET(Native(handle_), &set);
    // A time-out of 2500 ms becomes 2 s and 500000 µs.
    timeval tv{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
    if (select(0, &set, nullptr, nullptr, &tv) != 1) return std::nullopt;
    NativeSocket c = accept(Native(handle_), nullptr, nullptr);
    if (c == INVALID_SOCKET) return std::nullopt;
#else
    pollfd p{Native(handle_), POLLIN, 0};
    if (poll(&p, 1, timeout_ms) != 1) return std::nullopt;
    NativeSocket c = accept(Native(handle_), nullptr, nullptr);
    if (c < 0) return std::nullopt;
#endif
    int one = 1;
    setsockopt(c, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&one), sizeof one);
    return Socket(static_cast<intptr_t>(c));
}

uint16_t Socket::LocalPort() const {
    sockaddr_in a{};
    socklen_t n = sizeof a;
    if (!valid() || getsockname(Native(handle_), reinterpret_cast<sockaddr*>(&a), &n) != 0) return 0;
    return ntohs(a.sin_port);
}

bool Socket::SendAll(const void* data, size_t size) const {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        // Windows takes the length as an int, so 3 GiB goes out in pieces of at most 1 GiB.
        int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
        auto n = send(Native(handle_), p, chunk, kSendFlags);
        if (n <= 0) return false;
        // send may take fewer bytes than asked for; the next round sends the rest.
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool Socket::RecvAll(void* data, size_t size) const {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        int chunk = size > (1u << 30) ? (1 << 30) : static_cast<int>(size);
        auto n = recv(Native(handle_), p, chunk, 0);
        // Zero means the other side ended the stream, so a message cut short counts as a failure
        // too.
        if (n <= 0) return false;
        p += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// The handle stays open here, so a thread still blocked on it keeps a valid number until Close.
void Socket::Shutdown() const {
    if (valid()) shutdown(Native(handle_), kShutBoth);
}

#ifndef _WIN32
bool Socket::PeerClosed() const {
    if (!valid()) return true;
    // POLLRDHUP reports the other side's close even with unread data waiting; the zero time-out
    // keeps this from blocking.
    pollfd p{Native(handle_), POLLRDHUP, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}
#endif

void Socket::Close() {
    if (valid()) {
        CloseNative(Native(handle_));
        handle_ = kInvalid;
    }
}

}  // namespace vlc_standin::wire
