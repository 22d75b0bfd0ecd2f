/*
 * Runs the live office view around one frame path: each tick of the frame clock steps the
 * simulation, the camera and the overlay layer in _frame, and then asks for a repaint. The repaint
 * gathers pointers to the current state into an OfficeScene, hands it to the painter and reports
 * the frame's timings back to the clock. Until the atlas and the simulation exist, ticks step
 * nothing and the canvas shows only the sky colour under the overlay. Changes that the overlay
 * must show go through _uiTick, whose signal rebuilds the overlay's controls. Boots and polls are
 * started detached, so nothing here waits for them.
 */
#include "orvane_sales_design_tv/ai_office_v2/ai_office_v2_view.h"

#include "orvane_sales_design_tv/ai_office_v2/office_effects.h"
#include "orvane_sales_design_tv/ai_office_v2/office_env.h"
#include "orvane_sales_design_tv/ai_office_v2/office_labels.h"
#include "orvane_sales_design_tv/office/office_city.h"

#include "framework/task.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace orvane_sales_design_tv {

Q_LOGGING_CATEGORY(lcAiTv, "ai-tv")

namespace {

// One baker shared by every view, made on first use, so a replacement applies to each bake begun
// after it.
AiOfficeV2View::Baker &baker() {
    static AiOfficeV2View::Baker b = [](Json layout, std::vector<OCharReq> requests) {
        return bakeOfficeInWorker(std::move(layout), std::move(requests));
    };
    return b;
}

const QColor kOfficeSky{0x14, 0x11, 0x1F};

std::int64_t micros(framework::TimePoint t) {
    return std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
}

} // namespace

// An empty function puts the worker bake back. A baker that is a coroutine lambda with captures
// must stay installed until its tasks end, because a running coroutine reads its captures from the
// stored function.
void AiOfficeV2View::setBakerForTesting(Baker b) {
    if (b)
        baker() = std::move(b);
    else
        baker() = [](Json layout, std::vector<OCharReq> requests) {
            return bakeOfficeInWorker(std::move(layout), std::move(requests));
        };
}

QCoro::Task<OBaked> AiOfficeV2View::bake(Json layout, std::vector<OCharReq> requests) {
    return baker()(std::move(layout), std::move(requests));
}

AiOfficeV2View::AiOfficeV2View(std::shared_ptr<OfficeDataSource> source, QString lang, SdtvHost host, bool v3,
                               bool active, QWidget *parent)
    : QWidget(parent), source_(std::move(source)), host_(std::move(host)), v3_(v3), active_(active),
      texts_(std::move(lang)) {
    // Qt no longer clears the background with this attribute set, so paintEvent has to fill the
    // whole rectangle each time, even before the office is ready.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_AcceptTouchEvents);
    s_.clock = std::make_unique<AiFrameClock>();
    // The step comes before update(), so the repaint shows the state of this tick.
    connect(s_.clock.get(), &AiFrameClock::changed, this, [this] {
        _frame();
        update();
    });
    // The signal belongs to QGuiApplication; under a plain QCoreApplication the cast gives null
    // and the view goes without background handling.
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &AiOfficeV2View::appStateChanged);
    retryTimer_.setCallback([this] {
        // Booted again only while the office is still not up.
        if (!booted_)
            framework::detach(_boot(), QStringLiteral("office boot"));
    });

    overlay_ = new OfficeOverlay(*this);
    // The time spent rebuilding is added up until the next paint, which reports it as build time.
    // Two rebuilds of 1200 and 800 microseconds before one paint count as one build of 2 ms.
    connect(this, &AiOfficeV2View::uiTicked, overlay_, [this] {
        const auto started = framework::Clock::I().now();
        overlay_->rebuild();
        pendingBuildMicros_ += micros(framework::Clock::I().now()) - micros(started);
    });
    s_.fireworks = [this](const ORoom *room) { _v3Fireworks(room); };
    overlay_->rebuild();
    framework::detach(_boot(), QStringLiteral("office boot"));
}

AiOfficeV2View::~AiOfficeV2View() {
    // Ends every wait of the running boot and polls: they find the view gone.
    stopTimers();
    retryTimer_.stop();
    s_.v3State.dispose();
    s_.labels.dispose();
    s_.clock->dispose();
}

// A ready office outranks a stored error. The forbidden state is recognised by wording alone: the
// error must contain what tr gives for ov3_app_forbidden at the moment of the call.
QString AiOfficeV2View::phase() const {
    if (ready())
        return QStringLiteral("ready");
    if (s_.error.isEmpty())
        return QStringLiteral("loading");
    return s_.error.contains(tr(QStringLiteral("ov3_app_forbidden"))) ? QStringLiteral("forbidden")
                                                                      : QStringLiteral("error");
}

bool AiOfficeV2View::retryPending() const { return retryTimer_.isActive(); }

// The error is emptied before the tick, so the overlay rebuilds with the phase already changed
// from the error to "loading".
void AiOfficeV2View::retry() {
    s_.error.clear();
    _uiTick();
    framework::detach(_boot(), QStringLiteral("office boot"));
}

// Only the frame clock follows the page; the poll timers are left as they are.
void AiOfficeV2View::setActive(bool active) {
    if (active == active_)
        return;
    active_ = active;
    s_.clock->pause(!active);
}

// Coming back resumes the clock only if the page is active too. The two polls run at once only
// after a real suspension, marked by s_.paused; a passage through Inactive alone triggers none and
// leaves the clock running.
void AiOfficeV2View::appStateChanged(Qt::ApplicationState state) {
    switch (state) {
    case Qt::ApplicationSuspended:
    case Qt::ApplicationHidden:
        s_.clock->pause(true);
        s_.paused = true;
        break;
    case Qt::ApplicationActive:
        s_.clock->pause(!active_);
        if (s_.paused) {
            s_.paused = false;
            framework::detach(_poll(), QStringLiteral("office live poll"));
            framework::detach(_pollV3(), QStringLiteral("office overlay poll"));
        }
        break;
    case Qt::ApplicationInactive:
        break;
    }
}

void AiOfficeV2View::_uiTick() {
    ++s_.uiTicks;
    emit uiTicked(s_.uiTicks);
}

void AiOfficeV2View::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const QSizeF now = size();
    // A change of a single pixel does not count: 1280 to 1281 keeps the framing, 1280 to 1282
    // frames the floor again.
    const bool changed = std::abs(now.width() - s_.viewSize.width()) > 1 || std::abs(now.height() - s_.viewSize.height()) > 1;
    s_.viewSize = now;
    // This replaces the stray entry 445, which should be ignored. The mode is tested again when
    // the queued call runs, since the camera mode may have changed by then; with this as its
    // context, the call is dropped if the view is gone.
    if (changed && s_.world && s_.v3State.camMode == QLatin1String("floor"))
        // After the current frame: the floor framed for the new size at once.
        QMetaObject::invokeMethod(
            this, [this] { if (s_.world && s_.v3State.camMode == QLatin1String("floor")) _v3Floor(s_.v3State.floor, 0, false); },
            Qt::QueuedConnection);
    overlay_->layout();
}

// The paint is timed from before the painter opens until after it ends, so the raster figure
// includes the sky fill.
void AiOfficeV2View::paintEvent(QPaintEvent *) {
    const std::int64_t rasterStart = micros(framework::Clock::I().now());
    QPainter p(this);
    p.fillRect(rect(), kOfficeSky);
    // ready() vouches for the atlas and the simulation dereferenced below; the background and the
    // baked art need their own check.
    if (ready() && s_.bgImage && s_.baked) {
        s_.pixelRatio = devicePixelRatioF() > 0 ? devicePixelRatioF() : 1;
        s_.viewSize = size();
        if (!painter_) {
            painter_ = std::make_unique<OfficePainter>();
            // The scene is filled from s_ at each call, so the painter, made once, still draws the
            // right world after a new one has been built.
            painter_->labels = [this](QPainter &on, QSizeF size, double left, double top, double zoom) {
                OfficeLabelScene labels;
                labels.world = s_.world.get();
                labels.sim = s_.sim.get();
                labels.v3 = s_.v3Layer.get();
                labels.v3State = &s_.v3State;
                labels.labels = &s_.labels;
                labels.texts = &texts_;
                labels.dpr = s_.pixelRatio;
                officeOverlayLabels(on, size, labels, left, top, zoom);
            };
            officeInstallEffects(*painter_, *this);
        }
        // The scene only borrows pointers into s_, so it is built anew for each paint and must not
        // outlive it.
        OfficeScene scene;
        scene.world = s_.world.get();
        scene.sim = s_.sim.get();
        scene.baked = &*s_.baked;
        scene.bg = &*s_.bgImage;
        scene.atlas = &*s_.atlasImage;
        scene.skyA = s_.skyA ? &*s_.skyA : nullptr;
        scene.skyB = s_.skyB ? &*s_.skyB : nullptr;
        scene.v3 = s_.v3Layer.get();
        scene.v3State = &s_.v3State;
        scene.depth = &s_.depth;
        scene.camX = s_.camX;
        scene.camY = s_.camY;
        scene.zoom = s_.zoom;
        scene.t = s_.clock->t;
        scene.env = officeEnv(framework::Clock::I().wallNow(), s_.sim->worldDoc);
        scene.ground = kOfficeSky;
        painter_->paint(p, QSizeF(size()), scene);
    }
    p.end();
    const std::int64_t rasterFinish = micros(framework::Clock::I().now());
    // Taken and zeroed together, so each rebuild is charged to one frame only. The timing starts
    // its build at 0, which makes the finish value the duration itself.
    const std::int64_t build = pendingBuildMicros_;
    pendingBuildMicros_ = 0;
    s_.clock->_timings({AiFrameTiming{0, build, rasterStart, rasterFinish}});
    flushMeasures();
}

// The time of day is set before the simulation's update, and the camera steps after it, so both
// work with this frame's values.
void AiOfficeV2View::_frame() {
    if (!s_.sim || !s_.atlasImage)
        return;
    const OfficeEnv env = officeEnv(framework::Clock::I().wallNow(), s_.sim->worldDoc);
    s_.sim->clock = OClock{env.hour, env.minute, env.second};
    // Night runs from 22:00 to 5:59.
    s_.sim->night = env.hour < 6 || env.hour >= 22;
    s_.sim->update(s_.clock->dt, s_.clock->t, env.dark);
    _cameraStep();
    v3Frame();
    logPerf();
}

void AiOfficeV2View::logPerf() {
    const AiFrameClock &c = *s_.clock;
    // Measured from the last line logged, not on a fixed grid: with a limit of 15 s, a line at
    // 15.2 s puts the next one after 30.2 s. Clock time stands still during a pause.
    if (c.t - s_.perfLogAt <= kPerfLogEvery)
        return;
    s_.perfLogAt = c.t;
    const auto one = [](double v) { return QString::number(v, 'f', 1); };
    // The seven-string arg call fills %1 to %7 in one pass; each later call fills the lowest
    // marker left, so their order must stay actors, zoom, v3.
    qCDebug(lcAiTv).noquote() << QStringLiteral("[ai-tv] office fps=%1 ui=%2ms raster=%3ms build p50/p90=%4/%5 "
                                                "raster p50/p90=%6/%7 atores=%8 z=%9 v3=%10")
                                     .arg(one(c.fps), one(c.buildMs), one(c.rasterMs), one(c.buildP50),
                                          one(c.buildP90), one(c.rasterP50), one(c.rasterP90))
                                     .arg(s_.sim ? s_.sim->actors.size() : 0)
                                     .arg(QString::number(s_.zoom, 'f', 2))
                                     .arg(v3_ ? QStringLiteral("true") : QStringLiteral("false"));
}

// Turns a feed item into one line of text. A missing actor gives an empty name and colour, and an
// unknown kind shows the name alone.
void AiOfficeV2View::_onFeed(const OFeedItem &item) {
    QString what;
    // Used by the "start" text only; it stays empty unless the intent is work, and an activity
    // other than "report" or "ocr" reads as a plain task.
    if (item.intent && item.intent->kind == QLatin1String("work")) {
        const QString detail = item.intent->activity.value_or(QString());
        what = tr(detail == QLatin1String("report") ? QStringLiteral("work_report")
                  : detail == QLatin1String("ocr")  ? QStringLiteral("work_ocr")
                                                    : QStringLiteral("work_task"));
    }
    const QString name = item.actor ? item.actor->name : QString();
    const OfficeParams named{{QStringLiteral("name"), name}};
    QString text;
    if (item.kind == QLatin1String("start")) {
        text = tr(QStringLiteral("feed_start"), {{QStringLiteral("name"), name}, {QStringLiteral("what"), what}});
    } else if (item.kind == QLatin1String("event")) {
        text = tr(QStringLiteral("feed_event"),
                  {{QStringLiteral("name"), name},
                   {QStringLiteral("what"), tr(QStringLiteral("st_recent"), {{QStringLiteral("min"), QStringLiteral("0")}})}});
    } else if (item.kind == QLatin1String("arrive")) {
        text = tr(QStringLiteral("feed_arrive"), named);
    } else if (item.kind == QLatin1String("leave")) {
        text = tr(QStringLiteral("feed_leave"), named);
    } else if (item.kind == QLatin1String("fab_start")) {
        // Stays empty when the worker is no object or its "process" is absent or null; procName is
        // then asked with the empty text.
        QString process;
        if (item.intent && item.intent->worker && item.intent->worker->is_object()) {
            const auto it = item.intent->worker->find("process");
            if (it != item.intent->worker->end() && !it->is_null())
                process = jsonText(*it);
        }
        text = tr(QStringLiteral("feed_fab_start"),
                  {{QStringLiteral("name"), name}, {QStringLiteral("p"), texts_.procName(process, s_.world.get())}});
    } else {
        text = name;
    }
    const QString colour = item.actor ? item.actor->color : QString();
    // Newest first: a sixth line pushes out the oldest, keeping at most kMaxFeed.
    s_.feed.insert(s_.feed.begin(), FeedLine{item.at, text, colour});
    if (s_.feed.size() > std::size_t(kMaxFeed))
        s_.feed.pop_back();
    _uiTick();
}

// For lines without a feed item: they carry the present wall time instead of an item's own, and
// share the list and its limit with _onFeed.
void AiOfficeV2View::_v3Feed(const QString &text, const QString &color) {
    s_.feed.insert(s_.feed.begin(), FeedLine{framework::Clock::I().wallNow(), text, color});
    if (s_.feed.size() > std::size_t(kMaxFeed))
        s_.feed.pop_back();
    _uiTick();
}

} // namespace orvane_sales_design_tv
