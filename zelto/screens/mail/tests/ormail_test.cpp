/*
 * Drives the mail host and the mail page against a fake back office, running each case once with
 * immediate answers and once with answers held back on the test clock. Replies pass through
 * answer(), which stamps the delay on them; mint() and embedShows() then move the clock once the
 * request has reached the server. The fixture's window, mail service and count of answered
 * requests are shared by these helpers, and TearDown() takes them apart in a fixed order.
 */
#include "zelto/screens/mail/ormail_screen.h"
#include "zelto/screens/mail/zelto_ormail_host.h"

#include "zelto/core/tests/api_fixture.h"

#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/src/core/app_state.h"

#include "testing/fake_mail_service.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QLabel>
#include <QPushButton>

#include <stdexcept>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

// The server's form of the path, with a leading slash that the host's own kTicketPath lacks.
const QString kMailTicketPath = QStringLiteral("/api/mobile/zelto_mail.php");

// The mail host against the fake back office, which answers after `delay`
// on the clock (0: at once).
class OrmailHostTest : public ApiFixture, public ::testing::WithParamInterface<int> {
protected:
    void TearDown() override {
        // The widgets go first, so that no mail view is left when the kit's state is reset and its
        // service destroyed. Without a window the delete does nothing.
        delete window;
        window = nullptr;
        pumpEvents();
        if (mail) dropMailService();
        ApiFixture::TearDown();
    }
    std::chrono::milliseconds delay() const { return std::chrono::milliseconds(GetParam()); }
    FakeResponse answer(FakeResponse r) const {
        r.delay = delay();
        return r;
    }
    // The ticket, or the failure's text ("api:" and the status for the client's failure).
    QString mint() {
        // Counted before the start, so the wait below ends as soon as this call's own request has
        // arrived, not an earlier one's.
        const std::size_t before = revaveServer.requests().size();
        auto running = testing_support::start(ZeltoOrmailHost::I().mintTicket());
        EXPECT_TRUE(pumpUntil([&] { return running.done() || revaveServer.requests().size() > before; }));
        // A delayed answer comes only when the clock moves, so without this step the next wait
        // would run out in the 900 ms runs.
        if (!running.done() && delay().count() > 0) advance(delay());
        EXPECT_TRUE(pumpUntil([&] { return running.done(); }));
        try {
            // Rethrown so that the exception's type picks the prefix; tickets and both kinds of
            // failure can then be compared as plain strings.
            if (running.error()) std::rethrow_exception(running.error());
            return running.value();
        } catch (const ApiException &e) {
            return QStringLiteral("api:%1").arg(e.status);
        } catch (const std::logic_error &e) {
            return QStringLiteral("error:") + QString::fromUtf8(e.what());
        }
    }
    // Lets each ticket request of the back office get its delayed answer.
    bool embedShows(OrmailScreen *screen, const QString &state) {
        return pumpUntil([&] {
            if (!screen->embed()) return false;
            if (delay().count() > 0 && revaveServer.requests().size() > answered) {
                // Moves the clock once per new request, however often the condition is polled. The
                // count outlives the call: after a first failure it is 1, so a retry's request
                // makes the size 2 and earns one more advance.
                ++answered;
                advance(delay());
            }
            return screen->embed()->state() == state;
        });
    }
    // The mail service the kit signs in to, and a kit state of its own for the case.
    void useMailService() {
        mail = std::make_unique<testing_support::FakeMailService>();
        // The service has to exist by now, since its base URL is what the variable carries to the
        // kit.
        qputenv("ZELTO_MAIL_BASE", mail->baseUrl().toUtf8());
        ormail_kit::AppState::resetForTests();
    }
    void dropMailService() {
        // The reverse of useMailService(): the kit's state is reset and its remaining events run
        // while the service still exists. Unsetting the variable keeps the address from leaking
        // into the next case.
        ormail_kit::AppState::resetForTests();
        pumpEvents();
        mail.reset();
        qunsetenv("ZELTO_MAIL_BASE");
    }

    QWidget *window = nullptr;
    std::size_t answered = 0;
    // Null unless the case called useMailService(); TearDown() relies on that to decide whether
    // there is anything to drop.
    std::unique_ptr<testing_support::FakeMailService> mail;
};

// Delays in milliseconds. 900 is well below the host's ticket timeout of 30000, so a delayed
// answer still arrives in time.
INSTANTIATE_TEST_SUITE_P(AtOnceAndLater, OrmailHostTest, ::testing::Values(0, 900));

TEST_P(OrmailHostTest, OwnerVersionAndDeviceFollowTheSession) {
    // One reference is kept across sign-in and logout, which shows that the host follows the
    // session instead of remembering an owner.
    ZeltoOrmailHost &host = ZeltoOrmailHost::I();
    EXPECT_EQ(host.owner(), QStringLiteral("0"));
    EXPECT_EQ(host.hostVersion(), QStringLiteral("ZELTO 1.2.3+45"));
    EXPECT_EQ(host.deviceName(), QStringLiteral("ZELTO · Windows"));
    signIn(QStringLiteral("tok-9"), 4242);
    EXPECT_EQ(host.owner(), QStringLiteral("4242"));
    settle(Session::I().logout());
    EXPECT_EQ(host.owner(), QStringLiteral("0"));
}

TEST_P(OrmailHostTest, MintTicketOverTheReplyShapes) {
    signIn();
    struct Case {
        const char *name;
        FakeResponse reply;
        const char *expected;
    };
    // The text "null" counts as no ticket, so the message decides, and a number is taken as its
    // digits. Replies without a usable ticket or message end in "no_ticket", whereas for the 403
    // the status is reported and not the message.
    const Case cases[] = {
        {"ticket", FakeResponse::json(Json{{"ok", true}, {"ott", "ott-123"}}), "ott-123"},
        {"numeric ticket", FakeResponse::json(Json{{"ott", 98765}}), "98765"},
        {"message only", FakeResponse::json(Json{{"ok", false}, {"message", "Mail is not enabled"}}), "error:Mail is not enabled"},
        {"null text with message", FakeResponse::json(Json{{"ott", "null"}, {"message", "Try later"}}), "error:Try later"},
        {"null text", FakeResponse::json(Json{{"ott", "null"}}), "error:no_ticket"},
        {"null", FakeResponse::json(Json{{"ott", nullptr}, {"message", ""}}), "error:no_ticket"},
        {"empty", FakeResponse::json(Json{{"ott", ""}}), "error:no_ticket"},
        {"neither", FakeResponse::json(Json::object()), "error:no_ticket"},
        {"not JSON", FakeResponse::text("<html>oops</html>"), "error:no_ticket"},
        {"a list", FakeResponse::json(Json::array({"ott"})), "error:no_ticket"},
        {"refused", FakeResponse::json(Json{{"message", "Unauthorized"}}, 403), "api:403"},
    };
    for (const Case &c : cases) {
        revaveServer.on("POST", kMailTicketPath, answer(c.reply));
        EXPECT_EQ(mint(), QString::fromUtf8(c.expected)) << c.name;
    }
    ASSERT_FALSE(revaveServer.requests().empty());
    // The first request belongs to the first row, so signing in sent nothing to this server.
    const RecordedRequest &r = revaveServer.requests().front();
    EXPECT_EQ(r.method, QStringLiteral("POST"));
    EXPECT_EQ(r.json, std::optional<Json>(Json{{"action", "webmail_ticket"}}));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok-1"));
}

TEST_P(OrmailHostTest, MintTicketGivesUpAfter30Seconds) {
    signIn();
    FakeResponse silent;
    silent.neverAnswer = true;
    revaveServer.on("POST", kMailTicketPath, silent);
    auto running = testing_support::start(ZeltoOrmailHost::I().mintTicket());
    ASSERT_TRUE(waitUntilReceiving(ZeltoOrmailHost::kTicketTimeout));
    // Stops one millisecond short, at 29999, where the request must still be running; the last
    // millisecond then ends it. This pins the limit exactly.
    advance(ZeltoOrmailHost::kTicketTimeout - Duration(1));
    EXPECT_FALSE(running.done());
    advance(Duration(1));
    ASSERT_TRUE(pumpUntil([&] { return running.done(); }));
    try {
        std::rethrow_exception(running.error());
    } catch (const ApiException &e) {
        // Status 0 stands for a request that ended without any HTTP reply.
        EXPECT_EQ(e.status, 0);
    }
}

TEST_P(OrmailHostTest, TheScreenShowsTheKitWithTheHostAndBackOnlyWhenItCanPop) {
    signIn();
    useMailService();
    revaveServer.on("POST", kMailTicketPath, answer(FakeResponse::json(Json{{"message", "Mailbox locked"}})));
    window = new QWidget;
    window->resize(900, 700);
    auto *nav = new framework::Navigator(window);
    nav->resize(window->size());
    nav->makeRoot();
    auto *root = new OrmailScreen;
    // As the only page of the navigator this one has nothing to pop to, so its view must come
    // without a back button.
    framework::detach(nav->push(root, QStringLiteral("mail")));
    window->show();
    pumpEvents();
    ASSERT_TRUE(root->embed());
    EXPECT_FALSE(root->embed()->hasBack());
    EXPECT_EQ(root->embed()->findChild<QPushButton *>(QStringLiteral("ormail-back")), nullptr);
    ASSERT_TRUE(embedShows(root, QStringLiteral("failed")));
    auto *failure = root->embed()->findChild<QLabel *>(QStringLiteral("ormail-failed"));
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->text(), QStringLiteral("Mailbox locked"));
    // The ticket itself is never shown.
    revaveServer.on("POST", kMailTicketPath, answer(FakeResponse::json(Json{{"ott", "secret-ott"}})));
    // The route was replaced just before, so this second request gets a ticket where the first got
    // only a message.
    root->embed()->findChild<QPushButton *>(QStringLiteral("ormail-retry"))->click();
    ASSERT_TRUE(embedShows(root, QStringLiteral("ready")));
    for (const QLabel *label : root->embed()->findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QLatin1String("secret-ott")));
    // The ticket went to the mail service, and the home names the mailbox.
    ASSERT_EQ(mail->count(QStringLiteral("auth/sso/exchange")), 1);
    // The count of one makes front() valid here, and also shows that the failed first attempt sent
    // nothing to the mail service.
    EXPECT_EQ(mail->requestsTo(QStringLiteral("auth/sso/exchange")).front().json->at("ott"), "secret-ott");
    auto *me = root->embed()->findChild<QWidget *>(QStringLiteral("ormail-home-me"));
    ASSERT_TRUE(me);
    EXPECT_TRUE(me->toolTip().contains(QLatin1String("ana@mail.test")));
    // The web mail's link names its host.
    auto *web = root->embed()->findChild<QPushButton *>(QStringLiteral("ormail-web"));
    ASSERT_TRUE(web);
    EXPECT_EQ(web->text(), QStringLiteral("mail.orvane.jp"));

    // A second page on the same navigator: it can pop when this page first shows, so the view gets
    // its back action, and using it must bring the depth from 2 back to 1.
    auto *pushed = new OrmailScreen;
    framework::detach(nav->push(pushed, QStringLiteral("mail2")));
    pumpEvents();
    ASSERT_TRUE(pushed->embed());
    EXPECT_TRUE(pushed->embed()->hasBack());
    pushed->embed()->findChild<QPushButton *>(QStringLiteral("ormail-back"))->click();
    pumpEvents();
    EXPECT_EQ(nav->depth(), 1);
}

} // namespace
} // namespace zelto::test
