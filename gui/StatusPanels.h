// A status bar made of panels of fixed width, each one line of text. Setting a text
// repaints the bar at once, so a message shows even while an event handler still runs.
#pragma once

#include <QLabel>
#include <QStatusBar>
#include <QString>
#include <vector>

namespace dx {

class TStatusBar : public QStatusBar {
    Q_OBJECT
  public:
    // One panel per width; a width of 0 lets the panel take the rest of the bar.
    explicit TStatusBar(const std::vector<int>& widths, QWidget* parent = nullptr);

    void SetPanelText(int panel, const QString& text);
    QString PanelText(int panel) const;
    int PanelCount() const { return static_cast<int>(panels_.size()); }

  private:
    std::vector<QLabel*> panels_;
};

} // namespace dx
