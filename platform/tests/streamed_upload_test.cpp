// A form with large files from disk goes out through HttpClient::send in the
// asking thread, straight into its own socket. These transcripts hold it to
// what the manager's path gives: the same body and headers, the answer read
// as a reply would be, progress to the end, cancellation and the limits.

#include "platform/api_transport.h"
#include "platform/streamed_upload.h"

#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <QElapsedTimer>
#include <QFile>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using platform::CancelToken;
using platform::HttpClient;
using platform::HttpFailure;
using platform::HttpRequest;
using platform::HttpResponse;
using platform::MultipartForm;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::RecordedRequest;
using testing_support::pumpUntil;

namespace {

using Headers = QList<QPair<QByteArray, QByteArray>>;

// Bytes that differ from one offset to the next, so a slice lost, repeated or
// moved shows.
QByteArray pattern(qint64 size) {
    // The fill is skipped because the loop sets each byte. The i / 251 term keeps the bytes from
    // repeating every 256 offsets: offset 0 gives 0, while offset 256 gives (1792 + 1) & 0xff = 1.
    QByteArray out(size, Qt::Uninitialized);
    for (qint64 i = 0; i < size; ++i) out[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    return out;
}

// Takes what follows "boundary=", nine characters, up to the end of the header, so the boundary
// has to be the last parameter. Any quotes around it would be kept.
QByteArray boundaryOf(const RecordedRequest &r) {
    const QByteArray type = r.header("Content-Type");
    return type.mid(type.indexOf("boundary=") + 9);
}

// Each test gets a fresh directory, server and client on a fake clock: timeouts run only as far as
// advance() moves it, while pumpUntil() lets real socket work go on.
class StreamedUploadTest : public testing_support::FakeClockTest {
protected:
    // The base sets up first. A failed assertion here keeps the test body from running, so the
    // tests can rely on the directory and the server.
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(server.start());
    }

    // The checks are EXPECT because ASSERT needs a function that returns void. The file closes as
    // f goes out of scope, so its bytes are flushed before a caller uses the path.
    QString writeFile(const QString &name, const QByteArray &bytes) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_EQ(f.write(bytes), bytes.size());
        return path;
    }
    // A file of `size` bytes that takes no room on disk.
    QString sparse(const QString &name, qint64 size) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        EXPECT_TRUE(f.resize(size));
        return path;
    }
    // The form comes by value, so one form can serve several requests. The headers are a list
    // whose order counts: the first test compares the sent headers in order.
    HttpRequest post(const QUrl &url, MultipartForm form) {
        HttpRequest req;
        req.method = "POST";
        req.url = url;
        req.headers = {{"Accept", "application/json"}, {"User-Agent", "Probe/1"}, {"Authorization", "Bearer t-1"}};
        req.multipart = std::move(form);
        return req;
    }
    // Gets the failure by rethrowing the stored exception, so the run must have ended in an error:
    // rethrowing a null pointer is undefined. An exception of another type passes through and
    // fails the test.
    static HttpFailure failureOf(const testing_support::Running<HttpResponse> &running) {
        try {
            std::rethrow_exception(running.error());
        } catch (const HttpFailure &f) {
            return f;
        }
    }

    // Members are destroyed in reverse order: the client goes first, then the server, and the
    // directory with the files last.
    QTemporaryDir dir;
    FakeServer server;
    HttpClient client;
};

TEST_F(StreamedUploadTest, ALargeFormGoesOutAsTheManagerSendsItAndItsAnswerComesBack) {
    // The size is past the streaming threshold by an amount that is unlikely to fall on a block
    // edge, so the last, partly filled read is covered too.
    const QByteArray big = pattern(platform::kStreamedUploadBytes + 12345);
    const QByteArray small = pattern(999);
    MultipartForm form;
    form.addField(QStringLiteral("to"), QStringLiteral("ana@mail.test"));
    form.addFilePath(QStringLiteral("files"), writeFile(QStringLiteral("big.bin"), big), QStringLiteral("big \"1\".bin"),
                     QStringLiteral("application/pdf"));
    // This part comes from memory and has no content type, so the form mixes a field, files from
    // disk and bytes in memory. The empty type must arrive as no type at all.
    form.addFile(QStringLiteral("files"), QByteArray("note"), QStringLiteral("note.txt"), QString());
    form.addFilePath(QStringLiteral("files"), writeFile(QStringLiteral("small.bin"), small), QStringLiteral("small.bin"));
    // Guards the premise of the test: with a form below the threshold the comparison would no
    // longer be about a large upload.
    ASSERT_GE(platform::streamedFileBytes(form), platform::kStreamedUploadBytes);
    server.on(QStringLiteral("POST"), QStringLiteral("/up"),
              FakeResponse::json(platform::Json{{"ok", true}}).withHeader("X-Seen", "a").withHeader("Set-Cookie", "a=1")
                  .withHeader("Set-Cookie", "b=2"));

    // The manager's path, taken by start() whatever the size.
    HttpRequest viaManager = post(server.baseUrl().resolved(QUrl(QStringLiteral("up"))), form);
    // The reply is owned here and kept to the end of the test, since its headers are compared with
    // those of the streamed answer below.
    std::unique_ptr<QNetworkReply> reply(client.start(viaManager));
    ASSERT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
    ASSERT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);

    // send(): streamed from this thread.
    HttpRequest req = post(server.baseUrl().resolved(QUrl(QStringLiteral("up"))), form);
    std::vector<std::pair<qint64, qint64>> progress;
    req.onSend = [&](qint64 sent, qint64 total) { progress.emplace_back(sent, total); };
    // The count is static and shared by the whole process, so only its growth says anything. It is
    // read after the manager's request has finished.
    const std::uint64_t sentBefore = HttpClient::requestsSent();
    const HttpResponse resp = testing_support::await(client.send(req));
    EXPECT_EQ(HttpClient::requestsSent(), sentBefore + 1);

    // The first request was finished before the second began, so index 0 is the manager's and
    // index 1 the streamed one.
    ASSERT_EQ(server.requests().size(), 2u);
    const RecordedRequest &manager = server.requests()[0];
    const RecordedRequest &streamed = server.requests()[1];
    // The same parts, byte for byte.
    ASSERT_EQ(streamed.parts.size(), 4u);
    EXPECT_EQ(streamed.parts[0].name, "to");
    EXPECT_EQ(streamed.parts[0].bytes, "ana@mail.test");
    EXPECT_EQ(streamed.parts[1].fileName, "big \"1\".bin");
    EXPECT_EQ(streamed.parts[1].contentType, "application/pdf");
    // Compared inside EXPECT_TRUE so that a mismatch prints the message and not both byte arrays.
    EXPECT_TRUE(streamed.parts[1].bytes == big) << "the large file arrived changed";
    EXPECT_EQ(streamed.parts[2].bytes, "note");
    EXPECT_EQ(streamed.parts[2].contentType, "");
    EXPECT_EQ(streamed.parts[3].bytes, small);
    // The same body but for the boundary each made.
    QByteArray managerBody = manager.body;
    managerBody.replace(boundaryOf(manager), "BOUNDARY");
    QByteArray streamedBody = streamed.body;
    streamedBody.replace(boundaryOf(streamed), "BOUNDARY");
    EXPECT_TRUE(streamedBody == managerBody) << "the bodies differ";
    // The same headers in the same order, but for the connection (closed after
    // the answer) and the coding of the answer (none asked for).
    Headers expected;
    for (const auto &h : manager.headers) {
        if (h.first == "Connection") expected.append({h.first, "close"});
        else if (h.first == "Accept-Encoding") expected.append({h.first, "identity"});
        else if (h.first == "Content-Type") expected.append({h.first, "multipart/form-data; boundary=" + boundaryOf(streamed)});
        else expected.append(h);
    }
    EXPECT_EQ(streamed.headers, expected);
    EXPECT_EQ(streamed.header("Content-Length").toLongLong(), streamed.body.size());

    // Progress climbs to the whole body, reported last.
    ASSERT_FALSE(progress.empty());
    // Strictly greater: a report that repeats the previous count fails as well.
    for (std::size_t i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
    // Both numbers are the size of the whole body, with boundaries and part headers, not of the
    // files alone.
    EXPECT_EQ(progress.back(), std::make_pair(streamed.body.size(), streamed.body.size()));

    // The answer as a reply gives it.
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(resp.body, QByteArray(R"({"ok":true})"));
    EXPECT_EQ(platform::headerValue(resp.headers, "x-seen"), std::optional<QByteArray>("a"));
    EXPECT_EQ(resp.headers, HttpClient::responseHeaders(reply.get()));
    // These are the headers the caller set, without those added on the way out, such as
    // Content-Length.
    EXPECT_EQ(resp.requestHeaders, req.headers);
}

TEST_F(StreamedUploadTest, TheAnswerIsReadAsAReplyIsAndEveryFailureIsReported) {
    const QString path = sparse(QStringLiteral("big.bin"), platform::kStreamedUploadBytes);
    // One row per answer. When failure is set, status is what the failure must carry: 0 for a lost
    // connection, 200 for an answer over the limit.
    struct Case {
        const char *name;
        FakeResponse answer;
        int status;                          // of the answer; 0: a failure
        QByteArray body;
        std::optional<HttpFailure::Kind> failure;
        std::optional<qint64> limit = platform::kMaxJsonAnswerBytes;
    };
    FakeResponse chunked;
    chunked.headers = {{"Content-Type", "application/json"}};
    // The pieces are 6, 5 and 6 bytes and join to a body of 17. With the limit of 10 used below,
    // the first piece fits and the second, making 11, goes over.
    chunked.sse = {{"{\"ok\":"}, {"true,"}, {"\"n\":1}"}};
    FakeResponse cut = chunked;
    cut.cutOff = true;
    FakeResponse dropped;
    dropped.dropConnection = true;
    const Case cases[] = {
        {"401", FakeResponse::json(platform::Json{{"error", "expired"}}, 401), 401, R"({"error":"expired"})", {}},
        {"chunked", chunked, 200, R"({"ok":true,"n":1})", {}},
        {"chunked, cut off", cut, 0, {}, HttpFailure::Kind::Connection},
        {"dropped", dropped, 0, {}, HttpFailure::Kind::Connection},
        {"over the limit", FakeResponse::text(QByteArray(2000, 'x')), 200, {}, HttpFailure::Kind::TooLarge, 1000},
        {"chunked over the limit", chunked, 200, {}, HttpFailure::Kind::TooLarge, 10},
    };
    for (const Case &c : cases) {
        // Emptied in each round, or the check for exactly one request would count those of earlier
        // cases.
        server.clearRequests();
        server.on(QStringLiteral("POST"), QStringLiteral("/up"), c.answer);
        MultipartForm form;
        form.addFilePath(QStringLiteral("files"), path, QStringLiteral("big.bin"));
        HttpRequest req = post(server.baseUrl().resolved(QUrl(QStringLiteral("up"))), form);
        req.maxResponseBytes = c.limit;
        // Started and not awaited, so that a failure is kept in running for inspection and does
        // not leave the loop as an exception.
        auto running = testing_support::start(client.send(req));
        ASSERT_TRUE(pumpUntil([&] { return running.done(); })) << c.name;
        // One request: a send is never made twice by the transport.
        EXPECT_EQ(server.requests().size(), 1u) << c.name;
        if (!c.failure) {
            ASSERT_FALSE(running.error()) << c.name;
            EXPECT_EQ(running.value().status, c.status) << c.name;
            EXPECT_EQ(running.value().body, c.body) << c.name;
            continue;
        }
        ASSERT_TRUE(running.error()) << c.name;
        const HttpFailure f = failureOf(running);
        EXPECT_EQ(f.kind(), *c.failure) << c.name << ": " << f.what();
        EXPECT_EQ(f.status(), c.status) << c.name;
        // Only this kind has a text that depends on the case, as it names the limit that was set.
        if (f.kind() == HttpFailure::Kind::TooLarge)
            EXPECT_EQ(f.message(), QStringLiteral("answer too large: more than %1 bytes").arg(*c.limit)) << c.name;
    }
}

TEST_F(StreamedUploadTest, ASilentServiceEndsTheUploadAtTheReceiveLimit) {
    FakeResponse silent;
    silent.neverAnswer = true;
    server.on(QStringLiteral("POST"), QStringLiteral("/up"), silent);
    MultipartForm form;
    form.addFilePath(QStringLiteral("files"), sparse(QStringLiteral("big.bin"), platform::kStreamedUploadBytes),
                     QStringLiteral("big.bin"));
    HttpRequest req = post(server.baseUrl().resolved(QUrl(QStringLiteral("up"))), form);
    req.receiveTimeout = 7000ms;
    const std::uint64_t sentBefore = HttpClient::requestsSent();
    auto running = testing_support::start(client.send(req));
    // The clock must not move before the request is out, since the receive limit is measured from
    // there. Pumping takes real time but no fake time, so 6999 ms leaves the upload waiting and 1
    // ms more reaches 7000.
    ASSERT_TRUE(pumpUntil([&] { return HttpClient::requestsSent() > sentBefore; }));
    advance(6999ms);
    EXPECT_FALSE(running.done());
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
    const HttpFailure f = failureOf(running);
    EXPECT_EQ(f.kind(), HttpFailure::Kind::ReceiveTimeout);
    EXPECT_EQ(f.message(), QStringLiteral("receiving timed out after 7 s"));
}

// A service that takes the connection and never reads: the upload stalls once
// the socket buffers are full, and a cancel or the send limit ends it.
TEST_F(StreamedUploadTest, AStalledUploadStopsOnCancelOrAtTheSendLimit) {
    // 256 MiB is meant to be far more than the socket buffers of both ends hold, so the upload
    // cannot finish while the peer does not read.
    const QString path = sparse(QStringLiteral("huge.bin"), 256LL * 1024 * 1024);
    for (const bool cancel : {true, false}) {
        // A bare server, because this test must control when bytes are read. The accepted socket
        // is a child of sink and goes with it at the end of the round.
        QTcpServer sink;
        ASSERT_TRUE(sink.listen(QHostAddress::LocalHost));
        QTcpSocket *peer = nullptr;
        qint64 received = 0;
        bool draining = false;
        QObject::connect(&sink, &QTcpServer::newConnection, &sink, [&] {
            peer = sink.nextPendingConnection();
            // With a buffer of one byte Qt stops taking data from the system, whose own buffers
            // then fill up and block the sender.
            peer->setReadBufferSize(1);  // reads nothing until the test drains it
            QObject::connect(peer, &QTcpSocket::readyRead, peer, [&] {
                if (draining) received += peer->readAll().size();
            });
        });
        MultipartForm form;
        form.addFilePath(QStringLiteral("files"), path, QStringLiteral("huge.bin"));
        HttpRequest req = post(QUrl(QStringLiteral("http://127.0.0.1:%1/up").arg(sink.serverPort())), form);
        auto token = std::make_shared<CancelToken>();
        req.cancel = token;
        req.sendTimeout = 5000ms;
        qint64 sent = 0;
        req.onSend = [&](qint64 s, qint64) { sent = s; };
        auto running = testing_support::start(client.send(req));
        // Both conditions are needed: bytes can leave before the event loop has accepted the
        // connection, and peer is used below.
        ASSERT_TRUE(pumpUntil([&] { return sent > 0 && peer; })) << cancel;
        if (cancel) {
            token->cancel();
        } else {
            // The limit counts from the last byte that went out, so wait until
            // the socket buffers are full and nothing more leaves.
            QElapsedTimer still;
            // No byte count is -1, so the first call always starts the timer before elapsed() is
            // read. This timer runs on real time, unlike the limit under test.
            qint64 last = -1;
            ASSERT_TRUE(pumpUntil([&] {
                if (sent != last) {
                    last = sent;
                    still.start();
                }
                // 300 ms of real time without a new count is taken as a stall; each change of sent
                // starts the wait again.
                return still.elapsed() >= 300;
            }));
            // The fake clock has stood still since the last byte, so the whole 5000 ms are left:
            // 4999 must not end the upload and the next millisecond must.
            advance(4999ms);
            EXPECT_FALSE(running.done());
            advance(1ms);
        }
        ASSERT_TRUE(pumpUntil([&] { return running.done(); })) << cancel;
        const HttpFailure f = failureOf(running);
        EXPECT_EQ(f.kind(), cancel ? HttpFailure::Kind::Cancelled : HttpFailure::Kind::SendTimeout) << cancel;
        EXPECT_EQ(f.message(), cancel ? QStringLiteral("request cancelled") : QStringLiteral("sending timed out after 5 s"));
        // The connection is closed: what was on its way arrives, then its end.
        draining = true;
        // Zero lifts the limit on the buffer. The explicit readAll() takes what is already there,
        // for which no further readyRead need come.
        peer->setReadBufferSize(0);
        received += peer->readAll().size();
        ASSERT_TRUE(pumpUntil([&] { return peer->state() == QAbstractSocket::UnconnectedState; })) << cancel;
        EXPECT_GT(received, 0);
        // Less than the file alone, so the upload was really broken off and its rest was not sent
        // after the failure.
        EXPECT_LT(received, 256LL * 1024 * 1024);
        if (cancel) {
            // A cancelled handle fails a later request at once.
            auto again = testing_support::start(client.send(req));
            // Checked without pumping in between: the request has to fail inside the call that
            // starts it.
            ASSERT_TRUE(again.done());
            EXPECT_EQ(failureOf(again).kind(), HttpFailure::Kind::Cancelled);
        }
    }
}

TEST_F(StreamedUploadTest, AFileCutShortAfterItWasOpenedFailsTheUpload) {
    const QString path = sparse(QStringLiteral("big.bin"), platform::kStreamedUploadBytes + 1);
    server.on(QStringLiteral("POST"), QStringLiteral("/up"), FakeResponse::json(platform::Json{{"ok", true}}));
    MultipartForm form;
    form.addFilePath(QStringLiteral("files"), path, QStringLiteral("big.bin"));
    // start() runs send() up to its first wait, by which time the file is open and its length
    // counted. The cut has to come after this line and before any pumping, which would let the
    // body go out.
    auto running = testing_support::start(client.send(post(server.baseUrl().resolved(QUrl(QStringLiteral("up"))), form)));
    ASSERT_TRUE(QFile::resize(path, 1000));
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
    const HttpFailure f = failureOf(running);
    // A file that cannot be read to its announced length is reported as a connection failure, with
    // the file's name in the message.
    EXPECT_EQ(f.kind(), HttpFailure::Kind::Connection);
    EXPECT_EQ(f.message(), QStringLiteral("cannot read big.bin"));
    EXPECT_TRUE(server.requests().empty()) << "a body shorter than announced was taken as a request";
}

} // namespace
