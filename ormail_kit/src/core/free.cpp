/*
 * Reads and writes the JSON of the free-account calls. FreeApi's methods build a request body and
 * pass it to file-local coroutines, which await the REST client of AppState and, for the account
 * and discovery calls, turn the reply into structs. Those coroutines receive a pointer to the
 * AppState rather than the FreeApi, so a running task needs the state to stay alive but not the
 * FreeApi object. Missing reply fields fall back to defaults.
 */
#include "ormail_kit/src/core/free.h"
#include "ormail_kit/src/core/models.h"
#include "ormail_kit/src/l10n/l.h"

namespace ormail_kit {

namespace {

std::string utf8(const QString &s) { return s.toStdString(); }

QCoro::Task<FreeAccount> readAccount(AppState *st) {
    const Json reply = co_await st->api().get(QStringLiteral("free/me"));
    co_return FreeAccount(_object(reply, "account"));
}

QCoro::Task<FreeDiscovery> readDiscovery(AppState *st, Json body) {
    PostOptions options;
    // Discovery is sent without the bearer token; the shared post() below leaves this option at
    // its default.
    options.auth = false;
    options.json = std::move(body);
    const Json reply = co_await st->api().post(QStringLiteral("free/discover"), std::move(options));
    co_return FreeDiscovery(reply);
}

QCoro::Task<Json> post(AppState *st, QString path, Json body, std::optional<Duration> timeout = {}) {
    PostOptions options;
    options.json = std::move(body);
    options.timeout = timeout;
    co_return co_await st->api().post(std::move(path), std::move(options));
}

QCoro::Task<Json> saasInfo(AppState *st) { co_return co_await st->api().get(QStringLiteral("saas/me")); }

} // namespace

FreeServer FreeServer::fromJson(const Json &value, bool incoming) {
    static const Json empty = Json::object();
    const Json &v = value.is_object() ? value : empty;
    FreeServer s;
    const Json &security = member(v, "security");
    // Anything other than exactly "starttls" counts as "ssl", so the field holds one of these two
    // values and the port default below can rely on it.
    s.security = security.is_null() || _s(security) != QLatin1String("starttls") ? QStringLiteral("ssl")
                                                                                : QStringLiteral("starttls");
    s.host = _s(member(v, "host"));
    bool ok = false;
    const qint64 port = _s(member(v, "port")).toLongLong(&ok, 10);
    const bool tls = s.security == QLatin1String("starttls");
    // The default applies only when the port's text is no whole number. An incoming server with
    // security "starttls" and no port gets 143; with an unknown security it becomes "ssl" and gets
    // 993.
    s.port = ok ? port : incoming ? (tls ? 143 : 993) : (tls ? 587 : 465);
    return s;
}

Json FreeServer::toJson() const {
    return Json{{"host", utf8(host.trimmed())}, {"port", port}, {"security", utf8(security)}};
}

FreeMailbox::FreeMailbox(const Json &j)
    : email(_s(member(j, "email"))), primary(_b(member(j, "primary"))),
      imap(FreeServer::fromJson(member(j, "imap"), true)), smtp(FreeServer::fromJson(member(j, "smtp"), false)) {}

FreeAccount::FreeAccount(const Json &j) : email(_s(member(j, "email"))) {
    bool ok = false;
    const qint64 max = _s(member(j, "maxMailboxes")).toLongLong(&ok, 10);
    // An absent or unreadable limit leaves the member's initial 3 in place.
    if (ok) maxMailboxes = max;
    for (const Json *entry : _records(j, "mailboxes")) mailboxes.emplace_back(*entry);
}

FreeDiscovery::FreeDiscovery(const Json &j)
    : email(_s(member(j, "email"))), providerName(_s(member(_object(j, "provider"), "name"))),
      imap(FreeServer::fromJson(member(j, "imap"), true)), smtp(FreeServer::fromJson(member(j, "smtp"), false)),
      username(_s(member(j, "username"))), appPassword(_b(member(j, "appPassword"))) {
    // Assigned only when present, so that a reply without a source keeps "none" and manual()
    // answers true.
    if (!member(j, "source").is_null()) source = _s(member(j, "source"));
}

QCoro::Task<FreeAccount> FreeApi::me() { return readAccount(&state_); }

QCoro::Task<FreeDiscovery> FreeApi::discover(QString email, QString lang) {
    return readDiscovery(&state_, Json{{"email", utf8(email.trimmed())}, {"lang", utf8(lang)}});
}

QCoro::Task<Json> FreeApi::addMailbox(QString email, QString password, FreeServer imap, FreeServer smtp,
                                      QString username, QString lang) {
    // Address and user name are trimmed, but the password goes out unchanged, since blanks may
    // belong to it. This call also sets its own time limit, kAddTimeout, which removeMailbox does
    // not.
    return post(&state_, QStringLiteral("accounts/add"),
                Json{{"email", utf8(email.trimmed())},
                     {"password", utf8(password)},
                     {"imap", imap.toJson()},
                     {"smtp", smtp.toJson()},
                     {"username", utf8(username.trimmed())},
                     {"lang", utf8(lang)}},
                kAddTimeout);
}

QCoro::Task<Json> FreeApi::removeMailbox(QString email) {
    return post(&state_, QStringLiteral("accounts/remove"), Json{{"email", utf8(email)}});
}

// Maps "fil" to "tl", keeps "ja", "pt" and "en", and sends any other language as English: "de"
// gives "en".
QString FreeApi::langOfCode(const QString &code) {
    if (code == QLatin1String("fil")) return QStringLiteral("tl");
    if (code == QLatin1String("ja") || code == QLatin1String("pt") || code == QLatin1String("en")) return code;
    return QStringLiteral("en");
}

QString FreeApi::langOf(const QWidget *context) { return langOfCode(L::of(context).code()); }

QCoro::Task<Json> saasMailboxInfo() { return saasInfo(&AppState::I()); }

} // namespace ormail_kit
