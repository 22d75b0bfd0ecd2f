#pragma once
// A lifecycle whose foreground state the test reports; installed while it lives.

#include "platform/app_lifecycle.h"

namespace testing_support {

class FakeAppLifecycle final : public platform::AppLifecycle {
public:
    FakeAppLifecycle() { platform::AppLifecycle::install(this); }
    ~FakeAppLifecycle() override { platform::AppLifecycle::install(nullptr); }
    using platform::AppLifecycle::report;
};

} // namespace testing_support
