// The restart dialog: its confirmation, one request per press with the restart code,
// its messages.
#include <gtest/gtest.h>

#include "CommandCodes.h"
#include "Harness.h"
#include "RestartModulu.h"

namespace cfgtest {
namespace {

using Restart = Harness<dx::TFormRestartModulu>;

// Object 255 of command 1, D0 0, the restart code least significant byte first.
const Frame kRestartFrame{kAddress,
                          1,
                          255,
                          0,
                          dx::kRestartCode & 0xFF,
                          dx::kRestartCode >> 8 & 0xFF,
                          dx::kRestartCode >> 16 & 0xFF,
                          dx::kRestartCode >> 24};

// Built without a connection, as in WithoutAConnectionNothingIsSent; this test only reads the
// texts the dialog opens with, so nothing is pressed and nothing is sent.
TEST(RestartModulu, AsksInBoldWithAnEmptyStatus) {
    Restart h(false);
    auto& d = h.Open();
    EXPECT_EQ(d.windowTitle(), " Restart modulu");
    auto* label = h.Find<QLabel>("Label1");
    EXPECT_EQ(label->text(), "Opravdu chcete restartovat modul?");
    EXPECT_TRUE(label->font().bold());
    EXPECT_EQ(h.Button(1)->text(), "Restartovat");
    EXPECT_EQ(h.Button(2)->text(), "Cancel");
    EXPECT_EQ(d.StatusText(), "");
}

// Two presses in a row show that each press adds exactly one kRestartFrame: one frame after the
// first press, two identical frames after the second. The success text is shown after each press,
// the dialog is not closed, and the record still counts as connected at the end.
TEST(RestartModulu, EachPressSendsOneRestart) {
    Restart h;
    auto& d = h.Open();
    for (size_t presses = 1; presses <= 2; ++presses) {
        h.Button(1)->click();
        EXPECT_EQ(h.Sent(), std::vector<Frame>(presses, kRestartFrame));
        EXPECT_EQ(d.StatusText(), " Modul restartován.");
        EXPECT_TRUE(d.isVisible()) << "the dialog stays open";
    }
    EXPECT_TRUE(h.data.Connected);
}

TEST(RestartModulu, AFailedRequestShowsTheStatusText) {
    Restart h;
    // failFrom 0 makes the fake module fail from its first request on, so the single restart
    // request fails with code 5. The status then shows the text registered for that code, with the
    // same leading space the success text has.
    h.module->failFrom = 0;
    h.module->failCode = 5;
    fake::SetErrorText(5, "modul odmítl restart: chybný kód restartu");
    auto& d = h.Open();
    h.Button(1)->click();
    EXPECT_EQ(h.Sent().size(), 1u);
    EXPECT_EQ(d.StatusText(), " modul odmítl restart: chybný kód restartu");
}

TEST(RestartModulu, WithoutAConnectionNothingIsSent) {
    Restart h(false);
    auto& d = h.Open();
    h.Button(1)->click();
    EXPECT_EQ(d.StatusText(), " Připojení k modulu není inicializováno.");
    EXPECT_TRUE(h.Sent().empty());
}

// Button 2 closes the dialog as rejected without any request.
TEST(RestartModulu, CancelSendsNothingAndCloses) {
    Restart h;
    auto& d = h.Open();
    h.Button(2)->click();
    EXPECT_TRUE(h.Sent().empty());
    EXPECT_FALSE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
}

} // namespace
} // namespace cfgtest
