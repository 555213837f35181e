// The connection dialog as a person sees it: its lists, the parameter rows of each
// interface kind, what it shows on opening and on a change of interface, and Cancel.
#include <QSignalSpy>

#include "ConnectFixture.h"

namespace dxtest {
namespace {

using namespace dx;

// Collects the entries' texts in list order so that a whole combo box can be compared in one
// check. An empty combo gives an empty list.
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
    // None of the four lists may be editable, so a person can only pick one of the listed entries
    // and cannot type a value of their own.
    for (const QComboBox* list :
         {form->ComboInterface, form->ComboSpeed, form->ComboParity, form->ComboEuart})
        EXPECT_FALSE(list->isEditable());
    EXPECT_EQ(form->ButtonInit->text(), "Inicializace připojení");
    EXPECT_EQ(form->ButtonCancel->text(), "Cancel");
}

// What a row shows: "caption=value" from the one field visible in it, "" when the row
// is hidden, and a mark when the field and the list in its place are both visible.
QString Row(const QLabel* label, const QLineEdit* edit, const QComboBox* list = nullptr) {
    // A missing list counts as hidden, so rows with only an edit field pass nullptr and reduce to
    // checking that edit field alone.
    const bool editShown = edit->isVisible(), listShown = list && list->isVisible();
    // A hidden caption gives "" only when no field under it shows either, so a field left visible
    // on a hidden row cannot pass as an empty row.
    if (!label->isVisible()) return editShown || listShown ? "field without caption" : "";
    // This mark catches both a shown caption with no field and two fields shown in one place. For
    // example, "Parita" shown with EditParam2 and ComboParity both visible fails as "not one
    // field".
    if (editShown == listShown) return "not one field";
    return label->text() + "=" + (editShown ? edit->text() : list->currentText());
}

TEST_F(ConnectionDialog, EveryKindShowsItsParameterRowsFilledFromTheRecord) {
    data.ComPort = 7;
    data.IsaBaseAddress = 0x2A0;
    data.IpAddress = "10.1.2.3";
    data.UdpPort = 6000;
    data.UdpTimeout = 3000;
    data.Parity = 1;
    data.EuartIndex = 2;
    // The cases are in index order, and kind is also the ComboInterface index, as the check on
    // currentIndex requires. Parity 1 picks the second entry "lichá", EuartIndex 2 picks the third
    // entry "EUART3", and 0x2A0 is shown in hex as "2A0h".
    const struct {
        int kind;
        QString row1, row2, row3;
    } cases[] = {
        {ikSerial, "Číslo portu COMx=7", "", ""},
        {ikIsaCard, "Bázová adresa PCI-738=2A0h", "", ""},
        {ikPciCard, "", "", ""},
        {ikUsbConverter, "", "", ""},
        {ikLanConverter, "IP adresa=10.1.2.3", "UDP port=6000", "UDP timeout=3000"},
        {ikSerialModbus, "Číslo portu COMx=7", "Parita=lichá", ""},
        {ikPciCardU, "Řadič EUART=EUART3", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        // The same record is reused for every case and only Kind changes. Open is called each
        // time, so each row is filled from the record anew.
        data.Kind = static_cast<uint8_t>(c.kind);
        Open();
        EXPECT_EQ(form->ComboInterface->currentIndex(), c.kind);
        EXPECT_EQ(Row(form->LabelParam1, form->EditParam1, form->ComboEuart), c.row1);
        EXPECT_EQ(Row(form->LabelParam2, form->EditParam2, form->ComboParity), c.row2);
        EXPECT_EQ(Row(form->LabelParam3, form->EditParam3), c.row3);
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

// 12345 is not one of the nine listed speeds, so the list falls back to the "9600 Bd" entry rather
// than keeping an empty selection.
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
    // The typed "12" and "33" are never stored. After each change of interface, EditParam1 shows
    // the record's value again (4 for the serial kind), while the address keeps what was typed.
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
    // This copy is taken before the edits so that Kind and Address can be checked afterwards as
    // not written back by Cancel.
    const TData before = data;
    Choose(ikLanConverter);
    Type(form->EditAddress, "99");
    // The spy must exist before the click, or the single rejected emission would be missed.
    QSignalSpy rejected(form.get(), &QDialog::rejected);
    QTest::mouseClick(form->ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(rejected.count(), 1);
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(data.Connected);
    EXPECT_EQ(data.Kind, before.Kind);
    EXPECT_EQ(data.Address, before.Address);
    // The fake recorded no call named "Done", so the connection opened by PressInit is left open.
    EXPECT_TRUE(fake::CallsOf("Done").empty());
}

TEST_F(ConnectionDialog, AfterAFailureReopeningShowsTheLastSuccessText) {
    Open();
    PressInit();
    ASSERT_EQ(data.ConnectionText, "V pořádku");
    Choose(ikLanConverter);
    // An empty IP field makes the second initialization fail. The failure text appears only on the
    // panel, and reopening shows the earlier success text again.
    Type(form->EditParam1, "");
    PressInit();
    EXPECT_EQ(Panel(), "Neplatná IP adresa");
    Open();
    EXPECT_EQ(Panel(), "V pořádku");
}

TEST_F(ConnectionDialog, WithoutRecordNothingIsFilledOrDone) {
    // This replaces the fixture's form with one that was never given a record. Pressing Init must
    // then leave the typed address as it is, keep the panel empty and make no recorded fake call
    // at all.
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
