/*
 * Draws a SampleStore over a time window given by its end and span: a failure lane on top, one
 * lane per shown input, run state and status bit, and a panel each for counters and for rates.
 * Each paint reduces the window to one aggregate per pixel column, using the store's binary search
 * and block levels, then draws every lane from those columns. The wheel and dragging move the
 * window and turn following off; while following, SamplesChanged keeps the end at the newest
 * sample and limits how often new samples repaint. The mouse sets a cursor time, and that sample's
 * values are drawn in a box.
 */
#include "TrendPlot.h"

#include <QDateTime>
#include <QLine>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QVector>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "ModuleStatus.h"

namespace dx::trends {
namespace {

constexpr int kLeft = 118; // labels and axis numbers
constexpr int kRight = 12;
constexpr int kTop = 6;
constexpr int kAxis = 26; // the time axis under the lanes
constexpr int kFailureLane = 10;

// Counter n and the run state of counter n both use kColors[n]; input n uses kColors[n % 4].
const QColor kColors[4] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                           QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd)};

// What a column shows: the aggregate of its samples, or the last one before it held on
// (a step plot holds its value until the next sample).
struct Column {
    // any stays false for an empty or failure-only column; last is the sample whose value joins
    // this column to the next one in a panel.
    Span span;
    bool any = false;
    size_t last = 0; // the last sample at or before the column's end
};

QString TimeText(int64_t ms, bool withMs) {
    return QDateTime::fromMSecsSinceEpoch(ms).toString(withMs ? QStringLiteral("HH:mm:ss.zzz")
                                                              : QStringLiteral("HH:mm:ss"));
}

QString NumberText(double v) {
    // For example, 3.0 gives "3", 2.456 gives "2.46" and 12.34 gives "12.3"; from 1e6 up there are
    // no decimals.
    if (std::fabs(v) >= 1e6 || v == std::floor(v)) return QString::number(v, 'f', 0);
    return QString::number(v, 'f', std::fabs(v) < 10 ? 2 : 1);
}

} // namespace

TrendPlot::TrendPlot(const SampleStore& store, QWidget* parent) : QWidget(parent), store_(store) {
    setObjectName("TrendPlot");
    setMouseTracking(true);
    setMinimumSize(480, 320);
    setAutoFillBackground(false);
}

int TrendPlot::PlotLeft() const {
    return kLeft;
}

int TrendPlot::PlotWidth() const {
    // At least 1, so TimeAt and the column divisions never divide by zero.
    return std::max(1, width() - kLeft - kRight);
}

int64_t TrendPlot::TimeAt(int x) const {
    // For example, with a span of 60,000 ms and 600 plot pixels, the pixel 300 to the right of
    // PlotLeft maps to 30,000 ms before the end.
    return endMs_ - spanMs_ + (static_cast<int64_t>(x - PlotLeft()) * spanMs_) / PlotWidth();
}

void TrendPlot::SetSpan(int64_t spanMs) {
    spanMs_ = std::clamp(spanMs, kMinSpanMs, kMaxSpanMs);
    // Goes through SamplesChanged, so a following plot also moves its end to the newest sample and
    // the repaint is throttled.
    SamplesChanged();
    emit viewChanged();
}

void TrendPlot::SetEnd(int64_t endMs) {
    endMs_ = endMs;
    update();
    emit viewChanged();
}

void TrendPlot::SetFollow(bool follow) {
    // No signal for an unchanged value. Turning following on moves the end to the newest sample
    // through SamplesChanged.
    if (follow_ == follow) return;
    follow_ = follow;
    SamplesChanged();
    emit followChanged(follow);
}

void TrendPlot::FollowOff() {
    SetFollow(false);
}

void TrendPlot::SamplesChanged() {
    // The OR of every stored status word, so StatusLanes lists any bit ever set. Aggregate over
    // all samples mostly adds coarsest blocks, about one span per 4,096 samples.
    statusSeen_ = store_.empty() ? 0 : store_.Aggregate(0, store_.size()).statusOr;
    if (follow_ && !store_.empty()) endMs_ = store_[store_.size() - 1].timeMs;
    // New samples redraw the plot at most every kRepaintMs: at 100 ms a redraw for each
    // would cost more than the sampling. What the user does redraws at once.
    if (!painted_.isValid() || painted_.elapsed() >= kRepaintMs) {
        update();
    } else if (!repaintDue_) {
        repaintDue_ = true;
        // Waits for the rest of the interval since the last paint; repaintDue_ keeps at most one
        // such timer pending.
        QTimer::singleShot(int(kRepaintMs - painted_.elapsed()), this, [this] {
            repaintDue_ = false;
            update();
        });
    }
}

void TrendPlot::SetShown(SeriesKind kind, unsigned i, bool shown) {
    switch (kind) {
    case SeriesKind::Input:
        inputs_.at(i) = shown;
        break;
    case SeriesKind::Counter:
        counters_.at(i) = shown;
        break;
    case SeriesKind::Rate:
        rates_.at(i) = shown;
        break;
    case SeriesKind::Running:
        running_.at(i) = shown;
        break;
    case SeriesKind::Status:
        // Hidden bits are stored, not shown ones, so every status bit shows until it is turned
        // off.
        statusHidden_ = shown ? statusHidden_ & ~(1u << i) : statusHidden_ | (1u << i);
        break;
    }
    update();
}

bool TrendPlot::Shown(SeriesKind kind, unsigned i) const {
    switch (kind) {
    case SeriesKind::Input:
        return inputs_.at(i);
    case SeriesKind::Counter:
        return counters_.at(i);
    case SeriesKind::Rate:
        return rates_.at(i);
    case SeriesKind::Running:
        return running_.at(i);
    case SeriesKind::Status:
        return (statusHidden_ >> i & 1u) == 0;
    }
    return false;
}

std::vector<unsigned> TrendPlot::StatusLanes() const {
    // Named bits always get a lane, other bits only once seen set; lanes run in ascending bit
    // order, below kSampleStatusBits.
    uint32_t bits = statusSeen_;
    for (const StatusBitEntry& e : kStatusBitNames)
        bits |= 1u << e.bit;
    std::vector<unsigned> lanes;
    for (unsigned b = 0; b < ops::kSampleStatusBits; ++b)
        if (bits >> b & 1u) lanes.push_back(b);
    return lanes;
}

void TrendPlot::SetCursorTime(int64_t timeMs) {
    cursorMs_ = timeMs;
    update();
}

QString TrendPlot::CursorText() const {
    if (cursorMs_ < 0 || store_.empty()) return {};
    // The first sample after the cursor, minus one, is the last sample at or before it: with
    // samples at 1,000 and 1,100 ms, a cursor at 1,100 gives LowerBound(1,101) = 2 and so sample
    // 1. A cursor before the first sample gives no text.
    const size_t at = store_.LowerBound(cursorMs_ + 1);
    if (at == 0) return {};
    const size_t i = at - 1;
    const StoredSample& s = store_[i];
    QString text = TimeText(s.timeMs, true);
    if (!s.ok())
        return text + "\n" +
               tr("Chyba %1: %2")
                   .arg(s.failure)
                   .arg(QString::fromStdString(store_.Text(s.textIndex)));
    QStringList lines{text};
    for (unsigned n = 0; n < ops::kSampleInputs; ++n)
        if (inputs_[n]) lines << QStringLiteral("DIN%1  %2").arg(n).arg(s.inputs >> n & 1u);
    for (unsigned n = 0; n < ops::kSampleCounters; ++n)
        if (counters_[n] || rates_[n] || running_[n])
            lines << tr("CNT%1  %2  %3/s  %4")
                         .arg(n)
                         .arg(s.counters[n])
                         .arg(NumberText(store_.Rate(i, n)))
                         .arg((s.running >> n & 1u) ? tr("běží") : tr("stojí"));
    lines << QStringLiteral("Status  0x") +
                 QStringLiteral("%1").arg(s.status, 8, 16, QLatin1Char('0')).toUpper();
    return lines.join('\n');
}

void TrendPlot::paintEvent(QPaintEvent*) {
    // Restarts the clock SamplesChanged throttles against.
    painted_.start();
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    const int left = PlotLeft(), w = PlotWidth();
    const int bottom = height() - kAxis;
    if (store_.empty()) {
        p.drawText(rect(), Qt::AlignCenter, tr("Žádné vzorky"));
        return;
    }
    const int64_t t0 = endMs_ - spanMs_;
    const int64_t firstTime = store_[0].timeMs, lastTime = store_[store_.size() - 1].timeMs;

    // Columns: one aggregate per pixel column, found by a binary search each.
    std::vector<Column> cols(static_cast<size_t>(w));
    // Column x covers [t0 + x*span/w, t0 + (x+1)*span/w): 100 ms each for 60,000 ms over 600
    // pixels. Carrying from over means one binary search per column.
    size_t from = store_.LowerBound(t0);
    for (int x = 0; x < w; ++x) {
        const int64_t tb = t0 + (static_cast<int64_t>(x + 1) * spanMs_) / w;
        const size_t to = store_.LowerBound(tb);
        Column& c = cols[static_cast<size_t>(x)];
        if (to > from) {
            c.span = store_.Aggregate(from, to);
            c.any = true;
            c.last = to - 1;
        } else if (from > 0 && tb > firstTime &&
                   t0 + (static_cast<int64_t>(x) * spanMs_) / w <= lastTime) {
            // A held failure sample still has failures set, so the failure lane stays marked until
            // the next sample.
            c.span = store_.Single(from - 1); // held
            c.any = c.span.values > 0;
            c.last = from - 1;
        }
        from = to;
    }

    // Lanes, top to bottom.
    struct Lane {
        enum Type { Failures, Bit, Counters, Rates } type;
        QString label;
        unsigned bit = 0; // of bitsOr (inputs, run states) or of the status
        bool status = false;
        int h = 0;
    };
    std::vector<Lane> lanes{{Lane::Failures, tr("Chyby"), 0, false, kFailureLane}};
    for (unsigned n = 0; n < ops::kSampleInputs; ++n)
        if (inputs_[n]) lanes.push_back({Lane::Bit, QStringLiteral("DIN%1").arg(n), n, false, 0});
    const bool anyCounter =
        std::any_of(counters_.begin(), counters_.end(), [](bool b) { return b; });
    const bool anyRate = std::any_of(rates_.begin(), rates_.end(), [](bool b) { return b; });
    if (anyCounter) lanes.push_back({Lane::Counters, tr("Čítače"), 0, false, 0});
    if (anyRate) lanes.push_back({Lane::Rates, tr("Pulzy/s"), 0, false, 0});
    for (unsigned n = 0; n < ops::kSampleCounters; ++n)
        if (running_[n]) lanes.push_back({Lane::Bit, tr("CNT%1 běží").arg(n), 4 + n, false, 0});
    for (const unsigned b : StatusLanes())
        if (Shown(SeriesKind::Status, b)) {
            const QString name = QString::fromLatin1(StatusBitName(b));
            lanes.push_back({Lane::Bit,
                             name == "---" ? tr("Status b%1").arg(b) : tr("Status %1").arg(name), b,
                             true, 0});
        }
    int bitLanes = 0;
    for (const Lane& l : lanes)
        bitLanes += l.type == Lane::Bit;
    // For example, with 300 pixels available, two panels and 6 bit lanes: panels get 75 each, bit
    // lanes (300 - 150) / 6 = 25. With 20 bit lanes, bits get 10 each, and the panels shrink to
    // max(40, (300 - 200) / 2) = 50.
    const int avail = bottom - kTop - kFailureLane - 4;
    const int panels = int(anyCounter) + int(anyRate);
    int panelH = panels ? std::max(60, avail / (panels == 2 ? 4 : 3)) : 0;
    int bitH = bitLanes ? std::clamp((avail - panels * panelH) / bitLanes, 10, 26) : 0;
    if (bitLanes && bitH * bitLanes + panels * panelH > avail && panels)
        panelH = std::max(40, (avail - bitH * bitLanes) / panels);
    for (Lane& l : lanes)
        if (l.type == Lane::Bit)
            l.h = bitH;
        else if (l.type != Lane::Failures)
            l.h = panelH;

    QFont small = font();
    small.setPointSizeF(std::max(6.0, small.pointSizeF() * 0.85));
    p.setFont(small);
    const QPen grid(QColor(0xe0, 0xe0, 0xe0));
    int y = kTop;
    unsigned colorIndex = 0;
    for (const Lane& l : lanes) {
        const int top = y, h = l.h;
        y += h;
        p.setPen(grid);
        p.drawLine(left, y, left + w, y);
        p.setPen(Qt::black);
        p.drawText(QRect(2, top, left - 8, h), Qt::AlignRight | Qt::AlignVCenter, l.label);
        if (l.type == Lane::Failures) {
            for (int x = 0; x < w; ++x)
                if (cols[size_t(x)].span.failures && cols[size_t(x)].last + 1 > 0)
                    p.fillRect(left + x, top, 1, h - 1, QColor(0xd0, 0x20, 0x20));
            continue;
        }
        if (l.type == Lane::Bit) {
            // Runs of columns in one state are one primitive each: a line at 1 or at 0,
            // or a filled band where the input changed within every column (too fast to
            // draw apart), so that dense changes cost no more than a steady input.
            const int hi = top + 3, lo = top + h - 3;
            const QColor color = l.status ? QColor(0x8c, 0x56, 0x4b) : kColors[l.bit % 4];
            // A column with no values gives -1; 1 when the bit was set in every sample, 2 when set
            // in only some, 0 when never set.
            auto stateOf = [&](const Column& c) {
                if (!c.any || c.span.values == 0) return -1; // nothing to draw
                const bool orBit =
                    l.status ? (c.span.statusOr >> l.bit & 1u) : (c.span.bitsOr >> l.bit & 1u);
                const bool andBit =
                    l.status ? (c.span.statusAnd >> l.bit & 1u) : (c.span.bitsAnd >> l.bit & 1u);
                return andBit ? 1 : orBit ? 2 : 0; // high, both, low
            };
            QVector<QLine> lines;
            int prev = -1;
            for (int x = 0; x < w;) {
                const int state = stateOf(cols[size_t(x)]);
                int end = x + 1;
                while (end < w && stateOf(cols[size_t(end)]) == state)
                    ++end;
                const int px = left + x, width = end - x;
                if (state == 2)
                    p.fillRect(px, hi, width, lo - hi + 1, color);
                else if (state >= 0)
                    lines.append(QLine(px, state ? hi : lo, px + width, state ? hi : lo));
                // A vertical edge joins two drawn runs in different states; a gap (-1) between
                // runs gives none.
                if (state >= 0 && prev >= 0 && prev != state) lines.append(QLine(px, hi, px, lo));
                prev = state;
                x = end;
            }
            p.setPen(QPen(color, 1));
            p.drawLines(lines);
            continue;
        }
        // A panel of numbers: the shown series on one axis fitted to what is visible.
        const bool rates = l.type == Lane::Rates;
        const auto& shown = rates ? rates_ : counters_;
        // The axis is fitted only to the visible columns of the shown series; when none has
        // values, the panel stays empty.
        double vmin = 1e300, vmax = -1e300;
        for (const Column& c : cols)
            if (c.any && c.span.values)
                for (unsigned n = 0; n < ops::kSampleCounters; ++n)
                    if (shown[n]) {
                        vmin = std::min(vmin, rates ? double(c.span.rateMin[n])
                                                    : double(c.span.counterMin[n]));
                        vmax = std::max(vmax, rates ? double(c.span.rateMax[n])
                                                    : double(c.span.counterMax[n]));
                    }
        if (vmin > vmax) continue;
        // A range below 1 is widened, so ymap never divides by zero and a flat series sits at the
        // bottom.
        if (vmax - vmin < 1) vmax = vmin + 1;
        const int ptop = top + 4, ph = h - 8;
        // vmin maps to the panel's bottom, ptop + ph, and vmax to ptop.
        auto ymap = [&](double v) {
            return ptop + ph - int(std::lround((v - vmin) / (vmax - vmin) * ph));
        };
        p.setPen(Qt::darkGray);
        p.drawText(QRect(2, top, left - 8, 14), Qt::AlignRight | Qt::AlignTop, NumberText(vmax));
        p.drawText(QRect(2, top + h - 14, left - 8, 14), Qt::AlignRight | Qt::AlignBottom,
                   NumberText(vmin));
        for (unsigned n = 0; n < ops::kSampleCounters; ++n) {
            if (!shown[n]) continue;
            QVector<QLine> lines;
            lines.reserve(w * 2);
            int prevY = INT32_MIN;
            for (int x = 0; x < w; ++x) {
                const Column& c = cols[size_t(x)];
                if (!c.any || c.span.values == 0) {
                    prevY = INT32_MIN;
                    continue;
                }
                const int y1 = ymap(rates ? c.span.rateMin[n] : c.span.counterMin[n]);
                const int y2 = ymap(rates ? c.span.rateMax[n] : c.span.counterMax[n]);
                const StoredSample& last = store_[c.last];
                // When the column's last sample is a failure, its end is taken as the column's
                // minimum.
                const int yl =
                    last.ok() ? ymap(rates ? store_.Rate(c.last, n) : last.counters[n]) : y1;
                const int px = left + x;
                int a = std::min(y1, y2), b = std::max(y1, y2);
                // Stretching the column's line to the previous column's end value joins the
                // columns without gaps; prevY is reset where a column has no values.
                if (prevY != INT32_MIN) a = std::min(a, prevY), b = std::max(b, prevY);
                lines.append(QLine(px, a, px, b));
                prevY = yl;
            }
            p.setPen(QPen(kColors[n], 1));
            p.drawLines(lines);
        }
        ++colorIndex;
    }

    // The time axis.
    p.setPen(Qt::black);
    p.drawLine(left, bottom, left + w, bottom);
    static const int64_t kSteps[] = {1000,    2000,    5000,     10000,    15000,   30000,
                                     60000,   120000,  300000,   600000,   900000,  1800000,
                                     3600000, 7200000, 10800000, 21600000, 43200000};
    // The smallest step that leaves at least 90 px between ticks, else 12 h: for 60,000 ms over
    // 600 px, 5 s gives 50 px and 10 s gives 100 px, so ticks are 10 s apart.
    int64_t step = kSteps[std::size(kSteps) - 1];
    for (const int64_t s : kSteps)
        if (s * w / spanMs_ >= 90) {
            step = s;
            break;
        }
    const int64_t offset = QDateTime::fromMSecsSinceEpoch(t0).offsetFromUtc() * 1000LL;
    // The offset from UTC at t0 puts ticks on round times of the local clock; the first tick is
    // the first step boundary after t0.
    for (int64_t t = ((t0 + offset) / step + 1) * step - offset; t <= endMs_; t += step) {
        const int x = left + int((t - t0) * w / spanMs_);
        p.setPen(grid);
        p.drawLine(x, kTop, x, bottom);
        p.setPen(Qt::black);
        p.drawLine(x, bottom, x, bottom + 4);
        p.drawText(QRect(x - 45, bottom + 5, 90, kAxis - 5), Qt::AlignHCenter | Qt::AlignTop,
                   TimeText(t, false));
    }

    // The cursor and its values.
    if (cursorMs_ >= t0 && cursorMs_ <= endMs_) {
        const int x = left + int((cursorMs_ - t0) * w / spanMs_);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1, Qt::DashLine));
        p.drawLine(x, kTop, x, bottom);
        const QString text = CursorText();
        if (!text.isEmpty()) {
            QRect box = p.fontMetrics().boundingRect(QRect(0, 0, 400, 400), Qt::AlignLeft, text);
            box.adjust(-4, -3, 4, 3);
            // The box sits to the right of the cursor, or to its left when it would pass the
            // widget's right edge.
            box.moveTopLeft(
                QPoint(x + 8 + box.width() > width() ? x - 8 - box.width() : x + 8, kTop + 2));
            p.fillRect(box, QColor(255, 255, 225, 235));
            p.setPen(Qt::black);
            p.drawRect(box.adjusted(0, 0, -1, -1));
            p.drawText(box.adjusted(4, 3, -4, -3), Qt::AlignLeft, text);
        }
    }
}

void TrendPlot::wheelEvent(QWheelEvent* event) {
    // 120 units per step; smaller deltas round to zero steps and are ignored.
    const int steps = event->angleDelta().y() / 120;
    if (steps == 0) return;
    const int64_t at = TimeAt(int(event->position().x()));
    // A step up makes the span 0.8 times as long: 60,000 ms becomes 48,000.
    const double factor = std::pow(0.8, steps);
    const int64_t span =
        std::clamp<int64_t>(int64_t(double(spanMs_) * factor), kMinSpanMs, kMaxSpanMs);
    // The time under the mouse stays where it is.
    const double share = double(endMs_ - at) / double(spanMs_);
    FollowOff();
    spanMs_ = span;
    // With the mouse at the middle of a 60,000 ms window, share is 0.5 and the new end lies 24,000
    // ms after the time under the mouse, which keeps that time in the middle.
    endMs_ = at + int64_t(share * double(span));
    update();
    emit viewChanged();
    event->accept();
}

void TrendPlot::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    dragX_ = int(event->position().x());
    dragEnd_ = endMs_;
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event) {
    const int x = int(event->position().x());
    if (dragging_ && x != dragX_) {
        FollowOff();
        // Measured from the end at the press, so rounding does not add up: dragging 60 px right
        // over 600 px and 60,000 ms moves the end 6,000 ms earlier.
        endMs_ = dragEnd_ - int64_t(x - dragX_) * spanMs_ / PlotWidth();
        emit viewChanged();
    }
    // Left of the plot area there is no cursor, which is -1.
    cursorMs_ = x >= PlotLeft() ? TimeAt(x) : -1;
    update();
}

void TrendPlot::mouseReleaseEvent(QMouseEvent*) {
    dragging_ = false;
}

void TrendPlot::leaveEvent(QEvent*) {
    // While dragging, the cursor stays even when the mouse leaves the widget.
    if (!dragging_) {
        cursorMs_ = -1;
        update();
    }
}

} // namespace dx::trends
