// The viewer screen offscreen on the fake clock against the fake chat
// server: closing (embedded and pushed), keys and the reply field, tap zones
// and the wide layout, and the actions as transcripts: reply, viewers,
// report and delete or discard.

#include "zelto/api/tests/stories_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/stories/story_viewer_screen.h"
#include "zelto/widgets/retained_stack.h"
#include "zelto/widgets/tests/paint_recorder.h"

#include "framework/navigator.h"
#include "framework/toast_host.h"
#include "framework/task.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QToolButton>

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

using testing_support::FakeResponse;
using testing_support::FakeStories;

// A square picture of one colour in `format`, as bytes.
QByteArray picture(QColor colour, const char *format) {
    // The bytes are encoded in memory: the buffer writes straight into `bytes` and has to be open
    // for writing before save(). One flat colour lets a test recognise the picture by a single
    // pixel, even after scaling or blurring.
    QImage image(32, 32, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The text gives the viewer a caption to show, which the tap and translate checks click on. Unless
// `seen` is passed the story is unseen, and the viewer starts an author at the first unseen story.
Json textStory(qint64 id, bool seen = false) {
    Json s = FakeStories::story(id, QStringLiteral("text"), QStringLiteral("2026-01-15 09:00:00"), seen);
    s["text"] = "hello";
    return s;
}

// Puts a real window with a navigator and a toast host around the viewer, so that closing, sheets
// and toasts can be watched from outside. A test calls feed() first, then open(), then acts
// through widgets looked up by object name, and reads the result from the playback, the toast
// text, the store or the requests the fake server recorded.
class StoryViewerScreenTest : public StoriesFixture {
protected:
    void SetUp() override {
        StoriesFixture::SetUp();
        savedLang_ = AppLang::current();
        // The language is fixed before any widget is built, because the tests compare whole
        // English labels.
        AppLang::code().set(QStringLiteral("en"));
        window = std::make_unique<QWidget>();
        window->resize(420, 780);
        nav = new framework::Navigator(window.get());
        nav->setGeometry(0, 0, 420, 780);
        nav->makeRoot();
        host = new framework::ToastHost(window.get());
        // A page below the viewer gives Close something to return to. Its route name is also where
        // the last test stops popping.
        framework::detach(nav->push(new QWidget, QStringLiteral("home")));
        window->show();
        // Qt gives keyboard focus only inside the active window. Without this the reply field
        // would never hold focus, and the checks on focus pausing the story would not work.
        QApplication::setActiveWindow(window.get());
        testing_support::pumpEvents();
    }
    void TearDown() override {
        // The window goes first and takes its widgets along, then pending events run, and only
        // then is the language restored and the base fixture taken down. No viewer is left by the
        // time the fixture underneath it goes.
        window.reset();
        testing_support::pumpEvents();
        AppLang::code().set(savedLang_);
        StoriesFixture::TearDown();
    }
    // Sets the store's authors directly, without a request. It has to run before open(), which
    // takes the viewer order from the store at that moment.
    void feed(Json authors) { StoriesStore::I().applyFeedForTesting(Json{{"enabled", true}, {"authors", std::move(authors)}}); }

    // The viewer pushed on the navigator, or embedded when `onClose` is given.
    StoryViewerScreen *open(int initial = 0, std::function<void()> onClose = {}) {
        // An empty `onClose` leaves the default options. With a callback the viewer is embedded
        // but still sits on the navigator here, so its Close only calls back and the route stays,
        // which lets a test close the same viewer several times. The caller does not own the
        // returned pointer and should not use it once the route is popped.
        StoryViewerScreen::Options options;
        if (onClose) {
            options.embedded = true;
            options.onClose = std::move(onClose);
        }
        auto *viewer = new StoryViewerScreen(StoriesStore::I().viewerOrder(), initial, options);
        framework::detach(nav->push(viewer, QStringLiteral("story_viewer")));
        testing_support::pumpEvents();
        return viewer;
    }
    bool viewerOpen() const { return nav->currentRouteName() == u"story_viewer"; }
    template <typename T>
    T *find(const char *name) const {
        // Several widgets may carry the same object name, for instance those of an earlier story,
        // so only a visible one counts. Null therefore means "not on screen", and tests use it to
        // check that a control is absent.
        for (T *w : window->findChildren<T *>(QString::fromLatin1(name)))
            if (w->isVisible()) return w;
        return nullptr;
    }
    bool waitFor(const std::function<bool()> &done) { return drive(done); }
    void click(QAbstractButton *b) {
        // A failed ASSERT leaves only this helper, and the test that called it goes on. click()
        // fires the button directly: it ignores whatever covers the button, does not move the
        // focus and does nothing on a disabled button. Use realClick() where any of that matters.
        ASSERT_TRUE(b);
        b->click();
        testing_support::pumpEvents();
    }
    // Mouse input as the window system delivers it: to whatever widget is
    // on top at that point of `w`.
    QPoint inWindow(QWidget *w, QPoint at) const { return w->mapTo(window.get(), at); }
    void realClick(QWidget *w, QPoint at) {
        // The event goes to the native window, which exists only once the widget has been shown,
        // as SetUp does. That is why the point is mapped from `w` to window coordinates first.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, inWindow(w, at));
        testing_support::pumpEvents();
    }
    // Press and release are separate and pump no events, so a test can advance the fake clock
    // between them to make a long press.
    void realPress(QWidget *w, QPoint at) { QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, inWindow(w, at)); }
    void realRelease(QWidget *w, QPoint at) { QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, inWindow(w, at)); }
    QString toastText() const { return host->currentText(); }
    QString labelText(const char *name) const {
        auto *label = find<QLabel>(name);
        // When no such label is visible the result names it, so a comparison fails with a readable
        // text instead of a null access.
        return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }
    QString buttonText(const char *name) const {
        auto *button = find<QPushButton>(name);
        return button ? button->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
    }

    // Only the window is owned here. `nav` and `host` are plain pointers made with the window as
    // parent, and they must not be used after TearDown resets it.
    std::unique_ptr<QWidget> window;
    framework::Navigator *nav = nullptr;
    framework::ToastHost *host = nullptr;
    QString savedLang_;
};

TEST_F(StoryViewerScreenTest, CloseEndsThePageOrTellsThePaneAndKeysMoveOnlyOutsideTheReplyField) {
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({textStory(1), textStory(2), textStory(4)})),
                      FakeStories::author(3, "Chika", Json::array({textStory(3)}))}));
    // Pushed: Close pops the route.
    auto *viewer = open();
    ASSERT_TRUE(viewerOpen());
    click(find<QToolButton>("story-close"));
    EXPECT_FALSE(viewerOpen());

    // Embedded: Close, Escape and the end of the last story call onClose.
    // Story 1 was seen in the first viewer: this one starts at story 2.
    int closes = 0;
    viewer = open(0, [&] { ++closes; });
    EXPECT_EQ(viewer->playback().storyIndex(), 1);
    // The embedded viewer stays where it is after Close, so the Escape below reaches the same
    // viewer and brings the count to 2.
    click(find<QToolButton>("story-close"));
    EXPECT_EQ(closes, 1);
    viewer->setFocus();
    QTest::keyClick(viewer, Qt::Key_Escape);
    EXPECT_EQ(closes, 2);

    // Keys move and pause; typed into the reply field they only edit it.
    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_EQ(viewer->playback().storyIndex(), 2);
    QTest::keyClick(viewer, Qt::Key_Space);
    EXPECT_TRUE(viewer->playback().paused());
    QTest::keyClick(viewer, Qt::Key_Space);
    EXPECT_FALSE(viewer->playback().paused());
    auto *reply = find<QLineEdit>("story-reply");
    ASSERT_TRUE(reply);
    reply->setFocus();
    testing_support::pumpEvents();
    EXPECT_TRUE(viewer->playback().paused());  // the field's focus pauses
    QTest::keyClicks(reply, QStringLiteral("a b"));
    QTest::keyClick(reply, Qt::Key_Left);
    // Inside the field, Left moves the cursor and Escape does not close. The story index and the
    // count of closes below prove that neither key got through to the viewer.
    QTest::keyClick(reply, Qt::Key_Escape);
    EXPECT_EQ(reply->text(), QStringLiteral("a b"));
    EXPECT_EQ(viewer->playback().storyIndex(), 2);
    EXPECT_EQ(closes, 2);
    viewer->setFocus();
    testing_support::pumpEvents();
    EXPECT_FALSE(viewer->playback().paused());

    // Right from the last story of the last author ends the viewer.
    QTest::keyClick(viewer, Qt::Key_Right);
    // Index 2 was Bento's last story, so Right goes on to Chika at author index 1. Her only story
    // is a text and completes after 6000 ms; it is that completion which raises the count from 2
    // to 3.
    EXPECT_EQ(viewer->playback().authorIndex(), 1);
    advance(6000ms);
    EXPECT_EQ(closes, 3);
}

// The bars are drawn again as a story runs, whatever kind it is: a text
// story starts at once, a photo once it has come.
TEST_F(StoryViewerScreenTest, TheBarsAreRedrawnWhileAStoryRuns) {
    // The bytes are not a real picture. The photo only has to arrive for the playback to start its
    // time, which is all this test waits for.
    chatServer.on("GET", "media/2.bin", FakeResponse::text("PHOTO", 200, "image/jpeg"));
    Json photo = FakeStories::story(2, QStringLiteral("image"), QStringLiteral("2026-01-15 09:00:00"), false);
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({textStory(1), photo}))}));
    auto *viewer = open();
    auto *header = find<QWidget>("story-header");
    ASSERT_TRUE(header);
    for (int story : {0, 1}) {
        SCOPED_TRACE(story);
        // For the second story this also waits out the photo's loading, during which the playback
        // does not run and the bars have no reason to move.
        ASSERT_TRUE(waitFor([&] { return viewer->playback().storyIndex() == story && viewer->playback().running(); }));
        PaintRecorder paints(header);
        int drawn = 0;
        for (int step = 0; step < 10; ++step) {
            // Clearing before each step means a step counts once at most, however often it paints.
            // A total of 10 therefore says that every 100 ms step redrew the header, not that one
            // step did so many times.
            paints.clear();
            advance(100ms);
            drawn += paints.painted().contains(QStringLiteral("story-header")) ? 1 : 0;
        }
        EXPECT_EQ(drawn, 10);
        // One second of the story has passed in the steps, so 6 s more is enough to complete its 6
        // s and move on.
        advance(6000ms);
    }
}

TEST_F(StoryViewerScreenTest, TapZonesAndTheWideLayoutWithArrows) {
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({textStory(1), textStory(2), textStory(3)}))}));
    auto *viewer = open();
    // Narrow: the column is the whole width, no arrows.
    EXPECT_EQ(viewer->columnRect(), viewer->rect());
    EXPECT_FALSE(find<QToolButton>("story-next"));
    auto *taps = find<QWidget>("story-taps");
    ASSERT_TRUE(taps);
    EXPECT_EQ(taps->geometry().top(), 70);
    // QRect::bottom() is the last row inside, hence the extra 1. In a viewer 780 high the zones
    // cover rows 70 to 689, and 780 - 689 - 1 = 90 rows stay free for the footer.
    EXPECT_EQ(viewer->height() - taps->geometry().bottom() - 1, 90);
    // This and the next click are sent to the zones widget itself, so they test only how it splits
    // its width. Whether input gets there through the text above it is checked further down with
    // realClick().
    QTest::mouseClick(taps, Qt::LeftButton, {}, QPoint(taps->width() - 10, 100));
    EXPECT_EQ(viewer->playback().storyIndex(), 1);
    QTest::mouseClick(taps, Qt::LeftButton, {}, QPoint(10, 100));
    EXPECT_EQ(viewer->playback().storyIndex(), 0);
    // A long press holds, the release resumes.
    QTest::mousePress(taps, Qt::LeftButton, {}, QPoint(100, 100));
    advance(StoryViewerScreen::kLongPress);
    EXPECT_TRUE(viewer->playback().paused());
    QTest::mouseRelease(taps, Qt::LeftButton, {}, QPoint(100, 100));
    EXPECT_FALSE(viewer->playback().paused());
    EXPECT_EQ(viewer->playback().storyIndex(), 0);

    // The story's text lies over the zones and lets taps and holds through.
    auto *text = find<QLabel>("story-caption-text");
    ASSERT_TRUE(text);
    const QPoint onText = text->rect().center();
    // The tap has to land in the zone that moves on. In a window 420 wide the left third ends at
    // 140, so the middle of the text must lie to the right of that for the next check to mean
    // anything.
    ASSERT_GT(inWindow(text, onText).x(), viewer->width() / 3);
    // The same height as the text but 20 pixels from the left edge, in viewer coordinates, so that
    // only the horizontal position decides the direction.
    const QPoint leftOfText(20, viewer->mapFrom(window.get(), inWindow(text, onText)).y());
    realClick(text, onText);
    EXPECT_EQ(viewer->playback().storyIndex(), 1);
    realClick(viewer, leftOfText);
    EXPECT_EQ(viewer->playback().storyIndex(), 0);
    // Two moves have happened since the first lookup and the label may have been built again, so
    // it is looked up anew. `onText` still fits, because each story here has the same text.
    text = find<QLabel>("story-caption-text");
    ASSERT_TRUE(text);
    realPress(text, onText);
    advance(StoryViewerScreen::kLongPress);
    EXPECT_TRUE(viewer->playback().paused());
    realRelease(text, onText);
    testing_support::pumpEvents();
    EXPECT_FALSE(viewer->playback().paused());
    // A tap at this point would have moved to index 1. Staying at 0 shows that the release after a
    // hold is not taken for a tap as well.
    EXPECT_EQ(viewer->playback().storyIndex(), 0);
    // Its own controls keep their input: the toggle translates without a
    // move, and the wheel over the text goes to the caption's scrolling.
    auto *translate = find<QPushButton>("story-translate");
    ASSERT_TRUE(translate);
    realClick(translate, translate->rect().center());
    // The count shows that the request was made, and the enabled button that its answer has been
    // handled.
    ASSERT_TRUE(waitFor([&] { return stories.asked(QStringLiteral("story_translate")) == 1 && translate->isEnabled(); }));
    EXPECT_EQ(viewer->playback().storyIndex(), 0);
    auto *scroll = find<QWidget>("story-caption")->findChild<QScrollArea *>();
    ASSERT_TRUE(scroll);
    EXPECT_TRUE(scroll->viewport()->isAncestorOf(window->childAt(inWindow(text, onText))));

    // Wide: a centred column of min(W - 140, max(360, H * 9 / 16)); the
    // previous arrow is off on the very first story.
    window->resize(1280, 800);
    // The navigator was placed by hand in SetUp, so it has to be resized by hand together with the
    // window.
    nav->setGeometry(0, 0, 1280, 800);
    testing_support::pumpEvents();
    // For 1280 x 800: 800 * 9 / 16 = 450, which is above 360 and below 1280 - 140 = 1140. The
    // column is therefore 450 wide and starts at 415.
    EXPECT_EQ(viewer->columnRect(), QRect((1280 - 450) / 2, 0, 450, 800));
    auto *prev = find<QToolButton>("story-prev");
    ASSERT_TRUE(prev && find<QToolButton>("story-next"));
    EXPECT_FALSE(prev->isEnabled());
    click(find<QToolButton>("story-next"));
    EXPECT_TRUE(prev->isEnabled());
}

TEST_F(StoryViewerScreenTest, AReplyIsSentTrimmedOnceTextIsThereAndARefusalKeepsTheText) {
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({textStory(1)}))}));
    auto *viewer = open();
    auto *reply = find<QLineEdit>("story-reply");
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->placeholderText(), QStringLiteral("Reply to Bento…"));
    reply->setFocus();
    // Only spaces: nothing is left after trimming, so no request goes out and no message appears
    // either.
    reply->setText(QStringLiteral("   "));
    QTest::keyClick(reply, Qt::Key_Return);
    testing_support::pumpEvents();
    EXPECT_EQ(stories.asked(QStringLiteral("story_reply")), 0);
    EXPECT_TRUE(toastText().isEmpty());

    // Scripted answers are used up in order. Return gets the refusal, and the later click on Send
    // gets the success.
    stories.script(QStringLiteral("story_reply"), FakeResponse::json(Json{{"error", "denied"}, {"message", "Replies are off."}}, 409));
    stories.script(QStringLiteral("story_reply"), FakeResponse::json(Json{{"ok", true}}));
    reply->setText(QStringLiteral("  nice one "));
    QTest::keyClick(reply, Qt::Key_Return);
    ASSERT_TRUE(waitFor([&] { return !toastText().isEmpty(); }));
    EXPECT_EQ(reply->text(), QStringLiteral("  nice one "));
    // The field still holds both the text and the focus, so the story stays paused and the user
    // can try again.
    EXPECT_TRUE(viewer->playback().paused());

    // click() moves no focus by itself, so when the field has lost it below, the successful send
    // was the cause.
    click(find<QToolButton>("story-send"));
    ASSERT_TRUE(waitFor([&] { return toastText().startsWith(u"Reply sent"); }));
    EXPECT_EQ(toastText(), QStringLiteral("Reply sent to Bento in the chat."));
    EXPECT_TRUE(find<QLineEdit>("story-reply")->text().isEmpty());
    EXPECT_FALSE(viewer->playback().paused());  // the field lost its focus
    const auto &requests = chatServer.requests();
    // The list also holds the seen report and the refused reply, so it is searched from the end to
    // get the latest reply. The field kept its spaces after the refusal, while the form value
    // below is trimmed.
    const auto sent = std::find_if(requests.rbegin(), requests.rend(),
                                   [](const RecordedRequest &r) { return r.queryValue(QStringLiteral("action")) == u"story_reply"; });
    ASSERT_NE(sent, requests.rend());
    EXPECT_EQ(sent->formValue(QStringLiteral("story_id")), QStringLiteral("1"));
    EXPECT_EQ(sent->formValue(QStringLiteral("text")), QStringLiteral("nice one"));
}

TEST_F(StoryViewerScreenTest, AReportShortensTheRowAndMovesOnOrCloses) {
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({textStory(1), textStory(2)})),
                      FakeStories::author(3, "Chika", Json::array({textStory(3)}))}));
    stories.script(QStringLiteral("story_report"), FakeResponse::json(Json{{"ok", true}, {"message", "Thanks, we will look."}}));
    auto *viewer = open();
    // Opens the sheet, checks that it pauses the story, then picks the numbered reason, or
    // dismisses the sheet when given 0. It first waits for the button, since the report before may
    // just have changed the story on screen.
    auto report = [&](int reason) {
        ASSERT_TRUE(waitFor([&] { return find<QToolButton>("story-report") != nullptr; }));
        click(find<QToolButton>("story-report"));
        ASSERT_TRUE(waitFor([&] { return find<QWidget>("story-report-sheet") != nullptr; }));
        EXPECT_TRUE(viewer->playback().paused());
        if (reason == 0) {
            // The sheet is a route of its own, so one pop dismisses it and leaves the viewer below
            // it open.
            nav->pop();
        } else {
            // find() takes a plain char pointer. The temporary byte array behind it lives until
            // the whole expression ends, which is long enough for the lookup; kept in a variable
            // for later, the pointer would dangle.
            click(find<QPushButton>(QStringLiteral("story-report-reason-%1").arg(reason).toLatin1().constData()));
        }
        testing_support::pumpEvents();
    };
    // Dismissed: nothing sent, playback goes on.
    report(0);
    EXPECT_EQ(stories.asked(QStringLiteral("story_report")), 0);
    EXPECT_FALSE(viewer->playback().paused());

    // One of two: the remaining one shows.
    report(2);
    ASSERT_TRUE(waitFor([&] { return viewer->playback().items().size() == 1; }));
    EXPECT_EQ(toastText(), QStringLiteral("Thanks, we will look."));
    EXPECT_EQ(viewer->playback().story()->id(), 2);
    EXPECT_FALSE(viewer->playback().paused());
    // The status list loses it as well, until the next refresh.
    ASSERT_TRUE(StoriesStore::I().authorOf(2));
    // The viewer and the store each keep a list of stories, and a report has to shorten both. If
    // only the viewer's list changed, the reported story would still be offered in the status
    // list.
    EXPECT_EQ(StoriesStore::I().authorOf(2)->stories.size(), 1);
    const auto &requests = chatServer.requests();
    const auto sent = std::find_if(requests.rbegin(), requests.rend(),
                                   [](const RecordedRequest &r) { return r.queryValue(QStringLiteral("action")) == u"story_report"; });
    ASSERT_NE(sent, requests.rend());
    EXPECT_EQ(sent->formValue(QStringLiteral("story_id")), QStringLiteral("1"));
    // The button is found by number, but the server is sent the reason's text.
    EXPECT_EQ(sent->formValue(QStringLiteral("reason")), QStringLiteral("Harassment or bullying"));

    // A refused report keeps the story and says why.
    stories.script(QStringLiteral("story_report"), FakeResponse::json(Json{{"error", "x"}}, 404));
    report(1);
    ASSERT_TRUE(waitFor([&] { return toastText() == u"Not found."; }));
    EXPECT_EQ(viewer->playback().items().size(), 1);
    EXPECT_EQ(viewer->playback().story()->id(), 2);
    EXPECT_FALSE(viewer->playback().paused());

    // The author's last story: the next author plays, and going back finds
    // no empty author in between.
    stories.script(QStringLiteral("story_report"), FakeResponse::json(Json{{"ok", true}}));
    report(1);
    ASSERT_TRUE(waitFor([&] { return viewer->playback().story() && viewer->playback().story()->id() == 3; }));
    EXPECT_TRUE(waitFor([&] { return labelText("story-title") == u"Chika"; }));
    EXPECT_FALSE(StoriesStore::I().authorOf(2));
    // Bento has been dropped from the viewer as a whole, so Chika's story is now the very first
    // one and going back only starts it over.
    viewer->playback().prev();
    testing_support::pumpEvents();
    ASSERT_TRUE(viewer->playback().story());
    EXPECT_EQ(viewer->playback().story()->id(), 3);

    // The last author's last story: the viewer closes.
    stories.script(QStringLiteral("story_report"), FakeResponse::json(Json{{"ok", true}}));
    report(1);
    ASSERT_TRUE(waitFor([&] { return !viewerOpen(); }));
    // Four reports went out: one accepted, one refused and two more accepted. The dismissed sheet
    // sent nothing.
    EXPECT_EQ(stories.asked(QStringLiteral("story_report")), 4);
}

// The report sheet takes the focus from the reply field: the story stays
// paused under the sheet instead of running on to the next one.
TEST_F(StoryViewerScreenTest, AReportSheetOpenedFromTheReplyFieldKeepsTheStoryPaused) {
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({textStory(1), textStory(2)}))}));
    auto *viewer = open();
    auto *reply = find<QLineEdit>("story-reply");
    ASSERT_TRUE(reply);
    reply->setFocus();
    testing_support::pumpEvents();
    ASSERT_TRUE(viewer->playback().paused());
    // Opening the viewer has already reported the first story, so the later check compares with
    // this count rather than with 0.
    const int viewsBefore = stories.asked(QStringLiteral("story_view"));
    auto *report = find<QToolButton>("story-report");
    ASSERT_TRUE(report);
    click(report);
    ASSERT_TRUE(waitFor([&] { return find<QWidget>("story-report-sheet") != nullptr; }));
    EXPECT_FALSE(reply->hasFocus());
    // Longer than the 6 s of a text story. Had the field's loss of focus resumed the playback,
    // story 2 would be showing by now and one more view would have been reported.
    advance(7000ms);
    EXPECT_TRUE(viewer->playback().paused());
    EXPECT_EQ(viewer->playback().storyIndex(), 0);
    EXPECT_EQ(stories.asked(QStringLiteral("story_view")), viewsBefore);
}

// The status tab keeps its embedded viewer while another tab shows: hidden,
// it neither runs out its story nor reports the next one seen; shown again it
// goes on from where it stood, unless the user had paused it.
TEST_F(StoryViewerScreenTest, AViewerOnAHiddenPageStandsStillUntilItShowsAgain) {
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({textStory(1), textStory(2), textStory(3)}))}));
    // The tabs are a second child of the window beside the navigator. They are raised later on so
    // that they cover the home page.
    auto *tabs = new RetainedStack(window.get());
    tabs->setGeometry(window->rect());
    StoryViewerScreen::Options options;
    options.embedded = true;
    options.onClose = [] {};
    auto *viewer = new StoryViewerScreen(StoriesStore::I().viewerOrder(), 0, options);
    // The page function hands out the viewer made above instead of building one, so the test keeps
    // a pointer to it across tab changes.
    tabs->setPages({{QStringLiteral("status"), [viewer] { return static_cast<QWidget *>(viewer); }},
                    {QStringLiteral("rooms"), [] { return new QWidget; }}});
    tabs->setCurrent(QStringLiteral("status"));
    tabs->show();
    tabs->raise();
    ASSERT_TRUE(waitFor([&] { return viewer->playback().running(); }));
    // Half of the 6 s of a text story, the point where it must still stand after the tab change.
    advance(3000ms);
    const auto away = [&](int index, int views) {
        tabs->setCurrent(QStringLiteral("rooms"));
        testing_support::pumpEvents();
        // 20 s exceeds the 18 s that all three stories take together, so a viewer that kept
        // running would have gone through them and sent the other reports. `index` and `views` are
        // what must still hold while it is hidden.
        advance(20000ms);
        EXPECT_EQ(viewer->playback().storyIndex(), index);
        EXPECT_EQ(stories.asked(QStringLiteral("story_view")), views);
        tabs->setCurrent(QStringLiteral("status"));
        testing_support::pumpEvents();
    };
    away(0, 1);
    EXPECT_FALSE(viewer->playback().paused());
    EXPECT_NEAR(viewer->playback().progress(), 0.5, 0.01);
    // 3000 + 3100 = 6100 ms, just past the end of the first story. Had the story started over on
    // return, it would still be at index 0.
    advance(3100ms);
    EXPECT_EQ(viewer->playback().storyIndex(), 1);
    EXPECT_EQ(stories.asked(QStringLiteral("story_view")), 2);

    // Paused by the user before leaving: still paused on return.
    viewer->playback().pause();
    // Returning resumes only what hiding had paused. The 7 s that follow would finish a 6 s story,
    // so index 1 afterwards confirms the user's pause survived.
    away(1, 2);
    EXPECT_TRUE(viewer->playback().paused());
    advance(7000ms);
    EXPECT_EQ(viewer->playback().storyIndex(), 1);
}

// A video that is not playing shows its poster over the blurred thumbnail;
// a poster that cannot be fetched leaves the thumbnail alone.
TEST_F(StoryViewerScreenTest, AVideoNotPlayingShowsItsPosterOverTheBlurredThumbnail) {
    chatServer.on("GET", "media/poster.png", FakeResponse::text(picture(Qt::red, "PNG"), 200, "image/png"));
    chatServer.on("GET", "media/missing.png", FakeResponse::text("gone", 404));
    const QByteArray thumb = "data:image/jpeg;base64," + picture(Qt::blue, "JPG").toBase64();
    Json videos = Json::array();
    for (const char *poster : {"media/poster.png", "media/missing.png"}) {
        // The id follows from the list's length before the story is added, so the two videos get
        // the ids 1 and 2.
        Json video = FakeStories::story(int(videos.size()) + 1, QStringLiteral("video"), QStringLiteral("2026-01-15 09:00:00"), false);
        video["media_url"] = "";  // nothing to play: the video never starts
        video["poster_url"] = poster;
        video["thumb"] = thumb.toStdString();
        videos.push_back(video);
    }
    feed(Json::array({FakeStories::author(2, "Bento", videos)}));
    auto *viewer = open();
    auto *content = find<QWidget>("story-content");
    ASSERT_TRUE(content);
    // Reads the middle pixel of what is really painted. Blurring a flat colour leaves it as it
    // was, so red there means the poster and blue the thumbnail.
    const auto centre = [&] {
        const QImage shot = content->grab().toImage();
        return shot.pixelColor(shot.rect().center());
    };
    const auto near = [](QColor a, QColor b) {
        // JPEG shifts colours a little, so a summed difference below 40 still counts as equal.
        // Pure red and pure blue are 510 apart and cannot be mixed up.
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 40;
    };
    EXPECT_TRUE(waitFor([&] { return near(centre(), Qt::red); })) << centre().name().toStdString();
    EXPECT_EQ(labelText("story-message"), QStringLiteral("The video cannot play here."));

    viewer->playback().next();
    testing_support::pumpEvents();
    // The thumbnail is blue before the poster's answer as well, so the colour alone would pass too
    // early. Waiting for the request makes the check below look at the state after the poster was
    // asked for.
    ASSERT_TRUE(waitFor([&] {
        return std::any_of(chatServer.requests().begin(), chatServer.requests().end(),
                           [](const RecordedRequest &r) { return r.path.endsWith(u"media/missing.png"); });
    }));
    testing_support::pumpEvents();
    EXPECT_TRUE(near(centre(), Qt::blue)) << centre().name().toStdString();
}

// The viewer's buttons take clicks, not the keyboard: after a click the
// arrows and Space still move and pause the viewer.
TEST_F(StoryViewerScreenTest, AfterAButtonIsClickedTheKeysStillDriveTheViewer) {
    struct Case {
        const char *button;
        std::function<void()> setUp;
        std::function<bool()> done;  // the click's work is over
    };
    const QList<Case> cases{
        {"story-translate",
         [&] { feed(Json::array({FakeStories::author(2, "Bento", Json::array({textStory(1), textStory(2)}))})); },
         [&] { return stories.asked(QStringLiteral("story_translate")) == 1 && find<QPushButton>("story-translate")->isEnabled(); }},
        {"story-retry",
         [&] {
             // The last argument makes this the user's own author, whose stories are followed by
             // the uploads still in the queue.
             feed(Json::array({FakeStories::author(7, "Aiko", Json::array({textStory(5, true)}), true)}));
             auto failed = std::make_shared<StoryItem>(Json{{"id", 0}, {"kind", "text"}, {"status", "sending"}, {"text", "draft"}});
             failed->localKey = QStringLiteral("l1");
             failed->failed = true;
             // Marked seen so that the viewer starts at index 0, the story before it. An unseen
             // upload would be the starting point itself, and next() would then move past it.
             failed->seen = true;
             failed->draft = std::make_shared<StoryDraft>();
             failed->draft->kind = QStringLiteral("text");
             failed->draft->text = QStringLiteral("draft");
             // The upload is queued as already failed, and that state is what brings up the retry
             // button. The draft gives the retry something to send.
             StoriesStore::I().addToQueueForTesting(failed);
         },
         [&] { return stories.asked(QStringLiteral("story_create")) == 1 && !StoriesStore::I().pumping(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        c.setUp();
        auto *viewer = open();
        viewer->playback().next();
        testing_support::pumpEvents();
        auto *button = find<QPushButton>(c.button);
        ASSERT_TRUE(button);
        // A real click is needed here, because click() never moves the focus and the test would
        // then pass even if the button did take it.
        realClick(button, button->rect().center());
        ASSERT_TRUE(waitFor(c.done));
        ASSERT_FALSE(viewer->playback().paused());
        // The key goes to the window and from there to whatever has the focus. If the button had
        // kept it, Space would press the button again instead of pausing the viewer.
        QTest::keyClick(window->windowHandle(), Qt::Key_Space);
        EXPECT_TRUE(viewer->playback().paused());
        QTest::keyClick(window->windowHandle(), Qt::Key_Left);
        EXPECT_EQ(viewer->playback().storyIndex(), 0);
        // Takes this viewer away so that the next case looks up its buttons in its own viewer
        // only.
        nav->pop();
        testing_support::pumpEvents();
    }
}

// Moving to a story whose footer holds other controls (here the public
// viewers pill above the reply field) gives the footer their height again.
TEST_F(StoryViewerScreenTest, TheFooterTakesTheHeightOfTheNextStorysControls) {
    Json open1 = textStory(1);
    Json seen = textStory(2);
    seen["viewers_public"] = true;
    seen["views"] = 3;
    // Two viewers are previewed although three have seen the story, so the pill draws two avatars,
    // as the ring count below expects.
    seen["viewers_preview"] = Json::array({Json{{"user_id", 3}, {"name", "Chika"}}, Json{{"user_id", 4}, {"name", "Dai"}}});
    feed(Json::array({FakeStories::author(2, "Bento", Json::array({open1, seen}))}));
    auto *viewer = open();
    auto *footer = find<QWidget>("story-footer");
    ASSERT_TRUE(footer);
    // Measured on the first story, which has no pill, so that the growth on the second one can be
    // seen.
    const int before = footer->height();
    viewer->playback().next();
    ASSERT_TRUE(waitFor([&] { return viewer->playback().story() && viewer->playback().story()->id() == 2; }));
    testing_support::pumpEvents();
    ASSERT_TRUE(waitFor([&] { return footer->height() > before; })) << "the pill adds its row";
    EXPECT_EQ(footer->height(), footer->sizeHint().height());
    // The footer has to grow upwards: its last row stays the viewer's last row, which is the
    // height minus 1.
    EXPECT_EQ(footer->geometry().bottom(), viewer->height() - 1);
    auto *reply = find<QLineEdit>("story-reply");
    ASSERT_TRUE(reply);
    // A footer that kept its old height would squeeze the reply field to make room for the pill.
    EXPECT_GE(reply->height(), reply->sizeHint().height());

    // Each avatar of the pill sits in a round dark ring: its corners show the pill.
    auto *pill = find<QWidget>("story-public-viewers");
    ASSERT_TRUE(pill);
    const QImage picture = pill->grab().toImage();
    const QList<QWidget *> rings = pill->findChildren<QWidget *>(QStringLiteral("story-viewer-ring"));
    ASSERT_EQ(rings.size(), 2);
    const QColor dark(0x0F, 0x17, 0x2A);
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue()) < 24;
    };
    const QWidget *last = rings.back();
    // The grabbed image is in device pixels while widget positions are logical, so position and
    // width are both multiplied by the ratio.
    const QPoint at = last->mapTo(pill, QPoint(0, 0)) * picture.devicePixelRatio();
    const int side = int(last->width() * picture.devicePixelRatio());
    // A circle inside a square leaves the corners free and touches the side halfway down. The
    // pixel near the top right corner must therefore show the pill, and the one at mid-height on
    // the right edge the dark ring.
    EXPECT_FALSE(near(picture.pixelColor(at + QPoint(side - 2, 1)), dark)) << "the ring's corner is not dark";
    EXPECT_TRUE(near(picture.pixelColor(at + QPoint(side - 1, side / 2)), dark)) << "its edge is";
}

TEST_F(StoryViewerScreenTest, MyStoriesListViewersAndDeleteAsksWhileADiscardDoesNot) {
    Json mine = FakeStories::story(5, QStringLiteral("text"), QStringLiteral("2026-01-15 09:00:00"), true);
    mine["views"] = 2;
    Json second = mine;
    second["id"] = 6;
    feed(Json::array({FakeStories::author(7, "Aiko", Json::array({mine, second}), true),
                      FakeStories::author(2, "Bento", Json::array({textStory(1)}))}));
    auto failed = std::make_shared<StoryItem>(Json{{"id", 0}, {"kind", "text"}, {"status", "sending"}, {"text", "draft"}});
    failed->localKey = QStringLiteral("l1");
    failed->failed = true;
    failed->error = QStringLiteral("Upload refused.");
    failed->seen = true;
    failed->draft = std::make_shared<StoryDraft>();
    failed->draft->kind = QStringLiteral("text");
    failed->draft->text = QStringLiteral("draft");
    StoriesStore::I().addToQueueForTesting(failed);
    // Bento has an unseen story, yet the viewer opens on the user's own stories. These and the
    // queued upload are all marked seen, so it begins with story 5.
    auto *viewer = open();
    ASSERT_TRUE(viewer->playback().ownAuthor());
    EXPECT_EQ(labelText("story-title"), QStringLiteral("My status"));
    EXPECT_FALSE(find<QLineEdit>("story-reply"));
    EXPECT_FALSE(find<QToolButton>("story-report"));
    EXPECT_EQ(buttonText("story-seen-by"), QStringLiteral("Seen by 2"));

    // The viewers sheet, first failing, then with rows.
    stories.script(QStringLiteral("story_viewers"), FakeResponse::json(Json{{"error", "x"}}, 404));
    stories.script(QStringLiteral("story_viewers"),
                   FakeResponse::json(Json{{"viewers", Json::array({Json{{"user_id", "2"}, {"name", "Bento"}, {"viewed_at", "2026-01-15 09:30:00"}}})}}));
    click(find<QPushButton>("story-seen-by"));
    ASSERT_TRUE(waitFor([&] { return find<QLabel>("story-viewers-title") != nullptr; }));
    // The title counts the rows that were loaded and not the story's own view count. It reads 0
    // after the failed request although the button says 2, and 1 once a single row has come.
    EXPECT_EQ(labelText("story-viewers-title"), QStringLiteral("Seen by 0"));
    EXPECT_EQ(labelText("story-viewers-error"), QStringLiteral("Not found."));
    EXPECT_TRUE(viewer->playback().paused());
    nav->pop();
    testing_support::pumpEvents();
    EXPECT_FALSE(viewer->playback().paused());
    click(find<QPushButton>("story-seen-by"));
    ASSERT_TRUE(waitFor([&] { return find<QWidget>("story-viewer-row") != nullptr; }));
    EXPECT_EQ(labelText("story-viewers-title"), QStringLiteral("Seen by 1"));
    nav->pop();
    testing_support::pumpEvents();

    // Delete asks; Cancel keeps the story.
    click(find<QToolButton>("story-delete"));
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("story-delete-cancel") != nullptr; }));
    EXPECT_EQ(labelText("story-delete-title"), QStringLiteral("Delete this story?"));
    click(find<QPushButton>("story-delete-cancel"));
    EXPECT_EQ(stories.asked(QStringLiteral("story_delete")), 0);
    EXPECT_FALSE(viewer->playback().paused());
    click(find<QToolButton>("story-delete"));
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("story-delete-confirm") != nullptr; }));
    click(find<QPushButton>("story-delete-confirm"));
    ASSERT_TRUE(waitFor([&] { return toastText() == u"Story deleted."; }));
    // There were three items: stories 5 and 6 and the upload. Deleting story 5 leaves two, and the
    // viewer shows the one that moved into its place.
    EXPECT_EQ(viewer->playback().items().size(), 2);  // story 6 and the failed upload
    EXPECT_EQ(viewer->playback().story()->id(), 6);

    // The failed upload offers retry and discard; discarding asks nothing.
    viewer->playback().next();
    testing_support::pumpEvents();
    EXPECT_EQ(labelText("story-message"), QStringLiteral("Upload refused."));
    // The buttons take real clicks: Try again sends it (the server refuses
    // again), on the same story.
    const int failedIndex = viewer->playback().storyIndex();
    auto *retry = find<QPushButton>("story-retry");
    ASSERT_TRUE(retry);
    realClick(retry, retry->rect().center());
    ASSERT_TRUE(waitFor([&] { return stories.asked(QStringLiteral("story_create")) == 1 && !StoriesStore::I().pumping(); }));
    EXPECT_EQ(viewer->playback().storyIndex(), failedIndex);
    // Compares pointers: the retry works on the same queued item and does not replace it with a
    // new one, so the viewer keeps showing it.
    EXPECT_EQ(viewer->playback().story(), failed);
    ASSERT_TRUE(failed->failed);
    auto *discard = find<QPushButton>("story-discard");
    ASSERT_TRUE(discard);
    realClick(discard, discard->rect().center());
    // There is no wait before this check, because a discard only removes the item from the local
    // queue and has no answer to wait for.
    EXPECT_TRUE(StoriesStore::I().queue().isEmpty());
    EXPECT_FALSE(find<QPushButton>("story-delete-confirm"));
    EXPECT_TRUE(viewerOpen());

    // Deleting the last own story closes, although Bento follows.
    click(find<QToolButton>("story-delete"));
    ASSERT_TRUE(waitFor([&] { return find<QPushButton>("story-delete-confirm") != nullptr; }));
    click(find<QPushButton>("story-delete-confirm"));
    ASSERT_TRUE(waitFor([&] { return !viewerOpen(); }));
    // Two confirmed deletions. Neither Cancel nor the discard sent a request.
    EXPECT_EQ(stories.asked(QStringLiteral("story_delete")), 2);
}

// A 200 answer holding "ok": false refuses the action: the server's words
// show and nothing changes as if it had been done.
TEST_F(StoryViewerScreenTest, AnOkFalseAnswerRefusesReplyReportDeleteAndTheViewersList) {
    // Sent with status 200, so only the "ok" field tells it apart from a success. Code that looked
    // at the status alone would report the action as done.
    const Json refusal{{"ok", false}, {"message", "Story expired"}};
    struct Case {
        const char *action;
        bool mine;
        std::function<void(StoryViewerScreen *)> act;
        std::function<bool()> refused;  // the refusal is on screen
    };
    const QList<Case> cases{
        {"story_reply", false,
         [&](StoryViewerScreen *) {
             auto *reply = find<QLineEdit>("story-reply");
             ASSERT_TRUE(reply);
             reply->setFocus();
             reply->setText(QStringLiteral("nice"));
             QTest::keyClick(reply, Qt::Key_Return);
         },
         [&] { return toastText() == u"Story expired"; }},
        {"story_report", false,
         [&](StoryViewerScreen *) {
             click(find<QToolButton>("story-report"));
             ASSERT_TRUE(waitFor([&] { return find<QWidget>("story-report-sheet") != nullptr; }));
             click(find<QPushButton>("story-report-reason-1"));
         },
         [&] { return toastText() == u"Story expired"; }},
        {"story_delete", true,
         [&](StoryViewerScreen *) {
             click(find<QToolButton>("story-delete"));
             ASSERT_TRUE(waitFor([&] { return find<QPushButton>("story-delete-confirm") != nullptr; }));
             click(find<QPushButton>("story-delete-confirm"));
         },
         [&] { return toastText() == u"Story expired"; }},
        {"story_viewers", true, [&](StoryViewerScreen *) { click(find<QPushButton>("story-seen-by")); },
         [&] { return labelText("story-viewers-error") == u"Story expired"; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.action);
        Json mine = FakeStories::story(5, QStringLiteral("text"), QStringLiteral("2026-01-15 09:00:00"), true);
        mine["views"] = 2;
        Json second = mine;
        second["id"] = 6;
        // Deleting and listing viewers exist only on own stories, replying and reporting only on
        // those of others. Both feeds hold two stories with the ids 5 and 6, so the checks on the
        // counts below fit either one.
        feed(c.mine ? Json::array({FakeStories::author(7, "Aiko", Json::array({mine, second}), true)})
                    : Json::array({FakeStories::author(2, "Bento", Json::array({textStory(5), textStory(6)}))}));
        stories.script(QString::fromLatin1(c.action), FakeResponse::json(refusal));
        // The toast cases expect the same words. One left over from the case before would satisfy
        // the wait below before this case's answer had come.
        host->hideCurrent();
        auto *viewer = open();
        c.act(viewer);
        ASSERT_TRUE(waitFor(c.refused)) << "toast: " << toastText().toStdString();
        testing_support::pumpEvents();
        EXPECT_FALSE(toastText().startsWith(u"Reply sent"));
        EXPECT_NE(toastText(), QStringLiteral("Story deleted."));
        if (QLatin1String(c.action) == QLatin1String("story_reply")) {
            auto *reply = find<QLineEdit>("story-reply");
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->text(), QStringLiteral("nice")) << "the refused reply's text stays in the field";
        }
        // A refused list must show the error and not claim that nobody has seen the story.
        EXPECT_FALSE(find<QLabel>("story-viewers-empty"));
        // Both lists are checked, the viewer's own and the store's below, since a successful
        // delete or report would shorten each of them.
        EXPECT_EQ(viewer->playback().items().size(), 2);
        const StoryAuthorPtr author = c.mine ? StoriesStore::I().me() : StoriesStore::I().authorOf(2);
        ASSERT_TRUE(author);
        EXPECT_EQ(author->stories.size(), 2);
        // The viewers case ends with its sheet still above the viewer, the others with the viewer
        // on top, so the number of pops differs. The loop ends because SetUp pushed "home"
        // underneath them all.
        while (nav->currentRouteName() != u"home") {
            nav->pop();
            testing_support::pumpEvents();
        }
    }
}

} // namespace
} // namespace zelto::test
