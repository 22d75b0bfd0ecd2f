#pragma once
// The process-wide push object. Desktops have no local-notification service
// and no push token: the permission is always unknown (push unavailable) and
// asking for it does nothing.

#include <QCoro/QCoroTask>

#include <optional>

namespace orvane_push_kit {

// The push platform's permission for this device; none: push is not available.
enum class PushPermissionStatus { Authorized, Provisional, Denied, NotDetermined };

class OrvanePush {
public:
    static OrvanePush &instance();
    QCoro::Task<std::optional<PushPermissionStatus>> permissionStatus();
    QCoro::Task<void> requestPermission();

private:
    OrvanePush() = default;
};

} // namespace orvane_push_kit
