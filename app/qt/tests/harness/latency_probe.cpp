/*
 * One elapsed timer is restarted at every tick, and its largest reading is kept.
 */
#include "app/qt/tests/harness/latency_probe.h"

namespace pexora::qt::harness {

LatencyProbe::LatencyProbe(int intervalMilliseconds) {
    timer_.setInterval(intervalMilliseconds);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &LatencyProbe::Tick);
}

void LatencyProbe::Start() {
    worst_ = 0;
    ticks_ = 0;
    since_.start();
    timer_.start();
}

void LatencyProbe::Stop() {
    // Closes the gap still open, so a freeze running up to the stop is counted.
    Tick();
    timer_.stop();
}

void LatencyProbe::Tick() {
    worst_ = std::max(worst_, since_.restart());
    ++ticks_;
}

} // namespace pexora::qt::harness
