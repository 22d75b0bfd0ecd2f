// The social post card against the fake back office, answers immediate and
// delayed: what each status shows, the decide flow (approve, cancel, a post
// published meanwhile, refusals and failures that re-read the post), the
// editor through its ticket, the version rule between copies of one
// message, and the cards a message list lays over its social rows.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/social_post_card.h"

#include "framework/image_cache.h"
#include "framework/navigator.h"
#include "testing/fake_back_office_pages.h"
#include "testing/fake_launcher.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <memory>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

// Used for both the delay put on answers and the step by which driveUntil moves time. The two must
// stay equal: with a shorter step a delayed answer would not be due yet when the wait goes on.
constexpr std::chrono::milliseconds kPagesDelay{700};
// Some checks spell this id out in object names such as "sns-502", so changing it means changing
// those texts too.
constexpr qint64 kMessage = 502;

// The parameter says whether answers are delayed. The same tests then cover an answer that comes
// at once and one that leaves time for the card's busy state.
class SocialPostCardTest : public ApiFixture, public ::testing::WithParamInterface<bool> {
protected:
    // Prepares the server before any widget exists. The image cache gets a folder of this test's
    // own, so a picture or a failure remembered by another test cannot stand in for a request.
    void SetUp() override {
        ApiFixture::SetUp();
        framework::ImageCache::I().resetForTesting(dir.filePath(QStringLiteral("sns-images")));
        language_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        pages.setBase(revaveServer.baseUrl().toString());
        revaveServer.setFallback([this](const RecordedRequest &r) {
            // The 404 is the starting point and is replaced when the fake pages know the request,
            // so a call nobody planned shows up as a failure and not as a hang.
            FakeResponse out = FakeResponse::json(Json{{"error", "not scripted"}}, 404);
            if (auto a = pages.answer(r)) out = *a;
            // Takes the longer of the two delays, so an answer scripted to be slower keeps its
            // own. In the immediate run nothing is changed.
            if (GetParam()) out.delay = std::max(out.delay, kPagesDelay);
            return out;
        });
        window_ = std::make_unique<QWidget>();
        window_->resize(900, 760);
        nav_ = new framework::Navigator(window_.get());
        nav_->resize(900, 760);
        nav_->makeRoot();
        auto *page = new QWidget;
        framework::detach(nav_->push(page, QStringLiteral("room")));
        window_->show();
        pumpEvents();
        page_ = page;
        signIn();
    }
    // The window goes first, and the cards with it, so no card is left to react when the language
    // and the image cache are put back.
    void TearDown() override {
        window_.reset();
        pumpEvents();
        AppLang::code().set(language_);
        framework::ImageCache::I().resetForTesting();
        ApiFixture::TearDown();
    }
    bool delayed() const { return GetParam(); }

    // The base post can be decided and edited: pending, allowed, not read only, version 3. Its
    // detail address is on the fake server, which is what gives it the Edit button.
    Json postMap(Json extra = Json::object()) const {
        const std::string base = revaveServer.baseUrl().toString().toStdString();
        Json m{{"draft_id", 12}, {"version", 3}, {"status", "pending"}, {"can_approve", true}, {"read_only", false},
               {"title", "Winter catalogue"}, {"caption", "Forty new fittings."}, {"platforms", {"instagram", "facebook", "x"}},
               {"suggested_at", "2026-12-18 09:00"}, {"detail_url", base + "modules/email_marketing/social_queue.php?id=12"}};
        // Replaces whole values by key and adds new ones. With {"status": "published"} the rest
        // stays, so such a post still says can_approve and must lose its buttons through the
        // status alone.
        m.update(extra);
        return m;
    }
    // No layout manages the page, so the card gets a fixed width of 540 and the height it asks for
    // at that width. The page owns it; a test that builds several deletes each one before the
    // next.
    SocialPostCard *card(Json map, qint64 messageId = kMessage) {
        auto *c = new SocialPostCard(messageId, SocialPost(map), {}, page_);
        c->setGeometry(0, 0, 540, c->heightForWidth(540));
        c->show();
        pumpEvents();
        return c;
    }
    // The shown widget of that name, in any window.
    template <typename T = QWidget>
    T *find(const QString &name) const {
        // Searches all top-level windows, so a dialog is found whether it is a window of its own
        // or lies inside the room's. Hidden widgets are passed over, so null means that nothing of
        // that name is on screen.
        for (QWidget *top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            for (T *w : top->findChildren<T *>(name))
                if (w->isVisible()) return w;
        }
        return nullptr;
    }
    // Runs the event loop until `done` holds, letting each request that arrives have its answer.
    void driveUntil(const std::function<bool()> &done) {
        // Starts at 0 in each call, so requests from earlier steps let the first round through at
        // once, which does no harm. Clear the request list between calls, not while one is
        // running, or new requests would not exceed the count.
        std::size_t answered = 0;
        for (int i = 0; i < 20 && !done(); ++i) {
            ASSERT_TRUE(pumpUntil([&] { return done() || revaveServer.requests().size() > answered; }));
            if (done()) break;
            answered = revaveServer.requests().size();
            // Moves time on by one full delay for the requests seen so far. A request started by
            // one of those answers is picked up by the next round.
            if (delayed()) advance(kPagesDelay);
        }
        ASSERT_TRUE(done());
        pumpEvents();
    }
    static void click(QWidget *w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
    }
    // The order is fixed by this list and not by the layout, so it says which buttons are shown
    // but not where. A button counts only while it is visible, which needs the card to be shown as
    // well.
    static QStringList buttonsOf(SocialPostCard *c) {
        QStringList out;
        for (const char *name : {"sns-approve", "sns-edit", "sns-reject"})
            if (auto *b = c->findChild<QPushButton *>(QLatin1String(name)); b && b->isVisible()) out << QLatin1String(name);
        return out;
    }
    // Method and path in the order of arrival. Tests compare the whole list, so an extra request
    // fails as surely as a missing one.
    QStringList requestLines() const {
        QStringList out;
        for (const RecordedRequest &r : revaveServer.requests()) out << r.method + u' ' + r.path;
        return out;
    }

    testing_support::FakeBackOfficePages pages;
    std::unique_ptr<QWidget> window_;
    framework::Navigator *nav_ = nullptr;
    QWidget *page_ = nullptr;
    QString language_;
    const QString kConfirmError = QStringLiteral("Could not confirm. Check the updated status before trying again.");
};

// One card for each status or permission. Label and buttons are separate matters: a read-only post
// still says it awaits approval and merely has nothing to press.
TEST_P(SocialPostCardTest, EachStatusShowsItsLabelAndOnlyADecidablePostHasButtons) {
    struct Case {
        const char *what;
        Json extra;
        QString label;
        QStringList buttons;
    };
    // Approved and rejected posts can still be decided; published, sending and deleted ones
    // cannot. A status the card does not know gets a neutral text and no buttons. The text "1"
    // counts as read only. An editor address on another host and port costs the Edit button but
    // not the decision.
    const QList<Case> cases = {
        {"pending", Json::object(), "Awaiting approval", {"sns-approve", "sns-edit", "sns-reject"}},
        {"approved", Json{{"status", "approved"}}, "Approved · scheduled", {"sns-approve", "sns-edit", "sns-reject"}},
        {"rejected", Json{{"status", "rejected"}}, "Rejected", {"sns-approve", "sns-edit", "sns-reject"}},
        {"published", Json{{"status", "published"}}, "Published", {}},
        {"sending", Json{{"status", "sending"}}, "Sending", {}},
        {"deleted", Json{{"status", "deleted"}}, "Deleted", {}},
        {"unknown", Json{{"status", "archived"}}, "Check the history", {}},
        {"read only as 1", Json{{"read_only", "1"}}, "Awaiting approval", {}},
        {"without the right", Json{{"can_approve", false}}, "Awaiting approval", {}},
        {"editor page on a port", Json{{"detail_url", "https://127.0.0.1:8443/modules/email_marketing/social_queue.php"}},
         "Awaiting approval", {"sns-approve", "sns-reject"}},
    };
    for (const Case &c : cases) {
        SocialPostCard *sns = card(postMap(c.extra));
        EXPECT_EQ(socialStatusLabel(sns->post().status()), c.label) << c.what;
        EXPECT_EQ(buttonsOf(sns), c.buttons) << c.what;
        EXPECT_EQ(sns->objectName(), QStringLiteral("sns-502"));
        EXPECT_LE(sns->sizeHint().width(), SocialPostCard::kMaxWidth);
        delete sns;
    }
    // Platforms and time: capitalised names, then " JST"; empty values still give the second line.
    EXPECT_EQ(socialPlatformsLine(SocialPost(postMap())), QStringLiteral("Instagram · Facebook · x\n2026-12-18 09:00 JST"));
    EXPECT_EQ(socialPlatformsLine(SocialPost(Json{{"platforms", Json::array()}})), QStringLiteral("\n JST"));
}

// First the addresses the card must ignore, then one it asks for and cannot get. The order
// matters, because the first half checks that no request at all has been made.
TEST_P(SocialPostCardTest, OnlyASafePictureIsAskedForAndAFailedOneSaysSo) {
    const std::string base = revaveServer.baseUrl().toString().toStdString();
    // The three fail for different reasons: a query after the name, a file type that is not taken,
    // and another host. The first two are on the right server, so the host alone is not enough.
    for (const std::string &unsafe : {base + "uploads/social/a.jpg?w=1", base + "uploads/social/a.gif",
                                      std::string("https://cdn.example.com/uploads/social/a.jpg")}) {
        SocialPostCard *sns = card(postMap(Json{{"image_url", unsafe}}));
        EXPECT_EQ(sns->findChild<NetImage *>(), nullptr) << unsafe;
        delete sns;
    }
    // The condition is never true on purpose: this simply runs the loop for 50 ms, so that a
    // request started late would be on the list before it is checked.
    pumpUntil([] { return false; }, std::chrono::milliseconds(50));
    EXPECT_TRUE(revaveServer.requests().empty()) << requestLines().join(u',').toStdString();

    // A safe address the server cannot give: "Image unavailable" stands in its box.
    SocialPostCard *sns = card(postMap(Json{{"image_url", base + "uploads/social/missing.png"}}));
    auto *image = sns->findChild<NetImage *>(QStringLiteral("sns-image"));
    ASSERT_NE(image, nullptr);
    driveUntil([&] { return image->state() == NetImage::State::Failed; });
    ASSERT_FALSE(requestLines().isEmpty());
    // The number of requests is left open; what is fixed is that they all ask for this one
    // picture.
    for (const QString &line : requestLines()) EXPECT_EQ(line, QStringLiteral("GET /uploads/social/missing.png"));
    // The picture is fetched without the user's sign-in, although the test is signed in. The
    // ASSERT above makes sure there is a first request to look at.
    EXPECT_FALSE(revaveServer.requests()[0].hasHeader("Authorization"));
    auto *unavailable = sns->findChild<QWidget *>(QStringLiteral("sns-image-unavailable"));
    ASSERT_NE(unavailable, nullptr);
    EXPECT_TRUE(unavailable->isVisible());
    // The box keeps its height when loading fails, so the card, and the row it lies in, does not
    // change size under the reader.
    EXPECT_EQ(image->height(), 220);
}

// The whole path of a decision: a click reads the post, the dialog asks, and only the confirmation
// sends. The second half goes the same way up to the dialog and leaves it by Cancel.
TEST_P(SocialPostCardTest, ApprovingReadsThePostAsksAndSendsItsVersion) {
    pages.setPost(kMessage, postMap());
    SocialPostCard *sns = card(postMap());
    click(sns->findChild<QPushButton *>(QStringLiteral("sns-approve")));
    // Busy from the click itself, before the post has been read. It stays so until the decision is
    // answered or cancelled, which is why the tests wait for it to end.
    EXPECT_TRUE(sns->busy());
    QPushButton *confirm = nullptr;
    // The condition also stores the button it finds, so the pointer is set when the wait ends.
    // Before the dialog is up it stays null and the loop goes on.
    driveUntil([&] { return (confirm = find<QPushButton>(QStringLiteral("sns-confirm"))) != nullptr; });
    EXPECT_TRUE(sns->confirming());
    EXPECT_FALSE(sns->findChild<QProgressBar *>(QStringLiteral("sns-progress"))->isVisible()) << "hidden while the dialog asks";
    // While the dialog asks about one decision the card's other buttons are off, so a second
    // decision cannot be started beside it.
    EXPECT_FALSE(sns->findChild<QPushButton *>(QStringLiteral("sns-reject"))->isEnabled());
    EXPECT_EQ(confirm->text(), QStringLiteral("Approve"));
    EXPECT_NE(find(QStringLiteral("sns-dialog")), nullptr);
    EXPECT_EQ(find<QWidget>(QStringLiteral("sns-dialog"))->width(), 440);
    click(confirm);
    driveUntil([&] { return !sns->busy(); });
    EXPECT_EQ(requestLines(), (QStringList{"GET /api/chat/social_post.php", "POST /api/chat/social_post.php"}));
    // The version sent is the one the post had when it was read. The fake then answers with the
    // approved post at version 4, and the card shows that answer rather than counting up by
    // itself.
    EXPECT_EQ(pages.decisions, QStringList{"approve 12 v3"});
    EXPECT_EQ(sns->post().status(), QStringLiteral("approved"));
    EXPECT_EQ(sns->post().version(), 4);
    EXPECT_TRUE(sns->error().isEmpty());
    // Still decidable: an approved post can be rejected.
    EXPECT_EQ(buttonsOf(sns), (QStringList{"sns-approve", "sns-edit", "sns-reject"}));
    EXPECT_TRUE(sns->findChild<QPushButton *>(QStringLiteral("sns-reject"))->isEnabled());

    // Cancelling sends nothing and leaves no error.
    revaveServer.clearRequests();
    click(sns->findChild<QPushButton *>(QStringLiteral("sns-reject")));
    QPushButton *cancel = nullptr;
    driveUntil([&] { return (cancel = find<QPushButton>(QStringLiteral("sns-cancel"))) != nullptr; });
    EXPECT_EQ(find<QPushButton>(QStringLiteral("sns-confirm"))->text(), QStringLiteral("Reject"));
    click(cancel);
    driveUntil([&] { return !sns->busy(); });
    // Nothing but the read that comes before the dialog: cancelling sends no decision and does not
    // read the post again.
    EXPECT_EQ(requestLines(), QStringList{"GET /api/chat/social_post.php"});
    EXPECT_TRUE(sns->error().isEmpty());
    EXPECT_TRUE(sns->findChild<QPushButton *>(QStringLiteral("sns-reject"))->isEnabled());
}

// The card shows version 3 as pending while the server already has version 5 as published. The
// read at the start of the flow finds this out, so the card updates and skips the dialog, and this
// is not treated as an error.
TEST_P(SocialPostCardTest, APostPublishedMeanwhileShowsItsStatusWithoutAsking) {
    pages.setPost(kMessage, postMap(Json{{"status", "published"}, {"version", 5}}));
    SocialPostCard *sns = card(postMap());
    click(sns->findChild<QPushButton *>(QStringLiteral("sns-approve")));
    driveUntil([&] { return !sns->busy(); });
    EXPECT_EQ(find(QStringLiteral("sns-dialog")), nullptr);
    EXPECT_EQ(requestLines(), QStringList{"GET /api/chat/social_post.php"});
    EXPECT_EQ(sns->post().status(), QStringLiteral("published"));
    EXPECT_TRUE(buttonsOf(sns).isEmpty());
    EXPECT_TRUE(sns->error().isEmpty());
}

// Whatever goes wrong after the confirmation, the card reads the post again and tells the user to
// check. It cannot know whether a failed request took effect, so it must not show the post as
// decided.
TEST_P(SocialPostCardTest, ARefusedOrFailedDecisionReReadsThePostAndSaysToCheck) {
    struct Case {
        const char *what;
        std::optional<FakeResponse> decideAnswer;  // none: the fake's own (a version changed meanwhile)
        std::optional<FakeResponse> rereadAnswer;  // none: the fake's post
        qint64 versionAfter;
    };
    // In the first case version 3 is sent while the draft is already at 4; the second read brings
    // the 4. In the third, "ok" is the text "true" and not a boolean, so it is no success and its
    // version 9 must not be taken over: the card stays at 3.
    const QList<Case> cases = {
        {"changed between detail and decide", std::nullopt, std::nullopt, 4},
        {"a refusal", FakeResponse::json(Json{{"ok", false}, {"message", "Locked"}}), std::nullopt, 3},
        {"ok given as text", FakeResponse::json(Json{{"ok", "true"}, {"social_post", {{"draft_id", 12}, {"version", 9}}}}), std::nullopt, 3},
        {"a server failure", FakeResponse::json(Json{{"error", "down"}}, 500), std::nullopt, 3},
        {"a failed re-read too", FakeResponse::json(Json{{"error", "down"}}, 500), FakeResponse::json(Json{{"error", "down"}}, 500), 3},
    };
    for (const Case &c : cases) {
        revaveServer.clearRequests();
        // The fake keeps its post between cases, and the first case raises the version, so each
        // case starts again from version 3.
        pages.setPost(kMessage, postMap());
        pages.afterDetail = nullptr;
        if (!c.decideAnswer) {
            // A colleague edits the draft while the dialog is open.
            pages.afterDetail = [this](qint64, Json &post) {
                // Runs once the post has been read and then removes itself, so the card asks with
                // version 3 while the draft is at 4. The later read after the refusal leaves the
                // post alone.
                post["version"] = 4;
                pages.afterDetail = nullptr;
            };
        } else {
            pages.decideAnswers.push_back(*c.decideAnswer);
        }
        if (c.rereadAnswer) {
            // Two answers are queued because the flow reads twice. Without the good one in front,
            // the failure would meet the first read and the dialog would never open.
            pages.detailAnswers.push_back(FakeResponse::json(Json{{"ok", true}, {"social_post", postMap()}}));
            pages.detailAnswers.push_back(*c.rereadAnswer);
        }
        SocialPostCard *sns = card(postMap());
        click(sns->findChild<QPushButton *>(QStringLiteral("sns-approve")));
        QPushButton *confirm = nullptr;
        driveUntil([&] { return (confirm = find<QPushButton>(QStringLiteral("sns-confirm"))) != nullptr; });
        click(confirm);
        driveUntil([&] { return !sns->busy(); });
        // The read after the decision is sent in all five cases, also where it is going to fail
        // itself.
        EXPECT_EQ(requestLines(),
                  (QStringList{"GET /api/chat/social_post.php", "POST /api/chat/social_post.php", "GET /api/chat/social_post.php"}))
            << c.what;
        EXPECT_EQ(sns->error(), kConfirmError) << c.what;
        EXPECT_EQ(sns->post().version(), c.versionAfter) << c.what;
        EXPECT_EQ(sns->post().status(), QStringLiteral("pending")) << c.what << ": never shown as decided";
        // The card is usable again after the error, so the user can look at the status and decide
        // once more.
        EXPECT_TRUE(sns->findChild<QPushButton *>(QStringLiteral("sns-approve"))->isEnabled()) << c.what;
        delete sns;
    }
}

// The editor is opened by the launcher at an address the server hands out for a ticket. The first
// half takes a good address, the second one the card must refuse.
TEST_P(SocialPostCardTest, EditOpensTheEditorThroughItsTicketOrSaysItCouldNot) {
    testing_support::FakeLauncher launcher;
    SocialPostCard *sns = card(postMap());
    click(sns->findChild<QPushButton *>(QStringLiteral("sns-edit")));
    driveUntil([&] { return !sns->busy(); });
    // The ticket is asked for by path and query without the host, with the wish to edit added to
    // the post's own address.
    EXPECT_EQ(pages.ticketTargets, QStringList{"/modules/email_marketing/social_queue.php?id=12&intent=edit"});
    ASSERT_EQ(launcher.calls.size(), 1);
    // entryAddress with an empty ticket gives the part before the ticket, so the check holds
    // whichever ticket the fake made up.
    EXPECT_TRUE(launcher.calls[0].startsWith(QStringLiteral("open ") + pages.entryAddress(QString()))) << launcher.calls[0].toStdString();
    EXPECT_TRUE(sns->error().isEmpty());

    launcher.calls.clear();
    // A fresh ticket in an otherwise correct address, with one more parameter behind it. The
    // answer says ok, yet the address does not have the expected form, so nothing is opened and
    // the user sees the error.
    pages.ticketAnswers.push_back(
        FakeResponse::json(Json{{"ok", true}, {"url", pages.entryAddress(pages.newTicket()).toStdString() + "&then=/admin"}}));
    click(sns->findChild<QPushButton *>(QStringLiteral("sns-edit")));
    driveUntil([&] { return !sns->busy(); });
    EXPECT_EQ(sns->error(), QStringLiteral("Could not open the editor. Check your connection."));
    EXPECT_TRUE(launcher.calls.isEmpty());
}

TEST_P(SocialPostCardTest, AnOlderCopyOfTheMessageKeepsTheFresherPost) {
    SocialPostCard *sns = card(postMap(Json{{"version", 5}, {"status", "approved"}}));
    struct Case {
        const char *what;
        qint64 messageId;
        Json copy;
        qint64 versionShown;
    };
    // These steps build on each other and must keep their order: the card goes from 5 to 5, 6, 2,
    // 1 and 1. A lower version is normally ignored, but losing the right to approve or becoming
    // read only wins over the version, so buttons do not outlive the permission. Versions are
    // compared within one message only.
    const QList<Case> cases = {
        {"older version", kMessage, postMap(Json{{"version", 4}}), 5},
        {"same version", kMessage, postMap(Json{{"version", 5}}), 5},
        {"newer version", kMessage, postMap(Json{{"version", 6}, {"status", "rejected"}}), 6},
        {"older, but the right is gone", kMessage, postMap(Json{{"version", 2}, {"can_approve", false}}), 2},
        {"older, but read only now", kMessage, postMap(Json{{"version", 1}, {"read_only", true}}), 1},
        {"another message", 503, postMap(Json{{"version", 1}}), 1},
    };
    for (const Case &c : cases) {
        sns->setPost(c.messageId, SocialPost(c.copy));
        EXPECT_EQ(sns->post().version(), c.versionShown) << c.what;
    }
    // The last two cases both show version 1, so the number alone does not prove the switch. The
    // buttons do: the copy before was read only and had none, the post of message 503 has three.
    EXPECT_TRUE(buttonsOf(sns).size() == 3);
    EXPECT_EQ(sns->objectName(), QStringLiteral("sns-503"));
}

// Follows one row through the list: a card is laid over it, learns from the server, is destroyed
// and made again, and then receives a newer message. The message carries version 3 and the server
// has 7, so what was learnt can be told from what was sent.
TEST_P(SocialPostCardTest, TheListLaysACardOverEachSocialRowInViewAndKeepsWhatItLearnt) {
    pages.setPost(kMessage, postMap(Json{{"status", "published"}, {"version", 7}}));
    // The view goes before its model, also when an assertion ends the test early.
    ChatListModel model;
    auto owned = std::make_unique<ChatListView>(page_);
    ChatListView *view = owned.get();
    view->setModel(&model);
    view->setGeometry(0, 0, 700, 700);
    view->show();
    QList<Message> messages;
    Message text;
    text.id = 501;
    text.conversationId = 9;
    text.body = QStringLiteral("Please approve the post below.");
    text.createdAt = QStringLiteral("2026-12-16 10:00:00");
    // Copied from the text message, so both share the conversation and the time and differ in id,
    // body and post.
    Message social = text;
    social.id = kMessage;
    social.body = QStringLiteral("A post waits for you.");
    social.socialPost = postMap();
    messages << text << social;
    model.setMessages(messages, false);
    pumpEvents();
    // Cards are made by the view as it shows its rows, not by setMessages, so the test has to wait
    // for one to appear.
    ASSERT_TRUE(pumpUntil([&] {
        for (const ChatListItem &i : model.items())
            if (view->socialRows()->cardOf(i.key)) return true;
        return false;
    }));
    QString key;
    // The model's keys are its own, so the row is found by its message id. The kind is checked
    // first because the model can hold items that are not messages.
    for (const ChatListItem &i : model.items())
        if (i.kind == ChatListItem::Kind::Message && i.message.id == kMessage) key = i.key;
    SocialPostCard *sns = view->socialRows()->cardOf(key);
    ASSERT_NE(sns, nullptr);
    // The card lies on the viewport, so it is clipped and positioned together with the rows; its
    // geometry can therefore be compared with the viewport's directly.
    EXPECT_EQ(sns->parentWidget(), view->viewport());
    EXPECT_EQ(sns->height(), sns->heightForWidth(sns->width()));
    EXPECT_TRUE(view->viewport()->rect().contains(sns->geometry()));

    // The server says it was published meanwhile: the card changes, and so does the row.
    const int before = sns->height();
    click(sns->findChild<QPushButton *>(QStringLiteral("sns-approve")));
    driveUntil([&] { return !sns->busy(); });
    pumpEvents();
    EXPECT_LT(sns->height(), before) << "no buttons any more";
    EXPECT_EQ(sns->height(), sns->heightForWidth(sns->width()));

    // A card made again for the row (it left the view) shows the fresher post, not the message's.
    delete sns;
    // A repaint is what leads the view to lay out missing cards again. The message in the model is
    // still version 3, so "published" below can only come from what was kept for the row.
    view->viewport()->update();
    ASSERT_TRUE(pumpUntil([&] { return view->socialRows()->cardOf(key) != nullptr; }));
    EXPECT_EQ(view->socialRows()->cardOf(key)->post().status(), QStringLiteral("published"));

    // A newer copy of the message comes in while its card is shown: the card takes it
    // as it is painted, and its row grows after the paint.
    social.socialPost = postMap(Json{{"version", 8}});
    model.setMessages({text, social}, false);
    // No request is involved, so plain pumping is enough. The card is looked up anew in each
    // round, and its height is part of the condition because it follows later than the version.
    ASSERT_TRUE(pumpUntil([&] {
        SocialPostCard *c = view->socialRows()->cardOf(key);
        return c && c->post().version() == 8 && c->height() == c->heightForWidth(c->width());
    }));
    pumpEvents();
    SocialPostCard *again = view->socialRows()->cardOf(key);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(buttonsOf(again).size(), 3);
    EXPECT_EQ(again->height(), again->heightForWidth(again->width()));
    // The taller card must still fit in view, which shows that the row grew with it.
    EXPECT_TRUE(view->viewport()->rect().contains(again->geometry()));
}

// False gives immediate answers, true delays them by at least kPagesDelay; all tests of this class
// run both ways.
INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, SocialPostCardTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
