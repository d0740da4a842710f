// A FIFO that a thread fills without end until its reader closes it: a
// script file that never ends. Header-only, for the GoogleTest and the Qt
// tests alike.
#pragma once

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

class EndlessFifo {
public:
    // path: where the FIFO is made; it must not exist yet.
    explicit EndlessFifo(std::string path) : path_(std::move(path))
    {
        made_ = mkfifo(path_.c_str(), 0600) == 0;
        if (made_)
            writer_ = std::thread([this] { Write(); });
    }
    ~EndlessFifo()
    {
        done_ = true;
        if (writer_.joinable())
            writer_.join();
        unlink(path_.c_str());
    }
    EndlessFifo(const EndlessFifo&) = delete;
    EndlessFifo& operator=(const EndlessFifo&) = delete;

    bool made() const { return made_; }
    const std::string& path() const { return path_; }

private:
    // Waits for a reader, giving up when the test ends first, then writes
    // line ends until the reader has gone.
    void Write()
    {
        int fd = -1;
        while (fd < 0 && !done_) {
            fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd < 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (fd < 0)
            return;
        fcntl(fd, F_SETFL, 0);
        signal(SIGPIPE, SIG_IGN);
        const std::string chunk(1 << 16, '\n');
        while (!done_ && write(fd, chunk.data(), chunk.size()) > 0) {
        }
        close(fd);
    }

    std::string path_;
    bool made_ = false;
    std::atomic<bool> done_{false};
    std::thread writer_;
};
