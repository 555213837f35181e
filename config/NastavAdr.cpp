#include "NastavAdr.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <algorithm>

#include "CommandCodes.h"
#include "LineSettings.h"
#include "ListPosition.h"
#include "ModuleLink.h"
#include "QtText.h"
#include "WholeNumber.h"

namespace dx {
namespace {

// Read after the first three registers only, with a 1 ms pause; no pause in the write.
constexpr TPacing kAddressPacing{.afterRead = {true, 1},
                                 .readLastToo = false,
                                 .afterWrite = {true, 0},
                                 .afterVerify = {true, 0},
                                 .verifyLastToo = false};

constexpr int kStatusPanelWidth = 250;
constexpr int kPanelFrame = 8; // the panel's sunken frame and margins
// The speed list starts at speed code 2 (2400 Bd).
constexpr int kFirstListedSpeedCode = 2;
constexpr uint8_t kProtocolModbus = 1;

constexpr const char* kAddressRangeText =
    QT_TRANSLATE_NOOP("dx", " Adresa modulu musí být v rozsahu 0-255.");

// The panel is 250 pixels wide, widened where this platform's font needs more room for
// the dialog's own longest messages.
int StatusPanelWidth() {
    const QFontMetrics metrics(QApplication::font("QLabel"));
    int widest = 0;
    for (const QString& text : {ReadProgressText(100), WriteProgressText(100),
                                Translated(kAddressRangeText), Translated(kNotConnectedText)})
        widest = std::max(widest, metrics.horizontalAdvance(text));
    return std::max(kStatusPanelWidth, widest + kPanelFrame);
}

} // namespace

TFormNastavAdr::TFormNastavAdr(QWidget* owner)
    : TConfigDialog(tr(" Nastavení komunikační adresy a rychlosti"), StatusPanelWidth(),
                    kAddressPacing, owner) {
    auto* form = new QFormLayout;
    comboProtocol_ = new QComboBox(this);
    comboProtocol_->setObjectName("ComboProtocol");
    form->addRow(tr("Komunikační protokol"), comboProtocol_);

    editAddress_ = new QLineEdit(this);
    editAddress_->setObjectName("EditAddress");
    form->addRow(tr("Adresa modulu"), editAddress_);

    comboSpeed_ = new QComboBox(this);
    comboSpeed_->setObjectName("ComboSpeed");
    comboSpeed_->addItems(
        {"2400 Bd", "4800 Bd", "9600 Bd", "19200 Bd", "38400 Bd", "57600 Bd", "115200 Bd"});
    form->addRow(tr("Komunikační rychlost"), comboSpeed_);

    labelParity_ = new QLabel(tr("Parita"), this);
    labelParity_->setObjectName("LabelParity");
    comboParity_ = new QComboBox(this);
    comboParity_->setObjectName("ComboParity");
    for (const char* parity : kParityNames)
        comboParity_->addItem(Translated(parity));
    labelParity_->setBuddy(comboParity_); // the caption names the list for screen readers
    form->addRow(labelParity_, comboParity_);
    Content()->addLayout(form);

    // Only a choice of the user counts as a change; ZapisOkno rebuilding the list does not.
    connect(comboProtocol_, &QComboBox::activated, this, &TFormNastavAdr::ComboProtocolChange);
    EnableParity(false);
}

void TFormNastavAdr::EnableParity(bool enabled) {
    labelParity_->setEnabled(enabled);
    comboParity_->setEnabled(enabled);
}

void TFormNastavAdr::ZapisOkno(const TModuleConfig& config) {
    comboProtocol_->clear();
    comboProtocol_->addItem("QLink-2");
    if (Data() && Data()->FirmwareVersion >= kModbusFirmware) comboProtocol_->addItem("Modbus");
    editAddress_->setText(QString::number(config.Address));
    SelectPosition(comboSpeed_, config.SpeedCode - kFirstListedSpeedCode);
    SelectPosition(comboProtocol_, config.Protocol);
    SelectPosition(comboParity_, config.Parity);
    EnableParity(config.Protocol == kProtocolModbus);
}

bool TFormNastavAdr::PrectiOkno(TModuleConfig& config) {
    const auto address = ParseWholeNumberIn(S(editAddress_->text()), 0, 255);
    if (!address) {
        ShowStatus(Translated(kAddressRangeText));
        return false;
    }
    config.Address = static_cast<uint8_t>(*address);
    TakePosition(comboSpeed_, config.SpeedCode, kFirstListedSpeedCode);
    TakePosition(comboProtocol_, config.Protocol);
    // Taken also while the parity list is disabled.
    TakePosition(comboParity_, config.Parity);
    ShowStatus(" ");
    return true;
}

void TFormNastavAdr::ComboProtocolChange() {
    if (!Data()) return;
    if (Busy()) {
        // A sequence works on the copy right now: only follow the choice on screen.
        EnableParity(comboProtocol_->currentIndex() == kProtocolModbus);
        return;
    }
    PrectiOkno(Copy());
    ZapisOkno(Copy());
}

std::span<const uint8_t> TFormNastavAdr::Registers() const {
    return reg::kCommunication;
}

QStringList TFormNastavAdr::OwnStatusTexts() const {
    return {Translated(kAddressRangeText)};
}

} // namespace dx
