/*
 * Vets the entry address of a sign-in ticket before a browser is sent there, and posts the request
 * for one. The request hands back raw JSON; the check takes an address as text and returns it
 * parsed, or nothing at the first test that fails.
 */
#include "zelto/core/browser_ticket.h"

#include "zelto/core/api.h"
#include "zelto/core/config.h"

#include <QHostAddress>
#include <QRegularExpression>
#include <QUrlQuery>

namespace zelto {

namespace {

bool ticketLoopback(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

} // namespace

bool onBackOfficeServer(const QUrl &url) {
    if (!url.isValid() || !url.userInfo().isEmpty()) return false;
    const QUrl base(AppConfig::revaveBase());
    const QString host = base.host();
    if (host.isEmpty() || url.host().compare(host, Qt::CaseInsensitive) != 0) return false;
    // The local fake servers: plain http on the loopback, at the base's own port.
    if (base.scheme() == u"http" && ticketLoopback(host)) return url.scheme() == u"http" && url.port() == base.port();
    // A port of -1 means the address names none, so even an explicit ":443" is refused.
    return url.scheme() == u"https" && url.port() == -1;
}

std::optional<QUrl> acceptedBrowserTicket(const QString &address) {
    // The value is matched after decoding, so "\z" matters: "$" would also accept a line feed at
    // the end, as in "%0A".
    static const QRegularExpression ticket(QStringLiteral("^[A-Za-z0-9_-]{40,60}\\z"));
    const QUrl url(address, QUrl::StrictMode);
    if (address.isEmpty() || !url.isValid() || !onBackOfficeServer(url) || url.hasFragment()) return std::nullopt;
    if (url.path() != QLatin1String(kBrowserEnterPath)) return std::nullopt;
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyDecoded);
    if (items.size() != 1 || items.first().first != u"t") return std::nullopt;
    if (!ticket.match(items.first().second).hasMatch()) return std::nullopt;
    return url;
}

QCoro::Task<Json> requestBrowserTicket(QString target) {
    Api::PostOptions options;
    options.form = Json{{"to", target.toStdString()}};
    auto call = Api::I().revavePost(QString::fromLatin1(kBrowserTicketPath), std::move(options));
    co_return co_await std::move(call);
}

} // namespace zelto
