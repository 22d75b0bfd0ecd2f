#include "zelto/core/desktop_sso.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"

#include "testing/fixtures.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTcpSocket>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// Mixed case on purpose: the upper-cased variant used later differs from it only in case, which
// shows that the comparison is case-sensitive.
const QString kState = QStringLiteral("st-Abc_123");
// 10 + 10 + 10 + 2 + 11 = 43 characters, with lower case, upper case, digits, '_' and '-' all
// present, so one good code covers each class of the alphabet.
const QString kCode43 = QStringLiteral("abcdefghijABCDEFGHIJ0123456789_-abcdefghijk");

using testing_support::Running;
using testing_support::start;

// Values copied out of a QNetworkReply, so a test can look at them after the reply has been handed
// to deleteLater.
struct HttpAnswer {
    int status = 0;  // 0: no answer
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    QByteArray contentType;
    QByteArray cacheControl;
    QByteArray body;
};

class DesktopSsoTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        // The language is shared by the whole process, so it is read before being overridden and
        // TearDown puts it back. The page expectations in most tests depend on "en".
        savedLang_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        loop = testing_support::await(DesktopSsoLoopback::open(kState));
        ASSERT_TRUE(loop);
        // Copied because several tests still connect to this port after the loop has been reset.
        port = loop->port();
    }
    void TearDown() override {
        // The loop goes first and the events are pumped while the fake clock still exists, since
        // destroying a loop leaves closing work to the event loop.
        loop.reset();
        pumpEvents();
        AppLang::code().set(savedLang_);
        // One test installs a lookup that returns markup; left in place it would reach the texts
        // of later tests.
        setExtraLookup(nullptr);
        FakeClockTest::TearDown();
    }

    QUrl url(const QString &pathAndQuery) const {
        // The path is substituted last, so a sequence such as %26 in it cannot be taken for a
        // place marker by another arg call.
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(pathAndQuery));
    }
    QString callback(const QString &query) const { return QStringLiteral("/callback?") + query; }

    // Sends one request and pumps the event loop until the reply is finished. The checks in here
    // are EXPECT, not ASSERT, because a fatal assertion needs a function returning void.
    HttpAnswer request(const QByteArray &method, const QString &pathAndQuery, const QByteArray &body = {}) {
        QNetworkRequest req(url(pathAndQuery));
        // Keeps the exchange on HTTP/1.1, the protocol the listener answers in.
        req.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
        // A null body selects the overload without upload data, so GET and HEAD go out without a
        // body.
        QNetworkReply *reply = body.isNull() ? nam.sendCustomRequest(req, method) : nam.sendCustomRequest(req, method, body);
        EXPECT_TRUE(pumpUntil([&] { return reply->isFinished(); }, 30s)) << pathAndQuery.toStdString();
        HttpAnswer a;
        // Without an answer the attribute is an invalid QVariant, which converts to 0; that is the
        // "no answer" value of HttpAnswer.
        a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.error = reply->error();
        a.contentType = reply->rawHeader("Content-Type");
        a.cacheControl = reply->rawHeader("Cache-Control");
        a.body = reply->readAll();
        reply->deleteLater();
        return a;
    }
    HttpAnswer get(const QString &pathAndQuery) { return request("GET", pathAndQuery); }

    // Sends raw bytes and returns everything the server wrote before closing.
    QByteArray raw(const QByteArray &bytes) {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(pumpUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 30s));
        socket.write(bytes);
        QByteArray got;
        // The closed connection is the end mark, not Content-Length. A server that answered but
        // kept the connection open would fail here after 30 s.
        EXPECT_TRUE(pumpUntil(
            [&] {
                got += socket.readAll();
                return socket.state() == QAbstractSocket::UnconnectedState;
            },
            30s));
        return got + socket.readAll();
    }

    // True when a connection to `address` on the port is refused.
    bool refused(const QHostAddress &address) {
        QTcpSocket socket;
        socket.connectToHost(address, port);
        const bool ended = pumpUntil(
            [&] {
                return socket.state() == QAbstractSocket::ConnectedState ||
                       socket.state() == QAbstractSocket::UnconnectedState;
            },
            30s);
        // An attempt still pending after 30 s gives false, so silence is not taken for a refusal.
        // Any attempt that fails outright counts as refused, whatever the socket error was.
        return ended && socket.state() == QAbstractSocket::UnconnectedState;
    }

    // Runs the linger to its end.
    void finishLinger() {
        // Advancing makes the linger timer due; the pump then lets the work it triggers run. Tests
        // still pump until the wait is done, as the socket closing may take more turns.
        advance(DesktopSsoLoopback::kLinger);
        pumpEvents();
    }

    // Tests may reset or replace it. After replacing it, port has to be read again.
    std::unique_ptr<DesktopSsoLoopback> loop;
    quint16 port = 0;
    QNetworkAccessManager nam;

private:
    QString savedLang_;
};

TEST_F(DesktopSsoTest, ExpectedCallbackGetsThePageThenTheParametersAfterTheLinger) {
    EXPECT_NE(port, 0);
    EXPECT_EQ(loop->redirectUri(), QStringLiteral("http://127.0.0.1:%1/callback").arg(port));
    // Starting the wait does not block: the task is held in waiting and moves on whenever events
    // are pumped.
    auto waiting = start(loop->wait());
    pumpEvents();
    EXPECT_FALSE(waiting.done());

    // Covers the query decoding: '+' becomes a blank, %26 becomes an '&' inside the value instead
    // of a separator, and "flag" without '=' is kept with an empty value. So next=a+b%26c arrives
    // as "a b&c".
    const HttpAnswer a = get(callback("state=" + kState + "&social_code=" + kCode43 + "&next=a+b%26c&flag"));
    EXPECT_EQ(a.status, 200);
    EXPECT_EQ(a.contentType, "text/html; charset=utf-8");
    EXPECT_EQ(a.cacheControl, "no-store");
    const QString page = QString::fromUtf8(a.body);
    EXPECT_TRUE(page.startsWith(QLatin1String("<!DOCTYPE html>")));
    EXPECT_TRUE(page.contains(QLatin1String("<html lang=\"en\">")));
    EXPECT_TRUE(page.contains(QLatin1String("<meta charset=\"utf-8\">")));
    EXPECT_TRUE(page.contains(QLatin1String("<title>ZELTO</title>")));
    EXPECT_TRUE(page.contains(QLatin1String("<h1 style=\"color:#16a34a\">Authorization received. Go back to ZELTO.</h1>")));
    EXPECT_TRUE(page.contains(QLatin1String("<p>You can close this tab.</p>")));

    // Delivered, but the wait lingers so the browser gets the whole page.
    advance(DesktopSsoLoopback::kLinger - 1ms);
    EXPECT_FALSE(waiting.done());
    EXPECT_TRUE(loop->isListening());
    // Together with the step before, this pins the linger to exactly kLinger: pending one
    // millisecond earlier, finished at the full time.
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
    const std::optional<SsoParams> result = waiting.value();
    ASSERT_TRUE(result);
    // The whole set is compared, so the state and unknown parameters must be passed through as
    // well, not just the code.
    EXPECT_EQ(*result, (SsoParams{{"state", kState}, {"social_code", kCode43}, {"next", "a b&c"}, {"flag", ""}}));
    EXPECT_FALSE(loop->isListening());
    EXPECT_TRUE(refused(QHostAddress(QHostAddress::LocalHost)));
}

struct CodeCase {
    const char *name;
    // Appended as written, so it has to be percent-encoded already and start with '&'.
    QString query;  // after the state
    bool success;
};

TEST_F(DesktopSsoTest, CodeOfExactlyFortyThreeUrlSafeCharactersWithoutProviderError) {
    // The near misses each isolate one rule. 42 good characters plus "%2B" or "+" decode to 43
    // characters with a '+' or a blank, so only the alphabet can reject them. "a%0A" makes 43 good
    // characters followed by a line feed, which a pattern ending in '$' would let through. An
    // empty social_error counts as no error.
    const std::vector<CodeCase> cases = {
        {"43 characters", "&social_code=" + kCode43, true},
        {"43 with an empty provider error", "&social_code=" + kCode43 + "&social_error=", true},
        {"42 characters", "&social_code=" + kCode43.left(42), false},
        {"44 characters", "&social_code=" + kCode43 + "x", false},
        {"43 with a character outside the alphabet", "&social_code=" + kCode43.left(42) + "%2B", false},
        {"43 with a blank from '+'", "&social_code=" + kCode43.left(42) + "+", false},
        {"43 with a final line feed", "&social_code=" + kCode43.left(42) + "a%0A", false},
        {"43 with a provider error", "&social_code=" + kCode43 + "&social_error=access_denied", false},
        {"no code", "&social_error=access_denied", false},
    };
    for (const CodeCase &c : cases) {
        SCOPED_TRACE(c.name);
        // A loop delivers one callback only, so each case needs its own. The new one is opened
        // before the assignment destroys the old one, and its port must be read afresh.
        loop = testing_support::await(DesktopSsoLoopback::open(kState));
        port = loop->port();
        auto waiting = start(loop->wait());
        const HttpAnswer a = get(callback("state=" + kState + c.query));
        // The status is 200 even for a failed sign-in, because the state matched; success or
        // failure shows only in the page.
        EXPECT_EQ(a.status, 200);
        const QString page = QString::fromUtf8(a.body);
        if (c.success) {
            EXPECT_TRUE(page.contains(QLatin1String("color:#16a34a\">Authorization received.")));
        } else {
            EXPECT_TRUE(page.contains(QLatin1String("<h1 style=\"color:#b91c1c\">Could not sign in.</h1>")));
            EXPECT_TRUE(page.contains(QLatin1String("<p>Go back to ZELTO to see why.</p>")));
        }
        finishLinger();
        ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
        // The parameters reach the sign-in flow either way, so it can say why.
        ASSERT_TRUE(waiting.value());
        EXPECT_EQ(waiting.value()->value("state"), kState);
        // isSuccess must agree with the page the browser got, otherwise the browser and the
        // sign-in flow would tell the user different things.
        EXPECT_EQ(DesktopSsoLoopback::isSuccess(*waiting.value()), c.success);
    }
}

TEST_F(DesktopSsoTest, StrayAndMalformedRequestsGet404AndTheWaitGoesOn) {
    auto waiting = start(loop->wait());
    const QString good = "&social_code=" + kCode43;
    struct Stray {
        const char *name;
        QByteArray method;
        QString target;
    };
    // Each entry spoils one thing in an otherwise acceptable callback, apart from the icon and the
    // root. The suffixed state would pass a prefix comparison, good.mid(1) drops the leading '&'
    // so the query starts with the code, and the POST, HEAD and PUT targets are fully valid,
    // leaving the method as the sole reason to refuse.
    const std::vector<Stray> strays = {
        {"wrong state", "GET", callback("state=other" + good)},
        {"state differing in case", "GET", callback("state=" + kState.toUpper() + good)},
        {"state with a suffix", "GET", callback("state=" + kState + "x" + good)},
        {"missing state", "GET", callback(good.mid(1))},
        {"empty state", "GET", callback("state=" + good)},
        {"icon", "GET", "/favicon.ico"},
        {"root", "GET", "/"},
        {"trailing slash", "GET", "/callback/?state=" + kState + good},
        {"longer path", "GET", "/callbackx?state=" + kState + good},
        {"POST", "POST", callback("state=" + kState + good)},
        {"HEAD", "HEAD", callback("state=" + kState + good)},
        {"PUT", "PUT", callback("state=" + kState + good)},
    };
    for (const Stray &s : strays) {
        SCOPED_TRACE(s.name);
        // POST and PUT carry a small body, so the listener must also answer cleanly when bytes
        // follow the head.
        const HttpAnswer a =
            s.method == "POST" || s.method == "PUT" ? request(s.method, s.target, "a=1") : request(s.method, s.target);
        EXPECT_EQ(a.status, 404);
        EXPECT_TRUE(a.body.isEmpty());
    }
    // Sent over a bare socket, since QNetworkAccessManager would not produce such requests. The
    // last one never ends its head with a blank line, so its answer can come only from the
    // kMaxRequestHead limit.
    const std::vector<std::pair<const char *, QByteArray>> malformed = {
        {"not http", "hello\r\n\r\n"},
        {"no version", "GET /callback?state=" + kState.toUtf8() + "\r\n\r\n"},
        {"absolute target", "GET http://127.0.0.1/callback?state=" + kState.toUtf8() + " HTTP/1.1\r\n\r\n"},
        {"head too long", "GET /" + QByteArray(DesktopSsoLoopback::kMaxRequestHead + 10, 'a')},
    };
    for (const auto &[name, bytes] : malformed) {
        SCOPED_TRACE(name);
        // The exact bytes are compared, which also proves that the connection is closed and no
        // body is sent.
        EXPECT_EQ(raw(bytes), "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    // Neither the refused requests nor the malformed ones may use up the single delivery.
    EXPECT_FALSE(waiting.done());
    EXPECT_TRUE(loop->isListening());

    // Bare line feeds are read too; the right callback still ends the wait.
    const QByteArray answer =
        raw("GET /callback?state=" + kState.toUtf8() + good.toUtf8() + " HTTP/1.0\nHost: x\n\n");
    // When the blank line is missing, indexOf gives -1 and headEnd becomes 3, which the assertion
    // below rejects before the head is cut off.
    const qsizetype headEnd = answer.indexOf("\r\n\r\n") + 4;
    ASSERT_GE(headEnd, 4);
    // Content-Length must equal the bytes received after the head. The answer is HTTP/1.1 although
    // the request said 1.0.
    EXPECT_EQ(answer.left(headEnd), "HTTP/1.1 200 OK\r\n"
                                    "Content-Type: text/html; charset=utf-8\r\n"
                                    "Cache-Control: no-store\r\n"
                                    "Content-Length: " +
                                        QByteArray::number(answer.size() - headEnd) +
                                        "\r\n"
                                        "Connection: close\r\n\r\n");
    finishLinger();
    ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
    ASSERT_TRUE(waiting.value());
    EXPECT_EQ(waiting.value()->value("social_code"), kCode43);
}

// The second callback arrives during the linger, while the port is still open, and is as valid as
// the first. Only n tells them apart, so the final check shows which one was kept.
TEST_F(DesktopSsoTest, OnlyTheFirstCallbackIsDelivered) {
    auto waiting = start(loop->wait());
    EXPECT_EQ(get(callback("state=" + kState + "&social_code=" + kCode43 + "&n=1")).status, 200);
    const HttpAnswer second = get(callback("state=" + kState + "&social_code=" + kCode43 + "&n=2"));
    EXPECT_EQ(second.status, 404);
    EXPECT_TRUE(second.body.isEmpty());
    finishLinger();
    ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
    EXPECT_EQ(waiting.value()->value("n"), "1");
}

TEST_F(DesktopSsoTest, CancelGivesNoneAndClosesAfterTheLingerDroppingConnections) {
    auto waiting = start(loop->wait());
    QTcpSocket idle;  // a browser connection that never sends its request
    idle.connectToHost(QHostAddress::LocalHost, port);
    ASSERT_TRUE(pumpUntil([&] { return idle.state() == QAbstractSocket::ConnectedState; }, 30s));
    // Gives the listener a chance to accept the idle connection before the cancel.
    pumpEvents();

    loop->cancel();
    pumpEvents();
    EXPECT_FALSE(waiting.done());
    // Cancelled counts as delivered: a late callback is refused.
    EXPECT_EQ(get(callback("state=" + kState + "&social_code=" + kCode43)).status, 404);
    // Cancelling does not cut open connections at once; the idle one survives until the linger is
    // over.
    EXPECT_EQ(idle.state(), QAbstractSocket::ConnectedState);

    finishLinger();
    ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
    // A cancel yields an empty optional, unlike the expiry, which yields parameters holding an
    // error.
    EXPECT_FALSE(waiting.value().has_value());
    EXPECT_TRUE(pumpUntil([&] { return idle.state() == QAbstractSocket::UnconnectedState; }, 30s));
    EXPECT_TRUE(refused(QHostAddress(QHostAddress::LocalHost)));
    loop->cancel();  // harmless afterwards
}

TEST_F(DesktopSsoTest, ExpiresAfterSixHundredSecondsOnTheClock) {
    auto waiting = start(loop->wait());
    // One millisecond before the expiry a stray request is still answered with 404, and it does
    // not put the expiry off: the next millisecond is enough to refuse a valid callback.
    advance(DesktopSsoLoopback::kExpiry - 1ms);
    EXPECT_EQ(get(callback("state=other")).status, 404);
    advance(1ms);
    // Expired: the wait lingers and refuses the callback that comes too late.
    EXPECT_EQ(get(callback("state=" + kState + "&social_code=" + kCode43)).status, 404);
    EXPECT_FALSE(waiting.done());
    finishLinger();
    ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
    ASSERT_TRUE(waiting.value());
    // The expiry is reported in the same form as a provider error, so the sign-in flow can treat
    // it like any other failed callback.
    EXPECT_EQ(*waiting.value(), (SsoParams{{"social_error", "expired"}}));
    EXPECT_FALSE(loop->isListening());
    // No timer may be left behind on the fake clock, neither the expiry nor the linger.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

// The browser can be faster than the caller of wait. The callback is answered at once and its
// parameters are held until a wait asks for them.
TEST_F(DesktopSsoTest, CallbackBeforeTheWaitIsKeptForIt) {
    EXPECT_EQ(get(callback("state=" + kState + "&social_code=" + kCode43)).status, 200);
    auto waiting = start(loop->wait());
    finishLinger();
    ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
    EXPECT_EQ(waiting.value()->value("social_code"), kCode43);
    // The early callback must also have removed the expiry timer, or it would still be pending
    // here.
    EXPECT_EQ(clock.pendingCount(), 0u);
}

TEST_F(DesktopSsoTest, DestroyedWhileWaitingEndsTheWaitWithNone) {
    auto waiting = start(loop->wait());
    pumpEvents();
    // The running wait outlives the object: destroying the loop acts like a cancel, and the
    // listener stays open until the linger has passed.
    loop.reset();
    EXPECT_FALSE(waiting.done());
    // Still listening through the linger, refusing callbacks.
    EXPECT_EQ(get(callback("state=" + kState + "&social_code=" + kCode43)).status, 404);
    finishLinger();
    ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
    EXPECT_FALSE(waiting.value().has_value());
    EXPECT_TRUE(refused(QHostAddress(QHostAddress::LocalHost)));
}

// With no wait running there is nobody to linger for, so the port closes without the clock being
// moved.
TEST_F(DesktopSsoTest, DestroyedWithoutWaitClosesAtOnce) {
    loop.reset();
    pumpEvents();
    EXPECT_TRUE(refused(QHostAddress(QHostAddress::LocalHost)));
}

TEST_F(DesktopSsoTest, ListensOnTheIpv4LoopbackOnly) {
    auto waiting = start(loop->wait());
    EXPECT_TRUE(refused(QHostAddress(QHostAddress::LocalHostIPv6)));
    int others = 0;
    for (const QHostAddress &a : QNetworkInterface::allAddresses()) {
        // Leaves the machine's other IPv4 addresses, the ones through which a listener bound to
        // every interface would be reachable.
        if (a.isLoopback() || a.protocol() != QAbstractSocket::IPv4Protocol) continue;
        SCOPED_TRACE(a.toString().toStdString());
        EXPECT_TRUE(refused(a));
        ++others;
    }
    // On a machine with no other IPv4 address the loop above checks nothing; the recorded count
    // makes that visible in the test report.
    RecordProperty("other_ipv4_addresses", others);
    EXPECT_FALSE(refused(QHostAddress(QHostAddress::LocalHost)));
    loop->cancel();
    finishLinger();
    ASSERT_TRUE(pumpUntil([&] { return waiting.done(); }, 30s));
}

TEST_F(DesktopSsoTest, EveryPageTextIsEscaped) {
    AppLang::code().set(QStringLiteral("es"));
    // Acts as a translation containing markup. The English text follows the prefix, so the
    // expectations can tell which page text was looked up.
    setExtraLookup([](const QString &en) { return QStringLiteral("<script>alert('x')</script> & ") + en; });
    const QString page = DesktopSsoLoopback::page(false);
    EXPECT_FALSE(page.contains(QLatin1String("<script>")));
    EXPECT_TRUE(page.contains(QLatin1String("<h1 style=\"color:#b91c1c\">&lt;script&gt;alert('x')&lt;/script&gt; &amp; "
                                            "Could not sign in.</h1>")));
    EXPECT_TRUE(page.contains(QLatin1String("<p>&lt;script&gt;alert('x')&lt;/script&gt; &amp; Go back to ZELTO")));
    EXPECT_TRUE(page.contains(QLatin1String("<html lang=\"es\">")));

    // The language code lands inside a quoted attribute, so the quote has to be escaped too:
    // x"><b> becomes x&quot;&gt;&lt;b&gt;.
    AppLang::code().set(QStringLiteral("x\"><b>"));
    EXPECT_TRUE(DesktopSsoLoopback::page(true).contains(QLatin1String("<html lang=\"x&quot;&gt;&lt;b&gt;\">")));
}

TEST_F(DesktopSsoTest, PageInJapaneseAndPortuguese) {
    AppLang::code().set(QStringLiteral("ja"));
    const QString ja = DesktopSsoLoopback::page(true);
    EXPECT_TRUE(ja.contains(QLatin1String("<html lang=\"ja\">")));
    // QStringLiteral is needed for text outside ASCII; QLatin1String would read each UTF-8 byte of
    // the source as a character of its own.
    EXPECT_TRUE(ja.contains(QStringLiteral("認証応答を受信しました。ZELTO に戻ってください。")));
    EXPECT_TRUE(ja.contains(QStringLiteral("<p>このタブは閉じてかまいません。</p>")));
    AppLang::code().set(QStringLiteral("pt"));
    const QString pt = DesktopSsoLoopback::page(false);
    EXPECT_TRUE(pt.contains(QStringLiteral("<h1 style=\"color:#b91c1c\">Não foi possível entrar.</h1>")));
    EXPECT_TRUE(pt.contains(QStringLiteral("<p>Volte ao ZELTO para ver o motivo.</p>")));
}

} // namespace
} // namespace zelto::test
