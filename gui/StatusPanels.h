// A status bar made of panels, each one line of text. Setting a text repaints the bar at
// once, so a message shows even while an event handler still runs.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <QStringList>
#include <vector>

namespace dx {

class TStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    // How a panel with a width of its own treats a longer text.
    enum class Fit {
        Fixed,     // the panel keeps its width (a dialog's window must not change its width)
        GrowToText // the width is the least one; the panel grows so that no text is cut
    };

    // One panel per width; a width of 0 lets the panel take the rest of the bar and
    // never widens the window for its text.
    explicit TStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr,
                        Fit fit = Fit::Fixed);

    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    int PanelCount() const { return static_cast<int>(panels_.size()); }

    // Widens the panel, once, so that each of the texts fits it in full; it keeps that
    // width whatever it shows later. For the dialogs, before they are shown: sized for
    // every text it can show, the window never changes its width while it is open.
    void ReserveWidthFor(int panel, const QStringList& texts);

  private:
    std::vector<QLabel*> panels_;
};

} // namespace dx
