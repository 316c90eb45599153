// The stand-in's native helper: plays media with Debian's libVLC 3 for the
// Windows libvlc.dll of the stand-in, which starts it and connects over
// loopback.
//
//   devurorov-vlc-helper --port N --token T
//
// It connects to 127.0.0.1:N, introduces itself with the token, serves
// requests until the connection ends, then releases everything and exits.

#include "standins/vlc/helper/session.h"
#include "standins/vlc/wire/ops.h"
#include "standins/vlc/wire/peer.h"
#include "standins/vlc/wire/shared_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

int main(int argc, char** argv) {
    using namespace vlc_standin;
    long port = 0;
    std::string token;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--port") == 0) port = std::strtol(argv[i + 1], nullptr, 10);
        if (std::strcmp(argv[i], "--token") == 0) token = argv[i + 1];
    }
    if (port <= 0 || port > 65535) {
        std::fprintf(stderr, "usage: %s --port N --token T\n", argv[0]);
        return 2;
    }
    auto socket = wire::Socket::Connect(static_cast<uint16_t>(port));
    if (!socket) {
        std::fprintf(stderr, "devurorov-vlc-helper: cannot connect to 127.0.0.1:%ld\n", port);
        return 1;
    }

    // Not the starting program's output streams: whoever waits for them to
    // close (a test runner) would wait for this process too.
    int null_fd = open("/dev/null", O_RDWR);
    if (null_fd >= 0) {
        dup2(null_fd, 0);
        dup2(null_fd, 1);
        dup2(null_fd, 2);
        if (null_fd > 2) close(null_fd);
    }

    wire::Peer peer(std::move(*socket));
    std::mutex mutex;
    std::condition_variable cv;
    bool closed = false;
    {
        helper::Session session(peer);
        peer.Start([&](uint32_t id, uint16_t op, wire::Reader& r) { session.Handle(id, op, r); }, nullptr,
                   [&] {
                       std::lock_guard lock(mutex);
                       closed = true;
                       cv.notify_all();
                   });
        wire::Writer hello;
        hello.U32(static_cast<uint32_t>(getpid())).Str(token);
        peer.Notify(wire::kEventHello, hello);
        // The DLL ends a connection whose calls stuck; the reader may be
        // held up in libVLC then, so the end is watched for here too.
        std::unique_lock lock(mutex);
        while (!cv.wait_for(lock, std::chrono::milliseconds(250), [&] { return closed; }) && !peer.PeerClosed()) {
        }
        // libVLC's teardown may wait for its own threads; it gets a moment,
        // then the process ends without it (its files removed first).
        std::thread([] {
            std::this_thread::sleep_for(std::chrono::seconds(2));
            wire::SharedFile::RemoveLeftovers(static_cast<unsigned>(getpid()));
            _exit(0);
        }).detach();
    }
    return 0;
}
