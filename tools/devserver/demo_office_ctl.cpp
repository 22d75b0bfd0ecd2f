/*
 * Answers the "ctl" and "push" calls of the demo office from state kept in this process. A posted
 * "ctl" request is checked, numbered and put in openRequests() with its code; a later confirm
 * finds it by id, compares the code and removes it, answering "dry_run" without running anything.
 * "push" serves or replaces one preferences document. reset() puts back the requests, their count
 * and the preferences, but leaves the two switches as they are.
 */
#include "tools/devserver/demo_office_ctl.h"

#include <algorithm>
#include <map>
#include <string>

namespace devserver {

namespace {

using Json = DemoOfficeCtl::Json;
using testing_support::FakeResponse;

bool ctlViewOnly = false;
bool pushBlocked = false;
// The id and the code of a request both follow from this count, so the same sequence of requests
// after a reset() gets the same codes.
int ctlRequests = 0;

struct OpenRequest {
    std::string code;
    std::string action;
};
std::map<std::string, OpenRequest> &openRequests() {
    static std::map<std::string, OpenRequest> open;
    return open;
}

const Json kPushTypes = Json::array({"sale", "task_fail", "build_fail", "reception"});
// Names the two types that defaultPrefs() switches on, so a change to one belongs in the other
// too.
const Json kPushDefaults = {{"sale", true}, {"task_fail", true}};

Json defaultPrefs() {
    return Json{{"enabled", true},
                {"types", {{"sale", true}, {"task_fail", true}, {"build_fail", false}, {"reception", false}}},
                {"quiet", {{"on", true}, {"from", 22}, {"to", 7}}}};
}

Json &storedPrefs() {
    static Json prefs = defaultPrefs();
    return prefs;
}

Json pushDocument() {
    if (pushBlocked)
        return Json{{"ok", true}, {"blocked", true}};
    return Json{{"ok", true}, {"prefs", storedPrefs()}, {"types", kPushTypes}, {"defaults", kPushDefaults}};
}

// Keeps the codes within 100000 to 999999, hence six digits: n = 0 gives 104242 and n = 1 gives
// 112161, while at n = 114 the sum 907008 wraps to 7008 and gives 107008.
std::string codeFor(int n) { return std::to_string(100000 + (n * 7919 + 4242) % 900000); }

const char *const kActions[] = {"view", "priority", "skip", "pause", "defer", "resume", "slots"};

FakeResponse ctlPost(const Json &body) {
    const std::string op = body.value("op", "");
    if (op == "request") {
        if (ctlViewOnly)
            return FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}});
        const std::string action = body.value("action", "");
        if (std::find(std::begin(kActions), std::end(kActions), action) == std::end(kActions))
            return FakeResponse::json(Json{{"ok", false}, {"error", "action"}});
        const std::string task = body.contains("task") && body["task"].is_string() ? body["task"].get<std::string>() : "";
        if (action != "slots" && task.empty())
            return FakeResponse::json(Json{{"ok", false}, {"error", "task"}});
        if (action == "slots") {
            // An absent "arg" reads as null and fails the integer test, so it gets the same
            // "range" refusal as 0 or 7.
            const Json arg = body.value("arg", Json());
            if (!arg.is_number_integer() || arg.get<int>() < 1 || arg.get<int>() > 6)
                return FakeResponse::json(Json{{"ok", false}, {"error", "range"}, {"min", 1}, {"max", 6}});
        }
        // Returns before a number is taken, so a view needs no confirm and leaves the value of
        // nextCode() unchanged.
        if (action == "view")
            return FakeResponse::json(Json{{"ok", true},
                                           {"lines",
                                            {"[09:00:02] " + task + ": queued", "[09:00:05] " + task + ": account assigned",
                                             "[09:01:40] " + task + ": editing the screens", "[09:03:12] " + task + ": running the checks"}}});
        const int n = ctlRequests++;
        const std::string id = "ctl-" + std::to_string(n + 1);
        openRequests()[id] = OpenRequest{codeFor(n), action};
        return FakeResponse::json(Json{{"ok", true}, {"id", id}, {"code", codeFor(n)}, {"dry", true}});
    }
    if (op == "confirm") {
        const std::string id = body.contains("id") && body["id"].is_string() ? body["id"].get<std::string>() : "";
        const auto it = openRequests().find(id);
        if (it == openRequests().end())
            return FakeResponse::json(Json{{"ok", false}, {"error", "expired"}});
        const std::string code = body.contains("code") && body["code"].is_string() ? body["code"].get<std::string>() : "";
        // A wrong code leaves the request open for another try; the right one erases it, so
        // repeating the confirm gets "expired".
        if (code != it->second.code)
            return FakeResponse::json(Json{{"ok", false}, {"error", "bad_code"}});
        openRequests().erase(it);
        return FakeResponse::json(Json{{"ok", true}, {"state", "dry_run"}});
    }
    return FakeResponse::json(Json{{"ok", false}, {"error", "op"}});
}

const QCommandLineOption &viewOnlyOption() {
    static const QCommandLineOption o(QStringLiteral("office-ctl-viewonly"),
                                      QStringLiteral("The office's staff controls are not open to the demo user."));
    return o;
}

const QCommandLineOption &pushBlockedOption() {
    static const QCommandLineOption o(QStringLiteral("office-push-blocked"),
                                      QStringLiteral("The office's notifications cannot be configured."));
    return o;
}

} // namespace

void DemoOfficeCtl::addOptions(QCommandLineParser &cli) {
    cli.addOption(viewOnlyOption());
    cli.addOption(pushBlockedOption());
}

void DemoOfficeCtl::applyOptions(const QCommandLineParser &cli) {
    // A switch that is absent sets false, which also undoes an earlier setViewOnly(true) or
    // setPushBlocked(true).
    setViewOnly(cli.isSet(viewOnlyOption()));
    setPushBlocked(cli.isSet(pushBlockedOption()));
}

void DemoOfficeCtl::setViewOnly(bool viewOnly) { ctlViewOnly = viewOnly; }
void DemoOfficeCtl::setPushBlocked(bool blocked) { pushBlocked = blocked; }

// Uses the count as ctlPost() will read it, before its increment, so the code stays right until
// another request is registered.
QString DemoOfficeCtl::nextCode() { return QString::fromStdString(codeFor(ctlRequests)); }

void DemoOfficeCtl::reset() {
    // The map is cleared along with the count because ids start again at "ctl-1" and would
    // otherwise overwrite requests still open.
    openRequests().clear();
    ctlRequests = 0;
    storedPrefs() = defaultPrefs();
}

std::optional<FakeResponse> DemoOfficeCtl::answer(const testing_support::RecordedRequest &request, const QString &call) {
    const bool post = request.method == QLatin1String("POST");
    if (call == QLatin1String("ctl")) {
        if (!post)
            return FakeResponse::json(Json{{"ok", true}, {"can", !ctlViewOnly}, {"dry", true}, {"actions", Json::array()}});
        // A body that is missing or not an object becomes an empty one, which ctlPost() refuses
        // with "op".
        return ctlPost(request.json && request.json->is_object() ? *request.json : Json::object());
    }
    if (call == QLatin1String("push")) {
        if (post && !pushBlocked) {
            if (!request.json || !request.json->is_object())
                return FakeResponse::json(Json{{"ok", false}, {"error", "prefs"}});
            // The posted object replaces the stored one whole, without merging, so a key it leaves
            // out is gone from later answers.
            storedPrefs() = *request.json;
        }
        return FakeResponse::json(pushDocument());
    }
    return std::nullopt;
}

} // namespace devserver
