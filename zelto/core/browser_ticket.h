#pragma once
// One-time browser tickets of the back office: a page of the back office
// opens in the system browser already signed in when the browser first goes
// to the entry address that "api/mobile/v1/browser_ticket.php" answers for a
// target page. The answered address is checked before anything opens it.

#include "zelto/core/models/json_read.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>

#include <optional>

namespace zelto {

// The back-office path that issues tickets.
inline constexpr const char *kBrowserTicketPath = "api/mobile/v1/browser_ticket.php";
// The path of the entry address a ticket answer must name.
inline constexpr const char *kBrowserEnterPath = "/api/mobile/v1/browser_enter.php";

// True when `url` is on the back-office server itself: "https" with the host
// of the back-office base address, no user information and no explicit port.
// Where the base address is a plain http loopback server (the local fake
// servers), its own scheme and port stand in for those two.
bool onBackOfficeServer(const QUrl &url);

// The entry address of a ticket answer, when it passes every check: it
// parses, is on the back-office server, has no fragment, the path is exactly
// the entry path and the only query parameter is "t", 40 to 60 characters of
// letters, digits, "_" and "-". None otherwise.
std::optional<QUrl> acceptedBrowserTicket(const QString &address);

// Asks the back office (with the login header) for a ticket to the relative
// address `target`; gives the answer as it comes. Request failures arrive as
// ApiException.
QCoro::Task<Json> requestBrowserTicket(QString target);

} // namespace zelto
