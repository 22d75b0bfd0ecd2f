// zelto_devserver: the fake chat, back-office, business-card and mail servers
// on 127.0.0.1, seeded with a demo workspace, for running the client locally.
//
// The chat server also serves the realtime socket and event stream, and a demo
// colleague writes every 25 s, so the client's list moves. She also answers
// calls, and calls the demo user on a line "call" or "video" read from the
// standard input ("hangup" ends her call) or once after --call-me-after.
//
// Prints the "export ZELTO_..._BASE=..." lines for the client, the demo
// sign-in, then "READY", and serves until it is killed. The demo session, the
// accounts made by sign-up and the ports are kept in a state file under the
// user's data folder, so a client stays signed in across restarts; --fresh
// starts clean. Each request is
// logged to stderr in one line (no form values, no headers: they carry the
// password and the token).

#include "tools/devserver/demo_documents.h"
#include "tools/devserver/demo_mailbox.h"
#include "tools/devserver/demo_office.h"
#include "tools/devserver/demo_wiki.h"
#include "tools/devserver/demo_tasks.h"
#include "tools/devserver/demo_send.h"
#include "tools/devserver/demo_stories.h"
#include "tools/devserver/demo_servers.h"

#include "framework/clock.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <QDir>

#include <unistd.h>

#include <cstdio>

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
    const QCommandLineOption flakyMailOption(QStringLiteral("mail-flaky-sends"),
                                             QStringLiteral("Refuse every Nth mail send, so the composer's failure bar shows."),
                                             QStringLiteral("n"), QStringLiteral("0"));
    cli.addOption(flakyMailOption);
    const QCommandLineOption freshOption(QStringLiteral("fresh"),
                                         QStringLiteral("Start clean: a new session token and cookie, no accounts from sign-up, new ports."));
    cli.addOption(freshOption);
    const QCommandLineOption callMeOption(QStringLiteral("call-me-after"),
                                          QStringLiteral("The demo colleague calls the demo user this many seconds after the start."),
                                          QStringLiteral("seconds"));
    cli.addOption(callMeOption);
    const QCommandLineOption callVideoOption(QStringLiteral("call-video"),
                                             QStringLiteral("That call is a video call."));
    cli.addOption(callVideoOption);
    devserver::DemoOffice::addOptions(cli);
    devserver::DemoWiki::addOptions(cli);
    devserver::DemoTasks::addOptions(cli);
    devserver::DemoDocuments::addOptions(cli);
    cli.process(app);
    devserver::setFlakySends(cli.value(flakyOption).toInt());
    devserver::setFlakyStoryUploads(cli.value(flakyOption).toInt() > 0);
    devserver::setFlakyMailSends(cli.value(flakyMailOption).toInt());
    if (!devserver::DemoOffice::applyOptions(cli)) return 1;
    devserver::DemoWiki::applyOptions(cli);
    devserver::DemoTasks::applyOptions(cli);

    const QString password = cli.isSet(passwordOption) ? cli.value(passwordOption) : devserver::DemoServers::randomText(12);
    devserver::DemoServers servers;
    const QString statePath = devserver::DemoState::defaultPath();
    servers.keepStateIn(statePath, cli.isSet(freshOption));
    QString error;
    if (!servers.start(cli.value(workspaceOption), password, true, error)) {
        std::fprintf(stderr, "zelto_devserver: %s\n", qPrintable(error));
        return 1;
    }
    for (const auto &[variable, base] : servers.environment())
        std::printf("export %s=%s\n", variable.constData(), qPrintable(base));
    std::printf("# demo sign-in: %s / %s\n", qPrintable(servers.services().email()), qPrintable(password));
    std::printf("# state: %s (--fresh starts clean)\n", qPrintable(statePath));
    const QString photos = devserver::writeDemoStoryPhotos(QDir::tempPath() + QStringLiteral("/zelto-demo-photos"));
    if (!photos.isEmpty()) std::printf("# photos for a new status: %s\n", qPrintable(photos));
    devserver::DemoDocuments documents;
    if (documents.start(cli)) std::printf("# large document (ranges, --drop-documents; --slow-files for the case files): %s\n", qPrintable(documents.url()));
    // The colleague's calls: on a line of the standard input, or once after a while.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&servers, &input] {
        char line[256];
        const ssize_t n = ::read(STDIN_FILENO, line, sizeof line - 1);
        if (n <= 0) {
            input.setEnabled(false);  // no more input
            return;
        }
        line[n] = 0;
        for (const QString &command : QString::fromUtf8(line).split(u'\n', Qt::SkipEmptyParts))
            if (!servers.calls().command(command))
                std::fprintf(stderr, "zelto_devserver: commands: call, video, hangup\n");
    });
    framework::Timer callMe([&servers, video = cli.isSet(callVideoOption)] { servers.calls().colleagueCalls(video); });
    if (cli.isSet(callMeOption)) callMe.start(framework::Duration{qint64(cli.value(callMeOption).toDouble() * 1000)});
    std::printf("# the demo colleague calls you on a line \"call\" or \"video\" here, or with --call-me-after\n");
    std::printf("READY\n");
    std::fflush(stdout);
    return QCoreApplication::exec();
}
