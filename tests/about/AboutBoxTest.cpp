// The about box driven offscreen: its texts, the name's font, the link and "Ok".
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "About.h"
#include "UrlRecorder.h"

namespace {

using dx::TFormOProgramu;

// An expected label text, found by the label's object name.
struct TextCase {
    const char* objectName;
    const char* text;
};

TEST(AboutBox, ShowsItsTexts) {
    TFormOProgramu box;
    EXPECT_EQ(box.windowTitle(), QString(" O programu"));
    // The texts are compared exactly, so the two spaces in the version text matter.
    const TextCase cases[] = {
        {"Label1", "W_DX610"},
        {"LabelVersion", "Verze  3.00"},
        {"Label3", "Ravelin spol. s r. o."},
        {"Label5", "www.example.com/w_dx610"},
    };
    for (const auto& c : cases) {
        const auto* label = box.findChild<QLabel*>(c.objectName);
        // ASSERT ends the test when a label is missing, so the next line never reads a null
        // pointer; the name is streamed into the message to tell which label it was.
        ASSERT_NE(label, nullptr) << c.objectName;
        EXPECT_EQ(label->text(), QString::fromUtf8(c.text)) << c.objectName;
    }
    const auto* ok = box.findChild<QPushButton*>("Button1");
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QString("Ok"));
}

TEST(AboutBox, NameIsBoldAndLarger) {
    TFormOProgramu box;
    const QFont name = box.Label1->font();
    const QFont version = box.LabelVersion->font();
    EXPECT_TRUE(name.bold());
    EXPECT_FALSE(version.bold());
    // QFontInfo gives the size the font really resolves to, so a larger requested size that maps
    // to the same pixels would fail.
    EXPECT_GT(QFontInfo(name).pixelSize(), QFontInfo(version).pixelSize());
}

TEST(AboutBox, PictureIsDrawnOnAWhitePanel) {
    TFormOProgramu box;
    const auto* panel = box.findChild<QWidget*>("Panel1");
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->palette().color(QPalette::Window), QColor(Qt::white));
    EXPECT_TRUE(panel->autoFillBackground());
    const QImage picture = box.Image1->pixmap().toImage();
    ASSERT_FALSE(picture.isNull());
    // A white top-left pixel lets the picture blend into the white panel.
    EXPECT_EQ(picture.pixelColor(0, 0), QColor(Qt::white));
    int drawn = 0;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            drawn += picture.pixelColor(x, y) != QColor(Qt::white);
    // More than a quarter of the pixels must be drawn: a 100 by 100 picture needs over 2500
    // non-white ones, so a blank or nearly blank image fails.
    EXPECT_GT(drawn, picture.width() * picture.height() / 4);
    // The picture stands left of the texts.
    box.show();
    EXPECT_LT(panel->geometry().right(), box.Label1->geometry().left());
}

TEST(AboutBox, LinkLooksLikeALinkAndOpensOurAddress) {
    dxtest::UrlRecorder browser("https");
    TFormOProgramu box;
    box.show();
    EXPECT_EQ(box.Label5->palette().color(QPalette::WindowText), QColor(Qt::blue));
    EXPECT_TRUE(box.Label5->font().underline());
    EXPECT_EQ(box.Label5->cursor().shape(), Qt::PointingHandCursor);

    QTest::mouseClick(box.Label5, Qt::LeftButton);
    // ASSERT here so that opened[0] below is read only when exactly one URL was recorded.
    ASSERT_EQ(browser.opened.size(), 1u);
    EXPECT_EQ(browser.opened[0], QUrl("https://www.example.com/w_dx610"));
    // A click on another label opens nothing.
    QTest::mouseClick(box.Label3, Qt::LeftButton);
    EXPECT_EQ(browser.opened.size(), 1u);
}

TEST(AboutBox, IsFixedSizeAndCentredOnItsOwner) {
    QWidget owner;
    owner.setGeometry(40, 60, 700, 500);
    owner.show();
    TFormOProgramu box(&owner);
    box.show();
    // Equal minimum and maximum sizes mean the box cannot be resized.
    EXPECT_EQ(box.minimumSize(), box.maximumSize());
    const QPoint delta = box.frameGeometry().center() - owner.frameGeometry().center();
    // A few pixels of slack allow for rounding with odd sizes; centres 1 apart in x and 2 apart in
    // y give 3.
    EXPECT_LE(delta.manhattanLength(), 4);
}

TEST(AboutBox, OkClosesTheBox) {
    TFormOProgramu box;
    box.show();
    box.Button1->click();
    EXPECT_FALSE(box.isVisible());
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

} // namespace
