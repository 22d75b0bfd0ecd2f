// The demo mailbox's outgoing mail: a saved draft is a message of Drafts (the
// list shows it, the composer opens it again), a sent mail goes into Sent and
// takes its draft away, a scheduled one joins the scheduled list.

#include "tools/devserver/demo_mailbox.h"

#include "framework/clock.h"

#include <algorithm>

namespace devserver {

namespace {

using Json = DemoMailbox::Json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

const QString kOutDrafts = QStringLiteral("INBOX.Drafts");
const QString kOutSent = QStringLiteral("INBOX.Sent");

// The period lives in a function's static, so one setting holds for the whole process: 0 turns the
// failures off, n makes each n-th send fail.
int &flakyMailSends() {
    static int every = 0;
    return every;
}

// A missing key and a value that is not a string both give an empty text, so the callers below
// need no check of their own.
QString jsonText(const Json &body, const char *key) {
    const auto it = body.find(key);
    return it != body.end() && it->is_string() ? QString::fromStdString(it->get<std::string>()) : QString();
}

} // namespace

// A negative period is stored as 0, which means off.
void setFlakyMailSends(int n) { flakyMailSends() = std::max(0, n); }

// outgoing_ decides on the request and words the reply; what it accepts is then mirrored into the
// mailbox's messages, so that the lists show the draft or the sent mail at once. Other methods and
// paths return nothing, and the caller goes on to its next handler.
std::optional<FakeResponse> DemoMailbox::outgoingAnswer(const QString &path, const RecordedRequest &request) {
    if (request.method != QLatin1String("POST") ||
        (path != QLatin1String("draft") && path != QLatin1String("send") && path != QLatin1String("schedule")))
        return std::nullopt;
    Box &b = box();
    const QDateTime now = framework::Clock::I().wallNow();
    // A read-only mailbox refuses before anything else: such a send is no
    // try of the flaky count.
    if (b.readOnly) return outgoing_.answer(path, request, true, b.scheduled, now.toMSecsSinceEpoch());
    // With a period of 3, the sends 3, 6 and 9 get the 503. The count moves only while the period
    // is above 0, because the earlier conditions end the expression first.
    if (path == QLatin1String("send") && flakyMailSends() > 0 && ++sends_ % flakyMailSends() == 0)
        return FakeResponse::json(Json{{"ok", false}, {"error", "send_failed"},
                                       {"message", "The mail server did not take the message just now."}}, 503);
    // A new draft takes the mailbox's next uid, so that it never shares one
    // with another of the mailbox's messages.
    std::optional<RecordedRequest> numbered;
    if (path == QLatin1String("draft") && request.json && request.json->is_object() &&
        !request.json->value("draftUid", Json()).is_number_integer()) {
        // The request is const, so the number goes into a copy. A draft saved again brings its own
        // draftUid and keeps it.
        numbered = request;
        (*numbered->json)["draftUid"] = b.nextUid++;
    }
    const RecordedRequest &asked = numbered ? *numbered : request;
    std::optional<FakeResponse> reply = outgoing_.answer(path, asked, false, b.scheduled, now.toMSecsSinceEpoch());
    // After a refusal the messages stay untouched; a uid taken above is then skipped, which leaves
    // a gap but no duplicate.
    if (!reply || reply->status >= 300) return reply;
    const auto dropDraft = [&b](qint64 uid) {
        std::erase_if(b.messages, [uid](const Message &m) { return m.folder == kOutDrafts && m.uid == uid; });
    };
    if (path == QLatin1String("draft")) {
        const Json body = asked.json && asked.json->is_object() ? *asked.json : Json::object();
        const Json answer = Json::parse(reply->body.toStdString(), nullptr, false);
        const qint64 uid = answer.value("draftUid", qint64(0));
        auto it = std::find_if(b.messages.begin(), b.messages.end(),
                               [uid](const Message &m) { return m.folder == kOutDrafts && m.uid == uid; });
        // An unknown uid makes a new message in Drafts; a known one is overwritten below, so
        // saving a draft twice does not list it twice.
        if (it == b.messages.end()) {
            Message fresh;
            fresh.uid = uid;
            fresh.folder = kOutDrafts;
            fresh.fromName = b.name;
            fresh.fromAddr = b.email;
            b.messages.push_back(fresh);
            // push_back may invalidate the iterator, so it is taken again before the fields are
            // written through it.
            it = b.messages.end() - 1;
            // A client may bring a uid beyond the counter: with nextUid at 400, a draft 900 moves
            // it to 901.
            b.nextUid = std::max(b.nextUid, uid + 1);
        }
        it->subject = jsonText(body, "subject");
        setRecipients(*it, jsonText(body, "to"));
        it->text = jsonText(body, "body");
        it->html = jsonText(body, "bodyHtml");
        it->threadKey = QStringLiteral("draft-%1").arg(uid);
        it->date = now;
        it->unread = false;
        return reply;
    }
    if (path == QLatin1String("send")) {
        // This relies on outgoing_ having appended the accepted mail as its last one.
        const testing_support::FakeSentMail &mail = outgoing_.sent().back();
        const auto field = [&mail](const char *name) {
            const auto f = mail.fields.find(QString::fromLatin1(name));
            return f == mail.fields.end() ? QString() : f->second;
        };
        if (!field("draftUid").isEmpty()) dropDraft(field("draftUid").toLongLong());
        Message sent;
        sent.uid = b.nextUid++;
        sent.folder = kOutSent;
        sent.subject = field("subject");
        sent.fromName = b.name;
        sent.fromAddr = b.email;
        setRecipients(sent, field("to"));
        sent.text = field("body");
        sent.html = field("bodyHtml");
        sent.threadKey = QStringLiteral("sent-%1").arg(sent.uid);
        sent.date = now;
        b.messages.push_back(sent);
        return reply;
    }
    // Here the path can only be schedule. outgoing_ was given b.scheduled, so what is left to do
    // is to take the draft away.
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    if (const Json uid = body.value("draftUid", Json()); uid.is_number_integer()) dropDraft(uid.get<qint64>());
    return reply;
}

} // namespace devserver
