#include "platform/location_permission.h"
#include "platform/position_source.h"

#ifndef Q_OS_WIN

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QGeoPositionInfoSource>

namespace platform {

namespace {

const QString kGeoClue = QStringLiteral("org.freedesktop.GeoClue2");

// Location is on when geoclue runs or can be started on the system bus and
// Qt has its plugin.
bool geoClueAvailable() {
    if (!QGeoPositionInfoSource::availableSources().contains(QStringLiteral("geoclue2"))) return false;
    QDBusConnection bus = QDBusConnection::systemBus();
    if (!bus.isConnected() || !bus.interface()) return false;
    if (bus.interface()->isServiceRegistered(kGeoClue).value()) return true;
    const QDBusReply<QStringList> activatable = bus.interface()->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kGeoClue);
}

} // namespace

QCoro::Task<bool> SystemLocationPermission::serviceEnabled() {
    co_return !nmeaReplayLog().isEmpty() || geoClueAvailable();
}

// geoclue's agent asks the user when a position is first read: a running
// service counts as allowed while in use, a refusal shows as a stream error.
QCoro::Task<LocationPermissionState> SystemLocationPermission::state() {
    if (!nmeaReplayLog().isEmpty()) co_return LocationPermissionState::Always;
    co_return geoClueAvailable() ? LocationPermissionState::WhileInUse : LocationPermissionState::Unknown;
}

QCoro::Task<LocationPermissionState> SystemLocationPermission::request() {
    auto current = state();
    co_return co_await std::move(current);
}

// The desktops of this system have no settings page to open for either.
void SystemLocationPermission::openLocationSettings() {}
void SystemLocationPermission::openAppSettings() {}

} // namespace platform

#endif
