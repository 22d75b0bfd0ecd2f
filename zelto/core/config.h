#pragma once
// Server addresses. The chat, back-office, business-card and mail servers
// have built-in https base addresses; the environment variables
// ZELTO_CHAT_BASE, ZELTO_REVAVE_BASE, ZELTO_QUENDA_BASE and ZELTO_MAIL_BASE
// replace them for development and tests only (the local fake servers).

#include <QString>
#include <QUrl>

namespace zelto {

// Version texts of the installed application, set by start-up from the
// package information; "0" until then.
extern QString appVersion;
extern QString appBuild;

class AppConfig {
public:
    AppConfig() = delete;

    static QString chatBase();
    static QString revaveBase();
    static QString quendaBase();
    static QString mailBase();
    // The operator's own domain: its subdomains are the operator's servers too.
    static QString operatorDomain();

    // Absolute address of `path` on the chat, back-office or business-card
    // server: the base without trailing "/", one "/", the path without
    // leading "/". The path may carry its own query string.
    static QString chat(const QString &path);
    static QString revave(const QString &path);
    static QString quenda(const QString &path);
    // The text itself when it is empty or already an http(s) address,
    // otherwise chat() of it.
    static QString absChat(const QString &pathOrUrl);

    static QString join(const QString &base, const QString &path);

    // The host of the back-office base address.
    static QString revaveHost();
    // True when `url` is on the back-office host (exact host comparison).
    static bool isRevave(const QUrl &url);
    // True when `url` is on one of the three own servers (host and port of a
    // base address) over https, or over plain http on the loopback interface.
    // Only such addresses may receive the session's bearer token.
    static bool mayCarryToken(const QUrl &url);
    // The same rule for the chat server alone: what shared views that fetch
    // with the chat server's headers (pictures) may send the token to.
    static bool mayCarryChatToken(const QUrl &url);
    // The same rule for the back-office base address alone: only such
    // addresses send or set the back-office session cookie.
    static bool mayCarryRevaveCookie(const QUrl &url);
};

} // namespace zelto
