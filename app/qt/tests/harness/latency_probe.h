// How long the thread it lives on goes without handling events: a fast timer on that thread and
// the longest gap between two of its ticks, measured while it runs.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

namespace pexora::qt::harness {

class LatencyProbe final : public QObject {
    Q_OBJECT
public:
    explicit LatencyProbe(int intervalMilliseconds = 5);
    void Start();
    void Stop();
    // The longest time between two ticks, or from the start or to the stop, in milliseconds.
    qint64 WorstGap() const { return worst_; }
    int Ticks() const { return ticks_; }

private:
    void Tick();
    QTimer timer_;
    QElapsedTimer since_;
    qint64 worst_ = 0;
    int ticks_ = 0;
};

} // namespace pexora::qt::harness
