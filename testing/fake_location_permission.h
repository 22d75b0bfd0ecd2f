#pragma once
// A location permission for tests: the service state and the permission
// state are set by the test; request() answers `afterRequest` (when set) and
// counts the requests; the settings pages opened are counted. Installed while it lives.

#include "platform/location_permission.h"

#include <optional>
#include <stdexcept>

namespace testing_support {

class FakeLocationPermission final : public platform::LocationPermission {
public:
    using State = platform::LocationPermissionState;
    explicit FakeLocationPermission(State s = State::WhileInUse, bool on = true) : current(s), serviceOn(on) {
        platform::LocationPermission::install(this);
    }
    ~FakeLocationPermission() override { platform::LocationPermission::install(nullptr); }
    FakeLocationPermission(const FakeLocationPermission &) = delete;
    FakeLocationPermission &operator=(const FakeLocationPermission &) = delete;

    QCoro::Task<bool> serviceEnabled() override {
        if (fail) throw std::runtime_error("location service query failed");
        co_return serviceOn;
    }
    QCoro::Task<State> state() override {
        if (fail) throw std::runtime_error("permission query failed");
        co_return current;
    }
    QCoro::Task<State> request() override {
        ++requests;
        if (afterRequest) current = *afterRequest;
        co_return current;
    }
    void openLocationSettings() override { ++locationSettingsOpened; }
    void openAppSettings() override { ++appSettingsOpened; }

    State current;
    bool serviceOn;
    bool fail = false;
    std::optional<State> afterRequest;
    int requests = 0;
    int locationSettingsOpened = 0;
    int appSettingsOpened = 0;
};

} // namespace testing_support
