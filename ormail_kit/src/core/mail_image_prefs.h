#pragma once
// The remote-image policy of the signed-in account: "always" shows remote
// content of every message; otherwise only the trusted senders' (full
// addresses and "@"-domains) show without asking. Read from the service's
// settings on first need, forgotten at every change of the mail identity
// (sign-out, wipe, a switch of mailbox, a new token) so that each mailbox
// reads its own.

#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/core/shared_run.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <optional>

namespace ormail_kit {

class MailImagePrefs : public QObject {
    Q_OBJECT
public:
    static MailImagePrefs &I();

    bool always() const { return always_; }
    const QStringList &senders() const { return senders_; }
    bool loaded() const { return loaded_; }

    // The sender key ("ana@x.com" or "@x.com", lower case), or empty when unusable.
    static QString normalizeSender(const QString &text);
    bool allows(const QString &sender) const;
    // Reads the settings once (calls meanwhile share the read); a failure is silent.
    QCoro::Task<void> ensureLoaded();
    void apply(const Settings &settings);
    // A change of the policy, built from the policy as the service last
    // gave it; none when there is nothing to send.
    using PatchFn = std::function<std::optional<Json>(const MailImagePrefs &)>;
    // Sends changes one at a time: each patch is built when its turn comes
    // (so no change is lost to one built from an older list), and the reply
    // is applied. None when nothing had to be sent. A policy that was never
    // read is read first; when that fails, the change fails too. Sent
    // through `via` when given, else a MailApi over AppState::I().
    QCoro::Task<std::optional<Settings>> save(PatchFn build, std::optional<MailApi> via = {});
    // Adds the sender's key to the trusted list on the service; fails with
    // ApiError "not_saved" when the service's list does not hold it after.
    QCoro::Task<void> trust(QString sender);
    // Back to empty and not loaded.
    void reset();

signals:
    void changed();
    void saveEnded();  // a turn of save() is free

private:
    MailImagePrefs() = default;
    QCoro::Task<void> load(int generation);

    bool always_ = false;
    QStringList senders_;
    bool loaded_ = false;
    SharedRun<void> loading_;
    int generation_ = 0;  // raised by reset: a read of the previous account applies nothing
    bool saving_ = false;  // a save() holds the turn
};

} // namespace ormail_kit
