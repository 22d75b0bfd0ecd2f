#pragma once
// The demo back office's live office and mail sign-on: "office_v3.php"
// (GET by `call`: "access" allowing the office with its texts in the
// caller's language, "v3" the manifest of the map and art revisions, "ctl"
// the control catalogue, "mapa" and "arte" the documents by revision,
// "layout" the demo office's map, "live" and "world" its people and factory,
// which move on every few polls, and with the manifest of "v3" the office
// feed: tasks, builds, reception, sale flashes and who is in which room,
// moving on at every poll; POST accepted; every call refused with 403 when
// the office is switched off) and "zelto_mail.php" with the action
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
    // (minutes, 0 for never), --office-stale and --mail-ticket (ticket,
    // message or none);
    // applying them is false (and says why on stderr) for a value it does not
    // know. They hold process-wide.
    static void addOptions(QCommandLineParser &cli);
    static bool applyOptions(const QCommandLineParser &cli);
    static void setForbidden(bool forbidden);
    static void setRebuildEvery(int minutes);
    static void setMailTicket(MailTicket kind);
    // With it the feed's occupancy is ten minutes old at every poll, so the
    // office hides the people it places.
    static void setStale(bool stale);

    // The "v3" document of the feed's `poll`-th answer (from 0): everything
    // but the times follows from the poll number alone, polls counting 5 s
    // apart from `epochSecs`; "at" is `nowSecs` (Unix seconds), or ten
    // minutes earlier when stale.
    static nlohmann::ordered_json v3Document(int poll, qint64 epochSecs, qint64 nowSecs);

    void setToken(const QString &token) { token_ = token; }
    // The answer for the office and mail-ticket paths; none for the others.
    std::optional<FakeResponse> answer(const RecordedRequest &request) const;

private:
    bool authorized(const RecordedRequest &request) const;
    QString token_;
};

} // namespace devserver
