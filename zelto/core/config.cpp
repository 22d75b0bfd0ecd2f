/*
 * Works out where each server lives and which addresses may receive the session's credentials. A
 * base address is read from its environment variable at every call, with a built-in address as
 * fallback, so the path builders and the credential checks follow the same current value. The
 * checks compare parsed scheme, host and effective port rather than text prefixes.
 */
#include "zelto/core/config.h"

#include <QHostAddress>
#include <QMutex>

namespace zelto {

QString appVersion = QStringLiteral("0");
QString appBuild = QStringLiteral("0");

namespace {

const char *const kChatBase = "https://chat.orvane.jp/";
const char *const kRevaveBase = "https://revave.orvane.jp/";
const char *const kQuendaBase = "https://quenda.orvane.jp/";
const char *const kMailBase = "https://mail.orvane.jp/";
const char *const kOperatorDomain = "orvane.jp";

// A variable that is unset, empty or only white space falls back to the built-in address.
QString baseFrom(const char *envName, const char *builtIn) {
    const QString env = qEnvironmentVariable(envName).trimmed();
    return env.isEmpty() ? QString::fromLatin1(builtIn) : env;
}

int effectivePort(const QUrl &u) { return u.port(u.scheme() == QLatin1String("https") ? 443 : 80); }

bool isLoopbackHost(const QString &host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress addr;
    return addr.setAddress(host) && addr.isLoopback();
}

} // namespace

QString AppConfig::chatBase() { return baseFrom("ZELTO_CHAT_BASE", kChatBase); }
QString AppConfig::revaveBase() { return baseFrom("ZELTO_REVAVE_BASE", kRevaveBase); }
QString AppConfig::quendaBase() { return baseFrom("ZELTO_QUENDA_BASE", kQuendaBase); }
QString AppConfig::mailBase() { return baseFrom("ZELTO_MAIL_BASE", kMailBase); }
QString AppConfig::operatorDomain() { return QString::fromLatin1(kOperatorDomain); }

QString AppConfig::join(const QString &base, const QString &path) {
    qsizetype end = base.size();
    while (end > 0 && base.at(end - 1) == QLatin1Char('/')) --end;
    qsizetype start = 0;
    while (start < path.size() && path.at(start) == QLatin1Char('/')) ++start;
    QString out;
    out.reserve(end + 1 + path.size() - start);
    out.append(QStringView(base).left(end));
    out.append(QLatin1Char('/'));
    out.append(QStringView(path).mid(start));
    return out;
}

QString AppConfig::chat(const QString &path) { return join(chatBase(), path); }
QString AppConfig::revave(const QString &path) { return join(revaveBase(), path); }
QString AppConfig::quenda(const QString &path) { return join(quendaBase(), path); }

QString AppConfig::absChat(const QString &pathOrUrl) {
    if (pathOrUrl.isEmpty() || pathOrUrl.startsWith(QLatin1String("http://")) ||
        pathOrUrl.startsWith(QLatin1String("https://")))
        return pathOrUrl;
    return chat(pathOrUrl);
}

QString AppConfig::revaveHost() {
    // Computed once per distinct base address (the base only changes in tests).
    static QMutex mutex;
    static QString lastBase;
    static QString host;
    const QString base = revaveBase();
    QMutexLocker lock(&mutex);
    if (base != lastBase || host.isNull()) {
        lastBase = base;
        host = QUrl(base).host();
        if (host.isNull()) host = QString(QLatin1String(""));
    }
    // The result is copied before the lock is released, so another thread cannot change the string
    // meanwhile.
    return host;
}

bool AppConfig::isRevave(const QUrl &url) {
    const QString host = revaveHost();
    // An empty host is ruled out first, because a relative URL has one too and would match a base
    // without a host.
    return !host.isEmpty() && url.host() == host;
}

namespace {

// `url` is on the server of `base` (scheme, host and port), over https or
// over plain http on the loopback interface, without user information.
bool onServerOf(const QString &base, const QUrl &url) {
    if (!url.isValid() || !url.userInfo().isEmpty()) return false;
    const QString scheme = url.scheme();
    const bool secure = scheme == QLatin1String("https");
    if (!secure && !(scheme == QLatin1String("http") && isLoopbackHost(url.host()))) return false;
    const QUrl b(base);
    return b.scheme() == scheme && b.host().compare(url.host(), Qt::CaseInsensitive) == 0 &&
           effectivePort(b) == effectivePort(url);
}

} // namespace

bool AppConfig::mayCarryToken(const QUrl &url) {
    // The mail base is not a candidate, so an address there is refused unless it coincides with
    // one of these three.
    for (const QString &base : {chatBase(), revaveBase(), quendaBase()})
        if (onServerOf(base, url)) return true;
    return false;
}

bool AppConfig::mayCarryChatToken(const QUrl &url) { return onServerOf(chatBase(), url); }

bool AppConfig::mayCarryRevaveCookie(const QUrl &url) { return isRevave(url) && onServerOf(revaveBase(), url); }

} // namespace zelto
