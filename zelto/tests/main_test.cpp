#include "zelto/main.h"

#include "framework/app_host.h"
#include "framework/clock.h"
#include "framework/guarded_build.h"
#include "framework/task.h"
#include "platform/connectivity.h"
#include "platform/package_info.h"
#include "platform/preferences.h"
#include "platform/secure_store.h"
#include "testing/fixtures.h"
#include "zelto/app.h"
#include "zelto/core/config.h"
#include "zelto/core/error_report.h"
#include "zelto/core/media_auto_download.h"
#include "zelto/core/net.h"
#include "zelto/core/session.h"
#include "zelto/core/text_scale.h"
#include "zelto/desktop/desktop_updater.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/screens/login/login_screen.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/first_frame_assets.h"
#include "zelto/widgets/icon_font.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QImage>
#include <QLineEdit>
#include <QPixmap>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <stdexcept>

using testing_support::await;

namespace {

const QStringList kOrder{
    "framework_binding", "startup_hooks", "error_report", "whats_new", "system_overlay_style", "package_info",
    "app_lang", "date_formats", "session", "text_scale", "session_listener", "net", "avatar_rings",
    "media_auto_download", "desktop_window", "desktop_updater", "root_view"};

class StartupTest : public ::testing::Test {
protected:
    void SetUp() override {
        platform::Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        auto store = std::make_unique<platform::MemorySecureStore>();
        secure = store.get();
        platform::SecureStore::install(std::move(store));
        zelto::Session::I().resetForTesting();
        framework::AppHost::I().reset();
        zelto::DesktopWindow::I().resetForTesting();
        zelto::MediaAutoDownload::I().resetForTesting();
        zelto::appVersion = QStringLiteral("0");
        zelto::appBuild = QStringLiteral("0");
        zelto::startup::setTrace([this](const QString &name) { trace << name; });
    }
    void TearDown() override {
        zelto::startup::setTrace({});
        zelto::startup::sessionLoading().set(false);
        platform::PackageInfo::setLoader({});
        zelto::ErrorReport::resetForTesting();
        zelto::Net::I().resetForTesting();
        zelto::DesktopWindow::I().resetForTesting();
        zelto::DesktopUpdater::I().resetForTesting();
        zelto::MediaAutoDownload::I().resetForTesting();
        zelto::TextScale::value().set(1.0);
        framework::AppHost::I().reset();
        zelto::Session::I().resetForTesting();
        platform::SecureStore::install(nullptr);
        platform::Preferences::useFile(QString());
        if (fakeClock) framework::Clock::install(nullptr);
    }

    static std::vector<zelto::startup::Step> stepsFailingAt(const QString &name) {
        auto steps = zelto::startup::steps();
        for (auto &step : steps)
            if (step.name == name)
                step.run = [name](const QStringList &) -> QCoro::Task<void> {
                    throw std::runtime_error(name.toStdString() + " failed");
                    co_return;
                };
        return steps;
    }

    QTemporaryDir dir;
    // Installed by the tests that need it, until the end of TearDown.
    std::optional<framework::FakeClock> fakeClock;
    platform::MemorySecureStore *secure = nullptr;
    QStringList trace;
};

TEST_F(StartupTest, RunsEveryStepInOrderAndHandsTheRootViewOver) {
    await(zelto::main({}));
    EXPECT_EQ(trace, kOrder);
    EXPECT_NE(qobject_cast<zelto::ZeltoApp *>(framework::AppHost::I().rootView()), nullptr);

    const platform::PackageInfo info = await(platform::PackageInfo::load());
    EXPECT_EQ(zelto::appVersion, info.version);
    EXPECT_EQ(zelto::appBuild, info.buildNumber);
    EXPECT_NE(zelto::appVersion, QStringLiteral("0"));
}

TEST_F(StartupTest, RestoresTheStoredSessionBeforeTheRootView) {
    await(secure->write(QStringLiteral("auth_token"), QStringLiteral("tok-1")));
    bool signedInAtRootView = false;
    zelto::startup::setTrace([&](const QString &name) {
        if (name == QStringLiteral("root_view")) signedInAtRootView = zelto::Session::I().isLoggedIn();
    });
    await(zelto::main({}));
    EXPECT_TRUE(signedInAtRootView);
    EXPECT_EQ(zelto::Session::I().token(), QStringLiteral("tok-1"));
}

// A keychain that never answers holds neither start-up nor the window: the
// root view is shown at once and waits; at the read's limit it shows the login
// screen with the keychain notice.
TEST_F(StartupTest, AKeychainThatNeverAnswersDoesNotHoldTheWindow) {
    await(secure->write(QStringLiteral("auth_token"), QStringLiteral("tok-1")));
    framework::FakeClock &clock = fakeClock.emplace();
    framework::Clock::install(&clock);
    secure->setDelay(std::chrono::hours(1));
    QWidget window;
    framework::AppHost::I().registerWindow(&window);

    auto startup = testing_support::start(zelto::main({}));
    testing_support::pumpEvents();
    ASSERT_TRUE(startup.done()) << "start-up waited on the keychain";
    EXPECT_EQ(trace, kOrder);
    auto *root = qobject_cast<zelto::ZeltoApp *>(framework::AppHost::I().rootView());
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(root->isVisible());
    EXPECT_EQ(root->homeKey(), QStringLiteral("waiting"));
    EXPECT_EQ(root->findChild<zelto::LoginScreen *>(), nullptr);
    EXPECT_TRUE(framework::AppHost::I().contentPending());
    EXPECT_EQ(secure->pending(), 1);

    clock.advance(zelto::Session::kSecureStoreReadLimit - std::chrono::milliseconds(1));
    testing_support::pumpEvents();
    EXPECT_EQ(root->homeKey(), QStringLiteral("waiting"));
    clock.advance(std::chrono::milliseconds(1));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return root->homeKey() == QStringLiteral("login"); }));
    EXPECT_NE(root->findChild<QWidget *>(QStringLiteral("login-keychain-notice")), nullptr);
    EXPECT_FALSE(framework::AppHost::I().contentPending());
    EXPECT_FALSE(zelto::Session::I().isLoggedIn());
    EXPECT_EQ(secure->pending(), 1);  // the keychain still has not answered
}

TEST_F(StartupTest, UnavailablePackageInfoLeavesZeroAndStartupGoesOn) {
    platform::PackageInfo::setLoader([]() -> QCoro::Task<platform::PackageInfo> {
        throw platform::PackageInfoError("no package information");
        co_return {};
    });
    await(zelto::main({QStringLiteral("--autostart")}));
    EXPECT_EQ(zelto::appVersion, QStringLiteral("0"));
    EXPECT_EQ(zelto::appBuild, QStringLiteral("0"));
    EXPECT_EQ(trace, kOrder);
}

TEST_F(StartupTest, FailingWhatsNewPrimingDoesNotStopStartup) {
    await(zelto::startup::run(stepsFailingAt(QStringLiteral("whats_new")), {}));
    EXPECT_EQ(trace, kOrder);
    EXPECT_NE(framework::AppHost::I().rootView(), nullptr);
}

// Other failures are not caught: start-up ends there and the error reaches its caller.
TEST_F(StartupTest, FailureOfAnotherAwaitedStepEndsStartup) {
    EXPECT_THROW(await(zelto::startup::run(stepsFailingAt(QStringLiteral("app_lang")), {})), std::runtime_error);
    EXPECT_EQ(trace, kOrder.mid(0, kOrder.indexOf(QStringLiteral("app_lang")) + 1));
    EXPECT_EQ(framework::AppHost::I().rootView(), nullptr);
}

TEST_F(StartupTest, TextSizeLoadsAtStartAndFollowsTheSession) {
    auto &prefs = platform::Preferences::I();
    prefs.setDouble(QStringLiteral("text_scale"), 1.15);
    prefs.setDouble(QStringLiteral("text_scale_u7"), 1.3);
    await(zelto::main({}));
    EXPECT_EQ(zelto::TextScale::value().value(), 1.15);  // signed out: the installation's size

    zelto::ChatUser user;
    user.id = 7;
    await(zelto::Session::I().login(QStringLiteral("tok-7"), user));
    EXPECT_TRUE(testing_support::pumpUntil([] { return zelto::TextScale::value().value() == 1.3; }));
    await(zelto::Session::I().logout());
    EXPECT_TRUE(testing_support::pumpUntil([] { return zelto::TextScale::value().value() == 1.15; }));
}

TEST_F(StartupTest, ErrorsAfterStartupReachTheReporter) {
    await(zelto::main({}));
    // A failed view build now shows the friendly error view.
    framework::GuardedBuild part([]() -> std::unique_ptr<QWidget> { throw std::runtime_error("no view"); },
                                 QStringLiteral("test"));
    EXPECT_EQ(part.current()->objectName(), QStringLiteral("friendly-error-view"));
    EXPECT_TRUE(zelto::Net::I().online().value());
}

TEST_F(StartupTest, RootViewGoesIntoTheRegisteredWindow) {
    QWidget window;
    framework::AppHost::I().registerWindow(&window);
    ASSERT_FALSE(window.isVisible());
    await(zelto::main({}));
    QWidget *root = framework::AppHost::I().rootView();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->parentWidget(), &window);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(root->isVisible());
}

// Counts how often the widgets of one name are polished and styled again
// after their polish (each time costs the style sheets' rule matching).
class Restyles : public QObject {
public:
    explicit Restyles(QString name) : name_(std::move(name)) { qApp->installEventFilter(this); }
    ~Restyles() override { qApp->removeEventFilter(this); }
    int polished = 0;
    int restyledAfterPolish = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override {
        if (watched->isWidgetType() && watched->objectName() == name_) {
            if (event->type() == QEvent::Polish) ++polished;
            else if (event->type() == QEvent::StyleChange && polished > 0) ++restyledAfterPolish;
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QString name_;
};

// `shot` of the window's root view equals a root view built apart, in a
// widget of the window's size, and grabbed the same way.
void expectPaintsAsARootViewBuiltApart(const QWidget &window, const QWidget *root, const QImage &shot) {
    QWidget apart;
    auto *layout = new QVBoxLayout(&apart);
    layout->setContentsMargins(0, 0, 0, 0);
    auto built = std::make_unique<zelto::ZeltoApp>();
    QWidget *builtRoot = built.get();
    layout->addWidget(built.release());
    apart.resize(window.size());
    apart.show();
    QCoreApplication::processEvents();
    ASSERT_EQ(builtRoot->size(), root->size());
    EXPECT_TRUE(builtRoot->grab().toImage() == shot);
}

// The root view is made inside the window and the login page inside its
// slot: the page is styled once, where it is shown, and the window paints as
// a root view made apart and moved in does.
TEST_F(StartupTest, TheLoginPageIsStyledOnceInPlaceAndPaintsAsBefore) {
    QWidget window;
    framework::AppHost::I().registerWindow(&window);
    {
        Restyles email(QStringLiteral("login-email"));
        await(zelto::main({}));
        QWidget *root = framework::AppHost::I().rootView();
        ASSERT_NE(root, nullptr);
        ASSERT_NE(root->findChild<QLineEdit *>(QStringLiteral("login-email")), nullptr);
        QCoreApplication::processEvents();
        EXPECT_EQ(email.polished, 1);
        EXPECT_EQ(email.restyledAfterPolish, 0);
    }
    QWidget *root = framework::AppHost::I().rootView();
    expectPaintsAsARootViewBuiltApart(window, root, root->grab().toImage());
}

// Start-up prepares the fonts and the logo on a worker while the root view
// is being built on the UI thread: the two meet without waiting on each other
// for ever, the login page paints as a root view built next to it, and the
// preparation ends with the icon font listed and the logo decoded.
TEST_F(StartupTest, TheFirstFrameAssetsPreparedAlongsideLeaveTheLoginPageAsItPaints) {
    QWidget window;
    framework::AppHost::I().registerWindow(&window);
    // A second preparation too, racing with the one start-up starts.
    auto preparing = testing_support::start(zelto::prepareFirstFrameAssets());
    await(zelto::main({}));
    QWidget *root = framework::AppHost::I().rootView();
    ASSERT_NE(root, nullptr);
    QCoreApplication::processEvents();
    expectPaintsAsARootViewBuiltApart(window, root, root->grab().toImage());

    ASSERT_TRUE(testing_support::pumpUntil([&] { return preparing.done(); }));
    EXPECT_TRUE(QFontDatabase::families().contains(zelto::lucideFont(16).family()));
    EXPECT_EQ(zelto::brandLogoImage().size(), QSize(586, 168));
}

// In the program, the network state and the media download rules wait for
// the first frame (the runner says it watches for it), in their order; the
// steps still run in theirs.
TEST_F(StartupTest, NetworkStateAndMediaRulesStartAfterTheFirstFrame) {
    platform::Connectivity::I().setKinds({QStringLiteral("none")});
    std::optional<bool> onlineWhenMediaAsked;
    zelto::MediaAutoDownload::I().connectionKinds = [&]() -> QCoro::Task<QStringList> {
        onlineWhenMediaAsked = zelto::Net::I().online().value();
        co_return QStringList{QStringLiteral("mobile")};
    };
    framework::AppHost::I().expectFirstFrame();
    await(zelto::main({}));
    testing_support::pumpEvents();
    EXPECT_EQ(trace, kOrder);
    EXPECT_TRUE(zelto::Net::I().online().value());
    EXPECT_FALSE(onlineWhenMediaAsked.has_value());
    EXPECT_EQ(zelto::MediaAutoDownload::I().network().value(), QStringLiteral("wifi"));

    framework::AppHost::I().firstFrameShown();
    ASSERT_TRUE(testing_support::pumpUntil([] { return zelto::MediaAutoDownload::I().network().value() == u"mobile"; }));
    EXPECT_FALSE(zelto::Net::I().online().value());
    EXPECT_EQ(onlineWhenMediaAsked, false);  // the network state came first
    platform::Connectivity::I().setKinds({});
}

// In the program a user who was signed out when it last ran gets the login
// screen at once, and the keychain is read after the first frame: a session
// found there still opens. A stored user waits for the keychain as before.
TEST_F(StartupTest, ASignedOutStartReadsTheKeychainAfterTheFirstFrame) {
    for (const bool userStored : {false, true}) {
        SCOPED_TRACE(userStored ? "a user stored" : "no user stored");
        zelto::Session::I().resetForTesting();
        framework::AppHost::I().reset();
        zelto::DesktopWindow::I().resetForTesting();
        framework::FakeClock &clock = fakeClock.emplace();
        framework::Clock::install(&clock);
        // A token without a user (a sign-out whose keychain removal failed, say).
        await(secure->write(QStringLiteral("auth_token"), QStringLiteral("tok-1")));
        if (userStored)
            platform::Preferences::I().setString(QStringLiteral("current_user"),
                                                 QStringLiteral(R"({"id":7,"name":"Aiko Tanaka"})"));
        else platform::Preferences::I().remove(QStringLiteral("current_user"));
        secure->setDelay(std::chrono::milliseconds(50));
        QWidget window;
        framework::AppHost::I().registerWindow(&window);
        framework::AppHost::I().expectFirstFrame();

        auto startup = testing_support::start(zelto::main({}));
        testing_support::pumpEvents();
        ASSERT_TRUE(startup.done());
        auto *root = qobject_cast<zelto::ZeltoApp *>(framework::AppHost::I().rootView());
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->homeKey(), userStored ? QStringLiteral("waiting") : QStringLiteral("login"));
        EXPECT_EQ(framework::AppHost::I().contentPending(), userStored);
        EXPECT_EQ(secure->pending(), userStored ? 1 : 0);

        framework::AppHost::I().firstFrameShown();
        EXPECT_EQ(secure->pending(), 1);
        EXPECT_FALSE(zelto::Session::I().isLoggedIn());
        for (int i = 0; i < 10 && !root->homeKey().startsWith(u"home-"); ++i) {
            clock.advance(std::chrono::milliseconds(50));
            testing_support::pumpEvents();
        }
        ASSERT_TRUE(root->homeKey().startsWith(u"home-"));
        EXPECT_EQ(zelto::Session::I().token(), QStringLiteral("tok-1"));
        EXPECT_FALSE(framework::AppHost::I().contentPending());
        EXPECT_EQ(root->findChild<zelto::LoginScreen *>(), nullptr);

        framework::AppHost::I().reset();
        secure->setDelay(std::chrono::milliseconds(0));
        framework::Clock::install(nullptr);
        fakeClock.reset();
    }
}

} // namespace
