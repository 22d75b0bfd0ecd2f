/*
 * Serves one chat action, reply_suggestions, from fixed lists and returns nullopt for the others
 * so that the caller can handle them. Both ids are checked first, then the conversation decides
 * between a filled and an empty list.
 */
#include "tools/devserver/demo_panels.h"

#include "tools/devserver/demo_replies.h"

namespace devserver {

namespace {

using Json = nlohmann::ordered_json;
constexpr qint64 kSuggestingConversation = 102;

} // namespace

std::optional<testing_support::FakeResponse> demoPanels(const QString &action,
                                                        const testing_support::RecordedRequest &request) {
    if (action != QLatin1String("reply_suggestions")) return std::nullopt;
    // toLongLong gives 0 for a missing or non-numeric field, so the check for positive values
    // below also covers those.
    const qint64 conversation = formField(request, "conversation_id").toLongLong();
    const qint64 message = formField(request, "message_id").toLongLong();
    if (conversation <= 0 || message <= 0)
        return testing_support::FakeResponse::json(Json{{"ok", false}, {"error", "invalid_message"}}, 400);
    if (conversation != kSuggestingConversation) return ok(Json{{"suggestions", Json::array()}});
    // The match is exact: "jp" picks the Japanese list, and other values, "ja" included, get the
    // English one.
    const bool ja = formField(request, "ui_lang") == QLatin1String("jp");
    // Objects and plain strings, one blank entry and one too many: the client keeps three.
    Json list = ja ? Json::array({Json{{"text", "了解しました、確認します。"}}, "ありがとうございます！", Json{{"text", " "}},
                                  Json{{"text", "明日の朝までにお送りします。"}}, "承知しました。"})
                   : Json::array({Json{{"text", "Sure, I'll check and get back to you."}}, "Thanks, Bruno!",
                                  Json{{"text", " "}}, Json{{"text", "I can send it by tomorrow morning."}}, "Sounds good."});
    return ok(Json{{"suggestions", list}});
}

} // namespace devserver
