#include "TcpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <ostream>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ConfigValues.h"
#include "MbapFrame.h"
#include "ModbusExceptions.h"
#include "SystemErrorTr.h"
#include "Tr.h"
#include "TransactionObserver.h"

namespace dx::gateway {
namespace {

namespace ex = exception;
using std::chrono::duration_cast;
using std::chrono::milliseconds;

constexpr int kBacklog = 16;
// What epoll's data holds for the two descriptors that are not clients (clients: 1 up).
constexpr uint64_t kListenTag = 0;
constexpr uint64_t kStopTag = ~uint64_t{0};
// Bytes a client may send ahead of the request being served: two whole requests. Beyond
// that the server stops reading it, and TCP holds the client back.
constexpr size_t kReceiveLimit = 2 * kMaxAdu;
// Keepalive: a peer that has gone without a word (a cable pulled, a host switched off)
// is found after 30 s of silence and three unanswered probes 10 s apart.
constexpr int kKeepIdleS = 30, kKeepIntervalS = 10, kKeepProbes = 3;
// A client's socket holds this much of its answers (the kernel doubles it): plenty for
// answers of at most 260 bytes each awaited, and a client that does not read fills it
// after a few hundred answers instead of megabytes.
constexpr int kSendBuffer = 16 * 1024;
// A pause of accepting new clients when the process has no descriptor left for one.
constexpr milliseconds kAcceptPause{1000};
// The loop wakes at least this often even when no deadline is near.
constexpr milliseconds kLongestWait{1000};

// FC 43 / 14: read device identification, the objects of the basic level.
constexpr uint8_t kFcEncapsulated = 0x2B;
constexpr uint8_t kMeiDeviceId = 0x0E;
constexpr uint8_t kConformityBasic = 0x81; // basic objects, stream and individual access
constexpr const char* kVendor = "Ravelin";

// Why a client's connection was closed, for the -v log.
constexpr const char* kDisconnected = DX_TR_NOOP("dx::gateway", "odpojen");
constexpr const char* kNotModbus = DX_TR_NOOP("dx::gateway", "odpojen: rámec není Modbus TCP");

std::string PeerName(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
}

std::string Seconds(milliseconds t) {
    char text[16];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(t.count()) / 1000.0);
    return text;
}

// Fills a scratch mapping with the answer's values at the request's references, for
// modbus_reply to frame; for a write it only has to cover the references echoed.
struct Scratch {
    modbus_mapping_t* map = nullptr;
    Scratch(Table table, uint16_t address, uint16_t count) {
        const auto n = [&](Table t) { return t == table ? count : 0; };
        map = modbus_mapping_new_start_address(
            address, n(Table::Coils), address, n(Table::DiscreteInputs), address,
            n(Table::HoldingRegisters), address, n(Table::InputRegisters));
    }
    ~Scratch() { modbus_mapping_free(map); }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    void Fill(Table table, const std::vector<uint16_t>& values) {
        for (size_t i = 0; i < values.size(); ++i)
            switch (table) {
            case Table::Coils:
                map->tab_bits[i] = values[i] ? 1 : 0;
                break;
            case Table::DiscreteInputs:
                map->tab_input_bits[i] = values[i] ? 1 : 0;
                break;
            case Table::HoldingRegisters:
                map->tab_registers[i] = values[i];
                break;
            case Table::InputRegisters:
                map->tab_input_registers[i] = values[i];
                break;
            }
    }
};

void SetOption(int fd, int level, int name, int value) {
    ::setsockopt(fd, level, name, &value, sizeof value);
}

} // namespace

std::string ParseListenAddress(const std::string& text, ListenAddress& address) {
    std::string host = text;
    if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string port = text.substr(colon + 1);
        // Decimal only, as every number of dx61x.
        const auto p = ops::ParseDecimal(port, 65535);
        if (!p) return Fill(Tr("dx::gateway", "--listen: port „%1“ není 0 až 65535"), {port});
        address.port = static_cast<uint16_t>(*p);
    }
    if (host.empty()) return {};
    in_addr parsed{};
    if (::inet_pton(AF_INET, host.c_str(), &parsed) != 1)
        return Fill(Tr("dx::gateway", "--listen: „%1“ není adresa IPv4"), {host});
    address.host = host;
    return {};
}

bool IsLoopback(const std::string& host) {
    in_addr a{};
    return ::inet_pton(AF_INET, host.c_str(), &a) == 1 && (ntohl(a.s_addr) >> 24) == 127;
}

TcpServer::TcpServer(Gateway& gateway, ServerOptions options, std::ostream& log)
    : gateway_(gateway), options_(std::move(options)), log_(log) {}

TcpServer::~TcpServer() {
    for (auto& [id, client] : clients_)
        ::close(client.fd);
    for (int fd : {listenFd_, epollFd_, framed_[0], framed_[1]})
        if (fd >= 0) ::close(fd);
    if (ctx_) modbus_free(ctx_);
}

void TcpServer::Log(const std::string& line) {
    log_ << "dx61x serve: " << line << std::endl;
}

// Why the system refused, in the program's language (the one table of system texts).
static std::string SystemText(int error) {
    return SystemErrorTr(std::error_code(error, std::generic_category()));
}

std::string TcpServer::Listen() {
    const std::string where = options_.listen.host + ":" + std::to_string(options_.listen.port);
    ctx_ = modbus_new_tcp(options_.listen.host.c_str(), options_.listen.port);
    if (!ctx_)
        return Fill(Tr("dx::gateway", "nelze připravit Modbus TCP na %1: %2"),
                    {where, SystemText(errno)});
    listenFd_ = modbus_tcp_listen(ctx_, kBacklog);
    if (listenFd_ < 0)
        return Fill(Tr("dx::gateway", "nelze naslouchat na %1: %2"), {where, SystemText(errno)});
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
    ::fcntl(listenFd_, F_SETFD, FD_CLOEXEC);
    // libmodbus writes each answer into a local socket pair, from which the server takes
    // it into the client's send queue: libmodbus would otherwise write straight to the
    // client, and a client that does not read would stop the server.
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, framed_) != 0)
        return Fill(Tr("dx::gateway", "nelze naslouchat na %1: %2"), {where, SystemText(errno)});
    modbus_set_socket(ctx_, framed_[0]);
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    if (epollFd_ < 0)
        return Fill(Tr("dx::gateway", "nelze naslouchat na %1: %2"), {where, SystemText(errno)});
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = kListenTag;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &e);
    return {};
}

void TcpServer::PauseAccept(int error) {
    // Out of descriptors: the connection waits in the listen queue until a client goes
    // or the pause ends; asking again at once would only spin.
    epoll_event e{};
    e.data.u64 = kListenTag;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &e);
    acceptPausedUntil_ = Clock::now() + kAcceptPause;
    if (options_.verbose)
        Log(Fill(Tr("dx::gateway", "nelze přijmout dalšího klienta: %1; přijímání čeká %2 s"),
                 {SystemText(error), Seconds(kAcceptPause)}));
}

void TcpServer::ResumeAccept() {
    if (!acceptPausedUntil_) return;
    acceptPausedUntil_.reset();
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = kListenTag;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, listenFd_, &e);
}

bool TcpServer::ReplaceIdle() {
    // The client silent the longest that waits for nothing: no request begun or queued,
    // no answer on the way.
    const Clock::time_point now = Clock::now();
    int longest = 0;
    Clock::time_point since = now;
    for (const auto& [id, c] : clients_)
        if (!c.queued && !c.requestBegun && c.out.empty() && c.in.empty() && c.heard < since) {
            since = c.heard;
            longest = id;
        }
    if (longest == 0 || now - since < options_.replaceIdleAfter) return false;
    Close(longest, Fill(Tr("dx::gateway", "odpojen: nahrazen novým klientem (nečinný %1 s)"),
                        {Seconds(duration_cast<milliseconds>(now - since))}));
    return true;
}

void TcpServer::Accept() {
    for (;;) {
        sockaddr_in peer{};
        socklen_t size = sizeof peer;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &size,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                PauseAccept(errno);
            // EAGAIN: none left; anything else (a connection reset while it waited) is the
            // one connection's affair.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            return;
        }
        const std::string name = PeerName(peer);
        if (clients_.size() >= options_.maxClients && !ReplaceIdle()) {
            Log(Fill(
                Tr("dx::gateway", "klient %1 odmítnut: připojeno už %2 klientů (--max-clients)"),
                {name, std::to_string(options_.maxClients)}));
            ::close(fd);
            continue;
        }
        // Answers are small and each is awaited: send them at once.
        SetOption(fd, IPPROTO_TCP, TCP_NODELAY, 1);
        SetOption(fd, SOL_SOCKET, SO_SNDBUF, kSendBuffer);
        SetOption(fd, SOL_SOCKET, SO_KEEPALIVE, 1);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPIDLE, kKeepIdleS);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPINTVL, kKeepIntervalS);
        SetOption(fd, IPPROTO_TCP, TCP_KEEPCNT, kKeepProbes);
        const int id = nextId_++;
        Client& client = clients_[id];
        client.fd = fd;
        client.name = name;
        client.heard = Clock::now();
        Watch(id);
        if (options_.verbose) Log(Fill(Tr("dx::gateway", "klient %1 připojen"), {name}));
    }
}

void TcpServer::Watch(int id) {
    Client& c = clients_.at(id);
    uint32_t events = 0;
    if (c.in.size() < kReceiveLimit) events |= EPOLLIN | EPOLLRDHUP;
    if (!c.out.empty()) events |= EPOLLOUT;
    if (events == c.events) return;
    epoll_event e{};
    e.events = events;
    e.data.u64 = static_cast<uint64_t>(id);
    ::epoll_ctl(epollFd_, c.events == kNotWatched ? EPOLL_CTL_ADD : EPOLL_CTL_MOD, c.fd, &e);
    c.events = events;
}

void TcpServer::Close(int id, const std::string& why) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return;
    if (options_.verbose) Log(Fill(Tr("dx::gateway", "klient %1 %2"), {it->second.name, why}));
    ::close(it->second.fd); // leaves the epoll set with it
    clients_.erase(it);
    queue_.Drop(id);
    ResumeAccept(); // a descriptor is free again
}

void TcpServer::OnEvents(int id, uint32_t events) {
    if (events & (EPOLLHUP | EPOLLERR)) { // both ways closed, or reset: nobody to answer
        Close(id, Tr("dx::gateway", kDisconnected));
        return;
    }
    if (events & EPOLLOUT) {
        Flush(id);
        if (!clients_.contains(id)) return;
    }
    if (events & (EPOLLIN | EPOLLRDHUP)) {
        Client& c = clients_.at(id);
        bool ended = false;
        while (c.in.size() < kReceiveLimit) {
            uint8_t chunk[kReceiveLimit];
            const ssize_t got = ::recv(c.fd, chunk, kReceiveLimit - c.in.size(), 0);
            if (got > 0) {
                c.in.insert(c.in.end(), chunk, chunk + got);
                c.heard = Clock::now();
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            ended = got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            break;
        }
        // What came before the end is still a client's request; a client that sent its
        // request and closed at once has nobody to answer, so it costs no transaction.
        if (ended) {
            Close(id, Tr("dx::gateway", kDisconnected));
            return;
        }
        TakeRequest(id);
    }
}

void TcpServer::TakeRequest(int id) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Client& c = it->second;
    // One request of a client at a time: the next is looked at when the answer to this
    // one has been taken by the client's socket (so a send queue is at most one answer).
    if (!c.queued && c.out.empty()) {
        const FrameCheck f = CheckFrame(c.in);
        if (f.state == FrameCheck::State::NotModbus) {
            Close(id, Tr("dx::gateway", kNotModbus));
            return;
        }
        if (f.state == FrameCheck::State::Whole) {
            queue_.Push({id, std::vector<uint8_t>(c.in.begin(), c.in.begin() + f.size)});
            c.in.erase(c.in.begin(), c.in.begin() + f.size);
            c.queued = true;
            c.requestBegun.reset();
        } else if (!c.in.empty() && !c.requestBegun) {
            // The deadline runs from when the server looks for the request: bytes a
            // client sent ahead while its earlier request was served are not late.
            c.requestBegun = Clock::now();
        }
    }
    Watch(id);
}

void TcpServer::Flush(int id) {
    Client& c = clients_.at(id);
    while (!c.out.empty()) {
        const ssize_t sent = ::send(c.fd, c.out.data(), c.out.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            c.out.erase(c.out.begin(), c.out.begin() + sent);
            continue;
        }
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        Close(id, Tr("dx::gateway", "odpojen před odpovědí"));
        return;
    }
    if (c.out.empty()) {
        c.answerReady.reset();
        TakeRequest(id); // the next request the client sent ahead
    } else {
        if (!c.answerReady) c.answerReady = Clock::now();
        Watch(id);
    }
}

int TcpServer::CheckDeadlines() {
    const Clock::time_point now = Clock::now();
    milliseconds wait = kLongestWait;
    const auto until = [&](Clock::time_point deadline) {
        return duration_cast<milliseconds>(deadline - now) + milliseconds(1);
    };
    std::vector<std::pair<int, std::string>> drop;
    for (auto& [id, c] : clients_) {
        if (c.requestBegun) {
            const Clock::time_point deadline = *c.requestBegun + options_.requestDeadline;
            if (now >= deadline) {
                drop.emplace_back(
                    id, Fill(Tr("dx::gateway", "odpojen: požadavek nepřišel celý do %1 s"),
                             {Seconds(options_.requestDeadline)}));
                continue;
            }
            wait = std::min(wait, until(deadline));
        }
        if (c.answerReady) {
            const Clock::time_point deadline = *c.answerReady + options_.sendDeadline;
            if (now >= deadline) {
                drop.emplace_back(id, Fill(Tr("dx::gateway", "odpojen: nepřevzal odpověď do %1 s"),
                                           {Seconds(options_.sendDeadline)}));
                continue;
            }
            wait = std::min(wait, until(deadline));
        }
        if (options_.idleTimeoutS > 0 && !c.queued && c.out.empty() && c.in.empty()) {
            const Clock::time_point deadline =
                c.heard + std::chrono::seconds(options_.idleTimeoutS);
            if (now >= deadline) {
                drop.emplace_back(id,
                                  Fill(Tr("dx::gateway", "odpojen: nečinný %1 s (--idle-timeout)"),
                                       {std::to_string(options_.idleTimeoutS)}));
                continue;
            }
            wait = std::min(wait, until(deadline));
        }
    }
    for (const auto& [id, why] : drop)
        Close(id, why);
    if (acceptPausedUntil_) {
        if (now >= *acceptPausedUntil_)
            ResumeAccept();
        else
            wait = std::min(wait, until(*acceptPausedUntil_));
    }
    return static_cast<int>(std::max<milliseconds::rep>(wait.count(), 0));
}

std::vector<uint8_t> TcpServer::TakeFramed() {
    std::vector<uint8_t> frame;
    uint8_t chunk[kMaxAdu + 16];
    for (ssize_t got; (got = ::recv(framed_[1], chunk, sizeof chunk, 0)) > 0;)
        frame.insert(frame.end(), chunk, chunk + got);
    return frame;
}

void TcpServer::Queue(Client& client, const std::vector<uint8_t>& frame) {
    client.out.insert(client.out.end(), frame.begin(), frame.end());
}

void TcpServer::Serve(const PendingRequest& pending) {
    const auto it = clients_.find(pending.client);
    if (it == clients_.end()) return;
    Client& client = it->second;
    client.queued = false;
    const uint8_t* adu = pending.adu.data();
    const int length = static_cast<int>(pending.adu.size());
    const uint8_t unit = adu[6];
    const uint8_t function = adu[7];
    const std::string origin = client.name + " unit " + std::to_string(unit);

    // The fields of the request: libmodbus has no call that decodes a request without
    // answering it, and the module must be written before the answer goes out. The frame
    // check has made sure every function code's fields are there.
    Request r;
    r.unit = unit;
    uint8_t refused = ex::None;
    switch (function) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
        r.table = function == MODBUS_FC_READ_COILS               ? Table::Coils
                  : function == MODBUS_FC_READ_DISCRETE_INPUTS   ? Table::DiscreteInputs
                  : function == MODBUS_FC_READ_HOLDING_REGISTERS ? Table::HoldingRegisters
                                                                 : Table::InputRegisters;
        r.address = Word(adu + 8);
        r.count = Word(adu + 10);
        break;
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER: {
        r.write = true;
        r.address = Word(adu + 8);
        r.count = 1;
        const uint16_t value = Word(adu + 10);
        if (function == MODBUS_FC_WRITE_SINGLE_COIL) {
            r.table = Table::Coils;
            if (value != 0xFF00 && value != 0x0000) refused = ex::IllegalDataValue;
            r.values = {static_cast<uint16_t>(value == 0xFF00)};
        } else {
            r.table = Table::HoldingRegisters;
            r.values = {value};
        }
        break;
    }
    case MODBUS_FC_WRITE_MULTIPLE_COILS:
    case MODBUS_FC_WRITE_MULTIPLE_REGISTERS: {
        r.write = true;
        r.address = Word(adu + 8);
        r.count = Word(adu + 10);
        const int bytes = adu[12];
        const bool coils = function == MODBUS_FC_WRITE_MULTIPLE_COILS;
        r.table = coils ? Table::Coils : Table::HoldingRegisters;
        if (bytes != (coils ? (r.count + 7) / 8 : r.count * 2)) {
            refused = ex::IllegalDataValue;
            break;
        }
        for (int i = 0; i < r.count; ++i)
            r.values.push_back(coils ? (adu[13 + i / 8] >> (i % 8)) & 1u : Word(adu + 13 + 2 * i));
        break;
    }
    case kFcEncapsulated:
        SetTransactionOrigin(origin.c_str());
        ServeIdentification(client, pending);
        SetTransactionOrigin(nullptr);
        Flush(pending.client);
        return;
    default:
        refused = ex::IllegalFunction;
    }

    Answer answer;
    if (refused == ex::None) {
        SetTransactionOrigin(origin.c_str());
        answer = gateway_.Handle(r);
        SetTransactionOrigin(nullptr);
    } else {
        answer.exception = refused;
    }

    if (answer.exception != ex::None) {
        if (options_.verbose) {
            char code[8];
            std::snprintf(code, sizeof code, "%x", unsigned{answer.exception});
            std::string line = origin + " FC " + std::to_string(function) + " " +
                               std::to_string(r.address) + "+" + std::to_string(r.count) + ": " +
                               Fill(Tr("dx::gateway", "výjimka 0x%1 (%2)"),
                                    {code, ExceptionName(answer.exception)});
            if (answer.carriedOut > 0)
                line +=
                    "; " + Fill(Tr("dx::gateway", "zápis přerušen: provedeno %1 z %2 referencí"),
                                {std::to_string(answer.carriedOut), std::to_string(r.count)});
            Log(line);
        }
        if (function >= 0x80) {
            // A code of the exception range: libmodbus would add 0x80 to it and answer a
            // byte that means another function; the answer names the code as it came.
            Queue(client, {adu[0], adu[1], 0, 0, 0, 3, unit, function, answer.exception});
        } else if (modbus_reply_exception(ctx_, adu, answer.exception) > 0) {
            Queue(client, TakeFramed());
        }
    } else {
        Scratch scratch(r.table, r.address, r.count);
        if (!scratch.map) {
            modbus_reply_exception(ctx_, adu, ex::ServerDeviceFailure);
        } else {
            scratch.Fill(r.table, answer.values);
            modbus_reply(ctx_, adu, length, scratch.map);
        }
        Queue(client, TakeFramed());
    }
    Flush(pending.client);
}

void TcpServer::ServeIdentification(Client& client, const PendingRequest& pending) {
    const uint8_t* adu = pending.adu.data();
    uint8_t refused = ex::None;
    uint8_t code = 0, object = 0;
    if (adu[8] != kMeiDeviceId) {
        refused = ex::IllegalFunction;
    } else {
        code = adu[9];
        object = adu[10];
        // 1 to 3: the stream of objects from the one asked for (all of them from 0 when it
        // is none of ours); 4: that one object.
        if (code < 1 || code > 4)
            refused = ex::IllegalDataValue;
        else if (code == 4 && object > 2)
            refused = ex::IllegalDataAddress;
    }
    ops::Identity identity;
    if (refused == ex::None) refused = gateway_.Identification(adu[6], identity);
    if (refused != ex::None) {
        if (modbus_reply_exception(ctx_, adu, refused) > 0) Queue(client, TakeFramed());
        return;
    }
    const std::string objects[] = {kVendor, identity.model, identity.version};
    uint8_t first = code == 4 ? object : (object > 2 ? 0 : object);
    uint8_t last = code == 4 ? object : 2;
    // The answer is framed here: libmodbus answers function 43 only with an exception.
    std::vector<uint8_t> frame{adu[0],
                               adu[1],
                               0,
                               0,
                               0,
                               0,
                               adu[6],
                               kFcEncapsulated,
                               kMeiDeviceId,
                               code,
                               kConformityBasic,
                               0 /* no more follows */,
                               0,
                               static_cast<uint8_t>(last - first + 1)};
    for (uint8_t id = first; id <= last; ++id) {
        frame.push_back(id);
        frame.push_back(static_cast<uint8_t>(objects[id].size()));
        frame.insert(frame.end(), objects[id].begin(), objects[id].end());
    }
    const size_t following = frame.size() - 6; // the unit and the PDU
    frame[4] = static_cast<uint8_t>(following >> 8);
    frame[5] = static_cast<uint8_t>(following & 0xFF);
    Queue(client, frame);
}

int TcpServer::Run(int stopFd) {
    epoll_event e{};
    e.events = EPOLLIN;
    e.data.u64 = kStopTag;
    ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, stopFd, &e);
    std::vector<epoll_event> ready(options_.maxClients + 4);
    for (;;) {
        // Requests waiting: only look round, then serve the next. Else sleep until the
        // next deadline.
        const int wait = CheckDeadlines();
        const int n = ::epoll_wait(epollFd_, ready.data(), static_cast<int>(ready.size()),
                                   queue_.Empty() ? wait : 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            Log(SystemText(errno));
            return 0;
        }
        for (int i = 0; i < n; ++i) {
            const uint64_t tag = ready[static_cast<size_t>(i)].data.u64;
            if (tag == kStopTag) {
                // A signalfd names its signal; any other descriptor (an eventfd in the
                // benchmarks) only asks to stop.
                signalfd_siginfo info{};
                if (::read(stopFd, &info, sizeof info) == sizeof info)
                    return static_cast<int>(info.ssi_signo);
                return SIGTERM;
            } else if (tag == kListenTag) {
                Accept();
            } else if (clients_.contains(static_cast<int>(tag))) {
                OnEvents(static_cast<int>(tag), ready[static_cast<size_t>(i)].events);
            }
        }
        // Bytes that came while a transaction ran have been read above: a client whose
        // request came whole meanwhile is not late.
        CheckDeadlines();
        // One request, then the sockets again: the line runs one transaction at a time,
        // and every client gets its turn in the order the requests came.
        if (!queue_.Empty()) Serve(queue_.Pop());
    }
}

} // namespace dx::gateway
