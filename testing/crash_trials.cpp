/*
 * Runs child processes one after another on a single store folder against one fake server in this
 * process, then compares the ids they printed with the messages the server stored. One lambda
 * handles each run: start, read output, kill when the time is up. The reported ids and the
 * server's state outlive the children, so a message shown by one child can be matched when a later
 * one delivers it.
 */
#include "testing/crash_trials.h"

#include "testing/fixtures.h"

#include <QElapsedTimer>
#include <QHash>
#include <QProcess>
#include <QRandomGenerator>

#include <memory>

namespace testing_support {

QString CrashTrialResult::describe() const {
    return QStringLiteral("%1 trials, %2 killed, %3 reported, %4 stored, %5 missing, %6 duplicated, %7 repeated ids, drained %8")
        .arg(trials)
        .arg(killed)
        .arg(reported)
        .arg(stored)
        .arg(missing.size())
        .arg(duplicated.size())
        .arg(repeats)
        .arg(drained ? "yes" : "no");
}

namespace {

// One child run; its reported client ids are added to `reported`.
struct Child {
    QProcess process;
    // Holds an unfinished line between reads: "SHOWN ab" followed by "c\n" yields the id "abc"
    // once.
    QByteArray pending;
    bool idle = false;
    bool ready = false;
    int shown = 0;

    void read(QSet<QString> &reported) {
        pending += process.readAllStandardOutput();
        qsizetype nl;
        while ((nl = pending.indexOf('\n')) >= 0) {
            const QByteArray line = pending.left(nl).trimmed();
            pending.remove(0, nl + 1);
            if (line.startsWith("SHOWN ")) {
                reported.insert(QString::fromUtf8(line.mid(6)));
                ++shown;
            }
            if (line == "IDLE") idle = true;
            if (line == "READY") ready = true;
        }
    }
};

} // namespace

CrashTrialResult runCrashTrials(const CrashTrialOptions &o) {
    CrashTrialResult result;
    FakeServer server;
    FakeChatSends sends;
    // The untouched result has `drained` false, so its ok() is false as well.
    if (!server.start()) return result;
    server.setFallback([&sends](const RecordedRequest &r) {
        return sends.answer(r).value_or(FakeResponse::json(Json{{"ok", true}}));
    });
    // The tallies come from `sends`, so the server's own request record need not grow over a long
    // run.
    QObject::connect(&server, &FakeServer::requestReceived, &server, [&server] { server.clearRequests(); });
    QSet<QString> reported;
    QRandomGenerator random(o.seed);

    // Returns true only if the child printed "IDLE" before any kill. Without a `life` it is left
    // to finish, up to the drain limit.
    const auto runChild = [&](int texts, const QString &prefix, std::optional<std::chrono::milliseconds> life) {
        auto child = std::make_unique<Child>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("ZELTO_CHAT_BASE"), server.baseUrl().toString());
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        child->process.setProcessEnvironment(env);
        child->process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child->process.start(o.childProgram, {o.storeDir, QString::number(texts), prefix});
        if (!child->process.waitForStarted(10000)) return false;
        // Its life is counted from its first message shown (or from "READY",
        // the engine started, when it has none to send), so a slow start on a
        // loaded machine does not eat the time it sends in.
        QElapsedTimer alive;
        const auto done = [&] {
            child->read(reported);
            if (child->ready && (texts == 0 || child->shown > 0) && !alive.isValid()) alive.start();
            return child->process.state() == QProcess::NotRunning || child->idle ||
                   (life && alive.isValid() && alive.elapsed() >= life->count());
        };
        // The 60 seconds catch a child that never shows a message, whose life would therefore
        // never start counting.
        pumpUntil(done, life ? std::chrono::milliseconds(std::chrono::seconds(60)) : o.drainLimit);
        child->read(reported);
        const bool wasIdle = child->idle;
        if (child->process.state() != QProcess::NotRunning) {
            child->process.kill();  // SIGKILL
            if (!wasIdle) ++result.killed;
        }
        // The process must be gone before the next child opens the same store.
        child->process.waitForFinished(10000);
        // Picks up lines written just before the kill; those messages were shown, so they must be
        // stored too.
        child->read(reported);
        return wasIdle;
    };

    for (int t = 0; t < o.trials; ++t) {
        // With equal limits the span is 1 and the draw 0, which gives exactly minLife. The
        // defaults give 0 to 399 ms.
        const auto span = std::max<qint64>(1, o.maxLife.count() - o.minLife.count());
        const std::chrono::milliseconds life{o.minLife.count() + static_cast<qint64>(random.bounded(static_cast<quint32>(span)))};
        // The prefix keeps texts of different trials apart, since duplicates are found by text.
        runChild(o.textsPerChild, QStringLiteral("t%1-").arg(t), life);
        ++result.trials;
    }
    result.drained = runChild(0, QStringLiteral("drain-"), std::nullopt);

    QHash<QString, int> byBody;
    QSet<QString> storedIds;
    for (const auto &s : sends.stored()) {
        storedIds.insert(s.clientId);
        ++byBody[QString::fromStdString(s.message.value("body", std::string()))];
    }
    // The server keeps one message per client id, so a text held twice must have been sent under
    // two ids.
    for (auto it = byBody.cbegin(); it != byBody.cend(); ++it)
        if (it.value() > 1) result.duplicated << it.key();
    for (const QString &id : reported)
        if (!storedIds.contains(id)) result.missing << id;
    result.reported = static_cast<int>(reported.size());
    result.stored = static_cast<int>(sends.stored().size());
    result.repeats = sends.repeats();
    return result;
}

} // namespace testing_support
