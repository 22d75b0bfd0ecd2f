/*
 * Sends real HTTP to a FakeServer, through QNetworkAccessManager or as raw socket bytes, and
 * compares what the server recorded with what was sent and what came back with what was scripted.
 * A test scripts answers by method and path, sends, and pumps events until a reply finishes or a
 * request is recorded. Scripted delays pass only through advance(), so a test first waits until
 * the server has the request and then moves the clock. The fixture owns the server, the client and
 * the replies, and each test starts with a fresh set.
 */
#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QUrlQuery>

#include <memory>

using namespace std::chrono_literals;
using testing_support::FakeResponse;
using testing_support::FakeServer;
using testing_support::Json;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace {

using Pairs = QList<QPair<QString, QString>>;

// Scripted delays run on the FakeClock that the fixture installs.
class FakeServerHttp : public testing_support::FakeClockTest {
protected:
    // The base class goes first so that the fake clock is in place before the server starts and
    // can schedule anything on it.
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(server.start());
    }

    // Tests write paths without a leading slash; resolved against the base URL, "seq" is requested
    // as "/seq".
    QUrl url(const QString &pathAndQuery) const { return server.baseUrl().resolved(QUrl(pathAndQuery)); }

    // Waits for the reply and keeps it alive for the test.
    QNetworkReply *finish(QNetworkReply *reply, std::chrono::milliseconds timeout = 30s) {
        // Ownership is taken before the wait, so a reply that times out is freed too. Pass a reply
        // only once, since a second entry would delete it twice; the returned pointer does not own
        // it.
        replies.emplace_back(reply);
        EXPECT_TRUE(pumpUntil([reply] { return reply->isFinished(); }, timeout)) << "no answer";
        return reply;
    }

    QNetworkReply *get(const QString &pathAndQuery) { return finish(nam.get(QNetworkRequest(url(pathAndQuery)))); }

    FakeServer server;
    QNetworkAccessManager nam;
    // Must stay declared after nam. Members are destroyed in reverse order, so the replies go
    // first; the other way round the manager would delete its child replies and these pointers
    // would delete them again.
    std::vector<std::unique_ptr<QNetworkReply>> replies;
};

TEST_F(FakeServerHttp, RecordsMethodPathQueryAndHeadersInOrder) {
    // The query is out of alphabetical order, repeats a, and ends in a key without "=", so
    // sorting, merging or dropping pairs would show.
    QNetworkRequest request(url("modules/chat/api?action=login&b=2&a=1&a=3&sp=a+b&enc=%C3%A9%26%3D&flag"));
    request.setRawHeader("X-Zelto-Presence", "visible");
    request.setRawHeader("authorization", "Bearer t0k");
    request.setRawHeader("X-Zelto-Caps", "a, b");
    finish(nam.get(request));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto &r = server.requests()[0];
    EXPECT_EQ(r.method, "GET");
    EXPECT_EQ(r.path, "/modules/chat/api");
    // Pairs are split before they are decoded: enc keeps its decoded "&" and "=" as part of the
    // value, and the plus in sp becomes a space.
    EXPECT_EQ(r.query, (Pairs{{"action", "login"}, {"b", "2"}, {"a", "1"}, {"a", "3"}, {"sp", "a b"},
                              {"enc", QString::fromUtf8("é&=")}, {"flag", ""}}));
    // Of two equal keys the first one counts, here "1" and not "3". A missing key gives an empty
    // string, just as flag does, so only the list tells them apart.
    EXPECT_EQ(r.queryValue("a"), "1");
    EXPECT_EQ(r.queryValue("missing"), "");

    // Our headers keep their order and their spelling among the ones the client adds.
    QList<QByteArray> names;
    for (const auto &h : r.headers)
        if (h.first.startsWith("X-") || h.first.startsWith("auth")) names.append(h.first);
    EXPECT_EQ(names, (QList<QByteArray>{"X-Zelto-Presence", "authorization", "X-Zelto-Caps"}));
    // Lookup ignores case although the recorded spelling stays: "authorization" was sent and
    // "Authorization" finds it.
    EXPECT_EQ(r.header("Authorization"), "Bearer t0k");
    EXPECT_EQ(r.header("x-zelto-caps"), "a, b");
    EXPECT_TRUE(r.hasHeader("HOST"));
    EXPECT_FALSE(r.hasHeader("X-Absent"));
    EXPECT_TRUE(r.body.isEmpty());
    EXPECT_FALSE(r.json.has_value());
}

TEST_F(FakeServerHttp, DecodesFormFieldsInOrderWithDuplicates) {
    QNetworkRequest request(url("modules/chat/api?action=send"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    // The empty piece between the two "&" adds no pair, while "empty=" and "bare" each give a key
    // with an empty value. %2B stays a plus, unlike the bare plus in "x+y".
    finish(nam.post(request, QByteArray("action=send&z=1&a=x+y&a=%26%3D%2B&text=%E3%81%82%0Aok&empty=&&bare")));

    ASSERT_EQ(server.requests().size(), 1u);
    const auto &r = server.requests()[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.form, (Pairs{{"action", "send"}, {"z", "1"}, {"a", "x y"}, {"a", "&=+"},
                             {"text", QString::fromUtf8("あ\nok")}, {"empty", ""}, {"bare", ""}}));
    EXPECT_EQ(r.formValue("a"), "x y");
    EXPECT_TRUE(r.parts.empty());
    EXPECT_FALSE(r.json.has_value());
}

TEST_F(FakeServerHttp, DecodesMultipartPartsWithBytes) {
    auto *multi = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    QHttpPart field;
    field.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"conversation_id\"");
    field.setBody("42");
    QHttpPart file;
    file.setHeader(QNetworkRequest::ContentDispositionHeader, "form-data; name=\"file\"; filename=\"a \\\"b\\\".png\"");
    file.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    // The bytes include a NUL and a line that starts with two dashes like a boundary, so a parser
    // that stops at either one would cut the file short.
    static const char raw[] = "\x89PNG\r\n\x1a\n\0\r\n--not-a-boundary\r\n";
    // The explicit length keeps the inner NUL, and the minus one leaves out only the terminator of
    // the literal.
    const QByteArray bytes(raw, sizeof raw - 1);
    file.setBody(bytes);
    multi->append(field);
    multi->append(file);
    QNetworkReply *reply = nam.post(QNetworkRequest(url("upload")), multi);
    // post() does not take ownership of the multipart, which must outlive the sending. As a child
    // of the reply it is freed together with it.
    multi->setParent(reply);
    finish(reply);

    ASSERT_EQ(server.requests().size(), 1u);
    const auto &parts = server.requests()[0].parts;
    ASSERT_EQ(parts.size(), 2u);
    EXPECT_EQ(parts[0].name, "conversation_id");
    EXPECT_EQ(parts[0].fileName, "");
    EXPECT_EQ(parts[0].bytes, "42");
    EXPECT_EQ(parts[1].name, "file");
    // The backslashes that escape the quotes in the header are gone from the recorded name.
    EXPECT_EQ(parts[1].fileName, "a \"b\".png");
    EXPECT_EQ(parts[1].contentType, "image/png");
    EXPECT_EQ(parts[1].bytes, bytes);
}

TEST_F(FakeServerHttp, ParsesJsonBody) {
    QNetworkRequest request(url("api/report"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    finish(nam.post(request, QByteArray(R"({"b":1,"a":[true,2.0,"x"]})")));

    const auto &r = server.requests().at(0);
    ASSERT_TRUE(r.json.has_value());
    // Parsing keeps the order of the members, b before a, and 2.0 does not turn into 2, so the
    // dump equals the sent text.
    EXPECT_EQ(r.json->dump(), R"({"b":1,"a":[true,2.0,"x"]})");
    EXPECT_EQ(r.body, R"({"b":1,"a":[true,2.0,"x"]})");
}

TEST_F(FakeServerHttp, ScriptedAnswersRunInOrderAndTheLastRepeats) {
    // "seq" and "/seq" name the same path, so these three GET answers form one sequence. The POST
    // answer has a sequence of its own and never shows up in the GET replies.
    server.on("GET", "seq", FakeResponse::text("first", 201).withHeader("X-Two", "2").withHeader("X-One", "1"));
    server.on("GET", "/seq", FakeResponse::json(Json{{"ok", false}, {"error", "busy"}}, 503).withHeader("Retry-After", "7"));
    server.on("GET", "/seq", FakeResponse::text("last"));
    server.on("POST", "/seq", FakeResponse::text("post"));

    struct Expected {
        int status;
        QByteArray body;
    };
    // Three answers are scripted and four requests made; the fourth entry repeats the third.
    const std::vector<Expected> expected{{201, "first"}, {503, R"({"ok":false,"error":"busy"})"}, {200, "last"}, {200, "last"}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        QNetworkReply *reply = get("seq");
        EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), expected[i].status);
        EXPECT_EQ(reply->readAll(), expected[i].body);
        if (i == 0) {
            QList<QByteArray> names;
            for (const auto &h : reply->rawHeaderPairs())
                if (h.first.startsWith("X-")) names.append(h.first);
            // X-Two was added before X-One, so a server that sorted its headers would fail here.
            EXPECT_EQ(names, (QList<QByteArray>{"X-Two", "X-One"}));
            EXPECT_EQ(reply->rawHeader("Content-Type"), "text/plain");
        }
        if (i == 1) {
            EXPECT_EQ(reply->rawHeader("Retry-After"), "7");
        }
    }
    EXPECT_EQ(server.requests().size(), 4u);
}

TEST_F(FakeServerHttp, FallbackAnswersWhatIsNotScripted) {
    // With no script and no fallback the answer is 404.
    EXPECT_EQ(get("nothing")->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 404);

    server.on("GET", "/scripted", FakeResponse::text("scripted"));
    server.setFallback([](const testing_support::RecordedRequest &r) {
        return FakeResponse::json(Json{{"path", r.path.toStdString()}, {"action", r.queryValue("action").toStdString()}});
    });
    // A scripted path wins over the fallback, even though the fallback was set later.
    EXPECT_EQ(get("scripted")->readAll(), "scripted");
    QNetworkReply *reply = get("modules/chat/api?action=bootstrap");
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    EXPECT_EQ(reply->readAll(), R"({"path":"/modules/chat/api","action":"bootstrap"})");
}

TEST_F(FakeServerHttp, DelayHoldsTheAnswerOnTheTestClock) {
    FakeResponse slow = FakeResponse::text("slow");
    slow.delay = 300ms;
    server.on("GET", "/slow", slow);
    QNetworkReply *reply = nam.get(QNetworkRequest(url("slow")));
    // The 300 ms run from the moment the server has the request. Moving the clock earlier could
    // spend the time before the delay has begun.
    ASSERT_TRUE(server.waitForRequests(1));
    advance(299ms);
    EXPECT_FALSE(reply->isFinished());  // recorded at once, answered when the clock says so
    advance(1ms);
    finish(reply);
    EXPECT_EQ(reply->readAll(), "slow");
}

TEST_F(FakeServerHttp, DroppedConnectionAndNeverAnswer) {
    FakeResponse drop;
    drop.dropConnection = true;
    server.on("GET", "/drop", drop);
    FakeResponse silent;
    silent.neverAnswer = true;
    server.on("GET", "/silent", silent);

    QNetworkReply *dropped = get("drop");
    EXPECT_NE(dropped->error(), QNetworkReply::NoError);
    // The connection ended before a status line arrived, so there is no status at all, not even 0.
    EXPECT_FALSE(dropped->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid());

    QNetworkReply *silentReply = nam.get(QNetworkRequest(url("silent")));
    replies.emplace_back(silentReply);
    // Counts from what is already recorded, so the number of requests left by the dropped call
    // does not matter.
    ASSERT_TRUE(server.waitForRequests(server.requests().size() + 1));
    // The hour passes on the fake clock; the short pump after it gives an answer, if one were
    // sent, the chance to reach the client.
    advance(std::chrono::hours(1));
    pumpUntil([] { return false; }, 150ms);
    EXPECT_FALSE(silentReply->isFinished());
    // abort() finishes the reply at once, so the error can be read without pumping again.
    silentReply->abort();
    EXPECT_EQ(silentReply->error(), QNetworkReply::OperationCanceledError);
}

// Raw bytes on one connection: two requests back to back, one with a chunked
// body, answered in order on the same connection.
TEST_F(FakeServerHttp, ServesSeveralRequestsOnOneConnectionIncludingChunkedBodies) {
    server.on("POST", "/a", FakeResponse::text("A"));
    server.on("POST", "/b", FakeResponse::text("BB"));
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(socket.waitForConnected(30000));
    // Both requests leave in one write, so the server must stop the first body after its 7 bytes,
    // "k=v&k=w", and keep the rest. In the second, chunks of 4 and 3 bytes join to {"x":1}, the
    // extension after the semicolon is ignored, and the chunk of size 0 ends the body.
    socket.write("POST /a HTTP/1.1\r\nHost: x\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 7\r\n\r\nk=v&k=w"
                 "POST /b HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"
                 "4\r\n{\"x\"\r\n3;ext=1\r\n:1}\r\n0\r\n\r\n");
    QByteArray received;
    ASSERT_TRUE(pumpUntil([&] {
        received += socket.readAll();
        // Seeing the second body is enough to stop, because the answers come in request order; the
        // index comparison below checks that order.
        return received.contains("\r\n\r\nBB");
    }));
    EXPECT_TRUE(received.startsWith("HTTP/1.1 200 OK\r\n"));
    EXPECT_LT(received.indexOf("\r\n\r\nA"), received.indexOf("\r\n\r\nBB"));
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[0].form, (Pairs{{"k", "v"}, {"k", "w"}}));
    EXPECT_EQ(server.requests()[1].body, R"({"x":1})");
    ASSERT_TRUE(server.requests()[1].json.has_value());
    EXPECT_EQ((*server.requests()[1].json)["x"], 1);
    EXPECT_EQ(socket.state(), QAbstractSocket::ConnectedState);
}

TEST_F(FakeServerHttp, StreamsServerSentEventsInSeparateDelayedChunks) {
    FakeResponse stream;
    // Each delay counts from the chunk before it, so the three go out at 0, 250 and 500 ms.
    stream.sse = {{"event: a\ndata: 1\n\n", 0ms}, {"data: 2\n\n", 250ms}, {"data: 3\n\n", 250ms}};
    server.on("GET", "/modules/chat/stream", stream);

    QNetworkReply *reply = nam.get(QNetworkRequest(url("modules/chat/stream")));
    replies.emplace_back(reply);
    QList<QByteArray> reads;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { reads.append(reply->readAll()); });
    // The first chunk must have arrived before the clock moves, or the read counts below would mix
    // it with later ones.
    ASSERT_TRUE(pumpUntil([&] { return reads.size() == 1; }));
    advance(249ms);
    EXPECT_EQ(reads.size(), 1);
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return reads.size() == 2; }));
    advance(250ms);
    // By default the server closes the stream after its last chunk, and the client sees that as a
    // normal finish.
    ASSERT_TRUE(pumpUntil([&] { return reply->isFinished(); }));
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(reply->rawHeader("Content-Type"), "text/event-stream");
    // One entry per chunk shows that no two were merged into a single read.
    EXPECT_EQ(reads, (QList<QByteArray>{"event: a\ndata: 1\n\n", "data: 2\n\n", "data: 3\n\n"}));
}

TEST_F(FakeServerHttp, OpenServerSentEventStreamStaysOpenAfterItsChunks) {
    FakeResponse stream;
    stream.sse = {{"data: 1\n\n", 0ms}};
    stream.closeAfterSse = false;
    stream.withHeader("X-Accel-Buffering", "no");
    server.on("GET", "/modules/chat/stream", stream);

    QNetworkReply *reply = nam.get(QNetworkRequest(url("modules/chat/stream")));
    replies.emplace_back(reply);
    QByteArray got;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { got += reply->readAll(); });
    ASSERT_TRUE(pumpUntil([&] { return got == "data: 1\n\n"; }));
    // The condition is never true, so this pumps for the whole 200 ms and gives an unwanted close
    // time to show.
    pumpUntil([] { return false; }, 200ms);
    EXPECT_FALSE(reply->isFinished());
    EXPECT_EQ(reply->rawHeader("X-Accel-Buffering"), "no");
    reply->abort();
}

// Events pushed by the test into a stream that stays open, then the end.
TEST_F(FakeServerHttp, PushesIntoAnOpenEventStreamOnDemand) {
    FakeResponse stream;
    stream.sse = {{"data: 1\n\n", 0ms}};
    stream.closeAfterSse = false;
    server.on("GET", "/modules/chat/stream", stream);

    QNetworkReply *reply = nam.get(QNetworkRequest(url("modules/chat/stream")));
    QByteArray got;
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { got += reply->readAll(); });
    // A push reaches only streams that are already open, and the first event proves that this one
    // is.
    ASSERT_TRUE(pumpUntil([&] { return got == "data: 1\n\n"; }));
    EXPECT_EQ(server.openSseStreams(), 1);
    server.sendToSseStreams("event: x\ndata: 2\n\n");
    ASSERT_TRUE(pumpUntil([&] { return got.endsWith("data: 2\n\n"); }));
    EXPECT_FALSE(reply->isFinished());
    // Ending the streams finishes the reply without an error, unlike a dropped connection.
    server.endSseStreams();
    finish(reply);
    EXPECT_EQ(reply->error(), QNetworkReply::NoError);
    EXPECT_EQ(got, "data: 1\n\nevent: x\ndata: 2\n\n");
    EXPECT_EQ(server.openSseStreams(), 0);
}

// A request head or body over the limits is refused and the connection
// closed, without reading on (the server once grew without end on a
// Content-Length of 2^63 - 1).
TEST_F(FakeServerHttp, RefusesOversizedRequestsAndCloses) {
    struct Case {
        const char *name;
        QByteArray bytes;
        QByteArray status;
    };
    const QByteArray head = "POST /a HTTP/1.1\r\nHost: x\r\n";
    // With a limit of 1000 bytes, 1001 is the smallest length refused. The two chunks are hex 200,
    // 512 bytes each: either fits alone, but together they make 1024, so the running total has to
    // be checked. A chunk size wider than 64 bits is a malformed request, hence 400 and not 413.
    // The last case sends a header value as long as the whole head limit and no blank line, so the
    // refusal must come before the head is complete.
    const Case cases[] = {
        {"huge content length", head + "Content-Length: 9223372036854775807\r\n\r\nabc", "413"},
        {"length over the limit", head + "Content-Length: 1001\r\n\r\n" + QByteArray(1001, 'x'), "413"},
        {"chunks over the limit", head + "Transfer-Encoding: chunked\r\n\r\n200\r\n" + QByteArray(512, 'x') +
                                      "\r\n200\r\n" + QByteArray(512, 'x') + "\r\n0\r\n\r\n",
         "413"},
        {"chunk size that overflows", head + "Transfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFFFFF\r\n", "400"},
        {"head over the limit", head + "X-Big: " + QByteArray(FakeServer::kMaxRequestHeadBytes, 'h'), "431"},
    };
    server.setMaxRequestBodyBytes(1000);
    server.on("POST", "/a", FakeResponse::text("A"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs its own connection, since the server closes it after refusing.
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        ASSERT_TRUE(socket.waitForConnected(30000));
        socket.write(c.bytes);
        QByteArray received;
        bool closed = false;
        QObject::connect(&socket, &QTcpSocket::disconnected, [&] { closed = true; });
        ASSERT_TRUE(pumpUntil([&] {
            // Reading comes before the look at closed, so bytes that arrived together with the
            // close are still collected.
            received += socket.readAll();
            return closed;
        }));
        EXPECT_TRUE(received.startsWith("HTTP/1.1 " + c.status + ' ')) << received.left(60).toStdString();
    }
    // Refused requests are not recorded, which makes the accepted one below the first entry.
    EXPECT_TRUE(server.requests().empty());

    // A body at the limit is still taken.
    QNetworkRequest request(url("a"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/octet-stream");
    // Exactly 1000 bytes pass, so the limit itself is included.
    finish(nam.post(request, QByteArray(1000, 'y')));
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].body.size(), 1000);
}

} // namespace
