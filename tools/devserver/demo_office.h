#pragma once
// The demo back office's live office and mail sign-on: "office_v3.php"
// (GET by `call`: "access" allowing the office with its texts in the
// caller's language, "v3" the manifest of the map and art revisions, "ctl"
// the control catalogue, "mapa" and "arte" the documents by revision,
// "layout" the demo office's map, "live" and "world" its people and factory,
// which move on every few polls; POST accepted; every call refused with 403
// when the office is switched off) and "zelto_mail.php" with the action
// "webmail_ticket", answering a ticket, only a message, or neither.

#include "testing/fake_server.h"

#include <QCommandLineParser>

#include <optional>

namespace devserver {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

class DemoOffice {
public:
    enum class MailTicket { Ticket, MessageOnly, Neither };

    // The program's switches --office-forbidden, --office-rebuild-every
    // (minutes, 0 for never) and --mail-ticket (ticket, message or none);
    // applying them is false (and says why on stderr) for a value it does not
    // know. They hold process-wide.
    static void addOptions(QCommandLineParser &cli);
    static bool applyOptions(const QCommandLineParser &cli);
    static void setForbidden(bool forbidden);
    static void setRebuildEvery(int minutes);
    static void setMailTicket(MailTicket kind);

    void setToken(const QString &token) { token_ = token; }
    // The answer for the office and mail-ticket paths; none for the others.
    std::optional<FakeResponse> answer(const RecordedRequest &request) const;

private:
    bool authorized(const RecordedRequest &request) const;
    QString token_;
};

} // namespace devserver
