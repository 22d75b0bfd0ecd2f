// The status tab, its wide pane and the story entry points offscreen against
// a seeded stories store and the fake chat server: my row's second line, the
// list's order kept per author, the highlight and the embedded viewer of the
// wide layout, the "New status" menu, story-aware avatars and opening one
// user's stories (also with a late feed reply).

#include "zelto/api/tests/stories_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/home/status_desktop_pane.h"
#include "zelto/screens/stories/status_list_pane.h"
#include "zelto/screens/stories/status_pane.h"
#include "zelto/screens/stories/story_entry.h"
#include "zelto/screens/stories/story_ring.h"
#include "zelto/screens/stories/story_style.h"
#include "zelto/screens/stories/story_viewer_screen.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/story_aware_avatar.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "framework/toast_host.h"
#include "testing/fake_file_dialog.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using testing_support::FakeStories;

constexpr qint64 kMe = 7;  // the fixture's signed-in user

Json statusStory(qint64 id, bool seen = false, const char *at = "2026-01-15 09:00:00") {
    Json s = FakeStories::story(id, QStringLiteral("text"), QString::fromLatin1(at), seen);
    s["text"] = "hello";
    return s;
}

StoryItemPtr queued(int n, double progress, bool failed) {
    auto item = std::make_shared<StoryItem>(Json{{"id", 0}, {"kind", "text"}, {"status", "sending"}});
    item->localKey = QStringLiteral("l%1").arg(n);
    item->progress = progress;
    item->failed = failed;
    return item;
}

class StatusTabTest : public StoriesFixture {
protected:
    void SetUp() override {
        StoriesFixture::SetUp();
        savedLang_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        StatusPane::I().resetForTesting();
        window = std::make_unique<QWidget>();
        window->resize(420, 780);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, 420, 780);
        nav->makeRoot();
        host = new framework::ToastHost(window.get());
        home = new QWidget;
        framework::detach(nav->push(home, QStringLiteral("home")));
        window->show();
        QApplication::setActiveWindow(window.get());
        testing_support::pumpEvents();
    }
    void TearDown() override {
        window.reset();
        testing_support::pumpEvents();
        StatusPane::I().resetForTesting();
        AppLang::code().set(savedLang_);
        StoriesFixture::TearDown();
    }
    void feed(Json authors) { StoriesStore::I().applyFeedForTesting(Json{{"enabled", true}, {"authors", std::move(authors)}}); }
    // The list (and, with `wide`, the pane) on the home page.
    StatusListPane *list(bool wide = false) {
        auto *box = new QHBoxLayout(home);
        box->setContentsMargins(0, 0, 0, 0);
        auto *pane = new StatusListPane(home);
        pane->setWide(wide);
        box->addWidget(pane, 1);
        if (wide) box->addWidget(new StatusDesktopPane(home), 2);
        home->show();
        testing_support::pumpEvents();
        return pane;
    }
    template <typename T = QWidget>
    T *find(const QString &name) const {
        for (T *w : window->findChildren<T *>(name))
            if (w->isVisible()) return w;
        return nullptr;
    }
    void tap(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(4, w->height() / 2));
        testing_support::pumpEvents();
    }
    QString text(const char *name) const {
        auto *label = find<QLabel>(QString::fromLatin1(name));
        return label ? label->text() : QStringLiteral("<none>");
    }
    bool selected(const QString &row) const {
        auto *w = window->findChild<QWidget *>(row);
        return w && w->property("selected").toBool();
    }
    QString route() const { return nav->currentRouteName(); }
    // Lets the refresh that a closed viewer starts run out, late answers included.
    void quiet() {
        testing_support::pumpEvents();
        for (int i = 0; i < 100 && StoriesStore::I().refreshing(); ++i) {
            advance(100ms);
            testing_support::pumpUntil([] { return !StoriesStore::I().refreshing(); }, 200ms);
        }
    }

    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *host = nullptr;
    QWidget *home = nullptr;
    QString savedLang_;
};

TEST_F(StatusTabTest, MyRowsSecondLineFollowsUploadsFailuresAndMyLatestStory) {
    struct Case {
        const char *name;
        bool mine;                           // a story of mine in the feed
        QList<std::pair<double, bool>> queue;  // progress, failed
        QString line;
        QRgb colour;
    };
    const QString latest = storyTimeLabel(readStoryTime(QStringLiteral("2026-01-15 09:00:00")));
    const Case cases[] = {
        {"nothing of mine", false, {}, QStringLiteral("Click to add a status update"), 0xFF64748B},
        {"my latest story", true, {}, latest, 0xFF64748B},
        {"two uploads average 45 %", true, {{0.2, false}, {0.7, false}}, QStringLiteral("Sending… 45%"), 0xFF0A58CA},
        {"progress of 1 % or less shows none", false, {{0.0, false}, {0.01, false}}, QStringLiteral("Sending…"), 0xFF0A58CA},
        {"sending wins over failed", false, {{0.5, false}, {0.0, true}}, QStringLiteral("Sending… 50%"), 0xFF0A58CA},
        {"failed alone", true, {{0.3, true}}, QStringLiteral("Not sent · tap to see"), 0xFFDC2626},
    };
    list();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        StoriesStore::I().clear();
        feed(c.mine ? Json::array({FakeStories::author(kMe, "Aiko", Json::array({statusStory(1)}), true)}) : Json::array());
        int n = 0;
        for (const auto &[progress, failed] : c.queue) StoriesStore::I().addToQueueForTesting(queued(++n, progress, failed));
        testing_support::pumpEvents();
        EXPECT_EQ(text("story-me-line"), c.line);
        EXPECT_EQ(myStatusLine(StoriesStore::I().me()).color, QColor::fromRgb(c.colour));
        const bool sending = c.line.startsWith(QStringLiteral("Sending"));
        EXPECT_EQ(find("story-me-sending") != nullptr, sending);
        // Without anything of mine the ring carries the add badge and the row no add button.
        const bool none = !c.mine && c.queue.isEmpty();
        auto *ring = window->findChild<QWidget *>(QStringLiteral("story-me"))->findChild<StoryRing *>();
        EXPECT_EQ(ring->showAdd(), none);
        // Without a story the centre is the person's avatar, inside the ring.
        EXPECT_EQ(ring->findChild<QWidget *>(QStringLiteral("story-ring-avatar")) != nullptr, !c.mine && c.queue.isEmpty());
        EXPECT_EQ(find("story-me-add") == nullptr, none);
    }
}

TEST_F(StatusTabTest, TheListKeepsRowsPerAuthorInRecentThenViewedOrder) {
    StatusListPane *pane = list();
    // Before the first refresh ends: my row and the footer, no empty-feed text.
    EXPECT_EQ(pane->shownOrder(), (QStringList{"story-me", "status-footer"}));
    feed(Json::array());
    EXPECT_EQ(pane->shownOrder(), (QStringList{"story-me", "status-empty-feed", "status-footer"}));
    EXPECT_EQ(text("status-empty-feed"), QStringLiteral("Nobody on the team posted in the last 24 h."));

    feed(Json::array({FakeStories::author(3, "Chika", Json::array({statusStory(31, true)})),
                      FakeStories::author(2, "Bento", Json::array({statusStory(21), statusStory(22), statusStory(23)}))}));
    EXPECT_EQ(pane->shownOrder(),
              (QStringList{"story-me", "status-recent", "story-2", "status-viewed", "story-3", "status-footer"}));
    auto *bento = window->findChild<QWidget *>(QStringLiteral("story-2"));
    ASSERT_TRUE(bento);
    EXPECT_EQ(bento->findChild<QLabel *>(QStringLiteral("story-count"))->text(), QStringLiteral("3"));
    EXPECT_TRUE(bento->findChild<QLabel *>(QStringLiteral("story-count"))->isVisible());
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("story-3"))->findChild<QLabel *>(QStringLiteral("story-count"))->isVisible());

    // Bento's stories all seen: the same row moves to VIEWED; Chika leaves.
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({statusStory(21, true), statusStory(22, true)}))}));
    testing_support::pumpEvents();
    EXPECT_EQ(pane->shownOrder(), (QStringList{"story-me", "status-viewed", "story-2", "status-footer"}));
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("story-2")), bento);
    EXPECT_EQ(window->findChild<QWidget *>(QStringLiteral("story-3")), nullptr);
    EXPECT_EQ(bento->findChild<QLabel *>(QStringLiteral("story-count"))->text(), QStringLiteral("2"));

    // The audience shows on my row only when it is restricted.
    feed(Json::array({FakeStories::author(kMe, "Aiko", Json::array({statusStory(1)}), true)}));
    for (const auto &[mode, shown, tip] : {std::tuple{"all", false, "My contacts"}, std::tuple{"except", true, "My contacts except 2"},
                                           std::tuple{"only", true, "Only 2 people"}}) {
        SCOPED_TRACE(mode);
        StoriesStore::I().audience = QString::fromLatin1(mode);
        StoriesStore::I().audienceIds = {4, 5};
        feed(Json::array({FakeStories::author(kMe, "Aiko", Json::array({statusStory(1)}), true)}));
        auto *icon = find("story-me-audience");
        EXPECT_EQ(icon != nullptr, shown);
        if (icon) EXPECT_EQ(icon->toolTip(), QString::fromLatin1(tip));
    }
}

TEST_F(StatusTabTest, TheWideLayoutHighlightsTheOpenAuthorAndRestartsTheViewerOnEveryOpen) {
    feed(Json::array({FakeStories::author(kMe, "Aiko", Json::array({statusStory(1)}), true),
                      FakeStories::author(2, "Bento", Json::array({statusStory(21)})),
                      FakeStories::author(3, "Chika", Json::array({statusStory(31)}))}));
    StatusListPane *pane = list(true);
    EXPECT_TRUE(find("status-empty-new"));  // the invitation while nothing is open

    tap(find("story-3"));
    const std::optional<int> first = StatusPane::I().openSerial().value();
    ASSERT_TRUE(first);
    EXPECT_EQ(StatusPane::I().selectedUserId().value(), std::optional<qint64>(3));
    EXPECT_EQ(StatusPane::I().startIndex(), 2);  // mine, then Bento, then Chika
    EXPECT_TRUE(selected(QStringLiteral("story-3")));
    EXPECT_FALSE(selected(QStringLiteral("story-me")));
    auto *viewer = find<StoryViewerScreen>(QStringLiteral("status-viewer-%1").arg(*first));
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(find("status-empty-new"));
    {
        // Wide enough for the arrows: the room beside the story is the embedded
        // viewer's dark ground, not the pane's pale one behind it.
        window->resize(1280, 780);
        nav->setGeometry(0, 0, 1280, 780);
        testing_support::pumpEvents();
        ASSERT_GE(viewer->width(), 640);
        const QImage shot = window->grab().toImage();
        const QPoint beside = viewer->mapTo(window.get(), QPoint(4, viewer->height() / 2));
        EXPECT_EQ(QColor(shot.pixel(beside)).name(), "#0f172a");
        window->resize(420, 780);
        nav->setGeometry(0, 0, 420, 780);
        testing_support::pumpEvents();
    }
    EXPECT_EQ(route(), u"home");  // embedded, nothing pushed

    // The same author again: a new serial and a fresh viewer.
    tap(find("story-3"));
    const std::optional<int> second = StatusPane::I().openSerial().value();
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *first);
    testing_support::pumpEvents();
    EXPECT_FALSE(find<StoryViewerScreen>(QStringLiteral("status-viewer-%1").arg(*first)));
    ASSERT_TRUE(find<StoryViewerScreen>(QStringLiteral("status-viewer-%1").arg(*second)));

    // My row: highlighted while my stories show.
    tap(find("story-me"));
    EXPECT_TRUE(selected(QStringLiteral("story-me")));
    EXPECT_FALSE(selected(QStringLiteral("story-3")));

    // Closing the embedded viewer clears the highlight and brings the invitation back.
    auto *close = find<QToolButton>(QStringLiteral("story-close"));
    ASSERT_TRUE(close);
    close->click();
    testing_support::pumpEvents();
    EXPECT_EQ(StatusPane::I().openSerial().value(), std::nullopt);
    EXPECT_EQ(StatusPane::I().selectedUserId().value(), std::nullopt);
    EXPECT_FALSE(selected(QStringLiteral("story-me")));
    EXPECT_TRUE(find("status-empty-new"));
    EXPECT_FALSE(window->findChild<StoryViewerScreen *>());

    // Closed before the viewer's first frame: its late "author shown" selects nobody.
    StatusPane::I().open(StoriesStore::I().viewerOrder(), 1);
    StatusPane::I().close();
    testing_support::pumpEvents();
    advance(100ms);
    testing_support::pumpEvents();
    EXPECT_EQ(StatusPane::I().selectedUserId().value(), std::nullopt);
    EXPECT_FALSE(selected(QStringLiteral("story-2")));

    // Another user signs in: what the last one opened is closed.
    tap(find("story-2"));
    ASSERT_TRUE(find<StoryViewerScreen>(QStringLiteral("status-viewer-%1").arg(*StatusPane::I().openSerial().value())));
    signIn(QStringLiteral("tok-2"), 8);
    testing_support::pumpEvents();
    EXPECT_EQ(StatusPane::I().openSerial().value(), std::nullopt);
    EXPECT_TRUE(StatusPane::I().authors().isEmpty());
    EXPECT_TRUE(find("status-empty-new"));
    signIn(QStringLiteral("tok-1"), kMe);

    // The narrow layout highlights nothing and pushes the viewer.
    pane->setWide(false);
    StatusPane::I().selectedUserId().set(2);
    EXPECT_FALSE(selected(QStringLiteral("story-2")));
    tap(find("story-2"));
    EXPECT_EQ(route(), u"story_viewer");
}

TEST_F(StatusTabTest, NewStatusOffersMediaThenTextAndOpensOnlyWhatWasChosen) {
    testing_support::ScriptedFileDialog files;
    list();
    auto entry = [this](const char *value) { return find(QStringLiteral("menu-entry-") + QLatin1String(value)); };
    auto chooseFromMe = [&](const char *value) {
        tap(find("story-me"));  // nothing of mine: the row starts composing
        ASSERT_TRUE(testing_support::pumpUntil([&] { return entry("media") && entry("text"); }));
        auto *media = entry("media");
        auto *text = entry("text");
        EXPECT_LT(media->mapTo(window.get(), QPoint()).y(), text->mapTo(window.get(), QPoint()).y());
        if (!value) {
            QTest::mouseClick(find("sheet-page"), Qt::LeftButton, {}, QPoint(200, 5));
            testing_support::pumpUntil([&] { return !entry("media"); });
            return;
        }
        QTest::mouseClick(entry(value), Qt::LeftButton);
        testing_support::pumpEvents();
    };

    // Dismissed: nothing opens, nothing is asked.
    chooseFromMe(nullptr);
    testing_support::pumpEvents();
    EXPECT_EQ(route(), u"home");
    EXPECT_TRUE(files.asked.isEmpty());

    // Media with the file dialog closed empty: nothing opens and no message.
    chooseFromMe("media");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return files.asked.size() == 1; }));
    testing_support::pumpEvents();
    EXPECT_EQ(route(), u"home");
    EXPECT_EQ(host->currentText(), QString());

    // Text: the composer page.
    chooseFromMe("text");
    ASSERT_TRUE(testing_support::pumpUntil([&] { return route() == u"story_text"; }));
}

TEST_F(StatusTabTest, StoryAwareAvatarsRingOnlyOtherPeopleWithStoriesAndTapOnlyThen) {
    feed(Json::array({FakeStories::author(kMe, "Aiko", Json::array({statusStory(1)}), true),
                      FakeStories::author(2, "Bento", Json::array({statusStory(21, true), statusStory(22)}))}));
    int taps = 0;
    auto face = [](double d) -> QWidget * { return new Avatar({.name = QStringLiteral("X"), .dimension = d, .ring = QString()}); };
    struct Case {
        qint64 userId;
        bool ring;
    };
    for (const Case c : {Case{0, false}, Case{kMe, false}, Case{2, true}, Case{9, false}}) {
        SCOPED_TRACE(c.userId);
        auto *avatar = new StoryAwareAvatar(c.userId, 40, face, [&] { ++taps; }, home);
        avatar->show();
        EXPECT_EQ(avatar->findChildren<QWidget *>(QRegularExpression(QStringLiteral("^story-ring-"))).size(), c.ring ? 1 : 0);
        const int before = taps;
        QTest::mouseClick(avatar, Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_EQ(taps - before, c.ring ? 1 : 0);
        delete avatar;
    }
    // The ring follows the store: gone with the author's stories.
    auto *bento = new StoryAwareAvatar(2, 40, face, {}, home);
    EXPECT_TRUE(bento->author());
    feed(Json::array());
    EXPECT_FALSE(bento->author());
    testing_support::pumpEvents();
    EXPECT_FALSE(bento->findChild<StoryAvatarRing *>());
    delete bento;
}

TEST_F(StatusTabTest, AnAvatarTapRunsInfoAtOnceWithoutStoriesAndOffersTheStoryWithThem) {
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({statusStory(21)}))}));
    int infos = 0;
    auto entry = [this](const char *value) { return find(QStringLiteral("menu-entry-") + QLatin1String(value)); };

    // No stories: info at once, no menu.
    framework::detach(storyAvatarTap(home, 9, QString(), [&] { ++infos; }));
    EXPECT_EQ(infos, 1);
    testing_support::pumpEvents();
    EXPECT_FALSE(entry("story"));

    // With stories: the menu; "info" runs info, "story" opens the viewer on that author alone.
    framework::detach(storyAvatarTap(home, 2, QString(), [&] { ++infos; }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return entry("story") && entry("info"); }));
    EXPECT_EQ(text("menu-sheet-title"), QStringLiteral("Bento"));  // the author's name without a title
    QTest::mouseClick(entry("info"), Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return infos == 2; }));

    framework::detach(storyAvatarTap(home, 2, QStringLiteral("Chat"), [&] { ++infos; }));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return entry("story") != nullptr; }));
    QTest::mouseClick(entry("story"), Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return route() == u"story_viewer"; }));
    auto *viewer = qobject_cast<StoryViewerScreen *>(nav->currentPage());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->playback().authorIndex(), 0);
    EXPECT_EQ(infos, 2);
}

TEST_F(StatusTabTest, OpeningAUsersStoriesRefreshesFirstAndSaysWhenTheyAreGone) {
    const Json reply{{"ok", true},
                     {"enabled", true},
                     {"authors", Json::array({FakeStories::author(2, "Bento", Json::array({statusStory(21, true)})),
                                              FakeStories::author(3, "Chika", Json::array({statusStory(31)}))})}};
    for (const auto delay : {0ms, 800ms}) {
        SCOPED_TRACE(delay.count());
        nav->popToFirst();
        quiet();
        stories.feed(reply, delay);
        // The viewer opens after the refresh, at Bento's place in the viewer order (unseen Chika first).
        const int before = stories.feedsAsked();
        auto opening = openStoriesOfUser(home, 2);
        framework::detach(std::move(opening));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return stories.feedsAsked() == before + 1; }));
        if (delay.count() > 0) {
            testing_support::pumpEvents();
            EXPECT_NE(route(), u"story_viewer");  // not before the feed has answered
            advance(delay);
        }
        ASSERT_TRUE(drive([&] { return route() == u"story_viewer"; }));
        auto *viewer = qobject_cast<StoryViewerScreen *>(nav->currentPage());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->playback().authorIndex(), 1);
    }

    // A user whose stories are gone.
    nav->popToFirst();
    quiet();
    stories.feed(reply);
    settle(openStoriesOfUser(home, 5));
    EXPECT_EQ(host->currentText(), QStringLiteral("This story is gone."));
    EXPECT_EQ(route(), u"home");

    // The context goes while the feed is late: nothing opens, nothing is said.
    host->hideCurrent();
    stories.feed(reply, 800ms);
    auto *gone = new QWidget(home);
    framework::detach(openStoriesOfUser(gone, 5));
    testing_support::pumpEvents();
    delete gone;
    advance(800ms);
    testing_support::pumpEvents();
    quiet();
    EXPECT_EQ(host->currentText(), QString());
    EXPECT_EQ(route(), u"home");
}

} // namespace
} // namespace zelto::test
