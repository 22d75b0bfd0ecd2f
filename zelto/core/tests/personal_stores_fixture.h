#pragma once
// The sticker and memory stores against the fake chat server: each chat
// action answers from its own script (in order, the last answer repeating),
// optionally after a delay on the FakeClock; the stores start empty with
// their cache files in a folder of the test's own.

#include "zelto/core/memory_store.h"
#include "zelto/core/sticker_store.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"

#include "platform/app_paths.h"

#include <QFile>

#include <deque>
#include <map>

namespace zelto::test {

class PersonalStoresFixture : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        savedLang_ = AppLang::current();
        AppLang::code().set(QStringLiteral("pt"));
        chatServer.setFallback([this](const RecordedRequest &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            auto &queue = scripts[action];
            if (queue.empty()) return FakeResponse::json(Json{{"ok", false}, {"error", "unknown action"}}, 400);
            FakeResponse answer = queue.front();
            if (queue.size() > 1) queue.pop_front();
            return answer;
        });
        resetStores();
        signIn();
    }
    void TearDown() override {
        resetStores();
        AppLang::code().set(savedLang_);
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    static void resetStores() {
        MyStickersStore::I().resetForTesting();
        MemoryStore::I().resetForTesting();
    }

    void script(const char *action, std::vector<FakeResponse> answers) {
        scripts[QString::fromLatin1(action)] = std::deque<FakeResponse>(answers.begin(), answers.end());
    }
    static FakeResponse ok(Json extra = Json::object(), std::chrono::milliseconds delay = std::chrono::milliseconds(0)) {
        Json body{{"ok", true}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        FakeResponse r = FakeResponse::json(body);
        r.delay = delay;
        return r;
    }
    static FakeResponse refuse(const char *code, int status = 200) {
        return FakeResponse::json(Json{{"ok", false}, {"error", code}}, status);
    }
    // No answer at all, also to Qt's resends.
    static FakeResponse offline() {
        FakeResponse r;
        r.dropConnection = true;
        return r;
    }

    std::vector<RecordedRequest> requestsOf(const char *action) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == QLatin1String(action)) out.push_back(r);
        return out;
    }
    // Waits until `count` requests of `action` arrived.
    bool waitFor(const char *action, std::size_t count) {
        return testing_support::pumpUntil([&] { return requestsOf(action).size() >= count; });
    }
    template <typename Store>
    static QByteArray fileOf(const Store &store, qint64 user) {
        QFile f(store.cachePath(user));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    static void writeFile(const QString &path, const QByteArray &bytes) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    std::map<QString, std::deque<FakeResponse>> scripts;

private:
    QString savedLang_;
};

} // namespace zelto::test
