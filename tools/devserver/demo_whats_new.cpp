#include "tools/devserver/demo_whats_new.h"

namespace devserver {

std::optional<testing_support::FakeResponse> demoWhatsNew(const testing_support::RecordedRequest &request) {
    if (request.path != u"/api/whats_new") return std::nullopt;
    using Json = nlohmann::ordered_json;
    const Json text = {
        {"ja", "会話の一覧で未読の会話だけを表示できます。"},
        {"pt", "A lista de conversas pode mostrar só as não lidas."},
        {"en", "The conversation list can show only the unread conversations."},
    };
    const Json fix = {
        {"ja", "ダークテーマでの一部の文字の色を修正しました。"},
        {"pt", "Algumas cores de texto no tema escuro foram corrigidas."},
        {"en", "Some text colours of the dark theme were corrected."},
    };
    const Json later = {{"en", "Not yet released."}, {"ja", "未公開です。"}};
    return testing_support::FakeResponse::json({
        {"format", "orvane-whats-new/1"},
        {"app", "zelto"},
        {"releases", Json::array({
             {{"version", "0.2.0"}, {"date", "2027-02-01"}, {"items", Json::array({{{"type", "new"}, {"text", later}}})}},
             {{"version", "0.0.10"},
              {"date", "2026-11-10"},
              {"items", Json::array({{{"type", "new"}, {"text", text}}, {{"type", "fixed"}, {"text", fix}}})}},
         })},
    });
}

} // namespace devserver
