/*
 * Reads the serve options into gateway and server settings and runs a Modbus TCP server over one
 * opened line until a stop signal. Parse turns the optional strings kept by AddServeCommand into
 * ServeSettings and stops at the first bad one. CheckServeArguments runs Parse alone, and RunServe
 * runs it again before opening anything. RunServe then routes the stop signals to a signalfd that
 * TcpServer::Run watches, opens the line, binds the listener and announces the address. It returns
 * 2 for refused options, 1 for a failure, 0 for SIGTERM or SIGINT, and 128 + SIGHUP.
 */
#include "ServeCommand.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <sstream>
#include <sys/signalfd.h>
#include <unistd.h>

#include "ConfigValues.h"
#include "Gateway.h"
#include "Link.h"
#include "QuotedText.h"
#include "SystemErrorTr.h"
#include "TcpServer.h"
#include "Tr.h"

namespace dx::cli {
namespace {

// Upper bounds given to ParseDecimal for --max-clients and --idle-timeout.
constexpr unsigned kMaxClientsLimit = 1000;
constexpr unsigned kIdleTimeoutLimit = 86400; // a day

struct ServeSettings {
    gateway::GatewayOptions gateway;
    gateway::ServerOptions server;
};

// "1,3-5": the units to serve, in decimal.
std::string ParseModules(const std::string& text, std::bitset<256>& units) {
    // One refusal serves every fault in the list, so it quotes the whole text rather than the bad
    // item.
    const std::string refusal = Fill(
        Tr("dx61x", "--modules: %1 není seznam adres 0 až 255 (například 1,3-5)"), {Quoted(text)});
    if (text.empty()) return refusal;
    std::stringstream s(text + ",");
    size_t items = 0;
    for (std::string part; std::getline(s, part, ',');) {
        // An item without a dash is one address, with high equal to low: "7" sets bit 7 only,
        // "3-5" sets bits 3, 4 and 5, and "5-3" is refused.
        const size_t dash = part.find('-');
        const auto low = ops::ParseDecimal(part.substr(0, dash), 255);
        const auto high =
            dash == std::string::npos ? low : ops::ParseDecimal(part.substr(dash + 1), 255);
        // A refusal may leave units partly set; Parse copies units into the settings only on
        // success.
        if (!low || !high || *low > *high) return refusal;
        // The counter is 64-bit, so "0-255" ends when a reaches 256, where an 8-bit counter would
        // wrap and never end.
        for (uint64_t a = *low; a <= *high; ++a)
            units.set(static_cast<size_t>(a));
        ++items;
    }
    // An empty item ("1,,2", "1,") is refused above: text + "," lets getline see it.
    if (items == 0) return refusal;
    return {};
}

// Options not given keep the defaults of GatewayOptions and ServerOptions. The first refusal
// returns at once, so later options go unchecked.
std::string Parse(const ServeArguments& a, ServeSettings& p) {
    if (a.listen) {
        // An empty --listen is refused here by name, before ParseListenAddress sees it.
        if (a.listen->empty()) return Tr("dx61x", "--listen: chybí hodnota");
        if (std::string why = gateway::ParseListenAddress(*a.listen, p.server.listen); !why.empty())
            return why;
    }
    if (a.modules) {
        std::bitset<256> units;
        if (std::string why = ParseModules(*a.modules, units); !why.empty()) return why;
        p.gateway.units = units;
    }
    if (a.maxClients) {
        const auto n = ops::ParseDecimal(*a.maxClients, kMaxClientsLimit);
        // Zero clients is refused, while --idle-timeout below takes 0.
        if (!n || *n < 1)
            return Fill(Tr("dx61x", "--max-clients: %1 není 1 až %2"),
                        {Quoted(*a.maxClients), std::to_string(kMaxClientsLimit)});
        p.server.maxClients = static_cast<unsigned>(*n);
    }
    if (a.idleTimeout) {
        const auto n = ops::ParseDecimal(*a.idleTimeout, kIdleTimeoutLimit);
        if (!n)
            return Fill(Tr("dx61x", "--idle-timeout: %1 není 0 až %2 s"),
                        {Quoted(*a.idleTimeout), std::to_string(kIdleTimeoutLimit)});
        p.server.idleTimeoutS = static_cast<unsigned>(*n);
    }
    // Both flags together are refused before either is stored.
    if (a.readOnly && a.allowConfig) return Tr("dx61x", "--read-only a --allow-config se vylučují");
    p.gateway.readOnly = a.readOnly;
    p.gateway.allowConfig = a.allowConfig;
    return {};
}

} // namespace

// The callbacks write through references into args, so args must outlive the parsing of the
// command line.
CLI::App* AddServeCommand(CLI::App& app, ServeArguments& args) {
    CLI::App* serve = app.add_subcommand("serve");
    // Each value is kept as given, an empty one too: it is refused, not taken for none.
    const auto keep = [serve](const char* name, std::optional<std::string>& into) {
        serve->add_option_function<std::string>(name, [&into](const std::string& v) { into = v; });
    };
    keep("--listen", args.listen);
    keep("--modules", args.modules);
    keep("--max-clients", args.maxClients);
    keep("--idle-timeout", args.idleTimeout);
    serve->add_flag("--read-only", args.readOnly);
    serve->add_flag("--allow-config", args.allowConfig);
    return serve;
}

std::string CheckServeArguments(const ServeArguments& args) {
    ServeSettings p;
    return Parse(args, p);
}

int RunServe(const ServeArguments& args, const ops::ConnectionSpec& spec, bool verbose,
             std::ostream& out, std::ostream& err) {
    ServeSettings p;
    if (std::string why = Parse(args, p); !why.empty()) {
        err << "dx61x: " << why << std::endl;
        return 2;
    }
    p.server.verbose = verbose;
    // SIGTERM, SIGINT and SIGHUP are taken from a descriptor between requests, never in
    // the middle of a transaction: the one running is finished, then the line is closed.
    // SIGHUP reloads nothing: it ends the server as it ends every dx61x command (129).
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGHUP);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        err << "dx61x: signalfd: " << SystemErrorTr(std::error_code(errno, std::generic_category()))
            << std::endl;
        return 1;
    }
    // With SIGPIPE ignored, writing to a client that closed its connection fails with EPIPE
    // instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    ops::ScopedLink line;
    if (ops::Outcome o = line.Open(spec); !o.ok()) {
        err << "dx61x: " << Tr("dx61x", "Chyba inicializace připojení - ") << o.text << " "
            << Fill(Tr("dx61x", "(kód %1)"), {std::to_string(o.status)}) << std::endl;
        ::close(stopFd);
        return 1;
    }
    gateway::Gateway gateway(line.link(), p.gateway);
    gateway::TcpServer server(gateway, p.server, err);
    if (std::string why = server.Listen(); !why.empty()) {
        err << "dx61x: " << why << std::endl;
        ::close(stopFd);
        return 1;
    }
    // The port is asked of the server after Listen, so the address printed is the one actually
    // bound.
    const std::string where = p.server.listen.host + ":" + std::to_string(server.Port());
    // Only a host that is not loopback gets the warning, and it names configuration only when
    // --allow-config is on.
    if (!gateway::IsLoopback(p.server.listen.host))
        err << "dx61x: "
            << Fill(p.gateway.allowConfig
                        ? Tr("dx61x", "Upozornění: Modbus TCP nemá žádné ověření; kdokoli, kdo "
                                      "dosáhne na %1, může číst i zapisovat výstupy, čítače a "
                                      "konfiguraci modulů. Omezte přístup firewallem.")
                        : Tr("dx61x", "Upozornění: Modbus TCP nemá žádné ověření; kdokoli, kdo "
                                      "dosáhne na %1, může číst i zapisovat výstupy, čítače "
                                      "modulů. Omezte přístup firewallem."),
                    {where})
            << std::endl;
    out << "dx61x serve: " << Fill(Tr("dx61x", "Modbus TCP na %1"), {where}) << std::endl;
    // Where it listens could not be said (a full disk, a closed output): no server then.
    if (!out.good()) {
        ::close(stopFd);
        return 1;
    }
    // Run gives the signal number read from stopFd, or 0 when its loop failed.
    const int signal = server.Run(stopFd);
    ::close(stopFd);
    if (signal == 0) return 1; // the loop failed; its reason is on standard error
    out << "dx61x serve: " << Tr("dx61x", "ukončeno") << std::endl;
    // SIGTERM and SIGINT are the ordinary end of a server (systemctl stop, Ctrl+C).
    return signal == SIGHUP ? 128 + SIGHUP : 0;
}

} // namespace dx::cli
