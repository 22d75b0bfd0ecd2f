/*
 * Answers the mail client's questions about its host from the app's session and build data, and
 * fetches the sign-on ticket by a post through Api. The single instance holds no data of its own.
 */
#include "zelto/screens/mail/zelto_ormail_host.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"
#include "zelto/core/session.h"

#include <stdexcept>

namespace zelto {

ZeltoOrmailHost &ZeltoOrmailHost::I() {
    static ZeltoOrmailHost host;
    return host;
}

QString ZeltoOrmailHost::owner() const {
    const auto &user = Session::I().user();
    return QString::number(user ? user->id : 0);
}

QString ZeltoOrmailHost::hostVersion() const {
    return QStringLiteral("ZELTO ") + appVersion + QLatin1Char('+') + appBuild;
}

QString ZeltoOrmailHost::deviceName() const { return QStringLiteral("ZELTO · Windows"); }

QCoro::Task<QString> ZeltoOrmailHost::mintTicket() {
    Api::PostOptions options;
    options.json = Json{{"action", "webmail_ticket"}};
    options.timeout = kTicketTimeout;
    auto asked = Api::I().revavePost(kTicketPath, options);
    const Json reply = co_await std::move(asked);
    const QString ticket = asStr(json_fields::at(reply, "ott"));
    // The ticket alone decides: the reply's `ok` flag is not read, and a message beside a ticket
    // is ignored.
    if (!ticket.isEmpty()) co_return ticket;
    const QString message = asStr(json_fields::at(reply, "message"));
    throw std::logic_error(message.isEmpty() ? std::string("no_ticket") : message.toStdString());
}

} // namespace zelto
