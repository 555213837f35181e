/*
 * Provides the digital-output dialog. It shows the initial-state and negation bits of DOUT0 to
 * DOUT3 as two rows of check boxes, plus a validity switch and its period in seconds. ZapisOkno
 * fills the controls from an image. PrectiOkno checks the period first and only then takes every
 * control back, so a bad period leaves the image untouched. CheckBox5Click keeps the period field
 * enabled in step with the switch, whether the switch changes on screen or from ZapisOkno.
 */
#include "NastavDOUT.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "CommandCodes.h"
#include "QtText.h"
#include "WholeNumber.h"

namespace dx {
namespace {

// The read gives way after every register without pausing; the write pauses 1 ms
// after each write and after each register but the last.
constexpr TPacing kDoutPacing{.afterRead = {true, 0},
                              .readLastToo = true,
                              .afterWrite = {true, 1},
                              .afterVerify = {true, 1},
                              .verifyLastToo = false};

// These bounds go to ParseWholeNumberIn and match the 1-255 s in the field's caption.
constexpr int64_t kMinPeriod = 1;
constexpr int64_t kMaxPeriod = 255;

} // namespace

TFormNastavDOUT::TFormNastavDOUT(QWidget* owner)
    : TConfigDialog(tr(" Nastavení digitálních výstupů"), 0, kDoutPacing, owner) {
    auto* initialGroup = new QGroupBox(tr(" Počáteční stav DOUT "), this);
    initialGroup->setObjectName("GroupInitialState");
    initialState_ = MakeCheckBits(initialGroup, "DOUT", 65);
    Content()->addWidget(initialGroup);

    auto* negationGroup = new QGroupBox(tr(" Negace DOUT "), this);
    negationGroup->setObjectName("GroupNegation");
    negation_ = MakeCheckBits(negationGroup, "DOUT", 1);
    Content()->addWidget(negationGroup);

    validityOn_ = new QCheckBox(tr("Povolit dobu platnosti digitálních výstupů DOUT"), this);
    validityOn_->setObjectName("CheckBox5");
    Content()->addWidget(validityOn_);

    auto* periodRow = new QHBoxLayout;
    label1_ = new QLabel(tr("Doba platnosti [1-255s]"), this);
    label1_->setObjectName("Label1");
    // 120 stays in the field until ZapisOkno shows an image with validity on, because ZapisOkno
    // leaves the text alone while validity is off.
    edit1_ = new QLineEdit("120", this);
    edit1_->setObjectName("Edit1");
    label1_->setBuddy(edit1_);
    periodRow->addWidget(label1_);
    periodRow->addWidget(edit1_);
    Content()->addLayout(periodRow);

    // Every change of the box counts, by the user or by ZapisOkno.
    connect(validityOn_, &QCheckBox::toggled, this, &TFormNastavDOUT::CheckBox5Click);
    // The box starts unticked, so this call disables the period caption and field from the start.
    CheckBox5Click();
}

void TFormNastavDOUT::CheckBox5Click() {
    const bool on = validityOn_->isChecked();
    label1_->setEnabled(on);
    edit1_->setEnabled(on);
}

bool TFormNastavDOUT::CteniEE(uint8_t r, uint8_t& value, QString& message) {
    if (!Data()) return false;
    return ReadRegister(Data()->Address, r, value, message);
}

void TFormNastavDOUT::ZapisOkno(const TModuleConfig& config) {
    ShowBits(negation_, config.DoutNegation[0]);
    ShowBits(initialState_, config.DoutInitialState[0]);
    // Only bit 0 counts: a stored 3 ticks the box, a stored 2 does not.
    validityOn_->setChecked(config.ValidityEnabled & 1);
    // toggled fires only when the state changes, so this call also covers a box that was already
    // in that state.
    CheckBox5Click();
    // Only the low byte is shown: a stored 300 appears as 44.
    if (validityOn_->isChecked()) edit1_->setText(QString::number(config.ValidityPeriod & 0xFF));
}

bool TFormNastavDOUT::PrectiOkno(TModuleConfig& config) {
    const bool on = validityOn_->isChecked();
    int64_t period = 0;
    if (on) {
        // Plain decimal, blanks around it and a sign allowed (see ParseWholeNumber).
        const auto value = ParseWholeNumberIn(S(edit1_->text()), kMinPeriod, kMaxPeriod);
        if (!value) {
            ShowStatus(Translated(kValidityPeriodText));
            return false;
        }
        period = *value;
    }
    config.DoutNegation[0] = TakeBits(negation_);
    config.DoutInitialState[0] = TakeBits(initialState_);
    config.ValidityEnabled = on ? 1 : 0;
    // While validity is off, ValidityPeriod keeps its previous value.
    if (on) config.ValidityPeriod = static_cast<int32_t>(period);
    ShowStatus(" ");
    return true;
}

std::span<const uint8_t> TFormNastavDOUT::Registers() const {
    return reg::kDoutSettings;
}

QStringList TFormNastavDOUT::OwnStatusTexts() const {
    return {Translated(kValidityPeriodText)};
}

} // namespace dx
