#pragma once
// The live office as one view: it boots from its data source (access, the map
// and art documents, the layout, the live document), builds the world and
// its simulation, has the art baked in a worker, keeps three polls running
// (live and overlay every 5 s, world every 30 s) and steps everything once a
// frame on its frame clock. A refused access ends in the forbidden state; any
// other boot failure in the offline state, with a new boot 10 s later.
//
// One boot runs at a time: a new one (the retry, or the automatic one)
// supersedes the running one, and every boot stops the timers before it
// starts its own. Every step after a wait looks whether the view still
// exists and its boot is still the current one.
//
// Over the canvas lies the overlay (office_overlay.h): the loading and error
// screen while the office is not ready, the head-up display, the card of the
// selection and the feed box (office_card.h); a tap on the selection opens
// the room panel (office_panel.h).

#include "orvane_sales_design_tv/ai_kit/ai_frame_clock.h"
#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/ai_office_v2/office_overlay.h"
#include "orvane_sales_design_tv/ai_office_v2/office_painter.h"
#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"
#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"
#include "orvane_sales_design_tv/office/office_bake.h"
#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_v3.h"
#include "orvane_sales_design_tv/office/office_world.h"
#include "orvane_sales_design_tv/source/office_data_source.h"

#include "framework/clock.h"
#include "framework/shared_job.h"

#include <QDateTime>
#include <QImage>
#include <QPointer>
#include <QPointF>
#include <QSet>
#include <QSizeF>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

class QTouchEvent;

namespace orvane_sales_design_tv {

class OfficeAvatar;

// The text of a failure of the data source ("error" when it has none).
QString officeFailureText(std::exception_ptr failure);

class AiOfficeV2View : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kLivePoll{5000};
    static constexpr framework::Duration kV3Poll{5000};
    static constexpr framework::Duration kWorldPoll{30000};
    static constexpr framework::Duration kBootRetry{10000};
    static constexpr framework::Duration kRebuildWait{2000};
    // A failing set of new characters is baked again only after this long.
    static constexpr framework::Duration kFailedBakeWait{60000};
    static constexpr double kPerfLogEvery = 15;   // s of clock time
    static constexpr double kFireworksEvery = 20; // s of clock time
    static constexpr int kMaxFeed = 5;
    static constexpr double kSelectGlide = 0.45;  // s
    // From this width (logical pixels) the room panel is a dialog, else a sheet.
    static constexpr int kDialogWidth = 720;
    static constexpr int kMaxLatencies = 60;

    // The bake in a worker; tests put their own in its place.
    using Baker = std::function<QCoro::Task<OBaked>(Json layout, std::vector<OCharReq> requests)>;
    static void setBakerForTesting(Baker baker);

    // `lang` is the language of the office's texts and calls ("jp" for
    // Japanese; "ja" is taken as "jp"); `v3` is shown in the performance
    // line only; `active` is whether the hosting page is the visible one.
    AiOfficeV2View(std::shared_ptr<OfficeDataSource> source, QString lang, SdtvHost host, bool v3, bool active,
                   QWidget *parent = nullptr);
    ~AiOfficeV2View() override;

    OfficeDataSource *source() const { return source_.get(); }
    // The same, to keep the source alive across a call.
    const std::shared_ptr<OfficeDataSource> &sharedSource() const { return source_; }
    const QString &lang() const { return texts_.lang(); }
    const SdtvHost &host() const { return host_; }
    bool v3() const { return v3_; }
    bool active() const { return active_; }
    // The hosting page was shown or hidden: the frame clock runs only while active.
    void setActive(bool active);
    // The application went to the background or came back.
    void appStateChanged(Qt::ApplicationState state);

    // What the camera shows or follows.
    struct Target {
        QString kind;  // "overview", "room" or "actor"
        const ORoom *room = nullptr;
        OActorPtr actor;
    };

    struct FeedLine {
        QDateTime at;
        QString text;
        QString color;
    };

    // The view's state, read and changed by the office's parts.
    struct State {
        std::unique_ptr<AiFrameClock> clock;
        std::optional<Json> layout;
        std::unique_ptr<OWorld> world;
        std::unique_ptr<OSim> sim;
        // The feed layer on the simulation (made and dropped with it).
        std::unique_ptr<OV3Layer> v3Layer;
        std::optional<OBaked> baked;
        std::optional<QImage> bgImage;
        std::optional<QImage> atlasImage;
        std::optional<QImage> skyA, skyB;
        QSet<QString> bakedKeys;
        bool online = false;
        bool baking = false;
        QString error;
        std::unique_ptr<framework::Timer> liveTimer, worldTimer, v3Timer;
        std::vector<FeedLine> feed;  // newest first
        AiLabelCache labels;
        double perfLogAt = 0;
        int uiTicks = 0;
        V3State v3State;
        // The world's objects and doors in drawing order.
        std::vector<std::variant<const OObj *, const ODoor *>> depth;
        // Camera centre in world pixels, and zoom (0 until the boot fits it).
        double camX = 0, camY = 0, zoom = 0;
        // The running tween (tweenStart < 0: none), in clock seconds.
        double fromX = 0, fromY = 0, fromZoom = 1;
        double toX = 0, toY = 0, toZoom = 1;
        double tweenStart = -1, tweenDur = 1.6;
        QSizeF viewSize{1920, 1080};
        double pixelRatio = 1;
        std::optional<Target> target;
        qint64 tourSeq = 0;
        // The camera when a pinch or drag began.
        double pinchZoom = 1, pinchX = 0, pinchY = 0;
        QPointF pinchFocal;
        bool paused = false;
        // The last overlay poll failed (shown by the head-up display).
        bool v3Failed = false;
        // Starts the fireworks of a game over its room (none when the world
        // has no room of that key); set by the overlay's effects.
        std::function<void(const ORoom *room)> fireworks;
    };
    State &state() { return s_; }
    const State &state() const { return s_; }
    const OfficeTexts &texts() const { return texts_; }
    OfficeTexts &texts() { return texts_; }

    // What the view shows: "loading", "error" (offline, with a retry),
    // "forbidden" or "ready".
    QString phase() const;
    bool ready() const { return s_.atlasImage && s_.sim; }

    // The text of `key` from the server's tables (the key when missing).
    QString tr(const QString &key, const OfficeParams &params = {}) const { return texts_.tr(key, params); }
    // The loading screen's retry: empties the error and boots again at once.
    void retry();

    // The boot and the polls, each started without waiting by the view itself.
    QCoro::Task<void> _boot();
    QCoro::Task<void> _poll();
    QCoro::Task<void> _pollWorld();
    QCoro::Task<void> _pollV3();
    // One frame of the office (run on every tick of the frame clock).
    void _frame();
    void _onFeed(const OFeedItem &item);
    void _v3Feed(const QString &text, const QString &color);
    // The celebrations: a sale flash in a room with its feed line, confetti
    // at a world point, fireworks over a game room (none: nothing).
    void _v3Flash(const ORoom &room, const QString &product, std::optional<double> amount);
    void _confetti(double x, double y, int count);
    void _v3Fireworks(const ORoom *room);
    // The round avatar of an actor (none: a placeholder) and of a task that
    // may have no actor yet, `size` logical pixels wide; the actor's one-line
    // status; its photo's address; an address made absolute on the host's base.
    OfficeAvatar *_v3Avatar(const OActor *actor, double size, QWidget *parent = nullptr) const;
    OfficeAvatar *_v3TaskAvatar(const OActor *actor, const QString &taskKey, double size, QWidget *parent = nullptr) const;
    QString _v3StatusOf(const OActor &actor) const;
    std::optional<QString> _v3PhotoOf(const OActor *actor) const;
    QString _v3Abs(const QString &path) const;
    void _uiTick();

    // The camera: the zoom that fits the world and the close-up zoom (whole
    // device pixels per world pixel), a user's zoom held to their limits, the
    // wheel about the pointer, pinch and drag about the focal point, and the
    // step of every frame (the tween, or following an actor).
    double _fitZ() const;
    double _roomZ() const;
    double limitZoom(double z) const;
    void _input();
    void _onWheel(QPointF pos, double delta);
    void _onScaleStart(QPointF focal);
    void _onScaleUpdate(double scale, QPointF focal);
    void _cameraStep();
    void _goTarget(const Target &target);
    void _nextTarget();
    // The world point under a view point.
    QPointF toWorld(QPointF view) const;

    // The overlay's camera modes and their stored preferences.
    void setStateV3(const std::function<void()> &change);
    QRectF _v3Free() const;
    void _v3SavePref(const QString &key, const QString &value);
    void _v3Frame0(const V3Box &box, double duration, double margin, double maxZ = 6);
    void _v3Floor(const QString &key, double duration, bool remember = true);
    void _v3Room(const ORoom &room, double duration);
    void _v3SetCam(const QString &mode);
    void _v3CamBoot();
    // A wheel turn, a drag or a pinch leaves the framed modes.
    void _v3ToFree();

    // Pointer input on the canvas (beside the camera's pan and pinch): a
    // press that is neither dragged, nor held too long, nor joined by a
    // second pointer is a tap. Times are microseconds of the overlay's watch.
    void _v3Down(QPointF pos);
    void _v3Move(QPointF pos);
    void _v3Up(QPointF pos);
    void _v3Cancel();
    void _v3Tap(QPointF at, std::int64_t t);
    // The present actor nearest to a world point (horizontal distance counting
    // double), or none.
    OActorPtr _v3HitActor(QPointF world) const;
    // The room of the tile under a world point, or none.
    ORoom *roomAt(QPointF world) const;
    // Selects an actor: the camera follows it (gliding closer when far out),
    // and with the world's "city" enabled a conversation may open.
    void _v3Select(const OActorPtr &actor, std::int64_t t);
    // Opens the room panel of the selection: a dialog from kDialogWidth, else a sheet.
    void _v3Modal(std::int64_t t);
    // The card's close button: no selection, the floor shown again.
    void _v3CloseCard();
    // Records the time from `t0` to the next frame in `list` (the last 60)
    // and logs it under `label`.
    void _v3Measure(std::vector<double> V3State::*list, std::int64_t t0, const QString &label);
    // The absolute address of a room's product logo, or none.
    std::optional<QString> _v3LogoOf(const ORoom &room) const;
    OfficeOverlay &overlay() { return *overlay_; }

    // Control requests on the VPS queue: the section at the end of a VPS
    // task's details (its buttons only when the catalogue's "can" is true,
    // the view has a data source and the task a name), one note line, the
    // flow of one request (register it, show the server's code, confirm it
    // with the code as typed; "view" shows the log instead), the text of a
    // refusal and a transient message in the window's message bar.
    QWidget *_v3CtlSection(const Json &task);
    QWidget *_v3CtlLine(const QString &text) const;
    QCoro::Task<void> _v3CtlRequest(QString action, QString task, std::optional<int> arg = std::nullopt);
    QString _v3CtlErr(const Json &reply) const;
    void _v3CtlMsg(const QString &text);
    // The office notification preferences: a dialog from kDialogWidth, else a sheet.
    void _v3PushSheet();

    // Boots started so far (the current one's number).
    int bootCount() const { return bootGen_; }
    bool retryPending() const;
    // Whether the running boot or the last one got to its end.
    bool booted() const { return booted_; }

signals:
    // The UI counter changed: the overlay's controls rebuild.
    void uiTicked(int ticks);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool event(QEvent *event) override;

private:
    // Whether the boot `gen` may go on: the view exists and no newer boot started.
    static bool current(const QPointer<AiOfficeV2View> &self, int gen) { return self && self->bootGen_ == gen; }
    QCoro::Task<void> v3Access(QPointer<AiOfficeV2View> self, int gen);
    QCoro::Task<void> v3MapArt(QPointer<AiOfficeV2View> self, int gen);
    QCoro::Task<std::optional<Json>> v3Doc(QPointer<AiOfficeV2View> self, QString kind, QString rev);
    void applyMapa(const Json &doc);
    void applyArte(const Json &doc);
    Json layoutFor(const Json &base) const;
    void makeWorld(const Json &layout);
    void v3r4Apply(const Json &answer);
    QCoro::Task<void> v3Rebuild(Json manifest);
    void v3Frame();
    // Bakes the art for a live answer; `own` waits for a running bake and then
    // bakes its own instead of dropping the request.
    QCoro::Task<void> rebake(QPointer<AiOfficeV2View> self, Json live, bool own);
    bool touch(QTouchEvent *event);
    // Whether a pointer that went down at `from` and is now at `to` drags:
    // it moved farther than a tap may.
    static bool pastTapSlop(QPointF from, QPointF to);
    // A pan or pinch begins: the framed camera modes end.
    void startPan(QPointF focal);
    void v3Converse(const OActor &actor);
    void v3Touch(QTouchEvent *event);
    void flushMeasures();
    void startTimers();
    void stopTimers();
    void bootFailed(const QString &text);
    void logPerf();
    static QCoro::Task<OBaked> bake(Json layout, std::vector<OCharReq> requests);

    std::shared_ptr<OfficeDataSource> source_;
    SdtvHost host_;
    bool v3_ = true;
    bool active_ = true;
    OfficeTexts texts_;
    State s_;
    int bootGen_ = 0;
    bool booted_ = false;
    int livePollGen_ = 0;
    int liveApplied_ = 0;
    std::shared_ptr<framework::SharedJob<bool>> runningBake_;
    QSet<QString> failedKeys_;
    framework::TimePoint failedAt_{};
    framework::Timer retryTimer_;
    std::int64_t pendingBuildMicros_ = 0;
    OfficeOverlay *overlay_ = nullptr;
    std::unique_ptr<OfficePainter> painter_;
    bool dragging_ = false;
    // The mouse press moved farther than a tap may: it pans.
    bool mousePanning_ = false;
    QPointF pressPos_;
    bool pinching_ = false;
    double pinchScale_ = 1;
    int touchFingers_ = 0;
    double touchSpread_ = 0;
    bool touchPanning_ = false;
    QPointF touchDown_;
    struct PendingMeasure {
        std::vector<double> V3State::*list;
        std::int64_t t0;
        QString label;
    };
    std::vector<PendingMeasure> pendingMeasures_;
};

} // namespace orvane_sales_design_tv
