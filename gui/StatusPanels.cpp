#include "StatusPanels.h"

#include <QLayout>
#include <algorithm>

namespace dx {

TStatusBar::TStatusBar(const std::vector<int>& widths, QWidget* parent, Fit fit)
    : QStatusBar(parent) {
    setObjectName("StatusBar1");
    setSizeGripEnabled(false);
    for (size_t i = 0; i < widths.size(); ++i) {
        auto* panel = new QLabel(this);
        panel->setObjectName(QString("StatusPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        if (widths[i] > 0 && fit == Fit::GrowToText) {
            // As wide as its text needs, and never narrower than asked for.
            panel->setMinimumWidth(widths[i]);
            panel->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
            addWidget(panel);
        } else if (widths[i] > 0) {
            panel->setFixedWidth(widths[i]);
            addWidget(panel);
        } else {
            // The rest of the bar; its text's own width is not asked for.
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            addWidget(panel, 1);
        }
        panels_.push_back(panel);
    }
}

void TStatusBar::SetPanelText(int panel, const QString& text) {
    if (panel < 0 || panel >= PanelCount()) return;
    panels_[static_cast<size_t>(panel)]->setText(text);
    repaint();
}

QString TStatusBar::PanelText(int panel) const {
    if (panel < 0 || panel >= PanelCount()) return {};
    return panels_[static_cast<size_t>(panel)]->text();
}

void TStatusBar::ReserveWidthFor(int panel, const QStringList& texts) {
    if (panel < 0 || panel >= PanelCount()) return;
    QLabel* label = panels_[static_cast<size_t>(panel)];
    // The label's own measure of a text: the text, its frame and its margins.
    const QString shown = label->text();
    int widest = label->minimumWidth();
    for (const QString& text : texts) {
        label->setText(text);
        widest = std::max(widest, label->sizeHint().width());
    }
    label->setText(shown);
    if (label->sizePolicy().horizontalPolicy() == QSizePolicy::Ignored)
        label->setMinimumWidth(widest);
    else
        label->setFixedWidth(std::max(widest, label->width()));
    // Laid out now, so that a window about to be shown opens at its final width (the
    // window's layout learns of the wider panel only through the bar's own otherwise).
    if (layout()) layout()->activate();
    if (QWidget* window = this->window(); window && window->layout()) {
        window->layout()->invalidate();
        window->layout()->activate();
    }
}

} // namespace dx
