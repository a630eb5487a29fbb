#pragma once
// A server on 127.0.0.1, on a thread of its own, that answers one request with `head` and then
// sends `piece` over and over as fast as the connection takes it, until the client goes away or
// `limit` bytes have gone out. A thread of its own, so the flood does not wait for the client's
// event loop the way a server in the test's thread would: it shows what a client holds when a
// server sends faster than it reads.

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace zentra::testing {

class FloodServer {
public:
    FloodServer(QByteArray head, const QByteArray& piece, qint64 limit) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        EXPECT_EQ(::bind(listener_, reinterpret_cast<sockaddr*>(&address), size), 0);
        EXPECT_EQ(::listen(listener_, 1), 0);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size);
        port_ = ntohs(address.sin_port);
        QByteArray block;
        while (block.size() < 64 * 1024) block += piece;
        thread_ = std::thread([this, head = std::move(head), block, limit] {
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client >= 0) {
                readRequest(client);
                bool open = ::send(client, head.constData(), static_cast<std::size_t>(head.size()), MSG_NOSIGNAL) == head.size();
                while (open && sent_ < limit) {
                    const ssize_t put = ::send(client, block.constData(), static_cast<std::size_t>(block.size()), MSG_NOSIGNAL);
                    open = put > 0;
                    if (open) sent_ += put;
                }
                ::close(client);
            }
            done_ = true;
        });
    }
    ~FloodServer() {
        ::shutdown(listener_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        ::close(listener_);
    }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    // The client has gone, or everything went out.
    bool done() const { return done_; }
    // What went out, once done (waits for it: only when the client no longer needs this thread's
    // event loop).
    qint64 sentWhenDone() {
        if (thread_.joinable()) thread_.join();
        return sent_;
    }

private:
    // The request's head and its body.
    static void readRequest(int client) {
        std::string request;
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
            if (got <= 0) return;
            request.append(buffer, static_cast<std::size_t>(got));
            const std::size_t headEnd = request.find("\r\n\r\n");
            if (headEnd == std::string::npos) continue;
            const std::size_t at = request.find("Content-Length: ");
            const std::size_t length = at == std::string::npos ? 0 : std::stoul(request.substr(at + 16));
            if (request.size() >= headEnd + 4 + length) return;
        }
    }

    int listener_ = -1;
    quint16 port_ = 0;
    std::atomic<qint64> sent_{0};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

}  // namespace zentra::testing
