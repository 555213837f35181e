// The input-settings dialog: the negation boxes, what they write, a failing read, and
// what "Ok" and "Cancel" leave behind.
#include <gtest/gtest.h>

#include "Harness.h"
#include "NastavDIN.h"

namespace cfgtest {
namespace {

using Din = Harness<dx::TFormNastavDIN>;

// Entry i stands for box i+1, which is input DIN i.
std::vector<bool> Ticks(const Din& h) {
    std::vector<bool> ticks;
    for (int n = 1; n <= 4; ++n)
        ticks.push_back(h.Box(n)->isChecked());
    return ticks;
}

TEST(NastavDIN, StartingImageShowsEveryInputNegated) {
    Din h(false);
    auto& d = h.Open();
    EXPECT_EQ(d.windowTitle(), " Nastavení digitálních vstupů");
    // All four boxes start ticked even though the record holds a default configuration.
    EXPECT_EQ(Ticks(h), std::vector<bool>(4, true));
    for (int n = 1; n <= 4; ++n)
        EXPECT_EQ(h.Box(n)->text(), QString("DIN%1").arg(n - 1));
    EXPECT_EQ(d.StatusText(), " ");
}

// Ticked boxes become bits 0 to 3 of register 33; bits 4 to 7 are cleared.
TEST(NastavDIN, BoxesBecomeTheFirstRegister) {
    const struct {
        std::vector<bool> ticks;
        uint8_t value;
    } cases[] = {{{true, true, true, true}, 15},
                 {{false, true, false, true}, 10},
                 {{true, false, false, false}, 1},
                 {{false, false, false, false}, 0}};
    for (const auto& c : cases) {
        Din h;
        h.Open();
        // Box n+1 sets bit n, so ticks on boxes 2 and 4 give 2 + 8 = 10.
        for (int n = 0; n < 4; ++n)
            h.Box(n + 1)->setChecked(c.ticks[n]);
        h.Button(1)->click();
        ASSERT_EQ(h.Sent().size(), 8u);
        EXPECT_EQ(h.Sent()[0], WriteFrame(kAddress, 33, c.value));
        // Register 36 is written second, at frame 2, with 255 taken unchanged from the working
        // copy.
        EXPECT_EQ(h.Sent()[2], WriteFrame(kAddress, 36, 255)) << "carried through";
    }
}

TEST(NastavDIN, ReadFailingAtTheThirdRegisterKeepsWhatWasRead) {
    Din h;
    h.module->registers = {{33, 0x05}, {36, 7}, {39, 8}, {42, 9}};
    // Reads go 33, 36, 39, 42. Requests 0 and 1 succeed, so 39 and 42 keep 255.
    h.module->failFrom = 2;
    h.module->failCode = 31;
    fake::SetErrorText(31, "modul neodpovídá");
    auto& d = h.Open();
    h.Button(2)->click();
    EXPECT_EQ(d.StatusText(), " modul neodpovídá");
    EXPECT_EQ(d.WorkingCopy().DinNegation, (std::array<uint8_t, 4>{0x05, 7, 255, 255}));
    // 0x05 sets bits 0 and 2, which ticks boxes 1 and 3.
    EXPECT_EQ(Ticks(h), (std::vector<bool>{true, false, true, false}));
}

TEST(NastavDIN, OkStoresTheBoxesWithoutAConnection) {
    Din h(false);
    auto& d = h.Open();
    h.Box(1)->setChecked(false);
    h.Button(3)->click();
    // Unticking box 1 clears bit 0: 15 - 1 = 14.
    EXPECT_EQ(h.data.Config.DinNegation, (std::array<uint8_t, 4>{14, 255, 255, 255}));
    EXPECT_FALSE(d.isVisible());
    EXPECT_TRUE(h.Sent().empty());
}

TEST(NastavDIN, CancelAfterAReadLeavesTheRecord) {
    Din h;
    h.module->registers = {{33, 1}, {36, 2}, {39, 3}, {42, 4}};
    auto& d = h.Open();
    h.Button(2)->click();
    h.Button(4)->click();
    // Cancel leaves the record at its default configuration, even though the read changed the
    // copy.
    EXPECT_EQ(h.data.Config, dx::TModuleConfig{});
    EXPECT_EQ(d.result(), QDialog::Rejected);
    EXPECT_FALSE(d.isVisible());
}

} // namespace
} // namespace cfgtest
