// The simulated modules 01 and 02 on the master side of a pseudo-terminal,
// answering in a thread of their own. The program's termios line opens the
// slave side (slavePath). Paced, the peer behaves like a 9600-baud line: a
// command counts as arrived when its bytes would have crossed the line, and
// the answer goes out one byte every 1.04 ms after the module's turnaround.
#pragma once
#include "platform/linux/real_clock.h"
#include "sim/bench_model.h"
#include "sim/module_responder.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sys/select.h>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

class PtyModulePeer {
public:
    static constexpr std::int64_t byteUs = 1042;  // 10 bits at 9600 baud

    explicit PtyModulePeer(const sim::SimSettings& settings = sim::SimSettings(), bool paced = false)
        : model_(settings), modules_(model_), paced_(paced) {
        master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0 || ::pipe(stop_) != 0)
            throw std::runtime_error("no pseudo-terminal");
        slavePath = ::ptsname(master_);
        thread_ = std::thread([this] { run(); });
    }
    ~PtyModulePeer() {
        stop();
        if (master_ >= 0) ::close(master_);
        ::close(stop_[0]);
        ::close(stop_[1]);
    }
    PtyModulePeer(const PtyModulePeer&) = delete;
    PtyModulePeer& operator=(const PtyModulePeer&) = delete;

    // Raw bytes onto the line towards the program, at once.
    void inject(const std::string& bytes) { (void)!::write(master_, bytes.data(), bytes.size()); }
    // The other end goes away: the slave side hangs up.
    void hangUp() {
        stop();
        ::close(master_);
        master_ = -1;
    }
    // What the peer received, in order.
    std::string received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }
    std::uint8_t statusByte() {
        std::lock_guard<std::mutex> lock(mutex_);
        return model_.statusByte();
    }
    bool valveOpen(Valve v) {
        std::lock_guard<std::mutex> lock(mutex_);
        return model_.valveOpen(v);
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
        std::int64_t lineFreeUs = 0;
        for (;;) {
            pollfd fds[2] = {{master_, POLLIN, 0}, {stop_[0], POLLIN, 0}};
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents & POLLIN) return;
            if (!(fds[0].revents & POLLIN)) continue;
            char chunk[256];
            ssize_t n = ::read(master_, chunk, sizeof chunk);
            if (n <= 0) continue;
            for (ssize_t i = 0; i < n; ++i) {
                std::int64_t now = clock_.nowUs();
                lineFreeUs = paced_ ? std::max(lineFreeUs, now) + byteUs : now;
                std::string answer;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_.push_back(chunk[i]);
                    answer = modules_.feed(static_cast<std::uint8_t>(chunk[i]));
                }
                if (answer.empty()) continue;
                std::int64_t t = lineFreeUs + modules_.answerDelayUs();
                if (!paced_) {
                    if (!waitUntil(t)) return;
                    (void)!::write(master_, answer.data(), answer.size());
                    continue;
                }
                for (char c : answer) {
                    t += byteUs;
                    if (!waitUntil(t)) return;
                    (void)!::write(master_, &c, 1);
                }
                lineFreeUs = t;
            }
        }
    }

    std::mutex mutex_;
    std::string received_;
    sim::BenchModel model_;
    sim::ModuleResponder modules_;
    platform::RealClock clock_;
    bool paced_;
    int master_ = -1;
    int stop_[2] = {-1, -1};
    std::thread thread_;
};
