// The drawing-list button against the fake back office: a press asks for a
// browser ticket to the link's page and hands only an accepted entry address
// to a recording launcher; signed out, a bad link or a bad ticket opens
// nothing and shows the toast. Also the button's size rules.

#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/chat_room/chat_room_screen.h"
#include "zelto/screens/chat_room/drawing_bom.h"

#include "framework/toast_host.h"
#include "testing/fake_back_office_pages.h"
#include "testing/fake_launcher.h"

#include <QTest>

namespace zelto::test {
namespace {

using testing_support::pumpEvents;
using testing_support::pumpUntil;

// Runs the real button and ticket request against a local server. The pages object answers through
// the server's fallback and the launcher records what would have been opened, so a test can check
// both ends of a press.
class DrawingBomTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        language_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
        // Entry addresses are built on the fake server's own address, so a good one matches it in
        // host and port. The cases for another host and another port each change just one of
        // these.
        pages.setBase(revaveServer.baseUrl().toString());
        revaveServer.setFallback([this](const RecordedRequest &r) {
            // A request the pages do not know gets a 404 instead of a silent success.
            if (auto a = pages.answer(r)) return *a;
            return FakeResponse::json(Json{{"error", "not scripted"}}, 404);
        });
        window_ = std::make_unique<QWidget>();
        window_->resize(600, 400);
        host_ = new framework::ToastHost(window_.get());
        window_->show();
        pumpEvents();
    }
    void TearDown() override {
        // The window goes first and its remaining events run while the server and the language are
        // still in place.
        window_.reset();
        pumpEvents();
        AppLang::code().set(language_);
        ApiFixture::TearDown();
    }
    // The address carries a from parameter on top of id and action. It does not reach the server:
    // the target in the ticket request ends after the action.
    QString link(const char *action, const QString &path = QStringLiteral("/api/ai/drawing_bom.php")) const {
        return QStringLiteral("https://127.0.0.1%1?id=0123456789abcdef0123456789ABCDEF&action=%2&from=chat").arg(path, QLatin1String(action));
    }
    // Presses a button for `address` and waits until the press settled (a toast or an opened page).
    void press(const QString &address) {
        auto *button = new DrawingBomActionButton(address, QStringLiteral("Open"), QColor(0x0A58CA), window_.get());
        button->show();
        pumpEvents();
        QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        // Either outcome ends the wait, so the launcher must have no calls and the host no toast
        // before the press. With an old toast still showing, the wait would end before the new
        // press had done anything.
        ASSERT_TRUE(pumpUntil([&] { return !launcher.calls.isEmpty() || !host_->currentText().isEmpty(); }));
        pumpEvents();
        // The button belongs to the window, so an early return from the assertion above leaves it
        // to be destroyed there.
        delete button;
    }

    testing_support::FakeBackOfficePages pages;
    testing_support::FakeLauncher launcher;
    std::unique_ptr<QWidget> window_;
    framework::ToastHost *host_ = nullptr;
    QString language_;
    // The same text for each kind of failure; the particular reason is only in the exception.
    const QString kToast = QStringLiteral("Could not open the drawing. Check your connection and sign in again.");
};

TEST_F(DrawingBomTest, APressOpensThePageThroughAnAcceptedTicket) {
    signIn();
    const QString ticket = pages.newTicket();
    // Queued before the press, because the answer is taken when the request arrives.
    pages.ticketAnswers.push_back(FakeResponse::json(Json{{"ok", true}, {"url", pages.entryAddress(ticket).toStdString()}}));
    press(link("case", QStringLiteral("/system/api/ai/drawing_bom.php")));
    ASSERT_EQ(revaveServer.requests().size(), 1u);
    const RecordedRequest &r = revaveServer.requests()[0];
    EXPECT_EQ(r.method + u' ' + r.path, QStringLiteral("POST /api/mobile/v1/browser_ticket.php"));
    EXPECT_EQ(r.header("Authorization"), QByteArray("Bearer tok-1"));
    // The target is path and query only, without scheme and host. The /system prefix of the link
    // is kept.
    EXPECT_EQ(r.form, (QList<QPair<QString, QString>>{{"to", "/system/api/ai/drawing_bom.php?id=0123456789abcdef0123456789ABCDEF&action=case"}}));
    EXPECT_EQ(launcher.calls, QStringList{QStringLiteral("open ") + pages.entryAddress(ticket)});
    EXPECT_TRUE(host_->currentText().isEmpty());
}

// Each case runs twice: once by a direct call, to read the exact error, and once through the
// button, to see the toast. The two paths need their own answers, since a queued answer serves one
// request.
TEST_F(DrawingBomTest, AnythingElseOpensNothingAndSaysSo) {
    const QString ticket = pages.newTicket();
    const QString entry = pages.entryAddress(ticket);
    struct Case {
        const char *what;
        bool signedIn;
        QString address;
        std::optional<Json> answer;  // none: nothing may be asked
        QString failure;
    };
    // The bad addresses start from a valid entry address and change one thing each, so a rejection
    // points at that one check. The first two cases fail before any request is made, which is why
    // they have no answer.
    const QList<Case> cases = {
        {"signed out", false, link("plandra"), std::nullopt, "Login required"},
        {"not a drawing link", true, link("delete"), std::nullopt, "Invalid drawing action"},
        {"a second parameter", true, link("plandra"), Json{{"ok", true}, {"url", (entry + "&next=/").toStdString()}}, "Invalid browser ticket"},
        {"a fragment", true, link("plandra"), Json{{"ok", true}, {"url", (entry + "#x").toStdString()}}, "Invalid browser ticket"},
        {"another port", true, link("plandra"),
         Json{{"ok", true}, {"url", QString(entry).replace(QString::number(revaveServer.port()), QStringLiteral("1")).toStdString()}},
         "Invalid browser ticket"},
        {"another host", true, link("plandra"),
         Json{{"ok", true}, {"url", QString(entry).replace(QStringLiteral("127.0.0.1"), QStringLiteral("localhost")).toStdString()}},
         "Invalid browser ticket"},
        {"a ticket of 39", true, link("plandra"), Json{{"ok", true}, {"url", pages.entryAddress(ticket.left(39)).toStdString()}},
         "Invalid browser ticket"},
        {"an address that is no text", true, link("plandra"), Json{{"ok", true}, {"url", {{"href", entry.toStdString()}}}},
         "Invalid browser ticket"},
        {"a refusal", true, link("plandra"), Json{{"ok", false}, {"error", "expired"}}, "Invalid browser ticket"},
    };
    for (const Case &c : cases) {
        // Set anew in each round, as only the first case is signed out and the session carries
        // over from one round to the next.
        if (c.signedIn) signIn();
        else settle(Session::I().logout());
        revaveServer.clearRequests();
        // An answer left from the previous round would otherwise be served to this one.
        pages.ticketAnswers.clear();
        if (c.answer) pages.ticketAnswers.push_back(FakeResponse::json(*c.answer));
        QString failure;
        try {
            settle(openDrawingBomAuthenticated(c.address));
        } catch (const DrawingBomError &e) {
            // If nothing is thrown the text stays empty. No case expects an empty text, so a
            // wrongly accepted address fails here.
            failure = QString::fromUtf8(e.what());
        }
        EXPECT_EQ(failure, c.failure) << c.what;
        EXPECT_EQ(revaveServer.requests().size(), c.answer ? 1u : 0u) << c.what;
        // The press asks again: the same answer comes back to it.
        host_->hideCurrent();
        // Starts the count again, so that the check after the press covers the button's request
        // alone.
        revaveServer.clearRequests();
        if (c.answer) pages.ticketAnswers.push_back(FakeResponse::json(*c.answer));
        press(c.address);
        EXPECT_EQ(host_->currentText(), kToast) << c.what;
        // The calls are not cleared between rounds, so one wrongly opened page also fails all the
        // rounds after it.
        EXPECT_TRUE(launcher.calls.isEmpty()) << c.what;
        EXPECT_EQ(revaveServer.requests().size(), c.answer ? 1u : 0u) << c.what;
    }
}

// Goes in by the room's own entry point instead of the button, with no ticket answer scripted.
TEST_F(DrawingBomTest, TheRoomOpensDrawingLinksThroughTheTicket) {
    signIn();
    ChatRoomScreen::openDrawingBom(window_.get(), link("plandra"));
    ASSERT_TRUE(pumpUntil([&] { return !launcher.calls.isEmpty(); }));
    EXPECT_EQ(pages.ticketTargets, QStringList{"/api/ai/drawing_bom.php?id=0123456789abcdef0123456789ABCDEF&action=plandra"});
    // The test does not know the ticket's value here, so an entry address with an empty ticket
    // serves as the prefix to compare.
    EXPECT_TRUE(launcher.calls[0].startsWith(QStringLiteral("open ") + pages.entryAddress(QString())));
}

TEST_F(DrawingBomTest, TheButtonIsAtLeast44HighAtMost280WideAndWrapsItsLabel) {
    DrawingBomActionButton shortOne(link("case"), QStringLiteral("業務管理の案件にする"), QColor(0x0A58CA));
    EXPECT_GE(shortOne.sizeHint().height(), DrawingBomActionButton::kMinHeight);
    EXPECT_LE(shortOne.sizeHint().width(), DrawingBomActionButton::kMaxWidth);
    DrawingBomActionButton longOne(link("case"), QStringLiteral("Open the bill of materials of the KX-200 frame with all its parts in Plandra"),
                                   QColor(0x0A58CA));
    // A long label stops exactly at the greatest width, and the rest of it has to go into height,
    // which the next check confirms.
    EXPECT_EQ(longOne.sizeHint().width(), DrawingBomActionButton::kMaxWidth);
    EXPECT_GT(longOne.heightForWidth(DrawingBomActionButton::kMaxWidth), DrawingBomActionButton::kMinHeight);
    // The limit also holds as the widget's maximum, so a wide layout cannot stretch the button
    // past what its size hint asks for.
    EXPECT_EQ(longOne.maximumWidth(), DrawingBomActionButton::kMaxWidth);
}

} // namespace
} // namespace zelto::test
