/*
 * Provides the digital-input dialog, which shows the four negation bits of DinNegation[0] as the
 * check boxes DIN0 to DIN3 and takes them back. The shared base reads and writes the kDinPacing
 * registers around it, giving way for 1 ms after each one.
 */
#include "NastavDIN.h"

#include "CommandCodes.h"

namespace dx {
namespace {

// Give way with a 1 ms pause after every register, in the read and in the write.
constexpr TPacing kDinPacing{.afterRead = {true, 1},
                             .readLastToo = true,
                             .afterWrite = {true, 1},
                             .afterVerify = {true, 1},
                             .verifyLastToo = true};

} // namespace

TFormNastavDIN::TFormNastavDIN(QWidget* owner)
    : TConfigDialog(tr(" Nastavení digitálních vstupů"), 0, kDinPacing, owner) {
    auto* group = new QGroupBox(tr(" Negace DIN "), this);
    group->setObjectName("GroupNegation");
    negation_ = MakeCheckBits(group, "DIN", 1);
    Content()->addWidget(group);
}

void TFormNastavDIN::ZapisOkno(const TModuleConfig& config) {
    ShowBits(negation_, config.DinNegation[0]);
}

bool TFormNastavDIN::PrectiOkno(TModuleConfig& config) {
    // Replaces the whole byte, so any of bits 4 to 7 that the module held go back as 0 on the next
    // write.
    config.DinNegation[0] = TakeBits(negation_);
    ShowStatus(" ");
    return true;
}

std::span<const uint8_t> TFormNastavDIN::Registers() const {
    return reg::kDinNegation;
}

} // namespace dx
