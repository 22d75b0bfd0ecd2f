#pragma once
// New mail while the mail home is open: one process-wide object keeps the
// service's event stream open (re-opened 5 s after it ends or fails, for as
// long as it is wanted and a token is held), hands "new" and "sync" events to
// the home through two callbacks, announces each new mail at most once until
// the stream is stopped, and publishes a tapped notification for the home to
// open. On the desktop the system notifier is not used: permission is never
// granted, so nothing is shown.

#include "ormail_kit/src/core/event_stream.h"
#include "ormail_kit/src/core/models.h"

#include "framework/clock.h"
#include "framework/observable.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace ormail_kit {

// The mail a tapped notification names.
struct NotificationTap {
    QString folder;
    qint64 uid = 0;
    bool operator==(const NotificationTap &) const = default;
};

class Notifications : public QObject {
    Q_OBJECT
public:
    static constexpr framework::Duration kRetry{5000};
    static inline const QString kPrefKey = QStringLiteral("notify_new_mail");

    static Notifications &instance();
    // A fresh object in place of the process-wide one (tests, between cases).
    static void resetForTests();

    // Opens the stream unless it is open or being opened, or no token is held.
    QCoro::Task<void> startStream();
    // Closes the stream and forgets the announced mails (as does a change of mailbox).
    QCoro::Task<void> stopStream();
    // Closes the stream and opens it again 5 s later while it is wanted.
    void _restart();
    QCoro::Task<void> init();
    QCoro::Task<void> show(MailRow row);
    // Turns new-mail notifications on or off; gives the resulting state.
    QCoro::Task<bool> setEnabled(bool on);
    QCoro::Task<bool> requestPermission();

    // One event of the stream.
    void handleEvent(const QString &name, const Json &data);
    // A tapped notification's payload ("INBOX|123").
    void handleTap(const QString &payload);

    bool initialised() const { return initialised_; }
    bool permitted() const { return permitted_; }
    bool enabled() const { return enabled_; }
    bool wanted() const { return wanted_; }
    bool isOpen() const { return subscription_ != nullptr; }
    bool retrying() const { return retry_.isActive(); }
    const std::set<qint64> &seen() const { return seen_; }

    // The last tapped notification until a listener takes it (sets it back to none).
    framework::Observable<std::optional<NotificationTap>> tapped;
    // Installed by the home: the freshly announced rows and the inbox's unread count.
    std::function<void(const std::vector<MailRow> &, std::optional<qint64>)> onNew;
    std::function<void()> onSync;
    // The home whose callbacks are installed.
    QPointer<QObject> listener;

private:
    void dropSubscription();

    bool initialised_ = false;
    bool permitted_ = false;
    bool enabled_ = false;
    bool wanted_ = false;
    bool opening_ = false;
    quint64 run_ = 0;  // raised by every stop, so an open that ends late is closed at once
    std::shared_ptr<MailStream> subscription_;
    framework::Timer retry_;
    std::set<qint64> seen_;
    QString seenMailbox_;  // the mailbox (lower case) whose mails `seen_` holds
};

} // namespace ormail_kit
