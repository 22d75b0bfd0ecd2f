// The child of the outbox crash trial (testing/crash_trials.h): signs in,
// starts the engine on the store in <folder>, sends <count> texts named
// <prefix><n> one every few milliseconds (after printing "READY") and prints "SHOWN <client id>" as
// each shows as pending. With nothing left to send and the outbox empty it
// prints "IDLE" and waits to be ended.

#include "zelto/core/chat_controller.h"
#include "zelto/core/db.h"
#include "zelto/core/session.h"

#include "framework/clock.h"
#include "framework/task.h"
#include "platform/app_paths.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"

#include <QApplication>
#include <QDir>
#include <QTimer>

#include <cstdio>

namespace {

constexpr qint64 kConversation = 5;

QCoro::Task<void> run(QString folder, int count, QString prefix) {
    using zelto::ChatController;
    zelto::ChatUser me;
    me.id = 7;
    me.name = QStringLiteral("Aiko");
    co_await zelto::Session::I().login(QStringLiteral("crash-token"), me);
    platform::Preferences::I().setString(QStringLiteral("cache_owner_uid"), QStringLiteral("7"));
    ChatController &engine = ChatController::I();
    engine.seams.loadCache = []() -> QCoro::Task<void> { co_return; };
    engine.seams.refreshWorkspace = [](bool) -> QCoro::Task<void> { co_return; };

    static QSet<QString> shown;
    static framework::Subscription watch;
    watch = engine.messagesFor(kConversation)->listen([](const QList<zelto::Message> &list) {
        for (const zelto::Message &m : list)
            if (m.isMine && m.isPending() && !shown.contains(m.clientMsgId)) {
                shown.insert(m.clientMsgId);
                std::printf("SHOWN %s\n", qPrintable(m.clientMsgId));
                std::fflush(stdout);
            }
    });
    co_await engine.start();
    std::printf("READY\n");
    std::fflush(stdout);

    for (int i = 0; i < count; ++i) {
        engine.sendText(kConversation, prefix + QString::number(i));
        co_await framework::sleepFor(framework::Duration(3));
    }
    for (;;) {
        co_await framework::sleepFor(framework::Duration(20));
        if (!engine.sendingIdle()) continue;
        const QList<zelto::Message> left = co_await zelto::LocalDb::I().outbox();
        if (left.isEmpty() && engine.sendingIdle()) break;
        if (!engine.outboxFlushing() && !engine.retryTimer.isActive()) framework::detach(engine.flushOutbox(QStringLiteral("manual"), true));
    }
    std::printf("IDLE\n");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 4) {
        std::fprintf(stderr, "usage: outbox_crash_child <store folder> <count> <prefix>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);
    platform::AppPaths::setRoot(folder + QStringLiteral("/root"));
    platform::SecureStore::install(std::make_unique<platform::MemorySecureStore>());
    platform::Preferences::useFile(folder + QStringLiteral("/prefs.ini"));
    zelto::LocalDb::setPathForTesting(folder + QStringLiteral("/zelto.db"));
    framework::detach(run(folder, QString::fromLocal8Bit(argv[2]).toInt(), QString::fromLocal8Bit(argv[3])));
    return QApplication::exec();
}
