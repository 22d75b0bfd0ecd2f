#pragma once
// A notification service for tests: records the registration, every shown
// and withdrawn notification, fails when told, and clicks a notification on
// request. Installed while it lives.

#include "platform/notifications.h"

#include <QList>

#include <optional>

namespace testing_support {

class FakeNotifications final : public platform::Notifications {
public:
    FakeNotifications() { platform::Notifications::install(this); }
    ~FakeNotifications() override { platform::Notifications::install(nullptr); }
    FakeNotifications(const FakeNotifications &) = delete;
    FakeNotifications &operator=(const FakeNotifications &) = delete;

    QCoro::Task<Result> initialize(Registration registration, ClickHandler onClick) override {
        ++initializeCalls;
        if (!initError.isEmpty()) co_return Result{false, initError};
        registered = std::move(registration);
        onClick_ = std::move(onClick);
        co_return Result{};
    }
    QCoro::Task<Result> show(Note note) override {
        if (!showError.isEmpty()) co_return Result{false, showError};
        shown.append(note);
        co_return Result{};
    }
    QCoro::Task<void> cancel(qint64 id) override {
        cancelled.append(id);
        co_return;
    }
    std::optional<QString> takeLaunchPayload() override { return std::exchange(launchPayload, std::nullopt); }

    // The user clicks a notification carrying `payload`.
    void click(const QString &payload) {
        if (onClick_) onClick_(payload);
    }

    QString initError;  // initialize fails with this text when set
    QString showError;  // show fails with this text when set
    std::optional<QString> launchPayload;
    int initializeCalls = 0;
    std::optional<Registration> registered;
    QList<Note> shown;
    QList<qint64> cancelled;

private:
    ClickHandler onClick_;
};

} // namespace testing_support
