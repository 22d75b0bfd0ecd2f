// An hour-long voice recording keeps 36,000 levels. Reducing them to the
// 64-bar waveform, and one 250 ms tick of the recording bar (the live bars
// taking the newest levels and repainting, the timer text), each against
// copying the 36,000 levels alone (the floor).
#include "bench/bench_floor.h"
#include "testing/fake_audio.h"
#include "testing/fixtures.h"
#include "zelto/core/voice_levels.h"
#include "zelto/screens/chat_room/voice_recorder.h"
#include "zelto/widgets/icon_font.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <cstdio>
#include <vector>

namespace {

// Gives repeatable levels from 0.00 to 0.99. As 37 and 100 share no factor, each hundred entries
// hold every step once: 0, 0.37, 0.74, then 111 % 100 gives 0.11.
std::vector<double> hourOfLevels() {
    std::vector<double> levels(36000);
    for (std::size_t i = 0; i < levels.size(); ++i) levels[i] = double((i * 37) % 100) / 100.0;
    return levels;
}

// Allocates and fills a new vector of 36,000 doubles, 288,000 bytes, on each call. DoNotOptimize
// on its data keeps the compiler from dropping the unused copy.
double copyFloorNs(const std::vector<double> &levels) {
    return bench_floor::nsPerCall(
        [&] {
            std::vector<double> copy = levels;
            benchmark::DoNotOptimize(copy.data());
        },
        200);
}

void BM_WaveformFromAnHour(benchmark::State &state) {
    const auto levels = hourOfLevels();
    for (auto _ : state) benchmark::DoNotOptimize(zelto::waveformFromLevels(levels));
    // Timed a second time with nsPerCall, so that subject and floor are measured the same way. The
    // loop above only feeds the library's own table.
    const double ns = bench_floor::nsPerCall([&] { benchmark::DoNotOptimize(zelto::waveformFromLevels(levels)); }, 200);
    bench_floor::ratios()["waveformFromLevels(36000) / copy levels"] = ns / copyFloorNs(levels);
    state.counters["us"] = ns / 1000;
}

void BM_LiveBarRepaint(benchmark::State &state) {
    const auto levels = hourOfLevels();
    zelto::LiveWaveform wave;
    wave.resize(400, zelto::LiveWaveform::kHeight);
    QImage target(wave.size(), QImage::Format_ARGB32_Premultiplied);
    // Hands over the full hour of levels on every tick, as the cost of a long recording is the
    // point. The painter ends with the call, which frees the image for the next tick's painter.
    auto tick = [&] {
        wave.setLevels(levels);
        QPainter p(&target);
        wave.render(&p);
    };
    for (auto _ : state) tick();
    const double ns = bench_floor::nsPerCall(tick, 200);
    bench_floor::ratios()["live bars tick (36000 levels) / copy levels"] = ns / copyFloorNs(levels);
    state.counters["us"] = ns / 1000;
}

// The whole recording bar at a tick, an hour into a locked recording.
void BM_RecordingBarTick(benchmark::State &state) {
    framework::FakeClock clock;
    // Installed before the controller exists, so that the recording starts on fake time.
    framework::Clock::install(&clock);
    {
        testing_support::FakeAudio audio;
        // Neither callback does anything; the co_return makes the second lambda a coroutine that
        // finishes at once.
        zelto::VoiceRecorderController controller([](bool) {}, [](zelto::VoiceSend) -> QCoro::Task<void> { co_return; });
        audio.recorder(0)->levelScript = {-20.0, -35.0, -5.0};
        auto started = testing_support::start(controller.start(true));
        // start() is a coroutine and this function is not, so the event loop is pumped until it
        // has finished.
        testing_support::pumpUntil([&] { return started.done(); });
        // Moves the fake clock only; no real hour passes.
        clock.advance(std::chrono::hours(1));
        zelto::VoiceRecordingBar bar(&controller);
        bar.resize(560, 48);
        QImage target(bar.size(), QImage::Format_ARGB32_Premultiplied);
        // Each tick moves time on by 250 ms before it paints, so the bar never paints the same
        // moment twice.
        auto tick = [&] {
            clock.advance(framework::Duration(250));
            QPainter p(&target);
            bar.render(&p);
        };
        for (auto _ : state) tick();
        const double ns = bench_floor::nsPerCall(tick, 50);
        // The count in the name and the floor's copy both come from the levels the controller
        // holds after the ticks, so the ratio refers to that actual length.
        bench_floor::ratios()["recording bar tick (" + std::to_string(controller.levels().size()) +
                              " levels) / copy levels"] = ns / copyFloorNs(controller.levels());
        state.counters["us"] = ns / 1000;
        // Cancelling is awaited while the controller and the audio still exist, since the
        // coroutine works on them.
        auto cancelled = testing_support::start(controller.cancel());
        testing_support::pumpUntil([&] { return cancelled.done(); });
    }
    // Done after the inner block, so the bar, controller and audio are already destroyed when the
    // fake clock is taken away.
    framework::Clock::install(nullptr);
}

BENCHMARK(BM_WaveformFromAnHour)->Iterations(200);
BENCHMARK(BM_LiveBarRepaint)->Iterations(200);
// A fixed count also fixes how far the loop moves the fake clock: 50 x 250 ms = 12.5 seconds.
BENCHMARK(BM_RecordingBarTick)->Iterations(50);

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelto::loadIconFonts();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    bench_floor::printRatios(56);
    return 0;
}
