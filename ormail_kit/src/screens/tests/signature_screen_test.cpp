/*
 * Checks the mail signature editor from its plain functions up to the page. The first tests cover
 * the HTML templates, the edits that the format buttons make to the source text, and the state
 * that turns edits per mailbox into the smallest settings patch. The page tests then drive the
 * same parts through real widgets, with a fake mail service that answers and records the requests.
 * There the settings are fetched first and handed to the page, edits go through the page's state,
 * and saving posts the patch, reloads the user and closes the page unless the service refuses.
 */
#include "ormail_kit/src/screens/signature_screen.h"
#include "ormail_kit/src/screens/tests/mail_page_fixture.h"
#include "ormail_kit/src/widgets/common.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

namespace ormail_kit::test {
namespace {

// Reading from JSON lets a case leave a key out, set it to null or give it an empty text. The
// patch test relies on null and empty meaning different things for a mailbox.
Settings settingsOf(const char *json) { return Settings::fromJson(Json::parse(json)); }

// The address is fixed and need not be among the accounts, so a test that depends on it sets its
// own afterwards.
Me meWith(QStringList accounts, QStringList readOnly = {}) {
    Me me;
    me.email = QStringLiteral("ana@mail.test");
    me.accounts = std::move(accounts);
    me.readOnlyAccounts = std::move(readOnly);
    return me;
}

// The templates are compared whole and by position, so changing their order, markup or separators
// breaks this test. The user's fields are escaped before they go in: the quotes and tags in the
// display name and the "&" in the company have to come out as text, not as markup.
TEST(SignatureTemplates, FilledWithEscapedFieldsAndOptionalPartsLeftOut) {
    const L l(QStringLiteral("en"));
    const Brand brand;  // accent #142a44, ink #0d2138
    const Settings full = settingsOf(R"({"email": "ana@mail.test", "displayName": "Ana <b>\"Lima\"</b>",
        "phone": "+55 11 9", "company": "Acme & Co", "jobTitle": "CEO"})");
    // With no user and no mailbox given, the address comes from the settings.
    const auto t = signatureTemplates(l, full, std::nullopt, QString(), brand);
    // Stops the test here if the number is wrong, because the loop below reads five entries by
    // index.
    ASSERT_EQ(t.size(), 5u);
    const QString name = QStringLiteral("Ana &lt;b&gt;&quot;Lima&quot;&lt;/b&gt;");
    const QStringList want = {
        QStringLiteral("<div style=\"font-family:Arial,sans-serif;font-size:13px;color:#202124\"><b>%1</b><br>ana@mail.test</div>"),
        QStringLiteral("<table style=\"font-family:Arial,sans-serif;font-size:13px;color:#202124\"><tr><td style=\"border-left:3px "
                       "solid #142a44;padding-left:12px\"><b style=\"font-size:15px\">%1</b><br>CEO · Acme &amp; Co<br><a "
                       "href=\"mailto:ana@mail.test\" style=\"color:#0d2138;text-decoration:none\">ana@mail.test</a><br>+55 11 "
                       "9</td></tr></table>"),
        QStringLiteral("<div style=\"font-family:Arial,sans-serif;font-size:13px;color:#202124\"><b>%1</b> — CEO<br>Acme &amp; "
                       "Co<br>ana@mail.test · +55 11 9</div>"),
        QStringLiteral("<div style=\"font-family:Arial,sans-serif;font-size:13px\"><span style=\"display:inline-block;background:"
                       "#142a44;color:#fff;padding:2px 10px;border-radius:12px;font-weight:600\">%1</span><div "
                       "style=\"margin-top:6px;color:#5f6368\">CEO<br>ana@mail.test · +55 11 9</div></div>"),
        QStringLiteral("<div style=\"font-family:Georgia,serif;font-size:13px;color:#202124\">Kind regards,<br><b>%1</b><br>Acme "
                       "&amp; Co<br>ana@mail.test</div>"),
    };
    const QStringList names = {"Minimal", "Corporate", "With job title", "With highlight", "Warm"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(t[size_t(i)].html, want[i].arg(name)) << i;
        EXPECT_EQ(t[size_t(i)].name, names[i]);
    }

    // No display name, phone, company or job: the address's name and no separators.
    Me me = meWith({QStringLiteral("bo@x.test")});
    me.email = QStringLiteral("bo.silva@x.test");
    const auto bare = signatureTemplates(l, Settings{}, me, QString(), brand);
    EXPECT_EQ(bare[1].html, QStringLiteral("<table style=\"font-family:Arial,sans-serif;font-size:13px;color:#202124\"><tr><td "
                                           "style=\"border-left:3px solid #142a44;padding-left:12px\"><b "
                                           "style=\"font-size:15px\">bo.silva</b><br><a href=\"mailto:bo.silva@x.test\" "
                                           "style=\"color:#0d2138;text-decoration:none\">bo.silva@x.test</a></td></tr></table>"));
    EXPECT_EQ(bare[2].html, QStringLiteral("<div style=\"font-family:Arial,sans-serif;font-size:13px;color:#202124\"><b>bo.silva</b>"
                                           "<br>bo.silva@x.test</div>"));
    // Compares only what follows the opening of the inner block. The address comes first there, so
    // no line break is left over from the missing job title and no dot from the missing phone.
    EXPECT_EQ(bare[3].html.section(QStringLiteral("<div style=\"margin-top:6px;color:#5f6368\">"), 1),
              QStringLiteral("bo.silva@x.test</div></div>"));
    EXPECT_EQ(bare[4].html, QStringLiteral("<div style=\"font-family:Georgia,serif;font-size:13px;color:#202124\">Kind "
                                           "regards,<br><b>bo.silva</b><br>bo.silva@x.test</div>"));
    // A mailbox being edited signs with its own address.
    EXPECT_TRUE(signatureTemplates(l, full, me, QStringLiteral("team@x.test"), brand)[0].html.contains(QStringLiteral("<br>team@x.test</div>")));
}

// These functions take the source, a selection as two positions and what to insert, and give back
// the new source with the cursor's place. The ends may come in either order, a negative end means
// the end of the text, and equal ends mean that nothing is selected.
TEST(SignatureSource, TheButtonsEditTheHtmlSourceAtTheSelection) {
    struct Case {
        const char *name;
        std::function<SourceEdit()> edit;
        const char *text;
        // The place of the cursor in the new text. Wrapping puts it before the closing tag, so
        // typing goes on inside: for "world" it is 6 + 3 for the opening tag + 5 = 14. An
        // insertion puts it after what was inserted, so "<br>" at 0 gives 4.
        int cursor;
    };
    const QString src = QStringLiteral("Hello world");
    // A link on a selection leaves the cursor before its closing tag, 6 + 48 + 5 = 59. With
    // nothing selected the address becomes the text as well and the cursor goes past the tag, to
    // 74. Quotes in an address are escaped, so they cannot end the attribute and start another
    // one. Clearing the format keeps line breaks; with nothing selected it takes the whole source
    // and also turns "&amp;" back into "&".
    const Case cases[] = {
        {"bold around a selection", [&] { return sigWrap(src, 6, 11, "<b>", "</b>"); }, "Hello <b>world</b>", 14},
        {"bold with nothing selected", [&] { return sigWrap(src, 5, 5, "<b>", "</b>"); }, "Hello<b></b> world", 8},
        {"selection backwards", [&] { return sigWrap(src, 5, 0, "<i>", "</i>"); }, "<i>Hello</i> world", 8},
        {"negative end is the end", [&] { return sigWrap(src, -1, -1, "<u>", "</u>"); }, "Hello world<u></u>", 14},
        {"insert over a selection", [&] { return sigInsert(src, 0, 5, "<br>"); }, "<br> world", 4},
        {"link on a selection", [&] { return sigLink(src, 6, 11, "https://a.test/?q=\"x\"&y"); },
         "Hello <a href=\"https://a.test/?q=&quot;x&quot;&amp;y\">world</a>", 59},
        {"link with nothing selected", [&] { return sigLink(src, 11, 11, "https://a.test/<s>"); },
         "Hello world<a href=\"https://a.test/&lt;s&gt;\">https://a.test/&lt;s&gt;</a>", 74},
        {"image address with quotes and a script",
         [&] { return sigImage(QString(), 0, 0, "https://x.test/a.png\" onerror=\"alert(1)<script>"); },
         "<img src=\"https://x.test/a.png&quot; onerror=&quot;alert(1)&lt;script&gt;\" style=\"max-width:200px;height:auto\">", 111},
        {"clear a selection", [] { return sigClearFormat("<b>A</b><br>B<i>C</i>", 0, 13); }, "A<br>B<i>C</i>", 6},
        {"clear all", [] { return sigClearFormat("<div><b>A</b><br>B &amp; C</div>", 3, 3); }, "A<br>B & C", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const SourceEdit e = c.edit();
        EXPECT_EQ(e.text, QString::fromUtf8(c.text));
        EXPECT_EQ(e.cursor, c.cursor);
    }
    EXPECT_EQ(sigUrlAnswer(QStringLiteral("  https://  ")), std::nullopt);
    EXPECT_EQ(sigUrlAnswer(QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(sigUrlAnswer(QStringLiteral(" www.a.test ")), QStringLiteral("www.a.test"));  // no scheme is added
}

// The patch compares the state with what was loaded. For a mailbox a text is its own signature, an
// empty text is none, and null goes back to the default.
TEST(SignaturePatch, OnlyWhatChangedIsSent) {
    // One mailbox for each way of being stored: a key in other letter case, an empty text, a
    // mailbox that is no longer among the accounts, and a null.
    const Settings settings = settingsOf(R"({"signature": "<b>S</b>",
        "mailboxSignatures": {"Team@X.test": "<i>team</i>", "none@x.test": "", "gone@x.test": "old", "dflt@x.test": null}})");
    const Me me = meWith({" Ana@x.test ", "team@x.test", "NONE@x.test", "", "ro@x.test", "ana@x.test", "dflt@x.test"},
                         {"ro@x.test"});
    {
        const SignatureState s(settings, me);
        EXPECT_EQ(s.boxes(), QStringList({"ana@x.test", "team@x.test", "none@x.test", "dflt@x.test"}));
        EXPECT_EQ(s.mode(QStringLiteral("ana@x.test")), SigMode::useDefault);
        EXPECT_EQ(s.mode(QStringLiteral("team@x.test")), SigMode::own);
        EXPECT_EQ(s.mode(QStringLiteral("none@x.test")), SigMode::none);
        EXPECT_EQ(s.mode(QStringLiteral("dflt@x.test")), SigMode::useDefault);  // null: the default
        EXPECT_EQ(s.savePatch(), Json::object());
    }
    struct Case {
        const char *name;
        std::function<void(SignatureState &)> edit;
        const char *patch;
    };
    // Typing a text and then the loaded one again gives an empty patch, so it is the final value
    // that counts and not the fact of an edit. Choosing an own signature and leaving it empty
    // sends the same "" as choosing none.
    const Case cases[] = {
        {"the default edited", [](SignatureState &s) { s.onEdit(QStringLiteral("<b>S2</b>")); }, R"({"signature": "<b>S2</b>"})"},
        {"edited back to as it was", [](SignatureState &s) { s.onEdit(QStringLiteral("x")); s.onEdit(QStringLiteral("<b>S</b>")); }, "{}"},
        {"a mailbox set to none", [](SignatureState &s) { s.pickBox(QStringLiteral("ana@x.test")); s.pickMode(SigMode::none); },
         R"({"mailboxSignatures": {"ana@x.test": ""}})"},
        {"an own one back to the default",
         [](SignatureState &s) { s.pickBox(QStringLiteral("team@x.test")); s.pickMode(SigMode::useDefault); },
         R"({"mailboxSignatures": {"team@x.test": null}})"},
        {"an own one left empty",
         [](SignatureState &s) { s.pickBox(QStringLiteral("ana@x.test")); s.pickMode(SigMode::own); },
         R"({"mailboxSignatures": {"ana@x.test": ""}})"},
        {"own text edited, the default too",
         [](SignatureState &s) {
             s.onEdit(QStringLiteral("D"));
             s.pickBox(QStringLiteral("none@x.test"));
             s.pickMode(SigMode::own);
             s.onEdit(QStringLiteral("<p>own</p>"));
         },
         R"({"signature": "D", "mailboxSignatures": {"none@x.test": "<p>own</p>"}})"},
        {"own, default, own again restores the text",
         [](SignatureState &s) {
             s.pickBox(QStringLiteral("team@x.test"));
             s.onEdit(QStringLiteral("<i>team 2</i>"));
             // pickMode returns the text the editor should now show, which is empty for the
             // default. The own text is kept aside: typing outside the own mode does not touch it,
             // and picking that mode again brings it back.
             EXPECT_EQ(s.pickMode(SigMode::useDefault), QString());
             s.onEdit(QStringLiteral("typed while not editing"));
             EXPECT_EQ(s.pickMode(SigMode::own), QStringLiteral("<i>team 2</i>"));
         },
         R"({"mailboxSignatures": {"team@x.test": "<i>team 2</i>"}})"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new state for each case, so the edits of one do not show up in the patch of the next.
        SignatureState s(settings, me);
        c.edit(s);
        EXPECT_EQ(s.savePatch(), Json::parse(c.patch));
    }
    // One writable mailbox: only the default, and mailboxes are never sent.
    SignatureState one(settings, meWith({"ana@x.test", "ro@x.test"}, {"ro@x.test"}));
    EXPECT_EQ(one.boxes(), QStringList({"ana@x.test"}));
    one.onEdit(QStringLiteral("new"));
    EXPECT_EQ(one.savePatch(), Json::parse(R"({"signature": "new"})"));
    // Without a loaded user there are no mailboxes to offer, even though the settings hold
    // signatures for some.
    EXPECT_EQ(SignatureState(settings, std::nullopt).boxes(), QStringList());
}

class SignatureScreenTest : public MailPageTest {
protected:
    void SetUp() override {
        MailPageTest::SetUp();
        service->setMe(Json{{"email", "ana@mail.test"},
                            {"displayName", "Ana Souza"},
                            {"accounts", Json::array({"ana@mail.test", "team@mail.test"})},
                            {"activeAccount", "ana@mail.test"}});
        finish(state().refreshMe());
        service->setSettings(Json{{"signature", "<b>Ana</b>"}, {"displayName", "Ana Souza"}, {"email", "ana@mail.test"},
                                  {"mailboxSignatures", Json{{"team@mail.test", ""}}}});
        service->server().clearRequests();
    }
    // Fetches the settings first and hands them to the page, then clears the recorded requests so
    // that this fetch does not count in a test. A test that opens a second page starts counting
    // from zero again.
    SignatureScreen *open() {
        const Settings s = finish(MailApi(state()).settings());
        service->server().clearRequests();
        return push(new SignatureScreen(s));
    }
    // Clicks the middle of the widget and lets the page react before returning. A null widget is
    // reported as a failure and ends this helper, not the test that called it.
    static void tap(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        pumpEvents();
    }
    QString preview() const { return child<QLabel>(QStringLiteral("ormail-sig-preview"))->text(); }
    // Counts by method as well as path, because settings are both read and written under the same
    // path. The comparison adds 1 or 0.
    int requests(const QString &method, const QString &path) const {
        int n = 0;
        for (const RecordedRequest &r : service->requestsTo(path)) n += r.method == method;
        return n;
    }
};

TEST_F(SignatureScreenTest, TheFormatButtonsKeepTheKitsLookUnderTheHostsButtonStyle) {
    const QString hostStyle = qApp->styleSheet();
    // Stands for a host application with a button style of its own. The colour is one that would
    // stand out at once if a toolbar button took over the host's background.
    qApp->setStyleSheet(QStringLiteral("QPushButton { background-color: #ff00ff; padding: 12px 16px; }"));
    SignatureScreen *page = open();
    pumpEvents();
    QWidget *toolbar = page->findChild<QWidget *>(QStringLiteral("ormail-sig-toolbar"));
    ASSERT_TRUE(toolbar);
    // This format has no transparency, so pixels can be compared exactly with an opaque colour.
    // The picture is taken while the host style is still on, and the old style is put back before
    // anything is counted.
    const QImage shot = toolbar->grab().toImage().convertToFormat(QImage::Format_RGB32);
    qApp->setStyleSheet(hostStyle);
    int filled = 0;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) filled += shot.pixel(x, y) == qRgb(255, 0, 255);
    EXPECT_EQ(filled, 0);
}

TEST_F(SignatureScreenTest, TheSaveButtonKeepsItsHeightInsideThePageUnderTheKitsTheme) {
    // The kit's theme gives raised buttons a minimum height and padding of their own.
    root->setStyleSheet(ormailTheme(kitThemeBrand(), false, {}, root->font().family()).styleSheet);
    SignatureScreen *page = open();
    pumpEvents();
    auto *save = child<QPushButton>(QStringLiteral("ormail-sig-save"));
    ASSERT_TRUE(save);
    EXPECT_EQ(save->height(), 48);
    // A widget's position is relative to its parent, so the corner is mapped to the page first. A
    // button pushed below the page's edge would then fail the check even with the right height.
    const QRect inPage(save->mapTo(page, QPoint(0, 0)), save->size());
    EXPECT_TRUE(page->rect().contains(inPage)) << inPage.bottom() << " below " << page->height();
}

TEST_F(SignatureScreenTest, ThePreviewFollowsTheEditor420msAfterTheLastKeystroke) {
    SignatureScreen *page = open();
    EXPECT_EQ(preview(), QStringLiteral("Ana"));
    page->editor()->setFocus();
    // Typed keys go in at the cursor, so it is moved behind the stored "<b>Ana</b>" first.
    page->editor()->moveCursor(QTextCursor::End);
    QTest::keyClicks(page->editor(), QStringLiteral("<br>Lima"));
    advance(300ms);
    EXPECT_EQ(preview(), QStringLiteral("Ana"));
    QTest::keyClicks(page->editor(), QStringLiteral("!"));  // starts the wait again
    // Now 600 ms have passed since the first text was typed, more than the 420 ms wait, but only
    // 300 since the "!". The next 120 complete the wait, and the preview shows "<br>" as a line
    // break and the bold text without its tags.
    advance(300ms);
    EXPECT_EQ(preview(), QStringLiteral("Ana"));
    advance(120ms);
    EXPECT_EQ(preview(), QStringLiteral("Ana\nLima!"));
    // Emptied: the placeholder text.
    page->editor()->clear();
    advance(SignatureScreen::kPreviewDelay);
    EXPECT_EQ(preview(), QStringLiteral("Your signature will appear here."));
    // HTML mode shows the same source and hides the toolbar.
    page->editor()->setPlainText(QStringLiteral("<i>x</i>"));
    tap(child(QStringLiteral("ormail-sig-htmlmode-1")));
    EXPECT_TRUE(page->htmlMode());
    // Switching the mode in either direction must leave the source as it is; only the toolbar
    // comes and goes.
    EXPECT_EQ(page->editor()->toPlainText(), QStringLiteral("<i>x</i>"));
    EXPECT_FALSE(child(QStringLiteral("ormail-sig-toolbar"))->isVisible());
    tap(child(QStringLiteral("ormail-sig-htmlmode-0")));
    EXPECT_EQ(page->editor()->toPlainText(), QStringLiteral("<i>x</i>"));
    EXPECT_TRUE(child(QStringLiteral("ormail-sig-toolbar"))->isVisible());
}

TEST_F(SignatureScreenTest, MailboxChipsModesAndSaveSendOnlyTheChanges) {
    SignatureScreen *page = open();
    ASSERT_TRUE(child(QStringLiteral("k5-sig-box-default")));
    EXPECT_EQ(child<QChip>(QStringLiteral("k5-sig-box-team@mail.test"))->sizeHint().isValid(), true);
    // team@ has no signature: picking it shows the mode switch and no editor.
    tap(child(QStringLiteral("k5-sig-box-team@mail.test")));
    EXPECT_EQ(page->state().box(), QStringLiteral("team@mail.test"));
    EXPECT_FALSE(child(QStringLiteral("ormail-sig-editor"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("k5-sig-mode-hint"))->text(),
              QStringLiteral("Emails sent from this mailbox go out without a signature."));
    // Picking a mailbox updates the preview at once, without the wait that typing has.
    EXPECT_EQ(preview(), QStringLiteral("Your signature will appear here."));
    tap(child(QStringLiteral("k5-sig-mode-1")));
    EXPECT_TRUE(child(QStringLiteral("ormail-sig-editor"))->isVisible());
    EXPECT_EQ(child<QLabel>(QStringLiteral("k5-sig-mode-hint"))->text(),
              QStringLiteral("Used when writing, replying and forwarding from team@mail.test."));
    // A template over the empty editor asks nothing.
    tap(child(QStringLiteral("ormail-sig-tpl-0")));
    pumpEvents();
    EXPECT_FALSE(dialog(QStringLiteral("ormail-confirm")));
    const QString own = page->editor()->toPlainText();
    // The template was filled for the picked mailbox and not for the user's own address.
    EXPECT_TRUE(own.contains(QStringLiteral("team@mail.test")));
    EXPECT_EQ(page->state().picked(), 0);
    // Over a non-blank one it asks; cancel keeps the text.
    tap(child(QStringLiteral("ormail-sig-tpl-1")));
    ASSERT_TRUE(eventually([] { return dialog(QStringLiteral("ormail-confirm")); }));
    dialog(QStringLiteral("ormail-confirm"))->reject();
    pumpEvents();
    EXPECT_EQ(page->editor()->toPlainText(), own);
    // Back on the default, its own text comes back.
    tap(child(QStringLiteral("k5-sig-box-default")));
    EXPECT_EQ(page->editor()->toPlainText(), QStringLiteral("<b>Ana</b>"));

    // The page is deleted after a successful save, so it is watched through a pointer that then
    // turns null. The wait below accepts either outcome, page gone or saving over.
    QPointer<SignatureScreen> alive(page);
    tap(child(QStringLiteral("ormail-sig-save")));
    ASSERT_TRUE(eventually([&] { return !alive || !alive->saving(); }));
    ASSERT_EQ(posted(QStringLiteral("settings")).size(), 1u);
    // Only the mailbox is in the patch. The default was shown again just before, but its text did
    // not change and so it is not sent.
    EXPECT_EQ(posted(QStringLiteral("settings"))[0], (Json{{"mailboxSignatures", Json{{"team@mail.test", own.toStdString()}}}}));
    EXPECT_GE(requests(QStringLiteral("GET"), QStringLiteral("me")), 1);  // the user is reloaded
    EXPECT_EQ(toastText(), QStringLiteral("Settings saved ✓"));
    ASSERT_TRUE(pumpUntil([&] { return !alive; }));
    EXPECT_EQ(service->settings()["mailboxSignatures"], (Json{{"team@mail.test", own.toStdString()}}));
}

TEST_F(SignatureScreenTest, SavingWithoutChangesSendsNothingAndAFailureKeepsThePage) {
    // No change: no settings request, but the user is reloaded and the page closes.
    QPointer<SignatureScreen> page = open();
    tap(child(QStringLiteral("ormail-sig-save")));
    ASSERT_TRUE(eventually([&] { return !page; }));
    EXPECT_EQ(requests(QStringLiteral("POST"), QStringLiteral("settings")), 0);
    EXPECT_GE(requests(QStringLiteral("GET"), QStringLiteral("me")), 1);  // the user is reloaded
    EXPECT_EQ(toastText(), QStringLiteral("Settings saved ✓"));

    // A refused save: the error, the page open and as edited.
    page = open();
    service->script(QStringLiteral("POST"), QStringLiteral("settings"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "x"}, {"message", "Too long."}}, 400));
    page->editor()->setPlainText(QStringLiteral("<p>new</p>"));
    tap(child(QStringLiteral("ormail-sig-save")));
    // The answer is still pending here. The button is disabled for as long as the save runs, so a
    // second click cannot send the patch twice, and it has to be enabled again after a failure.
    EXPECT_TRUE(page->saving());
    EXPECT_FALSE(child<QPushButton>(QStringLiteral("ormail-sig-save"))->isEnabled());
    // The page must still exist when saving ends. A page that closed on the failure would never
    // meet this condition.
    ASSERT_TRUE(eventually([&] { return page && !page->saving(); }));
    // The toast shows the message sent by the service and not its error code "x".
    EXPECT_EQ(toastText(), QStringLiteral("Too long."));
    EXPECT_EQ(nav->currentPage(), page.data());
    EXPECT_EQ(page->editor()->toPlainText(), QStringLiteral("<p>new</p>"));
    EXPECT_TRUE(child<QPushButton>(QStringLiteral("ormail-sig-save"))->isEnabled());
}

TEST_F(SignatureScreenTest, TheLinkDialogInsertsAnEscapedAnchorAndAnUntouchedFieldInsertsNothing) {
    SignatureScreen *page = open();
    page->editor()->setPlainText(QStringLiteral("Site"));
    QTextCursor c = page->editor()->textCursor();
    // The first call sets the anchor at 0 and the second drags the cursor to 4, which selects
    // "Site". The editor hands out a copy of its cursor, so the selection counts only once it is
    // set back.
    c.setPosition(0);
    c.setPosition(4, QTextCursor::KeepAnchor);
    page->editor()->setTextCursor(c);
    tap(child(QStringLiteral("ormail-sig-link")));
    ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-sig-url")); }));
    auto *field = dialog(QStringLiteral("ormail-sig-url"))->findChild<QLineEdit *>(QStringLiteral("ormail-sig-url-field"));
    EXPECT_EQ(field->text(), QStringLiteral("https://"));
    // The spaces at the ends are trimmed, and the quote and angle brackets end up escaped inside
    // the href, so the anchor stays one whole tag.
    field->setText(QStringLiteral(" https://a.test/\"><script> "));
    dialog(QStringLiteral("ormail-sig-url"))->findChild<QPushButton *>(QStringLiteral("ormail-sig-url-ok"))->click();
    ASSERT_TRUE(pumpUntil([&] { return page->editor()->toPlainText() != QLatin1String("Site"); }));
    EXPECT_EQ(page->editor()->toPlainText(), QStringLiteral("<a href=\"https://a.test/&quot;&gt;&lt;script&gt;\">Site</a>"));
    // The cursor lands after the linked text, before the closing tag.
    EXPECT_EQ(page->editor()->textCursor().position(), page->editor()->toPlainText().size() - 4);
    EXPECT_FALSE(page->editor()->textCursor().hasSelection());

    tap(child(QStringLiteral("ormail-sig-image")));
    ASSERT_TRUE(pumpUntil([] { return dialog(QStringLiteral("ormail-sig-url")); }));
    dialog(QStringLiteral("ormail-sig-url"))->findChild<QPushButton *>(QStringLiteral("ormail-sig-url-ok"))->click();
    // No change is expected, so there is nothing to wait for. The events are run twice to give the
    // closed dialog's answer time to reach the editor, where it would show if it inserted
    // anything.
    pumpEvents();
    pumpEvents();
    EXPECT_EQ(page->editor()->toPlainText(), QStringLiteral("<a href=\"https://a.test/&quot;&gt;&lt;script&gt;\">Site</a>"));
}

} // namespace
} // namespace ormail_kit::test
