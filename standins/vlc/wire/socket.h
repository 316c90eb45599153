#pragma once

// A TCP socket on the loopback interface (127.0.0.1 only), for POSIX and
// Winsock alike. Move-only; closes on destruction.

#include <cstddef>
#include <cstdint>
#include <optional>

namespace vlc_standin::wire {

class Socket {
public:
    Socket() = default;
    ~Socket();
    Socket(Socket&& other) noexcept;
    Socket& operator=(Socket&& other) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    // Listens on 127.0.0.1 at an ephemeral port.
    static std::optional<Socket> Listen();
    static std::optional<Socket> Connect(uint16_t port);

    // Waits at most timeout_ms for one connection.
    std::optional<Socket> Accept(int timeout_ms) const;
    uint16_t LocalPort() const;

    bool SendAll(const void* data, size_t size) const;
    // False on end of stream or error.
    bool RecvAll(void* data, size_t size) const;
    // Ends both directions; a blocked RecvAll on another thread returns false.
    void Shutdown() const;
#ifndef _WIN32
    // True once the other side has ended its sending (without reading).
    bool PeerClosed() const;
#endif
    void Close();

    bool valid() const { return handle_ != kInvalid; }

private:
    static constexpr intptr_t kInvalid = -1;
    explicit Socket(intptr_t handle) : handle_(handle) {}
    intptr_t handle_ = kInvalid;
};

}  // namespace vlc_standin::wire
