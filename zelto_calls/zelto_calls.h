#pragma once
// The only door between the call controller and the media engine. Every
// operation is a named method call with a map of arguments and every engine
// notification is a map on one event stream. On the desktop the calls are
// answered here by the desktop engine (DesktopCalls, GStreamer), which lives
// in the media module and is loaded at the first call (platform/on_demand.h);
// elsewhere they would cross to native code on the method channel
// "zelto_calls", which has no handler in this program and so fails as a
// missing handler does. This facade itself links no media library.

#include "framework/broadcast.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <stdexcept>

class QWidget;

namespace zelto_calls {

// The desktop engine could not be loaded (its module or a library it needs
// is missing): every call fails with this, and the call screen says so.
class CallEngineMissing : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct CallAudioRoute {
    QString id;    // never empty
    QString type;
    QString name;  // trimmed
    bool operator==(const CallAudioRoute &) const = default;
};

struct CallAudioRoutes {
    QList<CallAudioRoute> routes;  // in the order received
    std::optional<QString> current;  // the id of the route in use
    // Reads the map form; elements without an id are skipped.
    static CallAudioRoutes fromMap(const QVariantMap &map);
    bool operator==(const CallAudioRoutes &) const = default;
};

struct CallPermissions {
    bool audio = false;  // the microphone may be used
};

// What the facade calls on the desktop: DesktopCalls, or a test's engine.
class CallEngine {
public:
    virtual ~CallEngine() = default;
    // A new view of the own (`local`) or the peer's picture, following the
    // calls of this engine; an engine without pictures gives an empty box.
    virtual QWidget *videoView(bool local, QWidget *parent);
    virtual QCoro::Task<QVariantMap> start(QVariantMap arguments) = 0;
    virtual QCoro::Task<void> createOffer() = 0;
    virtual QCoro::Task<void> remoteOffer(QString sdp) = 0;
    virtual QCoro::Task<void> remoteAnswer(QString sdp) = 0;
    virtual QCoro::Task<void> remoteIce(QVariant candidate) = 0;
    virtual void mute(bool muted) = 0;
    virtual void camera(bool enabled) = 0;
    virtual QCoro::Task<void> tone(QString kind) = 0;
    virtual QCoro::Task<void> dispose() = 0;
    virtual framework::Broadcast<QVariantMap> &events() = 0;
};

class ZeltoCalls {
public:
    ZeltoCalls() = delete;

    static QCoro::Task<CallPermissions> requestPermissions(bool video);
    // {localVideo, front}; an empty map when the engine answers none.
    static QCoro::Task<QVariantMap> start(bool callkit, QVariantList iceServers, bool isVideo);
    static QCoro::Task<void> createOffer();
    static QCoro::Task<void> onRemoteOffer(QString sdp);
    static QCoro::Task<void> onRemoteAnswer(QString sdp);
    // A map is sent as JSON text, a text unchanged.
    static QCoro::Task<void> onRemoteIce(QVariant candidate);
    static QCoro::Task<void> toggleMute(bool muted);
    static QCoro::Task<void> toggleCamera(bool enabled);
    // Whether the front camera is in use now.
    static QCoro::Task<bool> switchCamera();
    static QCoro::Task<CallAudioRoutes> audioRoutes();
    static QCoro::Task<bool> setAudioRoute(QString id);
    static QCoro::Task<void> callTone(QString kind);
    static QCoro::Task<void> dispose();
    // Phones only; the desktop fails them as unknown methods.
    static QCoro::Task<void> callkitAnswer(QString uuid);
    static QCoro::Task<void> callkitSetMuted(QString uuid, bool muted);
    // Event maps of the engine, each with a "type".
    static framework::Broadcast<QVariantMap> &events();
    // A view of the call's own (`local`) or the peer's picture, for the
    // in-call screen.
    static QWidget *videoView(bool local, QWidget *parent);

    // Routes one call: to the desktop engine, or to the channel elsewhere.
    static QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});
    // The same, the reply read as a map (none stays none).
    static QCoro::Task<std::optional<QVariantMap>> invokeMapMethod(QString method, QVariant arguments = {});

    // Tests: the engine behind the desktop route (nullptr: the media
    // module's, DesktopCalls) and
    // whether the desktop route is taken (none: as built).
    static void setEngine(CallEngine *engine);
    static void setDesktopOverride(std::optional<bool> desktop);
    // The screenshot tool: where videoView() takes its views from (an empty
    // function: the engine's).
    using VideoViewFactory = std::function<QWidget *(bool local, QWidget *parent)>;
    static void setVideoViewFactory(VideoViewFactory factory);
};

} // namespace zelto_calls
