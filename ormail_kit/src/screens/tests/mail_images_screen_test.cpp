/*
 * Checks how the remote-image policy and the list of allowed senders are edited, through the
 * settings screen and through MailImagePrefs directly. The test service stores the settings and
 * records requests, so the bodies of its POSTs show what was sent and the widgets show what the
 * page made of the reply. A screen test calls open() first, acts through child() and addTyped(),
 * then waits until the expected POST has arrived and saving() has ended. MailImagePrefs is one
 * instance shared by the whole process, so it is reset around each test.
 */
#include "ormail_kit/src/widgets/tests/attachment_fixture.h"

#include "ormail_kit/src/core/kit_environment.h"
#include "ormail_kit/src/core/mail_api.h"
#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/screens/settings/settings_screen.h"
#include "ormail_kit/src/screens/mail_images_screen.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace ormail_kit::test {
namespace {

// A signed-in kit in a window with a navigator and a toast host.
class MailImagesTest : public AttachmentViewTest {
protected:
    // The shared prefs are emptied before the base class builds anything, so nothing in its setup
    // can pick up a policy left by an earlier test. TearDown() mirrors this and resets last, which
    // also clears whatever the base teardown may leave behind.
    void SetUp() override {
        MailImagePrefs::I().reset();
        AttachmentViewTest::SetUp();
    }
    void TearDown() override {
        AttachmentViewTest::TearDown();
        MailImagePrefs::I().reset();
    }
    // The service and the page start from the same JSON, so any later difference comes from the
    // test's own actions. child() and addTyped() go through `page` and need this call first,
    // unless the test sets the pointer itself.
    MailImagesScreen *open(const Json &stored) {
        service->setSettings(stored);
        Settings s = Settings::fromJson(stored);
        page = new MailImagesScreen(s, MailApi(state()));
        framework::detach(nav->push(page));
        pumpEvents();
        return page;
    }
    // The bodies of the settings POSTs, in order.
    std::vector<Json> patches() const {
        std::vector<Json> out;
        // A POST without a JSON body is kept as a null entry, so the size of the result equals the
        // number of POSTs and a malformed save cannot go unnoticed.
        for (const RecordedRequest &r : service->requestsTo(QStringLiteral("settings")))
            if (r.method == QLatin1String("POST")) out.push_back(r.json.value_or(Json()));
        return out;
    }
    template <typename T>
    T *child(const QString &name) const {
        // Gives null when no widget below the page has both this name and this type. Most callers
        // dereference the result at once, so a renamed widget shows up as a crash rather than a
        // failed check.
        return page->findChild<T *>(name);
    }
    // Replaces whatever the field holds and submits with Return. It does not pump events, so the
    // caller has to wait before it looks at the outcome of a save.
    void addTyped(const QString &text) {
        child<QLineEdit>(QStringLiteral("q5-img-add-field"))->setText(text);
        QTest::keyClick(child<QLineEdit>(QStringLiteral("q5-img-add-field")), Qt::Key_Return);
    }
    QString toast() const { return toasts->currentText(); }

    // Null until open() runs; the last test fills it from the navigator instead.
    MailImagesScreen *page = nullptr;
};

TEST_F(MailImagesTest, PolicyCardsSaveOnlyAChange) {
    open(Json{{"remoteImages", "ask"}, {"imageSenders", Json::array()}});
    auto *ask = child<Q5RadioCard>(QStringLiteral("q5-img-ask"));
    auto *always = child<Q5RadioCard>(QStringLiteral("q5-img-always"));
    ASSERT_TRUE(ask && always);
    EXPECT_TRUE(ask->selected());
    EXPECT_FALSE(always->selected());
    EXPECT_EQ(ask->text(), QStringLiteral("Ask before showing"));
    // The interface belongs to Qt's accessibility cache and must not be deleted. It is kept and
    // read again after the save, to show that the checked state follows the card.
    QAccessibleInterface *a11y = QAccessible::queryAccessibleInterface(always);
    ASSERT_TRUE(a11y);
    EXPECT_EQ(a11y->role(), QAccessible::RadioButton);
    EXPECT_FALSE(a11y->state().checked);

    // The selected option sends nothing.
    QTest::mouseClick(ask, Qt::LeftButton);
    pumpEvents();
    EXPECT_TRUE(patches().empty());

    // Holds the reply back long enough to look at the page in the middle of a save. Without the
    // delay the answer could be taken in by pumpEvents() and saving() would already be false.
    service->setDelay(std::chrono::milliseconds(300));
    QTest::mouseClick(always, Qt::LeftButton);
    pumpEvents();
    EXPECT_TRUE(page->saving());
    EXPECT_TRUE(child<QWidget>(QStringLiteral("q5-img-progress"))->isVisible());
    EXPECT_FALSE(always->selected());  // only what the service holds shows
    QTest::mouseClick(ask, Qt::LeftButton);  // ignored while saving
    ASSERT_TRUE(eventually([&] { return !page->saving(); }));
    // One POST in total: the click made during the save was dropped and not queued behind it. The
    // body holds the changed key alone, so a policy save cannot overwrite the sender list.
    ASSERT_EQ(patches().size(), 1u);
    EXPECT_EQ(patches()[0], (Json{{"remoteImages", "always"}}));
    EXPECT_TRUE(always->selected());
    EXPECT_TRUE(a11y->state().checked);
    // The save has to reach the shared prefs as well as the page.
    EXPECT_TRUE(MailImagePrefs::I().always());
    EXPECT_EQ(toast(), QStringLiteral("Settings saved ✓"));
    EXPECT_FALSE(child<QWidget>(QStringLiteral("q5-img-progress"))->isVisible());
}

TEST_F(MailImagesTest, AddingAndRemovingEntries) {
    open(Json{{"remoteImages", "ask"}, {"imageSenders", Json::array()}});
    EXPECT_TRUE(child<QLabel>(QStringLiteral("q5-img-empty"))->isVisible());
    auto *field = child<QLineEdit>(QStringLiteral("q5-img-add-field"));

    // Refused locally: nothing is sent.
    for (const char *bad : {"ana souza@x.com", "ana@x", "@", "nobody"}) {
        // The four inputs differ in what is wrong: a space inside the address, a domain without a
        // dot, an @ with nothing after it, and no @ at all. The refused text stays in the field so
        // that it can be corrected.
        addTyped(QString::fromUtf8(bad));
        EXPECT_EQ(page->errorText(), QStringLiteral("Type an email address or a domain starting with @.")) << bad;
        EXPECT_TRUE(child<QLabel>(QStringLiteral("q5-img-error"))->isVisible());
        EXPECT_EQ(field->text(), QString::fromUtf8(bad));
    }
    EXPECT_TRUE(patches().empty());

    // A name with the address in brackets is stored as the bare lower-cased address.
    addTyped(QStringLiteral("Ana Souza <Ana@X.com>"));
    // Both conditions are needed. The POST is recorded when it arrives, before the page has taken
    // in the reply, while saving() alone could be false because the save has not begun yet.
    ASSERT_TRUE(eventually([&] { return patches().size() == 1 && !page->saving(); }));
    EXPECT_EQ(patches()[0], (Json{{"imageSenders", {"ana@x.com"}}}));
    EXPECT_TRUE(page->errorText().isEmpty());
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_FALSE(child<QLabel>(QStringLiteral("q5-img-empty"))->isVisible());
    ASSERT_TRUE(child<QWidget>(QStringLiteral("q5-img-sender-ana@x.com")));
    EXPECT_TRUE(child<QWidget>(QStringLiteral("q5-img-sender-ana@x.com"))->findChild<QWidget *>(QStringLiteral("q5-img-icon-address")));

    // The add button does the same; a domain gets the domain icon.
    field->setText(QStringLiteral("@News.Example"));
    QTest::mouseClick(child<QPushButton>(QStringLiteral("q5-img-add")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return patches().size() == 2 && !page->saving(); }));
    EXPECT_EQ(patches()[1], (Json{{"imageSenders", {"ana@x.com", "@news.example"}}}));
    pumpEvents();
    ASSERT_TRUE(child<QWidget>(QStringLiteral("q5-img-sender-@news.example")));
    EXPECT_TRUE(child<QWidget>(QStringLiteral("q5-img-sender-@news.example"))->findChild<QWidget *>(QStringLiteral("q5-img-icon-domain")));

    // Already listed after normalising: the field clears, nothing is sent.
    addTyped(QStringLiteral("  ANA@x.com "));
    pumpEvents();
    EXPECT_TRUE(field->text().isEmpty());
    EXPECT_EQ(patches().size(), 2u);

    // Remove.
    auto *row = child<QWidget>(QStringLiteral("q5-img-sender-ana@x.com"));
    // The button is searched for inside its row because its name carries no address; with two rows
    // listed, a search from the page could hit the other one.
    QTest::mouseClick(row->findChild<QWidget *>(QStringLiteral("q5-img-remove")), Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return patches().size() == 3 && !page->saving(); }));
    EXPECT_EQ(patches()[2], (Json{{"imageSenders", {"@news.example"}}}));
    // findChild() still returns a widget that is merely scheduled for deletion, so pending events
    // run before the row's absence is checked.
    pumpEvents();
    EXPECT_FALSE(child<QWidget>(QStringLiteral("q5-img-sender-ana@x.com")));
    EXPECT_EQ(MailImagePrefs::I().senders(), QStringList{QStringLiteral("@news.example")});
}

TEST_F(MailImagesTest, QuickAddsWithASlowServiceKeepEveryEntry) {
    open(Json{{"remoteImages", "ask"}, {"imageSenders", {"old@x.com"}}});
    // Half a second keeps the first save in flight while the second address is typed.
    service->setDelay(std::chrono::milliseconds(500));
    // The keyboard is not blocked while saving: two adds overlap.
    addTyped(QStringLiteral("a@x.com"));
    pumpEvents();
    addTyped(QStringLiteral("b@x.com"));
    pumpEvents();
    ASSERT_TRUE(eventually([&] { return patches().size() == 2 && !page->saving(); }));
    // Each patch was built from what the service held when it was sent.
    EXPECT_EQ(patches()[0], (Json{{"imageSenders", {"old@x.com", "a@x.com"}}}));
    // The list grows from old to old, a and then old, a, b. Had the second patch been built when b
    // was typed, it would hold old and b, and saving it would drop a.
    EXPECT_EQ(patches()[1], (Json{{"imageSenders", {"old@x.com", "a@x.com", "b@x.com"}}}));
    EXPECT_EQ(page->senders(), (QStringList{QStringLiteral("old@x.com"), QStringLiteral("a@x.com"), QStringLiteral("b@x.com")}));
    EXPECT_EQ(service->settings()["imageSenders"], (Json{"old@x.com", "a@x.com", "b@x.com"}));
    EXPECT_TRUE(child<QLineEdit>(QStringLiteral("q5-img-add-field"))->text().isEmpty());
}

TEST_F(MailImagesTest, SavedOnlyWhenTheServiceHoldsIt) {
    open(Json{{"remoteImages", "ask"}, {"imageSenders", Json::array()}});
    // The service answers without the entry: no saved toast, the text stays.
    service->script(QStringLiteral("POST"), QStringLiteral("settings"),
                    FakeResponse::json(Json{{"ok", true}, {"remoteImages", "ask"}, {"imageSenders", Json::array()}}));
    // The scripted reply says ok but returns an empty list. The page has to compare the returned
    // list with what it asked for, since the ok flag alone would pass this as saved.
    addTyped(QStringLiteral("a@x.com"));
    ASSERT_TRUE(eventually([&] { return patches().size() == 1 && !page->saving(); }));
    EXPECT_NE(toast(), QStringLiteral("Settings saved ✓"));
    EXPECT_TRUE(toast().startsWith(QStringLiteral("Failed: ")));
    EXPECT_EQ(child<QLineEdit>(QStringLiteral("q5-img-add-field"))->text(), QStringLiteral("a@x.com"));
    EXPECT_TRUE(page->senders().isEmpty());

    // A failure keeps everything as it was.
    service->script(QStringLiteral("POST"), QStringLiteral("settings"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Nope."}}, 400));
    auto *always = child<Q5RadioCard>(QStringLiteral("q5-img-always"));
    QTest::mouseClick(always, Qt::LeftButton);
    ASSERT_TRUE(eventually([&] { return patches().size() == 2 && !page->saving(); }));
    // The toast shows the reply's message, not its short error value "x".
    EXPECT_EQ(toast(), QStringLiteral("Failed: Nope."));
    EXPECT_FALSE(always->selected());
    EXPECT_FALSE(page->always());
    EXPECT_FALSE(MailImagePrefs::I().always());
}

TEST_F(MailImagesTest, TrustFromTwoBodiesAtOnceKeepsBoth) {
    // Both orders of answering are tried with trust() called directly and no page open. The two
    // calls are started before either is settled, so they overlap.
    for (const bool secondFirst : {false, true}) {
        SCOPED_TRACE(secondFirst ? "second answers first" : "first answers first");
        MailImagePrefs::I().reset();
        service->setSettings(Json{{"remoteImages", "ask"}, {"imageSenders", {"old@x.com"}}});
        // Requests pile up over the passes, so the counts are taken relative to this one: 0 in the
        // first pass and 2 in the second.
        const size_t before = patches().size();
        // The read and the first save are slow; the later one could overtake it without the turn.
        service->delayNext(QStringLiteral("settings"), secondFirst ? std::vector{std::chrono::milliseconds(600), std::chrono::milliseconds(600), std::chrono::milliseconds(10)}
                                                                   : std::vector{std::chrono::milliseconds(10), std::chrono::milliseconds(10), std::chrono::milliseconds(600)});
        auto one = testing_support::start(MailImagePrefs::I().trust(QStringLiteral("Ana <ana@x.com>")));
        auto two = testing_support::start(MailImagePrefs::I().trust(QStringLiteral("@shop.example")));
        settle(one);
        settle(two);
        EXPECT_FALSE(one.error());
        EXPECT_FALSE(two.error());
        ASSERT_EQ(patches().size(), before + 2);
        EXPECT_EQ(patches()[before + 1], (Json{{"imageSenders", {"old@x.com", "ana@x.com", "@shop.example"}}}));
        EXPECT_EQ(MailImagePrefs::I().senders(),
                  (QStringList{QStringLiteral("old@x.com"), QStringLiteral("ana@x.com"), QStringLiteral("@shop.example")}));
    }
    // Without a readable policy nothing is sent (a list built from nothing would drop every entry).
    MailImagePrefs::I().reset();
    // After the reset there is no known policy, so trust() has to read the settings first, and
    // that read is answered with a 500. The error comes out through the task.
    service->script(QStringLiteral("GET"), QStringLiteral("settings"), FakeResponse::json(Json{{"ok", false}}, 500));
    const size_t before = patches().size();
    auto failed = testing_support::start(MailImagePrefs::I().trust(QStringLiteral("z@x.com")));
    settle(failed);
    EXPECT_TRUE(failed.error());
    EXPECT_EQ(patches().size(), before);
}

TEST_F(MailImagesTest, TheSettingsPageOpensIt) {
    service->setSettings(Json{{"remoteImages", "always"}, {"imageSenders", {"@x.com"}}});
    auto *settings = new SettingsScreen;
    framework::detach(nav->push(settings));
    // The entry is not there right after the push, so the test waits for it to appear before
    // clicking.
    ASSERT_TRUE(eventually([&] { return settings->findChild<QPushButton *>(QStringLiteral("k5-nav-images")) != nullptr; }));
    auto *entry = settings->findChild<QPushButton *>(QStringLiteral("k5-nav-images"));
    entry->click();
    ASSERT_TRUE(eventually([&] { return qobject_cast<MailImagesScreen *>(nav->currentPage()) != nullptr; }));
    // open() was not used, so `page` is set by hand for child() to work.
    page = qobject_cast<MailImagesScreen *>(nav->currentPage());
    pumpEvents();
    // The test hands the screen no settings of its own; the policy and the sender come from what
    // the service stored.
    EXPECT_TRUE(page->always());
    EXPECT_EQ(page->senders(), QStringList{QStringLiteral("@x.com")});
    EXPECT_TRUE(child<Q5RadioCard>(QStringLiteral("q5-img-always"))->selected());
}

} // namespace
} // namespace ormail_kit::test
