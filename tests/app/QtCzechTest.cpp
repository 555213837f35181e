// Qt's own texts in Czech: the edit fields' context menu and the standard buttons.
#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <gtest/gtest.h>
#include <memory>

#include "QtCzech.h"

namespace {

// Texts collects each non-separator action's text in a form that can be compared with plain words.
// It removes the '&' mnemonic markers and keeps only what comes before the tab, which is where a
// shortcut follows, so "&Copy\tCtrl+C" becomes "Copy".
QStringList Texts(const QMenu& menu) {
    QStringList out;
    for (const QAction* a : menu.actions())
        if (!a->isSeparator()) out << QString(a->text()).remove('&').section('\t', 0, 0);
    return out;
}

TEST(QtCzech, EditMenuAndStandardButtonsSpeakCzech) {
    QLineEdit edit;
    // The menu built before installing the translation is the English baseline, and the size check
    // after installing compares against it.
    const std::unique_ptr<QMenu> before(edit.createStandardContextMenu());
    ASSERT_TRUE(Texts(*before).contains("Select All")) << "Qt's own English texts to begin with";

    ASSERT_TRUE(dx::InstallQtCzech(*qApp));
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    const QStringList texts = Texts(*menu);
    // Both menus must have the same number of entries: the translation changes only the texts, not
    // which actions the menu holds.
    ASSERT_EQ(texts.size(), Texts(*before).size());
    for (const char* english : {"Undo", "Redo", "Cut", "Copy", "Paste", "Delete", "Select All"})
        EXPECT_FALSE(texts.contains(english)) << english;
    EXPECT_TRUE(texts.contains(QString::fromUtf8("Vybrat vše"))) << texts.join('|').toStdString();

    // The '&' is removed before comparing because the mnemonic marker may sit anywhere in a
    // translated button text.
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Yes |
                         QDialogButtonBox::No);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text().remove('&'),
              QString::fromUtf8("Zrušit"));
    EXPECT_EQ(box.button(QDialogButtonBox::Yes)->text().remove('&'), QString::fromUtf8("Ano"));
    EXPECT_EQ(box.button(QDialogButtonBox::No)->text().remove('&'), QString::fromUtf8("Ne"));
}

} // namespace
