#include "zelto/core/tests/api_fixture.h"

using namespace std::chrono_literals;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Streamed requests (server-sent events): lines as they arrive, no receive
// limit but an idle limit on the FakeClock, and the ways a stream ends.
class ApiStreamTest : public ApiFixture {
protected:
    struct Stream {
        QStringList lines;
        std::optional<ApiException> error;
        bool done = false;
    };

    static QCoro::Task<void> read(QCoro::Task<void> task, std::shared_ptr<Stream> s) {
        try {
            co_await std::move(task);
        } catch (const ApiException &e) {
            s->error = e;
        }
        s->done = true;
    }

    std::shared_ptr<Stream> open(Api::StreamOptions options = {}) {
        auto s = std::make_shared<Stream>();
        options.extraHeaders.emplaceBack("Accept", "text/event-stream");
        auto task = Api::I().stream(QUrl(AppConfig::chat(QStringLiteral("modules/chat/stream"))),
                                    [s](const QString &line) { s->lines << line; }, std::move(options));
        framework::detach(read(std::move(task), s));
        return s;
    }

    void scriptOpenStream(QByteArray first) {
        FakeResponse stream;
        stream.sse = {{std::move(first), 0ms}};
        stream.closeAfterSse = false;
        chatServer.on("GET", "/modules/chat/stream", stream);
    }
};

TEST_F(ApiStreamTest, LinesArriveAsSentAndOnlySilenceEndsTheStream) {
    signIn();
    scriptOpenStream("data: 1\r\n\r\n");
    auto s = open();
    ASSERT_TRUE(pumpUntil([&] { return s->lines.size() == 2; }));

    // Far past the 20 s receive limit, with a byte now and then.
    advance(100s);
    EXPECT_FALSE(s->done);
    chatServer.sendToSseStreams("data: 2\r");  // a line ending split between two arrivals
    chatServer.sendToSseStreams("\n: keep-alive\n\n");
    ASSERT_TRUE(pumpUntil([&] { return s->lines.size() == 5; }));
    EXPECT_EQ(s->lines, (QStringList{"data: 1", "", "data: 2", ": keep-alive", ""}));

    advance(Api::kStreamIdleTimeout - 1ms);
    EXPECT_FALSE(s->done);
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return s->done; }));
    ASSERT_TRUE(s->error);
    EXPECT_EQ(s->error->status, 0);
    EXPECT_EQ(s->error->message, "stream idle: no data for 600 s");

    ASSERT_EQ(chatServer.requests().size(), 1u);
    const RecordedRequest &r = chatServer.requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/modules/chat/stream");
    EXPECT_EQ(r.header("Accept"), "text/event-stream");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok-1");
}

TEST_F(ApiStreamTest, EndsByServerCancellationOrRefusal) {
    signIn();
    struct Case {
        const char *name;
        std::function<void(FakeServer &, const CancelHandle &)> end;
        int status;          // of the failure; -1 for a normal end
        QString message;
    };
    const std::vector<Case> cases = {
        {"server ends, last line without ending", [](FakeServer &server, const CancelHandle &) {
             server.sendToSseStreams("tail");
             server.endSseStreams();
         }, -1, {}},
        {"cancelled", [](FakeServer &, const CancelHandle &c) { c->cancel(); }, 0, "request cancelled"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        scriptOpenStream("data: 1\n");
        Api::StreamOptions options;
        options.cancel = std::make_shared<CancelToken>();
        auto s = open(options);
        ASSERT_TRUE(pumpUntil([&] { return s->lines.size() == 1; }));
        c.end(chatServer, options.cancel);
        ASSERT_TRUE(pumpUntil([&] { return s->done; }));
        if (c.status < 0) {
            EXPECT_FALSE(s->error) << s->error->toString().toStdString();
            EXPECT_EQ(s->lines, (QStringList{"data: 1", "tail"}));
        } else {
            ASSERT_TRUE(s->error);
            EXPECT_EQ(s->error->status, c.status);
            EXPECT_EQ(s->error->message, c.message);
        }
    }

    // A refusal is mapped like any answer, and hands no line on.
    chatServer.on("GET", "/modules/chat/stream", FakeResponse::json(Json{{"error", "busy"}}, 503));
    auto s = open();
    ASSERT_TRUE(pumpUntil([&] { return s->done; }));
    ASSERT_TRUE(s->error);
    EXPECT_EQ(s->error->status, 503);
    EXPECT_EQ(s->error->message, "busy");
    EXPECT_TRUE(s->lines.isEmpty());
}

} // namespace
} // namespace zelto::test
