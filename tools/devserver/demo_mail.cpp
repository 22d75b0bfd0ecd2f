#include "tools/devserver/demo_mail.h"

#include "framework/clock.h"

namespace devserver {

using Json = nlohmann::ordered_json;
using testing_support::FakeMailService;
using testing_support::FakeResponse;
using testing_support::RecordedRequest;

DemoMail::DemoMail() : mailbox_(framework::Clock::I().wallNow()), ai_(framework::Clock::I().wallNow()) {
    service_.setTicketRule([](const QString &ticket) { return ticket.startsWith(QLatin1String("demo-ott-")); });
    service_.setMe(mailbox_.me());
    service_.setMeta(Json{{"brand",
                           Json{{"appName", "OrMail"},
                                {"name", "Or"},
                                {"nameAccent", "Mail"},
                                {"company", "ORVANE"},
                                {"tagline", "Seu e-mail Orvane, simples e seguro."},
                                {"accent", "#142a44"},
                                {"accent2", "#d8a33b"}}},
                          {"pushEnabled", false}});
}

std::optional<FakeResponse> DemoMail::answer(const RecordedRequest &request) {
    if (auto picture = DemoMailbox::picture(request)) return picture;
    if (auto shared = ai_.page(request)) return shared;
    if (auto own = service_.answer(request)) {
        if (request.path == FakeMailService::kPrefix + QStringLiteral("me")) ai_.patch(*own);
        return own;
    }
    if (!request.path.startsWith(FakeMailService::kPrefix)) return std::nullopt;
    const QByteArray auth = request.header("Authorization");
    if (!auth.startsWith("Bearer ") || !service_.isValid(QString::fromUtf8(auth.mid(7))))
        return FakeResponse::json(Json{{"ok", false}, {"error", ""}, {"message", "Sign in again."}}, 401);
    if (auto profile = profile_.answer(request.path.mid(FakeMailService::kPrefix.size()), request)) return profile;
    const QString path = request.path.mid(FakeMailService::kPrefix.size());
    if (auto ai = ai_.answer(path, request)) return ai;
    const bool settings = path == QLatin1String("settings");
    if (settings && request.json && request.json->is_object()) ai_.noteSettings(*request.json);
    const QString active = mailbox_.active();
    auto reply = mailbox_.answer(path, request);
    if (mailbox_.active() != active) service_.setMe(mailbox_.me());
    if (settings && !reply && request.method == QLatin1String("POST")) {
        // The mailbox keeps no settings of its own: the patch answers with the settings as they now are.
        RecordedRequest read = request;
        read.method = QStringLiteral("GET");
        reply = mailbox_.answer(path, read);
    }
    if (settings && reply) ai_.patch(*reply);
    return reply;
}

} // namespace devserver
