#pragma once
// The live office's frame clock: it ticks about once a display frame, but
// never more often than every 15 ms of monotonic time, and hands out the
// running time `t` and a step `dt` held to 0.015 .. 0.1 s, so a stall slows
// the office down instead of making it jump. It also keeps frame statistics
// over 5-second windows from the frame timings the view reports (how long an
// overlay rebuild and a canvas paint took).
//
// Everything runs on the UI thread, on framework::Clock: a test drives the
// ticker with a FakeClock, or calls _tick after moving the clock.

#include "framework/clock.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace orvane_sales_design_tv {

// One drawn frame's timings, in microseconds of the same monotonic clock.
struct AiFrameTiming {
    std::int64_t buildStart = 0, buildFinish = 0;
    std::int64_t rasterStart = 0, rasterFinish = 0;
};

class AiFrameClock : public QObject {
    Q_OBJECT
public:
    static constexpr std::int64_t kMinTickMicros = 15000;     // ticks are at least this far apart
    static constexpr double kMinStep = 0.015;                 // s
    static constexpr double kMaxStep = 0.1;                   // s
    static constexpr std::int64_t kWindowMicros = 5000000;    // one statistics window
    static constexpr std::size_t kMaxSamples = 2000;          // per window and list
    // How often the ticker looks whether a frame is due.
    static constexpr framework::Duration kTickerInterval{16};

    explicit AiFrameClock(QObject *parent = nullptr);
    ~AiFrameClock() override;

    double t = 0;         // running time, s; stands still while paused
    double dt = 0;        // the last step, s
    double fps = 0;       // frames drawn per second in the last window
    double buildMs = 0;   // mean build time of the last window
    double rasterMs = 0;  // mean raster time of the last window
    double buildP50 = 0, buildP90 = 0;
    double rasterP50 = 0, rasterP90 = 0;

    // Starts the clock and its ticker (the ticker is owned by the clock and
    // stopped with it; `provider` is the object on whose behalf it ticks).
    // `interval` stands for the display's frame rate. A second call does
    // nothing.
    void startVsync(QObject *provider, framework::Duration interval = kTickerInterval);
    // Pauses or resumes; the first step after a pause is one frame long, not
    // the length of the pause.
    void pause(bool paused);
    // Stops the ticker for good, stops taking frame timings and notifying.
    void dispose();

    bool started() const { return startedAt_.has_value(); }
    bool paused() const { return paused_; }
    bool disposed() const { return disposed_; }
    bool tickerRunning() const;

    // The frame timings of frames drawn since the last report; taken while
    // the clock runs (after startVsync, before dispose).
    void _timings(const std::vector<AiFrameTiming> &timings);
    // One frame, reading the clock now. Does nothing while paused.
    void _tick();
    // The entry at min(n - 1, floor(n * q)) of the sorted values; 0 when empty.
    static double _pct(const std::vector<double> &values, double q);

    // Microseconds of monotonic time since the clock started (0 before).
    std::int64_t stopwatchMicros() const;

signals:
    // Once per tick, after the values are updated.
    void changed();

private:
    class Ticker;

    std::optional<framework::TimePoint> startedAt_;
    std::int64_t lastTick_ = 0;
    std::int64_t windowMicros_ = 0;
    double buildSum_ = 0;
    double rasterSum_ = 0;
    int frames_ = 0;
    bool paused_ = false;
    bool disposed_ = false;
    std::unique_ptr<Ticker> ticker_;
    std::vector<double> buildSamples_;
    std::vector<double> rasterSamples_;
};

} // namespace orvane_sales_design_tv
