/*
 * Drives an open reader from its buttons and menus and checks what leaves it: AI requests, compose
 * arguments, a printable file, a browser address and a share link. The tests open the page through
 * openReader(), act by a direct tap or through pick() and choose(), and then wait for the fake
 * service, launcher, dialog or share sheet to record the outcome. Menus and dialogs are top-level
 * windows, so they are looked up by object name among the visible ones and not below the reader.
 */
#include "ormail_kit/src/widgets/tests/attachment_fixture.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/screens/reader_share.h"

#include "platform/clipboard.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ormail_kit::test {
namespace {

class ReaderOutTest : public AttachmentViewTest {
protected:
    // The profile is loaded before any reader opens, so the user's own address and the AI setting
    // are already in the state. The seeded message lists that address among all its recipients,
    // which lets the reply-all cases see it dropped, and its HTML holds a script and a remote
    // picture for the checks on quoted and printed copies.
    void SetUp() override {
        AttachmentViewTest::SetUp();
        service->setMe(Json{{"email", "me@mail.test"}, {"initials", "ME"}, {"aiEnabled", true}, {"autoTranslate", false}});
        finish(state().refreshMe());
        Json row = FakeMailService::row(7, QStringLiteral("RE: Plan"));
        service->setRows(QStringLiteral("INBOX"), {row});
        service->setMessage(QStringLiteral("INBOX"), 7,
                            Json{{"uid", 7},
                                 {"folder", "INBOX"},
                                 {"subject", "RE: Plan"},
                                 {"fromName", "Ana"},
                                 {"fromAddr", "ana@x.com"},
                                 {"to", "me@mail.test"},
                                 {"allRecipients", Json::array({"me@mail.test", "bob@x.com"})},
                                 {"text", "See the plan."},
                                 {"html", "<p>See the plan.</p><script>steal()</script><img src=\"https://t.example/p.gif\">"}});
    }
    // The push is detached because its coroutine ends only when the page is popped; waiting for it
    // here would block the test. The page counts as ready once both the message and the reply box
    // exist. The check is EXPECT and not ASSERT since a fatal assertion cannot be used in a
    // function that returns a value.
    ReaderScreen *openReader(const char *folder = "INBOX") {
        Json row = FakeMailService::row(7, QStringLiteral("RE: Plan"));
        auto *reader = new ReaderScreen(MailRow::fromJson(row), QString::fromLatin1(folder));
        framework::detach(nav->push(reader));
        const bool ready = eventually([&] { return reader->message().has_value() && child(reader, QStringLiteral("ormail-reply-box")); });
        EXPECT_TRUE(ready);
        return reader;
    }
    // Only a visible menu counts, so one that was hidden but not yet deleted is passed over. The
    // result is null while none is open, which is why callers poll it.
    static QMenu *menu() {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible() && m->objectName() == QLatin1String("ormail-reader-menu")) return m;
        return nullptr;
    }
    // Flattens a menu into strings that compare in one step: a separator becomes "--" and a
    // checked entry gets a mark after its text, so a checked English reads "English ✓".
    static QStringList entries(QMenu *m) {
        QStringList out;
        for (QAction *a : m->actions()) out << (a->isSeparator() ? QStringLiteral("--") : a->text() + (a->isChecked() ? QStringLiteral(" ✓") : QString()));
        return out;
    }
    // Opens the menu of `button` and picks `value`.
    void pick(QWidget *reader, const char *button, const char *value) {
        tap(child(reader, QString::fromLatin1(button)));
        // A fatal assertion in a helper leaves only the helper; the calling test runs on and has
        // to notice the missing result itself.
        ASSERT_TRUE(eventually([&] { return menu() != nullptr; }));
        choose(value);
    }
    // Finds the entry by object name, so "jp" looks for "ormail-menu-jp" whatever its label says.
    // The menu pointer is taken before the trigger because the action may open a second menu under
    // the same name. Triggering an action from code does not close its menu, hence the explicit
    // hide; otherwise menu() could still return the old one.
    void choose(const char *value) {
        QMenu *open = menu();
        ASSERT_TRUE(open);
        auto *a = open->findChild<QAction *>(QStringLiteral("ormail-menu-") + QString::fromLatin1(value));
        ASSERT_TRUE(a) << value;
        a->trigger();
        open->hide();
        pumpEvents();
    }
    // A hidden dialog is treated as gone even if its object still exists, which is what the final
    // check of the share test relies on.
    static QDialog *topDialog(const char *name) {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<QDialog *>(w);
        return nullptr;
    }
    // Null whenever another page is on top, so it serves as the condition for "the composer has
    // opened".
    ComposeScreen *composer() const { return qobject_cast<ComposeScreen *>(nav->currentPage()); }
    // A missing label gives a marker text, so a comparison fails with a readable message where a
    // null pointer would crash.
    QString labelText(QWidget *in, const char *name) const {
        auto *l = child<QLabel>(in, QString::fromLatin1(name));
        return l ? l->text() : QStringLiteral("<none>");
    }
};

TEST_F(ReaderOutTest, TheAiMenuSummarisesTranslatesAndThePanelCopiesTheMarkedText) {
    service->setAiAnswer(Json{{"ok", true}, {"text", "**Resumo:** o plano"}, {"engine", "tivra"}});
    ReaderScreen *r = openReader();
    // Opened by hand and not with pick(), so that the entries can be compared before one is
    // chosen.
    tap(child(r, QStringLiteral("ormail-reader-ai")));
    ASSERT_TRUE(eventually([&] { return menu() != nullptr; }));
    EXPECT_EQ(entries(menu()), QStringList({"Summarise with AI", "Translate with AI ▸", "Reply with AI", "--",
                                            "Automatic translation · English"}));
    choose("summary");
    // The panel drops the asterisks of the marked text for display, while the copy button further
    // down hands over the text as the service sent it, asterisks included.
    ASSERT_TRUE(eventually([&] { return labelText(r, "ormail-ai-text") == QLatin1String("Resumo: o plano"); }));
    EXPECT_EQ(labelText(r, "ormail-ai-engine"), QStringLiteral("engine: tivra"));
    // The menu value and the service's word differ: "summary" is chosen, "summarize" is sent.
    // back() is the latest request.
    EXPECT_EQ(service->requestsTo(QStringLiteral("ai")).back().json->value("action", std::string()), "summarize");
    tap(child(r, QStringLiteral("ormail-ai-copy")));
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("**Resumo:** o plano"));
    EXPECT_EQ(toastText(), QStringLiteral("Copied ✅"));
    // A summary offers no draft button; the reply test waits for that same button to appear.
    EXPECT_FALSE(child(r, QStringLiteral("ormail-ai-draft")));

    // Translate: a second menu with the user's target first, marked.
    pick(r, "ormail-reader-ai", "translate");
    ASSERT_TRUE(eventually([&] { return menu() != nullptr; }));
    EXPECT_EQ(entries(menu()), QStringList({"English ✓", "Português", "日本語", "Tagalog"}));
    choose("jp");
    // Two requests are the summary and this translation. The busy flag has to clear as well,
    // because the request is counted before its answer has been handled.
    ASSERT_TRUE(eventually([&] { return service->count(QStringLiteral("ai")) == 2 && !r->ai().aiBusy(); }));
    EXPECT_EQ(service->requestsTo(QStringLiteral("ai")).back().json->value("target", std::string()), "jp");
    tap(child(r, QStringLiteral("ormail-ai-close")));
    pumpEvents();
    EXPECT_FALSE(child(r, QStringLiteral("ormail-ai-panel")));
}

TEST_F(ReaderOutTest, AReplyDraftGoesToTheComposerAsAReply) {
    // The line break and the angle brackets are there for the body check below: as plain text
    // turned into HTML they must arrive as a br tag and as escaped characters, not as a tag named
    // ok.
    service->setAiAnswer(Json{{"ok", true}, {"text", "Olá Ana,\n<ok>"}, {"engine", "tivra"}});
    ReaderScreen *r = openReader();
    pick(r, "ormail-reader-ai", "reply");
    ASSERT_TRUE(eventually([&] { return topDialog("ormail-ai-reply-dialog") != nullptr; }));
    QDialog *d = topDialog("ormail-ai-reply-dialog");
    auto *field = child<QPlainTextEdit>(d, QStringLiteral("ormail-ai-reply-field"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("reply politely and to the point"));
    // The blanks and the line break around the instruction are trimmed, so the request carries
    // just "be brief".
    field->setPlainText(QStringLiteral("  be brief \n"));
    child<QPushButton>(d, QStringLiteral("ormail-ai-reply-generate"))->click();
    ASSERT_TRUE(eventually([&] { return child(r, QStringLiteral("ormail-ai-draft")) != nullptr; }));
    EXPECT_EQ(service->requestsTo(QStringLiteral("ai")).back().json->value("instruction", std::string()), "be brief");
    tap(child(r, QStringLiteral("ormail-ai-draft")));
    ASSERT_TRUE(eventually([&] { return composer() != nullptr; }));
    // This reference points into the composer page, so it must not be used after the pop below.
    const ComposeArgs &a = composer()->args();
    EXPECT_EQ(a.mode, ComposeMode::reply);
    EXPECT_EQ(a.to, QStringLiteral("ana@x.com"));
    // The existing "RE:" is replaced and not stacked, so "RE: Plan" becomes "Re: Plan" and not
    // "Re: RE: Plan".
    EXPECT_EQ(a.subject, QStringLiteral("Re: Plan"));
    EXPECT_EQ(a.bodyHtml, QStringLiteral("Olá Ana,<br>&lt;ok&gt;"));
    // The quoted message is the prepared one: nothing runs, the remote picture stays blocked.
    ASSERT_TRUE(a.quotedHtml);
    EXPECT_FALSE(a.quotedHtml->contains(QStringLiteral("script")));
    EXPECT_FALSE(a.quotedHtml->contains(QStringLiteral(" src=\"https:")));

    // Cancelling the instruction asks nothing.
    nav->pop();
    pumpEvents();
    // The draft above already made a request, so Cancel is measured against this count and not
    // against zero.
    const int asked = service->count(QStringLiteral("ai"));
    pick(r, "ormail-reader-ai", "reply");
    ASSERT_TRUE(eventually([&] { return topDialog("ormail-ai-reply-dialog") != nullptr; }));
    child<QPushButton>(topDialog("ormail-ai-reply-dialog"), QStringLiteral("ormail-ai-reply-cancel"))->click();
    pumpEvents();
    EXPECT_EQ(service->count(QStringLiteral("ai")), asked);
}

TEST_F(ReaderOutTest, ReplyReplyAllAndForwardHandOverAndASendBumpsTheState) {
    ReaderScreen *r = openReader();
    // One way of starting a mail and the compose arguments it must produce. The prefix of the
    // first field decides how it is used: names beginning with "ormail-" are tapped as widgets,
    // the rest are picked from the reply menu.
    struct Case {
        const char *how;  // a bar button, a reply-menu value or a reply-box button
        ComposeMode mode;
        const char *to;
        const char *cc;
        const char *subject;
    };
    // Reply-all puts the sender in To and the other recipient in Cc, leaving out the user's own
    // address. Forward leaves both empty and turns "RE: Plan" into "Fwd: Plan".
    const Case cases[] = {
        {"ormail-reader-reply", ComposeMode::reply, "ana@x.com", "", "Re: Plan"},
        {"replyall", ComposeMode::replyAll, "ana@x.com", "bob@x.com", "Re: Plan"},
        {"forward", ComposeMode::forward, "", "", "Fwd: Plan"},
        {"ormail-reply-box-replyall", ComposeMode::replyAll, "ana@x.com", "bob@x.com", "Re: Plan"},
        {"ormail-reply-box", ComposeMode::reply, "ana@x.com", "", "Re: Plan"},
    };
    for (const Case &c : cases) {
        const QString how = QString::fromLatin1(c.how);
        if (how.startsWith(QLatin1String("ormail-"))) tap(child(r, how));
        else pick(r, "ormail-reader-reply-more", c.how);
        ASSERT_TRUE(eventually([&] { return composer() != nullptr; })) << c.how;
        const ComposeArgs &a = composer()->args();
        EXPECT_EQ(a.mode, c.mode) << c.how;
        EXPECT_EQ(a.to, QString::fromLatin1(c.to)) << c.how;
        EXPECT_EQ(a.cc, QString::fromLatin1(c.cc)) << c.how;
        EXPECT_EQ(a.subject, QString::fromLatin1(c.subject)) << c.how;
        // Read just before the close, because one send must raise the version by exactly one.
        // Every round adds its own step, so a value taken before the loop would not do.
        const int version = state().dataVersion();
        composer()->close(true);  // sent
        // The reader has to be the current page again before the next round, which taps its
        // buttons.
        EXPECT_TRUE(eventually([&] { return nav->currentPage() == r && state().dataVersion() == version + 1; })) << c.how;
    }
}

TEST_F(ReaderOutTest, PrintOffersTheSafeFileToTheShareSheetOrTheSaveDialog) {
    ReaderScreen *r = openReader();
    // No share sheet here: the save dialog.
    const QString target = dir.filePath(QStringLiteral("saved.html"));
    // Queues the answer of the fake save dialog, which has to be in place before Print asks for a
    // path.
    fileDialog.savePaths << target;
    pick(r, "ormail-reader-more", "print");
    ASSERT_TRUE(eventually([&] { return QFile::exists(target); }));
    ASSERT_EQ(fileDialog.saveAsked.size(), 1);
    // The suggested name comes from the subject with the colon replaced: "RE: Plan" gives "RE_
    // Plan.html".
    EXPECT_TRUE(fileDialog.saveAsked[0].second.endsWith(QStringLiteral("/RE_ Plan.html")));
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QString doc = QString::fromUtf8(saved.readAll());
    EXPECT_TRUE(doc.startsWith(QStringLiteral("<!doctype html>")));
    EXPECT_TRUE(doc.contains(QStringLiteral("<p>See the plan.</p>")));
    EXPECT_FALSE(doc.contains(QStringLiteral("steal")));
    // The leading space makes this match a src attribute only. The address may still stand in the
    // file under another attribute name, where it loads nothing.
    EXPECT_FALSE(doc.contains(QStringLiteral(" src=\"https://t.example")));

    // With a share sheet: the file, as HTML, with the subject.
    testing_support::FakeShare sheet(true);
    pick(r, "ormail-reader-more", "print");
    ASSERT_TRUE(eventually([&] { return !sheet.files.isEmpty(); }));
    EXPECT_EQ(sheet.files[0].mime, QStringLiteral("text/html"));
    EXPECT_EQ(sheet.files[0].name, QStringLiteral("RE_ Plan.html"));
    // The text handed to the sheet is the subject as written, colon included; only the file name
    // had to change.
    EXPECT_EQ(sheet.files[0].text, QStringLiteral("RE: Plan"));
    EXPECT_TRUE(sheet.files[0].path.startsWith(AttachmentFiles::dir()));

    // A sheet that does not open with a file: the save dialog again.
    sheet.filesOpen = false;
    const QString second = dir.filePath(QStringLiteral("again.html"));
    fileDialog.savePaths << second;
    pick(r, "ormail-reader-more", "print");
    ASSERT_TRUE(eventually([&] { return QFile::exists(second); }));
    // Three prints asked for two paths: the first without a sheet and this one. The print in
    // between went to the sheet and opened no save dialog.
    EXPECT_EQ(fileDialog.saveAsked.size(), 2);
}

TEST_F(ReaderOutTest, OpenInBrowserGoesToTheMessageInTheWebMail) {
    service->setRows(QStringLiteral("INBOX.Clients/2024"), {FakeMailService::row(7, QStringLiteral("RE: Plan"))});
    Json m = Json{{"uid", 7}, {"subject", "RE: Plan"}, {"fromAddr", "ana@x.com"}, {"text", "x"}};
    service->setMessage(QStringLiteral("INBOX.Clients/2024"), 7, m);
    // The message set above names no folder, so the folder in the address can only come from the
    // reader.
    ReaderScreen *r = openReader("INBOX.Clients/2024");
    pick(r, "ormail-reader-more", "browser");
    ASSERT_TRUE(eventually([&] { return !launcher.calls.isEmpty(); }));
    // The leading "INBOX." is dropped and the rest is encoded as one path segment: "Clients/2024"
    // becomes "Clients%2F2024", followed by the uid. A raw slash would split the folder name in
    // two.
    EXPECT_EQ(launcher.calls, QStringList({"open https://mail.orvane.jp/#tag/Clients%2F2024/7"}));
    // Makes the next launch throw, which the reader has to turn into a toast.
    launcher.next = testing_support::FakeLauncher::Answer::Throw;
    pick(r, "ormail-reader-more", "browser");
    ASSERT_TRUE(eventually([&] { return toastText().startsWith(QStringLiteral("Failed: ")); }));
}

TEST_F(ReaderOutTest, TheShareDialogMakesCopiesAndSharesALink) {
    service->setShareExpiresAt(QStringLiteral("2026-01-22T10:00:00Z"));
    ReaderScreen *r = openReader();
    pick(r, "ormail-reader-more", "share");
    ASSERT_TRUE(eventually([&] { return topDialog("ormail-share-dialog") != nullptr; }));
    QDialog *d = topDialog("ormail-share-dialog");
    auto *box = d->findChild<ShareLinkBox *>();
    ASSERT_TRUE(box);
    auto *generate = child<QPushButton>(d, QStringLiteral("ormail-share-generate"));
    EXPECT_EQ(generate->text(), QStringLiteral("Generate link"));
    // The default lifetime of 168 hours is seven days.
    EXPECT_EQ(box->hours(), 168);
    EXPECT_FALSE(child<QPushButton>(d, QStringLiteral("ormail-share-copy"))->isVisible());
    // 24 hours, and a password of blanks: none is sent.
    child<QComboBox>(d, QStringLiteral("ormail-share-ttl"))->setCurrentIndex(0);
    child<QLineEdit>(d, QStringLiteral("ormail-share-pw"))->setText(QStringLiteral("   "));
    // Holds the answer back so that the button's busy text and disabled state can be seen right
    // after the click.
    service->setDelay(200ms);
    generate->click();
    EXPECT_EQ(generate->text(), QStringLiteral("Generating…"));
    EXPECT_FALSE(generate->isEnabled());
    ASSERT_TRUE(eventually([&] { return !box->link().isEmpty(); }));
    service->setDelay(0ms);
    // The whole body is compared, so a password key, even an empty one, would fail the check.
    // Index 0 of the lifetime list gives the 24.
    EXPECT_EQ(service->requestsTo(QStringLiteral("share")).back().json->dump(), R"({"uid":7,"folder":"INBOX","ttlHours":24})");
    const L l;
    // The expected text is built with the same formatter and in local time, so the check holds in
    // any time zone.
    const QString expires = longDate(l, QDateTime::fromString(QStringLiteral("2026-01-22T10:00:00Z"), Qt::ISODate).toLocalTime());
    EXPECT_EQ(labelText(d, "ormail-share-link"), QStringLiteral("https://mail.test/s/1"));
    EXPECT_EQ(labelText(d, "ormail-share-info"), QStringLiteral("Expires ") + expires);
    EXPECT_EQ(generate->text(), QStringLiteral("Generate again"));
    child<QPushButton>(d, QStringLiteral("ormail-share-copy"))->click();
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("https://mail.test/s/1"));
    EXPECT_EQ(toastText(), QStringLiteral("Link copied ✓"));

    // Again with a password: a new link replaces the shown one.
    child<QLineEdit>(d, QStringLiteral("ormail-share-pw"))->setText(QStringLiteral(" pw "));
    generate->click();
    ASSERT_TRUE(eventually([&] { return box->link() == QLatin1String("https://mail.test/s/2"); }));
    // Unlike the blank password, this one has content left after trimming: " pw " is sent as "pw".
    EXPECT_EQ(service->requestsTo(QStringLiteral("share")).back().json->value("password", std::string()), "pw");
    EXPECT_EQ(labelText(d, "ormail-share-info"), QStringLiteral("🔒 Password protected · Expires ") + expires);
    // No share sheet here: the link goes to the clipboard; with one, to the sheet.
    platform::Clipboard::setText(QString());
    child<QPushButton>(d, QStringLiteral("ormail-share-share"))->click();
    // The clipboard was emptied just before, so this text must come from the share button and not
    // from the earlier copy.
    EXPECT_EQ(platform::Clipboard::text(), QStringLiteral("https://mail.test/s/2"));
    {
        // The sheet is confined to this block, since the test needs it for this single click.
        testing_support::FakeShare sheet(true);
        child<QPushButton>(d, QStringLiteral("ormail-share-share"))->click();
        EXPECT_EQ(sheet.shared, (QList<QPair<QString, QString>>{{QStringLiteral("https://mail.test/s/2"), QStringLiteral("RE: Plan")}}));
    }
    // A failure keeps the dialog and its link.
    service->script(QStringLiteral("POST"), QStringLiteral("share"),
                    FakeResponse::json(Json{{"ok", false}, {"error", "boom"}, {"message", "Broken."}}, 500));
    generate->click();
    ASSERT_TRUE(eventually([&] { return toastText() == QLatin1String("Failed: Broken."); }));
    // The failed request must not clear the link from the second one, and the button must be
    // usable again for another try.
    EXPECT_EQ(box->link(), QStringLiteral("https://mail.test/s/2"));
    EXPECT_TRUE(generate->isEnabled());
    child<QPushButton>(d, QStringLiteral("ormail-share-close"))->click();
    ASSERT_TRUE(eventually([&] { return topDialog("ormail-share-dialog") == nullptr; }));
}

} // namespace
} // namespace ormail_kit::test
