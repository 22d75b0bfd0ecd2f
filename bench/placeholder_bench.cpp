// 100 live generation placeholders on their one shared tick for a simulated
// minute, against the same number of empty widgets repainted on the same tick
// (the floor). Both run on a FakeClock, so a minute passes as 60 ticks and
// the figure is the cost of the redraws alone.
#include "bench/bench_floor.h"
#include "zelto/widgets/gen_placeholder.h"
#include "zelto/widgets/icon_font.h"

#include "framework/clock.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QWidget>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

constexpr int kCount = 100;
constexpr int kColumns = 10;
constexpr int kCell = 160;

// An empty widget that asks for a repaint on every tick.
class EmptyTicking : public QWidget {
public:
    explicit EmptyTicking(QWidget *parent) : QWidget(parent) {
        membership_ = zelto::GenTicker::I().join([this] { update(); });
    }

private:
    std::unique_ptr<zelto::GenTicker::Membership> membership_;
};

// Moves the clock one simulated minute on, painting after every tick.
void simulatedMinute(framework::FakeClock &clock) {
    for (int s = 0; s < 60; ++s) {
        clock.advance(std::chrono::seconds(1));
        QCoreApplication::processEvents();
    }
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    zelto::loadIconFonts();
    framework::FakeClock clock;
    framework::Clock::install(&clock);
    const qint64 now = clock.wallMicros() / 1000;
    const char *phases[] = {"image", "dxf", "model3d"};

    // 100 live placeholders of `kinds` (cycled) for a simulated minute; the
    // number of timers pending meanwhile goes to `timers`.
    auto placeholders = [&](const std::vector<const char *> &kinds, std::size_t &timers) {
        QWidget window;
        window.resize(kColumns * kCell, kCount / kColumns * kCell);
        for (int i = 0; i < kCount; ++i) {
            zelto::Json meta{{"width", 1024}, {"height", 1024}};
            if (i % 4 == 0) meta["eta_seconds"] = 30 + i;
            const QString phase = QString::fromLatin1(kinds[std::size_t(i) % kinds.size()]);
            auto *p = new zelto::GenPlaceholder({phase, meta, now - i * 1000, kCell - 8}, &window);
            p->setGeometry((i % kColumns) * kCell, (i / kColumns) * kCell, kCell - 8, kCell - 8);
        }
        window.show();
        QCoreApplication::processEvents();
        timers = clock.pendingCount();
        return bench_floor::nsPerCall([&] { simulatedMinute(clock); }, 1);
    };
    double floor = 0;
    {
        QWidget window;
        window.resize(kColumns * kCell, kCount / kColumns * kCell);
        for (int i = 0; i < kCount; ++i)
            (new EmptyTicking(&window))->setGeometry((i % kColumns) * kCell, (i / kColumns) * kCell, kCell - 8, kCell - 8);
        window.show();
        QCoreApplication::processEvents();
        floor = bench_floor::nsPerCall([&] { simulatedMinute(clock); }, 1);
    }
    std::size_t timers = 0, ignored = 0;
    const double ours = placeholders({phases[0], phases[1], phases[2]}, timers);
    const double boxes = placeholders({phases[0], phases[1]}, ignored);
    const double rings = placeholders({phases[2]}, ignored);
    framework::Clock::install(nullptr);
    std::printf("100 placeholders, one simulated minute: %.2f ms (%zu timer), floor %.2f ms\n", ours / 1e6, timers,
                floor / 1e6);
    bench_floor::ratios()["live placeholders vs empty widgets per tick"] = ours / floor;
    bench_floor::ratios()["  of them images and drawings only"] = boxes / floor;
    bench_floor::ratios()["  of them 3D models only"] = rings / floor;
    bench_floor::printRatios();
    return timers == 1 ? 0 : 1;
}
