#include "TcpServer.h"

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <ostream>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "IniInteger.h"
#include "ModbusExceptions.h"
#include "Tr.h"
#include "TransactionObserver.h"

namespace dx::gateway {
namespace {

namespace ex = exception;

constexpr int kHeader = 7; // MBAP: transaction, protocol, length, unit
constexpr int kBacklog = 16;
// A request's bytes after its first must follow within this time, or the client is
// dropped: a client that stops halfway holds up every other client while it is read.
constexpr uint32_t kByteTimeoutUs = 500'000;

// FC 43 / 14: read device identification, the objects of the basic level.
constexpr uint8_t kFcEncapsulated = 0x2B;
constexpr uint8_t kMeiDeviceId = 0x0E;
constexpr uint8_t kConformityBasic = 0x81; // basic objects, stream and individual access
constexpr const char* kVendor = "Ravelin";

// Why a client's connection was closed, for the -v log.
constexpr const char* kDisconnected = DX_TR_NOOP("dx::gateway", "odpojen");
constexpr const char* kGoneBeforeAnswer = DX_TR_NOOP("dx::gateway", "odpojen před odpovědí");

uint16_t Word(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] << 8 | p[1]);
}

std::string PeerName(const sockaddr_in& a) {
    char ip[INET_ADDRSTRLEN] = "?";
    ::inet_ntop(AF_INET, &a.sin_addr, ip, sizeof ip);
    return std::string(ip) + ":" + std::to_string(ntohs(a.sin_port));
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

} // namespace

std::string ParseListenAddress(const std::string& text, ListenAddress& address) {
    std::string host = text;
    if (const size_t colon = text.rfind(':'); colon != std::string::npos) {
        host = text.substr(0, colon);
        const std::string port = text.substr(colon + 1);
        const auto p = ParseInteger64(port);
        if (!p || *p < 0 || *p > 65535)
            return Fill(Tr("dx::gateway", "--listen: port „%1“ není 0 až 65535"), {port});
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
    if (listenFd_ >= 0) ::close(listenFd_);
    if (ctx_) modbus_free(ctx_);
}

std::string TcpServer::Listen() {
    const std::string where = options_.listen.host + ":" + std::to_string(options_.listen.port);
    ctx_ = modbus_new_tcp(options_.listen.host.c_str(), options_.listen.port);
    if (!ctx_)
        return Fill(Tr("dx::gateway", "nelze připravit Modbus TCP na %1: %2"),
                    {where, modbus_strerror(errno)});
    modbus_set_byte_timeout(ctx_, 0, kByteTimeoutUs);
    listenFd_ = modbus_tcp_listen(ctx_, kBacklog);
    if (listenFd_ < 0)
        return Fill(Tr("dx::gateway", "nelze naslouchat na %1: %2"),
                    {where, modbus_strerror(errno)});
    sockaddr_in bound{};
    socklen_t size = sizeof bound;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &size);
    port_ = ntohs(bound.sin_port);
    return {};
}

void TcpServer::Accept() {
    sockaddr_in peer{};
    socklen_t size = sizeof peer;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_CLOEXEC);
    if (fd < 0) return;
    const std::string name = PeerName(peer);
    if (clients_.size() >= options_.maxClients) {
        log_ << "dx61x serve: "
             << Fill(Tr("dx::gateway",
                        "klient %1 odmítnut: připojeno už %2 klientů (--max-clients)"),
                     {name, std::to_string(options_.maxClients)})
             << std::endl;
        ::close(fd);
        return;
    }
    // Answers are small and each is awaited: send them at once.
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int id = nextId_++;
    clients_[id] = Client{fd, name};
    if (options_.verbose)
        log_ << "dx61x serve: " << Fill(Tr("dx::gateway", "klient %1 připojen"), {name})
             << std::endl;
}

void TcpServer::Close(int id, const char* why) {
    const auto it = clients_.find(id);
    if (it == clients_.end()) return;
    if (options_.verbose)
        log_ << "dx61x serve: "
             << Fill(Tr("dx::gateway", "klient %1 %2"), {it->second.name, Tr("dx::gateway", why)})
             << std::endl;
    ::close(it->second.fd);
    clients_.erase(it);
    queue_.Drop(id);
}

bool TcpServer::Receive(int id) {
    Client& client = clients_.at(id);
    std::vector<uint8_t> adu(MODBUS_TCP_MAX_ADU_LENGTH);
    modbus_set_socket(ctx_, client.fd);
    int length = modbus_receive(ctx_, adu.data());
    if (length < kHeader + 1) return false;
    // libmodbus sizes a request by its function code; for a code it does not know (43
    // among them) the rest of the frame, as the header's length gives it, is read here so
    // that it is not taken for the next request.
    const int whole = 6 + Word(&adu[4]);
    if (whole > static_cast<int>(adu.size())) return false;
    while (length < whole) {
        pollfd p{client.fd, POLLIN, 0};
        if (::poll(&p, 1, kByteTimeoutUs / 1000) <= 0) return false;
        const ssize_t got = ::recv(client.fd, adu.data() + length, whole - length, 0);
        if (got <= 0) return false;
        length += static_cast<int>(got);
    }
    adu.resize(length);
    queue_.Push({id, std::move(adu)});
    return true;
}

void TcpServer::Serve(const PendingRequest& pending) {
    const auto it = clients_.find(pending.client);
    if (it == clients_.end()) return;
    Client& client = it->second;
    // A client that has gone while its request waited costs no transaction.
    pollfd p{client.fd, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR))) {
        Close(pending.client, kDisconnected);
        return;
    }
    const uint8_t* adu = pending.adu.data();
    const int length = static_cast<int>(pending.adu.size());
    const uint8_t unit = adu[6];
    const uint8_t function = adu[7];
    const std::string origin = client.name + " unit " + std::to_string(unit);
    SetTransactionOrigin(origin.c_str());
    modbus_set_socket(ctx_, client.fd);

    // The fields of the request: libmodbus has no call that decodes a request without
    // answering it, and the module must be written before the answer goes out.
    Request r;
    r.unit = unit;
    uint8_t refused = ex::None;
    const auto need = [&](int bytes) {
        if (length < kHeader + 1 + bytes) refused = ex::IllegalDataValue;
        return refused == ex::None;
    };
    switch (function) {
    case MODBUS_FC_READ_COILS:
    case MODBUS_FC_READ_DISCRETE_INPUTS:
    case MODBUS_FC_READ_HOLDING_REGISTERS:
    case MODBUS_FC_READ_INPUT_REGISTERS:
        if (!need(4)) break;
        r.table = function == MODBUS_FC_READ_COILS               ? Table::Coils
                  : function == MODBUS_FC_READ_DISCRETE_INPUTS   ? Table::DiscreteInputs
                  : function == MODBUS_FC_READ_HOLDING_REGISTERS ? Table::HoldingRegisters
                                                                 : Table::InputRegisters;
        r.address = Word(adu + 8);
        r.count = Word(adu + 10);
        break;
    case MODBUS_FC_WRITE_SINGLE_COIL:
    case MODBUS_FC_WRITE_SINGLE_REGISTER: {
        if (!need(4)) break;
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
        if (!need(5)) break;
        r.write = true;
        r.address = Word(adu + 8);
        r.count = Word(adu + 10);
        const int bytes = adu[12];
        const bool coils = function == MODBUS_FC_WRITE_MULTIPLE_COILS;
        r.table = coils ? Table::Coils : Table::HoldingRegisters;
        if (bytes != (coils ? (r.count + 7) / 8 : r.count * 2) || !need(5 + bytes)) {
            refused = ex::IllegalDataValue;
            break;
        }
        for (int i = 0; i < r.count; ++i)
            r.values.push_back(coils ? (adu[13 + i / 8] >> (i % 8)) & 1u : Word(adu + 13 + 2 * i));
        break;
    }
    case kFcEncapsulated:
        ServeIdentification(client, pending);
        SetTransactionOrigin(nullptr);
        return;
    default:
        refused = ex::IllegalFunction;
    }

    Answer answer;
    if (refused == ex::None)
        answer = gateway_.Handle(r);
    else
        answer.exception = refused;
    SetTransactionOrigin(nullptr);

    int sent = 0;
    if (answer.exception != ex::None) {
        if (options_.verbose) {
            char code[8];
            std::snprintf(code, sizeof code, "%x", unsigned{answer.exception});
            log_ << "dx61x serve: " << origin << " FC " << unsigned{function} << " " << r.address
                 << "+" << r.count << ": "
                 << Fill(Tr("dx::gateway", "výjimka 0x%1 (%2)"),
                         {code, ExceptionName(answer.exception)})
                 << std::endl;
        }
        sent = modbus_reply_exception(ctx_, adu, answer.exception);
    } else {
        Scratch scratch(r.table, r.address, r.count);
        if (!scratch.map) {
            sent = modbus_reply_exception(ctx_, adu, ex::ServerDeviceFailure);
        } else {
            scratch.Fill(r.table, answer.values);
            sent = modbus_reply(ctx_, adu, length, scratch.map);
        }
    }
    if (sent < 0) Close(pending.client, kGoneBeforeAnswer);
}

void TcpServer::ServeIdentification(Client& client, const PendingRequest& pending) {
    const uint8_t* adu = pending.adu.data();
    const size_t length = pending.adu.size();
    uint8_t refused = ex::None;
    uint8_t code = 0, object = 0;
    if (length < kHeader + 4 || adu[8] != kMeiDeviceId) {
        refused = length < kHeader + 4 ? ex::IllegalDataValue : ex::IllegalFunction;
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
        if (modbus_reply_exception(ctx_, adu, refused) < 0)
            Close(pending.client, kGoneBeforeAnswer);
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
    if (::send(client.fd, frame.data(), frame.size(), MSG_NOSIGNAL) !=
        static_cast<ssize_t>(frame.size()))
        Close(pending.client, kGoneBeforeAnswer);
}

void TcpServer::Run(int stopFd) {
    const auto stopAsked = [stopFd] {
        pollfd p{stopFd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    };
    for (;;) {
        std::vector<pollfd> fds{{stopFd, POLLIN, 0}, {listenFd_, POLLIN, 0}};
        std::vector<int> ids;
        for (const auto& [id, client] : clients_) {
            fds.push_back({client.fd, POLLIN, 0});
            ids.push_back(id);
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) {
            if (errno == EINTR) continue;
            log_ << "dx61x serve: " << std::strerror(errno) << std::endl;
            return;
        }
        if (fds[0].revents) return;
        if (fds[1].revents & POLLIN) Accept();
        // One request from each client that sent one, in turn: a busy client cannot keep
        // the others waiting for more than one of its own requests.
        for (size_t i = 0; i < ids.size(); ++i)
            if (fds[i + 2].revents && !Receive(ids[i])) Close(ids[i], kDisconnected);
        while (!queue_.Empty()) {
            if (stopAsked()) return;
            Serve(queue_.Pop());
        }
    }
}

} // namespace dx::gateway
