/*
 * Holds the media of one call at a time and reports what happens to it as event maps. start()
 * first runs dispose(), then captures, builds the peer connection and the renderers, and plays the
 * stream; offers, answers and candidates work on that peer afterwards. The generation number ties
 * it together: start(), the offer and answer steps and the peer's handlers remember it and give up
 * once dispose() has moved it on. Views hear through renderersChanged_ that a renderer came or
 * went, and then ask the engine for a new widget.
 */
#include "zelto_calls/desktop_calls.h"

#include "framework/shared_job.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>

#include <map>
#include <vector>

namespace zelto_calls {

namespace {

Q_LOGGING_CATEGORY(lcEngine, "zelto-call")

} // namespace

// The peer, the stream and the two renderers belong to one call and are taken out by dispose().
// The tone player, the cached tones, the sources and the capture function stay for the next call.
struct CallMediaEngine::State {
    std::unique_ptr<CallPeerConnection> peer;
    std::unique_ptr<CallMediaStream> stream;
    std::unique_ptr<CallVideoRenderer> localRenderer;
    std::unique_ptr<CallVideoRenderer> remoteRenderer;
    // Only dispose() changes it, and start() begins with a dispose(), so each new call has a
    // higher number than the one before.
    quint64 generation = 0;
    bool video = false;
    std::unique_ptr<TonePlayer> tone;
    std::map<QString, QByteArray> tones;  // built once per kind
    CallMediaSources sources;
    // Empty means CallMediaStream::open() with `sources`.
    CallMediaEngine::Capture capture;
    // Disposals still letting go of a call's devices, oldest first.
    std::vector<std::shared_ptr<framework::SharedJob<bool>>> releases;
};

namespace {

const QString kCancelled = QStringLiteral("call_cancelled");
const QString kNotStarted = QStringLiteral("call_not_started");

// A picture scaled to cover the view, mirrored for the own camera.
class RendererView final : public QWidget {
public:
    RendererView(const CallVideoRenderer *renderer, bool mirrored, QWidget *parent)
        : QWidget(parent), renderer_(renderer), mirrored_(mirrored) {
        setObjectName(mirrored ? QStringLiteral("call-video-local") : QStringLiteral("call-video-remote"));
        // Qt no longer clears the background, so paintEvent() has to cover the whole widget
        // itself, even without a picture: hence the black fill before any return.
        setAttribute(Qt::WA_OpaquePaintEvent);
        connect(renderer, &CallVideoRenderer::frameChanged, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::black);
        // The engine owns the renderer and may drop it while this view still exists; the QPointer
        // is null then and the view stays black.
        if (!renderer_) return;
        const QImage frame = renderer_->frame();
        // A null image measures 0 by 0, and the scale below would divide by that.
        if (frame.isNull() || width() <= 0 || height() <= 0) return;
        const QSizeF box = size();
        const QSizeF img = frame.size();
        // The larger ratio fills the view and lets the other direction run over. A 640 by 480
        // frame in a 400 by 400 view has ratios 0.625 and 0.833: it is drawn about 533 by 400,
        // starting near x = -67, so both sides are cut equally.
        const double scale = std::max(box.width() / img.width(), box.height() / img.height());
        const QSizeF shown = img * scale;
        const QRectF target((box.width() - shown.width()) / 2, (box.height() - shown.height()) / 2, shown.width(),
                            shown.height());
        // Moves the origin to the right edge and turns the x axis round, so x lands on width - x:
        // in a view 300 wide, 0 goes to 300. The target is centred and so still covers the same
        // area.
        if (mirrored_) {
            p.translate(width(), 0);
            p.scale(-1, 1);
        }
        p.drawImage(target, frame);  // no smoothing: low filter quality
    }

private:
    QPointer<const CallVideoRenderer> renderer_;
    bool mirrored_;
};


std::optional<int> integerOf(const QVariant &v) {
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toInt();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (d == std::floor(d)) return int(d);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

} // namespace

CallMediaEngine::CallMediaEngine() : s_(std::make_unique<State>()) {}

CallMediaEngine::~CallMediaEngine() {
    // Blocking, as a last resort: a call still held is stopped here.
    s_->peer.reset();
    // Reset by hand to keep the order: the peer was built on this stream and goes first, whereas
    // the members' own reverse order would destroy the stream before the peer.
    s_->stream.reset();
}

// Never destroyed: pipelines and renderers must not outlive GStreamer and the
// application object at exit.
CallMediaEngine &DesktopCalls::I() {
    static auto *engine = new CallMediaEngine;
    return *engine;
}

void CallMediaEngine::emitEvent(const QString &type, const QVariantMap &fields) {
    QVariantMap event = fields;
    // Inserted last, so a field that is also called "type" cannot replace the event's own.
    event.insert(QStringLiteral("type"), type);
    events_.add(std::move(event));
}

quint64 CallMediaEngine::generation() const { return s_->generation; }
// False as soon as a dispose() begins, because it takes both pointers before its first wait; the
// devices may still be held for a while then.
bool CallMediaEngine::hasCall() const { return s_->peer || s_->stream; }

const std::vector<std::unique_ptr<CallTrack>> *CallMediaEngine::localTracks() const {
    return s_->stream ? &s_->stream->tracks() : nullptr;
}

const CallVideoRenderer *CallMediaEngine::renderer(bool local) const {
    return local ? s_->localRenderer.get() : s_->remoteRenderer.get();
}

void CallMediaEngine::setCapture(Capture capture) { s_->capture = std::move(capture); }
// Read when a capture begins, so new sources count from the next start() on, and only while no
// capture function is set.
void CallMediaEngine::setMediaSources(CallMediaSources sources) { s_->sources = std::move(sources); }
const CallMediaSources &CallMediaEngine::mediaSources() const { return s_->sources; }
void CallMediaEngine::setTonePlayer(std::unique_ptr<TonePlayer> player) {
    // With a null player, the next tone() makes the real audio player again.
    if (s_->tone) s_->tone->stop();
    s_->tone = std::move(player);
}

QCoro::Task<QVariantMap> CallMediaEngine::start(QVariantMap arguments) {
    // If closing the earlier call fails, the error leaves here and nothing is captured.
    co_await dispose();
    State &s = *s_;
    const quint64 gen = s.generation;
    // An earlier call ended without waiting for its end may still hold the
    // microphone and camera: they can be opened again once it let go.
    while (!s.releases.empty()) {
        // dispose() erases its job from the list before it finishes it, so the list is shorter
        // when this wakes. The front is read afresh on each turn because others may have been
        // added meanwhile.
        framework::SharedJob<bool>::Waiter released(s.releases.front());
        co_await released;
    }
    // Another dispose() or start() ran during the wait. Nothing is captured yet, so there is
    // nothing to give back.
    if (s_->generation != gen) throw CallError(kCancelled);
    const bool isVideo = arguments.value(QStringLiteral("isVideo")).toBool();
    const bool forceRelay = arguments.value(QStringLiteral("forceRelay")).toBool();
    const QVariantList iceServers = arguments.value(QStringLiteral("iceServers")).toList();

    // The copy lives in the coroutine frame until the capture is done, even if setCapture()
    // replaces the function meanwhile.
    Capture capture = s.capture;
    if (!capture) capture = [this](bool video) { return CallMediaStream::open(s_->sources, video); };
    std::unique_ptr<CallMediaStream> stream = co_await capture(isVideo);
    // The stream is still a local variable, so the dispose() that overtook this start could not
    // take it; it has to be released here.
    if (s_->generation != gen) {
        co_await stream->release();
        throw CallError(kCancelled);
    }
    s.stream = std::move(stream);
    s.video = isVideo;

    // C++ allows no co_await inside a catch handler, so the failure is kept and the cleanup is
    // awaited after the block.
    std::exception_ptr failure;
    try {
        std::unique_ptr<CallPeerConnection> peer = CallPeerConnection::create(*s.stream, iceServers, forceRelay);
        CallPeerConnection *pc = peer.get();
        // Stored before the remaining setup, so that dispose() finds and closes it if a later step
        // throws.
        s.peer = std::move(peer);
        // Each handler carries `gen`, so what a peer still reports after its call ended is dropped
        // and not taken for news of the next call.
        CallPeerHandlers handlers;
        handlers.iceCandidate = [this, gen](const QString &candidate, const QVariant &mid, int index) {
            if (s_->generation != gen) return;
            emitEvent(QStringLiteral("call_ice"),
                      {{QStringLiteral("candidate"), QVariantMap{{QStringLiteral("candidate"), candidate},
                                                                 {QStringLiteral("sdpMid"), mid},
                                                                 {QStringLiteral("sdpMLineIndex"), index}}}});
        };
        handlers.connectionState = [this, gen](const QString &state) {
            if (s_->generation == gen) emitEvent(QStringLiteral("connection"), {{QStringLiteral("state"), state}});
        };
        handlers.iceState = [this, gen](const QString &state) {
            if (s_->generation == gen) emitEvent(QStringLiteral("ice_state"), {{QStringLiteral("state"), state}});
        };
        // Only a video track makes an event; a remote audio track is passed over.
        handlers.track = [this, gen](bool video) {
            if (s_->generation == gen && video) emitEvent(QStringLiteral("remote_video"));
        };
        pc->setHandlers(std::move(handlers));

        // Made for voice calls too. The state owns it, and dispose() drops it after closing the
        // peer that was given the reference.
        s.remoteRenderer = std::make_unique<CallVideoRenderer>();
        pc->setRemoteRenderer(*s.remoteRenderer);
        for (const auto &track : s.stream->tracks()) pc->addTrack(*s.stream, *track);

        // Without a preview there is no local renderer, and video(true) returns the empty box.
        if (isVideo && s.stream->preview()) {
            s.localRenderer = std::make_unique<CallVideoRenderer>();
            s.localRenderer->attach(s.stream->preview());
        }
        renderersChanged_.add(true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        try {
            co_await s.stream->play();
        } catch (...) {
            failure = std::current_exception();
        }
        // Stands after the catch on purpose: an overtaken start reports call_cancelled whether
        // play() worked or failed. The dispose() that overtook it already took the peer and
        // stream.
        if (s_->generation != gen) throw CallError(kCancelled);
    }
    if (failure) {
        // Nothing of a failed start stays captured.
        if (s_->generation == gen) co_await dispose();
        // Reached only when the cleanup is over. If dispose() throws, that error goes out in place
        // of this one.
        std::rethrow_exception(failure);
    }
    if (isVideo) emitEvent(QStringLiteral("local_video"), {{QStringLiteral("front"), true}});
    co_return QVariantMap{{QStringLiteral("localVideo"), isVideo}, {QStringLiteral("front"), true}};
}

QCoro::Task<void> CallMediaEngine::createOffer() {
    State &s = *s_;
    if (!s.peer) throw CallError(kNotStarted);
    const quint64 gen = s.generation;
    try {
        const QString sdp = co_await s.peer->createOffer();
        // After a wait s.peer may be null or belong to another call, so this check has to come
        // before the next use of it.
        if (s_->generation != gen) co_return;
        co_await s.peer->setLocalDescription(QStringLiteral("offer"), sdp);
        if (s_->generation != gen) co_return;
        // Sent only after the local description is set, since WebRTC accepts an answer only when a
        // local offer is in place.
        emitEvent(QStringLiteral("call_offer"),
                  {{QStringLiteral("sdp"), sdp},
                   {QStringLiteral("call_type"), s.video ? QStringLiteral("video") : QStringLiteral("voice")}});
    } catch (...) {
        if (s_->generation != gen) co_return;  // the call ended meanwhile: its failure goes with it
        throw;
    }
}

QCoro::Task<void> CallMediaEngine::remoteOffer(QString sdp) {
    State &s = *s_;
    if (!s.peer) throw CallError(kNotStarted);
    const quint64 gen = s.generation;
    try {
        // The order is fixed by WebRTC: an answer can be created only once the remote offer is
        // set, and it is set locally before it is sent out.
        co_await s.peer->setRemoteDescription(QStringLiteral("offer"), sdp);
        if (s_->generation != gen) co_return;
        const QString answer = co_await s.peer->createAnswer();
        if (s_->generation != gen) co_return;
        co_await s.peer->setLocalDescription(QStringLiteral("answer"), answer);
        if (s_->generation != gen) co_return;
        emitEvent(QStringLiteral("call_answer"), {{QStringLiteral("sdp"), answer}});
    } catch (...) {
        // As in createOffer(), a failure of an ended call is swallowed, so a normal return does
        // not promise that a call_answer was sent.
        if (s_->generation != gen) co_return;
        throw;
    }
}

QCoro::Task<void> CallMediaEngine::remoteAnswer(QString sdp) {
    State &s = *s_;
    // An answer that comes after the call ended is dropped quietly, where createOffer() and
    // remoteOffer() throw call_not_started.
    if (!s.peer) co_return;
    co_await s.peer->setRemoteDescription(QStringLiteral("answer"), sdp);
}

QCoro::Task<void> CallMediaEngine::remoteIce(QVariant candidate) {
    QVariant value = candidate;
    if (value.typeId() == QMetaType::QString) {
        QJsonParseError error{};
        const QJsonDocument doc = QJsonDocument::fromJson(value.toString().toUtf8(), &error);
        if (error.error != QJsonParseError::NoError) {
            qCDebug(lcEngine) << "a remote candidate is not JSON";
            co_return;
        }
        value = doc.toVariant();
    }
    // Also stops text that is valid JSON but has an array at its top level.
    if (value.typeId() != QMetaType::QVariantMap) co_return;
    QVariantMap map = value.toMap();
    // Two shapes are accepted: the bare map, whose candidate is text, and the shape of our own
    // call_ice event, where that map sits under an outer "candidate" key.
    if (map.value(QStringLiteral("candidate")).typeId() == QMetaType::QVariantMap)
        map = map.value(QStringLiteral("candidate")).toMap();
    const QVariant text = map.value(QStringLiteral("candidate"));
    const QVariant mid = map.value(QStringLiteral("sdpMid"));
    const std::optional<int> index = integerOf(map.value(QStringLiteral("sdpMLineIndex")));
    State &s = *s_;
    if (!s.peer) co_return;
    // Fields of the wrong type are replaced, not refused. With candidate "x", sdpMid 0 and
    // sdpMLineIndex 0.0, the peer gets "x", a null mid and the index 0.
    s.peer->addIceCandidate(text.typeId() == QMetaType::QString ? text.toString() : QString(),
                            mid.typeId() == QMetaType::QString ? mid : QVariant(),
                            index ? QVariant(*index) : QVariant());
}

void CallMediaEngine::mute(bool muted) {
    // The wish is not stored: without a stream it is lost, and the new tracks of a later call know
    // nothing of it.
    if (!s_->stream) return;
    for (const auto &t : s_->stream->tracks())
        if (t->kind() == CallTrack::Kind::audio) t->setEnabled(!muted);
}

void CallMediaEngine::camera(bool enabled) {
    // The flag is passed on as it is, while mute() inverts its own. A stream without video tracks
    // is left alone.
    if (!s_->stream) return;
    for (const auto &t : s_->stream->tracks())
        if (t->kind() == CallTrack::Kind::video) t->setEnabled(enabled);
}

QCoro::Task<void> CallMediaEngine::tone(QString kind) {
    State &s = *s_;
    if (!s.tone) s.tone = newAudioTonePlayer();
    // Comes before the kind is looked at, so any kind silences the current tone, and a repeated
    // ringing kind starts again.
    s.tone->stop();
    auto it = s.tones.find(kind);
    if (it == s.tones.end()) {
        std::optional<QByteArray> wav = callToneWav(kind);
        if (!wav) co_return;  // the other kinds are silent here
        it = s.tones.emplace(kind, std::move(*wav)).first;
    }
    s.tone->playLooped(it->second, QStringLiteral("audio/wav"));
}

QCoro::Task<void> CallMediaEngine::dispose() {
    State &s = *s_;
    // Moved on before the first wait, and even when there is no call, so that a start() still busy
    // capturing learns that it was overtaken.
    ++s.generation;
    // Everything of the call is taken at once, so a start that begins while
    // this one waits keeps what it makes.
    std::unique_ptr<CallPeerConnection> peer = std::move(s.peer);
    std::unique_ptr<CallMediaStream> stream = std::move(s.stream);
    std::unique_ptr<CallVideoRenderer> local = std::move(s.localRenderer);
    std::unique_ptr<CallVideoRenderer> remote = std::move(s.remoteRenderer);
    std::shared_ptr<framework::SharedJob<bool>> release;
    // Listed before the first wait, so that a start() arriving during the release finds the job
    // and waits for the devices.
    if (peer || stream) {
        release = std::make_shared<framework::SharedJob<bool>>();
        s.releases.push_back(release);
    }
    std::exception_ptr failure;
    try {
        // The peer is closed while the stream it was built on still exists.
        if (peer) co_await peer->close();
        peer.reset();
        if (stream) co_await stream->release();
        stream.reset();
    } catch (...) {
        failure = std::current_exception();
    }
    // Runs after a failure too: a job left unfinished in the list would keep every later start()
    // waiting.
    if (release) {
        std::erase(s_->releases, release);
        release->value.emplace(true);
        release->finish();
    }
    if (failure) std::rethrow_exception(failure);
    // renderer() has not returned these two since the move above, so a view that rebuilds on the
    // signal gets the empty box or the picture of a call started meanwhile.
    const bool hadRenderers = local || remote;
    local.reset();
    remote.reset();
    if (hadRenderers) renderersChanged_.add(true);
}

QWidget *CallMediaEngine::video(bool local, QWidget *parent) const {
    const CallVideoRenderer *r = renderer(local);
    if (!r) {
        auto *box = new QWidget(parent);
        box->setFixedSize(0, 0);
        return box;
    }
    // The widget stays bound to the renderer of this moment; ZeltoCallVideoView is the one that
    // follows changes. `local` also serves as the mirror flag.
    return new RendererView(r, local, parent);
}

ZeltoCallVideoView::ZeltoCallVideoView(bool local, QWidget *parent, CallMediaEngine *engine)
    : QWidget(parent), local_(local), engine_(engine ? engine : &DesktopCalls::I()) {
    setObjectName(local ? QStringLiteral("call-video-view-local") : QStringLiteral("call-video-view-remote"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    engine_->renderersChanged().listen(this, [this](bool) { rebuild(); });
    // The call may have been running before this view was made, and its renderers send no second
    // signal.
    rebuild();
}

namespace {

// Keeps no state and forwards to DesktopCalls. videoView() is the exception: it returns the view
// that rebuilds itself, not the fixed widget of video().
class DesktopCallEngine final : public CallEngine {
public:
    QCoro::Task<QVariantMap> start(QVariantMap arguments) override { return DesktopCalls::start(std::move(arguments)); }
    QCoro::Task<void> createOffer() override { return DesktopCalls::createOffer(); }
    QCoro::Task<void> remoteOffer(QString sdp) override { return DesktopCalls::remoteOffer(std::move(sdp)); }
    QCoro::Task<void> remoteAnswer(QString sdp) override { return DesktopCalls::remoteAnswer(std::move(sdp)); }
    QCoro::Task<void> remoteIce(QVariant candidate) override { return DesktopCalls::remoteIce(std::move(candidate)); }
    void mute(bool muted) override { DesktopCalls::mute(muted); }
    void camera(bool enabled) override { DesktopCalls::camera(enabled); }
    QCoro::Task<void> tone(QString kind) override { return DesktopCalls::tone(std::move(kind)); }
    QCoro::Task<void> dispose() override { return DesktopCalls::dispose(); }
    framework::Broadcast<QVariantMap> &events() override { return DesktopCalls::events(); }
    QWidget *videoView(bool local, QWidget *parent) override { return new ZeltoCallVideoView(local, parent); }
};

} // namespace

CallEngine &desktopCallEngine() {
    static auto *engine = new DesktopCallEngine;
    return *engine;
}

void ZeltoCallVideoView::rebuild() {
    // Null at the first call, which delete accepts. Deleting a widget also takes it out of its
    // layout, so old and new never share it.
    delete child_;
    child_ = engine_->video(local_, this);
    layout()->addWidget(child_);
}

} // namespace zelto_calls
