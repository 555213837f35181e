// The Modbus TCP side of the gateway: libmodbus listens, receives and frames every
// answer; requests of all clients wait in one queue and run one at a time on the line.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <map>
#include <string>

#include "Gateway.h"
#include "RequestQueue.h"

typedef struct _modbus modbus_t;

namespace dx::gateway {

struct ListenAddress {
    std::string host = "127.0.0.1"; // IPv4
    uint16_t port = 1502;           // 0: any free port
};

// "ADDR:PORT", "ADDR" or ":PORT" over the defaults; the message that refuses the text,
// or "".
std::string ParseListenAddress(const std::string& text, ListenAddress& address);

// True for 127.0.0.0/8.
bool IsLoopback(const std::string& host);

struct ServerOptions {
    ListenAddress listen;
    unsigned maxClients = 16;
    bool verbose = false; // connections and exceptions on the log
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

    // Serves until stopFd becomes readable (a signalfd for SIGTERM and SIGINT); the
    // transaction running then is finished first.
    void Run(int stopFd);

  private:
    struct Client {
        int fd = -1;
        std::string name; // "127.0.0.1:40312"
    };

    void Accept();
    // Reads one request of the client into the queue; false when the client is gone.
    bool Receive(int id);
    void Serve(const PendingRequest& request);
    void ServeIdentification(Client& client, const PendingRequest& request);
    void Close(int id, const char* why);

    Gateway& gateway_;
    ServerOptions options_;
    std::ostream& log_;
    modbus_t* ctx_ = nullptr;
    int listenFd_ = -1;
    uint16_t port_ = 0;
    int nextId_ = 1;
    std::map<int, Client> clients_;
    RequestQueue queue_;
};

} // namespace dx::gateway
