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
#include <QTextDocumentFragment>
#include <cstdlib>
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

using WindowMaker = std::pair<const char*, std::function<std::unique_ptr<QWidget>()>>;

// Every window but the main window and the connection dialog, made afresh.
std::vector<WindowMaker> Windows(dx::TData* data, dx::TFormPripojeni& connection) {
    return {
        {"Adresa, rychlost", [data] { return WithData<dx::TFormNastavAdr>(data); }},
        {"Digitální vstupy", [data] { return WithData<dx::TFormNastavDIN>(data); }},
        {"Digitální výstupy", [data] { return WithData<dx::TFormNastavDOUT>(data); }},
        {"Restart modulu", [data] { return WithData<dx::TFormRestartModulu>(data); }},
        {"Okamžité vstupy", [data] { return WithData<dx::TForm11>(data); }},
        {"Okamžité výstupy", [data] { return WithData<dx::TForm9>(data); }},
        {"Čítače", [data] { return WithData<dx::TFormOkamCNT>(data); }},
        {"Status registr", [data] { return WithData<dx::TForm15>(data); }},
        {"Uložení konfigurace", [data] { return WithData<dx::TFormUlozKonfiguraci>(data); }},
        {"Nahrání konfigurace", [data] { return WithData<dx::TFormNahrajKonfiguraci>(data); }},
        {"O programu", [] { return std::make_unique<dx::TFormOProgramu>(); }},
        {"Záznam komunikace", [] { return std::make_unique<dx::TrafficLogWindow>(); }},
        {"Sériové porty", [] { return std::make_unique<dx::TFormPorty>(); }},
        {"Vyhledání modulů",
         [&connection] { return std::make_unique<dx::ScanDialog>(connection); }},
    };
}

TEST_F(Accessibility, EveryControlOfEveryWindowHasAName) {
    dx::TForm1 main(nullptr, setup_);
    EXPECT_EQ(Unnamed(main), std::vector<std::string>{}) << "main window";

    dx::TFormPripojeni connection;
    connection.SetData(&data_);
    for (const auto& [title, make] : Windows(&data_, connection)) {
        const auto window = make();
        EXPECT_EQ(Unnamed(*window), std::vector<std::string>{}) << title;
        window->close();
    }
}

// Everything a screen reader can read of the window: the name, description and value of
// each node of its accessibility tree that is not hidden.
void ReadableTexts(QAccessibleInterface* node, QStringList& texts) {
    if (!node || node->state().invisible) return;
    for (const auto kind : {QAccessible::Name, QAccessible::Description, QAccessible::Value})
        if (const QString text = node->text(kind).simplified(); !text.isEmpty()) texts << text;
    for (int i = 0; i < node->childCount(); ++i)
        ReadableTexts(node->child(i), texts);
}

// The texts the window shows in its labels (status panels, messages, values) that a
// screen reader cannot read: a label's text is read when it is its name, its
// description, or a value of the tree.
std::vector<std::string> Unreadable(QWidget& window) {
    window.show();
    QCoreApplication::processEvents();
    QStringList readable;
    ReadableTexts(QAccessible::queryAccessibleInterface(&window), readable);
    std::vector<std::string> unreadable;
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        if (!label->isVisibleTo(&window) || label->text().trimmed().isEmpty()) continue;
        QString shown = label->text();
        if (Qt::mightBeRichText(shown))
            shown = QTextDocumentFragment::fromHtml(shown).toPlainText();
        shown = shown.remove(QLatin1Char('&')).simplified();
        bool found = false;
        for (const QString& text : readable)
            found = found || QString(text).remove(QLatin1Char('&')) == shown;
        if (!found)
            unreadable.push_back(label->objectName().toStdString() + " '" + shown.toStdString() +
                                 "'");
    }
    return unreadable;
}

// A status a window shows reaches the screen reader: checked through Qt's accessibility
// interfaces, which are what Qt's AT-SPI bridge hands to the desktop's screen reader (the
// offscreen platform the tests run on has no AT-SPI bridge of its own).
TEST_F(Accessibility, EveryStatusTextAWindowShowsIsReadable) {
    dx::TForm1 main(nullptr, setup_);
    EXPECT_EQ(Unreadable(main), std::vector<std::string>{}) << "main window";

    // The connection dialog after a real failure: COM250 stands for no device.
    QTemporaryDir config;
    ::setenv("XDG_CONFIG_HOME", config.path().toLocal8Bit().constData(), 1);
    dx::TFormPripojeni connection;
    connection.SetData(&data_);
    connection.show();
    connection.ComboInterface->setCurrentIndex(dx::ikSerial);
    connection.EditParam1->setText("250");
    connection.ButtonInit->click();
    QCoreApplication::processEvents();
    const QString failure = connection.PanelStatus->text();
    ASSERT_FALSE(failure.isEmpty());
    EXPECT_EQ(Unreadable(connection), std::vector<std::string>{}) << failure.toStdString();
    const auto* panel = QAccessible::queryAccessibleInterface(connection.PanelStatus);
    EXPECT_EQ(panel->text(QAccessible::Name).toStdString(), failure.toStdString());
    EXPECT_EQ(panel->text(QAccessible::Description).toStdString(), "Status připojení");

    for (const auto& [title, make] : Windows(&data_, connection)) {
        const auto window = make();
        EXPECT_EQ(Unreadable(*window), std::vector<std::string>{}) << title;
        window->close();
    }
}

// The counters' twelve buttons are announced with their counter, also after Start has
// become Stop.
TEST_F(Accessibility, CounterButtonsAreNamedWithTheirCounter) {
    dx::TFormOkamCNT counters;
    counters.SetData(&data_);
    counters.show();
    const auto name = [&](const char* objectName) {
        return NameOf(counters.findChild<QPushButton*>(objectName)).toStdString();
    };
    EXPECT_EQ(name("Button1"), "Start CNT0");
    EXPECT_EQ(name("Button9"), "Start CNT3");
    EXPECT_EQ(name("Button3"), "Vynulovat CNT0");
    EXPECT_EQ(name("Button13"), "Nastavit CNT3");
    counters.findChild<QPushButton*>("Button2")->click();
    EXPECT_EQ(counters.findChild<QPushButton*>("Button2")->text().toStdString(), "Stop");
    EXPECT_EQ(name("Button2"), "Stop CNT1");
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
    // The status panel's name is its text (a screen reader reads the status); what it is
    // comes as its description.
    EXPECT_EQ(
        QAccessible::queryAccessibleInterface(form.PanelStatus)->text(QAccessible::Description),
        QString::fromUtf8("Status připojení"));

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
