// dx61x: every module operation from the command line.
#include <iostream>

#include "Commands.h"
#include "StandardStreams.h"
#include "SystemErrorTr.h"
#include "TextFill.h"
#include "Tr.h"

int main(int argc, char** argv) {
    // Before anything is opened: a closed standard stream must never become the line.
    if (!dx::TakeStandardDescriptors()) return 1;
    const int code = dx::cli::Main(argc, argv, dx::StandardOutput(), std::cerr);
    // What could not be written is a failure, whatever the command did.
    return dx::FinishStandardStreams(code, [](const std::error_code& why) {
        if (!why) return "dx61x: " + std::string(dx::Tr("dx61x", "standardní výstup nelze zapsat"));
        return "dx61x: " + dx::Fill(dx::Tr("dx61x", "standardní výstup nelze zapsat: %1"),
                                    {dx::SystemErrorTr(why)});
    });
}
