#pragma once
// Whether the program may read the device's position: the location service's
// on/off state, the permission state, a permission request and the system's
// settings pages. On Linux the answer comes from the geoclue service (its
// agent asks the user when a position is first read); on Windows from the
// system's location service (location_permission_win.cpp). With a replayed
// NMEA log (platform/position_source.h) location is on and allowed. Tests
// install a scripted fake (testing/fake_location_permission.h).

#include <QCoro/QCoroTask>

namespace platform {

enum class LocationPermissionState {
    NotGranted,     // not granted yet; may still be asked
    DeniedForever,  // refused for good
    WhileInUse,
    Always,
    Unknown,        // not determinable
};

class LocationPermission {
public:
    virtual ~LocationPermission() = default;

    // The facility in force: the system's unless a test installed another.
    static LocationPermission &I();
    // Installs `permission` process-wide; nullptr restores the system's. The
    // caller keeps ownership and uninstalls before destroying it.
    static void install(LocationPermission *permission);

    // Whether the device's location service is on.
    virtual QCoro::Task<bool> serviceEnabled() = 0;
    virtual QCoro::Task<LocationPermissionState> state() = 0;
    // Asks the system (and so the user) for permission; the state afterwards.
    virtual QCoro::Task<LocationPermissionState> request() = 0;
    // Opens the system's location settings, and its settings page for this program.
    virtual void openLocationSettings() = 0;
    virtual void openAppSettings() = 0;
};

// The system's facility (location_permission_win.cpp on Windows, location_permission_linux.cpp here).
class SystemLocationPermission final : public LocationPermission {
public:
    QCoro::Task<bool> serviceEnabled() override;
    QCoro::Task<LocationPermissionState> state() override;
    QCoro::Task<LocationPermissionState> request() override;
    void openLocationSettings() override;
    void openAppSettings() override;
};

} // namespace platform
