// The plot of a trends window, drawn with QPainter from a SampleStore: lanes for the
// inputs and the counters' run states (step plots, as a logic analyser shows them), the
// counter values and their rates each on an axis of their own, a lane per status bit,
// and a lane that marks failed samples. Each pixel column shows the minimum and maximum
// of what it covers, so a redraw costs what the width costs, not what the samples do.
// Wheel zooms around the mouse, dragging pans, and a cursor line shows every value at
// its time.
#pragma once

#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <cstdint>
#include <vector>

#include "SampleStore.h"

namespace dx::trends {

// One line of the plot's legend and of the series list: what it shows and whether.
struct SeriesId {
    SeriesKind kind;
    unsigned index; // input, counter, run state or status bit number
    bool operator==(const SeriesId&) const = default;
};

class TrendPlot : public QWidget {
    Q_OBJECT
  public:
    explicit TrendPlot(const SampleStore& store, QWidget* parent = nullptr);

    // The time shown: the span (ms) ending at end (ms since the epoch). Following, the
    // end is the newest sample's time.
    void SetSpan(int64_t spanMs);
    int64_t span() const { return spanMs_; }
    void SetEnd(int64_t endMs);
    int64_t end() const { return endMs_; }
    void SetFollow(bool follow);
    bool follow() const { return follow_; }
    // Call after samples came or went.
    void SamplesChanged();

    // Series on and off; all are on at first.
    void SetShown(SeriesKind kind, unsigned index, bool shown);
    bool Shown(SeriesKind kind, unsigned index) const;
    // The status bits with a lane: the named ones and any other that was ever set.
    std::vector<unsigned> StatusLanes() const;

    // The cursor at a time (ms), or none (-1); its text gives every value then.
    void SetCursorTime(int64_t timeMs);
    int64_t cursorTime() const { return cursorMs_; }
    QString CursorText() const;

    static constexpr int64_t kMinSpanMs = 60'000;
    static constexpr int64_t kMaxSpanMs = 24LL * 3600 * 1000;

  signals:
    void followChanged(bool follow);
    void viewChanged();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    QSize sizeHint() const override { return {900, 600}; }

  private:
    int PlotLeft() const;
    int PlotWidth() const;
    int64_t TimeAt(int x) const;
    void FollowOff();

    const SampleStore& store_;
    int64_t spanMs_ = 10 * 60'000;
    int64_t endMs_ = 0;
    bool follow_ = true;
    int64_t cursorMs_ = -1;
    std::array<bool, ops::kSampleInputs> inputs_{true, true, true, true};
    std::array<bool, ops::kSampleCounters> counters_{true, true, true, true};
    std::array<bool, ops::kSampleCounters> rates_{true, true, true, true};
    std::array<bool, ops::kSampleCounters> running_{true, true, true, true};
    uint32_t statusHidden_ = 0;
    uint32_t statusSeen_ = 0; // every status bit ever set in the samples held
    static constexpr qint64 kRepaintMs = 500;
    QElapsedTimer painted_;
    bool repaintDue_ = false;
    bool dragging_ = false;
    int dragX_ = 0;
    int64_t dragEnd_ = 0;
};

} // namespace dx::trends
