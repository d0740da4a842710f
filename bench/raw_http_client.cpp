// The floor for the fetch benchmark (http_fetch.sh): COUNT requests over one
// kept-alive connection to 127.0.0.1:PORT, written and read with plain socket
// calls, each reply read whole by its Content-Length. It prints the body bytes
// received; any reply but 200, or a reply without Content-Length, ends it
// with status 1.
//
//   bench_raw_http_client PORT PATH COUNT [POST-BODY]
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

bool SendAll(int fd, const std::string& data)
{
    size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads one reply into `in` (which may hold the start of it already) and
// leaves what follows it there; the body's length, or -1.
long ReadReply(int fd, std::string& in)
{
    char buf[65536];
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return -1;
        in.append(buf, size_t(n));
    }
    if (in.compare(0, 12, "HTTP/1.1 200") != 0)
        return -1;
    const char* cl = strcasestr(in.c_str(), "\r\nContent-Length:");
    if (!cl || size_t(cl - in.c_str()) > headEnd)
        return -1;
    const size_t length = std::strtoul(cl + 17, nullptr, 10);
    const size_t total = headEnd + 4 + length;
    while (in.size() < total) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        if (n <= 0)
            return -1;
        in.append(buf, size_t(n));
    }
    in.erase(0, total);
    return long(length);
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s PORT PATH COUNT [POST-BODY]\n", argv[0]);
        return 2;
    }
    const int port = std::atoi(argv[1]);
    const std::string path = argv[2];
    const long count = std::atol(argv[3]);
    std::string request;
    if (argc > 4) {
        const std::string body = argv[4];
        request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html, */*\r\n"
                  "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\n\r\n" + body;
    } else {
        request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/html, */*\r\n\r\n";
    }

    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(uint16_t(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::perror("connect");
        return 1;
    }
    int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    std::string in;
    long long bytes = 0;
    for (long i = 0; i < count; ++i) {
        long length;
        if (!SendAll(fd, request) || (length = ReadReply(fd, in)) < 0) {
            std::fprintf(stderr, "request %ld failed\n", i + 1);
            return 1;
        }
        bytes += length;
    }
    ::close(fd);
    std::printf("%lld\n", bytes);
    return 0;
}
