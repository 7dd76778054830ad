// The simulated hand-held terminal on the master side of a pseudo-terminal,
// answering in a thread of its own: on the request "SDR" CR it sends its
// block answer ended by EOT. The program's termios line opens the slave side
// (slavePath). Paced, the answer goes out one byte every 1.04 ms as on a
// 9600-baud line; unpaced, all at once.
#pragma once
#include "platform/linux/real_clock.h"
#include "sim/bench_model.h"
#include "sim/hand_terminal.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <sys/select.h>
#include <thread>
#include <unistd.h>

class PtyTerminalPeer {
public:
    static constexpr std::int64_t byteUs = 1042;  // 10 bits at 9600 baud

    explicit PtyTerminalPeer(const sim::SimSettings& settings = sim::SimSettings(), bool paced = false)
        : model_(settings), terminal_(model_), paced_(paced) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::pipe(stop_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slavePath = ::ptsname(master_);
        thread_ = std::thread([this] { run(); });
    }
    ~PtyTerminalPeer() {
        stop();
        if (master_ >= 0) ::close(master_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    PtyTerminalPeer(const PtyTerminalPeer&) = delete;
    PtyTerminalPeer& operator=(const PtyTerminalPeer&) = delete;

    std::string answer() const { return terminal_.answer(); }
    // What the peer received, in order.
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

    std::string slavePath;

private:
    void stop() {
        if (!thread_.joinable()) return;
        char c = 1;
        (void)!::write(stop_[1], &c, 1);
        thread_.join();
    }
    // Waits on the real clock until atUs; false when asked to stop.
    bool waitUntil(std::int64_t atUs) {
        for (;;) {
            std::int64_t left = atUs - clock_.nowUs();
            if (left <= 0) return true;
            timeval tv{static_cast<time_t>(left / 1000000), static_cast<suseconds_t>(left % 1000000)};
            fd_set stopSet;
            FD_ZERO(&stopSet);
            FD_SET(stop_[0], &stopSet);
            if (::select(stop_[0] + 1, &stopSet, nullptr, nullptr, &tv) > 0) return false;
        }
    }
    void run() {
        for (;;) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
            if (!(fds[0].revents & POLLIN)) continue;
            char chunk[64];
            ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) {
                bool request = false;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.push_back(chunk[i]);
                    request = terminal_.feed(static_cast<std::uint8_t>(chunk[i]));
                }
                if (!request) continue;
                const std::string text = terminal_.answer();
                if (!paced_) {
                    (void)!::write(master_, text.data(), text.size());
                    continue;
                }
                std::int64_t t = clock_.nowUs();
                for (char c : text) {
                    t += byteUs;
                    if (!waitUntil(t)) return;
                    (void)!::write(master_, &c, 1);
                }
            }
        }
    }

    std::mutex mutex_;
    std::string received_;
    sim::BenchModel model_;
    sim::HandTerminal terminal_;
    platform::RealClock clock_;
    bool paced_;
    int master_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};
