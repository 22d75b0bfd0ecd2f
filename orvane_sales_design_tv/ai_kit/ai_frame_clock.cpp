/*
 * Runs a frame loop on a timer: a firing that comes late enough after the last tick calls `_tick`,
 * which advances the running time and emits `changed`. Frame timings arrive separately through
 * `_timings` and pile up in sums and sample lists, which `_tick` turns into statistics and clears
 * when a window is full. `startVsync` takes effect once, and `dispose` is final.
 */
#include "orvane_sales_design_tv/ai_kit/ai_frame_clock.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

// A display ticker over the clock's timer: it fires every `interval` and
// runs the frame when the gate lets it.
class AiFrameClock::Ticker {
public:
    Ticker(QObject *provider, framework::Duration interval, std::function<void()> onFrame)
        : provider_(provider), interval_(interval), timer_([this, onFrame = std::move(onFrame)] {
              // A provider that went away ends the ticking.
              if (hasProvider_ && !provider_) {
                  timer_.stop();
                  return;
              }
              onFrame();
          }) {
        // A QPointer reads null both when no provider was given and when the provider was
        // destroyed. This flag tells the two apart, so a ticker started with a null provider keeps
        // running.
        hasProvider_ = provider != nullptr;
    }
    void start() { timer_.start(interval_, true); }
    void stop() { timer_.stop(); }
    bool running() const { return timer_.isActive(); }

private:
    QPointer<QObject> provider_;
    bool hasProvider_ = false;
    framework::Duration interval_;
    framework::Timer timer_;
};

AiFrameClock::AiFrameClock(QObject *parent) : QObject(parent) {}

// Defaulted here rather than in the header because the unique_ptr needs the complete `Ticker` type
// to delete it.
AiFrameClock::~AiFrameClock() = default;

std::int64_t AiFrameClock::stopwatchMicros() const {
    if (!startedAt_)
        return 0;
    return std::chrono::duration_cast<std::chrono::microseconds>(framework::Clock::I().now() - *startedAt_).count();
}

bool AiFrameClock::tickerRunning() const { return ticker_ && ticker_->running(); }

void AiFrameClock::startVsync(QObject *provider, framework::Duration interval) {
    if (startedAt_ || disposed_)
        return;
    startedAt_ = framework::Clock::I().now();
    lastTick_ = 0;
    ticker_ = std::make_unique<Ticker>(provider, interval, [this] {
        // A skipped firing leaves `lastTick_` alone, so time keeps adding up: a firing 10 ms after
        // the last tick does nothing, and one at 26 ms ticks with the full 26 ms.
        if (stopwatchMicros() - lastTick_ >= kMinTickMicros)
            _tick();
    });
    // A clock paused before it started starts its ticker on resume.
    if (!paused_)
        ticker_->start();
}

void AiFrameClock::pause(bool paused) {
    paused_ = paused;
    // Moved on resume too, so a 60 s pause adds nothing to the next step or to the statistics
    // window. The cap on `dt` alone would not protect the window, which counts uncapped time.
    lastTick_ = stopwatchMicros();
    if (!ticker_)
        return;
    if (paused && ticker_->running())
        ticker_->stop();
    else if (!paused && !ticker_->running())
        ticker_->start();
}

void AiFrameClock::dispose() {
    ticker_.reset();
    // `startedAt_` stays set, so `started()` still returns true after disposal.
    disposed_ = true;
    disconnect(this, &AiFrameClock::changed, nullptr, nullptr);
}

void AiFrameClock::_timings(const std::vector<AiFrameTiming> &timings) {
    if (!startedAt_ || disposed_)
        return;
    for (const AiFrameTiming &timing : timings) {
        const double build = static_cast<double>(timing.buildFinish - timing.buildStart) / 1000.0;
        const double raster = static_cast<double>(timing.rasterFinish - timing.rasterStart) / 1000.0;
        buildSum_ += build;
        rasterSum_ += raster;
        ++frames_;
        // Past the cap, the sums and `frames_` still grow: the means cover every reported frame,
        // the percentiles only the first 2000 of the window. Both lists are filled together and
        // stay equally long.
        if (buildSamples_.size() < kMaxSamples) {
            buildSamples_.push_back(build);
            rasterSamples_.push_back(raster);
        }
    }
}

void AiFrameClock::_tick() {
    if (paused_ || disposed_)
        return;
    const std::int64_t now = stopwatchMicros();
    const double raw = std::max(static_cast<double>(now - lastTick_) / 1e6, kMinStep);
    lastTick_ = now;
    // Only the step is capped; the window gets the raw time. After a 0.25 s stall `t` advances 0.1
    // s while the window grows by 250000 µs, which keeps `fps` tied to real time.
    dt = std::min(raw, kMaxStep);
    t += dt;
    windowMicros_ += static_cast<std::int64_t>(std::llround(raw * 1e6));
    if (windowMicros_ >= kWindowMicros) {
        // Divides by the measured length because a window closes on a tick, usually a little late:
        // 300 frames in 5010000 µs give about 59.9.
        fps = 1e6 * frames_ / static_cast<double>(windowMicros_);
        buildMs = frames_ > 0 ? buildSum_ / frames_ : 0;
        rasterMs = frames_ > 0 ? rasterSum_ / frames_ : 0;
        buildP50 = _pct(buildSamples_, 0.5);
        buildP90 = _pct(buildSamples_, 0.9);
        rasterP50 = _pct(rasterSamples_, 0.5);
        rasterP90 = _pct(rasterSamples_, 0.9);
        buildSamples_.clear();
        rasterSamples_.clear();
        windowMicros_ = 0;
        buildSum_ = 0;
        rasterSum_ = 0;
        frames_ = 0;
    }
    emit changed();
}

double AiFrameClock::_pct(const std::vector<double> &values, double q) {
    if (values.empty())
        return 0;
    std::vector<double> sorted = values;
    std::sort(sorted.begin(), sorted.end());
    const auto n = sorted.size();
    // With 4 values and q = 0.5 the index is 2, the upper of the middle two. For q = 1 the index
    // would equal n, so the min below keeps it in range.
    const auto at = static_cast<std::size_t>(std::floor(static_cast<double>(n) * q));
    return sorted[std::min(n - 1, at)];
}

} // namespace orvane_sales_design_tv
