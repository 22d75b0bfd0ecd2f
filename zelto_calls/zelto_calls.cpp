#include "zelto_calls/zelto_calls.h"

#include "framework/method_channel.h"
#include "platform/on_demand.h"
#include "zelto_calls/call_tone.h"

#include <QJsonDocument>
#include <QLoggingCategory>
#include <QWidget>

namespace zelto_calls {

namespace {

Q_LOGGING_CATEGORY(lcFacade, "zelto-call")

// The desktop engine while the media module cannot be loaded: every call
// fails with the reason, an end of call passes, and it has no pictures.
class MissingCallEngine final : public CallEngine {
public:
    explicit MissingCallEngine(QString reason) : reason_(std::move(reason)) {}
    QCoro::Task<QVariantMap> start(QVariantMap) override {
        fail();
        co_return QVariantMap{};
    }
    QCoro::Task<void> createOffer() override {
        fail();
        co_return;
    }
    QCoro::Task<void> remoteOffer(QString) override {
        fail();
        co_return;
    }
    QCoro::Task<void> remoteAnswer(QString) override { co_return; }
    QCoro::Task<void> remoteIce(QVariant) override { co_return; }
    void mute(bool) override {}
    void camera(bool) override {}
    QCoro::Task<void> tone(QString) override { co_return; }
    QCoro::Task<void> dispose() override { co_return; }
    framework::Broadcast<QVariantMap> &events() override { return events_; }

private:
    [[noreturn]] void fail() const { throw CallEngineMissing(reason_.toStdString()); }
    QString reason_;
    framework::Broadcast<QVariantMap> events_;
};

// The desktop engine's events as the controller sees them: listening does
// not load the engine (the controller listens from the start); once loaded,
// its events are passed on in order.
framework::Broadcast<QVariantMap> &desktopEvents() {
    static auto *events = new framework::Broadcast<QVariantMap>;
    return *events;
}

bool &desktopEngineLoaded() {
    static bool loaded = false;
    return loaded;
}

// The media module's engine, loaded at the first use; made once, never
// destroyed (as the engine itself).
CallEngine &desktopEngine() {
    static CallEngine *engine = [] {
        desktopEngineLoaded() = true;
        using Get = CallEngine *();
        Get *get = platform::onDemandFunction<Get>(platform::mediaModule(), "zelto_media_call_engine");
        CallEngine *found = get ? get() : nullptr;
        if (!found) {
            const QString reason = platform::mediaModuleMissingText();
            qCWarning(lcFacade).noquote() << "no call engine:" << reason;
            found = new MissingCallEngine(reason);
        }
        new framework::Subscription(found->events().listen([](const QVariantMap &e) { desktopEvents().add(e); }));
        return found;
    }();
    return *engine;
}

struct FacadeState {
    CallEngine *engine = nullptr;
    std::optional<bool> desktop;
    ZeltoCalls::VideoViewFactory videoViews;
};

FacadeState &facade() {
    static FacadeState s;
    return s;
}

CallEngine &callEngine() { return facade().engine ? *facade().engine : desktopEngine(); }

// Whether a method has something to do: ending a call or stopping a tone
// loads no engine that was never loaded (the controller tears down at every
// sign-out, most often without a call).
bool needsEngine(const QString &method, const QVariantMap &args) {
    if (facade().engine || desktopEngineLoaded()) return true;
    if (method == QLatin1String("dispose") || method == QLatin1String("toggleMute") ||
        method == QLatin1String("toggleCamera") || method == QLatin1String("onRemoteIce") ||
        method == QLatin1String("onRemoteAnswer"))
        return false;
    if (method == QLatin1String("callTone"))
        return args.value(QStringLiteral("kind")).typeId() != QMetaType::QString ||
               callToneKindRings(args.value(QStringLiteral("kind")).toString());
    return true;
}

bool onDesktop() {
    if (facade().desktop) return *facade().desktop;
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS) || defined(Q_OS_LINUX)
    return true;
#else
    return false;
#endif
}

bool isTrue(const QVariant &v) { return v.typeId() == QMetaType::Bool && v.toBool(); }

QString textArgument(const QVariantMap &args, const QString &method, const QString &key) {
    const QVariant v = args.value(key);
    if (v.typeId() != QMetaType::QString)
        throw std::invalid_argument(QStringLiteral("Desktop call method %1: %2 must be text").arg(method, key).toStdString());
    return v.toString();
}

QCoro::Task<QVariant> desktopAnswer(QString method, QVariantMap args) {
    if (method == QLatin1String("requestPermissions") || method == QLatin1String("hasPermissions"))
        co_return QVariantMap{{QStringLiteral("audio"), true}, {QStringLiteral("camera"), true}};
    if (!needsEngine(method, args)) co_return QVariant();
    CallEngine &engine = callEngine();
    if (method == QLatin1String("start")) co_return co_await engine.start(args);
    if (method == QLatin1String("createOffer")) {
        co_await engine.createOffer();
        co_return QVariant();
    }
    if (method == QLatin1String("onRemoteOffer")) {
        const QString sdp = textArgument(args, method, QStringLiteral("sdp"));
        co_await engine.remoteOffer(sdp);
        co_return QVariant();
    }
    if (method == QLatin1String("onRemoteAnswer")) {
        const QString sdp = textArgument(args, method, QStringLiteral("sdp"));
        co_await engine.remoteAnswer(sdp);
        co_return QVariant();
    }
    if (method == QLatin1String("onRemoteIce")) {
        if (!args.contains(QStringLiteral("candidate")) || args.value(QStringLiteral("candidate")).isNull())
            throw std::invalid_argument("Desktop call method onRemoteIce: candidate is missing");
        const QVariant candidate = args.value(QStringLiteral("candidate"));
        co_await engine.remoteIce(candidate);
        co_return QVariant();
    }
    if (method == QLatin1String("toggleMute")) {
        engine.mute(isTrue(args.value(QStringLiteral("muted"))));
        co_return QVariant();
    }
    if (method == QLatin1String("toggleCamera")) {
        engine.camera(isTrue(args.value(QStringLiteral("enabled"))));
        co_return QVariant();
    }
    if (method == QLatin1String("callTone")) {
        const QString kind = textArgument(args, method, QStringLiteral("kind"));
        co_await engine.tone(kind);
        co_return QVariant();
    }
    if (method == QLatin1String("dispose")) {
        co_await engine.dispose();
        co_return QVariant();
    }
    if (method == QLatin1String("audioRoutes"))
        co_return QVariantMap{{QStringLiteral("routes"),
                               QVariantList{QVariantMap{{QStringLiteral("id"), QStringLiteral("system")},
                                                        {QStringLiteral("type"), QStringLiteral("speaker")},
                                                        {QStringLiteral("name"), QStringLiteral("System")}}}},
                              {QStringLiteral("current"), QStringLiteral("system")}};
    if (method == QLatin1String("setAudioRoute"))
        co_return QVariant(args.value(QStringLiteral("id")).typeId() == QMetaType::QString &&
                           args.value(QStringLiteral("id")).toString() == QLatin1String("system"));
    if (method == QLatin1String("toggleSpeaker")) co_return QVariant();
    if (method == QLatin1String("requestBluetoothPermission") || method == QLatin1String("switchCamera"))
        co_return QVariant(true);
    throw std::runtime_error(("Desktop call method: " + method).toStdString());
}

} // namespace

CallAudioRoutes CallAudioRoutes::fromMap(const QVariantMap &map) {
    CallAudioRoutes out;
    const QVariant routes = map.value(QStringLiteral("routes"));
    if (routes.typeId() == QMetaType::QVariantList) {
        for (const QVariant &item : routes.toList()) {
            if (item.typeId() != QMetaType::QVariantMap) continue;
            const QVariantMap m = item.toMap();
            const QVariant id = m.value(QStringLiteral("id"));
            if (id.isNull() || id.toString().isEmpty()) continue;
            CallAudioRoute route;
            route.id = id.toString();
            route.type = m.contains(QStringLiteral("type")) && !m.value(QStringLiteral("type")).isNull()
                             ? m.value(QStringLiteral("type")).toString()
                             : route.id;
            route.name = m.value(QStringLiteral("name")).toString().trimmed();
            out.routes.push_back(route);
        }
    }
    const QVariant current = map.value(QStringLiteral("current"));
    if (current.typeId() == QMetaType::QString) out.current = current.toString();
    return out;
}

QWidget *CallEngine::videoView(bool, QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setFixedSize(0, 0);
    return box;
}

void ZeltoCalls::setEngine(CallEngine *engine) { facade().engine = engine; }
void ZeltoCalls::setVideoViewFactory(VideoViewFactory factory) { facade().videoViews = std::move(factory); }

QWidget *ZeltoCalls::videoView(bool local, QWidget *parent) {
    if (facade().videoViews) return facade().videoViews(local, parent);
    return callEngine().videoView(local, parent);
}
void ZeltoCalls::setDesktopOverride(std::optional<bool> desktop) { facade().desktop = desktop; }

QCoro::Task<QVariant> ZeltoCalls::invokeMethod(QString method, QVariant arguments) {
    if (!onDesktop()) {
        const framework::MethodChannel channel(QStringLiteral("zelto_calls"));
        co_return co_await channel.invokeMethod(method, arguments);
    }
    QVariantMap args;
    if (arguments.canConvert<QVariantMap>()) {
        // Keys become text, whatever the caller used.
        const QVariantMap given = arguments.toMap();
        for (auto it = given.begin(); it != given.end(); ++it) args.insert(it.key(), it.value());
    }
    co_return co_await desktopAnswer(method, args);
}

QCoro::Task<std::optional<QVariantMap>> ZeltoCalls::invokeMapMethod(QString method, QVariant arguments) {
    const QVariant reply = co_await invokeMethod(method, arguments);
    if (!reply.isValid() || reply.isNull()) co_return std::nullopt;
    if (!reply.canConvert<QVariantMap>())
        throw std::runtime_error(("Call method " + method + ": the reply is not a map").toStdString());
    co_return reply.toMap();
}

QCoro::Task<CallPermissions> ZeltoCalls::requestPermissions(bool video) {
    const QVariantMap args{{QStringLiteral("video"), video}};
    const std::optional<QVariantMap> reply = co_await invokeMapMethod(QStringLiteral("requestPermissions"), args);
    co_return CallPermissions{reply && isTrue(reply->value(QStringLiteral("audio")))};
}

QCoro::Task<QVariantMap> ZeltoCalls::start(bool callkit, QVariantList iceServers, bool isVideo) {
    const QVariantMap args{{QStringLiteral("iceServers"), iceServers},
                           {QStringLiteral("isVideo"), isVideo},
                           {QStringLiteral("callkit"), callkit},
                           {QStringLiteral("forceRelay"), false}};
    const std::optional<QVariantMap> reply = co_await invokeMapMethod(QStringLiteral("start"), args);
    co_return reply.value_or(QVariantMap{});
}

QCoro::Task<void> ZeltoCalls::createOffer() { co_await invokeMethod(QStringLiteral("createOffer")); }

QCoro::Task<void> ZeltoCalls::onRemoteOffer(QString sdp) {
    const QVariantMap args{{QStringLiteral("sdp"), sdp}};
    co_await invokeMethod(QStringLiteral("onRemoteOffer"), args);
}

QCoro::Task<void> ZeltoCalls::onRemoteAnswer(QString sdp) {
    const QVariantMap args{{QStringLiteral("sdp"), sdp}};
    co_await invokeMethod(QStringLiteral("onRemoteAnswer"), args);
}

QCoro::Task<void> ZeltoCalls::onRemoteIce(QVariant candidate) {
    QVariant text = candidate;
    if (candidate.typeId() == QMetaType::QVariantMap)
        text = QString::fromUtf8(QJsonDocument::fromVariant(candidate).toJson(QJsonDocument::Compact));
    const QVariantMap args{{QStringLiteral("candidate"), text}};
    co_await invokeMethod(QStringLiteral("onRemoteIce"), args);
}

QCoro::Task<void> ZeltoCalls::toggleMute(bool muted) {
    const QVariantMap args{{QStringLiteral("muted"), muted}};
    co_await invokeMethod(QStringLiteral("toggleMute"), args);
}

QCoro::Task<void> ZeltoCalls::toggleCamera(bool enabled) {
    const QVariantMap args{{QStringLiteral("enabled"), enabled}};
    co_await invokeMethod(QStringLiteral("toggleCamera"), args);
}

QCoro::Task<bool> ZeltoCalls::switchCamera() {
    const QVariant reply = co_await invokeMethod(QStringLiteral("switchCamera"));
    if (!reply.isValid() || reply.isNull()) co_return true;
    co_return reply.toBool();
}

QCoro::Task<CallAudioRoutes> ZeltoCalls::audioRoutes() {
    const std::optional<QVariantMap> reply = co_await invokeMapMethod(QStringLiteral("audioRoutes"));
    co_return CallAudioRoutes::fromMap(reply.value_or(QVariantMap{}));
}

QCoro::Task<bool> ZeltoCalls::setAudioRoute(QString id) {
    const QVariantMap args{{QStringLiteral("id"), id}};
    const QVariant reply = co_await invokeMethod(QStringLiteral("setAudioRoute"), args);
    co_return reply.isValid() && !reply.isNull() && reply.toBool();
}

QCoro::Task<void> ZeltoCalls::callTone(QString kind) {
    const QVariantMap args{{QStringLiteral("kind"), kind}};
    co_await invokeMethod(QStringLiteral("callTone"), args);
}

QCoro::Task<void> ZeltoCalls::dispose() { co_await invokeMethod(QStringLiteral("dispose")); }

QCoro::Task<void> ZeltoCalls::callkitAnswer(QString uuid) {
    const QVariantMap args{{QStringLiteral("uuid"), uuid}};
    co_await invokeMethod(QStringLiteral("callkitAnswer"), args);
}

QCoro::Task<void> ZeltoCalls::callkitSetMuted(QString uuid, bool muted) {
    const QVariantMap args{{QStringLiteral("uuid"), uuid}, {QStringLiteral("muted"), muted}};
    co_await invokeMethod(QStringLiteral("callkitSetMuted"), args);
}

framework::Broadcast<QVariantMap> &ZeltoCalls::events() {
    if (onDesktop()) return facade().engine ? facade().engine->events() : desktopEvents();
    // No native side here: a stream that stays silent, made once and kept.
    static auto *channelEvents = new framework::Broadcast<QVariantMap>;
    return *channelEvents;
}

} // namespace zelto_calls
