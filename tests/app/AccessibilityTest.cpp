// What a screen reader hears: every window of the program, shown offscreen, walked
// through Qt's accessibility tree. Every visible control a user can operate (field,
// list, spin box, button, check box, table) must be announced by a label (a caption
// whose buddy it is) or a name, and not by a bare ellipsis; the connection dialog's
// fields are labelled by their captions for every interface.
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "About.h"
#include "ConfigFileForms.h"
#include "Dekl.h"
#include "Hlavni.h"
#include "NastavAdr.h"
#include "NastavDIN.h"
#include "NastavDOUT.h"
#include "OkamCNT.h"
#include "OkamDIN.h"
#include "OkamDOUT.h"
#include "PortListDialog.h"
#include "Pripojeni.h"
#include "RestartModulu.h"
#include "ScanDialog.h"
#include "StatReg.h"
#include "TrafficLogWindow.h"

namespace {

bool NeedsName(QAccessible::Role role) {
    switch (role) {
    case QAccessible::EditableText:
    case QAccessible::ComboBox:
    case QAccessible::SpinBox:
    case QAccessible::PushButton:
    case QAccessible::CheckBox:
    case QAccessible::RadioButton:
    case QAccessible::Table:
        return true;
    default:
        return false;
    }
}

// What a screen reader announces a control by: the label it is labelled by (a caption
// whose buddy it is), else its name. On Linux a list's name is its current text, so a
// list counts as named only by a label or a name given to it.
QString Caption(QAccessibleInterface* node) {
    for (const auto& [label, relation] : node->relations(QAccessible::Label))
        if (const QString text = label->text(QAccessible::Name).trimmed(); !text.isEmpty())
            return text;
    if (node->role() == QAccessible::ComboBox) {
        const auto* widget = qobject_cast<const QWidget*>(node->object());
        return widget ? widget->accessibleName() : QString();
    }
    return node->text(QAccessible::Name).trimmed();
}

// The unnamed controls under the interface, each as "role of objectName".
void FindUnnamed(QAccessibleInterface* node, std::vector<std::string>& unnamed) {
    if (!node || node->state().invisible) return;
    const QAccessible::Role role = node->role();
    if (NeedsName(role)) {
        const QString name = Caption(node);
        if (name.isEmpty() || name == QString::fromUtf8("…") || name == "...") {
            const QObject* object = node->object();
            unnamed.push_back(std::to_string(int(role)) + " " +
                              (object ? object->objectName().toStdString() : "?") + " '" +
                              name.toStdString() + "'");
        }
        // A spin box's or list's own parts (its line edit, its popup list, a table's
        // cells) are read as the control itself.
        return;
    }
    for (int i = 0; i < node->childCount(); ++i)
        FindUnnamed(node->child(i), unnamed);
}

std::vector<std::string> Unnamed(QWidget& window) {
    window.show();
    QCoreApplication::processEvents();
    std::vector<std::string> unnamed;
    FindUnnamed(QAccessible::queryAccessibleInterface(&window), unnamed);
    return unnamed;
}

QString NameOf(QWidget* widget) {
    return Caption(QAccessible::queryAccessibleInterface(widget));
}

class Accessibility : public ::testing::Test {
  protected:
    Accessibility() {
        dx::SetDefaults(&data_);
        setup_.settingsFile =
            std::filesystem::path(settings_.filePath("W_dx610.ini").toStdString());
    }
    QTemporaryDir settings_;
    dx::TForm1Setup setup_;
    dx::TData data_;
};

template <typename Form> std::unique_ptr<QWidget> WithData(dx::TData* data) {
    auto form = std::make_unique<Form>();
    form->SetData(data);
    return form;
}

TEST_F(Accessibility, EveryControlOfEveryWindowHasAName) {
    dx::TForm1 main(nullptr, setup_);
    EXPECT_EQ(Unnamed(main), std::vector<std::string>{}) << "main window";

    dx::TFormPripojeni connection;
    connection.SetData(&data_);
    const std::pair<const char*, std::function<std::unique_ptr<QWidget>()>> windows[] = {
        {"Adresa, rychlost", [this] { return WithData<dx::TFormNastavAdr>(&data_); }},
        {"Digitální vstupy", [this] { return WithData<dx::TFormNastavDIN>(&data_); }},
        {"Digitální výstupy", [this] { return WithData<dx::TFormNastavDOUT>(&data_); }},
        {"Restart modulu", [this] { return WithData<dx::TFormRestartModulu>(&data_); }},
        {"Okamžité vstupy", [this] { return WithData<dx::TForm11>(&data_); }},
        {"Okamžité výstupy", [this] { return WithData<dx::TForm9>(&data_); }},
        {"Čítače", [this] { return WithData<dx::TFormOkamCNT>(&data_); }},
        {"Status registr", [this] { return WithData<dx::TForm15>(&data_); }},
        {"Uložení konfigurace", [this] { return WithData<dx::TFormUlozKonfiguraci>(&data_); }},
        {"Nahrání konfigurace", [this] { return WithData<dx::TFormNahrajKonfiguraci>(&data_); }},
        {"O programu", [] { return std::make_unique<dx::TFormOProgramu>(); }},
        {"Záznam komunikace", [] { return std::make_unique<dx::TrafficLogWindow>(); }},
        {"Sériové porty", [] { return std::make_unique<dx::TFormPorty>(); }},
        {"Vyhledání modulů",
         [&connection] { return std::make_unique<dx::ScanDialog>(connection); }},
    };
    for (const auto& [title, make] : windows) {
        const auto window = make();
        EXPECT_EQ(Unnamed(*window), std::vector<std::string>{}) << title;
        window->close();
    }
}

// Every interface shows its own fields; each is read with the caption beside it.
TEST_F(Accessibility, ConnectionFieldsAreNamedByTheirCaptionsForEveryInterface) {
    dx::TFormPripojeni form;
    form.SetData(&data_);
    form.show();
    EXPECT_EQ(NameOf(form.ComboInterface), QString::fromUtf8("Komunikační rozhraní"));
    EXPECT_EQ(NameOf(form.EditAddress), QString::fromUtf8("Adresa připojeného modulu"));
    EXPECT_EQ(NameOf(form.ComboSpeed), QString::fromUtf8("Komunikační rychlost"));
    EXPECT_EQ(NameOf(form.ButtonPorts), QString::fromUtf8("Seznam sériových portů"));
    EXPECT_EQ(NameOf(form.PanelStatus), QString::fromUtf8("Status připojení"));

    struct Case {
        int kind;
        std::vector<std::pair<QWidget*, const char*>> fields;
    };
    const Case cases[] = {
        {dx::ikSerial, {{form.EditParam1, "Číslo portu COMx"}}},
        {dx::ikSerialModbus, {{form.EditParam1, "Číslo portu COMx"}, {form.ComboParity, "Parita"}}},
        {dx::ikIsaCard, {{form.EditParam1, "Bázová adresa PCI-738"}}},
        {dx::ikLanConverter,
         {{form.EditParam1, "IP adresa"},
          {form.EditParam2, "UDP port"},
          {form.EditParam3, "UDP timeout"}}},
        {dx::ikPciCardU, {{form.ComboEuart, "Řadič EUART"}}},
    };
    for (const Case& c : cases) {
        form.ComboInterface->setCurrentIndex(c.kind);
        QCoreApplication::processEvents();
        for (const auto& [field, caption] : c.fields) {
            EXPECT_TRUE(field->isVisible()) << c.kind << " " << caption;
            EXPECT_EQ(NameOf(field), QString::fromUtf8(caption)) << c.kind;
        }
        EXPECT_EQ(Unnamed(form), std::vector<std::string>{}) << "interface " << c.kind;
    }
}

} // namespace
