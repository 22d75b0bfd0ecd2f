#pragma once
// The chat app's side of the embedded mail client: the signed-in user as
// the mail session's owner ("0" when nobody is signed in), the version and
// device the mail sign-in reports, and the one-time sign-on ticket of the
// back office ("api/mobile/zelto_mail.php", action "webmail_ticket", 30 s).
// The session is read at each call.

#include "ormail_kit/ormail_host.h"

#include "framework/clock.h"

namespace zelto {

class ZeltoOrmailHost : public ormail_kit::OrmailHost {
public:
    static constexpr framework::Duration kTicketTimeout{30000};
    static inline const QString kTicketPath = QStringLiteral("api/mobile/zelto_mail.php");

    static ZeltoOrmailHost &I();

    QString owner() const override;
    QString hostVersion() const override;
    QString deviceName() const override;
    // The reply's `ott`; a reply without one fails with its `message`, else
    // with "no_ticket" (std::logic_error); request failures are ApiException.
    QCoro::Task<QString> mintTicket() override;

private:
    ZeltoOrmailHost() = default;
};

} // namespace zelto
