/*
 * Turns the system's network reports into a list of kinds and an online flag. The constructor
 * chooses once, when I() is first called, whether to follow the system, so test mode must be
 * enabled before that. Each system signal, and check() while following, goes through
 * refreshFromSystem() to setKinds(), the place where both values are written.
 */
#include "platform/connectivity.h"

#include <QLoggingCategory>
#include <QNetworkInformation>
#include <QStandardPaths>

namespace platform {

Q_LOGGING_CATEGORY(lcConnectivity, "zelto-net")

namespace {

QStringList kindsOf(const QNetworkInformation &info) {
    // Disconnected wins over the medium; an unknown medium that is not disconnected gives "other",
    // which counts as online.
    if (info.reachability() == QNetworkInformation::Reachability::Disconnected) return {QStringLiteral("none")};
    switch (info.transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return {QStringLiteral("ethernet")};
    case QNetworkInformation::TransportMedium::WiFi: return {QStringLiteral("wifi")};
    case QNetworkInformation::TransportMedium::Cellular: return {QStringLiteral("mobile")};
    case QNetworkInformation::TransportMedium::Bluetooth: return {QStringLiteral("bluetooth")};
    case QNetworkInformation::TransportMedium::Unknown: break;
    }
    return {QStringLiteral("other")};
}

} // namespace

Connectivity &Connectivity::I() {
    static Connectivity instance;
    return instance;
}

Connectivity::Connectivity() {
    if (!QStandardPaths::isTestModeEnabled()) followSystem();
}

void Connectivity::followSystem() {
    if (!QNetworkInformation::loadDefaultBackend()) {
        qCInfo(lcConnectivity) << "no network state backend; taken as online";
        return;
    }
    auto *info = QNetworkInformation::instance();
    if (!info || !info->supports(QNetworkInformation::Feature::Reachability)) return;
    followsSystem_ = true;
    QObject::connect(info, &QNetworkInformation::reachabilityChanged, info, [this] { refreshFromSystem(); });
    QObject::connect(info, &QNetworkInformation::transportMediumChanged, info, [this] { refreshFromSystem(); });
    // The signals report changes only, so the present state is read once here.
    refreshFromSystem();
}

void Connectivity::refreshFromSystem() {
    if (auto *info = QNetworkInformation::instance()) setKinds(kindsOf(*info));
}

QCoro::Task<QStringList> Connectivity::check() {
    if (followsSystem_) refreshFromSystem();
    co_return kinds_.value();
}

void Connectivity::setKinds(const QStringList &kinds) {
    kinds_.set(kinds);
    // An empty list also counts as online.
    online_.set(!kinds.contains(QStringLiteral("none")));
}

} // namespace platform
