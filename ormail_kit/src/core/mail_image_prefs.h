#pragma once
// The remote-image policy of the signed-in account: "always" shows remote
// content of every message; otherwise only the trusted senders' (full
// addresses and "@"-domains) show without asking. Read from the service's
// settings on first need, forgotten at every change of the mail identity
// (sign-out, wipe, a switch of mailbox, a new token) so that each mailbox
// reads its own.

#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/core/shared_run.h"

#include <QObject>
#include <QStringList>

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
    // Adds the sender's key to the trusted list on the service.
    QCoro::Task<void> trust(QString sender);
    // Back to empty and not loaded.
    void reset();

signals:
    void changed();

private:
    MailImagePrefs() = default;
    QCoro::Task<void> load(int generation);

    bool always_ = false;
    QStringList senders_;
    bool loaded_ = false;
    SharedRun<void> loading_;
    int generation_ = 0;  // raised by reset: a read of the previous account applies nothing
};

} // namespace ormail_kit
