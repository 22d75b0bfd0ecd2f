#pragma once
// What an application that embeds the mail client provides: who is signed in
// (the mail session is wiped when the owner changes), how the sign-in names
// the host and the device, and a one-time ticket for the single sign-on
// exchange, so the user reaches the mailbox without a mail password.

#include <QCoro/QCoroTask>
#include <QString>

namespace ormail_kit {

class OrmailHost {
public:
    virtual ~OrmailHost() = default;

    // The signed-in user of the host, as text.
    virtual QString owner() const = 0;
    // The host's version as the sign-in reports it.
    virtual QString hostVersion() const = 0;
    virtual QString deviceName() const = 0;
    // A one-time sign-on ticket; throws (any std::exception) when there is none.
    virtual QCoro::Task<QString> mintTicket() = 0;
};

} // namespace ormail_kit
