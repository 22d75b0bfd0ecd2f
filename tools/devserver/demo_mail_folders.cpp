// The demo mailbox's tag folders and scheduled sends: seeded per mailbox,
// changed by the client for as long as the devserver runs.

#include "tools/devserver/demo_mailbox.h"

#include "framework/clock.h"

#include <algorithm>
#include <set>

namespace devserver {

namespace {

using Json = DemoMailbox::Json;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// The parent is the path without its last part, and depth counts from the folders directly under
// INBOX: "INBOX.Clientes" has 0, "INBOX.Clientes.VIP" has 1. The caller passes both, so they must
// be kept in step with the path.
Json demoTag(const char *path, const char *name, const char *color, const char *parent, int depth) {
    return Json{{"path", path}, {"name", name}, {"color", color}, {"parent", parent}, {"delimiter", "."}, {"depth", depth}};
}

// The send time is stored as milliseconds since the epoch, the unit folderAnswer() passes as the
// current time.
Json demoSend(const char *id, const QString &to, const char *subject, const char *preview, const QDateTime &at, int attachments) {
    return Json{{"id", id},
                {"to", to.toStdString()},
                {"subject", subject},
                {"preview", preview},
                {"fireAt", at.toMSecsSinceEpoch()},
                {"attachCount", attachments}};
}

QString demoText(const Json &record, const char *key) { return QString::fromStdString(record.value(key, std::string())); }

} // namespace

void DemoMailbox::seedFolders(Box &b, const QDateTime &now) {
    b.tags.set(Json::array({demoTag("INBOX.Archive", "Archive", "#5f6368", "INBOX", 0),
                            demoTag("INBOX.Clientes", "Clientes", "#1a73e8", "INBOX", 0),
                            demoTag("INBOX.Clientes.VIP", "VIP", "#d93025", "INBOX.Clientes", 1),
                            demoTag("INBOX.Projetos", "Projetos", "#188038", "INBOX", 0)}));
    // Starting from tomorrow at 8:00 keeps the seeded sends in the future whatever the hour is
    // now. The second falls three days from today at 10:00 (1 + 2 days, 8 + 2 hours), the third
    // six days from today at 9:00.
    const QDateTime tomorrow8(now.date().addDays(1), QTime(8, 0));
    b.scheduled.set({demoSend("s1", QStringLiteral("daniel.park@zelto.test"), "Weekly report",
                              "Here is the weekly report with the numbers of the team.", tomorrow8, 0),
                     demoSend("s2", QStringLiteral("mariana.costa@cliente.com.br"), "Lembrete: assinatura do contrato",
                              "Olá Mariana, só lembrando da assinatura na sexta.", tomorrow8.addDays(2).addSecs(2 * 3600), 1),
                     demoSend("s3", QStringLiteral("kenji.watanabe@zelto.test"), "Happy birthday!", "",
                              tomorrow8.addDays(5).addSecs(3600), 0)});
}

std::optional<FakeResponse> DemoMailbox::folderAnswer(const QString &path, const RecordedRequest &request) {
    const bool get = request.method == QLatin1String("GET");
    const bool post = request.method == QLatin1String("POST");
    // A missing body or one that is not an object is treated as an empty object, so the handlers
    // below get an object in every case.
    const Json body = request.json && request.json->is_object() ? *request.json : Json::object();
    if (get && path == QLatin1String("folders")) return FakeResponse::json(folders());
    if (post && (path == QLatin1String("folders") || path.startsWith(QLatin1String("folders/")))) {
        // The tag list makes the change first and reports which paths it renamed and removed; the
        // mails are then brought in line. Folder names are compared whole, so mails in
        // "INBOX.Clientes.VIP" move with "INBOX.Clientes" only if the report has a pair for the
        // subfolder too.
        auto change = box().tags.post(path, body);
        if (!change) return std::nullopt;
        // The mails follow their folder: renamed or moved with it, removed with it.
        for (const auto &[from, to] : change->renamed)
            for (Message &m : box().messages)
                if (m.folder == from) m.folder = to;
        // Removal runs after the renames, so these paths are compared with the folder names the
        // mails have by then. The mails are deleted, not moved to another folder.
        const std::set<QString> gone(change->removed.begin(), change->removed.end());
        std::erase_if(box().messages, [&gone](const Message &m) { return gone.count(m.folder) > 0; });
        return change->reply;
    }
    if (get && path == QLatin1String("scheduled")) return box().scheduled.list();
    if (post && path.startsWith(QLatin1String("scheduled/"))) {
        std::optional<Json> sent;
        // Microseconds divided by 1000 give milliseconds, matching the stored send times. A record
        // left in sent means a mail went out and needs its copy in the Sent folder.
        auto reply = box().scheduled.post(path, body, framework::Clock::I().wallMicros() / 1000, &sent);
        if (reply && sent) {
            Message m;
            // Taking the number and advancing the counter in one step keeps the next new mail from
            // getting the same uid.
            m.uid = box().nextUid++;
            m.folder = QStringLiteral("INBOX.Sent");
            // The prefix and the record's id make the thread key, so the send "s1" gets
            // "sched-s1".
            m.threadKey = QStringLiteral("sched-") + demoText(*sent, "id");
            m.subject = demoText(*sent, "subject");
            m.fromName = box().name;
            m.fromAddr = box().email;
            setRecipients(m, demoText(*sent, "to"));
            // The copy is dated at the moment of this request, not at the time the send was
            // planned for.
            m.date = framework::Clock::I().wallNow();
            // The seeded records hold a preview and no full body, so the preview serves as the
            // text of the mail.
            m.text = demoText(*sent, "preview");
            box().messages.push_back(std::move(m));
        }
        return reply;
    }
    return std::nullopt;
}

} // namespace devserver
