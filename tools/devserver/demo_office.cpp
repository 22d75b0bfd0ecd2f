#include "tools/devserver/demo_office.h"

#include "framework/clock.h"
#include "testing/build_paths.h"

#include <QFile>
#include <QRandomGenerator>

#include <cstdio>

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;

bool officeForbidden = false;
DemoOffice::MailTicket officeMailTicket = DemoOffice::MailTicket::Ticket;

FakeResponse officeRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

Json officeState(const QString &lang) {
    const bool ja = lang == QLatin1String("jp");
    const bool pt = lang == QLatin1String("pt");
    return Json{{"ok", true},
                {"office", ja ? "大阪オフィス" : pt ? "Escritório de Osaka" : "Osaka office"},
                {"agents",
                 {{{"id", "agent-quotes"}, {"name", "Quote agent"}, {"room", "sales"}, {"state", "working"}},
                  {{"id", "agent-reports"}, {"name", "Report agent"}, {"room", "back office"}, {"state", "idle"}}}},
                {"people", {{{"id", 2}, {"name", "Aiko Tanaka"}, {"room", "sales"}}}},
                {"screen_lang", lang.toStdString()}};
}

Json officeFixture(const char *name) {
    QFile file(testing_support::fixturePath(QStringLiteral("office/") + QString::fromLatin1(name)));
    if (!file.open(QIODevice::ReadOnly))
        return Json::object();
    return Json::parse(file.readAll().toStdString(), nullptr, false);
}

// How many "live" polls the demo office has answered: its state moves on by
// one stage every three polls, round a cycle of five.
int officePolls = 0;

int officeStage() { return (officePolls / 3) % 5; }

std::string backOfficeNow() {
    const QDateTime now = framework::Clock::I().wallNow().toUTC().addSecs(9 * 3600);
    return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toStdString();
}

// The "live" call: the fixture's agents and people, and at each stage one
// more happening: someone arrives, an agent starts a report, two agents talk.
Json officeLive(int stage) {
    Json live = officeFixture("demo_live.json");
    if (!live.is_object())
        return Json{{"ok", false}};
    const std::string at = backOfficeNow();
    if (stage >= 1)
        for (Json &p : live["people"])
            if (p.value("id", 0) == 4)
                p["present"] = true;
    if (stage >= 2) {
        live["working"].push_back(Json{{"agent_uid", 101}, {"kind", "report"}, {"key", "report-demo"}, {"room", "Design"}});
        live["events"].push_back(Json{{"agent_uid", 101}, {"event_key", "ev-demo-" + std::to_string(officePolls / 3)},
                                      {"created_at", at}, {"action", "report"}});
    }
    if (stage >= 3)
        live["conversations"].push_back(Json{{"a", 103}, {"b", 104}, {"key", "demo-" + std::to_string(officePolls / 15)},
                                             {"created_at", at}});
    live["ok"] = true;
    return live;
}

// The "world" call: the factory, whose second-shift worker clocks in at the
// last stage.
Json officeWorld(int stage) {
    Json world = officeFixture("demo_world.json");
    if (!world.is_object())
        return Json{{"ok", false}};
    if (stage >= 4)
        world["factory"]["workers"].push_back(
            Json{{"uid", 204}, {"name", "Sora Kudo"}, {"process", "furo"}, {"ticket", {{"id", 9}}}, {"color", "#3a7bd5"}});
    world["ok"] = true;
    return world;
}

// The "layout" call: the office's texts ("copy") and its map ("layout"), kept
// as a fixture the office tests read too.
FakeResponse officeLayout() {
    QFile file(testing_support::fixturePath(QStringLiteral("office/demo_layout.json")));
    if (!file.open(QIODevice::ReadOnly))
        return officeRefusal(500, "no_layout", "The demo office layout is missing.");
    return FakeResponse::text(file.readAll(), 200, "application/json");
}

} // namespace

void DemoOffice::setForbidden(bool f) { officeForbidden = f; }
void DemoOffice::setMailTicket(MailTicket kind) { officeMailTicket = kind; }

static const QCommandLineOption &officeForbiddenOption() {
    static const QCommandLineOption o(QStringLiteral("office-forbidden"), QStringLiteral("Refuse the live office with 403."));
    return o;
}

static const QCommandLineOption &officeMailTicketOption() {
    static const QCommandLineOption o(QStringLiteral("mail-ticket"),
                                      QStringLiteral("What the mail sign-on answers: ticket, message or none."),
                                      QStringLiteral("kind"), QStringLiteral("ticket"));
    return o;
}

void DemoOffice::addOptions(QCommandLineParser &cli) {
    cli.addOption(officeForbiddenOption());
    cli.addOption(officeMailTicketOption());
}

bool DemoOffice::applyOptions(const QCommandLineParser &cli) {
    setForbidden(cli.isSet(officeForbiddenOption()));
    const QString word = cli.value(officeMailTicketOption());
    if (word == QLatin1String("ticket")) setMailTicket(MailTicket::Ticket);
    else if (word == QLatin1String("message")) setMailTicket(MailTicket::MessageOnly);
    else if (word == QLatin1String("none")) setMailTicket(MailTicket::Neither);
    else {
        std::fprintf(stderr, "zelto_devserver: --mail-ticket takes ticket, message or none\n");
        return false;
    }
    return true;
}

bool DemoOffice::authorized(const RecordedRequest &request) const {
    return !token_.isEmpty() && request.header("Authorization") == "Bearer " + token_.toUtf8();
}

std::optional<FakeResponse> DemoOffice::answer(const RecordedRequest &request) const {
    const bool office = request.path.endsWith(QLatin1String("/api/mobile/revave/v1/office_v3.php"));
    const bool mail = request.path.endsWith(QLatin1String("/api/mobile/zelto_mail.php"));
    if (!office && !mail) return std::nullopt;
    if (!authorized(request)) return officeRefusal(401, "unauthorized", "Sign in first.");
    if (office) {
        if (officeForbidden) return officeRefusal(403, "forbidden", "The office is not open to this account.");
        const QString lang = request.queryValue(QStringLiteral("screen_lang"));
        if (request.method == QLatin1String("POST"))
            return FakeResponse::json(Json{{"ok", true}, {"call", request.queryValue(QStringLiteral("call")).toStdString()}});
        const QString call = request.queryValue(QStringLiteral("call"));
        if (call == QLatin1String("layout"))
            return officeLayout();
        if (call == QLatin1String("live")) {
            const Json live = officeLive(officeStage());
            ++officePolls;
            return FakeResponse::json(live);
        }
        if (call == QLatin1String("world"))
            return FakeResponse::json(officeWorld(officeStage()));
        return FakeResponse::json(officeState(lang));
    }
    const std::string action = request.json ? request.json->value("action", std::string()) : std::string();
    if (request.method != QLatin1String("POST") || action != "webmail_ticket")
        return officeRefusal(400, "unknown_action", "Which action?");
    switch (officeMailTicket) {
    case MailTicket::Ticket:
        return FakeResponse::json(
            Json{{"ok", true}, {"ott", "demo-ott-" + QString::number(QRandomGenerator::system()->generate64(), 16).toStdString()}});
    case MailTicket::MessageOnly:
        return FakeResponse::json(Json{{"ok", false}, {"message", "Mail is not enabled for this account."}});
    case MailTicket::Neither:
        break;
    }
    return FakeResponse::json(Json{{"ok", false}});
}

} // namespace devserver
