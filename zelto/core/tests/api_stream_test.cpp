#include "zelto/core/tests/api_fixture.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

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

// A hostile server on its own thread: it answers one request with a chunked
// answer that never ends (a line without an end, 64 KiB a chunk) and counts
// what it got into the socket, up to `bound` bytes so that a test always ends.
class EndlessChunkedServer {
public:
    EndlessChunkedServer(QByteArray statusLine, qint64 bound) : status_(std::move(statusLine)), bound_(bound) {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (::bind(listener_, reinterpret_cast<sockaddr *>(&at), sizeof at) != 0 || ::listen(listener_, 1) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr *>(&at), &size) != 0)
            return;
        port_ = ntohs(at.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~EndlessChunkedServer() {
        ::shutdown(listener_, SHUT_RDWR);
        ::close(listener_);
        if (thread_.joinable()) thread_.join();
    }
    QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1/endless").arg(port_)); }
    qint64 sent() const { return sent_.load(); }
    bool ended() const { return ended_.load(); }

private:
    void serve() {
        const int client = ::accept(listener_, nullptr, nullptr);
        if (client >= 0) {
            char head[4096];
            (void)::recv(client, head, sizeof head, 0);
            const QByteArray answer = status_ + "\r\nContent-Type: text/event-stream\r\nTransfer-Encoding: chunked\r\n\r\n";
            bool open = ::send(client, answer.constData(), size_t(answer.size()), MSG_NOSIGNAL) == answer.size();
            const QByteArray chunk = "10000\r\n" + QByteArray(0x10000, 'x') + "\r\n";
            while (open && sent_.load() < bound_) {
                open = ::send(client, chunk.constData(), size_t(chunk.size()), MSG_NOSIGNAL) == chunk.size();
                if (open) sent_ += 0x10000;
            }
            ::close(client);
        }
        ended_ = true;
    }

    QByteArray status_;
    qint64 bound_;
    int listener_ = -1;
    quint16 port_ = 0;
    std::thread thread_;
    std::atomic<qint64> sent_{0};
    std::atomic<bool> ended_{false};
};

// An answer without end is read up to the limit and no further: the reply is
// aborted there, what was read goes, and the client never takes in more than
// the limit and what the socket buffers hold, however fast the server sends.
// (A refused stream without end is cut at the limit too, but Qt may read an
// error answer's body ahead of the reader on a loaded machine.)
TEST_F(ApiStreamTest, AnAnswerWithoutEndStopsAtTheLimit) {
    signIn();
    struct Case {
        const char *name;
        QByteArray statusLine;
        std::function<QCoro::Task<void>(QUrl)> read;
        int status;
    };
    const Case cases[] = {
        {"a stream line without end", "HTTP/1.1 200 OK",
         [](QUrl url) { return Api::I().stream(url, [](const QString &) {}); }, 200},
        {"a JSON answer without end", "HTTP/1.1 200 OK",
         [](QUrl url) -> QCoro::Task<void> {
             HttpRequest req;
             req.url = url;
             auto answer = Api::I().handle([req]() { return Api::I().send(req); });
             co_await std::move(answer);
         }, 200},
    };
    const qint64 bound = 512LL * 1024 * 1024;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EndlessChunkedServer server(c.statusLine, bound);
        auto s = std::make_shared<Stream>();
        framework::detach(read(c.read(server.url()), s));
        ASSERT_TRUE(pumpUntil([&] { return s->done; }, 120s));
        ASSERT_TRUE(s->error);
        EXPECT_EQ(s->error->status, c.status);
        EXPECT_EQ(s->error->message, QStringLiteral("answer too large: more than %1 bytes").arg(kMaxJsonAnswerBytes));
        // The client stopped reading: the server's writes fail soon after.
        ASSERT_TRUE(pumpUntil([&] { return server.ended(); }, 60s));
        EXPECT_LT(server.sent(), kMaxJsonAnswerBytes + 32LL * 1024 * 1024);
    }
}

} // namespace
} // namespace zelto::test
