/*
 * Compares an address's host with the configured ones. mayCarryBearer also asks AppConfig, and
 * both must agree.
 */
#include "zelto/core/own_host.h"

#include "zelto/core/config.h"

namespace zelto {

bool isOwnHost(const QString &url) {
    const QUrl parsed(url.trimmed(), QUrl::TolerantMode);
    if (!parsed.isValid()) return false;
    const QString host = parsed.host().toLower();
    if (host.isEmpty()) return false;
    for (const QString &base : {AppConfig::chatBase(), AppConfig::revaveBase(), AppConfig::quendaBase()}) {
        const QString own = QUrl(base, QUrl::TolerantMode).host().toLower();
        if (!own.isEmpty() && own == host) return true;
    }
    const QString domain = AppConfig::operatorDomain().toLower();
    // The dot keeps lookalikes out: for the domain "own.test", "a.own.test" matches but
    // "myown.test" does not.
    return !domain.isEmpty() && (host == domain || host.endsWith(u'.' + domain));
}

bool mayCarryBearer(const QUrl &url) {
    return isOwnHost(url.toString(QUrl::FullyEncoded)) && AppConfig::mayCarryToken(url);
}

} // namespace zelto
