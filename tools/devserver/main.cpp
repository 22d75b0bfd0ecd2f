// zelto_devserver: the fake chat, back-office, business-card and mail servers
// on 127.0.0.1, seeded with a demo workspace, for running the client locally.
//
// The chat server also serves the realtime socket and event stream, and a demo
// colleague writes every 25 s, so the client's list moves.
//
// Prints the "export ZELTO_..._BASE=..." lines for the client, the demo
// sign-in, then "READY", and serves until it is killed. Each request is
// logged to stderr in one line (no form values, no headers: they carry the
// password and the token).

#include "testing/fake_server.h"
#include "tools/devserver/demo_send.h"
#include "tools/devserver/demo_services.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QRandomGenerator>

#include <cstdio>
#include <cstring>
#include <functional>

namespace {

QString randomText(int length) {
    static const char alphabet[] = "abcdefghijkmnpqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[QRandomGenerator::system()->bounded(int(sizeof alphabet - 1))]);
    return out;
}

// Wraps a service's answers so that each request is logged.
testing_support::FakeServer::Handler logged(const char *name,
                                            std::function<devserver::FakeResponse(const devserver::RecordedRequest &)> answer) {
    return [name, answer = std::move(answer)](const devserver::RecordedRequest &request) {
        devserver::FakeResponse response = answer(request);
        const QString action = request.queryValue(QStringLiteral("action"));
        std::fprintf(stderr, "[%s] %s %s%s -> %d\n", name, qPrintable(request.method), qPrintable(request.path),
                     action.isEmpty() ? "" : qPrintable(QStringLiteral(" action=") + action), response.status);
        std::fflush(stderr);
        return response;
    };
}

} // namespace

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("zelto_devserver"));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Fake ZELTO servers on 127.0.0.1 with a demo workspace."));
    cli.addHelpOption();
    const QCommandLineOption passwordOption(QStringLiteral("password"),
                                            QStringLiteral("Password of the demo account (default: a random one, printed)."),
                                            QStringLiteral("password"));
    const QCommandLineOption workspaceOption(QStringLiteral("workspace"), QStringLiteral("Demo workspace JSON file."),
                                             QStringLiteral("file"), QStringLiteral(ZELTO_DEVSERVER_WORKSPACE));
    cli.addOption(passwordOption);
    cli.addOption(workspaceOption);
    const QCommandLineOption flakyOption(QStringLiteral("flaky-sends"),
                                         QStringLiteral("Refuse or drop every Nth send, so the client retries."),
                                         QStringLiteral("n"), QStringLiteral("0"));
    cli.addOption(flakyOption);
    cli.process(app);
    devserver::setFlakySends(cli.value(flakyOption).toInt());

    devserver::DemoServices services;
    QString error;
    if (!services.load(cli.value(workspaceOption), error)) {
        std::fprintf(stderr, "zelto_devserver: %s\n", qPrintable(error));
        return 1;
    }
    const QString password = cli.isSet(passwordOption) ? cli.value(passwordOption) : randomText(12);
    if (password.isEmpty()) {
        std::fprintf(stderr, "zelto_devserver: the password must not be empty\n");
        return 1;
    }
    services.setCredentials(password, QStringLiteral("demo-") + randomText(24));

    struct Service {
        const char *variable;
        const char *name;
        std::function<devserver::FakeResponse(const devserver::RecordedRequest &)> answer;
    };
    const Service table[] = {
        {"ZELTO_CHAT_BASE", "chat", [&](const auto &r) { return services.chat(r); }},
        {"ZELTO_REVAVE_BASE", "revave", [&](const auto &r) { return services.revave(r); }},
        {"ZELTO_QUENDA_BASE", "quenda", [&](const auto &r) { return services.routes("quenda", r); }},
        {"ZELTO_MAIL_BASE", "mail", [&](const auto &r) { return services.routes("mail", r); }},
    };
    std::vector<std::unique_ptr<testing_support::FakeServer>> servers;
    for (const Service &s : table) {
        auto server = std::make_unique<testing_support::FakeServer>();
        server->setFallback(logged(s.name, s.answer));
        // Nobody reads what a long-running server recorded.
        QObject::connect(server.get(), &testing_support::FakeServer::requestReceived, server.get(),
                         [raw = server.get()] { raw->clearRequests(); });
        if (!server->start()) {
            std::fprintf(stderr, "zelto_devserver: cannot listen on 127.0.0.1 for %s\n", s.name);
            return 1;
        }
        std::printf("export %s=%s\n", s.variable, qPrintable(server->baseUrl().toString()));
        if (std::strcmp(s.name, "chat") == 0) services.attachRealtime(server.get(), std::chrono::seconds(25));
        servers.push_back(std::move(server));
    }
    std::printf("# demo sign-in: %s / %s\n", qPrintable(services.email()), qPrintable(password));
    std::printf("READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
