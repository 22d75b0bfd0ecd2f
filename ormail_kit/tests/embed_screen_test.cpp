/*
 * Drives the embedded mail view against the fixture's host and service, and reads the outcome from
 * its state string, its named child widgets and its page stack. Each test opens views through the
 * fixture class, which owns them, then waits with eventually() or pumps events until the view has
 * moved on. Tickets, delays and scripted replies are set before the step that uses them, so the
 * order of these lines matters. All views of a test share one sign-in state, which is also reached
 * directly through state() to refresh, retry or break the session behind a view.
 */
#include "ormail_kit/ormail_embed_screen.h"
#include "ormail_kit/ormail_kit.h"
#include "ormail_kit/src/core/tests/mail_fixture.h"
#include "ormail_kit/src/screens/contact_pages.h"

#include "framework/task.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

namespace ormail_kit::test {
namespace {

class MailEmbedScreenTest : public MailKitTest {
protected:
    void TearDown() override {
        // The views hold a pointer to host, so they go first and their pending events run while
        // the base fixture is still set up.
        views.clear();
        pumpEvents();
        MailKitTest::TearDown();
    }
    OrmailEmbedScreen *open(std::function<void()> onBack = {}) {
        // The view belongs to the list, so the returned pointer is good until views.clear(). With
        // an empty onBack there is no ormail-back button, which the first test checks.
        views.push_back(std::make_unique<OrmailEmbedScreen>(&host, std::move(onBack), QStringLiteral("https://webmail.example.test/inbox"),
                                                            QStringLiteral("en")));
        views.back()->resize(480, 640);
        views.back()->show();
        return views.back().get();
    }
    template <typename W>
    W *child(OrmailEmbedScreen *view, const char *name) {
        return view->findChild<W *>(QString::fromLatin1(name));
    }
    // isVisibleTo ignores whether the window itself is on screen. A null widget counts as not
    // visible, so EXPECT_FALSE(visible(...)) also passes when the child does not exist.
    static bool visible(QWidget *w) { return w && w->isVisibleTo(w->window()); }

    std::vector<std::unique_ptr<OrmailEmbedScreen>> views;
};

TEST_F(MailEmbedScreenTest, OpeningThenTheMailboxAndASecondViewJoinsTheStart) {
    host.delay = 2000ms;  // the ticket comes later
    OrmailEmbedScreen *view = open();
    pumpEvents();
    EXPECT_EQ(view->state(), QStringLiteral("opening"));
    ASSERT_TRUE(visible(child<QLabel>(view, "ormail-opening")));
    EXPECT_EQ(child<QLabel>(view, "ormail-opening")->text(), QStringLiteral("Opening your mailbox…"));
    EXPECT_FALSE(visible(child<QLabel>(view, "ormail-failed")));
    EXPECT_EQ(child<QPushButton>(view, "ormail-back"), nullptr);
    EXPECT_EQ(child<QLabel>(view, "ormail-title")->text(), QStringLiteral("OrMail"));

    // Opened while the first ticket is still pending. Both views become ready on one mint, so the
    // second one waited for the running sign-in and asked for no ticket of its own.
    OrmailEmbedScreen *second = open();
    ASSERT_TRUE(eventually([&] { return view->state() == QLatin1String("ready") && second->state() == QLatin1String("ready"); }));
    EXPECT_EQ(host.mints, 1);
    ASSERT_TRUE(view->pages());
    EXPECT_EQ(view->pages()->depth(), 1);
    auto *me = child<QWidget>(view, "ormail-home-me");
    ASSERT_TRUE(me);
    EXPECT_EQ(me->toolTip(), QStringLiteral("Ana Souza · ana@mail.test"));
    EXPECT_TRUE(visible(me));

    // A switch of mailbox builds a new stack for it.
    QPointer<framework::Navigator> before = view->pages();
    service->setMe(Json{{"email", "ana@mail.test"}, {"activeAccount", "team@mail.test"}});
    finish(state().refreshMe());
    pumpEvents();
    // The QPointer turns null when its navigator is deleted, so this proves that the old stack is
    // gone and not merely hidden.
    EXPECT_TRUE(before.isNull());
    EXPECT_EQ(child<QWidget>(view, "ormail-home-me")->toolTip(), QStringLiteral("ana@mail.test · team@mail.test"));
}

TEST_F(MailEmbedScreenTest, TheFailureViewRetriesAndLinksToTheWebMail) {
    host.tickets.push_back(QString());  // the first ticket fails
    int backs = 0;
    OrmailEmbedScreen *view = open([&] { ++backs; });
    ASSERT_TRUE(eventually([&] { return view->state() == QLatin1String("failed"); }));
    EXPECT_TRUE(visible(child<QLabel>(view, "ormail-fail-title")));
    EXPECT_EQ(child<QLabel>(view, "ormail-fail-title")->text(), QStringLiteral("Your mailbox could not be opened right now."));
    // The label under the failure title carries the error code itself, here for the empty ticket.
    EXPECT_EQ(child<QLabel>(view, "ormail-failed")->text(), QStringLiteral("no_ticket"));
    EXPECT_FALSE(visible(child<QLabel>(view, "ormail-opening")));
    auto *web = child<QPushButton>(view, "ormail-web");
    ASSERT_TRUE(web);
    // The button shows just the host part of the address given in open(), without scheme or path.
    EXPECT_EQ(web->text(), QStringLiteral("webmail.example.test"));
    child<QPushButton>(view, "ormail-back")->click();
    EXPECT_EQ(backs, 1);

    // The delay holds the new sign-in in its opening state long enough to be seen.
    host.delay = 1000ms;
    child<QPushButton>(view, "ormail-retry")->click();
    // No events are pumped after the click, so the state has to change inside the click handler.
    EXPECT_EQ(view->state(), QStringLiteral("opening"));  // busy at once
    ASSERT_TRUE(eventually([&] { return view->state() == QLatin1String("ready"); }));
    // The failed attempt counts too: one mint for the empty ticket and one for the retry.
    EXPECT_EQ(host.mints, 2);
    auto *homeBack = child<QWidget>(view, "ormail-home-back");
    ASSERT_TRUE(homeBack);
    QTest::mouseClick(homeBack, Qt::LeftButton);
    // The home page's back control runs the same onBack as the failure view did, which takes the
    // count from 1 to 2.
    EXPECT_EQ(backs, 2);
}

TEST_F(MailEmbedScreenTest, AFailedExchangeShowsItsTextAndClosingTheViewSignsNothingOut) {
    // The reply says ok but carries nothing else, and the view must still end in failed with a
    // readable text.
    service->script(QStringLiteral("POST"), QStringLiteral("auth/sso/exchange"), FakeResponse::json(Json{{"ok", true}}));
    OrmailEmbedScreen *view = open();
    ASSERT_TRUE(eventually([&] { return view->state() == QLatin1String("failed"); }));
    EXPECT_EQ(child<QLabel>(view, "ormail-failed")->text(), QStringLiteral("Invalid input."));
    // Retries through the shared state instead of the view's button; the view has to follow it to
    // ready.
    finish(state().embedRetry());
    pumpEvents();
    EXPECT_EQ(view->state(), QStringLiteral("ready"));
    views.clear();
    pumpEvents();
    // Deleting the last view must leave the session alone: still signed in, and no logout request
    // sent.
    EXPECT_TRUE(state().signedIn());
    EXPECT_EQ(service->count(QStringLiteral("auth/logout")), 0);
}

// A refused token is repaired by a new ticket sign-in while a contact is being
// edited; the data changes meanwhile. The page and its text outlive the repair,
// also one that fails first and succeeds on Try again; a sign-out ends them.
TEST_F(MailEmbedScreenTest, OpenPagesOutliveANewSignInAfterARefusedToken) {
    struct Case {
        const char *name;
        bool firstTicketFails;
    };
    for (const Case &c : {Case{"the new sign-in succeeds", false}, Case{"it fails and Try again succeeds", true}}) {
        OrmailEmbedScreen *view = open();
        ASSERT_TRUE(eventually([&] { return view->state() == QLatin1String("ready"); })) << c.name;
        // The QPointer merely watches the page, so the checks below can tell whether the same
        // object survived or was deleted.
        QPointer<ContactEditPage> page(new ContactEditPage);
        framework::detach(view->pages()->push(page, QStringLiteral("contact-edit")));
        pumpEvents();
        auto *name = page->findChild<QLineEdit *>(QStringLiteral("ormail-contact-name"));
        ASSERT_TRUE(name) << c.name;
        QTest::keyClicks(name, QStringLiteral("Bruno"));

        // The 401 makes the request below find its token refused, which starts the repair.
        service->script(QStringLiteral("GET"), QStringLiteral("contacts"), FakeResponse::json(Json::object(), 401));
        host.delay = 2000ms;
        if (c.firstTicketFails) host.tickets = {QString()};
        // Started without waiting, because the test has to act while the request and the new
        // sign-in are still under way.
        auto asking = testing_support::start(state().api().get(QStringLiteral("contacts")));
        // Waits for the gap in which the old token is gone and the new sign-in runs, so that
        // bump() falls inside the repair.
        ASSERT_TRUE(pumpUntil([&] { return !state().token() && state().signingIn(); })) << c.name;
        state().bump();
        settle(asking);
        if (c.firstTicketFails) {
            ASSERT_TRUE(eventually([&] { return view->state() == QLatin1String("failed"); })) << c.name;
            child<QPushButton>(view, "ormail-retry")->click();
        }
        ASSERT_TRUE(eventually([&] { return view->state() == QLatin1String("ready"); })) << c.name;
        pumpEvents();
        ASSERT_FALSE(page.isNull()) << c.name;
        // Depth 2 is the home page with the contact page on top of it.
        EXPECT_EQ(view->pages()->depth(), 2) << c.name;
        EXPECT_TRUE(visible(page)) << c.name;
        // name is a child of page, so it may be read only after the check above that the page
        // still exists.
        EXPECT_EQ(name->text(), QStringLiteral("Bruno")) << c.name;

        finish(OrmailKit::signOut());
        pumpEvents();
        EXPECT_TRUE(page.isNull()) << c.name;
        EXPECT_FALSE(view->pages()) << c.name;
        // Both cases run in one test with one set-up, so the delay and the views are reset by hand
        // for the next pass.
        host.delay = framework::Duration(0);
        views.clear();
        pumpEvents();
    }
}

} // namespace
} // namespace ormail_kit::test
