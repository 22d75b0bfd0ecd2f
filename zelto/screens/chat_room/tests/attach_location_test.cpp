// The share-location sheet and what follows a choice: the access check with
// its real dialogs, the fix, the start request, the store, the live run and
// the conversation's re-read, and each way the server can say no.

#include "zelto/screens/chat_room/attach_location.h"

#include "zelto/core/tests/live_share_fixture.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/precise_location.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/location_dialogs.h"

#include "framework/navigator.h"
#include "framework/task.h"

#include <QAbstractButton>
#include <QLabel>

using namespace std::chrono_literals;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

using State = platform::LocationPermissionState;

// Runs the share flow in a real Navigator window while the permission, the positions, the server's
// replies and the clock are under the test's control. Some tests open the sheet and click through
// it; others call choose() and begin at the step after the choice. ChatController is shared by the
// process, so it is reset both before and after each test.
class ShareSheetTest : public LiveShareFixture {
protected:
    void SetUp() override {
        LiveShareFixture::SetUp();
        ChatController::I().resetForTesting();
        // Replaces the conversation's re-read with one that notes the id and finishes without
        // waiting. It captures this, so it must not be called once the fixture is gone; TearDown()
        // resets the controller while the fixture still exists.
        ChatController::I().seams.syncConversation = [this](qint64 id, bool) -> QCoro::Task<void> {
            resynced << id;
            co_return;
        };
        window = std::make_unique<framework::Navigator>();
        window->resize(420, 720);  // narrow: the sheet along the bottom
        page = new QWidget;
        framework::detach(window->push(page));
        toasts = new framework::ToastHost(window.get());
        window->show();
        installLocationDialogs();
    }
    void TearDown() override {
        window.reset();
        LocationAccess::setAsker({});
        ChatController::I().resetForTesting();
        LiveShareFixture::TearDown();
    }
    template <typename T = QAbstractButton>
    T *waitFor(const QString &name) {
        T *found = nullptr;
        // Looks the widget up anew on every pass, since a dialog may be built only after some
        // events have run. If the wait times out, the last lookup is returned, which is null when
        // no such widget exists, so callers assert the result before they click.
        pumpUntil([&] { return (found = window->findChild<T *>(name)) && found->isVisible(); });
        return found;
    }
    // Runs the steps after `choice`; a fix arrives once the search asks for one (or never).
    void choose(const QString &choice, bool fixComes = true) {
        auto flow = testing_support::start(shareLocationChoice(page, 42, choice));
        // The fix is held back until a position stream is open. A flow that ends without searching
        // also stops the wait, and then no fix is sent.
        pumpUntil([&] { return flow.done() || positions.openStreams() > 0; });
        if (!flow.done()) {
            // With no fix the search has to give up by itself, so the fake clock moves 12 s on and
            // the flow must finish after that.
            if (fixComes) positions.emitFix(at(0, 8));
            else advance(12s);
        }
        ASSERT_TRUE(pumpUntil([&] { return flow.done(); }));
        // An exception kept in the finished flow is thrown again here, so it fails the test and is
        // not lost. A failed ASSERT_TRUE above leaves only this helper, not the test that called
        // it.
        if (flow.error()) std::rethrow_exception(flow.error());
    }
    Json liveShare(qint64 id, int minutes) const {
        Json s = shareMap(id, minutes);
        s["lat"] = kLat;
        s["lng"] = kLng;
        return s;
    }

    std::unique_ptr<framework::Navigator> window;
    QWidget *page = nullptr;
    // Conversation ids in the order they were re-read; empty when no re-read was asked for.
    QList<qint64> resynced;
};

TEST_F(ShareSheetTest, ALiveShareForEightHoursFromTheSheetToTheRunningShare) {
    // Access is missing at first and granted once requested, so the flow must pass through both
    // the app's explanation and the system's question.
    permission.current = State::NotGranted;
    permission.afterRequest = State::WhileInUse;
    replies[QStringLiteral("location_share_start")] = {FakeResponse::json(Json{{"ok", true}, {"share", liveShare(31, 480)}})};
    auto flow = testing_support::start(showLocationShareSheet(page, 42));
    QAbstractButton *eight = waitFor(QStringLiteral("loc-live-480"));
    ASSERT_TRUE(eight);
    for (const char *name : {"loc-static", "loc-live-15", "loc-live-60"}) EXPECT_TRUE(window->findChild<QAbstractButton *>(name));
    // The static row holds its two wrapped lines whole.
    auto *row = window->findChild<QAbstractButton *>(QStringLiteral("loc-static"));
    // A label's geometry is relative to its parent, so it can be compared with the row's own rect
    // as long as the labels sit directly in the row.
    for (QLabel *line : row->findChildren<QLabel *>())
        EXPECT_TRUE(row->rect().contains(line->geometry())) << line->text().toStdString();
    eight->click();
    // The first time, the reason for a live share comes before the system's question.
    QAbstractButton *go = waitFor(QStringLiteral("loc-ask-confirm"));
    ASSERT_TRUE(go);
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("loc-ask-title"))->text(), "Why location?");
    EXPECT_EQ(window->findChild<QLabel *>(QStringLiteral("loc-ask-message"))->text(),
              LocationAccess::why(LocationPurpose::Live));
    go->click();
    ASSERT_TRUE(pumpUntil([&] { return flow.done() || positions.openStreams() > 0; }));
    EXPECT_EQ(toasts->currentText(), "Getting your location…");
    positions.emitFix(at(0, 8));
    ASSERT_TRUE(pumpUntil([&] { return flow.done(); }));
    EXPECT_EQ(permission.requests, 1);

    const auto starts = sent(QStringLiteral("location_share_start"));
    ASSERT_EQ(starts.size(), 1u);
    EXPECT_EQ(starts[0].formValue(QStringLiteral("conversation_id")), "42");
    EXPECT_EQ(starts[0].formValue(QStringLiteral("kind")), "live");
    // Eight hours travel as minutes: 8 × 60 = 480, the number in the button's name.
    EXPECT_EQ(starts[0].formValue(QStringLiteral("duration_min")), "480");
    ASSERT_TRUE(LocationStore::I().byId(31));
    EXPECT_TRUE(LiveShareService::I().isRunning(31));
    EXPECT_EQ(resynced, QList<qint64>{42});
    // The sending goes on with the stream of the live share.
    move(0);
    EXPECT_EQ(updates(), 1u);
}

TEST_F(ShareSheetTest, ClosingTheSheetWithoutAChoiceDoesNothing) {
    // With access missing, a flow that wrongly went on after the sheet closed would show up as a
    // dialog, a permission request or an opened stream.
    permission.current = State::NotGranted;
    auto flow = testing_support::start(showLocationShareSheet(page, 42));
    ASSERT_TRUE(waitFor(QStringLiteral("loc-static")));
    ASSERT_TRUE(closeDialog(window->findChild<QWidget *>(QStringLiteral("location-share-sheet"))));
    ASSERT_TRUE(pumpUntil([&] { return flow.done(); }));
    EXPECT_FALSE(window->findChild<QWidget *>(QStringLiteral("loc-ask")));
    EXPECT_EQ(permission.requests, 0);
    EXPECT_EQ(positions.streamsOpened, 0);
    EXPECT_TRUE(chatServer.requests().empty());
}

TEST_F(ShareSheetTest, WhatEachAnswerOfTheServerLeaves) {
    struct Case {
        const char *what;
        QString choice;
        FakeResponse reply;
        QString toast;
        // Whether the store holds a share afterwards, whether a live share is running, and whether
        // the conversation was re-read once.
        bool stored, running, resync;
    };
    Json ended = liveShare(33, 15);
    ended["active"] = false;
    Json point = liveShare(34, 60);
    point["kind"] = "static";
    // A reply with ok true leads to a re-read even when it has no share, as the last two rows
    // show; of those, the live one also gets the failure text. A refusal shows the server's own
    // message, and the empty 502 falls back to a general one. Where "Getting your location…" is
    // expected, no later toast has replaced it.
    const Case cases[] = {
        {"a static point", "static", FakeResponse::json(Json{{"ok", true}, {"share", point}}), "Getting your location…",
         true, false, true},
        {"a live share already over", "live-15", FakeResponse::json(Json{{"ok", true}, {"share", ended}}),
         "Getting your location…", true, false, true},
        {"a refusal with its message", "live-60",
         FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}, {"message", "Sem permissão aqui."}}, 403),
         "Sem permissão aqui.", false, false, false},
        {"no connection", "static", FakeResponse::text("", 502), "Could not send the location.", false, false, false},
        {"a 2xx that says no", "live-60",
         FakeResponse::json(Json{{"ok", false}, {"error", "disabled"}, {"message", "Location sharing is off."}}),
         "Location sharing is off.", false, false, false},
        {"a live share without a share map", "live-60", FakeResponse::json(Json{{"ok", true}}),
         "Could not send the location.", false, false, true},
        {"a static point without a share map", "static", FakeResponse::json(Json{{"ok", true}}),
         "Getting your location…", false, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // All cases run in one test and share these singletons, so a share, request or re-read
        // left by one row would spoil the checks of the next.
        LocationStore::I().resetForTesting();
        LiveShareService::I().resetForTesting();
        chatServer.clearRequests();
        resynced.clear();
        replies[QStringLiteral("location_share_start")] = {c.reply};
        choose(c.choice);
        const auto starts = sent(QStringLiteral("location_share_start"));
        ASSERT_EQ(starts.size(), 1u);
        EXPECT_EQ(starts[0].formValue(QStringLiteral("kind")), c.choice == u"static" ? "static" : "live");
        // The minutes are the part after the last dash, so "live-15" sends 15. A static point has
        // no such part and is sent with 60.
        EXPECT_EQ(starts[0].formValue(QStringLiteral("duration_min")), c.choice == u"static" ? "60" : c.choice.section(u'-', -1));
        EXPECT_EQ(toasts->currentText(), c.toast);
        EXPECT_EQ(!LocationStore::I().shares().value().isEmpty(), c.stored);
        EXPECT_EQ(!LiveShareService::I().running().value().isEmpty(), c.running);
        EXPECT_EQ(resynced.size(), c.resync ? 1 : 0);
    }
}

TEST_F(ShareSheetTest, NoFixNoRequestAndAGoneRoomDropsTheChoice) {
    choose(QStringLiteral("static"), false);
    EXPECT_EQ(toasts->currentText(),
              QString::fromUtf8("Could not get your position right now (no GPS/Wi\u2011Fi signal). Please try again shortly."));
    EXPECT_TRUE(chatServer.requests().empty());

    // The null QPointer is a room that has already closed. The flow must end at once, without any
    // events being pumped, and the stream count below stays at 1, from the search in the first
    // half.
    auto flow = testing_support::start(shareLocationChoice(QPointer<QWidget>(), 42, QStringLiteral("live-15")));
    ASSERT_TRUE(flow.done());
    EXPECT_EQ(positions.streamsOpened, 1);
}

} // namespace
} // namespace zelto::test
