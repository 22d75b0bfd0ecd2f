#include "tools/devserver/demo_servers.h"
#include "tools/devserver/demo_albums.h"  // albums
#include "tools/devserver/demo_voice.h"

#include <QRandomGenerator>

#include <cstdio>
#include <cstring>
#include <functional>

namespace devserver {

namespace {

using Answer = std::function<FakeResponse(const RecordedRequest &)>;

// Wraps a service's answers so that each request is logged.
testing_support::FakeServer::Handler logged(const char *name, Answer answer) {
    return [name, answer = std::move(answer)](const RecordedRequest &request) {
        FakeResponse response = answer(request);
        const QString action = request.queryValue(QStringLiteral("action"));
        std::fprintf(stderr, "[%s] %s %s%s -> %d\n", name, qPrintable(request.method), qPrintable(request.path),
                     action.isEmpty() ? "" : qPrintable(QStringLiteral(" action=") + action), response.status);
        std::fflush(stderr);
        return response;
    };
}

} // namespace

QString DemoServers::randomText(int length) {
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return out;
}

bool DemoServers::start(const QString &workspacePath, const QString &password, bool log, QString &error,
                        std::chrono::milliseconds colleagueEvery) {
    if (!services_.load(workspacePath, error)) return false;
    if (password.isEmpty()) {
        error = QStringLiteral("the password must not be empty");
        return false;
    }
    const QString token = QStringLiteral("demo-") + randomText(24);
    services_.setCredentials(password, token);
    if (!ops_.load(workspacePath, error)) return false;
    ops_.setToken(token);
    shell_.setToken(token);
    home_.setToken(token);
    office_.setToken(token);
    const Answer chatServices = [this](const RecordedRequest &r) {
        if (auto voice = DemoVoice::answer(r)) return *voice;
        return services_.chat(r);
    };
    const Answer revaveServices = [this](const RecordedRequest &r) {
        if (auto office = office_.answer(r)) return *office;
        return services_.revave(r);
    };

    struct Service {
        const char *variable;
        const char *name;
        Answer answer;
    };
    const Service table[] = {
        {"ZELTO_CHAT_BASE", "chat", [this, chatServices](const auto &r) {
             return shell_.chat(r, [this, chatServices](const auto &n) { return ops_.chat(n, chatServices); });
         }},
        {"ZELTO_REVAVE_BASE", "revave", [this, revaveServices](const auto &r) {
             return home_.revave(r, [this, revaveServices](const auto &m) {
                 return shell_.revave(m, [this, revaveServices](const auto &n) { return ops_.revave(n, revaveServices); });
             });
         }},
        {"ZELTO_QUENDA_BASE", "quenda", [this](const auto &r) { return services_.routes("quenda", r); }},
        {"ZELTO_MAIL_BASE", "mail", [this](const auto &r) { return services_.routes("mail", r); }},
    };
    for (const Service &s : table) {
        auto server = std::make_unique<testing_support::FakeServer>();
        server->setFallback(log ? logged(s.name, s.answer) : testing_support::FakeServer::Handler(s.answer));
        // Nobody reads what a long-running server recorded.
        QObject::connect(server.get(), &testing_support::FakeServer::requestReceived, server.get(),
                         [raw = server.get()] { raw->clearRequests(); });
        if (!server->start()) {
            error = QStringLiteral("cannot listen on 127.0.0.1 for %1").arg(QLatin1String(s.name));
            return false;
        }
        environment_ << qMakePair(QByteArray(s.variable), server->baseUrl().toString());
        if (std::strcmp(s.name, "revave") == 0) DemoAlbums::setRevaveBase(server->baseUrl().toString());  // albums
        if (std::strcmp(s.name, "chat") == 0) {
            services_.attachRealtime(server.get(), colleagueEvery);
            ops_.attach(server.get());
        }
        servers_.push_back(std::move(server));
    }
    // the program's own updates
    if (!updates_.start(error)) return false;
    environment_ << updates_.environment();
    return true;
}

} // namespace devserver
