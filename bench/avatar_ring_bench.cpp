// One tick of the ring clock with 60 animated rings of mixed sizes on
// screen (offscreen), timed from the tick to the painted frame, against
// repainting the same 60 avatars without rings (the floor). Also counts the
// decoration pictures recorded: each pair of ring and size once.
#include "bench/bench_floor.h"
#include "platform/preferences.h"
#include "testing/fixtures.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/ring_clock.h"
#include "zelto/widgets/ring_paint.h"

#include <QApplication>
#include <QSet>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

constexpr int kAvatars = 60;
// Sizes repeat every 6 avatars and rings every 14, so their pairs repeat every 42: the 60 avatars
// cover 42 different pairs, and avatars 42 to 59 repeat those of 0 to 17. Changing the length of
// either list changes that count.
const double kSizes[] = {20, 28, 36, 44, 56, 84};
const char *const kRings[] = {"aurora", "sunset", "tide", "sakura", "neon", "gold", "orvane",
                              "orvane_night", "ocean", "mint", "amber", "violet", "coral", "slate"};

// Both windows get the same names, seeds, sizes and places; only the ring differs, so the
// difference in time comes from the rings.
std::vector<zelto::Avatar *> fill(QWidget &window, bool ringed) {
    std::vector<zelto::Avatar *> avatars;
    for (int i = 0; i < kAvatars; ++i) {
        const double size = kSizes[i % std::size(kSizes)];
        auto *a = new zelto::Avatar({.name = QStringLiteral("User %1").arg(i),
                                     .seed = zelto::Json(i),
                                     .dimension = size,
                                     .ring = ringed ? QString::fromLatin1(kRings[i % std::size(kRings)]) : QString()},
                                    &window);
        // Apart enough that no ring's box reaches a neighbour.
        a->move(10 + (i % 10) * 140, 10 + (i / 10) * 140);
        avatars.push_back(a);
    }
    return avatars;
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    framework::FakeClock clock;
    // Installed before any avatar exists, so that time moves for the rings only when tick advances
    // it.
    framework::Clock::install(&clock);

    QWidget ringed;
    // Holds the whole grid: the last avatar stands at 10 + 9 * 140 = 1270 across and 10 + 5 * 140
    // = 710 down, with a cell of 140 each way.
    ringed.setGeometry(0, 0, 1420, 860);
    fill(ringed, true);
    QWidget plain;
    plain.setGeometry(0, 0, 1420, 860);
    const auto plainAvatars = fill(plain, false);
    ringed.show();
    plain.show();
    testing_support::pumpEvents();

    const int holders = zelto::RingClock::I().holders();
    auto tick = [&] {
        // Advances exactly one period, then processes events so that the repaint falls inside the
        // timed call.
        clock.advance(zelto::RingClock::kPeriod);
        QCoreApplication::processEvents();
    };
    auto repaintPlain = [&] {
        // update() only marks an avatar for repainting; the painting happens in processEvents, as
        // it does for a tick.
        for (zelto::Avatar *a : plainAvatars) a->update();
        QCoreApplication::processEvents();
    };
    for (int i = 0; i < 20; ++i) tick();  // every picture recorded, caches warm
    // Printed beside the final count: if the two differ, the timed ticks recorded pictures as
    // well.
    const int recordedAfterWarmUp = zelto::ring_paint::DecorCache::recorded();
    const double tickNs = bench_floor::nsPerCall(tick, 10);
    const double floorNs = bench_floor::nsPerCall(repaintPlain, 10);

    QSet<QString> pairs;
    for (int i = 0; i < kAvatars; ++i) {
        const QString ring = QString::fromLatin1(kRings[i % std::size(kRings)]);
        // The set drops repeats, such as avatars 0 and 42, which both give "aurora20". Rings
        // without a decoration spec are left out, as they have no picture to record.
        if (zelto::decorationSpec(ring)) pairs << ring + QString::number(kSizes[i % std::size(kSizes)]);
    }
    std::printf("animated rings holding the clock   %d\n", holders);
    std::printf("one tick, 60 rings                 %.3f ms\n", tickNs / 1e6);
    std::printf("repainting 60 plain avatars        %.3f ms\n", floorNs / 1e6);
    std::printf("decoration pictures recorded       %d (pairs of ring and size: %lld; after warm-up %d)\n",
                zelto::ring_paint::DecorCache::recorded(), static_cast<long long>(pairs.size()), recordedAfterWarmUp);
    bench_floor::ratios()["ring tick / plain repaint"] = tickNs / floorNs;
    bench_floor::printRatios();

    ringed.hide();
    plain.hide();
    // The fake clock is a local of main, so the pointer to it is withdrawn before it is destroyed.
    framework::Clock::install(nullptr);
    return 0;
}
