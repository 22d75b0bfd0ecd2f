/*
 * Drives Nav's two ways of handing something to the system, a link and a local file, against a
 * launcher that records its calls as text and can be told to refuse, throw or answer late. The
 * tests run the call, then compare launcher.calls or the toast with what is expected. A link that
 * fails is told to the user by a toast, while a file that fails is told to the caller by a false
 * result. Time is a fake clock, so waiting happens only when a test advances it.
 */
#include "zelto/core/nav.h"

#include "zelto/l10n/tests/language_fixture.h"

#include "platform/launcher.h"
#include "testing/fake_launcher.h"
#include "testing/fixtures.h"

#include "framework/toast_host.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace zelto::test {
namespace {

using testing_support::FakeLauncher;

class NavTest : public LanguageRestoringTest {
protected:
    void SetUp() override {
        LanguageRestoringTest::SetUp();
        // The toasts are compared as English text, so the language must be fixed before a test
        // runs.
        AppLang::code().set(QStringLiteral("en"));
        framework::Clock::install(&clock);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override {
        // The installed clock is a member of this fixture, so it is taken out before the fixture
        // and its clock are destroyed.
        framework::Clock::install(nullptr);
        LanguageRestoringTest::TearDown();
    }
    // Creates the file for real, since content and permissions matter to the decision as well as
    // the name. The default content is plain text without a "#!" start, and `executable` adds the
    // owner's execute bit to whatever permissions the file got.
    QString file(const QString &name, const QByteArray &content = "data", bool executable = false) {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
        return path;
    }
    // An empty string stands for "no toast", so comparing with QString() checks that nothing is
    // shown.
    QString shownToast() const { return host.isShowing() ? host.currentText() : QString(); }

    framework::FakeClock clock;
    FakeLauncher launcher;
    QWidget window;
    // Built on the window's address, so it must stay declared after `window`; it is then also
    // destroyed before it.
    framework::ToastHost host{&window};
    QTemporaryDir dir;
};

// Only the four schemes reach the system, whatever their letter case; other
// schemes and texts that are no address do nothing and say nothing.
TEST_F(NavTest, OpenExternalHandsOnlyItsFourSchemes) {
    const std::pair<const char *, const char *> cases[] = {
        {"  https://example.test/a?b=1  ", "open https://example.test/a?b=1"},
        {"HTTP://Example.test/", "open http://example.test/"},
        {"mailto:aiko@zelto.test", "open mailto:aiko@zelto.test"},
        {"TEL:+81312345678", "open tel:+81312345678"},
        {"ftp://files.example.test/x", nullptr},
        {"javascript:alert(1)", nullptr},
        {"file:///etc/passwd", nullptr},
        {"http://[::1", nullptr},
        {"", nullptr},
        {"just words", nullptr},
    };
    for (const auto &[address, call] : cases) {
        SCOPED_TRACE(address);
        launcher.calls.clear();
        testing_support::await(Nav::openExternal(QString::fromLatin1(address)));
        // Comparing the whole list also catches a second launch, and with a null `call` it demands
        // that nothing was launched.
        EXPECT_EQ(launcher.calls, call ? QStringList{QString::fromLatin1(call)} : QStringList{});
        EXPECT_EQ(shownToast(), QString());
    }
}

TEST_F(NavTest, OpenExternalSaysSoWhenTheSystemRefusesOrFails) {
    for (const auto answer : {FakeLauncher::Answer::Refusal, FakeLauncher::Answer::Throw}) {
        // Both rounds expect the same text, so the first round's toast is hidden; left showing, it
        // would let the second round pass without a toast of its own.
        host.hideCurrent();
        launcher.next = answer;
        testing_support::await(Nav::openExternal(QStringLiteral("https://example.test")));
        EXPECT_EQ(shownToast(), QStringLiteral("Could not open the link."));
    }
}

// The launch is awaited: with a launcher that answers later, the toast comes
// only with its refusal.
TEST_F(NavTest, OpenExternalWaitsForTheLauncher) {
    launcher.delay = std::chrono::seconds(2);
    launcher.next = FakeLauncher::Answer::Refusal;
    auto running = testing_support::start(Nav::openExternal(QStringLiteral("https://example.test")));
    // Lets the task run up to its wait without moving the clock, so the launch is under way but
    // unanswered when the next two checks are made.
    testing_support::pumpEvents();
    EXPECT_FALSE(running.done());
    EXPECT_EQ(shownToast(), QString());
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return running.done(); }));
    EXPECT_EQ(shownToast(), QStringLiteral("Could not open the link."));
}

// A received program, script or shortcut would run if handed to the
// system's opener: it is shown in its folder instead. Documents open.
TEST_F(NavTest, OpenLocalFileOpensDocumentsAndShowsProgramsInTheirFolder) {
    struct Case {
        QString path;
        bool opens;
    };
    // The last extension is not the whole test: "tool.exe." ends in a bare dot, "script" has no
    // extension but starts with "#!", and "plain-but-executable.txt" differs from "notes.txt" only
    // by its name and its execute bit.
    const Case cases[] = {
        {file("report.pdf"), true},
        {file("photo.JPG"), true},
        {file("notes.txt"), true},
        {file("setup.exe"), false},
        {file("invoice.pdf.exe"), false},
        {file("tool.exe."), false},
        {file("Install.MSI"), false},
        {file("run.bat"), false},
        {file("deploy.ps1"), false},
        {file("macro.vbs"), false},
        {file("launch.sh"), false},
        {file("start.desktop", "[Desktop Entry]\nExec=rm -rf ~\n"), false},
        {file("shortcut.lnk"), false},
        {file("script", "#!/bin/sh\necho hi\n"), false},
        {file("plain-but-executable.txt", "data", true), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        launcher.calls.clear();
        EXPECT_TRUE(testing_support::await(Nav::openLocalFileDesktop(c.path)));
        // The two calls are recorded in different forms: a document as a fully encoded file URL, a
        // folder request as the plain path of the file itself.
        const QString expected = c.opens ? QStringLiteral("open ") + QUrl::fromLocalFile(c.path).toString(QUrl::FullyEncoded)
                                         : QStringLiteral("folder ") + c.path;
        EXPECT_EQ(launcher.calls, QStringList{expected});
    }
}

TEST_F(NavTest, OpenLocalFileReportsRefusalAndFailureAsFalse) {
    const QString doc = file("a.pdf");
    launcher.next = FakeLauncher::Answer::Refusal;
    EXPECT_FALSE(testing_support::await(Nav::openLocalFileDesktop(doc)));
    launcher.next = FakeLauncher::Answer::Throw;
    EXPECT_FALSE(testing_support::await(Nav::openLocalFileDesktop(doc)));
    // The Throw answer set above still applies, so this covers a failure on the folder route as
    // well.
    EXPECT_FALSE(testing_support::await(Nav::openLocalFileDesktop(file("b.exe"))));
    // Forgets the calls made above, so the empty list below proves that a blank path is turned
    // down before the launcher is asked.
    launcher.calls.clear();
    EXPECT_FALSE(testing_support::await(Nav::openLocalFileDesktop(QStringLiteral("  "))));
    EXPECT_TRUE(launcher.calls.isEmpty());
    EXPECT_EQ(shownToast(), QString());  // the caller reports it, not a toast
}

} // namespace
} // namespace zelto::test
