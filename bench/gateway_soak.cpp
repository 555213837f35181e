// The fault soak through dx61x serve's gateway, one line after the other: Modbus TCP
// requests whose transactions have one reply in N damaged; exits 0 only when every answer
// was the module's value or an exception.
//
//   gateway_soak [requests] [every]      (defaults 3000 requests, one in 10 damaged)
#include <cstdio>
#include <cstdlib>

#include "GatewaySoak.h"

int main(int argc, char** argv) {
    dxsoak::SoakOptions o;
    o.transactions = argc > 1 ? std::atoi(argv[1]) : 3000;
    o.faultEvery = argc > 2 ? std::atoi(argv[2]) : 10;
    o.timeout = std::chrono::milliseconds(200);
    o.lateDelay = std::chrono::milliseconds(350);
    bool held = true;
    unsigned index = 0;
    for (auto line :
         {dxsoak::SoakLine::Udp, dxsoak::SoakLine::SerialQLink, dxsoak::SoakLine::SerialModbus}) {
        o.comPort = 7 + index++;
        const auto f = dxsoak::RunGatewaySoak(line, o);
        std::fputs(dxsoak::FormatGatewayFigures(line, o, f).c_str(), stdout);
        held = held && f.Holds();
    }
    return held ? 0 : 1;
}
