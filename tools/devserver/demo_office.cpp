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

// Every office text the client shows, in the three languages of the demo.
struct OfficeText {
    const char *key, *pt, *ja, *en;
};
const OfficeText kOfficeTexts[] = {
    {"ov3_load_title", "Abrindo o escritório…", "オフィスを準備しています…", "Opening the office…"},
    {"ov3_phrases", "Acendendo as luzes|Ligando os monitores|Chamando os agentes",
     "照明をつけています|モニターを起動しています|エージェントを呼んでいます",
     "Switching on the lights|Waking the monitors|Calling the agents"},
    {"ov3_app_forbidden", "Você não tem acesso ao escritório.", "オフィスへのアクセス権がありません。",
     "You have no access to the office."},
    {"ov3_app_offline", "O escritório está fora do ar. Tentando de novo…", "オフィスに接続できません。再試行しています…",
     "The office is offline. Trying again…"},
    {"ov3_app_retry", "Tentar agora", "今すぐ再試行", "Try now"},
    {"ov3_map_changed", "O mapa do escritório mudou", "オフィスのマップが更新されました", "The office map changed"},
    {"ov3_map_new_rooms", "Novas salas: {n}", "新しい部屋: {n}", "New rooms: {n}"},
    {"feed_start", "{name} começou {what}", "{name}が{what}を開始", "{name} started {what}"},
    {"feed_event", "{name}: {what}", "{name}: {what}", "{name}: {what}"},
    {"feed_arrive", "{name} chegou", "{name}が到着", "{name} arrived"},
    {"feed_leave", "{name} saiu", "{name}が退出", "{name} left"},
    {"feed_fab_start", "{name} começou {p}", "{name}が{p}を開始", "{name} started {p}"},
    {"work_report", "um relatório", "レポート", "a report"},
    {"work_ocr", "a leitura de documentos", "書類の読み取り", "reading documents"},
    {"work_task", "uma tarefa", "タスク", "a task"},
    {"st_recent", "há {min} min", "{min}分前", "{min} min ago"},
    {"room_department", "Departamento", "部署", "Department"},
    {"room_clients", "Clientes", "顧客", "Clients"},
    {"room_fab", "Fábrica", "工場", "Factory"},
    {"ov3_room_builds", "Sala de builds", "ビルドルーム", "Build room"},
    {"ov3_upper_lobby", "Saguão do {f}º andar", "{f}階ロビー", "Floor {f} lobby"},
    {"ov3_upper_corridor", "Corredor do {f}º andar", "{f}階廊下", "Floor {f} corridor"},
    {"room_lobby", "Recepção", "受付", "Reception"},
    {"room_hub", "Central", "ハブ", "Hub"},
    {"room_cafe", "Café", "カフェ", "Café"},
    {"room_dining", "Refeitório", "食堂", "Dining room"},
    {"room_server", "Servidores", "サーバー室", "Server room"},
    {"room_cascade", "Cascata", "カスケード", "Cascade"},
    {"room_cron", "Agendador", "スケジューラー", "Scheduler"},
    {"room_corridor1", "Corredor", "廊下", "Corridor"},
    {"room_corridor2", "Corredor", "廊下", "Corridor"},
    {"room_exit", "Saída", "出口", "Exit"},
    {"room_fabentry", "Entrada da fábrica", "工場入口", "Factory entrance"},
    {"room_fabrest", "Descanso da fábrica", "工場休憩室", "Factory rest room"},
    {"room_saaslobby", "Produtos", "プロダクト", "Products"},
    {"room_tivra", "Tivra", "ティヴラ", "Tivra"},
    {"room_f2c1", "Corredor do 2º andar", "2階廊下", "Floor 2 corridor"},
    {"room_f2c2", "Corredor do 2º andar", "2階廊下", "Floor 2 corridor"},
};

// The map revision moves on every `officeRevMinutes` minutes (0: never), so
// the client rebuilds its world; odd revisions rename a room.
int officeRevMinutes = 0;

QString officeMapRev() {
    static const framework::TimePoint started = framework::Clock::I().now();
    if (officeRevMinutes <= 0) return QStringLiteral("m1");
    const auto minutes = std::chrono::duration_cast<std::chrono::minutes>(framework::Clock::I().now() - started).count();
    return QStringLiteral("m%1").arg(1 + minutes / officeRevMinutes);
}

const QString kOfficeArtRev = QStringLiteral("a1");

// The "access" call: allowed, and the office's texts in the caller's language.
Json officeAccess(const QString &lang) {
    Json copy = Json::object();
    for (const OfficeText &t : kOfficeTexts)
        copy[t.key] = lang == QLatin1String("jp") ? t.ja : lang == QLatin1String("pt") ? t.pt : t.en;
    return Json{{"ok", true}, {"allowed", true}, {"copy", copy}};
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

Json officeLayoutDoc() {
    const Json doc = officeFixture("demo_layout.json");
    return doc.is_object() && doc.contains("layout") ? doc["layout"] : Json::object();
}

// The "v3" call: the manifest with the map and art revisions, and the games.
Json officeV3() {
    return Json{{"ok", true},
                {"view", "full"},
                {"manifest", {{"map_rev", officeMapRev().toStdString()}, {"art_rev", kOfficeArtRev.toStdString()}}},
                {"games", {{"games", Json::array()}}}};
}

// The "mapa" document of a revision: the upper floors and products of the
// demo layout. Another revision than the current one answers the current.
Json officeMapa() {
    const Json layout = officeLayoutDoc();
    const QString rev = officeMapRev();
    Json floors = layout.value("upper", Json::array());
    if (rev.mid(1).toInt() % 2 == 0)
        for (Json &floor : floors)
            for (Json &room : floor["rooms"])
                if (room.value("key", "") == "game:quiz") room["name"] = "Quiz night";
    return Json{{"ok", true}, {"rev", rev.toStdString()}, {"floors", floors},
                {"products", layout.value("saasProducts", Json::array())}};
}

// The "arte" document: no looks of its own, so every character keeps the
// look its seed gives.
Json officeArte() {
    return Json{{"ok", true}, {"rev", kOfficeArtRev.toStdString()}, {"agents", Json::object()}, {"uid_key", Json::object()}};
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

static const QCommandLineOption &officeRevOption() {
    static const QCommandLineOption o(QStringLiteral("office-rebuild-every"),
                                      QStringLiteral("Raise the office's map revision every this many minutes."),
                                      QStringLiteral("minutes"), QStringLiteral("0"));
    return o;
}

void DemoOffice::setRebuildEvery(int minutes) { officeRevMinutes = minutes; }

void DemoOffice::addOptions(QCommandLineParser &cli) {
    cli.addOption(officeForbiddenOption());
    cli.addOption(officeRevOption());
    cli.addOption(officeMailTicketOption());
}

bool DemoOffice::applyOptions(const QCommandLineParser &cli) {
    setForbidden(cli.isSet(officeForbiddenOption()));
    bool minutesOk = false;
    const int minutes = cli.value(officeRevOption()).toInt(&minutesOk);
    if (!minutesOk || minutes < 0) {
        std::fprintf(stderr, "zelto_devserver: --office-rebuild-every takes a number of minutes\n");
        return false;
    }
    setRebuildEvery(minutes);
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
        if (call == QLatin1String("access")) return FakeResponse::json(officeAccess(lang));
        if (call == QLatin1String("v3")) return FakeResponse::json(officeV3());
        if (call == QLatin1String("ctl")) return FakeResponse::json(Json{{"ok", true}, {"actions", Json::array()}});
        if (call == QLatin1String("mapa")) return FakeResponse::json(officeMapa());
        if (call == QLatin1String("arte")) return FakeResponse::json(officeArte());
        if (call == QLatin1String("push")) return FakeResponse::json(Json{{"ok", true}, {"prefs", Json::object()}});
        return officeRefusal(400, "unknown_call", "Which call?");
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
