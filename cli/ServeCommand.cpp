#include "ServeCommand.h"

#include <CLI/CLI.hpp>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ostream>
#include <sstream>
#include <sys/signalfd.h>
#include <unistd.h>

#include "Gateway.h"
#include "IniInteger.h"
#include "Link.h"
#include "QuotedText.h"
#include "TcpServer.h"
#include "Tr.h"

namespace dx::cli {
namespace {

constexpr unsigned kMaxClientsLimit = 1000;

struct Parsed {
    gateway::GatewayOptions gateway;
    gateway::ServerOptions server;
};

// "1,3-5": the units to serve.
std::string ParseModules(const std::string& text, std::bitset<256>& units) {
    std::stringstream s(text);
    const std::string refusal = Fill(
        Tr("dx61x", "--modules: %1 není seznam adres 0 až 255 (například 1,3-5)"), {Quoted(text)});
    for (std::string part; std::getline(s, part, ',');) {
        const size_t dash = part.find('-');
        const auto low = ParseInteger64(part.substr(0, dash));
        const auto high = dash == std::string::npos ? low : ParseInteger64(part.substr(dash + 1));
        if (!low || !high || *low < 0 || *high > 255 || *low > *high) return refusal;
        for (int64_t a = *low; a <= *high; ++a)
            units.set(static_cast<size_t>(a));
    }
    if (units.none()) return refusal;
    return {};
}

std::string Parse(const ServeArguments& a, Parsed& p) {
    if (!a.listen.empty())
        if (std::string why = gateway::ParseListenAddress(a.listen, p.server.listen); !why.empty())
            return why;
    if (!a.modules.empty()) {
        std::bitset<256> units;
        if (std::string why = ParseModules(a.modules, units); !why.empty()) return why;
        p.gateway.units = units;
    }
    if (!a.maxClients.empty()) {
        const auto n = ParseInteger64(a.maxClients);
        if (!n || *n < 1 || *n > kMaxClientsLimit)
            return Fill(Tr("dx61x", "--max-clients: %1 není 1 až %2"),
                        {Quoted(a.maxClients), std::to_string(kMaxClientsLimit)});
        p.server.maxClients = static_cast<unsigned>(*n);
    }
    if (a.readOnly && a.allowConfig) return Tr("dx61x", "--read-only a --allow-config se vylučují");
    p.gateway.readOnly = a.readOnly;
    p.gateway.allowConfig = a.allowConfig;
    return {};
}

} // namespace

CLI::App* AddServeCommand(CLI::App& app, ServeArguments& args) {
    CLI::App* serve = app.add_subcommand("serve");
    serve->add_option("--listen", args.listen);
    serve->add_option("--modules", args.modules);
    serve->add_option("--max-clients", args.maxClients);
    serve->add_flag("--read-only", args.readOnly);
    serve->add_flag("--allow-config", args.allowConfig);
    return serve;
}

std::string CheckServeArguments(const ServeArguments& args) {
    Parsed p;
    return Parse(args, p);
}

int RunServe(const ServeArguments& args, const ops::ConnectionSpec& spec, bool verbose,
             std::ostream& out, std::ostream& err) {
    Parsed p;
    if (std::string why = Parse(args, p); !why.empty()) {
        err << "dx61x: " << why << std::endl;
        return 2;
    }
    p.server.verbose = verbose;
    // SIGTERM and SIGINT are taken from a descriptor between requests, never in the middle
    // of a transaction: the one running is finished, then the line is closed.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    ::pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    const int stopFd = ::signalfd(-1, &stopSignals, SFD_CLOEXEC);
    if (stopFd < 0) {
        err << "dx61x: signalfd: " << std::strerror(errno) << std::endl;
        return 1;
    }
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
    const std::string where = p.server.listen.host + ":" + std::to_string(server.Port());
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
    server.Run(stopFd);
    ::close(stopFd);
    out << "dx61x serve: " << Tr("dx61x", "ukončeno") << std::endl;
    return 0;
}

} // namespace dx::cli
