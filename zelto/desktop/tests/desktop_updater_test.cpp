/*
 * Tests the desktop updater from comparing version numbers to starting the downloaded installer.
 * The first tests call its static functions directly: version order, signature checks, permitted
 * addresses and file names. The others run whole checks through a fixture with a local server, a
 * fake clock and a key pair of its own: a manifest is served, the installer is fetched and
 * verified, and the published state then moves to ready, installing, uptodate or error. Updater
 * and window are singletons, so the fixture resets both around each test. Time moves only when a
 * test advances the clock, also while an answer is delayed.
 */
#include "zelto/desktop/desktop_updater.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/config.h"
#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/desktop/desktop_window.h"
#include "framework/task.h"
#include "platform/app_paths.h"
#include "platform/installer.h"
#include "platform/preferences.h"
#include "testing/fake_server.h"
#include "testing/fixtures.h"
#include "testing/minisign_signer.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QWidget>

#include <sys/stat.h>

namespace zelto {
namespace {

using testing_support::FakeResponse;
using testing_support::MinisignSigner;
using testing_support::pumpUntil;

// ---- versions

TEST(DesktopUpdaterVersions, ComparesThreeNumbersThenTheBuild) {
    struct Case {
        const char *offered;
        qint64 offeredBuild;
        const char *installed;
        qint64 installedBuild;
        int expected;
    };
    const Case cases[] = {
        {"1.10.0", 0, "1.9.9", 0, 1},   {"1.9.9", 0, "1.10.0", 0, -1}, {"1.2", 5, "1.2.0", 5, 0},
        {"1.2", 6, "1.2.0", 5, 1},      {"1.2.3.9", 1, "1.2.3.1", 2, -1}, {"1-beta.0.0", 0, "1.0.0", 0, 0},
        {"2.0.0", 0, "1.99.99", 900, 1}, {"", 0, "0.0.0", 0, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(DesktopUpdater::compareVersions(QString::fromLatin1(c.offered), c.offeredBuild,
                                                  QString::fromLatin1(c.installed), c.installedBuild),
                  c.expected)
            << c.offered << "+" << c.offeredBuild << " vs " << c.installed << "+" << c.installedBuild;
}

TEST(DesktopUpdaterVersions, InstalledTakesTheBuildAfterThePlus) {
    // Both are globals that the loop overwrites and that other tests read, so they are put back at
    // the end.
    const QString savedVersion = appVersion, savedBuild = appBuild;
    struct Case {
        const char *version, *build, *expectedVersion;
        qint64 expectedBuild;
    };
    // A separate build wins over the one after the plus: 1.4.0+57 with build 60 gives 60. Of
    // several parts after a plus the last counts, so 1.4.0+1+9 gives 9, and text that is no number
    // gives 0.
    const Case cases[] = {
        {"1.4.0+57", "", "1.4.0", 57},   {"1.4.0+57", "60", "1.4.0", 60}, {"1.4.0+x", "", "1.4.0", 0},
        {"1.4.0+1+9", "", "1.4.0", 9},   {"2.0.1", "12", "2.0.1", 12},    {"2.0.1", "abc", "2.0.1", 0},
    };
    for (const Case &c : cases) {
        appVersion = QString::fromLatin1(c.version);
        appBuild = QString::fromLatin1(c.build);
        const auto [version, build] = DesktopUpdater::installed();
        EXPECT_EQ(version, QString::fromLatin1(c.expectedVersion)) << c.version;
        EXPECT_EQ(build, c.expectedBuild) << c.version << " / " << c.build;
    }
    appVersion = savedVersion;
    appBuild = savedBuild;
}

// ---- signatures

QString signatureWithLine(const QString &signature, int index, const QString &line) {
    // A minisign signature has four lines: an untrusted comment, the signature, the trusted
    // comment and the signature over that comment. The index counts from 0 and must name an
    // existing line.
    QStringList lines = signature.split(QLatin1Char('\n'));
    lines[index] = line;
    return lines.join(QLatin1Char('\n'));
}

TEST(DesktopUpdaterSignature, VerifiesTheMinisignFormatAndNamesEachFailure) {
    const MinisignSigner signer;
    const MinisignSigner stranger;
    // The literal macro takes the size from the array, so the zero byte and what follows it belong
    // to the signed content; a conversion from a C string would stop there.
    const QByteArray file = QByteArrayLiteral("MZ installer bytes \x00\x01\x02");
    const QString good = signer.sign(file, QStringLiteral("timestamp:1700000000\tfile:ZELTO-Setup.exe"));
    const QString key = signer.publicKey();
    // A successful check returns the trusted comment without its prefix; a failure is thrown, so
    // there is no result to test for.
    EXPECT_EQ(DesktopUpdater::verifyMinisign(file, good, key), "timestamp:1700000000\tfile:ZELTO-Setup.exe");
    EXPECT_EQ(DesktopUpdater::verifyMinisign(file, signer.sign(file, QStringLiteral("legacy"), false), key), "legacy");
    // The Base64 form of the file, and CR LF line ends, verify the same.
    EXPECT_EQ(DesktopUpdater::verifyMinisign(file, QString::fromLatin1(good.toUtf8().toBase64()), key),
              "timestamp:1700000000\tfile:ZELTO-Setup.exe");
    // replace() changes the string it is called on, hence the copy.
    EXPECT_EQ(DesktopUpdater::verifyMinisign(file, QString(good).replace(QLatin1String("\n"), QLatin1String("\r\n")), key),
              "timestamp:1700000000\tfile:ZELTO-Setup.exe");

    const QStringList lines = good.split(QLatin1Char('\n'));
    // The decoded line starts with the algorithm mark. Changing one byte of it keeps the length
    // right, so the failure comes from the mark and not from a malformed line.
    QByteArray unknownAlgorithm = QByteArray::fromBase64(lines.at(1).toLatin1());
    unknownAlgorithm[0] = 'X';
    struct Case {
        const char *what;
        QByteArray file;
        QString signature;
        QString key;
        QString failure;
    };
    // The key id is compared before the signature: the stranger's own signature is reported as
    // another key's, while one made under the signer's id gets as far as the signature and fails
    // there. An altered trusted comment has its own message, because the file's signature still
    // holds. The key of 42 bytes has the right size and fails on its mark alone.
    const Case cases[] = {
        {"altered file", file + "!", good, key, QStringLiteral("assinatura do arquivo INVÁLIDA")},
        {"another key's signature", file, stranger.sign(file, QStringLiteral("c")), key,
         QStringLiteral("assinatura de OUTRA chave")},
        {"same key id, other key", file, stranger.signAs(signer.keyId(), file, QStringLiteral("c")), key,
         QStringLiteral("assinatura do arquivo INVÁLIDA")},
        {"altered trusted comment", file, signatureWithLine(good, 2, QStringLiteral("trusted comment: timestamp:1")), key,
         QStringLiteral("comentário confiável adulterado")},
        {"no trusted comment", file, signatureWithLine(good, 2, QStringLiteral("comment: x")), key,
         QStringLiteral("comentário confiável ausente")},
        {"three lines", file, lines.mid(0, 3).join(QLatin1Char('\n')), key, QStringLiteral("assinatura malformada")},
        {"short signature line", file, signatureWithLine(good, 1, QStringLiteral("RWRk")), key,
         QStringLiteral("assinatura malformada")},
        {"unknown algorithm", file, signatureWithLine(good, 1, QString::fromLatin1(unknownAlgorithm.toBase64())), key,
         QStringLiteral("algoritmo de assinatura desconhecido")},
        {"garbage", file, QStringLiteral("%%% not base64"), key, QStringLiteral("assinatura malformada")},
        {"public key of wrong size", file, good, key.left(40), QStringLiteral("chave pública inválida")},
        {"public key not Ed", file, good, QString::fromLatin1(QByteArray(42, 'x').toBase64()),
         QStringLiteral("chave pública inválida")},
    };
    for (const Case &c : cases) {
        try {
            DesktopUpdater::verifyMinisign(c.file, c.signature, c.key);
            // Reached only when the check returned instead of throwing, which would mean that a
            // bad signature was accepted.
            ADD_FAILURE() << c.what << " verified";
        } catch (const DesktopUpdater::Failure &f) {
            EXPECT_EQ(f.text(), c.failure) << c.what;
        }
    }
}

TEST(DesktopUpdaterAddress, InstallerOnlyFromTheUpdateHost) {
    qputenv("ZELTO_UPDATE_BASE", "https://updates.example.jp/desktop/");
    EXPECT_EQ(DesktopUpdater::manifestUrl().toString(), "https://updates.example.jp/desktop/latest.json");
    EXPECT_TRUE(DesktopUpdater::installerUrlAllowed(QUrl(QStringLiteral("https://updates.example.jp/f/Setup.exe"))));
    // Host names are compared without regard to case.
    EXPECT_TRUE(DesktopUpdater::installerUrlAllowed(QUrl(QStringLiteral("https://UPDATES.example.jp/Setup.exe"))));
    // One case for each way to miss: plain http, another host, a host that merely begins with the
    // permitted name, user information in front of the host, another scheme, and a relative
    // address without any host.
    for (const char *bad : {"http://updates.example.jp/Setup.exe", "https://evil.example.jp/Setup.exe",
                            "https://updates.example.jp.evil.jp/Setup.exe", "https://u:p@updates.example.jp/Setup.exe",
                            "ftp://updates.example.jp/Setup.exe", "Setup.exe"})
        EXPECT_FALSE(DesktopUpdater::installerUrlAllowed(QUrl(QString::fromLatin1(bad)))) << bad;
    // A local update server over plain http serves only its own loopback port.
    qputenv("ZELTO_UPDATE_BASE", "http://127.0.0.1:4100/");
    // The port takes part in the comparison: the same machine on port 4200 is another server and
    // is refused below.
    EXPECT_TRUE(DesktopUpdater::installerUrlAllowed(QUrl(QStringLiteral("http://127.0.0.1:4100/Setup.exe"))));
    EXPECT_FALSE(DesktopUpdater::installerUrlAllowed(QUrl(QStringLiteral("http://127.0.0.1:4200/Setup.exe"))));
    // With the variable gone the built-in address applies again.
    qunsetenv("ZELTO_UPDATE_BASE");
    EXPECT_EQ(DesktopUpdater::manifestUrl().host(), "updates.orvane.jp");

    // The manifest's version never moves the download out of its folder.
    for (const char *version : {"../../1.2", "1.2/..", "..\\1.2"}) {
        // Path separators are taken out of the version and so are dots at its start: "../../1.2"
        // becomes 1.2, which with build 3 gives the name checked after the loop.
        const QFileInfo path(DesktopUpdater::installerPath(QString::fromLatin1(version), 3));
        EXPECT_TRUE(path.fileName().startsWith(QLatin1String("ZELTO-Setup-1.2"))) << version;
        EXPECT_EQ(path.absolutePath(), QFileInfo(DesktopUpdater::downloadDir()).absoluteFilePath()) << version;
    }
    EXPECT_EQ(QFileInfo(DesktopUpdater::installerPath(QStringLiteral("../../1.2"), 3)).fileName(), "ZELTO-Setup-1.2-3.exe");
}

// ---- checks against a fake update server

class RecordingInstaller final : public platform::Installer {
public:
    // Registers itself for as long as it lives. A test that creates none runs with the installer
    // support of the system it is on, which some tests below rely on.
    RecordingInstaller() { platform::Installer::install(this); }
    ~RecordingInstaller() override { platform::Installer::install(nullptr); }
    bool available() const override { return true; }
    // An empty result means that the program was started, a text is the reason why not. The call
    // is recorded in either case.
    std::optional<QString> startDetached(const QString &path, const QStringList &args) override {
        started << (QStringList{path} + args);
        return failure;
    }
    // One entry for each start: the path first, then the arguments in their order.
    QList<QStringList> started;
    std::optional<QString> failure;
};

// The parameter is the delay of each server answer in milliseconds. Each test runs without one and
// with one, so the states have to come out the same when the clock moves in the middle of a check.
class DesktopUpdaterCheck : public test::LanguageRestoringTest, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override {
        test::LanguageRestoringTest::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The server has to run before its address is put into the environment below.
        ASSERT_TRUE(server.start());
        framework::Clock::install(&clock);
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        savedVersion = appVersion;
        savedBuild = appBuild;
        appVersion = QStringLiteral("1.4.0");
        // With equal builds the version alone decides whether an offer is newer; an offer of 1.4.0
        // is exactly what is installed.
        appBuild = QStringLiteral("60");  // the offers below are build 60
        AppLang::code().set(QStringLiteral("en"));
        qputenv("ZELTO_UPDATE_BASE", server.baseUrl().resolved(QUrl(QStringLiteral("desktop/"))).toString().toUtf8());
        // The updater verifies against this key instead of the built-in one, so the tests can sign
        // installers themselves.
        qputenv("ZELTO_UPDATE_PUBKEY", signer.publicKey().toUtf8());
        DesktopUpdater::setDownloadDirForTesting(dir.filePath(QStringLiteral("zelto-update")));
        DesktopWindow::I().resetForTesting();
        // Counts the exits instead of ending the test program. TearDown takes the hook away again,
        // because it holds a pointer to this fixture.
        DesktopWindow::I().exitHook = [this] { ++exits; };
        updater().resetForTesting();
    }
    void TearDown() override {
        // The updater is reset while the fake clock is still installed, since the timers it gives
        // up were made on that clock.
        updater().resetForTesting();
        DesktopWindow::I().resetForTesting();
        DesktopWindow::I().exitHook = {};
        DesktopUpdater::setDownloadDirForTesting(QString());
        qunsetenv("ZELTO_UPDATE_BASE");
        qunsetenv("ZELTO_UPDATE_PUBKEY");
        appVersion = savedVersion;
        appBuild = savedBuild;
        platform::Preferences::useFile(QString());
        framework::Clock::install(nullptr);
        test::LanguageRestoringTest::TearDown();
    }

    static DesktopUpdater &updater() { return DesktopUpdater::I(); }
    std::chrono::milliseconds delay() const { return std::chrono::milliseconds(GetParam()); }
    // Every manifest names its own installer address, so each check gets the
    // installer answer scripted with it.
    QString installerPath() const { return QStringLiteral("/files/%1/ZELTO-Setup.exe").arg(served); }
    // Another host with the same port and path gives an address that differs in the host name
    // alone.
    QString installerUrl(const char *host = "127.0.0.1") const {
        QUrl url = server.baseUrl().resolved(QUrl(installerPath().mid(1)));
        url.setHost(QString::fromLatin1(host));
        return url.toString();
    }

    // The manifest offering `version` build 60, with the installer's digest
    // and signature (either may be replaced).
    void serve(const QString &version, std::optional<QString> sha256 = std::nullopt,
               std::optional<QString> signature = std::nullopt, std::optional<QString> url = std::nullopt,
               std::optional<FakeResponse> file = std::nullopt) {
        // Raised first, because installerPath() and installerUrl() read it: the address in the
        // manifest and the scripted answer then carry the same number.
        ++served;
        // The manifest carries the digest in upper case while the updater's own record is in lower
        // case, so each successful check also shows that case does not matter.
        const QString digest = QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex());
        // The macos entry must be passed over: the updater takes the windows-x86_64 one. The build
        // is sent as text, although the stored record holds it as a number.
        Json manifest{{"version", utf8(version)},
                      {"build", "60"},
                      {"notes", {{"en", "Faster lists."}, {"pt", "Listas mais rápidas."}}},
                      {"platforms",
                       {{"macos", {{"url", "https://elsewhere.example/x.dmg"}}},
                        {"windows-x86_64",
                         {{"url", utf8(url.value_or(installerUrl()))},
                          {"sha256", utf8(sha256.value_or(digest.toUpper()))},
                          {"signature", utf8(signature.value_or(signer.sign(installer, QStringLiteral("demo"))))}}}}}};
        FakeResponse answer = FakeResponse::json(manifest);
        answer.delay = delay();
        server.on(QStringLiteral("GET"), QStringLiteral("/desktop/latest.json"), answer);
        FakeResponse bytes = file.value_or(FakeResponse::text(installer, 200, "application/octet-stream"));
        bytes.delay = delay();
        server.on(QStringLiteral("GET"), installerPath(), bytes);
    }

    // Runs one check to its end, letting each request's delay pass on the clock.
    void check(bool manual) {
        // Detached and not awaited, because a delayed answer arrives only when the clock is moved
        // while the check is running.
        framework::detach(updater().check(manual));
        waitForChecks();
    }
    void waitForChecks() {
        // Counts from the requests already recorded, since one test may run several checks on the
        // same server.
        std::size_t seen = server.requests().size();
        ASSERT_TRUE(pumpUntil([&] {
            // The clock moves once for each new request and not on each pass of the loop, so the
            // time a check takes is known: with 5000 ms, manifest and installer together move it
            // by 10 s.
            if (server.requests().size() > seen) {
                seen = server.requests().size();
                if (delay().count() > 0) clock.advance(delay());
            }
            return !updater().checking();
        }));
    }
    // An automatic check 200 s after start that leaves 1.4.1 ready; its installer's path.
    QString readyInstaller() {
        // Puts the check well past the time after start in which a found update installs at once,
        // so this one stays ready.
        clock.advance(std::chrono::seconds(200));
        serve(QStringLiteral("1.4.1"));
        check(false);
        EXPECT_EQ(asStr(json_fields::at(stateJson(), "state")), "ready");
        return asStr(json_fields::at(stateJson(), "path"));
    }
    std::optional<Json> state() const { return DesktopUpdater::I().state().value(); }
    Json stateJson() const { return state().value_or(Json()); }
    // Lists all files in the folder, so a partial download left behind shows up as well.
    QStringList downloads() const {
        return QDir(dir.filePath(QStringLiteral("zelto-update"))).entryList(QDir::Files | QDir::NoDotAndDotDot);
    }
    QStringList paths() const {
        QStringList out;
        for (const auto &r : server.requests()) out << r.path;
        return out;
    }

    QTemporaryDir dir;
    testing_support::FakeServer server;
    framework::FakeClock clock;
    MinisignSigner signer;
    const QByteArray installer = QByteArrayLiteral("MZ\x90\x00 demo installer");
    QString savedVersion, savedBuild;
    int exits = 0;
    int served = 0;
};

TEST_P(DesktopUpdaterCheck, NewerOfferIsDownloadedVerifiedAndWaitsAsReady) {
    RecordingInstaller fake;
    clock.advance(std::chrono::seconds(181));  // found 181 s after start: it waits
    serve(QStringLiteral("1.4.1"));
    check(false);

    const QString path = QDir(dir.filePath(QStringLiteral("zelto-update"))).filePath(QStringLiteral("ZELTO-Setup-1.4.1-60.exe"));
    // Ends the test here if no state was set; the next line would otherwise read an empty
    // optional.
    ASSERT_TRUE(state());
    // The extra parentheses are needed because the macro would split its arguments at the commas
    // between the braces. The notes are the English ones, as the fixture sets that language.
    EXPECT_EQ(*state(), (Json{{"state", "ready"}, {"version", "1.4.1"}, {"notes", "Faster lists."}, {"path", utf8(path)}}));
    EXPECT_EQ(downloads(), QStringList{QStringLiteral("ZELTO-Setup-1.4.1-60.exe")});
    EXPECT_EQ(paths(), (QStringList{QStringLiteral("/desktop/latest.json"), installerPath()}));
    const auto &manifestRequest = server.requests().front();
    EXPECT_EQ(manifestRequest.header("Cache-Control"), "no-cache");
    EXPECT_TRUE(manifestRequest.header("User-Agent").startsWith("OrvaneMessenger/1.4.0"));
    // No account data goes to the update server.
    EXPECT_FALSE(manifestRequest.hasHeader("Authorization"));
    // The record is compared as text, so the order of its keys counts too. Its digest is the
    // lower-case form of the one in the manifest.
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("desktop_update_ready")).value_or(QString()),
              QStringLiteral("{\"version\":\"1.4.1\",\"build\":60,\"path\":\"%1\",\"sha256\":\"%2\"}")
                  .arg(path, QString::fromLatin1(QCryptographicHash::hash(installer, QCryptographicHash::Sha256).toHex())));
    EXPECT_TRUE(fake.started.isEmpty());
    EXPECT_EQ(DesktopUpdater::bannerText(*state()), "ZELTO 1.4.1 is ready — restart to update");

    // Accepting it starts the installer and quits 400 ms later.
    updater().installNow();
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "installing");
    EXPECT_EQ(asStr(json_fields::at(*state(), "version")), "1.4.1");
    ASSERT_TRUE(pumpUntil([&] { return !fake.started.isEmpty(); }));
    EXPECT_EQ(fake.started, (QList<QStringList>{{path, "/P", "/R", "/UPDATE"}}));
    // The two steps enclose the delay: nothing at 399 ms, the exit at 400 ms. Quitting in the same
    // moment would leave the installer no time to start.
    clock.advance(std::chrono::milliseconds(399));
    EXPECT_EQ(exits, 0);
    clock.advance(std::chrono::milliseconds(1));
    EXPECT_EQ(exits, 1);
}

TEST_P(DesktopUpdaterCheck, FoundSoonAfterStartOrWhileHiddenItInstallsAtOnce) {
    RecordingInstaller fake;
    serve(QStringLiteral("1.5.0"));
    // The check itself moves the clock by two delays, so it ends at 179 s in both runs: with 5 s
    // delays it starts at 169 s and adds 10 s. The test before this one has 181 s, so the limit
    // lies between them.
    clock.advance(std::chrono::seconds(179) - 2 * delay());
    check(false);
    ASSERT_TRUE(pumpUntil([&] { return fake.started.size() == 1; }));
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "installing");

    // Later, a ready update installs when the window goes into the tray.
    updater().resetForTesting();
    fake.started.clear();
    // An offer of the installed version lets the first timed check pass without a find; the newer
    // one is served after the early time is over.
    serve(QStringLiteral("1.4.0"));
    updater().start();
    clock.advance(std::chrono::seconds(20));
    waitForChecks();
    // With the 20 s before it this makes at least 181 s, so the next find waits as ready instead
    // of installing.
    clock.advance(std::chrono::seconds(161));
    serve(QStringLiteral("1.5.0"));
    check(false);
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "ready");
    EXPECT_TRUE(fake.started.isEmpty());
    // Going into the tray is the trigger: the state is already installing when set() returns.
    DesktopWindow::I().hidden().set(true);
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "installing");
    EXPECT_TRUE(pumpUntil([&] { return fake.started.size() == 1; }));

    // Found while already hidden: at once.
    updater().resetForTesting();
    fake.started.clear();
    // Late enough that the early start cannot be the reason. The window is still hidden from the
    // part before, and that alone makes the update install.
    clock.advance(std::chrono::seconds(200));
    serve(QStringLiteral("1.5.0"));
    check(false);
    EXPECT_TRUE(pumpUntil([&] { return fake.started.size() == 1; }));
    DesktopWindow::I().hidden().set(false);
}

// Installing ends the program: during a call a ready update waits, and the
// next hide to the tray after the call installs it.
TEST_P(DesktopUpdaterCheck, DuringACallAReadyUpdateDoesNotInstallByItself) {
    RecordingInstaller fake;
    bool inCall = true;
    // Captures the flag by reference, so the change further down reaches the updater without
    // setting the hook again.
    updater().mayInstallBySelf = [&inCall] { return !inCall; };
    serve(QStringLiteral("1.5.0"));
    updater().start();
    clock.advance(DesktopUpdater::kFirstCheckDelay);  // found soon after start
    waitForChecks();
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "ready");
    DesktopWindow::I().hidden().set(true);
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "ready");
    // Back to visible, so that the later hide is a change again and can act as a trigger.
    DesktopWindow::I().hidden().set(false);
    testing_support::pumpEvents();
    EXPECT_TRUE(fake.started.isEmpty());

    // The end of the call starts nothing by itself; the hide on the next line does.
    inCall = false;
    DesktopWindow::I().hidden().set(true);
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "installing");
    EXPECT_TRUE(pumpUntil([&] { return fake.started.size() == 1; }));
    DesktopWindow::I().hidden().set(false);
}

TEST_P(DesktopUpdaterCheck, SameOrOlderVersionIsUpToDateOnlyWhenAskedFor) {
    for (const char *version : {"1.4.0", "1.3.9", ""}) {
        server.clearRequests();
        serve(QString::fromLatin1(version));
        // A made-up ready state: the automatic check has to clear it when the server offers
        // nothing newer. With an empty state, a check that did nothing would pass too.
        updater().state().set(Json{{"state", "ready"}, {"version", "9"}});
        check(false);
        EXPECT_FALSE(state()) << version;
        check(true);
        EXPECT_EQ(stateJson(), (Json{{"state", "uptodate"}, {"version", "1.4.0"}})) << version;
        // One manifest request for each of the two checks and none for an installer.
        EXPECT_EQ(paths(), QStringList(2, QStringLiteral("/desktop/latest.json"))) << version;
    }
    // Newer, but without a Windows installer: up to date as well.
    server.clearRequests();
    // The null string is a value inside the optional, so the manifest gets an empty address;
    // std::nullopt would put the default one there.
    serve(QStringLiteral("2.0.0"), std::nullopt, std::nullopt, QString());
    check(true);
    EXPECT_EQ(stateJson(), (Json{{"state", "uptodate"}, {"version", "1.4.0"}}));
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_P(DesktopUpdaterCheck, FailedChecksDeleteTheDownloadAndShowOnlyWhenManual) {
    RecordingInstaller fake;
    const MinisignSigner stranger;
    struct Case {
        const char *what;
        std::optional<QString> sha256, signature, url;
        const char *message;
        int requests;
    };
    // Two requests mean that the installer was fetched and then rejected; the refused host shows
    // one, because the address is checked before the download. An empty digest counts as a
    // mismatch and does not skip the check. "localhost" reaches the same machine but is another
    // name than the one configured.
    const Case cases[] = {
        {"bad digest", QString(64, QLatin1Char('0')), std::nullopt, std::nullopt, "SHA-256 não confere", 2},
        {"empty digest", QString(), std::nullopt, std::nullopt, "SHA-256 não confere", 2},
        {"bad signature", std::nullopt, signer.sign("other bytes", QStringLiteral("demo")), std::nullopt,
         "assinatura do arquivo INVÁLIDA", 2},
        {"another key", std::nullopt, stranger.sign(installer, QStringLiteral("demo")), std::nullopt,
         "assinatura de OUTRA chave", 2},
        {"another host", std::nullopt, std::nullopt, installerUrl("localhost"),
         "URL de atualização fora do domínio permitido", 1},
    };
    for (const Case &c : cases) {
        for (const bool manual : {false, true}) {
            server.clearRequests();
            // Starts each turn without a state, so that the error of a manual turn cannot show up
            // in the automatic one after it.
            updater().state().set(std::nullopt);
            serve(QStringLiteral("1.4.1"), c.sha256, c.signature, c.url);
            check(manual);
            // An automatic check fails silently; only a user who asked for the check gets to see
            // the message.
            if (manual)
                EXPECT_EQ(stateJson(), (Json{{"state", "error"}, {"message", c.message}})) << c.what;
            else
                EXPECT_FALSE(state()) << c.what;
            EXPECT_TRUE(downloads().isEmpty()) << c.what << ": " << downloads().join(u' ').toStdString();
            EXPECT_EQ(server.requests().size(), std::size_t(c.requests)) << c.what;
        }
    }
    EXPECT_TRUE(fake.started.isEmpty());

    // A server error and an installer that is not there.
    server.clearRequests();
    server.on(QStringLiteral("GET"), QStringLiteral("/desktop/latest.json"), FakeResponse::text("down", 503));
    check(true);
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "error");
    // The manifest is good here and the installer's address answers 404, so the failure comes in
    // the middle of the check.
    serve(QStringLiteral("1.4.1"), std::nullopt, std::nullopt, std::nullopt, FakeResponse::text("gone", 404));
    check(true);
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "error");
    EXPECT_TRUE(downloads().isEmpty());
}

// A later check of the same offer that fails its checks leaves the verified
// installer where the ready state points.
TEST_P(DesktopUpdaterCheck, AFailedLaterCheckKeepsTheReadyInstaller) {
    clock.advance(std::chrono::seconds(200));
    serve(QStringLiteral("1.4.1"));
    check(false);
    ASSERT_EQ(asStr(json_fields::at(stateJson(), "state")), "ready");
    // Kept whole, so that the comparison below also notices a changed path or changed notes.
    const Json ready = stateJson();
    // Same version and build, hence the same file name as the ready installer, but with a digest
    // that cannot match.
    serve(QStringLiteral("1.4.1"), QString(64, QLatin1Char('a')));
    check(false);
    EXPECT_EQ(stateJson(), ready);
    EXPECT_EQ(downloads(), QStringList{QStringLiteral("ZELTO-Setup-1.4.1-60.exe")});
    QFile file(asStr(json_fields::at(ready, "path")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The bytes are compared as well as the name: a download written straight over the final file
    // would already have damaged it before its digest was known.
    EXPECT_EQ(file.readAll(), installer);
}

TEST_P(DesktopUpdaterCheck, ACheckAskedForWhileOneRunsChangesNothing) {
    serve(QStringLiteral("1.4.0"));
    framework::detach(updater().check(false));
    // checking() is true as soon as the call returns, before any event has run, so the next call
    // cannot slip in.
    ASSERT_TRUE(updater().checking());
    framework::detach(updater().check(true));  // dropped
    waitForChecks();
    // Had the second check been taken, the state would be uptodate, because a manual check reports
    // it.
    EXPECT_FALSE(state());
    EXPECT_EQ(server.requests().size(), 1u);
}

TEST_P(DesktopUpdaterCheck, ChecksTwentySecondsAfterStartThenEveryFourHours) {
    serve(QStringLiteral("1.4.0"));
    updater().start();
    clock.advance(std::chrono::milliseconds(19999));
    testing_support::pumpEvents();
    EXPECT_TRUE(server.requests().empty());
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(updater().checking());
    waitForChecks();
    EXPECT_EQ(server.requests().size(), 1u);

    // The clock stands at 20,000 ms plus one delay here, so this step leads to one millisecond
    // before a full interval since start(). The periodic timer counts from start() and not from
    // the end of the first check.
    clock.advance(DesktopUpdater::kCheckInterval - std::chrono::milliseconds(20001) - delay());
    testing_support::pumpEvents();
    EXPECT_EQ(server.requests().size(), 1u);
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(updater().checking());
    waitForChecks();
    EXPECT_EQ(server.requests().size(), 2u);
    // A second start keeps the one periodic timer.
    updater().start();
    clock.advance(std::chrono::seconds(20));
    waitForChecks();
    clock.advance(DesktopUpdater::kCheckInterval - std::chrono::seconds(20) - delay());
    waitForChecks();
    // Two requests from before, one from the early check that the repeated start() makes after 20
    // s, and one from the periodic timer. A second periodic timer would add to them.
    EXPECT_EQ(server.requests().size(), 4u);
}

// This system runs no Windows installer: a ready update says so when accepted
// and never tries by itself.
TEST_P(DesktopUpdaterCheck, WithoutAnInstallerTheReadyUpdateStaysAndAcceptingItReportsWhy) {
    serve(QStringLiteral("1.4.1"));
    updater().start();
    // No time has passed since the start, which would make an available installer run at once. The
    // update stays ready because this test registers none.
    check(false);
    ASSERT_EQ(asStr(json_fields::at(*state(), "state")), "ready");
    DesktopWindow::I().hidden().set(true);
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "ready");
    DesktopWindow::I().hidden().set(false);
    updater().installNow();
    // The failure arrives through the event loop, after the state has been installing.
    ASSERT_TRUE(pumpUntil([&] { return asStr(json_fields::at(*state(), "state")) == u"error"; }));
    EXPECT_EQ(asStr(json_fields::at(*state(), "message")), "instalar atualizações não está disponível neste sistema");
    EXPECT_EQ(asStr(json_fields::at(*state(), "version")), "1.4.1");
    // The error keeps version and path of the update, but it gives no banner text.
    EXPECT_FALSE(asStr(json_fields::at(*state(), "path")).isEmpty());
    EXPECT_TRUE(DesktopUpdater::bannerText(*state()).isEmpty());
    // Longer than the 400 ms after which a started installer ends the program, so a wrongly
    // scheduled exit would show.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(exits, 0);
    // A ready state whose file is gone does nothing.
    updater().state().set(Json{{"state", "ready"}, {"version", "1.4.1"}, {"path", utf8(dir.filePath("none.exe"))}});
    // The file is looked for before the state changes, so the state does not even pass through
    // installing.
    updater().installNow();
    EXPECT_EQ(asStr(json_fields::at(*state(), "state")), "ready");
}

// Quitting is not going into the tray: the windows that Qt's quit closes on
// the way out start no installer, and the update stays ready for later.
TEST_P(DesktopUpdaterCheck, QuittingStartsNoReadyInstaller) {
    RecordingInstaller fake;
    ASSERT_FALSE(readyInstaller().isEmpty());
    // After start() a hide to the tray would install the ready update, as tested above, so its
    // staying ready is due to the quitting.
    updater().start();
    QWidget window;
    DesktopWindow::I().attach(&window);
    window.show();
    // Takes the place of the fixture's hook and keeps its count, but also closes the window in the
    // way Qt does during a quit.
    DesktopWindow::I().exitHook = [this, &window] {
        ++exits;
        window.close();
    };
    DesktopWindow::I().quit();
    testing_support::pumpEvents();
    EXPECT_EQ(exits, 1);
    EXPECT_FALSE(DesktopWindow::I().hidden().value());
    EXPECT_EQ(asStr(json_fields::at(stateJson(), "state")), "ready");
    EXPECT_TRUE(fake.started.isEmpty());
    // The window is a local variable, so it is detached before it is destroyed.
    DesktopWindow::I().attach(nullptr);
}

// The installer is started only while it is the very file that passed its
// checks: one changed since then is deleted, one never verified here is
// left alone and not started.
TEST_P(DesktopUpdaterCheck, AnInstallerChangedAfterItsChecksIsDeletedNotStarted) {
    RecordingInstaller fake;
    const QString path = readyInstaller();
    ASSERT_FALSE(path.isEmpty());
    {
        // The block closes the file, so the new content is on the disk before the updater reads
        // it.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("MZ something else");
    }
    updater().installNow();
    // The digest is taken again right before the start, which needs the event loop; the state
    // turns into error when it differs from the verified one.
    ASSERT_TRUE(pumpUntil([&] { return asStr(json_fields::at(stateJson(), "state")) == u"error"; }));
    EXPECT_EQ(asStr(json_fields::at(stateJson(), "message")), "o instalador mudou depois de verificado");
    EXPECT_TRUE(fake.started.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(path));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(exits, 0);

    // A ready state naming a file this run never verified.
    const QString other = dir.filePath(QStringLiteral("other.exe"));
    {
        // It holds the very bytes that the server offers, so a comparison of content would pass;
        // it is refused because this run did not verify this path.
        QFile file(other);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(installer);
    }
    updater().state().set(Json{{"state", "ready"}, {"version", "1.4.1"}, {"path", utf8(other)}});
    updater().installNow();
    ASSERT_TRUE(pumpUntil([&] { return asStr(json_fields::at(stateJson(), "state")) == u"error"; }));
    EXPECT_TRUE(fake.started.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(other));
}

// The installer is downloaded into the user's own cache, never into a fixed
// name of the shared temporary directory that another local user could have
// made first; every folder on the way is the user's alone, whatever the mask.
TEST_P(DesktopUpdaterCheck, InstallersAreDownloadedIntoAPrivateFolderOfTheUsersCache) {
    const QString home = dir.filePath(QStringLiteral("home"));
    platform::AppPaths::setRoot(home);
    // Drops the fixture's folder, so that the updater chooses its real one, which now lies below
    // the root set above.
    DesktopUpdater::setDownloadDirForTesting(QString());
    // This usual mask leaves new folders readable for everyone, so the private permissions have to
    // be set explicitly. The mask belongs to the whole process.
    const mode_t mask = ::umask(022);
    // A guard, because a failing ASSERT returns from the test early and would leave mask and root
    // changed for the tests after it.
    const auto restore = qScopeGuard([mask] {
        ::umask(mask);
        platform::AppPaths::setRoot(QString());
    });
    RecordingInstaller fake;
    clock.advance(std::chrono::seconds(181));
    serve(QStringLiteral("1.4.1"));
    check(false);

    ASSERT_EQ(asStr(json_fields::at(stateJson(), "state")), "ready");
    const QString path = asStr(json_fields::at(stateJson(), "path"));
    EXPECT_TRUE(path.startsWith(home + u'/')) << path.toStdString();
    EXPECT_FALSE(path.startsWith(QDir(QDir::tempPath()).filePath(QStringLiteral("zelto-update")))) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).dir().dirName(), "zelto-update");
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                           QFile::WriteOther | QFile::ExeOther;
    // Walks up from the installer's folder to the root folder itself and stops at its parent,
    // which no longer begins with that path.
    for (QString folder = QFileInfo(path).path(); folder.startsWith(home); folder = QFileInfo(folder).path())
        EXPECT_EQ(QFileInfo(folder).permissions() & kOthers, QFile::Permissions()) << folder.toStdString();
}

// The manifest is not signed: whatever its version holds, the download and
// the installer stay inside the download folder under the installer's name.
TEST_P(DesktopUpdaterCheck, VersionsWithPathCharactersStayInsideTheDownloadFolder) {
    RecordingInstaller fake;
    clock.advance(std::chrono::seconds(200));
    const QString folder = dir.filePath(QStringLiteral("zelto-update"));
    struct Case {
        const char *version, *fileName;
    };
    // The separators go and the other characters stay: "9/../../evil" becomes 9....evil, where the
    // dots are just part of a name. An absolute path loses its leading slash and so stays relative
    // to the folder.
    const Case cases[] = {
        {"9/../../evil", "ZELTO-Setup-9....evil-60.exe"},
        {"2.0\\..\\..\\x", "ZELTO-Setup-2.0....x-60.exe"},
        {"/tmp/9.0", "ZELTO-Setup-tmp9.0-60.exe"},
    };
    for (const Case &c : cases) {
        // Cleared so that the ready state checked below must come from this turn's offer.
        updater().state().set(std::nullopt);
        serve(QString::fromLatin1(c.version));
        check(false);
        ASSERT_EQ(asStr(json_fields::at(stateJson(), "state")), "ready") << c.version;
        const QFileInfo path(asStr(json_fields::at(stateJson(), "path")));
        EXPECT_EQ(path.fileName(), QString::fromLatin1(c.fileName)) << c.version;
        EXPECT_EQ(path.absolutePath(), QFileInfo(folder).absoluteFilePath()) << c.version;
        EXPECT_TRUE(path.isFile()) << c.version;
    }
    // Nothing was written beside the folder.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("prefs.ini"), QStringLiteral("zelto-update")}));
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/tmp/9.0")));
    EXPECT_TRUE(fake.started.isEmpty());
}

// The program is killed with an update ready. Nothing reads the stored
// record back: after the restart nothing is ready and nothing starts, and the
// next check replaces what the killed run left (a half download under the
// ".part" name) only once the new download passed its checks.
TEST_P(DesktopUpdaterCheck, AfterAKillTheStoredReadyRecordStartsNothingAndLeftoversAreReplacedOnlyWhenVerified) {
    RecordingInstaller fake;
    const QString path = readyInstaller();
    ASSERT_FALSE(path.isEmpty());
    const QString stored =
        platform::Preferences::I().getString(QStringLiteral("desktop_update_ready")).value_or(QString());
    ASSERT_FALSE(stored.isEmpty());

    // Killed in the middle of the next download: no cleanup ran.
    {
        // The name is that of the ready installer with ".part" added, which is where the updater
        // writes while it downloads.
        QFile part(path + QStringLiteral(".part"));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("MZ\x90 half");
    }
    // Restart: a new process with the same preferences file and folder.
    platform::Preferences::useFile(QString());
    platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    updater().resetForTesting();
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("desktop_update_ready")).value_or(QString()), stored);
    EXPECT_FALSE(state());
    // The state is empty after the restart, so there is nothing to accept, although record and
    // installer are both still on the disk.
    updater().installNow();
    updater().start();
    DesktopWindow::I().hidden().set(true);
    DesktopWindow::I().hidden().set(false);
    testing_support::pumpEvents();
    EXPECT_FALSE(state());
    EXPECT_TRUE(fake.started.isEmpty());
    updater().resetForTesting();  // its timers stay out of the checks below

    // A check whose download fails its digest leaves the earlier installer untouched.
    serve(QStringLiteral("1.4.1"), QString(64, QLatin1Char('b')));
    check(true);
    EXPECT_EQ(stateJson(), (Json{{"state", "error"}, {"message", "SHA-256 não confere"}}));
    // The listing also shows that the half download is gone: the failed check used the same
    // partial name and cleaned it up.
    EXPECT_EQ(downloads(), QStringList{QStringLiteral("ZELTO-Setup-1.4.1-60.exe")});
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), installer);
    }
    // A verified one takes its place and is ready again.
    serve(QStringLiteral("1.4.1"));
    // The updater was reset, so the clock moves past the early time again; otherwise this find
    // would install at once and not stay ready.
    clock.advance(std::chrono::seconds(200));
    check(false);
    EXPECT_EQ(asStr(json_fields::at(stateJson(), "state")), "ready");
    EXPECT_EQ(asStr(json_fields::at(stateJson(), "path")), path);
    EXPECT_EQ(downloads(), QStringList{QStringLiteral("ZELTO-Setup-1.4.1-60.exe")});
    // Same version, build, path and digest, so the new record equals the old one to the letter.
    EXPECT_EQ(platform::Preferences::I().getString(QStringLiteral("desktop_update_ready")).value_or(QString()), stored);
    EXPECT_TRUE(fake.started.isEmpty());
}

// With 0 the answers come without moving the clock; with 5000 each answer waits until the test
// advances it, so states between the requests last long enough to go wrong.
INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, DesktopUpdaterCheck, ::testing::Values(0, 5000));

} // namespace
} // namespace zelto
