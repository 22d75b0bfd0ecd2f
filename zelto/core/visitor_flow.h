#pragma once
// Small shared rules of the outside-visitor flows: the label of an outside
// kind, whether the user may leave a conversation's service group, whether a
// visitor conversation is open, a language's name, the text of a failed
// request, and the readers and checks of the visitor sheets (the profile's
// permissions, eligible colleagues, the lead statuses, the due date and the
// transcript address).

#include "zelto/core/models/chat_user.h"
#include "zelto/core/models/conversation.h"

#include <QCoro/QCoroTask>
#include <QDate>
#include <QList>
#include <QString>

#include <exception>

namespace zelto {

// "Supplier portal", "Client portal", "DX client", "Website", else "Portal".
QString externalKindLabel(const QString &kind);

// True when `c` has a hand-off group, the user takes part, and the signed-in
// user is not the service's assignee (who cannot leave it).
bool canLeaveExternal(const Conversation &c);

// True while a visitor conversation is open: its website-chat status is empty or "open".
bool isSiteOpen(const Conversation &c);

// The id of the signed-in user, 0 when there is none.
qint64 signedInUserId();

// The name of the language `code` in the current language: "ja", "en" and
// "pt" are named; any other code comes back unchanged.
QString langName(const QString &code);

// The text of a failed chat request for a toast or an error line: the reply's
// "message" of an ApiException when it has one, else its own message; the
// text form of anything else.
QString siteErrorText(std::exception_ptr error);

// A visitor-flow chat action through the engine (which adds "ui_lang"); a 2xx
// answer holding "ok": false is thrown as an ApiException with the server's
// message, so a caller reports success only for an accepted answer.
QCoro::Task<Json> siteRequest(QString action, Json fields);

// What the visitor menu reads of a "website_profile" answer: the "create_task"
// permission (true when missing) and the visitor's CRM kind. An answer of
// another shape gives the defaults.
struct SiteMenuFacts {
    bool createTask = true;
    QString crmKind;  // "client", "supplier" or empty
    static SiteMenuFacts of(const Json &profileAnswer);
    bool operator==(const SiteMenuFacts &) const = default;
};

// The colleagues a visitor conversation can go to: contacts that are neither
// bots nor guests nor the user `me`, whose lower-case name contains the
// lower-case `search` (all of them for an empty search), by name in character
// code order.
QList<ChatUser> eligibleColleagues(const QList<ChatUser> &contacts, qint64 me, const QString &search);
// The task sheet's assignees: contacts that are neither bots nor guests (the
// user included), by name in character code order.
QList<ChatUser> taskAssignees(const QList<ChatUser> &contacts);

// The label of a lead status ("new", "approved", "archived"); the status itself otherwise.
QString leadStatusLabel(const QString &status);
// The statuses a lead moves between, in the order the sheet offers them.
inline const QStringList &leadStatuses() {
    static const QStringList all{QStringLiteral("new"), QStringLiteral("approved"), QStringLiteral("archived")};
    return all;
}
// A conversation id of a history item: an integer, a number cut to an integer,
// or decimal text; 0 for anything else.
qint64 historyConversationId(const Json &value);
// The profile's Origin value: "Website chat" for an empty or "website" kind,
// else the label of the kind ("supplier" and "client" read as their portals).
QString siteOriginLabel(const QString &externalKind);

// A due date as sent: year in full, month and day in two digits ("2026-03-05").
QString siteDueText(const QDate &day);
// Whether a trimmed address has the form something@something.something
// (no blanks, exactly one "@", a dot after it with text on both sides).
bool isTranscriptAddress(const QString &address);

} // namespace zelto
