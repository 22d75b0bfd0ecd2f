#pragma once
// The media engine of calls on the desktop: one WebRTC peer connection with
// the captured microphone (and camera), the own and the peer's video, and the
// ring tones. It knows nothing of the server: descriptions and candidates go
// in and out as plain values, and everything that happens is an event map on
// one broadcast stream. The program has one engine (DesktopCalls, static).

#include "framework/broadcast.h"
#include "zelto_calls/call_media.h"
#include "zelto_calls/call_tone.h"
#include "zelto_calls/zelto_calls.h"

#include <QCoro/QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

namespace zelto_calls {

// One call's media engine. The program has one, behind DesktopCalls; tests
// and the benchmark make two and call one from the other. The engine must
// outlive the tasks it runs (dispose and await it before destroying one).
class CallMediaEngine {
public:
    CallMediaEngine();
    ~CallMediaEngine();
    CallMediaEngine(const CallMediaEngine &) = delete;
    CallMediaEngine &operator=(const CallMediaEngine &) = delete;

    // Ends any earlier call, captures the microphone (and the camera when
    // `isVideo`) and makes the peer connection with `iceServers`, relay-only
    // when `forceRelay`. {localVideo: the video flag, front: true}. Fails with
    // "call_cancelled" when a dispose overtakes it; any failure after capture
    // releases what it made first.
    QCoro::Task<QVariantMap> start(QVariantMap arguments);
    // Creates the offer and sets it locally; it arrives as "call_offer".
    QCoro::Task<void> createOffer();
    // Answers a remote offer; the answer arrives as "call_answer".
    QCoro::Task<void> remoteOffer(QString sdp);
    // Sets the remote answer; nothing without a call.
    QCoro::Task<void> remoteAnswer(QString sdp);
    // Adds a remote candidate given as JSON text or as a map.
    QCoro::Task<void> remoteIce(QVariant candidate);
    void mute(bool muted);
    void camera(bool enabled);
    // Stops the tone; starts the looping one of a ringing kind.
    QCoro::Task<void> tone(QString kind);
    // Ends the call's media and moves the generation on.
    QCoro::Task<void> dispose();
    // A new view of the local or the remote picture; an empty 0 by 0 box when
    // that picture does not exist.
    QWidget *video(bool local, QWidget *parent = nullptr) const;

    // Event maps, each with a "type".
    framework::Broadcast<QVariantMap> &events() { return events_; }
    void emitEvent(const QString &type, const QVariantMap &fields = {});
    // Tells when a renderer comes or goes.
    framework::Broadcast<bool> &renderersChanged() { return renderersChanged_; }

    quint64 generation() const;
    // Whether a call holds media now.
    bool hasCall() const;
    // The local stream's tracks; none without a call.
    const std::vector<std::unique_ptr<CallTrack>> *localTracks() const;
    const CallVideoRenderer *renderer(bool local) const;

    // Where media comes from; tests and the benchmark use test sources.
    using Capture = std::function<QCoro::Task<std::unique_ptr<CallMediaStream>>(bool video)>;
    void setCapture(Capture capture);
    void setMediaSources(CallMediaSources sources);
    const CallMediaSources &mediaSources() const;
    // The tone player; tests install a recording one.
    void setTonePlayer(std::unique_ptr<TonePlayer> player);

private:
    struct State;
    std::unique_ptr<State> s_;
    framework::Broadcast<QVariantMap> events_;
    framework::Broadcast<bool> renderersChanged_;
};

// The engine of this process, all static.
class DesktopCalls {
public:
    DesktopCalls() = delete;
    static CallMediaEngine &I();

    static QCoro::Task<QVariantMap> start(QVariantMap arguments) { return I().start(std::move(arguments)); }
    static QCoro::Task<void> createOffer() { return I().createOffer(); }
    static QCoro::Task<void> remoteOffer(QString sdp) { return I().remoteOffer(std::move(sdp)); }
    static QCoro::Task<void> remoteAnswer(QString sdp) { return I().remoteAnswer(std::move(sdp)); }
    static QCoro::Task<void> remoteIce(QVariant candidate) { return I().remoteIce(std::move(candidate)); }
    static void mute(bool muted) { I().mute(muted); }
    static void camera(bool enabled) { I().camera(enabled); }
    static QCoro::Task<void> tone(QString kind) { return I().tone(std::move(kind)); }
    static QCoro::Task<void> dispose() { return I().dispose(); }
    static QWidget *video(bool local, QWidget *parent = nullptr) { return I().video(local, parent); }
    static framework::Broadcast<QVariantMap> &events() { return I().events(); }
};

// DesktopCalls as the facade's engine, with its video views: what the media
// module hands the facade, and what a test that links the engine sets with
// ZeltoCalls::setEngine.
CallEngine &desktopCallEngine();

// The video of a call for the in-call screen: the peer's picture, or the own
// one (mirrored) when `local`.
class ZeltoCallVideoView : public QWidget {
    Q_OBJECT
public:
    // `engine`: the process's engine unless given.
    explicit ZeltoCallVideoView(bool local, QWidget *parent = nullptr, CallMediaEngine *engine = nullptr);
    bool local() const { return local_; }

private:
    void rebuild();
    bool local_;
    CallMediaEngine *engine_;
    QWidget *child_ = nullptr;
};

} // namespace zelto_calls
