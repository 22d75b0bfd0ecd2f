/*
 * Keeps the user's pins and stars in one process-wide store and answers message actions from it.
 * The set action writes the store and the state action reads it. The marks step first seeds it
 * with the demo data's own pins, then rebuilds a conversation's pin marks from it, so both views
 * agree. Translation uses no stored state: it looks the message up in the list it is given.
 */
#include "tools/devserver/demo_actions.h"

#include <QHash>
#include <QSet>
#include <QUrlQuery>

namespace devserver {
namespace {

using testing_support::FakeResponse;
using testing_support::RecordedRequest;

// An id that is absent was never touched, while an id stored as false was unpinned by the user.
// The marks step depends on that difference, so removing an entry instead of storing false would
// bring a demo pin back.
struct Kept {
    QHash<qint64, bool> pinned;   // message id → pinned, as the user left it
    QHash<qint64, bool> starred;
};

Kept &kept() {
    static Kept k;
    return k;
}

// The form wins; the query is used when the form value is missing or empty.
QString formOrQuery(const RecordedRequest &request, const QString &name) {
    const QString v = request.formValue(name);
    return v.isEmpty() ? request.queryValue(name) : v;
}

// Ids may come as numbers or as digit strings. Everything else, including text that is no number,
// becomes 0.
qint64 idOf(const nlohmann::ordered_json &v) {
    if (v.is_number_integer()) return v.get<qint64>();
    if (v.is_string()) return QString::fromStdString(v.get<std::string>()).toLongLong();
    return 0;
}

using ActionsJson = nlohmann::ordered_json;

} // namespace

std::optional<FakeResponse> DemoActions::answer(const QString &action, const RecordedRequest &request) {
    if (action != u"message_action_state" && action != u"message_mark_set") return std::nullopt;
    const qint64 id = formOrQuery(request, QStringLiteral("message_id")).toLongLong();
    // A missing or non-numeric message_id parses to 0 and is refused here, before it can reach the
    // store.
    if (id <= 0) return FakeResponse::json(Json{{"ok", false}, {"error", "invalid_message"}});
    Kept &k = kept();
    if (action == u"message_action_state")
        return FakeResponse::json(Json{{"ok", true},
                                       {"can_pin", true},
                                       {"can_forward", true},
                                       {"pinned", k.pinned.value(id, false)},
                                       {"starred", k.starred.value(id, false)}});
    const QString kind = formOrQuery(request, QStringLiteral("kind"));
    // Only the exact text "1" switches a mark on; a missing value switches it off.
    const bool on = formOrQuery(request, QStringLiteral("enabled")) == u"1";
    // The value is stored in both directions, off as well as on, and repeating a request changes
    // nothing.
    if (kind == u"pin") k.pinned.insert(id, on);
    else if (kind == u"star") k.starred.insert(id, on);
    else return FakeResponse::json(Json{{"ok", false}, {"error", "invalid_kind"}});
    Json reply{{"ok", true}, {"kind", kind.toStdString()}, {"enabled", on}};
    if (kind == u"pin") reply["pinned"] = on;
    return FakeResponse::json(reply);
}

// The first message with the asked id and a text body is used. With target "pt" and body "Hello"
// the reply is "[pt] Hello" with source "ja"; any target other than "pt" reports "pt" as the
// source.
FakeResponse DemoActions::translateMessage(const RecordedRequest &request, const Json &messages) {
    const qint64 id = formOrQuery(request, QStringLiteral("message_id")).toLongLong();
    const QString target = formOrQuery(request, QStringLiteral("target_lang"));
    if (messages.is_array())
        for (const Json &m : messages)
            if (m.is_object() && idOf(m.value("id", Json())) == id && m.value("body", Json()).is_string()) {
                const QString body = QString::fromStdString(m["body"].get<std::string>()).trimmed();
                // A body of blanks leaves the loop and ends in the not-found answer.
                if (body.isEmpty()) break;
                FakeResponse r = FakeResponse::json(Json{{"ok", true},
                                                         {"translated_text", QStringLiteral("[%1] %2").arg(target, body).toStdString()},
                                                         {"source_lang", target == u"pt" ? "ja" : "pt"},
                                                         {"same_language", false}});
                r.delay = std::chrono::milliseconds(400);
                return r;
            }
    return FakeResponse::json(Json{{"ok", false}, {"error", "not_found"}, {"message", "No such message."}}, 404);
}

DemoActions::Json DemoActions::marks(Json marks, const Json &messages) {
    Kept &k = kept();
    if (!marks.is_array()) marks = Json::array();
    // Marks from the demo data that the user has not touched, then the user's pins.
    for (const Json &m : marks)
        if (m.is_object() && m.value("kind", "") == "pin") {
            // Seeds only ids the store does not know. If the data pins message 5 and the user
            // unpins it, 5 is already stored as false and stays unpinned on the next call.
            const qint64 id = idOf(m.value("message_id", Json()));
            if (!k.pinned.contains(id)) k.pinned.insert(id, true);
        }
    Json out = Json::array();
    // Every pin mark is dropped here and other kinds are kept in their order; the pins are then
    // added anew from the store.
    for (const Json &m : marks)
        if (!(m.is_object() && m.value("kind", "") == "pin")) out.push_back(m);
    // Pins come out in the order of the messages, not in the order they were set, and a pin whose
    // message is not in this list is left out.
    if (messages.is_array())
        for (const Json &m : messages) {
            const qint64 id = idOf(m.is_object() ? m.value("id", Json()) : Json());
            if (k.pinned.value(id, false)) out.push_back(Json{{"kind", "pin"}, {"message_id", id}});
        }
    return out;
}

} // namespace devserver
