#pragma once
// Which addresses belong to the operator's own servers: the hosts of the
// chat, back-office and business-card base addresses, and the operator's
// domain with every subdomain. Only requests to such addresses may carry the
// application's authorisation.

#include <QString>
#include <QUrl>

namespace zelto {

// True when `url` parses and its host (compared in lower case) is one of the
// own hosts; false for an address without host, a relative path or an empty text.
bool isOwnHost(const QString &url);

// Whether a request to `url` may carry the session's bearer token: an own host
// that the token's servers accept over https (plain http only on loopback).
bool mayCarryBearer(const QUrl &url);

} // namespace zelto
