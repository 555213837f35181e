// The connection dialog as a person sees it: its lists, the parameter rows of each
// interface kind, what it shows on opening and on a change of interface, and Cancel.
#include <QSignalSpy>

#include "ConnectFixture.h"

namespace dxtest {
namespace {

using namespace dx;

QStringList Items(const QComboBox* combo) {
    QStringList out;
    for (int i = 0; i < combo->count(); ++i)
        out << combo->itemText(i);
    return out;
}

TEST_F(ConnectionDialog, ListsCarryTheirTexts) {
    Open();
    EXPECT_EQ(form->windowTitle(), " Připojení modulu");
    EXPECT_EQ(Items(form->ComboInterface),
              QStringList({"Standardní COMx   (protokol QLink-2)",
                           "ISA karta PCI-738   (protokol QLink-2)",
                           "PCI karta PCI-1738   (protokol QLink-2)",
                           "USB konvertor USB-1738   (protokol QLink-2)",
                           "LAN konvertor DX-1738   (protokol QLink-2)",
                           "Standardní COMx   (protokol Modbus RTU)",
                           "PCI karta PCI-1739U   (protokol QLink-2)"}));
    EXPECT_EQ(Items(form->ComboSpeed),
              QStringList({"600 Bd", "1200 Bd", "2400 Bd", "4800 Bd", "9600 Bd", "19200 Bd",
                           "38400 Bd", "57600 Bd", "115200 Bd"}));
    EXPECT_EQ(Items(form->ComboParity), QStringList({"sudá", "lichá", "žádná"}));
    EXPECT_EQ(Items(form->ComboEuart), QStringList({"EUART1", "EUART2", "EUART3", "EUART4"}));
    for (const QComboBox* list :
         {form->ComboInterface, form->ComboSpeed, form->ComboParity, form->ComboEuart})
        EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(form->ButtonInit->text(), "Inicializace připojení");
    EXPECT_EQ(form->ButtonCancel->text(), "Cancel");
}

// Which parameter controls a kind shows, with their captions and values.
struct RowCase {
    int kind;
    const char* label1;
    const char* value1; // the first field's text, or the EUART choice
    const char* label2;
    const char* value2; // the second field's text, or the parity choice
    const char* label3;
    const char* value3;
};

TEST_F(ConnectionDialog, EveryKindShowsItsParameterRowsFilledFromTheRecord) {
    data.ComPort = 7;
    data.IsaBaseAddress = 0x2A0;
    data.IpAddress = "10.1.2.3";
    data.UdpPort = 6000;
    data.UdpTimeout = 3000;
    data.Parity = 1;
    data.EuartIndex = 2;
    const RowCase cases[] = {
        {ikSerial, "Číslo portu COMx", "7", nullptr, nullptr, nullptr, nullptr},
        {ikIsaCard, "Bázová adresa PCI-738", "2A0h", nullptr, nullptr, nullptr, nullptr},
        {ikPciCard, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {ikUsbConverter, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
        {ikLanConverter, "IP adresa", "10.1.2.3", "UDP port", "6000", "UDP timeout", "3000"},
        {ikSerialModbus, "Číslo portu COMx", "7", "Parita", "lichá", nullptr, nullptr},
        {ikPciCardU, "Řadič EUART", "EUART3", nullptr, nullptr, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        data.Kind = static_cast<uint8_t>(c.kind);
        Open();
        const bool euart = c.kind == ikPciCardU;
        const bool parity = c.kind == ikSerialModbus;
        EXPECT_EQ(form->ComboInterface->currentIndex(), c.kind);
        EXPECT_EQ(form->LabelParam1->isVisible(), c.label1 != nullptr);
        EXPECT_EQ(form->EditParam1->isVisible(), c.label1 != nullptr && !euart);
        EXPECT_EQ(form->ComboEuart->isVisible(), euart);
        EXPECT_EQ(form->LabelParam2->isVisible(), c.label2 != nullptr);
        EXPECT_EQ(form->EditParam2->isVisible(), c.label2 != nullptr && !parity);
        EXPECT_EQ(form->ComboParity->isVisible(), parity);
        EXPECT_EQ(form->LabelParam3->isVisible(), c.label3 != nullptr);
        EXPECT_EQ(form->EditParam3->isVisible(), c.label3 != nullptr);
        if (c.label1) EXPECT_EQ(form->LabelParam1->text(), c.label1);
        if (c.label1 && !euart) EXPECT_EQ(form->EditParam1->text(), c.value1);
        if (euart) EXPECT_EQ(form->ComboEuart->currentText(), c.value1);
        if (c.label2) EXPECT_EQ(form->LabelParam2->text(), c.label2);
        if (c.label2 && !parity) EXPECT_EQ(form->EditParam2->text(), c.value2);
        if (parity) EXPECT_EQ(form->ComboParity->currentText(), c.value2);
        if (c.label3) EXPECT_EQ(form->LabelParam3->text(), c.label3);
        if (c.label3) EXPECT_EQ(form->EditParam3->text(), c.value3);
    }
}

TEST_F(ConnectionDialog, OpensWithAddressSpeedAndConnectionText) {
    data.Address = 17;
    data.Speed = 38400;
    Open();
    EXPECT_EQ(form->EditAddress->text(), "17");
    EXPECT_EQ(form->ComboSpeed->currentText(), "38400 Bd");
    EXPECT_EQ(Panel(), "Připojení modulu dosud neinicializováno");
}

TEST_F(ConnectionDialog, SpeedNotInTheTableShows9600) {
    data.Speed = 12345;
    Open();
    EXPECT_EQ(form->ComboSpeed->currentText(), "9600 Bd");
}

TEST_F(ConnectionDialog, ChangingTheInterfaceShowsTheRecordsValuesNotWhatWasTyped) {
    data.ComPort = 4;
    data.EuartIndex = 1;
    data.Address = 9;
    Open();
    Type(form->EditParam1, "12");
    Type(form->EditAddress, "33");
    Choose(ikLanConverter);
    EXPECT_EQ(form->EditParam1->text(), QString::fromStdString(data.IpAddress));
    EXPECT_TRUE(form->EditParam3->isVisible());
    Choose(ikPciCardU);
    EXPECT_EQ(form->ComboEuart->currentText(), "EUART2");
    EXPECT_FALSE(form->EditParam1->isVisible());
    Choose(ikSerial);
    EXPECT_EQ(form->EditParam1->text(), "4");
    EXPECT_FALSE(form->EditParam2->isVisible());
    // The address field and the status panel stay as they were.
    EXPECT_EQ(form->EditAddress->text(), "33");
    EXPECT_EQ(Panel(), "Připojení modulu dosud neinicializováno");
}

TEST_F(ConnectionDialog, CancelClosesWithoutStoringOrClosingTheConnection) {
    Open();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    PressInit();
    ASSERT_TRUE(data.Connected);
    const TData before = data;
    Choose(ikLanConverter);
    Type(form->EditAddress, "99");
    QSignalSpy rejected(form.get(), &QDialog::rejected);
    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(data.Connected);
    EXPECT_EQ(data.Kind, before.Kind);
    EXPECT_EQ(data.Address, before.Address);
    EXPECT_TRUE(fake::CallsOf("Done").empty());
}

TEST_F(ConnectionDialog, AfterAFailureReopeningShowsTheLastSuccessText) {
    Open();
    PressInit();
    ASSERT_EQ(data.ConnectionText, "V pořádku");
    Choose(ikLanConverter);
    Type(form->EditParam1, "");
    PressInit();
    EXPECT_EQ(Panel(), "Neplatná IP adresa");
    Open();
    EXPECT_EQ(Panel(), "V pořádku");
}

TEST_F(ConnectionDialog, WithoutRecordNothingIsFilledOrDone) {
    form = std::make_unique<TFormPripojeni>();
    form->EditAddress->setText("5");
    form->show();
    PressInit();
    EXPECT_EQ(form->EditAddress->text(), "5");
    EXPECT_EQ(Panel(), "");
    EXPECT_TRUE(fake::Calls().empty());
}

} // namespace
} // namespace dxtest
