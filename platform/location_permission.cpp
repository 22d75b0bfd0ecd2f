/*
 * Keeps one process-wide pointer to an installed permission facility and falls back to a lazily
 * built system one without it.
 */
#include "platform/location_permission.h"

namespace platform {

namespace {
LocationPermission *installedPermission = nullptr;
} // namespace

LocationPermission &LocationPermission::I() {
    static SystemLocationPermission system;
    return installedPermission ? *installedPermission : system;
}

void LocationPermission::install(LocationPermission *permission) { installedPermission = permission; }

} // namespace platform
