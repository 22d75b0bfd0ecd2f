/*
 * Decides what the user sees and may do in conversations with outside visitors, and sends the
 * visitor actions. Requests go through siteRequest, which turns a refused answer into an
 * ApiException whose text siteErrorText can then extract. The other functions read loosely typed
 * JSON with defaults, filter and sort contacts, or build labels in the current language. Those
 * that depend on the signed-in user ask Session again on each call.
 */
#include "zelto/core/visitor_flow.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/session.h"
#include "zelto/l10n/tr.h"

#include "framework/task.h"

#include <QRegularExpression>

#include <algorithm>

namespace zelto {

using json_fields::at;

QString externalKindLabel(const QString &kind) {
    if (kind == u"supplier_portal") return tr("Portal do fornecedor", "仕入先ポータル", "Supplier portal");
    if (kind == u"client_portal") return tr("Portal do cliente", "顧客ポータル", "Client portal");
    if (kind == u"dx_client") return tr("Cliente DX", "DX顧客", "DX client");
    if (kind == u"site") return tr("Site", "サイト", "Website");
    return tr("Portal", "ポータル", "Portal");
}

// An external assignee of 1 or more outranks the assigned user. Without a signed-in user me is -1,
// and without an assignee the other side is 0, so two missing values do not compare equal.
bool canLeaveExternal(const Conversation &c) {
    if (!c.hasHandoffGroup() || !c.isParticipant) return false;
    const auto &user = Session::I().user();
    const qint64 me = user ? user->id : -1;
    const qint64 external = c.externalAssigneeId();
    const qint64 assignee = external >= 1 ? external : c.assignedUserId.value_or(0);
    return me != assignee;
}

bool isSiteOpen(const Conversation &c) { return c.siteStatus.isEmpty() || c.siteStatus == u"open"; }

qint64 signedInUserId() {
    const auto &user = Session::I().user();
    return user && user->id > 0 ? user->id : 0;
}

QString langName(const QString &code) {
    if (code == u"ja") return tr("japonês", "日本語", "Japanese");
    if (code == u"en") return tr("inglês", "英語", "English");
    if (code == u"pt") return tr("português", "ポルトガル語", "Portuguese");
    return code;
}

QString siteErrorText(std::exception_ptr error) {
    // rethrow_exception needs a pointer that is not null, so a null one is answered before the
    // try.
    if (!error) return QStringLiteral("null");
    try {
        // Rethrowing gives the stored exception its type back, so the handlers can tell an
        // ApiException from the rest.
        std::rethrow_exception(error);
    } catch (const ApiException &e) {
        const QString message = asStr(at(e.body, "message"));
        return message.isEmpty() ? e.message : message;
    } catch (...) {
        return framework::describeError(std::current_exception());
    }
}

QCoro::Task<Json> siteRequest(QString action, Json fields) {
    auto call = ChatController::I().siteFlow(std::move(action), std::move(fields));
    Json reply = co_await std::move(call);
    if (answerRefused(reply)) {
        const QString message = asStr(at(reply, "message"));
        // The HTTP call itself succeeded, hence the status 200. The text is the reply's "message"
        // or else its "error", and the whole reply goes along for callers that need more of it.
        throw ApiException(200, message.isEmpty() ? asStr(at(reply, "error")) : message, reply);
    }
    co_return reply;
}

SiteMenuFacts SiteMenuFacts::of(const Json &answer) {
    SiteMenuFacts facts;
    facts.createTask = asBool(at(asMap(at(answer, "permissions")), "create_task"), true);
    facts.crmKind = asStr(at(asMap(at(answer, "profile")), "crm_kind"));
    return facts;
}

namespace {

// The comparison ignores the locale and the case rules of a language: "Zoe" comes before "adam".
bool byName(const ChatUser &a, const ChatUser &b) { return a.name < b.name; }  // character codes

} // namespace

QList<ChatUser> eligibleColleagues(const QList<ChatUser> &contacts, qint64 me, const QString &search) {
    const QString wanted = search.toLower();
    QList<ChatUser> out;
    for (const ChatUser &u : contacts)
        if (!u.isBot && !u.isGuest && u.id != me && (wanted.isEmpty() || u.name.toLower().contains(wanted))) out << u;
    // The stable sort keeps contacts of the same name in the order the list had them.
    std::stable_sort(out.begin(), out.end(), byName);
    return out;
}

QList<ChatUser> taskAssignees(const QList<ChatUser> &contacts) {
    QList<ChatUser> out;
    for (const ChatUser &u : contacts)
        if (!u.isBot && !u.isGuest) out << u;
    std::stable_sort(out.begin(), out.end(), byName);
    return out;
}

QString leadStatusLabel(const QString &status) {
    if (status == u"new") return tr("Novo", "新規", "New");
    if (status == u"approved") return tr("Aprovado", "承認済み", "Approved");
    if (status == u"archived") return tr("Arquivado", "アーカイブ", "Archived");
    return status;
}

// Text is trimmed and must then be a whole decimal number: " 42 " gives 42, while "42a" and "4.2"
// give 0.
qint64 historyConversationId(const Json &value) {
    if (value.is_number_integer() || value.is_number_unsigned() || value.is_number_float()) return asInt(value);
    if (!value.is_string()) return 0;
    bool ok = false;
    const qint64 id = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok, 10);
    return ok ? id : 0;
}

QString siteOriginLabel(const QString &kind) {
    if (kind.isEmpty() || kind == u"website") return tr("Chat do site", "サイトチャット", "Website chat");
    // externalKindLabel knows the portals by their longer names; passed on unchanged, the short
    // kinds would read as the plain "Portal".
    if (kind == u"supplier") return externalKindLabel(QStringLiteral("supplier_portal"));
    if (kind == u"client") return externalKindLabel(QStringLiteral("client_portal"));
    return externalKindLabel(kind);
}

QString siteDueText(const QDate &day) {
    return QStringLiteral("%1-%2-%3")
        .arg(day.year())
        .arg(day.month(), 2, 10, QLatin1Char('0'))
        .arg(day.day(), 2, 10, QLatin1Char('0'));
}

bool isTranscriptAddress(const QString &address) {
    static const QRegularExpression pattern(QStringLiteral("\\A[^@\\s]+@[^@\\s]+\\.[^@\\s]+\\z"),
                                            QRegularExpression::UseUnicodePropertiesOption);
    return pattern.match(address).hasMatch();
}

} // namespace zelto
