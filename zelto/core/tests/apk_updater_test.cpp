/*
 * Runs ApkUpdater against a local TLS server, a fake clock and a temporary app directory, and
 * compares the returned texts, published statuses, files on disk and HTTP requests. A test usually
 * calls startServer(), registers responses, then either awaits the whole update with run() or
 * keeps it going with start() while it feeds the held body piece by piece. A status listener fills
 * history and a replacement installer opener fills opened, so the assertions can check order as
 * well as outcome. The updater, the language, the app root and the base address variable are
 * shared by the whole process, which is why the fixture resets them around each test.
 */
#include "zelto/core/apk_updater.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/tests/tls_test_server.h"

#include "framework/method_channel.h"
#include "platform/app_paths.h"
#include "testing/fixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using testing_support::await;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using Json = ApkUpdater::Json;

// These texts are compared literally with what the updater returns, so they hold only while the
// language is "en", which SetUp() selects. A change of wording in the app has to be repeated here.
const QString kInvalidLink = QStringLiteral("Invalid update link. Please try again later.");
const QString kDownloadFailed = QStringLiteral("Could not download the update. Check your connection and try again.");
const QString kMismatch =
    QStringLiteral("The downloaded file does not match the published one (SHA-256). For safety it was not installed.");
const QString kInstaller = QStringLiteral("Could not open the Android installer.");
const QString kAlreadyRunning = QStringLiteral("An update is already running. Please wait for it to finish.");

// Gives lower-case hex; tests that need to show that case does not matter call toUpper() on it.
QString sha(const QByteArray &bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The same size gives the same bytes, so a test can call payload(10) once for the server and again
// for the digest. The pattern starts 7, 38, 69 and repeats only after 251 bytes, so lost or
// shifted blocks change the digest.
QByteArray payload(int size) {
    QByteArray b(size, '\0');
    for (int i = 0; i < size; ++i) b[i] = static_cast<char>((i * 31 + 7) % 251);
    return b;
}

using testing_support::Running;
using testing_support::start;

// History is compared by exact equality, so p must be the very double the updater computes, such
// as 0.1 for 100 of 1000 bytes.
Json downloading(double p) { return Json{{"state", "downloading"}, {"progress", p}}; }
Json state(const char *s) { return Json{{"state", s}}; }
Json error(const QString &m) { return Json{{"state", "error"}, {"message", m.toStdString()}}; }

// The phone-only channel has no handler here; tests install one when needed.
const framework::MethodChannel systemChannel{QStringLiteral("zelto/system")};

class ApkUpdaterTest : public testing_support::FakeClockTest {
protected:
    void SetUp() override {
        FakeClockTest::SetUp();
        // A fatal failure here leaves SetUp() and skips the test body, but TearDown() still runs.
        ASSERT_TRUE(root.isValid());
        platform::AppPaths::setRoot(root.path());
        // Must be read before the next line overwrites it; TearDown() puts it back.
        savedLang_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        ApkUpdater::I().resetForTesting();
        // Subscribing after the reset keeps any status change made by the reset out of history. A
        // cleared status is recorded as a null Json, so it would show up as an entry of its own.
        sub_ = ApkUpdater::I().status.listen([this](const std::optional<Json> &s) {
            history.push_back(s ? *s : Json());
        });
        // Takes the place of the Android installer. openerAnswer is read when the opener is
        // called, so a test can change it after SetUp(). The strings are taken by value so that
        // the coroutine frame owns its copies.
        ApkUpdater::setOpener([this](QString path, QString type) -> QCoro::Task<bool> {
            opened.push_back({path, type});
            co_return openerAnswer;
        });
    }
    void TearDown() override {
        // The listener and the opener both capture this fixture, so they are removed before the
        // updater is reset and before the fixture is destroyed.
        sub_ = {};
        ApkUpdater::setOpener({});
        ApkUpdater::I().resetForTesting();
        systemChannel.setMethodCallHandler({});
        AppLang::code().set(savedLang_);
        // The temporary directory is deleted together with the fixture, so its path must not
        // remain as the app root.
        platform::AppPaths::setRoot(QString());
        qunsetenv("ZELTO_REVAVE_BASE");
        FakeClockTest::TearDown();
    }

    // The https back office, trusted by this test only.
    void startServer() {
        // The trust object exists only after this call and lasts as long as the fixture.
        // CertificateIsVerified depends on that: it starts the server itself and leaves the
        // pointer null.
        trust = std::make_unique<TrustTestCertificate>();
        ASSERT_TRUE(server.start()) << testCertificate().error.toStdString();
        // The updater accepts only addresses on the host named by this variable, so without it the
        // server's links would be refused as invalid.
        qputenv("ZELTO_REVAVE_BASE", server.baseUrl().toUtf8());
    }
    // The path is given without a leading slash because the base address already ends in one:
    // url("a.apk") is requested as "/a.apk".
    QString url(const char *path) const { return server.baseUrl() + QLatin1String(path); }
    // Spells out the expected location instead of asking the updater, so a changed directory or
    // name makes tests fail. The version goes in unfiltered, so pass only characters that
    // packageFileName() keeps.
    QString packagePath(const char *version = "2.0.1") const {
        return QDir(root.path()).filePath(QStringLiteral("tmp/apk-update/ZELTO-%1.apk").arg(QLatin1String(version)));
    }
    // Returns 0 for a missing file, so tests can poll the partial file before it has been created.
    // A new QFileInfo each time avoids a cached size.
    static qint64 sizeOf(const QString &path) { return QFileInfo(path).size(); }
    // Returns void because ASSERT_TRUE needs that. The file is closed when f goes out of scope, so
    // the bytes are on disk when the caller continues.
    static void write(const QString &path, const QByteArray &bytes) {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // An empty optional means success; otherwise the value is the text meant for the user.
    std::optional<QString> run(const QString &digest, const QString &address, const QString &version = "2.0.1") {
        return await(ApkUpdater::I().downloadAndInstall(digest, address, version));
    }

    QTemporaryDir root;
    std::unique_ptr<TrustTestCertificate> trust;
    TlsTestServer server;
    std::vector<Json> history;
    std::vector<std::pair<QString, QString>> opened;
    bool openerAnswer = true;

private:
    framework::Subscription sub_;
    QString savedLang_;
};

// ---- address, digest and file name rules

TEST_F(ApkUpdaterTest, DigestTexts) {
    const QString hex = sha("x");
    // Case and surrounding white space are accepted, anything else must be exactly 64 hex digits.
    // The rows with "g", the inner space and the "sha256:" prefix (7 + 57) are also 64 characters
    // long, so a length check alone would let them through.
    const std::vector<std::pair<QString, bool>> rows = {
        {hex, true},
        {hex.toUpper(), true},
        {"  " + hex + "\n", true},
        {hex.left(63), false},
        {hex + "0", false},
        {hex.left(63) + "g", false},
        {hex.left(32) + " " + hex.mid(33), false},
        {"sha256:" + hex.left(57), false},
        {QString(), false},
    };
    for (const auto &[text, ok] : rows) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ApkUpdater::shaWellFormed(text), ok);
    }
}

TEST_F(ApkUpdaterTest, AddressesOnlyOverHttpsOnTheBackOfficeHost) {
    qputenv("ZELTO_REVAVE_BASE", "https://revave.orvane.jp/");
    // The host must equal the base host, ignoring case, while the port may differ. Text before "@"
    // is user information, so the host of that row is evil.example; a matching prefix or a
    // matching path does not count either.
    const std::vector<std::pair<const char *, bool>> rows = {
        {"https://revave.orvane.jp/apk/ZELTO.apk", true},
        {"  https://revave.orvane.jp/apk/ZELTO.apk  ", true},
        {"HTTPS://REVAVE.orvane.jp/a.apk", true},
        {"https://revave.orvane.jp:8443/a.apk", true},
        {"http://revave.orvane.jp/a.apk", false},
        {"https://chat.orvane.jp/a.apk", false},
        {"https://revave.orvane.jp.evil.example/a.apk", false},
        {"https://evil.example/revave.orvane.jp/a.apk", false},
        {"https://revave.orvane.jp@evil.example/a.apk", false},
        {"ftp://revave.orvane.jp/a.apk", false},
        {"https:///a.apk", false},
        {"//revave.orvane.jp/a.apk", false},
        {"revave.orvane.jp/a.apk", false},
        {"", false},
    };
    for (const auto &[text, ok] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ApkUpdater::urlAllowed(QString::fromLatin1(text)), ok);
    }
}

TEST_F(ApkUpdaterTest, PackageFileNames) {
    // Only ASCII letters, digits, dot, underscore and hyphen survive. "../../etc/passwd" loses its
    // slashes and becomes "....etcpasswd", a plain name that cannot leave the update directory.
    const std::vector<std::pair<QString, const char *>> rows = {
        {"1.8.58 beta/2", "ZELTO-1.8.58beta2.apk"},
        {"2.0.1", "ZELTO-2.0.1.apk"},
        {"1.0_rc-1", "ZELTO-1.0_rc-1.apk"},
        {"../../etc/passwd", "ZELTO-....etcpasswd.apk"},
        {"C:\\x\\y", "ZELTO-Cxy.apk"},
        {QStringLiteral("版1.0\n"), "ZELTO-1.0.apk"},
        {"", "ZELTO-.apk"},
    };
    for (const auto &[version, name] : rows) {
        SCOPED_TRACE(version.toStdString());
        EXPECT_EQ(ApkUpdater::packageFileName(version), QString::fromLatin1(name));
    }
}

TEST_F(ApkUpdaterTest, BadAddressOrDigestIsRefusedBeforeAnyFileIsTouched) {
    startServer();
    server.on("/a.apk", TlsResponse{200, {}, payload(10)});
    const QString good = sha(payload(10));
    // The first two rows have a good digest and fail on scheme or host: localhost is refused
    // because host names are compared as text, not resolved. The last two have a good address and
    // fail on the digest.
    const std::vector<std::pair<QString, QString>> rows = {
        {good, QStringLiteral("http://127.0.0.1:%1/a.apk").arg(server.port())},
        {good, "https://localhost:" + QString::number(server.port()) + "/a.apk"},
        {good.left(63), url("a.apk")},
        {"not a digest", url("a.apk")},
    };
    for (const auto &[digest, address] : rows) {
        SCOPED_TRACE(address.toStdString());
        EXPECT_EQ(run(digest, address), kInvalidLink);
    }
    // A refused link is reported through the return value alone; no error status is published.
    EXPECT_TRUE(history.empty());
    EXPECT_FALSE(ApkUpdater::I().busy());
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(QFileInfo::exists(QDir(root.path()).filePath(QStringLiteral("tmp/apk-update"))));
}

// ---- download, verify, install

TEST_F(ApkUpdaterTest, DownloadPublishesThinnedProgressThenVerifiesAndOpensTheInstaller) {
    startServer();
    const QByteArray body = payload(1000);
    // The final true makes the server hold the body back until the test releases it with
    // sendHeld() and finishHeld().
    server.on("/apk/ZELTO.apk", TlsResponse{200, {{"Content-Type", "application/octet-stream"}}, body, true});
    // The upper-case digest shows that the comparison after the download ignores case too.
    auto running = start(ApkUpdater::I().downloadAndInstall(sha(body).toUpper(), url("apk/ZELTO.apk"), "2.0.1"));
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }, 30s));
    EXPECT_TRUE(ApkUpdater::I().busy());
    const QString part = packagePath() + ".part";

    // Each step sends 100 bytes and waits until they are in the partial file.
    const auto step = [&](int upTo) {
        // Continues from what is already on disk: with 100 bytes in the file, step(200) sends
        // bytes 100 to 199.
        server.sendHeld(body.mid(sizeOf(part), upTo - sizeOf(part)));
        ASSERT_TRUE(pumpUntil([&] { return sizeOf(part) == upTo; }, 30s)) << upTo << " got " << sizeOf(part);
        // Lets the report for these bytes be handled before the test moves the clock, since
        // thinning depends on the time at which a report arrives.
        pumpEvents();
    };
    // The clock has not moved since the initial 0.0 was published, yet this report gets through,
    // so the initial status does not start the 250 ms interval.
    step(100);                // first report: published
    advance(100ms);
    step(200);                // 100 ms after: thinned
    advance(150ms);
    step(300);                // exactly 250 ms after: thinned
    advance(1ms);
    step(400);                // more than 250 ms after: published
    server.sendHeld(body.mid(400));  // the rest at once: thinned
    server.finishHeld();
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }, 30s));
    EXPECT_EQ(running.value(), std::nullopt);

    // The interval runs from the last published report: 0.2 and 0.3 come 100 ms and 250 ms after
    // 0.1 and are dropped, 0.4 comes after 251 ms. No final 1.0 is forced; "verifying" follows 0.4
    // directly.
    EXPECT_EQ(history, (std::vector<Json>{downloading(0.0), downloading(0.1), downloading(0.4), state("verifying"),
                                          state("installing")}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, packagePath());
    EXPECT_EQ(opened[0].second, "application/vnd.android.package-archive");
    EXPECT_FALSE(QFileInfo::exists(part));
    EXPECT_EQ(sizeOf(packagePath()), 1000);
    EXPECT_FALSE(ApkUpdater::I().busy());
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].method, "GET");
    EXPECT_EQ(server.requests()[0].target, "/apk/ZELTO.apk");
    // The download carries neither a login token nor cookies.
    EXPECT_TRUE(server.requests()[0].header("Authorization").isEmpty());
    EXPECT_TRUE(server.requests()[0].header("Cookie").isEmpty());

    // The installing status goes 3 s later.
    advance(ApkUpdater::kInstallingShown - 1ms);
    EXPECT_EQ(ApkUpdater::I().status.value(), std::optional<Json>(state("installing")));
    advance(1ms);
    EXPECT_EQ(ApkUpdater::I().status.value(), std::nullopt);
}

TEST_F(ApkUpdaterTest, DownloadWithoutTotalPublishesOnlyTheInitialFraction) {
    startServer();
    const QByteArray body = payload(5000);
    TlsResponse resp{200, {}, body, true};
    resp.noLength = true;
    server.on("/a.apk", resp);
    auto running = start(ApkUpdater::I().downloadAndInstall(sha(body), url("a.apk"), "3"));
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }, 30s));
    server.sendHeld(body.left(2000));
    ASSERT_TRUE(pumpUntil([&] { return sizeOf(packagePath("3") + ".part") == 2000; }, 30s));
    // Goes well past the 250 ms interval, so thinning cannot be the reason why no further progress
    // appears; only the unknown total can.
    advance(1s);
    server.sendHeld(body.mid(2000));
    server.finishHeld();
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }, 30s));
    EXPECT_EQ(running.value(), std::nullopt);
    EXPECT_EQ(history, (std::vector<Json>{downloading(0.0), state("verifying"), state("installing")}));
}

TEST_F(ApkUpdaterTest, CachedPackageWithTheRightDigestIsInstalledWithoutDownload) {
    startServer();
    const QByteArray body = payload(3000);
    write(packagePath(), body);
    // No response is registered for never.apk. The address still has to pass the host check, even
    // though the cached file makes the request needless.
    EXPECT_EQ(run(sha(body), url("never.apk")), std::nullopt);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_EQ(history, (std::vector<Json>{state("verifying"), state("installing")}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].first, packagePath());
}

TEST_F(ApkUpdaterTest, StaleCachedPackageIsDownloadedAgainAndAStalePartialReplaced) {
    startServer();
    const QByteArray body = payload(800);
    write(packagePath(), "old package");
    // Longer than the 800 byte body on purpose: appending to it, or overwriting without
    // truncating, would leave 'p' bytes behind and spoil the digest.
    write(packagePath() + ".part", QByteArray(5000, 'p'));
    server.on("/a.apk", TlsResponse{200, {}, body});
    EXPECT_EQ(run(sha(body), url("a.apk")), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1u);
    QFile f(packagePath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), body);
    EXPECT_FALSE(QFileInfo::exists(packagePath() + ".part"));
}

TEST_F(ApkUpdaterTest, MismatchingDownloadIsDeletedAndTheNextAttemptDownloadsAgain) {
    startServer();
    const QByteArray published = payload(600);
    QByteArray tampered = published;
    // Byte 10 of the pattern is (310 + 7) % 251 = 66, 'B', so this really changes it. The size
    // stays the same, so only the digest can reveal the difference.
    tampered[10] = 'X';
    // Two responses for one path are served in order: the altered body first, the published one on
    // the second attempt.
    server.on("/a.apk", TlsResponse{200, {}, tampered});
    server.on("/a.apk", TlsResponse{200, {}, published});

    EXPECT_EQ(run(sha(published), url("a.apk")), kMismatch);
    EXPECT_EQ(history.back(), error(kMismatch));
    EXPECT_EQ(ApkUpdater::I().status.value(), std::optional<Json>(error(kMismatch)));
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
    EXPECT_FALSE(QFileInfo::exists(packagePath() + ".part"));
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(ApkUpdater::I().busy());

    // An earlier error status does not block a new attempt, and no reset is needed in between.
    EXPECT_EQ(run(sha(published), url("a.apk")), std::nullopt);
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(ApkUpdaterTest, SecondCallWhileBusyIsAnsweredWithATextNotSuccess) {
    startServer();
    const QByteArray body = payload(100);
    // Holding the body keeps the first update in progress for as long as the test needs it.
    server.on("/a.apk", TlsResponse{200, {}, body, true});
    auto first = start(ApkUpdater::I().downloadAndInstall(sha(body), url("a.apk"), "2.0.1"));
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }, 30s));

    // Also an invalid second call: the running update is what the user must hear about.
    EXPECT_EQ(run(sha(body), url("a.apk")), kAlreadyRunning);
    EXPECT_EQ(run("bad", "http://x/"), kAlreadyRunning);
    // The refused calls must not replace the status of the running update.
    EXPECT_EQ(ApkUpdater::I().status.value(), std::optional<Json>(downloading(0.0)));
    EXPECT_TRUE(ApkUpdater::I().busy());

    server.sendHeld(body);
    server.finishHeld();
    ASSERT_TRUE(pumpUntil([&] { return first.done(); }, 30s));
    EXPECT_EQ(first.value(), std::nullopt);
    EXPECT_EQ(server.requests().size(), 1u);
    EXPECT_FALSE(ApkUpdater::I().busy());
}

TEST_F(ApkUpdaterTest, RedirectsAreFollowedButNeverDownToPlainHttp) {
    startServer();
    const QByteArray body = payload(300);
    // A relative Location is resolved against the current address and its query is kept, as the
    // second request's target shows.
    server.on("/a.apk", TlsResponse{302, {{"Location", "/cdn/b.apk?sig=1"}}, "moved"});
    server.on("/cdn/b.apk", TlsResponse{200, {}, body});
    EXPECT_EQ(run(sha(body), url("a.apk")), std::nullopt);
    ASSERT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.requests()[1].target, "/cdn/b.apk?sig=1");

    const QByteArray plain = "http://127.0.0.1:" + QByteArray::number(server.port()) + "/cdn/b.apk";
    server.on("/c.apk", TlsResponse{301, {{"Location", plain}}, {}});
    // Version "9" gives a new package path. With the default version, the package installed above
    // would match the digest and be used from disk, so the redirect would never be tried.
    EXPECT_EQ(run(sha(body), url("c.apk"), "9"), kDownloadFailed);
    // One request more than before: the plain http target was not requested.
    EXPECT_EQ(server.requests().size(), 3u);
    EXPECT_FALSE(QFileInfo::exists(packagePath("9")));
}

TEST_F(ApkUpdaterTest, FailedDownloadsEndInTheErrorStatus) {
    startServer();
    server.on("/missing.apk", TlsResponse{404, {}, "not here"});
    server.on("/loop.apk", TlsResponse{302, {{"Location", "/loop.apk"}}, {}});
    for (const char *path : {"missing.apk", "loop.apk"}) {
        SCOPED_TRACE(path);
        // Both paths run in one test, so the statuses of the first must not leak into the
        // comparison for the second.
        history.clear();
        EXPECT_EQ(run(sha("x"), url(path)), kDownloadFailed);
        EXPECT_EQ(history, (std::vector<Json>{downloading(0.0), error(kDownloadFailed)}));
        EXPECT_FALSE(QFileInfo::exists(packagePath()));
        EXPECT_FALSE(ApkUpdater::I().busy());
    }
    // The first request and five redirects.
    EXPECT_EQ(server.requests().size(), 1u + 1u + ApkUpdater::kMaxRedirects);
}

TEST_F(ApkUpdaterTest, StalledDownloadEndsAfterTheReceiveLimit) {
    startServer();
    const QByteArray body = payload(1000);
    server.on("/a.apk", TlsResponse{200, {}, body, true});
    auto running = start(ApkUpdater::I().downloadAndInstall(sha(body), url("a.apk"), "2.0.1"));
    ASSERT_TRUE(pumpUntil([&] { return server.heldCount() == 1; }, 30s));
    server.sendHeld(body.left(100));
    ASSERT_TRUE(pumpUntil([&] { return sizeOf(packagePath() + ".part") == 100; }, 30s));
    pumpEvents();
    // The clock has stood still since the start, so the whole limit is still ahead: 1 ms short of
    // it the update is running, and the next millisecond ends it.
    advance(ApkUpdater::kReceiveTimeout - 1ms);
    EXPECT_FALSE(running.done());
    advance(1ms);
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }, 30s));
    EXPECT_EQ(running.value(), kDownloadFailed);
    EXPECT_FALSE(ApkUpdater::I().busy());
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
}

TEST_F(ApkUpdaterTest, CertificateIsVerified) {
    // The same server without the test's trust: the download must fail.
    ASSERT_TRUE(server.start()) << testCertificate().error.toStdString();
    // Address and digest are both valid here, which leaves the certificate as the only reason for
    // the failure.
    qputenv("ZELTO_REVAVE_BASE", server.baseUrl().toUtf8());
    server.on("/a.apk", TlsResponse{200, {}, payload(10)});
    EXPECT_EQ(run(sha(payload(10)), url("a.apk")), kDownloadFailed);
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(QFileInfo::exists(packagePath()));
}

TEST_F(ApkUpdaterTest, InstallerThatDoesNotOpen) {
    const QByteArray body = payload(50);
    // With a matching package already on disk no server is needed; the base address is set only so
    // that the link passes the host check.
    write(packagePath(), body);
    qputenv("ZELTO_REVAVE_BASE", "https://revave.orvane.jp/");
    openerAnswer = false;
    EXPECT_EQ(run(sha(body), "https://revave.orvane.jp/a.apk"), kInstaller);
    EXPECT_EQ(history, (std::vector<Json>{state("verifying"), state("installing"), error(kInstaller)}));
    EXPECT_FALSE(ApkUpdater::I().busy());
    // The package stays for the next attempt.
    EXPECT_TRUE(QFileInfo::exists(packagePath()));

    // The co_return is never reached, but it makes the lambda a coroutine, so the exception
    // travels through the returned task instead of being thrown by the call itself.
    ApkUpdater::setOpener([](QString, QString) -> QCoro::Task<bool> {
        throw std::runtime_error("no activity");
        co_return true;
    });
    // An exception from the opener ends in the general failure text, unlike an opener that answers
    // false.
    EXPECT_EQ(run(sha(body), "https://revave.orvane.jp/a.apk"), kDownloadFailed);
    EXPECT_FALSE(ApkUpdater::I().busy());
}

TEST_F(ApkUpdaterTest, BusyIsClearedWhenTheFailureHandlingFails) {
    qputenv("ZELTO_REVAVE_BASE", "https://revave.orvane.jp/");
    write(packagePath(), "x");
    openerAnswer = false;
    // Throws while the updater is publishing its error status, so the exception comes from within
    // the failure handling and reaches the caller. If busy stayed set after that, later updates
    // would be answered with kAlreadyRunning.
    auto sub = ApkUpdater::I().status.listen([](const std::optional<Json> &s) {
        if (s && (*s)["state"] == "error") throw std::runtime_error("listener failed");
    });
    EXPECT_THROW(run(sha("x"), "https://revave.orvane.jp/a.apk"), std::runtime_error);
    EXPECT_FALSE(ApkUpdater::I().busy());
}

TEST_F(ApkUpdaterTest, VerifyOrDeleteKeepsOnlyAMatchingFile) {
    const QString path = QDir(root.path()).filePath(QStringLiteral("p.apk"));
    // More than 64 KiB, so hashing in blocks of up to that size has to join several of them.
    const QByteArray body = payload(70000);
    write(path, body);
    EXPECT_TRUE(await(ApkUpdater::verifyOrDelete(path, "  " + sha(body).toUpper() + " ")));
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(ApkUpdater::sha256OfFile(path), sha(body));

    // A malformed digest counts as a mismatch, so the file is deleted here as well and has to be
    // written again for the next case.
    EXPECT_FALSE(await(ApkUpdater::verifyOrDelete(path, "zz")));
    EXPECT_FALSE(QFileInfo::exists(path));
    write(path, body);
    EXPECT_FALSE(await(ApkUpdater::verifyOrDelete(path, sha("other"))));
    EXPECT_FALSE(QFileInfo::exists(path));
    // A missing file simply does not verify, whereas sha256OfFile() throws for it.
    EXPECT_FALSE(await(ApkUpdater::verifyOrDelete(path, sha(body))));
    EXPECT_THROW(ApkUpdater::sha256OfFile(path), std::runtime_error);
}

// ---- installer permission

TEST_F(ApkUpdaterTest, CanInstallPackagesAsksTheSystemChannel) {
    EXPECT_FALSE(await(ApkUpdater::canInstallPackages()));  // no handler on the desktop

    struct Row {
        const char *name;
        QVariant reply;
        bool throws;
        bool expected;
    };
    // Only a real boolean true counts. The "text" row matters because QVariant would convert the
    // string "true" to true, and a refusal by the platform must give false instead of an
    // exception.
    const std::vector<Row> rows = {
        {"true", QVariant(true), false, true},
        {"false", QVariant(false), false, false},
        {"none", QVariant(), false, false},
        {"text", QVariant(QStringLiteral("true")), false, false},
        {"refusal", QVariant(), true, false},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        QStringList methods;
        // The row is captured by copy and methods by reference, so the list shows which calls this
        // row's handler received.
        systemChannel.setMethodCallHandler([&methods, r](const QString &method, const QVariant &) -> QCoro::Task<QVariant> {
            methods << method;
            if (r.throws) throw framework::PlatformException(QStringLiteral("denied"));
            co_return r.reply;
        });
        EXPECT_EQ(await(ApkUpdater::canInstallPackages()), r.expected);
        // Comparing the whole list also proves that the channel is asked exactly once.
        EXPECT_EQ(methods, QStringList{QStringLiteral("canInstallPackages")});
    }
}

} // namespace
} // namespace zelto::test
