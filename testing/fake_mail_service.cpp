#include "testing/fake_mail_service.h"

#include <algorithm>

namespace testing_support {

namespace {

FakeResponse mailRefusal(int status, const char *error, const char *message) {
    return FakeResponse::json(Json{{"ok", false}, {"error", error}, {"message", message}}, status);
}

} // namespace

FakeMailService::FakeMailService(bool listen)
    : accepts_([](const QString &ticket) { return !ticket.isEmpty(); }),
      me_(Json{{"email", "ana@mail.test"},
               {"displayName", "Ana Souza"},
               {"initials", "AS"},
               {"accounts", Json::array({"ana@mail.test"})},
               {"activeAccount", "ana@mail.test"}}),
      meta_(Json{{"brand", Json{{"appName", "OrMail"}, {"accent", "#142a44"}}}, {"pushEnabled", false}}) {
    if (!listen) return;
    server_ = std::make_unique<FakeServer>();
    server_->setFallback([this](const RecordedRequest &r) {
        if (auto a = answer(r)) return *a;
        return mailRefusal(404, "not_found", "No such path.");
    });
    server_->start();
}

FakeMailService::~FakeMailService() = default;

QString FakeMailService::baseUrl() const {
    QString url = server_->baseUrl().toString();
    while (url.endsWith(QLatin1Char('/'))) url.chop(1);
    return url;
}

void FakeMailService::script(const QString &method, const QString &path, FakeResponse response) {
    scripted_[method + QLatin1Char(' ') + path].push_back(std::move(response));
}

std::vector<RecordedRequest> FakeMailService::requestsTo(const QString &path) const {
    std::vector<RecordedRequest> out;
    for (const auto &r : received_)
        if (r.path == kPrefix + path) out.push_back(r);
    return out;
}

QString FakeMailService::bearer(const RecordedRequest &request) const {
    const QByteArray auth = request.header("Authorization");
    return auth.startsWith("Bearer ") ? QString::fromUtf8(auth.mid(7)) : QString();
}

std::optional<FakeResponse> FakeMailService::answer(const RecordedRequest &request) {
    if (!request.path.startsWith(kPrefix)) return std::nullopt;
    const QString path = request.path.mid(kPrefix.size());
    if (server_) received_.push_back(request);  // a long-running devserver keeps nothing
    auto queued = scripted_.find(request.method + QLatin1Char(' ') + path);
    if (queued != scripted_.end() && !queued->second.empty()) {
        FakeResponse next = std::move(queued->second.front());
        queued->second.pop_front();
        if (next.delay.count() > 0) due_.push_back(framework::Clock::I().now() + next.delay);
        return next;
    }
    std::optional<FakeResponse> reply = byDefault(path, request);
    if (reply) reply->delay = delay_;
    if (reply && delay_.count() > 0) due_.push_back(framework::Clock::I().now() + delay_);
    return reply;
}

std::optional<std::chrono::milliseconds> FakeMailService::untilNextAnswer() {
    const framework::TimePoint now = framework::Clock::I().now();
    std::erase_if(due_, [now](framework::TimePoint t) { return t <= now; });
    if (due_.empty()) return std::nullopt;
    const auto next = *std::min_element(due_.begin(), due_.end());
    return std::chrono::duration_cast<std::chrono::milliseconds>(next - now);
}

std::optional<FakeResponse> FakeMailService::byDefault(const QString &path, const RecordedRequest &request) {
    const QString token = bearer(request);
    if (path == QLatin1String("auth/sso/exchange") && request.method == QLatin1String("POST")) {
        const QString ticket =
            request.json && request.json->is_object() ? QString::fromStdString(request.json->value("ott", std::string())) : QString();
        if (!accepts_(ticket) || usedTickets_.count(ticket))
            return mailRefusal(401, "invalid_ticket", "The sign-in ticket is not valid.");
        usedTickets_.insert(ticket);
        const QString fresh = QStringLiteral("mail-tok-%1").arg(issued_.size() + 1);
        issued_.push_back(fresh);
        valid_.insert(fresh);
        return FakeResponse::json(Json{{"ok", true}, {"token", fresh.toStdString()}});
    }
    if (path == QLatin1String("meta") && request.method == QLatin1String("GET")) return FakeResponse::json(meta_);
    if (path == QLatin1String("me") && request.method == QLatin1String("GET")) {
        if (!isValid(token)) return mailRefusal(401, "", "Sign in again.");
        return FakeResponse::json(me_);
    }
    if (path == QLatin1String("auth/logout") && request.method == QLatin1String("POST")) {
        valid_.erase(token);
        return FakeResponse::json(Json{{"ok", true}});
    }
    return std::nullopt;
}

} // namespace testing_support
