#pragma once
// The free-account area: the user's own outside mailboxes, their server
// settings, the discovery of a provider's servers, and the calls that add and
// remove such mailboxes.

#include "ormail_kit/src/core/app_state.h"

#include <QCoro/QCoroTask>

#include <vector>

class QWidget;

namespace ormail_kit {

struct FreeServer {
    QString host;
    qint64 port = 0;
    QString security = QStringLiteral("ssl");  // "ssl" or "starttls"

    // A value that is not a map reads as an empty one; the port defaults by
    // direction and security (in: 993 / 143, out: 465 / 587).
    static FreeServer fromJson(const Json &v, bool incoming);
    Json toJson() const;
};

struct FreeMailbox {
    QString email;
    bool primary = false;
    FreeServer imap;
    FreeServer smtp;

    explicit FreeMailbox(const Json &j);
};

struct FreeAccount {
    QString email;
    qint64 maxMailboxes = 3;
    std::vector<FreeMailbox> mailboxes;

    explicit FreeAccount(const Json &j);
};

struct FreeDiscovery {
    QString email;
    QString source = QStringLiteral("none");
    QString providerName;
    FreeServer imap;
    FreeServer smtp;
    QString username;
    bool appPassword = false;

    bool guess() const { return source == QLatin1String("guess"); }
    bool manual() const { return source == QLatin1String("none"); }
    // "provider" must be a map or absent.
    explicit FreeDiscovery(const Json &j);
};

class FreeApi {
public:
    static constexpr Duration kAddTimeout{90000};

    explicit FreeApi(AppState &state) : state_(state) {}

    QCoro::Task<FreeAccount> me();
    // Asked without the bearer token.
    QCoro::Task<FreeDiscovery> discover(QString email, QString lang);
    QCoro::Task<Json> addMailbox(QString email, QString password, FreeServer imap, FreeServer smtp, QString username,
                                 QString lang);
    QCoro::Task<Json> removeMailbox(QString email);

    // The language of free-account calls for the kit's language at `context`.
    static QString langOf(const QWidget *context);
    static QString langOfCode(const QString &code);

private:
    AppState &state_;
};

// The mailbox plan: label, storage quota and send limits ("saas/me").
QCoro::Task<Json> saasMailboxInfo();

} // namespace ormail_kit
