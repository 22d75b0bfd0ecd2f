#pragma once
// The engine signed in and started against the fake chat server, whose send
// actions are served by FakeChatSends (one message per client id). With the
// parameter set every answer of the server waits a second on the FakeClock.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/net.h"

#include "platform/app_paths.h"
#include "testing/fake_chat_sends.h"

#include <QDir>
#include <QFile>

namespace zelto::test {

class OutboxFixture : public ApiFixture, public ::testing::WithParamInterface<bool> {
protected:
    static constexpr qint64 kConv = 5;
    static constexpr std::chrono::milliseconds kServerDelay{1000};

    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("root")));
        engine().resetForTesting();
        Net::I().resetForTesting();
        chatServer.setFallback([this](const RecordedRequest &r) {
            FakeResponse answer = sends.answer(r).value_or(
                replies.value(r.queryValue(QStringLiteral("action")), FakeResponse::json(Json{{"ok", true}})));
            if (delayed()) answer.delay = kServerDelay;
            return answer;
        });
        signIn();
        startEngine();
    }
    void TearDown() override {
        toastSub.reset();
        engine().resetForTesting();
        Net::I().resetForTesting();
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    static ChatController &engine() { return ChatController::I(); }
    bool delayed() const { return GetParam(); }

    // With `bootstrap` the start's workspace refresh asks the server (see replies).
    void startEngine(bool bootstrap = false) {
        engine().seams.loadCache = []() -> QCoro::Task<void> { co_return; };
        if (!bootstrap) engine().seams.refreshWorkspace = [](bool) -> QCoro::Task<void> { co_return; };
        platform::Preferences::I().setString(QStringLiteral("cache_owner_uid"), QStringLiteral("7"));
        toastSub = engine().toasts.listen([this](const QString &t) { toastTexts << t; });
        settle(engine().start());
    }
    // A restart: the engine stops, the store closes, and a fresh run starts on the same file.
    void restart() {
        quit();
        startEngine();
    }
    void quit() {
        settle(engine().stop());
        settle(LocalDb::I().close());
        toastSub.reset();
        engine().resetForTesting();
    }

    // Runs the event loop until the outbox is idle, giving each request its
    // delayed answer; the retry timer is not moved.
    void settleSends() { driveUntil([] { return engine().sendingIdle(); }); }
    // Runs a task of the engine to its end, giving the server's answers their time.
    void drive(QCoro::Task<void> &&task) {
        auto running = testing_support::start(std::move(task));
        driveUntil([&] { return running.done(); });
        settleSends();
    }
    void driveUntil(const std::function<bool()> &done) {
        std::size_t answered = 0;
        for (int i = 0; i < 400 && !done(); ++i) {
            testing_support::pumpUntil([&] { return done() || chatServer.requests().size() > answered; },
                                       std::chrono::seconds(5));
            if (done()) break;
            answered = chatServer.requests().size();
            advance(delayed() ? kServerDelay : std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(done());
    }

    // The send actions, each with its client id's last characters or body.
    // The requests of sending, in order; the engine's other calls (presence, places) left out.
    QList<testing_support::RecordedRequest> sendRequests() const {
        QList<testing_support::RecordedRequest> out;
        for (const auto &r : chatServer.requests())
            if (testing_support::FakeChatSends::actions().contains(r.queryValue(QStringLiteral("action")))) out << r;
        return out;
    }
    QStringList transcript() const {
        QStringList out;
        for (const auto &r : sendRequests()) {
            const QString action = r.queryValue(QStringLiteral("action"));
            const QString body = testing_support::FakeChatSends::field(r, QStringLiteral("body"));
            if (action == QLatin1String("upload_chunk"))
                out << action + u'@' + testing_support::FakeChatSends::field(r, QStringLiteral("offset"));
            else if (action == QLatin1String("send_message") || action == QLatin1String("send_media"))
                out << action + u':' + body;
            else
                out << action;
        }
        return out;
    }
    QList<Message> shown(qint64 conv = kConv) const { return engine().messagesFor(conv)->value(); }
    static std::string joined(const QStringList &list) { return list.join(QStringLiteral(" | ")).toStdString(); }
    QStringList states(qint64 conv = kConv) const {
        QStringList out;
        for (const Message &m : shown(conv)) out << (m.body.isEmpty() ? m.attachmentName : m.body) + u'=' + (m.id > 0 ? QStringLiteral("sent") : m.sendState);
        return out;
    }
    QList<Message> storedOutbox() { return settle(LocalDb::I().outbox()); }
    QString writeFile(const QString &name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        QByteArray block(64 * 1024, '\0');
        for (qint64 i = 0; i < size;) {
            for (int k = 0; k < block.size(); ++k) block[k] = static_cast<char>((i + k) * 31 % 251);
            const qint64 n = std::min<qint64>(block.size(), size - i);
            f.write(block.constData(), n);
            i += n;
        }
        return path;
    }

    testing_support::FakeChatSends sends;
    QHash<QString, FakeResponse> replies;  // answers of the other actions; {"ok": true} when none
    framework::Subscription toastSub;
    QStringList toastTexts;
};

} // namespace zelto::test
