#include "zelto_calls/zelto_calls.h"

#include "framework/method_channel.h"
#include "zelto_calls/desktop_calls.h"

#include <QJsonDocument>

namespace zelto_calls {

namespace {

// The desktop engine behind the facade.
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
};

struct FacadeState {
    CallEngine *engine = nullptr;
    std::optional<bool> desktop;
};

FacadeState &facade() {
    static FacadeState s;
    return s;
}

CallEngine &callEngine() {
    static DesktopCallEngine desktopEngine;
    return facade().engine ? *facade().engine : desktopEngine;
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
    CallEngine &engine = callEngine();
    if (method == QLatin1String("requestPermissions") || method == QLatin1String("hasPermissions"))
        co_return QVariantMap{{QStringLiteral("audio"), true}, {QStringLiteral("camera"), true}};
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

void ZeltoCalls::setEngine(CallEngine *engine) { facade().engine = engine; }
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
    if (onDesktop()) return callEngine().events();
    // No native side here: a stream that stays silent, made once and kept.
    static auto *channelEvents = new framework::Broadcast<QVariantMap>;
    return *channelEvents;
}

} // namespace zelto_calls
