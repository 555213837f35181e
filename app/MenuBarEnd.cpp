#include "MenuBarEnd.h"

#include <QAction>
#include <QActionEvent>
#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>

namespace dx {
namespace {

// The application's style, but for one thing: in a menu bar, the menus after a separator
// stand at the bar's right end (the bar lays them out so when its style asks for it).
class RightEndStyle : public QProxyStyle {
  public:
    using QProxyStyle::QProxyStyle;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_DrawMenuBarSeparator) return 1;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

// Moves the separator and the last menu behind any action added to the bar later, so
// that a new menu lands on the left with the others.
class RightEndKeeper : public QObject {
  public:
    RightEndKeeper(QMenuBar* bar, QAction* separator, QAction* last)
        : QObject(bar), bar_(bar), separator_(separator), last_(last) {
        bar->installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != bar_ || event->type() != QEvent::ActionAdded || moving_) return false;
        const QAction* added = static_cast<QActionEvent*>(event)->action();
        if (added == separator_ || added == last_) return false;
        moving_ = true;
        for (QAction* a : {separator_, last_}) {
            bar_->removeAction(a);
            bar_->addAction(a);
        }
        moving_ = false;
        return false;
    }

  private:
    QMenuBar* bar_;
    QAction* separator_;
    QAction* last_;
    bool moving_ = false;
};

} // namespace

void KeepAtRightEnd(QMenuBar* bar, QAction* last) {
    auto* style = new RightEndStyle(QApplication::style()->name());
    style->setParent(bar);
    bar->setStyle(style);
    QAction* separator = bar->insertSeparator(last);
    separator->setObjectName("RightEndSeparator");
    new RightEndKeeper(bar, separator, last);
}

} // namespace dx
