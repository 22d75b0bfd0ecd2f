#include "platform/location_permission.h"
#include "platform/position_source.h"

#ifdef Q_OS_WIN

#include <QDesktopServices>
#include <QGeoPositionInfoSource>
#include <QUrl>

#include <memory>

namespace platform {

namespace {

// The system's location service answers for the program: a source that cannot
// be made means location is off; one that reports an access error, refused.
LocationPermissionState probe() {
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    if (!source) return LocationPermissionState::Unknown;
    return source->error() == QGeoPositionInfoSource::AccessError ? LocationPermissionState::DeniedForever
                                                                   : LocationPermissionState::WhileInUse;
}

void openPrivacyPage() { QDesktopServices::openUrl(QUrl(QStringLiteral("ms-settings:privacy-location"))); }

} // namespace

QCoro::Task<bool> SystemLocationPermission::serviceEnabled() {
    if (!nmeaReplayLog().isEmpty()) co_return true;
    std::unique_ptr<QGeoPositionInfoSource> source(QGeoPositionInfoSource::createDefaultSource(nullptr));
    co_return source != nullptr;
}

QCoro::Task<LocationPermissionState> SystemLocationPermission::state() {
    if (!nmeaReplayLog().isEmpty()) co_return LocationPermissionState::Always;
    co_return probe();
}

// Windows asks the user itself the first time a position is read.
QCoro::Task<LocationPermissionState> SystemLocationPermission::request() { co_return probe(); }

void SystemLocationPermission::openLocationSettings() { openPrivacyPage(); }
void SystemLocationPermission::openAppSettings() { openPrivacyPage(); }

} // namespace platform

#endif
