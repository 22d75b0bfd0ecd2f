#include "zelto/widgets/ring_paint.h"

#include "platform/preferences.h"
#include "testing/fixtures.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/ring_clock.h"

#include <gtest/gtest.h>

#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <cmath>
#include <functional>
#include <memory>
#include <numbers>

using namespace zelto;
namespace rp = zelto::ring_paint;

namespace {

constexpr double kPi = std::numbers::pi;

// A transparent picture of `side` logical pixels at `dpr`, painted by `paint`.
QImage renderRing(double side, qreal dpr, const std::function<void(QPainter &)> &paint) {
    const int px = int(std::ceil(side * dpr));
    QImage image(px, px, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    paint(p);
    return image;
}

// The colour at a logical point, given as an angle (clockwise from three
// o'clock) and a radius around `centre`.
QColor sample(const QImage &image, QPointF centre, double radius, double angle) {
    const qreal dpr = image.devicePixelRatio();
    const QPointF at = centre + QPointF(radius * std::cos(angle), radius * std::sin(angle));
    return image.pixelColor(int(std::floor(at.x() * dpr)), int(std::floor(at.y() * dpr)));
}

bool near(const QColor &a, QRgb b, int tolerance = 12) {
    const QColor c = QColor::fromRgba(b);
    return std::abs(a.red() - c.red()) <= tolerance && std::abs(a.green() - c.green()) <= tolerance &&
           std::abs(a.blue() - c.blue()) <= tolerance && std::abs(a.alpha() - c.alpha()) <= tolerance;
}

class RingClockTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        RingClock::reduceMotion().set(false);
        RingClock::I().resetForTesting();
    }
    void TearDown() override {
        RingClock::reduceMotion().set(false);
        RingClock::I().resetForTesting();
        platform::Preferences::useFile(QString());
        FakeClockTest::TearDown();
    }
    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) advance(RingClock::kPeriod);
    }
    QTemporaryDir dir;
};

// Counts the paint events a widget receives and collects their regions.
class PaintCounter : public QObject {
public:
    explicit PaintCounter(QWidget *w) { w->installEventFilter(this); }
    int count = 0;
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *e) override {
        if (e->type() == QEvent::Paint) {
            ++count;
            painted += static_cast<QPaintEvent *>(e)->region();
        }
        return false;
    }
};

} // namespace

TEST(RingPaint, SizingFunctions) {
    struct Case {
        double size, stroke, gap, decorStroke, decorGap;
    };
    const Case cases[] = {
        {20, 1.5, 1.0, 2.2, 1.0},
        {36, 1.8, 1.44, 3.06, 1.08},
        {84, 3.5, 3.0, 7.14, 2.52},
        {120, 3.5, 3.0, 9.0, 3.0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_DOUBLE_EQ(AvatarRing::stroke(c.size), c.stroke);
        EXPECT_DOUBLE_EQ(AvatarRing::gap(c.size), c.gap);
        EXPECT_NEAR(AvatarRing::decorStroke(c.size), c.decorStroke, 1e-9);
        EXPECT_NEAR(AvatarRing::decorGap(c.size), c.decorGap, 1e-9);
    }
    EXPECT_EQ(AvatarRing::overflow(QString(), 84), 0);
    // The ring, its glow and its sparkles fit in the margin.
    EXPECT_GE(AvatarRing::overflow(QStringLiteral("gold"), 84), int(std::ceil(2.52 + 7.14 + 0.8 * 7.14)));
}

// A colour ring: in its colour all round, nothing over the photo nor in the gap.
TEST(RingPaint, ColourRingAtSizesAndPixelRatios) {
    for (const double size : {20.0, 36.0, 84.0})
        for (const qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(QStringLiteral("size %1 dpr %2").arg(size).arg(dpr).toStdString());
            const double side = size + 2 * AvatarRing::overflow(QStringLiteral("ocean"), size);
            const QPointF c(side / 2, side / 2);
            const QImage image = renderRing(side, dpr, [&](QPainter &p) {
                rp::colourRing(p, c, size, avatarRingColor(QStringLiteral("ocean"), false), std::nullopt);
            });
            const double R = size / 2 + AvatarRing::gap(size) + AvatarRing::stroke(size) / 2;
            for (const double angle : {0.0, 1.0, kPi, 4.4}) EXPECT_TRUE(near(sample(image, c, R, angle), 0xFF0D6EFD, 40)) << angle;
            for (const double r : {0.0, size / 4, size / 2 - 1.5}) EXPECT_EQ(sample(image, c, r, 0.7).alpha(), 0) << r;
            if (AvatarRing::gap(size) >= 2) {
                EXPECT_EQ(sample(image, c, size / 2 + 0.5, 2.0).alpha(), 0);
            }
            EXPECT_EQ(sample(image, c, R + AvatarRing::stroke(size) / 2 + 1.5, 2.0).alpha(), 0);
        }
}

// Animated, two bright arcs on a faint circle start at the top and turn
// clockwise once every 6 s.
TEST(RingPaint, ColourRingArcsTurnClockwiseFromTheTop) {
    const double size = 84;
    const double side = size + 2 * AvatarRing::overflow(QStringLiteral("mint"), size);
    const QPointF c(side / 2, side / 2);
    const double R = size / 2 + AvatarRing::gap(size) + AvatarRing::stroke(size) / 2;
    struct Case {
        qint64 t;
        double bright, faint;
    };
    const Case cases[] = {
        {0, -kPi / 2 + 0.4, -kPi / 2 - 0.4},
        {1500, 0.4, -0.4},
        {6000, -kPi / 2 + 0.4, -kPi / 2 - 0.4},
        {0, kPi / 2 + 0.4, kPi / 2 - 0.4},  // the second arc, half a turn on
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.t);
        const QImage image = renderRing(side, 1, [&](QPainter &p) {
            rp::colourRing(p, c, size, avatarRingColor(QStringLiteral("mint"), false), k.t);
        });
        EXPECT_GT(sample(image, c, R, k.bright).alpha(), 240);
        EXPECT_NEAR(sample(image, c, R, k.faint).alpha(), 0.28 * 255, 8);
    }
}

// Decorations: the ring and the clear photo, glow from 40, sparkles from 28,
// the highlight only while animating (from 28), all turning clockwise.
TEST(RingPaint, DecorationLayersBySize) {
    rp::DecorCache::resetForTesting();
    const auto gold = *decorationSpec(QStringLiteral("gold"));
    struct Case {
        double size;
        bool glow, sparkles;
    };
    const Case cases[] = {{20, false, false}, {36, false, true}, {84, true, true}};
    for (const Case &k : cases)
        for (const qreal dpr : {1.0, 2.0}) {
            SCOPED_TRACE(QStringLiteral("size %1 dpr %2").arg(k.size).arg(dpr).toStdString());
            const double side = k.size + 2 * AvatarRing::overflow(QStringLiteral("gold"), k.size);
            const QPointF c(side / 2, side / 2);
            const double s = AvatarRing::decorStroke(k.size);
            const double R = k.size / 2 + AvatarRing::decorGap(k.size) + s / 2;
            auto draw = [&](qint64 t, bool animating) {
                return renderRing(side, dpr, [&](QPainter &p) { rp::decoration(p, c, QStringLiteral("gold"), gold, k.size, t, animating); });
            };
            const QImage still = draw(0, false);
            EXPECT_GT(sample(still, c, R, 1.6).alpha(), 240);
            EXPECT_EQ(sample(still, c, k.size / 4, 1.6).alpha(), 0);
            EXPECT_EQ(sample(still, c, 0, 0).alpha(), 0);
            // Beyond the ring, away from the sparkles: the glow or nothing.
            const int beyond = sample(still, c, std::min(R + s / 2 + 2, side / 2 - 0.5), 1.6).alpha();
            if (k.glow) {
                EXPECT_GT(beyond, 10);
            } else {
                EXPECT_EQ(beyond, 0);
            }
            // The first sparkle (a star in the sparkle colour), a quarter turn on at a quarter period.
            const double sparkleAt = R + 0.25 * s;
            EXPECT_EQ(sample(still, c, sparkleAt, -0.35).blue() > 225, k.sparkles);
            const QImage turned = draw(gold.periodMs / 4, false);
            EXPECT_EQ(sample(turned, c, sparkleAt, -0.35 + kPi / 2).blue() > 225, k.sparkles);
            // The highlight brightens the ring a little way clockwise from three o'clock.
            const QImage moving = draw(0, true);
            const QColor plain = sample(still, c, R, 0.14 * kPi);
            const QColor lit = sample(moving, c, R, 0.14 * kPi);
            if (k.size >= 28) {
                EXPECT_GT(lit.lightness(), plain.lightness() + 10);
            } else {
                EXPECT_EQ(moving, still);
            }
        }
    // One picture per ring, size and pixel ratio, however often drawn.
    EXPECT_EQ(rp::DecorCache::recorded(), 6);
    EXPECT_EQ(rp::DecorCache::size(), 6);
}

// Moving rings are drawn from ready frames, in strips; drawn through a
// painter that turns (which takes the painter's own path) they must look the
// same at every pixel, at whole and fractional pixel ratios and off the
// pixel grid, or a strip went missing or moved.
TEST(RingPaint, FramesLookLikeTheRingDrawnByThePainter) {
    struct Case {
        const char *ring;
        double size;
    };
    const Case cases[] = {{"gold", 20}, {"gold", 84}, {"aurora", 56}, {"ocean", 28}, {"ocean", 84}};
    for (const Case &k : cases)
        for (const qreal dpr : {1.0, 1.5, 2.0})
            for (const double offset : {0.0, 0.3}) {
                SCOPED_TRACE(QStringLiteral("%1 size %2 dpr %3 offset %4")
                                 .arg(QLatin1String(k.ring)).arg(k.size).arg(dpr).arg(offset).toStdString());
                const QString ring = QString::fromLatin1(k.ring);
                const double side = k.size + 2 * AvatarRing::overflow(ring, k.size) + 2;
                const QPointF c(side / 2 + offset, side / 2 + offset);
                const qint64 t = 1234;
                auto draw = [&](bool turning) {
                    return renderRing(side, dpr, [&](QPainter &p) {
                        // A hundredth of a degree about the centre: a turn to Qt,
                        // under a hundredth of a pixel at the rim.
                        if (turning) {
                            p.translate(c);
                            p.rotate(0.01);
                            p.translate(-c);
                        }
                        if (const auto spec = decorationSpec(ring))
                            rp::decoration(p, c, ring, *spec, k.size, t, true);
                        else
                            rp::colourRing(p, c, k.size, avatarRingColor(ring, false), t);
                    });
                };
                const QImage framed = draw(false);
                const QImage painted = draw(true);
                int worst = 0, shown = 0;
                for (int y = 0; y < framed.height(); ++y)
                    for (int x = 0; x < framed.width(); ++x) {
                        const QRgb a = framed.pixel(x, y), b = painted.pixel(x, y);
                        const int diff = std::max({std::abs(qAlpha(a) - qAlpha(b)), std::abs(qRed(a) - qRed(b)),
                                                   std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
                        worst = std::max(worst, diff);
                        shown += qAlpha(a) > 128;
                    }
                // Qt strokes an arc a little narrower than a circle of the same pen,
                // so the bright arcs' edges of colour rings differ by up to half their value.
                EXPECT_LE(worst, decorationSpec(ring) ? 48 : 128);
                EXPECT_GT(shown, int(k.size * dpr * 2));
            }
}

TEST(RingPaint, PictureCacheHoldsAtMost49) {
    rp::DecorCache::resetForTesting();
    QImage target(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&target);
    auto draw = [&](const QString &id, double size) { rp::decoration(p, {5, 5}, id, *decorationSpec(id), size, 0, false); };
    int pairs = 0;
    for (const QString &id : avatarDecorations())
        for (int size = 20; size < 27 && pairs < 49; ++size, ++pairs) draw(id, size);
    ASSERT_EQ(pairs, 49);
    EXPECT_EQ(rp::DecorCache::size(), 49);
    EXPECT_EQ(rp::DecorCache::recorded(), 49);
    draw(QStringLiteral("aurora"), 20);  // cached: nothing recorded
    EXPECT_EQ(rp::DecorCache::recorded(), 49);
    draw(QStringLiteral("aurora"), 60);  // a 50th pair empties the cache first
    EXPECT_EQ(rp::DecorCache::size(), 1);
    EXPECT_EQ(rp::DecorCache::recorded(), 50);
    EXPECT_EQ(rp::DecorCache::keyFor(QStringLiteral("aurora"), 36, 1), QStringLiteral("aurora|36.0@1.00"));
}

TEST(RingPaint, PresenceShapes) {
    struct Case {
        const char *presence;
        QPointF offset;  // in units of the inner radius
        QRgb colour;
    };
    const Case cases[] = {
        {"online", {0, 0}, 0xFF10B981},   {"online", {0.7, 0}, 0xFF10B981},
        {"away", {0, 0}, 0xFFF59E0B},     {"away", {-0.55, -0.55}, 0xFFFFFFFF},  // the crescent's cut
        {"away", {0.5, 0.5}, 0xFFF59E0B}, {"busy", {0, 0}, 0xFFFFFFFF},  // the bar
        {"busy", {0, 0.75}, 0xFFEF4444},  {"offline", {0, 0}, 0xFFFFFFFF},
        {"offline", {0.75, 0}, 0xFF94A3B8}, {"dnd", {0.75, 0}, 0xFF94A3B8},
    };
    for (const double size : {26.0, 40.0})
        for (const qreal dpr : {1.0, 2.0})
            for (const Case &k : cases) {
                SCOPED_TRACE(QStringLiteral("%1 size %2 dpr %3 at %4,%5")
                                 .arg(QLatin1String(k.presence)).arg(size).arg(dpr).arg(k.offset.x()).arg(k.offset.y())
                                 .toStdString());
                const QImage image = renderRing(size, dpr, [&](QPainter &p) {
                    rp::presence(p, QRectF(0, 0, size, size), QString::fromLatin1(k.presence), Qt::white);
                });
                const double b = std::max(0.28 * size / 2, 1.5);
                const double r = size / 2 - b;
                const QPointF at = QPointF(size / 2, size / 2) + k.offset * r;
                EXPECT_TRUE(near(image.pixelColor(int(at.x() * dpr), int(at.y() * dpr)), k.colour, 30));
                // The white outline all round.
                EXPECT_TRUE(near(sample(image, {size / 2, size / 2}, size / 2 - b / 2, 2.5), 0xFFFFFFFF, 30));
            }
}

TEST(RingPaint, PresenceDotNamesAndOutline) {
    struct Case {
        std::optional<QString> presence;
        const char *name, *state;
    };
    const Case cases[] = {{std::nullopt, "presence-dot-none", "offline"},
                          {QString(), "presence-dot-none", "offline"},
                          {QStringLiteral("busy"), "presence-dot-busy", "busy"}};
    for (const Case &c : cases) {
        PresenceDot dot(c.presence, 10);
        EXPECT_EQ(dot.objectName(), QLatin1String(c.name));
        EXPECT_EQ(dot.state(), QLatin1String(c.state));
        EXPECT_EQ(dot.size(), QSize(10, 10));
    }
    // At 10 the outline is 1.5 wide (0.28 × 5 = 1.4 is below the least).
    const QImage image = renderRing(10, 4, [](QPainter &p) { rp::presence(p, QRectF(0, 0, 10, 10), QStringLiteral("online"), Qt::white); });
    EXPECT_TRUE(near(sample(image, {5, 5}, 5 - 0.7, 1.0), 0xFFFFFFFF, 40));
    EXPECT_TRUE(near(sample(image, {5, 5}, 5 - 1.5 - 0.4, 1.0), 0xFF10B981, 40));
}

TEST(RingPaint, StoryRingArcs) {
    const double side = 200;
    const double w = StoryAvatarRing::lineWidth(side);
    EXPECT_DOUBLE_EQ(w, 10.8);
    const QPointF c(side / 2, side / 2);
    const double R = side / 2 - w / 2;
    auto draw = [&](const QList<bool> &seen) {
        return renderRing(side, 1, [&](QPainter &p) { rp::storyRing(p, QRectF(0, 0, side, side), seen, w); });
    };
    // Three stories, the first seen: a gap at the top, grey then the gradient.
    const QImage three = draw({true, false, false});
    EXPECT_LT(sample(three, c, R, -kPi / 2).alpha(), 40);
    EXPECT_TRUE(near(sample(three, c, R, -kPi / 2 + kPi / 3), 0xFFCBD5E1, 20));
    const QColor unseen = sample(three, c, R, -kPi / 2 + kPi);
    EXPECT_EQ(unseen.alpha(), 255);
    EXPECT_FALSE(near(unseen, 0xFFCBD5E1, 20));
    // Seen arcs are thinner: their outer edge is bare where an unseen one is not.
    EXPECT_EQ(sample(three, c, R + 0.45 * w, -kPi / 2 + kPi / 3).alpha(), 0);
    EXPECT_GT(sample(three, c, R + 0.45 * w, -kPi / 2 + kPi).alpha(), 100);
    // One story is a whole circle; none draws nothing.
    EXPECT_EQ(sample(draw({false}), c, R, -kPi / 2).alpha(), 255);
    const QImage none = draw({});
    QImage blank(none.size(), none.format());
    blank.fill(Qt::transparent);
    EXPECT_EQ(none, blank);
    // From 13 stories the gaps narrow to 0.06 rad, which the round caps close.
    EXPECT_GT(sample(draw(QList<bool>(13, false)), c, R, -kPi / 2).alpha(), 200);
}

TEST(RingPaint, StoryAvatarRingPlacesTheAvatar) {
    StoryAuthor author{.userId = 42, .name = {}, .avatarUrl = {}, .mine = false, .stories = {StoryItem::make(1, true), StoryItem::make(2, false)}};
    double asked = 0;
    StoryAvatarRing ring(author, 60, [&](double size) {
        asked = size;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("story-avatar"));
        w->setFixedSize(int(std::lround(size)), int(std::lround(size)));
        return w;
    });
    EXPECT_EQ(ring.objectName(), QStringLiteral("story-ring-42"));
    EXPECT_EQ(ring.size(), QSize(60, 60));
    EXPECT_DOUBLE_EQ(asked, 60 - 2 * (0.05 * 60 + 0.8) - 3);
    const auto *avatar = ring.findChild<QWidget *>(QStringLiteral("story-avatar"));
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->geometry().center(), ring.rect().center());
}

TEST_F(RingClockTest, TicksPulsesAndAStopwatchThatKeepsItsTime) {
    RingClock &rc = RingClock::I();
    int ticks = 0, pulses = 0;
    QObject context;
    QObject::connect(&rc, &RingClock::tick, &context, [&] { ++ticks; });
    QObject::connect(&rc, &RingClock::pulse, &context, [&] { ++pulses; });
    EXPECT_FALSE(rc.running());
    rc.retain();
    rc.retain();
    EXPECT_EQ(rc.holders(), 2);
    EXPECT_TRUE(rc.running());
    tick();
    EXPECT_EQ(std::make_pair(ticks, pulses), std::make_pair(1, 1));  // the pulse starts with the first tick
    tick();
    EXPECT_EQ(std::make_pair(ticks, pulses), std::make_pair(2, 1));
    tick();
    EXPECT_EQ(std::make_pair(ticks, pulses), std::make_pair(3, 2));
    EXPECT_EQ(rc.elapsedMs(), 99);
    rc.release();
    EXPECT_TRUE(rc.running());
    rc.release();
    rc.release();  // one too many is harmless
    EXPECT_EQ(rc.holders(), 0);
    EXPECT_FALSE(rc.running());
    advance(std::chrono::seconds(5));
    EXPECT_EQ(ticks, 3);
    // A later start continues where the animation stood.
    rc.retain();
    EXPECT_EQ(rc.holders(), 1);
    tick();
    EXPECT_EQ(rc.elapsedMs(), 132);
    rc.release();
}

// The clock runs while some ring is visible in a shown, not minimised window
// with motion allowed; a ring shown later joins the running phase.
TEST_F(RingClockTest, HoldersFollowVisibility) {
    RingClock &rc = RingClock::I();
    QWidget window;
    auto *stack = new QStackedWidget(&window);
    stack->resize(400, 300);
    auto *first = new QWidget;
    auto *second = new QWidget;
    stack->addWidget(first);
    stack->addWidget(second);
    auto *a = new Avatar({.name = QStringLiteral("Aiko Sato"), .dimension = 84.0, .ring = QStringLiteral("gold")}, first);
    auto *b = new Avatar({.name = QStringLiteral("Bruno Silva"), .dimension = 36.0, .ring = QStringLiteral("ocean")}, second);
    auto *ringA = a->findChild<AvatarRing *>(QStringLiteral("avatar-ring-gold"));
    auto *ringB = b->findChild<AvatarRing *>(QStringLiteral("avatar-ring-ocean"));
    ASSERT_TRUE(ringA && ringB);
    EXPECT_EQ(rc.holders(), 0);
    window.show();
    testing_support::pumpEvents();
    EXPECT_TRUE(ringA->animating());
    EXPECT_FALSE(ringB->animating());  // on the page behind
    EXPECT_EQ(rc.holders(), 1);
    tick(10);
    EXPECT_EQ(rc.elapsedMs(), 330);

    stack->setCurrentWidget(second);
    EXPECT_FALSE(ringA->animating());
    EXPECT_TRUE(ringB->animating());
    EXPECT_EQ(rc.holders(), 1);

    window.setWindowState(Qt::WindowMinimized);
    testing_support::pumpEvents();
    EXPECT_EQ(rc.holders(), 0);
    EXPECT_FALSE(rc.running());
    advance(std::chrono::seconds(2));
    window.setWindowState(Qt::WindowNoState);
    testing_support::pumpEvents();
    EXPECT_EQ(rc.holders(), 1);
    tick();
    EXPECT_EQ(rc.elapsedMs(), 363);  // the two minimised seconds do not count

    RingClock::setReduceMotion(true);
    EXPECT_EQ(rc.holders(), 0);
    EXPECT_FALSE(ringB->animating());
    EXPECT_EQ(platform::Preferences::I().getBool(QStringLiteral("reduce_motion")), true);
    RingClock::setReduceMotion(false);
    EXPECT_EQ(rc.holders(), 1);

    window.hide();
    EXPECT_EQ(rc.holders(), 0);
    window.show();
    testing_support::pumpEvents();
    delete b;  // destroyed while animating: gives the clock back
    EXPECT_EQ(rc.holders(), 0);
}

// With motion reduced a decoration stands still (no highlight) and a colour
// ring is one full circle, whatever the clock does.
TEST_F(RingClockTest, ReducedMotionStandsStill) {
    RingClock::setReduceMotion(true);
    for (const char *ring : {"sakura", "violet"}) {
        SCOPED_TRACE(ring);
        QWidget window;
        auto *avatar = new Avatar({.name = QStringLiteral("Aiko Sato"), .dimension = 84.0, .ring = QString::fromLatin1(ring)}, &window);
        window.show();
        testing_support::pumpEvents();
        auto *r = avatar->findChild<AvatarRing *>();
        ASSERT_TRUE(r);
        EXPECT_FALSE(r->animating());
        const QImage before = r->grab().toImage();
        // Even while something else keeps the clock running.
        RingClock::I().retain();
        tick(20);
        EXPECT_EQ(r->grab().toImage(), before);
        RingClock::I().release();
    }
}

// A tick repaints the ring and never the photo inside it, at every size,
// for decorations and colour rings alike; small decorations repaint on
// every second tick.
TEST_F(RingClockTest, TicksRepaintOnlyTheRing) {
    QWidget window;
    window.resize(1420, 1300);
    struct Watched {
        AvatarRing *ring;
        double size;
        std::unique_ptr<PaintCounter> ringPaints, photoPaints;
    };
    std::vector<Watched> watched;
    const char *const styles[] = {"aurora", "sunset", "tide", "sakura", "neon", "gold", "orvane", "orvane_night",
                                  "ocean", "mint", "amber", "violet", "coral", "slate"};
    int i = 0;
    for (const char *style : styles)
        for (const double size : {20.0, 28.0, 36.0, 44.0, 56.0, 84.0}) {
            auto *a = new Avatar({.name = QStringLiteral("Aiko Sato"), .dimension = size, .ring = QString::fromLatin1(style)},
                                 &window);
            // Odd and even places alike: where the circle is made decides its rounding.
            a->move(10 + (i % 10) * 139, 7 + (i / 10) * 141);
            ++i;
            auto *ring = a->findChild<AvatarRing *>();
            ASSERT_TRUE(ring);
            watched.push_back({ring, size, std::make_unique<PaintCounter>(ring),
                               std::make_unique<PaintCounter>(a->findChild<QWidget *>(QStringLiteral("avatar-initials")))});
        }
    window.show();
    testing_support::pumpEvents();
    for (Watched &w : watched) {
        ASSERT_TRUE(w.ring->animating());
        w.ringPaints->count = 0;
        w.photoPaints->count = 0;
    }
    for (int i = 0; i < 6; ++i) {
        tick();
        testing_support::pumpEvents();
    }
    for (const Watched &w : watched) {
        SCOPED_TRACE(qPrintable(w.ring->objectName() + QStringLiteral(" %1").arg(w.size)));
        const bool halfRate = decorationSpec(w.ring->style()) && w.size < 48;
        EXPECT_EQ(w.ringPaints->count, halfRate ? 3 : 6);
        EXPECT_EQ(w.photoPaints->count, 0);
    }
}

// A new ring id gives a new ring with its own name.
TEST_F(RingClockTest, ChangingTheRingBuildsANewOne) {
    QWidget window;
    window.show();
    AvatarRings::I().resetForTesting();
    auto *avatar = new Avatar({.name = QStringLiteral("Aiko Sato"), .dimension = 36.0, .userId = 77}, &window);
    avatar->show();
    AvatarRings::I().note(77, QStringLiteral("neon"));
    const AvatarRing *neon = avatar->findChild<AvatarRing *>(QStringLiteral("avatar-ring-neon"));
    ASSERT_TRUE(neon);
    AvatarRings::I().note(77, QStringLiteral("coral"));
    testing_support::pumpEvents();
    EXPECT_FALSE(avatar->findChild<AvatarRing *>(QStringLiteral("avatar-ring-neon")));
    const auto *coral = avatar->findChild<AvatarRing *>(QStringLiteral("avatar-ring-coral"));
    ASSERT_TRUE(coral);
    EXPECT_EQ(avatar->size(), coral->size());
    AvatarRings::I().resetForTesting();
}

namespace {

// A plain box in one colour, to change under rings.
class ColourBox : public QWidget {
public:
    explicit ColourBox(QWidget *parent = nullptr) : QWidget(parent) {}
    QColor colour = QColor(0xFFF1F5F9);

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), colour); }
};

// What the window shows now (its backing store) and what a full paint of it
// at the same moment gives.
std::pair<QImage, QImage> shownAndFullPaint(QWidget &window) {
    const QImage shown = window.screen()->grabWindow(window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    const QImage full = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    return {shown, full};
}

} // namespace

// After ticks the window shows what a full paint at that phase shows: the
// rings at the shared phase, the photos untouched, and whatever changed under
// a ring between or within ticks. (Small decorations move on every second
// tick, so the ticks counted here end on one that moved them.)
TEST_F(RingClockTest, TicksShowWhatAFullPaintShows) {
    ColourBox window;
    window.resize(420, 160);
    auto *box = new ColourBox(&window);
    box->setGeometry(0, 0, 420, 160);
    const struct {
        const char *ring;
        double size;
        QPoint at;
    } rings[] = {{"aurora", 84, {0, 0}}, {"gold", 36, {140, 10}}, {"ocean", 56, {210, 10}}, {"sakura", 20, {300, 20}},
                 {"mint", 28, {350, 20}}};
    for (const auto &r : rings) {
        auto *a = new Avatar({.name = QStringLiteral("Aiko Sato"), .presence = QStringLiteral("online"), .dimension = r.size,
                              .ring = QString::fromLatin1(r.ring)},
                             box);
        a->move(r.at);
    }
    window.show();
    testing_support::pumpEvents();
    ASSERT_EQ(RingClock::I().holders(), int(std::size(rings)));
    auto expectSame = [&](const char *when) {
        SCOPED_TRACE(when);
        const auto [shown, full] = shownAndFullPaint(window);
        ASSERT_EQ(shown.size(), full.size());
        EXPECT_TRUE(shown == full);
    };
    for (int i = 0; i < 5; ++i) tick();
    testing_support::pumpEvents();
    expectSame("after ticks");

    // The box under the rings changes between ticks ...
    box->colour = QColor(0xFF0F172A);
    box->update();
    tick();
    expectSame("changed before a tick, before the events ran");
    testing_support::pumpEvents();
    tick(3);
    testing_support::pumpEvents();
    expectSame("changed before a tick");

    // ... and while a tick paints: the first ring's paint changes it for the rest.
    bool changed = false;
    QObject context;
    QObject::connect(&RingClock::I(), &RingClock::tick, &context, [&] {
        if (changed) return;
        changed = true;
        box->colour = QColor(0xFFFDE68A);
        box->update();
    });
    tick();
    testing_support::pumpEvents();
    expectSame("changed during a tick");
    tick(3);  // the small decorations last moved on this tick's pulse
    testing_support::pumpEvents();
    expectSame("ticks after the change");
}
