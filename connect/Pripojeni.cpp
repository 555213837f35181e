#include "Pripojeni.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShowEvent>
#include <QSignalBlocker>
#include <QStringList>

#include "ConnectionFields.h"
#include "LineSettings.h"
#include "Named.h"
#include "PortListDialog.h"
#include "QtText.h"
#include "QueuedInput.h"
#include "ScanDialog.h"
#include "Tr.h"

namespace dx {
namespace {

// The interface kinds in the order of InterfaceKind, three blanks before each parenthesis.
const QStringList kInterfaceItems = {
    QT_TRANSLATE_NOOP("dx", "Standardní COMx   (protokol QLink-2)"),
    QT_TRANSLATE_NOOP("dx", "ISA karta PCI-738   (protokol QLink-2)"),
    QT_TRANSLATE_NOOP("dx", "PCI karta PCI-1738   (protokol QLink-2)"),
    QT_TRANSLATE_NOOP("dx", "USB konvertor USB-1738   (protokol QLink-2)"),
    QT_TRANSLATE_NOOP("dx", "LAN konvertor DX-1738   (protokol QLink-2)"),
    QT_TRANSLATE_NOOP("dx", "Standardní COMx   (protokol Modbus RTU)"),
    QT_TRANSLATE_NOOP("dx", "PCI karta PCI-1739U   (protokol QLink-2)"),
};
const QStringList kEuartItems = {"EUART1", "EUART2", "EUART3", "EUART4"};
const QStringList kParityItems = [] {
    QStringList items;
    for (const char* parity : kParityNames)
        items << QString::fromUtf8(parity);
    return items;
}();
const QStringList kSpeedItems = {"600 Bd",   "1200 Bd",  "2400 Bd",  "4800 Bd",  "9600 Bd",
                                 "19200 Bd", "38400 Bd", "57600 Bd", "115200 Bd"};

QComboBox* ChoiceList(QWidget* parent, const char* name, const QStringList& items) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(name);
    combo->setEditable(false);
    for (const QString& item : items) // the interface kinds' and parities' names are marked
        combo->addItem(QCoreApplication::translate("dx", item.toUtf8().constData()));
    return combo;
}

} // namespace

TFormPripojeni::TFormPripojeni(QWidget* owner) : QDialog(owner) {
    FormCreate();
}

void TFormPripojeni::FormCreate() {
    setWindowTitle(tr(" Připojení modulu"));

    ComboInterface = ChoiceList(this, "ComboInterface", kInterfaceItems);
    LabelParam1 = Named(new QLabel(this), "LabelParam1");
    EditParam1 = Named(new QLineEdit(this), "EditParam1");
    ButtonPorts = Named(new QPushButton("…", this), "ButtonPorts");
    ButtonPorts->setAutoDefault(false);
    ButtonPorts->setToolTip(tr("Seznam sériových portů"));
    // A screen reader would read the caption "…"; the tooltip's words name it instead.
    ButtonPorts->setAccessibleName(tr("Seznam sériových portů"));
    ComboEuart = ChoiceList(this, "ComboEuart", kEuartItems);
    LabelParam2 = Named(new QLabel(this), "LabelParam2");
    EditParam2 = Named(new QLineEdit(this), "EditParam2");
    ComboParity = ChoiceList(this, "ComboParity", kParityItems);
    LabelParam3 = Named(new QLabel(this), "LabelParam3");
    EditParam3 = Named(new QLineEdit(this), "EditParam3");
    EditAddress = Named(new QLineEdit(this), "EditAddress");
    ComboSpeed = ChoiceList(this, "ComboSpeed", kSpeedItems);
    ComboSpeed->setCurrentIndex(kDefaultSpeedPosition);

    PanelStatus = Named(new QLabel(this), "PanelStatus");
    // The panel's text is the information: it stays the label's accessible name (a
    // screen reader reads each new status as it is shown, from the name-changed event Qt
    // sends), and what the panel is comes as the description.
    PanelStatus->setAccessibleDescription(tr("Status připojení"));
    PanelStatus->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    PanelStatus->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A driver's text after "Chyba inicializace připojení - " is long: it wraps onto
    // the next line, and the window keeps its width.
    PanelStatus->setWordWrap(true);
    PanelStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    PanelStatus->setAutoFillBackground(true);
    QPalette white = PanelStatus->palette();
    white.setColor(QPalette::Window, Qt::white);
    white.setColor(QPalette::WindowText, Qt::black);
    PanelStatus->setPalette(white);
    PanelStatus->setMinimumWidth(420);
    PanelStatus->setMinimumHeight(2 * PanelStatus->fontMetrics().lineSpacing() +
                                  2 * PanelStatus->frameWidth() + 2 * PanelStatus->margin());

    ButtonInit = Named(new QPushButton(tr("Inicializace připojení"), this), "ButtonInit");
    ButtonCancel = Named(new QPushButton(tr("Cancel"), this), "ButtonCancel");
    ButtonInit->setAutoDefault(false);
    ButtonCancel->setAutoDefault(false);
    ButtonScan = Named(new QPushButton(tr("Vyhledat moduly…"), this), "ButtonScan");
    ButtonScan->setAutoDefault(false);

    auto* grid = new QGridLayout;
    int row = 0;
    // Each caption is its field's buddy, which gives the field its accessible name.
    const auto caption = [this](const QString& text, const char* name, QWidget* field) {
        auto* label = Named(new QLabel(text, this), name);
        label->setBuddy(field);
        return label;
    };
    grid->addWidget(caption(tr("Komunikační rozhraní"), "LabelInterface", ComboInterface), row, 0);
    grid->addWidget(ComboInterface, row++, 1);
    // The EUART and parity lists take the place of the first and second field.
    grid->addWidget(LabelParam1, row, 0);
    auto* field1 = new QHBoxLayout;
    field1->addWidget(EditParam1);
    field1->addWidget(ButtonPorts);
    grid->addLayout(field1, row, 1);
    grid->addWidget(ComboEuart, row++, 1);
    grid->addWidget(LabelParam2, row, 0);
    grid->addWidget(EditParam2, row, 1);
    grid->addWidget(ComboParity, row++, 1);
    grid->addWidget(LabelParam3, row, 0);
    grid->addWidget(EditParam3, row++, 1);
    grid->addWidget(caption(tr("Adresa připojeného modulu"), "LabelAddress", EditAddress), row, 0);
    grid->addWidget(EditAddress, row, 1);
    grid->addWidget(ButtonScan, row++, 2);
    grid->addWidget(caption(tr("Komunikační rychlost"), "LabelSpeed", ComboSpeed), row, 0);
    grid->addWidget(ComboSpeed, row++, 1);
    grid->addWidget(Named(new QLabel(tr("Status připojení"), this), "LabelStatus"), row++, 0, 1, 3);
    grid->addWidget(PanelStatus, row++, 0, 1, 3);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ButtonInit);
    buttons->addWidget(ButtonCancel);
    grid->addLayout(buttons, row, 0, 1, 3);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    setLayout(grid);

    ShowParameterRows(-1);

    connect(ComboInterface, &QComboBox::currentIndexChanged, this,
            &TFormPripojeni::ComboInterfaceChange);
    connect(ButtonInit, &QPushButton::clicked, this, &TFormPripojeni::ButtonInitClick);
    staleInput_ = new TStaleInput(this);
    staleInput_->Watch(ButtonInit);
    connect(ButtonCancel, &QPushButton::clicked, this, &TFormPripojeni::ButtonCancelClick);
    connect(ButtonPorts, &QPushButton::clicked, this, &TFormPripojeni::ButtonPortsClick);
    connect(ButtonScan, &QPushButton::clicked, this, &TFormPripojeni::ButtonScanClick);

    // Tab visits "…" and "Vyhledat moduly…" where they stand, beside their fields.
    setTabOrder(EditParam1, ButtonPorts);
    setTabOrder(EditAddress, ButtonScan);
}

void TFormPripojeni::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Only when the dialog is shown, not when the desktop brings it back from an icon:
    // that would overwrite what the user typed.
    if (!event->spontaneous()) FormShow();
}

void TFormPripojeni::FormShow() {
    if (!data_) return;
    EditAddress->setText(QString::number(data_->Address));
    ComboSpeed->setCurrentIndex(PositionOfSpeed(data_->Speed));
    {
        // The rows follow below, once, from the record.
        const QSignalBlocker quiet(ComboInterface);
        ComboInterface->setCurrentIndex(data_->Kind);
    }
    ComboParity->setCurrentIndex(data_->Parity);
    ComboEuart->setCurrentIndex(data_->EuartIndex);
    ShowParameterRows(data_->Kind);
    PanelStatus->setText(QString::fromUtf8(Tr("dx", data_->ConnectionText.c_str())));
}

void TFormPripojeni::ComboInterfaceChange() {
    ShowParameterRows(ComboInterface->currentIndex());
}

void TFormPripojeni::ShowParameterRows(int kind) {
    for (QWidget* w :
         std::initializer_list<QWidget*>{LabelParam1, EditParam1, ComboEuart, LabelParam2,
                                         EditParam2, ComboParity, LabelParam3, EditParam3})
        w->hide();
    ButtonPorts->hide();

    auto row = [](QLabel* label, const QString& caption, QWidget* field) {
        label->setText(caption);
        label->setBuddy(field); // the field shown in the row: its accessible name
        label->show();
        field->show();
    };
    const TData* d = data_;
    switch (kind) {
    case ikSerial:
    case ikSerialModbus:
        row(LabelParam1, tr("Číslo portu COMx"), EditParam1);
        if (d) EditParam1->setText(QString::number(d->ComPort));
        ButtonPorts->show();
        if (kind == ikSerialModbus) row(LabelParam2, tr("Parita"), ComboParity);
        break;
    case ikIsaCard:
        row(LabelParam1, tr("Bázová adresa PCI-738"), EditParam1);
        if (d) EditParam1->setText(IsaBaseText(d->IsaBaseAddress));
        break;
    case ikLanConverter:
        row(LabelParam1, tr("IP adresa"), EditParam1);
        row(LabelParam2, tr("UDP port"), EditParam2);
        row(LabelParam3, tr("UDP timeout"), EditParam3);
        if (d) {
            EditParam1->setText(Q(d->IpAddress));
            EditParam2->setText(QString::number(d->UdpPort));
            EditParam3->setText(QString::number(d->UdpTimeout));
        }
        break;
    case ikPciCardU:
        row(LabelParam1, tr("Řadič EUART"), ComboEuart);
        if (d) ComboEuart->setCurrentIndex(d->EuartIndex);
        break;
    default: // the PCI card, the USB converter and no choice at all have no parameters
        break;
    }
}

void TFormPripojeni::ButtonInitClick() {
    if (initialising_) return;
    initialising_ = true;
    InitConnection(*this);
    // A second click that waited behind this initialisation starts none.
    staleInput_->SequenceEnded();
    initialising_ = false;
}

void TFormPripojeni::ButtonCancelClick() {
    reject();
}

void TFormPripojeni::ButtonPortsClick() {
    TFormPorty list(this);
    list.setWindowModality(Qt::WindowModal); // the diagnostics windows stay usable beside it
    if (list.exec() == QDialog::Accepted && list.ChosenNumber())
        EditParam1->setText(QString::number(list.ChosenNumber()));
}

void TFormPripojeni::ButtonScanClick() {
    ScanDialog scan(*this);
    if (scan.exec() != QDialog::Accepted || !scan.Chosen()) return;
    const ops::ScanHit& hit = *scan.Chosen();
    EditAddress->setText(QString::number(hit.address));
    ComboSpeed->setCurrentIndex(hit.speedPosition);
    if (hit.parityPosition >= 0) ComboParity->setCurrentIndex(hit.parityPosition);
}

void TFormPripojeni::SetStatusText(const QString& text) {
    PanelStatus->setText(text);
    PanelStatus->repaint();
}

} // namespace dx
