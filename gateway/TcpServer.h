// The Modbus TCP side of the gateway: non-blocking sockets in one epoll loop. Each client
// has its own receive buffer, a deadline for each request and a send queue of one answer;
// its requests wait in one queue with every other client's and run one at a time on the
// line. libmodbus frames the answers. No client can hold the others: one that stops
// halfway through a request, does not take its answers, or stays silent is dropped.
#pragma once

#include <chrono>
#include <cstdint>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Gateway.h"
#include "RequestQueue.h"

typedef struct _modbus modbus_t;

namespace dx::gateway {

struct ListenAddress {
    std::string host = "127.0.0.1"; // IPv4
    uint16_t port = 1502;           // 0: any free port
};

// "ADDR:PORT", "ADDR" or ":PORT" over the defaults, the port in decimal; the message that
// refuses the text, or "".
std::string ParseListenAddress(const std::string& text, ListenAddress& address);

// True for 127.0.0.0/8.
bool IsLoopback(const std::string& host);

inline constexpr unsigned kDefaultIdleTimeoutS = 60;

struct ServerOptions {
    ListenAddress listen;
    unsigned maxClients = 16;
    bool verbose = false; // connections, drops and exceptions on the log
    // A connection silent this long is closed; 0: never.
    unsigned idleTimeoutS = kDefaultIdleTimeoutS;
    // A request must be whole this long after its first byte came.
    std::chrono::milliseconds requestDeadline{2000};
    // An answer must be taken by the client this long after it was ready.
    std::chrono::milliseconds sendDeadline{2000};
    // When every place is taken, a new client replaces the connection silent the longest
    // if it has been silent this long.
    std::chrono::milliseconds replaceIdleAfter{10000};
};

class TcpServer {
  public:
    TcpServer(Gateway& gateway, ServerOptions options, std::ostream& log);
    ~TcpServer();
    TcpServer(const TcpServer&) = delete;
    TcpServer& operator=(const TcpServer&) = delete;

    // Binds and listens; the message of the failure, or "".
    std::string Listen();
    // The port it listens on (the one chosen when 0 was asked for).
    uint16_t Port() const { return port_; }

    // Serves until stopFd (a signalfd) gives a signal; the request running then is
    // finished first. Gives the signal's number (0 when the loop failed).
    int Run(int stopFd);

  private:
    using Clock = std::chrono::steady_clock;
    static constexpr uint32_t kNotWatched = ~0u; // not in the epoll set yet
    struct Client {
        int fd = -1;
        std::string name;         // "127.0.0.1:40312"
        std::vector<uint8_t> in;  // received, not yet taken as a request
        std::vector<uint8_t> out; // the answer, or what of it the socket has not taken
        Clock::time_point heard;  // the last byte received (or the connection made)
        std::optional<Clock::time_point> requestBegun; // a request's first byte came
        std::optional<Clock::time_point> answerReady;  // an answer waits for the socket
        bool queued = false;                           // a request of the client waits for the line
        uint32_t events = kNotWatched;                 // what epoll watches for it
    };

    void Accept();
    // Closes the client silent the longest to make a place, if it has been long enough.
    bool ReplaceIdle();
    void PauseAccept(int error);
    void ResumeAccept();
    void OnEvents(int id, uint32_t events);
    // Takes the next whole request of the client into the queue when it may have one.
    void TakeRequest(int id);
    void Flush(int id);
    void Watch(int id);
    // Drops clients past a deadline; gives the time until the next deadline.
    int CheckDeadlines();
    void Serve(const PendingRequest& request);
    void ServeIdentification(Client& client, const PendingRequest& request);
    // Frames an answer into the client's send queue.
    void Queue(Client& client, const std::vector<uint8_t>& frame);
    // The bytes libmodbus framed into the frame socket.
    std::vector<uint8_t> TakeFramed();
    void Close(int id, const std::string& why);
    void Log(const std::string& line);

    Gateway& gateway_;
    ServerOptions options_;
    std::ostream& log_;
    modbus_t* ctx_ = nullptr;
    int listenFd_ = -1;
    int epollFd_ = -1;
    int framed_[2] = {-1, -1}; // libmodbus writes answers into 0, the server reads 1
    uint16_t port_ = 0;
    int nextId_ = 1;
    std::map<int, Client> clients_; // by the server's number for each, from 1
    RequestQueue queue_;
    std::optional<Clock::time_point> acceptPausedUntil_;
};

} // namespace dx::gateway
