// The window "Průběh hodnot": samples of the connected module's inputs, counters, run
// states and status register at an interval, plotted over time, saved as CSV in the
// format of dx61x record or as a picture, and recordings of dx61x record opened again.
// A window of its own, not modal, so it stays usable beside any dialog; it samples on
// the user-interface thread between the dialogs' transactions, one at a time like them.
#pragma once

#include <QWidget>

#include "Dekl.h"
#include "SampleStore.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSpinBox;
class QTimer;

namespace dx::trends {

class TrendPlot;

class TrendsWindow : public QWidget {
    Q_OBJECT
  public:
    // data: the program's record, whose connection is sampled (nullptr: none).
    explicit TrendsWindow(TData* data, QWidget* parent = nullptr,
                          size_t capacity = SampleStore::kDefaultCapacity);
    ~TrendsWindow() override;

    // Sampling at the interval set in the window; Stop keeps what was taken.
    void StartSampling();
    void StopSampling();
    bool Sampling() const;
    // Takes one sample now (the timer's work).
    void SampleNow();

    // The recording into a CSV file / picture; false with the message when it failed.
    bool SaveCsv(const QString& path, QString& message) const;
    bool SaveImage(const QString& path, QString& message);
    // Shows a recording of dx61x record; sampling stops. False with the message when the
    // file is not one (nothing shown changes then).
    bool OpenRecording(const QString& path, QString& message);

    const SampleStore& Store() const { return store_; }
    TrendPlot* Plot() const { return plot_; }
    QString Note() const;

  protected:
    void closeEvent(QCloseEvent* event) override;

  private:
    void StartClick();
    void OpenClick();
    void SaveCsvClick();
    void SaveImageClick();
    void SpanChosen(int index);
    void IntervalChanged(int ms);
    void SeriesToggled();
    void BuildSeriesList();
    void ShowNote();

    TData* data_;
    SampleStore store_;
    TrendPlot* plot_ = nullptr;
    QTimer* timer_ = nullptr;
    QSpinBox* interval_ = nullptr;
    QComboBox* span_ = nullptr;
    QPushButton* start_ = nullptr;
    QCheckBox* follow_ = nullptr;
    QListWidget* series_ = nullptr;
    QLabel* note_ = nullptr;
    QString source_; // the file shown, empty for samples taken here
    QString lastFailure_;
    bool busy_ = false;
};

} // namespace dx::trends
