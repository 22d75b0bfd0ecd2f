#include "ormail_kit/src/core/notifications.h"

#include "ormail_kit/src/core/app_state.h"

#include "framework/task.h"

#include "platform/preferences.h"

#include <QPointer>

namespace ormail_kit {

namespace {
std::unique_ptr<Notifications> &slot() {
    static std::unique_ptr<Notifications> instance;
    return instance;
}
} // namespace

Notifications &Notifications::instance() {
    if (!slot()) slot() = std::make_unique<Notifications>();
    return *slot();
}

void Notifications::resetForTests() { slot().reset(); }

QCoro::Task<void> Notifications::startStream() {
    wanted_ = true;
    // One subscription at most: an open under way is joined by doing nothing.
    if (subscription_ || opening_ || !AppState::I().token()) co_return;
    opening_ = true;
    const quint64 run = run_;
    QPointer<Notifications> self(this);
    try {
        auto opening = AppState::I().api().stream(
            [self] {
                if (self) self->_restart();
            },
            [self](const QString &name, const Json &data) {
                if (self) self->handleEvent(name, data);
            });
        std::shared_ptr<MailStream> opened = co_await std::move(opening);
        // Stopped meanwhile: this open is stale, and a later start may already own the next one.
        if (!self || run != run_) {
            opened->cancel();
            co_return;
        }
        opening_ = false;
        if (!wanted_) {
            opened->cancel();
            co_return;
        }
        subscription_ = std::move(opened);
        subscription_->setOnEnd([self] {
            if (self) self->_restart();
        });
        if (!subscription_->open()) _restart();  // it ended while it opened
    } catch (...) {
        if (!self || run != run_) co_return;
        opening_ = false;
        _restart();
    }
}

void Notifications::dropSubscription() {
    if (!subscription_) return;
    std::shared_ptr<MailStream> old = std::move(subscription_);
    old->cancel();
    // It may be the stream whose callback runs now: it goes on the next turn.
    QMetaObject::invokeMethod(this, [old] {}, Qt::QueuedConnection);
}

void Notifications::_restart() {
    dropSubscription();
    retry_.stop();
    if (!wanted_ || !AppState::I().token()) return;
    QPointer<Notifications> self(this);
    retry_.setCallback([self] {
        if (self) framework::detach(self->startStream(), QStringLiteral("mail stream"));
    });
    retry_.start(kRetry);
}

QCoro::Task<void> Notifications::stopStream() {
    wanted_ = false;
    ++run_;
    opening_ = false;  // an open under way is stale now and closes itself when it ends
    retry_.stop();
    dropSubscription();
    seen_.clear();
    co_return;
}

void Notifications::handleEvent(const QString &name, const Json &data) {
    if (name == QLatin1String("sync")) {
        if (onSync) onSync();
        return;
    }
    if (name != QLatin1String("new")) return;
    // A malformed event is dropped whole.
    const auto messages = data.find("messages");
    if (messages != data.end() && !messages->is_null() && !messages->is_array()) return;
    std::optional<qint64> unread;
    if (const auto it = data.find("inboxUnread"); it != data.end() && !it->is_null()) {
        if (!it->is_number_integer()) return;
        unread = it->get<qint64>();
    }
    // The announced uids are the mailbox's: another mailbox starts afresh.
    const std::optional<QString> account = AppState::I().account();
    const QString mailbox = account ? account->toLower() : QString();
    if (mailbox != seenMailbox_) {
        seen_.clear();
        seenMailbox_ = mailbox;
    }
    std::vector<MailRow> fresh;
    if (messages != data.end() && messages->is_array()) {
        for (const Json &item : *messages) {
            // A row without a uid names no mail.
            if (!item.is_object() || !item.contains("uid") || !item["uid"].is_number_integer()) continue;
            MailRow row;
            try {
                row = MailRow::fromJson(item);
            } catch (const std::exception &) {
                continue;
            }
            if (seen_.insert(row.uid).second) fresh.push_back(std::move(row));
        }
    }
    if (fresh.empty()) return;
    QPointer<Notifications> self(this);
    if (onNew) onNew(fresh, unread);
    if (!self || !permitted_ || !enabled_) return;
    for (const MailRow &row : fresh) framework::detach(show(row), QStringLiteral("mail notification"));
}

void Notifications::handleTap(const QString &payload) {
    const QStringList parts = payload.split(QLatin1Char('|'));
    if (parts.size() != 2) return;
    bool ok = false;
    const qint64 uid = parts[1].toLongLong(&ok);
    tapped.set(NotificationTap{parts[0], ok ? uid : 0});
}

QCoro::Task<void> Notifications::init() {
    if (initialised_) co_return;
    initialised_ = true;
    // The system notifier is set up for phones only; the desktop has none to set up.
    co_return;
}

QCoro::Task<void> Notifications::show(MailRow row) {
    if (!initialised_) co_await init();
    // The phone notifier's content: title row.fromName (else fromAddr), body
    // the subject, payload "INBOX|uid". The desktop shows nothing.
    Q_UNUSED(row);
    co_return;
}

QCoro::Task<bool> Notifications::requestPermission() {
    // Only phones are asked; no answer counts as refused.
    permitted_ = false;
    co_return false;
}

QCoro::Task<bool> Notifications::setEnabled(bool on) {
    QPointer<Notifications> self(this);
    if (!initialised_) co_await init();
    bool result = false;
    if (on) result = co_await requestPermission();
    if (!self) co_return result;
    enabled_ = result;
    platform::Preferences::I().setBool(AppState::I()._k(kPrefKey), enabled_);
    co_return enabled_;
}

} // namespace ormail_kit
