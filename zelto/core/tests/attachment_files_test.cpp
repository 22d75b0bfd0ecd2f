// The attachment cache against the fake chat server: signed addresses,
// renewal, the retry without signature, failure texts, one transfer per
// file, redirects and the authorisation, local paths, and PDF thumbnails.
#include "zelto/core/attachment_files.h"

#include "zelto/core/own_host.h"
#include "zelto/core/tests/api_fixture.h"

#include "platform/app_paths.h"
#include "testing/fake_signed_files.h"
#include "testing/test_child.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>
#include <QPromise>

#include <algorithm>
#include <cstdlib>

namespace zelto::test {
namespace {

using testing_support::SignedFiles;

// An unreadable file and an empty one both give an empty string, so a comparison with non-empty
// text also proves that the file exists.
QString readFile(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return QString::fromUtf8(f.readAll());
}

// A PDF of `pages` pages of `size` (points), drawn with QPdfWriter.
QByteArray makePdf(QSizeF size = QSizeF(595, 842), int pages = 1) {
    // The writer works at its default 1200 dots per inch, so the 200-unit square covers 200 / 1200
    // inch, or 12 points, in the top left corner. The rest of the page stays unpainted.
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setPageSize(QPageSize(size, QPageSize::Point));
    writer.setPageMargins(QMarginsF(0, 0, 0, 0));
    QPainter p(&writer);
    for (int i = 0; i < pages; ++i) {
        // The first page is open as soon as the painter begins, so a new one is asked for from the
        // second round on. Asking in round 0 would leave a blank page in front.
        if (i > 0) writer.newPage();
        p.fillRect(QRect(0, 0, 200, 200), Qt::blue);
    }
    // Ending the painter writes the closing part of the document into the buffer. Returning before
    // that would hand out a truncated PDF.
    p.end();
    return out;
}

// Signs in, puts the app folders below the test directory and lets the chat server answer from a
// SignedFiles store. Tests either add a file to that store, which checks signatures, or register a
// fixed answer for one path with chatServer.on().
class AttachmentFilesTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        signIn();
        // Requests without a registered answer come here. The store gets the first try, and an
        // address it does not know becomes a JSON 404, so a mistyped path shows up as a failed
        // fetch and not as a hang.
        chatServer.setFallback([this](const RecordedRequest &r) {
            if (auto a = files.answer(r, chatBase())) return *a;
            return FakeResponse::json(Json{{"error", "no such file"}}, 404);
        });
    }
    void TearDown() override {
        // A renderer set by a test captures that test's local variables by reference. Clearing it
        // here keeps it from being called after they are gone, also when an ASSERT has left the
        // test early.
        AttachmentFiles::setPdfRenderer({});
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    QString chatBase() const { return baseOf(chatServer, "localhost"); }
    // `validFor` counts seconds from now. The tests choose it around the one-minute margin: 59 is
    // treated as about to expire, 61 as still good.
    QString signedUrl(const QString &path, qint64 validFor, const QString &extra = {}) const {
        return SignedFiles::signedUrl(chatBase(), path, SignedFiles::nowSeconds() + validFor, extra);
    }
    // What the cache folder holds (no ".part" may stay after a download ends).
    QStringList cacheFiles() const {
        return QDir(AttachmentFiles::cacheDir()).entryList(QDir::Files, QDir::Name);
    }
    // The failure text of a fetch, or empty when it succeeded.
    QString failureOf(const QString &url, const QString &name = QStringLiteral("f.bin")) {
        // AttachmentException is the one type caught, so any other exception escapes and fails the
        // test. `name` is part of the cached file's name: a file already fetched under the same
        // name would give an empty text without a request.
        try {
            settle(AttachmentFiles::fetch(url, name));
        } catch (const AttachmentException &e) {
            return e.message();
        }
        return {};
    }

    SignedFiles files;
};

// ---- pure rules

TEST(AttachmentFilesRules, NamesKeysAndSignatures) {
    struct Name {
        const char *in, *out;
    };
    // Each character that is not allowed becomes one underscore, counted by code point: the emoji
    // takes two UTF-16 units but gives a single "_". Dots stay and the separator goes, so "../x"
    // can no longer climb out of the folder. An empty name gets a fixed word.
    for (const Name &n : {Name{"report.pdf", "report.pdf"}, Name{"a b/c.txt", "a_b_c.txt"}, Name{"", "anexo"},
                          Name{"日本語", "___"}, Name{"😀.png", "_.png"}, Name{"../x", ".._x"}})
        EXPECT_EQ(AttachmentFiles::safeName(QString::fromUtf8(n.in)), QString::fromUtf8(n.out)) << n.in;
    const QString longName = QString(150, u'a') + QStringLiteral(".pdf");
    // The name has 154 characters and the last 90 are kept, that is 86 times "a" and ".pdf".
    // Cutting from the front saves the extension.
    EXPECT_EQ(AttachmentFiles::safeName(longName), longName.right(90));

    struct Bare {
        const char *in, *out;
    };
    // Just `sig` and `expires` go. The other parameters keep their order and their encoding (%20
    // stays %20), the fragment stays, and the question mark disappears when no parameter is left.
    for (const Bare &b : {Bare{"https://h/f?sig=1&expires=2", "https://h/f"},
                          Bare{"https://h/f?a=1&sig=x&b=%20&expires=9#top", "https://h/f?a=1&b=%20#top"},
                          Bare{"https://h/f?download=1", "https://h/f?download=1"}, Bare{"https://h/f", "https://h/f"}})
        EXPECT_EQ(AttachmentFiles::withoutSignature(QLatin1String(b.in)), QLatin1String(b.out)) << b.in;

    // The key ignores the signature; 16 hexadecimal characters.
    const QString k = AttachmentFiles::key(QStringLiteral("https://h/f?x=1&sig=a&expires=5"));
    EXPECT_EQ(k, AttachmentFiles::key(QStringLiteral("https://h/f?x=1&sig=b&expires=9")));
    // The remaining parameters do count, so two addresses that differ in x are two files in the
    // cache.
    EXPECT_NE(k, AttachmentFiles::key(QStringLiteral("https://h/f?x=2")));
    EXPECT_EQ(k.size(), 16);

    // Local means a file: address, an absolute path, a drive letter followed by either slash, or a
    // network share. "C:a" lacks the slash after the drive and is not taken as local.
    for (const char *local : {"file:///tmp/a", "/tmp/a", "C:\\a", "d:/a", "\\\\server\\share\\a"})
        EXPECT_TRUE(AttachmentFiles::isLocal(QLatin1String(local))) << local;
    for (const char *remote : {"https://h/a", "ftp://h/a", "relative/a", "C:a"})
        EXPECT_FALSE(AttachmentFiles::isLocal(QLatin1String(remote))) << remote;

    // "error" wins over "message" when both are present. A body that is not JSON adds nothing to
    // the status, and a 404 has a sentence of its own.
    EXPECT_EQ(AttachmentFiles::reasonText(500, R"({"error":"boom","message":"m"})"), QStringLiteral("HTTP 500 (boom)"));
    EXPECT_EQ(AttachmentFiles::reasonText(502, R"({"message":"down"})"), QStringLiteral("HTTP 502 (down)"));
    EXPECT_EQ(AttachmentFiles::reasonText(500, "<html>"), QStringLiteral("HTTP 500"));
    EXPECT_EQ(AttachmentFiles::reasonText(404, ""), QStringLiteral("File not found on the server."));
}

TEST(AttachmentFilesRules, ExpiryHasAMinuteOfMargin) {
    // The clock lives on this stack frame, so it has to be uninstalled before the test returns.
    // The checks in between are EXPECTs, which do not return early and so cannot skip that last
    // line.
    framework::FakeClock clock;
    framework::Clock::install(&clock);
    const qint64 now = clock.wallMicros() / 1000000;
    struct Case {
        QString expires;
        bool expired;
    };
    // An address counts as expired while it still has 59 seconds, but not with 61. Zero, negative
    // and non-numeric values are read as no expiry at all, not as one long past.
    const Case cases[] = {{QString::number(now + 59), true},  {QString::number(now + 61), false},
                          {QString::number(now - 5), true},   {QStringLiteral("0"), false},
                          {QStringLiteral("-3"), false},      {QStringLiteral("soon"), false}};
    for (const Case &c : cases)
        EXPECT_EQ(AttachmentFiles::isExpired(QStringLiteral("https://h/f?sig=s&expires=") + c.expires), c.expired)
            << c.expires.toStdString();
    // A signature without an `expires` is not treated as expired either.
    EXPECT_FALSE(AttachmentFiles::isExpired(QStringLiteral("https://h/f?sig=s")));
    framework::Clock::install(nullptr);
}

TEST(AttachmentFilesRules, OwnHostsAreTheServersAndTheOperatorsDomain) {
    qputenv("ZELTO_CHAT_BASE", "https://chat.example.test/");
    // The host is compared without regard to case. Besides the configured chat host, orvane.jp and
    // the hosts below it count as own.
    for (const char *own : {"https://chat.example.test/f", "https://CHAT.example.test/f", "https://orvane.jp/x",
                            "https://files.orvane.jp/x", "https://revave.orvane.jp/a"})
        EXPECT_TRUE(isOwnHost(QLatin1String(own))) << own;
    // The domain has to stand at the end of the host and begin at a dot: "orvane.jp.evil.test"
    // fails the first condition, "notorvane.jp" the second. An address without a host is not own.
    for (const char *other : {"", "/files/a", "https://evil.test/x", "https://orvane.jp.evil.test/x", "https://notorvane.jp/x",
                              "not an address"})
        EXPECT_FALSE(isOwnHost(QLatin1String(other))) << other;
    // The environment belongs to the whole process, so a value left here would change the own
    // hosts for the tests that run later.
    qunsetenv("ZELTO_CHAT_BASE");
}

// ---- downloads

TEST_F(AttachmentFilesTest, ASignedAddressAboutToExpireIsRenewedFirst) {
    files.add(QStringLiteral("/f/report.pdf"), "PDFBYTES", "application/pdf");
    // With 59 seconds left the address is still valid for the server but inside the margin, so the
    // cache asks for a new one before downloading.
    const QString soon = signedUrl(QStringLiteral("/f/report.pdf"), 59, QStringLiteral("download=1&name=mine"));
    const QString path = settle(AttachmentFiles::fetch(soon, QStringLiteral("report.pdf")));
    EXPECT_EQ(readFile(path), QStringLiteral("PDFBYTES"));
    // The first request is the renewal, the second the download itself.
    ASSERT_EQ(chatServer.requests().size(), 2u);
    const RecordedRequest &renew = chatServer.requests()[0];
    // The renewal goes to the same address with json=1 and without the old signature, so it is the
    // bearer token that proves who is asking.
    EXPECT_EQ(renew.queryValue(QStringLiteral("json")), QStringLiteral("1"));
    EXPECT_FALSE(renew.queryValue(QStringLiteral("sig")).size());
    EXPECT_EQ(renew.header("Authorization"), QByteArray("Bearer tok-1"));
    const RecordedRequest &get = chatServer.requests()[1];
    // The expiry is the one from the renewal and not the 59 seconds given, which shows that the
    // download used the new address.
    EXPECT_EQ(get.queryValue(QStringLiteral("expires")).toLongLong(), SignedFiles::nowSeconds() + files.renewedForSeconds);
    EXPECT_EQ(get.queryValue(QStringLiteral("name")), QStringLiteral("mine"));
    EXPECT_EQ(get.header("Accept"), QByteArray("*/*"));
    // Exactly one file is left, so the ".part" became the final file and was not copied beside it.
    EXPECT_EQ(cacheFiles(), QStringList{QFileInfo(path).fileName()});
    // A cached file is named by the key of its address, an underscore and the safe name.
    EXPECT_TRUE(QFileInfo(path).fileName().endsWith(QStringLiteral("_report.pdf")));

    // Cached now: no request; a renewed signature still finds it.
    chatServer.clearRequests();
    const QString renewed = signedUrl(QStringLiteral("/f/report.pdf"), 3000, QStringLiteral("download=1&name=mine"));
    EXPECT_EQ(settle(AttachmentFiles::fetch(renewed, QStringLiteral("report.pdf"))), path);
    EXPECT_TRUE(chatServer.requests().empty());
}

TEST_F(AttachmentFilesTest, RenewalAnswersThatAreNotUsableLeaveTheAddress) {
    // Renewal keeps the given download, name and ack over the server's.
    chatServer.on("GET", "/g/a.bin", FakeResponse::json(Json{{"url", chatBase().toStdString() + "g/b.bin?name=theirs&x=1"}}));
    // expires=5 lies far in the past, which forces the renewal.
    const QString given = chatBase() + QStringLiteral("g/a.bin?name=mine&ack=1&sig=s&expires=5");
    // The path and x=1 come from the server. The given name replaces "theirs" in its place, and
    // ack, which the server's address lacks, is appended at the end. `download` was not given and
    // is not invented.
    EXPECT_EQ(settle(AttachmentFiles::usableUrl(given)), chatBase() + QStringLiteral("g/b.bin?name=mine&x=1&ack=1"));
    // Four ways to be unusable: a scheme other than http or https, a good address under an error
    // status, a body that is not JSON, and JSON that is not an object. In each case the caller
    // gets the address back unchanged, old signature included.
    const FakeResponse unusable[] = {FakeResponse::json(Json{{"url", "ftp://x/y"}}), FakeResponse::json(Json{{"url", "https://x/y"}}, 500),
                                     FakeResponse::text("not json"), FakeResponse::json(Json::array({1}))};
    for (const FakeResponse &r : unusable) {
        chatServer.on("GET", "/h/a.bin", r);
        const QString h = chatBase() + QStringLiteral("h/a.bin?sig=s&expires=5");
        EXPECT_EQ(settle(AttachmentFiles::usableUrl(h)), h);
    }
    // Not expired, or not an own server: no request at all.
    chatServer.clearRequests();
    // 61 seconds is just outside the margin.
    const QString fresh = signedUrl(QStringLiteral("/h/a.bin"), 61);
    EXPECT_EQ(settle(AttachmentFiles::usableUrl(fresh)), fresh);
    // This one has expired, but its host is not an own server, so it is not asked for a renewal.
    EXPECT_EQ(settle(AttachmentFiles::usableUrl(QStringLiteral("https://elsewhere.test/a?sig=1&expires=5"))),
              QStringLiteral("https://elsewhere.test/a?sig=1&expires=5"));
    EXPECT_TRUE(chatServer.requests().empty());
}

TEST_F(AttachmentFilesTest, ARejectedSignatureIsRetriedOnceWithoutIt) {
    files.add(QStringLiteral("/f/a.txt"), "hello", "text/plain");
    // The expiry is ten minutes away, so no renewal comes first and the forged signature really
    // reaches the server.
    const QString badSig = chatBase() + QStringLiteral("f/a.txt?k=1&sig=forged&expires=") + QString::number(SignedFiles::nowSeconds() + 600);
    EXPECT_EQ(readFile(settle(AttachmentFiles::fetch(badSig, QStringLiteral("a.txt")))), QStringLiteral("hello"));
    ASSERT_EQ(chatServer.requests().size(), 2u);
    EXPECT_EQ(chatServer.requests()[0].queryValue(QStringLiteral("sig")), QStringLiteral("forged"));
    const RecordedRequest &retry = chatServer.requests()[1];
    // Only the signature parameters are dropped for the retry; k=1 has to survive because it is
    // part of what the address names.
    EXPECT_EQ(retry.query, (QList<QPair<QString, QString>>{{QStringLiteral("k"), QStringLiteral("1")}}));
    EXPECT_EQ(retry.header("Authorization"), QByteArray("Bearer tok-1"));

    // Signed out: the 403 text at once, one request.
    chatServer.clearRequests();
    Session::I().resetForTesting();
    // The name differs from the one above on purpose: as "a.txt" the file would come from the
    // cache and no request would be made.
    EXPECT_EQ(failureOf(badSig, QStringLiteral("b.txt")), QStringLiteral("You do not have access to this file."));
    EXPECT_EQ(chatServer.requests().size(), 1u);
    // A 403 without signature: no retry either.
    chatServer.clearRequests();
    chatServer.on("GET", "/p/x", FakeResponse::json(Json{{"error", "no"}}, 403));
    // Signed in again, so the missing signature is the one thing left that can explain why there
    // is no retry.
    signIn();
    EXPECT_EQ(failureOf(chatBase() + QStringLiteral("p/x")), QStringLiteral("You do not have access to this file."));
    EXPECT_EQ(chatServer.requests().size(), 1u);
    EXPECT_TRUE(cacheFiles().filter(QStringLiteral(".part")).isEmpty());
}

TEST_F(AttachmentFilesTest, EveryFailureHasItsTextAndLeavesNoFileBehind) {
    struct Case {
        const char *path;
        FakeResponse answer;
        QString text;
    };
    FakeResponse dropped;
    dropped.dropConnection = true;
    // The texts follow the rules of reasonText, except that 401, an empty body and a lost
    // connection have their own sentences. The json-error case has status 200 and a charset after
    // the type, and must still be recognised as a refusal.
    const Case cases[] = {
        {"/e/401", FakeResponse::json(Json{{"error", "x"}}, 401), QStringLiteral("Session expired. Please sign in again.")},
        {"/e/404", FakeResponse::text("", 404), QStringLiteral("File not found on the server.")},
        {"/e/500", FakeResponse::json(Json{{"error", "boom"}}, 500), QStringLiteral("HTTP 500 (boom)")},
        {"/e/503", FakeResponse::text("", 503), QStringLiteral("HTTP 503")},
        {"/e/json-error", FakeResponse::text(R"({"error":"not yours"})", 200, "application/json; charset=utf-8"),
         QStringLiteral("HTTP 200 (not yours)")},
        {"/e/empty", FakeResponse::text("", 200, "application/pdf"), QStringLiteral("The server returned an empty file.")},
        {"/e/drop", dropped, QStringLiteral("Could not reach the server.")},
    };
    for (const Case &c : cases) {
        chatServer.on("GET", QLatin1String(c.path), c.answer);
        EXPECT_EQ(failureOf(chatBase() + QLatin1String(c.path).mid(1)), c.text) << c.path;
        // Checked after each case, so a leftover is reported with the path that caused it. It
        // covers the ".part" as well as the final file.
        EXPECT_TRUE(cacheFiles().isEmpty()) << c.path << " " << cacheFiles().join(u' ').toStdString();
    }
    // Neither web nor local: refused before any request.
    chatServer.clearRequests();
    // The host is the chat server's own, so it is the scheme that gets the address refused.
    EXPECT_EQ(failureOf(QStringLiteral("ftp://localhost/a")), QStringLiteral("Could not reach the server."));
    EXPECT_TRUE(chatServer.requests().empty());
}

// A 200 JSON answer is the file itself unless the server says it refused:
// "ok": false, an "error" or a "message".
TEST_F(AttachmentFilesTest, AJsonAttachmentIsAFileUnlessTheServerSaysItFailed) {
    struct Case {
        const char *path, *body;
        const char *failure;  // nullptr: the body is the file
    };
    // "ok": true alone does not make a refusal, and neither does a list. "ok": false without an
    // error or message gives the bare status; the "reason" field is not shown.
    const Case cases[] = {
        {"/j/data.json", R"({"rows":[1,2]})", nullptr},
        {"/j/list.json", "[1,2,3]", nullptr},
        {"/j/accepted.json", R"({"ok":true,"rows":[]})", nullptr},
        {"/j/report.pdf", R"({"ok":false})", "HTTP 200"},
        {"/j/expired.pdf", R"({"ok":false,"reason":"expired"})", "HTTP 200"},
        {"/j/refused.pdf", R"({"ok":false,"error":"not yours"})", "HTTP 200 (not yours)"},
        {"/j/said.pdf", R"({"message":"try later"})", "HTTP 200 (try later)"},
    };
    for (const Case &c : cases) {
        const QString path = QLatin1String(c.path);
        const QString name = path.section(u'/', -1);
        chatServer.on("GET", path, FakeResponse::text(c.body, 200, "application/json"));
        if (c.failure) {
            EXPECT_EQ(failureOf(chatBase() + path.mid(1), name), QLatin1String(c.failure)) << c.body;
            // A refusal saved under the attachment's name would be served from the cache from then
            // on, in place of the real file.
            EXPECT_FALSE(AttachmentFiles::cached(chatBase() + path.mid(1), name)) << c.body;
        } else {
            EXPECT_EQ(readFile(settle(AttachmentFiles::fetch(chatBase() + path.mid(1), name))), QLatin1String(c.body));
        }
    }
    // The three bodies that are files are here, and nothing from the four refusals.
    EXPECT_EQ(cacheFiles().size(), 3) << cacheFiles().join(u' ').toStdString();
}

TEST_F(AttachmentFilesTest, ASlowAnswerTimesOutAfterThreeMinutesOfSilence) {
    FakeResponse silent;
    silent.neverAnswer = true;
    chatServer.on("GET", "/s/a.bin", silent);
    auto run = testing_support::start(AttachmentFiles::fetch(chatBase() + QStringLiteral("s/a.bin"), QStringLiteral("a.bin")));
    // The clock must not move before the receive time-out is running. If it did, the silence would
    // be counted from a later moment and the sums below would be off.
    ASSERT_TRUE(waitUntilReceiving(AttachmentFiles::kReceiveTimeout));
    // The ".part" exists while the transfer runs, and no final file.
    EXPECT_EQ(cacheFiles().size(), 1u);
    EXPECT_TRUE(cacheFiles().value(0).endsWith(QStringLiteral(".part")));
    // One second short of the limit the transfer must still be running. The next second ends it,
    // which fixes the limit from both sides.
    advance(AttachmentFiles::kReceiveTimeout - std::chrono::seconds(1));
    EXPECT_FALSE(run.done());
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return run.done(); }));
    try {
        // value() throws the stored failure again, so reaching the line after it means that the
        // download ended without one.
        run.value();
        ADD_FAILURE() << "no time-out";
    } catch (const AttachmentException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("The network timed out."));
    }
    EXPECT_TRUE(cacheFiles().isEmpty());
}

TEST_F(AttachmentFilesTest, ConcurrentFetchesOfOneFileShareOneTransfer) {
    FakeResponse slow = FakeResponse::text("shared-bytes", 200, "application/octet-stream");
    // The delay holds the transfer open while the second fetch starts. Without it the first might
    // end early, and the second would then test the cache and not the sharing.
    slow.delay = std::chrono::seconds(2);
    chatServer.on("GET", "/c/a.bin", slow);
    const QString url = chatBase() + QStringLiteral("c/a.bin");
    std::vector<std::optional<double>> first, second;
    auto a = testing_support::start(AttachmentFiles::fetch(url, QStringLiteral("a.bin"), [&](std::optional<double> p) { first.push_back(p); }));
    auto b = testing_support::start(AttachmentFiles::fetch(url, QStringLiteral("a.bin"), [&](std::optional<double> p) { second.push_back(p); }));
    // Another name is another file: a second transfer.
    auto c = testing_support::start(AttachmentFiles::fetch(url, QStringLiteral("other.bin")));
    // Three fetches, two requests: one for "a.bin" and one for "other.bin".
    ASSERT_TRUE(chatServer.waitForRequests(2));
    advance(std::chrono::seconds(2));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return a.done() && b.done() && c.done(); }));
    EXPECT_EQ(a.value(), b.value());
    EXPECT_NE(a.value(), c.value());
    EXPECT_EQ(readFile(a.value()), QStringLiteral("shared-bytes"));
    EXPECT_EQ(chatServer.requests().size(), 2u);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first.back(), std::optional<double>(1.0));
    // Progress goes to the caller that started the transfer. One that joins gets the result but no
    // progress calls.
    EXPECT_TRUE(second.empty());

    // A shared failure reaches both callers, and the next fetch tries again.
    FakeResponse gone = FakeResponse::json(Json{{"error", "gone"}}, 410);
    gone.delay = std::chrono::seconds(1);
    chatServer.on("GET", "/c/b.bin", gone);
    // The later attempt is settled without moving the clock, so it needs an answer without delay.
    chatServer.on("GET", "/c/b.bin", FakeResponse::json(Json{{"error", "gone"}}, 410));
    const QString bad = chatBase() + QStringLiteral("c/b.bin");
    auto x = testing_support::start(AttachmentFiles::fetch(bad, QStringLiteral("b.bin")));
    auto y = testing_support::start(AttachmentFiles::fetch(bad, QStringLiteral("b.bin")));
    // Two requests from the first half and one shared by x and y. The fourth, counted below, is
    // the new attempt: a failure is not remembered.
    ASSERT_TRUE(chatServer.waitForRequests(3));
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return x.done() && y.done(); }));
    EXPECT_TRUE(x.error() && y.error());
    EXPECT_EQ(failureOf(bad, QStringLiteral("b.bin")), QStringLiteral("HTTP 410 (gone)"));
    EXPECT_EQ(chatServer.requests().size(), 4u);
}

TEST_F(AttachmentFilesTest, AnEmptyCachedFileIsFetchedAgain) {
    chatServer.on("GET", "/z/a.bin", FakeResponse::text("full"));
    const QString url = chatBase() + QStringLiteral("z/a.bin");
    // Built by the cache's own naming rule, so that the fetch below looks at exactly this file.
    const QString cachedPath = QDir(AttachmentFiles::cacheDir()).filePath(AttachmentFiles::key(url) + QStringLiteral("_a.bin"));
    // The temporary QFile closes at the end of the statement and leaves a file of zero bytes,
    // which does not count as cached.
    QFile(cachedPath).open(QIODevice::WriteOnly);
    EXPECT_FALSE(AttachmentFiles::cached(url, QStringLiteral("a.bin")));
    EXPECT_EQ(settle(AttachmentFiles::fetch(url, QStringLiteral("a.bin"))), cachedPath);
    EXPECT_EQ(readFile(cachedPath), QStringLiteral("full"));
}

TEST_F(AttachmentFilesTest, TheAuthorisationNeverFollowsARedirectToAnotherHost) {
    // The back office is elsewhere in this test, so 127.0.0.1 is no own host.
    qputenv("ZELTO_REVAVE_BASE", "https://revave.example.test/");
    // If this host were an own one, sending the token to it would be correct and the checks below
    // would prove nothing.
    ASSERT_FALSE(isOwnHost(baseOf(revaveServer, "127.0.0.1")));
    revaveServer.on("GET", "/out/a.bin", FakeResponse::text("outside"));
    const QString outside = baseOf(revaveServer, "127.0.0.1") + QStringLiteral("out/a.bin");
    chatServer.on("GET", "/r/away", FakeResponse::text("", 302).withHeader("Location", outside.toUtf8()));
    // A relative Location is resolved against the address that sent it, so this redirect stays on
    // localhost.
    chatServer.on("GET", "/r/home", FakeResponse::text("", 302).withHeader("Location", "/r/target"));
    chatServer.on("GET", "/r/target", FakeResponse::text("inside"));
    chatServer.on("GET", "/r/back", FakeResponse::text("", 302).withHeader("Location", outside.toUtf8()));

    EXPECT_EQ(readFile(settle(AttachmentFiles::fetch(chatBase() + QStringLiteral("r/away"), QStringLiteral("a.bin")))),
              QStringLiteral("outside"));
    ASSERT_EQ(revaveServer.requests().size(), 1u);
    EXPECT_FALSE(revaveServer.requests()[0].hasHeader("Authorization"));
    // The token did go to the first, own host, so its absence above comes from the redirect and
    // not from being signed out.
    EXPECT_EQ(chatServer.requests()[0].header("Authorization"), QByteArray("Bearer tok-1"));

    // A redirect on the same own host keeps it.
    EXPECT_EQ(readFile(settle(AttachmentFiles::fetch(chatBase() + QStringLiteral("r/home"), QStringLiteral("b.bin")))),
              QStringLiteral("inside"));
    // The last request is the redirect's target, so the header checked next belongs to the second
    // hop.
    EXPECT_EQ(chatServer.requests().back().path, QStringLiteral("/r/target"));
    EXPECT_EQ(chatServer.requests().back().header("Authorization"), QByteArray("Bearer tok-1"));

    // An address that is not an own server never gets it.
    EXPECT_EQ(readFile(settle(AttachmentFiles::fetch(outside, QStringLiteral("c.bin")))), QStringLiteral("outside"));
    EXPECT_FALSE(revaveServer.requests().back().hasHeader("Authorization"));
}

TEST_F(AttachmentFilesTest, AnAddressFromAMessageNeverNamesAFileOfThisMachine) {
    // The file exists and can be read, so the failures below come from the refusal and not from a
    // missing file.
    const QString mine = dir.filePath(QStringLiteral("pending.txt"));
    QFile f(mine);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("mine");
    f.close();
    // A bare path, a file: address and a network share are all refused by default, with the same
    // text as a file that is not there.
    for (const QString &address : {mine, QStringLiteral("file://") + mine, QStringLiteral("\\\\server\\share\\x.txt")}) {
        EXPECT_EQ(failureOf(address), QStringLiteral("Local file not found.")) << address.toStdString();
        EXPECT_FALSE(AttachmentFiles::cached(address, QStringLiteral("x")));
    }
    // The user's own pending file is read where it lies; a network share never.
    EXPECT_EQ(settle(AttachmentFiles::fetch(QStringLiteral("file://") + mine, QStringLiteral("x"), {}, LocalFile::OwnPending)), mine);
    EXPECT_EQ(AttachmentFiles::cached(mine, QStringLiteral("x"), LocalFile::OwnPending), std::optional<QString>(mine));
    EXPECT_THROW(settle(AttachmentFiles::fetch(QStringLiteral("\\\\server\\share\\x.txt"), QStringLiteral("x"), {}, LocalFile::OwnPending)),
                 AttachmentException);
    EXPECT_THROW(settle(AttachmentFiles::fetch(dir.filePath(QStringLiteral("missing")), QStringLiteral("x"), {}, LocalFile::OwnPending)),
                 AttachmentException);
    EXPECT_TRUE(chatServer.requests().empty());
}

// ---- quit during a download

const char *const kQuitDir = "ZELTO_ATTACHMENT_QUIT_DIR";
// The parent passes the address in, since the child has no way of knowing where the parent's
// server listens.
const char *const kQuitUrl = "ZELTO_ATTACHMENT_QUIT_URL";

// The child of the test below: starts a download the server never answers
// and ends the process while it runs.
TEST(AttachmentQuitChild, EndsDuringADownload) {
    const QString root = qEnvironmentVariable(kQuitDir);
    // In a normal run the variable is not set, and the test skips itself rather than end the whole
    // test process.
    if (root.isEmpty()) GTEST_SKIP() << "run by TheCacheHoldsTheWholeFileOrNothingAfterAQuit";
    // The same folder as the parent's, so what the child leaves behind lies in the cache that the
    // parent checks.
    platform::AppPaths::setRoot(root);
    auto run = testing_support::start(AttachmentFiles::fetch(qEnvironmentVariable(kQuitUrl), QStringLiteral("big.bin")));
    // Leaving before the ".part" exists would test nothing. If it does not appear, the ASSERT
    // fails and the process does not reach the exit below.
    ASSERT_TRUE(testing_support::pumpUntil(
        [] { return !QDir(AttachmentFiles::cacheDir()).entryList({QStringLiteral("*.part")}, QDir::Files).isEmpty(); }));
    // _Exit runs no destructors and no exit handlers, so nothing can tidy up the ".part", just as
    // when the process is killed. Code 0 tells the parent that this point was reached.
    std::_Exit(0);
}

TEST_F(AttachmentFilesTest, TheCacheHoldsTheWholeFileOrNothingAfterAQuit) {
    const QString root = dir.filePath(QStringLiteral("paths"));
    const QString url = chatBase() + QStringLiteral("q/big.bin");
    // This process does not answer while the child runs: its download stays under way.
    const testing_support::ChildRun child = testing_support::runTestChild(
        QStringLiteral("AttachmentQuitChild.EndsDuringADownload"), {{QString::fromLatin1(kQuitDir), root}, {QString::fromLatin1(kQuitUrl), url}});
    ASSERT_TRUE(child.finished) << child.log.toStdString();
    ASSERT_EQ(child.exitCode, 0) << child.log.toStdString();
    // The unfinished ".part" must not pass for the file itself.
    EXPECT_FALSE(AttachmentFiles::cached(url, QStringLiteral("big.bin")));
    // Reopened: the leftover is written over and the whole file lands.
    chatServer.on("GET", "/q/big.bin", FakeResponse::text(QByteArray(100000, 'z')));
    const QString path = settle(AttachmentFiles::fetch(url, QStringLiteral("big.bin")));
    EXPECT_EQ(QFileInfo(path).size(), 100000);
    // The final file is alone in the folder, so the child's leftover is gone as well.
    EXPECT_EQ(cacheFiles(), QStringList{QFileInfo(path).fileName()});
}

// ---- thumbnails

TEST_F(AttachmentFilesTest, APdfGetsOneThumbnailOfItsFirstPage) {
    files.add(QStringLiteral("/t/a.pdf"), makePdf(QSizeF(600, 300), 2), "application/pdf");
    const QString url = signedUrl(QStringLiteral("/t/a.pdf"), 3600);
    EXPECT_FALSE(AttachmentFiles::thumbIfReady(url));
    // The last argument is the size of the file as the caller knows it. It is compared with the
    // limit before anything is downloaded.
    const std::optional<QString> thumb = settle(AttachmentFiles::pdfThumb(url, QStringLiteral("a.pdf"), 1000));
    ASSERT_TRUE(thumb);
    const QImage image(*thumb);
    // The width is fixed at 480 and the height follows the page: 480 * 300 / 600 = 240.
    EXPECT_EQ(image.size(), QSize(480, 240));
    // This corner is far from the blue square, which ends about 10 pixels from the top left. White
    // here shows that the unpainted page did not come out transparent or black.
    EXPECT_EQ(image.pixelColor(470, 230), QColor(Qt::white));
    EXPECT_EQ(QFileInfo(*thumb).dir().dirName(), QStringLiteral("attachment_thumbs"));
    EXPECT_EQ(AttachmentFiles::thumbIfReady(url), thumb);
    // Asked again (another signature): the same job, no download.
    chatServer.clearRequests();
    // The signature differs but the key does not, so the thumbnail is found again.
    EXPECT_EQ(settle(AttachmentFiles::pdfThumb(signedUrl(QStringLiteral("/t/a.pdf"), 7200), QStringLiteral("a.pdf"), 1000)), thumb);
    EXPECT_TRUE(chatServer.requests().empty());

    // A very tall page is squeezed to at most 960 pixels.
    files.add(QStringLiteral("/t/tall.pdf"), makePdf(QSizeF(100, 2000)), "application/pdf");
    const auto tall = settle(AttachmentFiles::pdfThumb(signedUrl(QStringLiteral("/t/tall.pdf"), 3600), QStringLiteral("tall.pdf"), 1000));
    ASSERT_TRUE(tall);
    // In proportion the height would be 480 * 2000 / 100 = 9600. It is cut to 960 while the width
    // stays 480, so the page appears distorted.
    EXPECT_EQ(QImage(*tall).size(), QSize(480, 960));
}

TEST_F(AttachmentFilesTest, TheThumbnailIsThePageAsRenderedLaidOnWhite) {
    // Soft edges and a see-through fill, so every degree of coverage is met.
    QByteArray pdf;
    {
        // The inner block closes the painter, the writer and the buffer before `pdf` is read.
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setPageSize(QPageSize(QSizeF(300, 200), QPageSize::Point));
        writer.setPageMargins(QMarginsF(0, 0, 0, 0));
        QPainter p(&writer);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 40, 90));
        // At 1200 units per inch the page is 5000 units wide and about 3333 high, so both shapes
        // lie inside it and overlap in part.
        p.drawEllipse(QRectF(300, 200, 2500, 1400));
        p.setBrush(QColor(20, 160, 60, 110));
        p.drawRect(QRectF(1200, 300, 2000, 2000));
        p.end();
    }
    const QString path = dir.filePath(QStringLiteral("page.pdf"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pdf);
    file.close();

    QPdfDocument doc;
    ASSERT_EQ(doc.load(path), QPdfDocument::Error::None);
    // The size has to match the thumbnail's for a comparison pixel by pixel: 480 * 200 / 300 =
    // 320.
    const QImage page = doc.render(0, QSize(480, 320));
    doc.close();
    QImage expected(page.size(), QImage::Format_RGB32);
    expected.fill(Qt::white);
    // The temporary painter ends with the statement, so the drawing is finished before `expected`
    // is read.
    QPainter(&expected).drawImage(0, 0, page);

    const QImage thumb = QImage::fromData(AttachmentFiles::renderFirstPage(path, 480), "PNG");
    ASSERT_EQ(thumb.size(), QSize(480, 320));
    int worst = 0, tinted = 0;
    for (int y = 0; y < thumb.height(); ++y)
        for (int x = 0; x < thumb.width(); ++x) {
            const QRgb a = thumb.pixel(x, y), b = expected.pixel(x, y);
            // `worst` keeps the largest difference of any colour channel over the whole image. A
            // difference of 1 is allowed below, as blending may round either way.
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
            tinted += a != qRgb(255, 255, 255);
        }
    EXPECT_LE(worst, 1) << "the same colours as the page painted on white";
    // More than a quarter of the pixels, 38400, must not be plain white. Otherwise two blank
    // images would agree and the test would pass.
    EXPECT_GT(tinted, 480 * 320 / 4);
}

TEST_F(AttachmentFilesTest, NoThumbnailForLargeBrokenOrOtherFiles) {
    // It has the header of a PDF but no content that can be parsed, so the download succeeds and
    // the failure comes from the rendering.
    files.add(QStringLiteral("/t/broken.pdf"), "%PDF-1.4\nthis is not really a pdf", "application/pdf");
    files.add(QStringLiteral("/t/photo.png"), "PNGDATA", "image/png");
    EXPECT_FALSE(settle(AttachmentFiles::pdfThumb(signedUrl(QStringLiteral("/t/broken.pdf"), 3600), QStringLiteral("broken.pdf"), 40)));
    EXPECT_FALSE(settle(AttachmentFiles::pdfThumb(signedUrl(QStringLiteral("/t/photo.png"), 3600), QStringLiteral("photo.png"), 7)));
    chatServer.clearRequests();
    // One byte over the limit is refused on the stated size alone. The store does not even hold
    // this file, and no request is made.
    EXPECT_FALSE(settle(AttachmentFiles::pdfThumb(signedUrl(QStringLiteral("/t/huge.pdf"), 3600), QStringLiteral("huge.pdf"),
                                                  AttachmentFiles::kMaxThumbSourceBytes + 1)));
    EXPECT_TRUE(chatServer.requests().empty());
    EXPECT_TRUE(QDir(AttachmentFiles::thumbsDir()).entryList(QDir::Files).isEmpty());
}

TEST_F(AttachmentFilesTest, AtMostTwoRendersRunAndTheOthersWaitInOrder) {
    // Renders that finish when the test says so.
    std::vector<std::shared_ptr<QPromise<QByteArray>>> promises;
    QStringList started;
    // Replaces the real renderer by one that records the order of the calls and hands out futures
    // the test completes itself. The promises are kept in the vector because destroying an
    // unfinished one would cancel its future.
    AttachmentFiles::setPdfRenderer([&](QString path, int) {
        auto promise = std::make_shared<QPromise<QByteArray>>();
        promise->start();
        promises.push_back(promise);
        // Drops the key and the first underscore from the cached file's name, which leaves
        // "p0.pdf" and so on.
        started << QFileInfo(path).fileName().section(u'_', 1);
        return promise->future();
    });
    QImage png(4, 4, QImage::Format_RGB32);
    png.fill(Qt::red);
    QByteArray pngBytes;
    QBuffer buffer(&pngBytes);
    buffer.open(QIODevice::WriteOnly);
    png.save(&buffer, "PNG");

    // The files are in the cache first, so the jobs reach the slots in the order asked.
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("p%1.pdf").arg(i);
        files.add(QStringLiteral("/r/") + name, "%PDF-1.7 placeholder", "application/pdf");
        settle(AttachmentFiles::fetch(signedUrl(QStringLiteral("/r/") + name, 3600), name));
    }
    std::vector<testing_support::Running<std::optional<QString>>> runs;
    for (int i = 0; i < 5; ++i) {
        const QString name = QStringLiteral("p%1.pdf").arg(i);
        // The fifth job states exactly the largest size allowed and must still get its thumbnail;
        // one byte more is refused in the test above.
        runs.push_back(testing_support::start(AttachmentFiles::pdfThumb(signedUrl(QStringLiteral("/r/") + name, 3600), name,
                                                                         i == 4 ? AttachmentFiles::kMaxThumbSourceBytes : 10)));
    }
    ASSERT_TRUE(testing_support::pumpUntil([&] { return started.size() == 2; }));
    // Gives a third render the chance to start if the limit did not hold.
    testing_support::pumpEvents();
    EXPECT_EQ(started, (QStringList{"p0.pdf", "p1.pdf"}));
    EXPECT_EQ(AttachmentFiles::rendersRunning(), 2);
    const auto finishOne = [&](std::size_t i) {
        // The result has to be added before finish(), since a finished promise takes no more
        // results.
        promises[i]->addResult(pngBytes);
        promises[i]->finish();
    };
    // A finished render frees its slot at once; its file is written outside the slot
    // (waited for here before the clock moves on, as a real write takes no time).
    finishOne(1);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return started.size() == 3 && runs[1].done(); }));
    EXPECT_EQ(started.last(), QStringLiteral("p2.pdf"));
    // p0 and p2 began at the same clock time. After one step p0 still succeeds, and p2 gives up
    // only at the second advance, so a render is allowed more than one step. p3 starts after this
    // advance and therefore outlives the next one.
    advance(AttachmentFiles::kPdfStepTimeout);
    finishOne(0);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return started.size() == 4 && runs[0].done(); }));
    EXPECT_EQ(started.last(), QStringLiteral("p3.pdf"));
    // A render that never ends gives up after its time and frees its slot.
    advance(AttachmentFiles::kPdfStepTimeout);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return runs[2].done() && started.size() == 5; }));
    // Giving up yields no thumbnail rather than an exception, so the caller needs no error
    // handling for it.
    EXPECT_FALSE(runs[2].value());
    EXPECT_EQ(started.last(), QStringLiteral("p4.pdf"));
    finishOne(3);
    finishOne(4);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return runs[3].done() && runs[4].done(); }));
    EXPECT_TRUE(runs[0].value() && runs[1].value() && runs[3].value() && runs[4].value());
    EXPECT_EQ(AttachmentFiles::rendersRunning(), 0);
    // The job gave up on this render long ago; its promise is completed here so that it does not
    // end unfinished.
    promises[2]->finish();
}

} // namespace
} // namespace zelto::test
