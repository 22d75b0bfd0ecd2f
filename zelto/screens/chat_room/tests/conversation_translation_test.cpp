/*
 * Drives the translation sheet with mouse clicks against a scripted chat server and checks two
 * things after each tap: what the sheet shows as selected, and which form fields were posted. A
 * tap changes the sheet at once, the request follows, and the server's answer either leaves the
 * choice standing or takes it back. The settings and the app language are process-wide, so the
 * fixture sets both before a test and puts them back after it. Requests are counted from the start
 * of a test, so the numbers waited for rise with each save.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/core/translation_prefs.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/chat_room/conversation_translation.h"

#include "framework/toast_host.h"

#include <QAbstractButton>
#include <QLabel>
#include <QTest>

#include <deque>

namespace zelto::test {
namespace {

// Appears as the text "9" in the expected forms and as a key in the applied settings, so all of
// them change together.
constexpr qint64 kSheetConv = 9;

class ConvTranslationSheetTest : public ApiFixture {
protected:
    void SetUp() override {
        ApiFixture::SetUp();
        signIn();
        saved_ = AppLang::current();
        // The label texts and the ui_lang field expected below hold for English only.
        AppLang::code().set(QStringLiteral("en"));
        TranslationPrefs::I().apply(std::nullopt);
        // Each request that gets here takes one scripted answer off the front. With the script
        // empty it gets a plain ok, so a test scripts only the answers that matter to it.
        chatServer.setFallback([this](const RecordedRequest &) {
            FakeResponse next = script.empty() ? FakeResponse::json(Json{{"ok", true}}) : script.front();
            if (!script.empty()) script.pop_front();
            return next;
        });
        window = std::make_unique<QWidget>();
        window->resize(520, 700);
        // The window owns both the toast host and the sheet through Qt parentage; the raw pointers
        // are dead once the window is reset.
        host = new framework::ToastHost(window.get());
        sheet = new ConvTranslationSheet(kSheetConv, QStringLiteral("ja"), window.get());
        sheet->resize(480, 600);
        window->show();
        testing_support::pumpEvents();
    }
    void TearDown() override {
        // The widgets go first, so the sheet no longer exists when the shared settings and the
        // language change under it.
        window.reset();
        TranslationPrefs::I().apply(std::nullopt);
        AppLang::code().set(saved_);
        ApiFixture::TearDown();
    }
    // Only parts visible within the sheet count, so a hidden row comes back as null just like a
    // missing one. The tests use that to check that the row of send languages is gone.
    QWidget *part(const QString &name) const {
        for (QWidget *w : sheet->findChildren<QWidget *>(name))
            if (w->isVisibleTo(sheet)) return w;
        return nullptr;
    }
    // Buttons answer with their checked state, other widgets with their "selected" property. A
    // part that is not found reads as not selected, so a false result alone does not prove that
    // the part exists.
    bool selected(const QString &name) const {
        QWidget *w = part(name);
        if (auto *b = qobject_cast<QAbstractButton *>(w)) return b->isChecked();
        return w && w->property("selected").toBool();
    }
    // The assertion leaves only this helper, not the test that called it: after a missing part the
    // test runs on with a failure already recorded.
    void tap(const QString &name) {
        QWidget *w = part(name);
        ASSERT_TRUE(w) << name.toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(8, w->height() / 2));
        testing_support::pumpEvents();
    }
    // The fields of the last "translation_prefs_set".
    QList<QPair<QString, QString>> lastSave() const {
        // Searches from the newest request back, so other requests in between do not matter. The
        // action and client_state are left out and the rest keeps its order, which the comparisons
        // rely on. With no save yet the list is empty.
        for (auto it = chatServer.requests().rbegin(); it != chatServer.requests().rend(); ++it)
            if (it->queryValue(QStringLiteral("action")) == u"translation_prefs_set") {
                QList<QPair<QString, QString>> out;
                for (const auto &f : it->form)
                    if (f.first != u"action" && f.first != u"client_state") out << f;
                return out;
            }
        return {};
    }

    std::deque<FakeResponse> script;
    std::unique_ptr<QWidget> window;
    framework::ToastHost *host = nullptr;
    ConvTranslationSheet *sheet = nullptr;
    QString saved_;
};

using SaveFields = QList<QPair<QString, QString>>;

TEST_F(ConvTranslationSheetTest, EachChoiceIsSavedAtOnce) {
    // No settings of its own: follow the default, my language, nothing sent translated.
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-auto-global")));
    EXPECT_FALSE(selected(QStringLiteral("conv-tr-auto-always")));
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-target-")));
    EXPECT_FALSE(selected(QStringLiteral("conv-tr-send-auto")));
    EXPECT_FALSE(part(QStringLiteral("conv-tr-send-row")));
    EXPECT_EQ(static_cast<QLabel *>(part(QStringLiteral("conv-tr-auto-global"))->findChild<QLabel *>(QStringLiteral("conv-tr-auto-label")))->text(),
              QStringLiteral("Follow default (off)"));

    tap(QStringLiteral("conv-tr-auto-always"));
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-auto-always"))) << "shown before the server answers";
    ASSERT_TRUE(chatServer.waitForRequests(1));
    testing_support::pumpEvents();
    // A save carries only the field that changed, next to the scope, the conversation and the UI
    // language; the target language is absent here.
    EXPECT_EQ(lastSave(), (SaveFields{{"scope", "conversation"}, {"conversation_id", "9"}, {"auto", "always"}, {"ui_lang", "en"}}));

    tap(QStringLiteral("conv-tr-target-pt"));
    ASSERT_TRUE(chatServer.waitForRequests(2));
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-target-pt")));
    EXPECT_EQ(lastSave(), (SaveFields{{"scope", "conversation"}, {"conversation_id", "9"}, {"target_lang", "pt"}, {"ui_lang", "en"}}));

    // Turning the send side on takes the suggested language with it.
    tap(QStringLiteral("conv-tr-send-auto"));
    ASSERT_TRUE(chatServer.waitForRequests(3));
    EXPECT_EQ(lastSave(), (SaveFields{{"scope", "conversation"}, {"conversation_id", "9"}, {"send_auto", "1"}, {"send_lang", "ja"}, {"ui_lang", "en"}}));
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-send-ja")));
    tap(QStringLiteral("conv-tr-send-en"));
    ASSERT_TRUE(chatServer.waitForRequests(4));
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-send-en")));
    // Off and on again keeps the language chosen.
    tap(QStringLiteral("conv-tr-send-auto"));
    ASSERT_TRUE(chatServer.waitForRequests(5));
    EXPECT_FALSE(part(QStringLiteral("conv-tr-send-row")));
    tap(QStringLiteral("conv-tr-send-auto"));
    ASSERT_TRUE(chatServer.waitForRequests(6));
    // No send_lang this time, unlike the first switch-on, which sent "ja": a language has been
    // chosen by now, and sending the suggestion again would replace "en".
    EXPECT_EQ(lastSave(), (SaveFields{{"scope", "conversation"}, {"conversation_id", "9"}, {"send_auto", "1"}, {"ui_lang", "en"}}));
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-send-en")));

    // The default's label follows the global setting while the sheet is open.
    TranslationPrefs::I().apply(Json{{"global", {{"auto", true}}}, {"conversations", {{"9", {{"auto", "always"}}}}}});
    // The settings were applied straight to the shared store without a request, so the label can
    // only change by the sheet listening to that store. The conversation keeps its own "always"
    // beside the new default.
    testing_support::pumpEvents();
    EXPECT_EQ(part(QStringLiteral("conv-tr-auto-global"))->findChild<QLabel *>(QStringLiteral("conv-tr-auto-label"))->text(),
              QStringLiteral("Follow default (on)"));
}

TEST_F(ConvTranslationSheetTest, ARefusalPutsThePreviousChoiceBackWithItsToast) {
    FakeResponse refused = FakeResponse::json(Json{{"ok", false}, {"message", "Translation is off for this workspace."}});
    // The delay leaves a gap on the test clock in which the tapped choice is visible but not yet
    // refused; without it the early check could meet the restored state.
    refused.delay = std::chrono::milliseconds(200);
    script.push_back(refused);
    tap(QStringLiteral("conv-tr-auto-never"));
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-auto-never")));
    ASSERT_TRUE(chatServer.waitForRequests(1));
    advance(std::chrono::milliseconds(200));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return host->isShowing(); }));
    EXPECT_EQ(host->currentText(), QStringLiteral("Translation is off for this workspace."));
    EXPECT_TRUE(selected(QStringLiteral("conv-tr-auto-global"))) << "the previous choice is back";
    EXPECT_FALSE(selected(QStringLiteral("conv-tr-auto-never")));
    // The store has to be back as well, not only the sheet, or other readers of this
    // conversation's mode would still see "never".
    EXPECT_EQ(TranslationPrefs::I().of(kSheetConv).autoMode, QStringLiteral("global"));
}

} // namespace
} // namespace zelto::test
