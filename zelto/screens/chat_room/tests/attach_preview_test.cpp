/*
 * Exercises the attachment flow of a chat room from the preview card down to the crop arithmetic.
 * The first fixture opens a preview in a host widget, drives it by object names and synthetic
 * events, then reads the outcome of the asynchronous run and compares the folders on disk with
 * what should have survived. The second puts a composer and the chat engine behind the same host,
 * so a sent file can be followed to its pending message. Previews, photo edits and crop mode
 * finish through the event loop or a worker thread, so events have to be pumped before a result is
 * checked.
 */
#include "framework/workers.h"
#include "zelto/core/tests/chat_engine_fixture.h"
#include "zelto/core/tests/themed_app.h"
#include "zelto/l10n/tests/language_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/photo_edit.h"
#include "zelto/core/theme.h"
#include "zelto/desktop/desktop_window.h"
#include "zelto/screens/chat_room/attach_menu.h"
#include "zelto/screens/chat_room/attach_preview.h"
#include "zelto/screens/chat_room/attachment_host.h"
#include "zelto/screens/chat_room/crop_editor.h"

#include "testing/fake_file_dialog.h"
#include "testing/fixtures.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <set>

namespace zelto::test {
namespace {

using testing_support::pumpUntil;
using Files = std::set<QString>;

// Files of a folder and what the preview answered, for one preview in a host.
class AttachPreviewTest : public testing_support::FakeClockTest {
protected:
    // Edited copies are directed into temp before a preview exists, so one folder listing shows
    // both pasted files and edit results. The host takes a bare QWidget as the room content it
    // covers.
    void SetUp() override {
        FakeClockTest::SetUp();
        ASSERT_TRUE(user.isValid());
        ASSERT_TRUE(temp.isValid());
        setPhotoEditDirectory(temp.path());
        host = new AttachmentHost(new QWidget);
        host->resize(800, 640);
        host->show();
    }
    // The host goes first and events are pumped while temp is still the edit directory, so cleanup
    // that is still queued runs against the right folder. The pointer may already be null when a
    // test deleted the host itself, and deleting null does nothing.
    void TearDown() override {
        delete host;
        testing_support::pumpEvents();
        setPhotoEditDirectory({});
        FakeClockTest::TearDown();
    }

    // The format follows the suffix of the name, since QImage::save picks its writer from it. The
    // helper returns a value, which rules out the ASSERT macros, so failures here are reported
    // with EXPECT.
    static QString photo(const QTemporaryDir &dir, const QString &name, QSize size = {64, 48}) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        const QString path = dir.filePath(name);
        EXPECT_TRUE(img.save(path));
        return path;
    }
    // The bytes need not match the suffix. One test depends on this to make a .jpg that can't be
    // decoded.
    static QString plain(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes = "hello") {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The optional is dereferenced unchecked, so the file has to be written before this is called.
    static PendingAttachment own(const QString &path) { return *PendingAttachment::fromPath(path); }
    // The last argument is the only difference from own(): it makes the preview the owner of the
    // file, which it then deletes unless the file is sent.
    static PendingAttachment pasted(const QString &path) { return *PendingAttachment::fromPath(path, {}, true); }
    // Returned as a set, so comparisons don't depend on the order in which the directory lists its
    // entries.
    static Files filesIn(const QTemporaryDir &dir) {
        Files out;
        for (const QString &n : QDir(dir.path()).entryList(QDir::Files)) out.insert(n);
        return out;
    }

    // Opens the preview in the host; the panel, or nullptr.
    AttachPreviewPanel *open(QList<PendingAttachment> files, const QString &caption = {}) {
        // Replaces the previous run, so a test that opens several previews has to finish each one
        // first. When the host is already occupied no panel is built and the lookup gives nullptr,
        // which one test relies on.
        running.emplace(testing_support::start(showAttachPreview(host->child(), caption, files)));
        testing_support::pumpEvents();
        return host->findChild<AttachPreviewPanel *>();
    }
    // Pumps until the run has ended. An empty optional means the preview was cancelled, refused or
    // disposed of; a value means the files were sent.
    std::optional<AttachPreviewOutcome> result() {
        EXPECT_TRUE(pumpUntil([&] { return running->done(); }));
        return running->value();
    }
    // Pumps just one round and doesn't wait, which makes it the check for a preview that should
    // still be open. result() would run into its time limit there.
    bool finished() {
        testing_support::pumpEvents();
        return running->done();
    }
    template <typename W = QWidget>
    W *child(AttachPreviewPanel *panel, const QString &name) {
        return panel->findChild<W *>(name);
    }
    // Clicks the centre of the widget and then pumps, so direct effects are visible on return.
    // Work handed to a thread is not finished yet; follow with waitIdle() or pumpUntil() for that.
    void click(QWidget *w) {
        ASSERT_TRUE(w);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(w->width() / 2, w->height() / 2));
        testing_support::pumpEvents();
    }
    // Needed after a rotation or a finished crop: items() shows the new copy only once the
    // worker's result has come back to the panel.
    void waitIdle(AttachPreviewPanel *panel) {
        ASSERT_TRUE(pumpUntil([&] { return !panel->busy(); }));
        testing_support::pumpEvents();
    }

    // user holds files that must survive whatever the preview does, temp holds pasted files and
    // edited copies. As members they outlive TearDown(), so the folders still exist while the host
    // is being destroyed.
    QTemporaryDir user, temp;
    AttachmentHost *host = nullptr;
    // Lives outside the host, so the outcome can still be read after a test has deleted the host
    // and the panel with it.
    std::optional<testing_support::Running<std::optional<AttachPreviewOutcome>>> running;
};

TEST_F(AttachPreviewTest, TemporaryFilesThatAreNotSentGoAndTheUsersStay) {
    const QString mine = photo(user, QStringLiteral("mine.jpg"));
    const QString doc = plain(user, QStringLiteral("doc.pdf"));
    // One way of ending the preview and what it leaves behind. leftInTemp lists the whole expected
    // content of temp, so an empty set means the pasted picture was deleted.
    struct Case {
        const char *what;
        std::function<void(AttachPreviewPanel *)> act;
        Files leftInTemp;  // besides the names given below
        bool sent;
    };
    // Each case: the user's photo, their PDF and one pasted picture ("paste.png").
    const std::vector<Case> cases = {
        {"sent", [this](AttachPreviewPanel *p) { click(child(p, QStringLiteral("attach-send"))); }, {"paste.png"}, true},
        {"cancelled", [this](AttachPreviewPanel *p) { click(child(p, QStringLiteral("attach-close"))); }, {}, false},
        {"escape", [](AttachPreviewPanel *p) {
             QTest::keyClick(p->findChild<QPlainTextEdit *>(QStringLiteral("attach-caption")), Qt::Key_Escape);
         }, {}, false},
        {"pasted removed, then sent", [this](AttachPreviewPanel *p) {
             // Indexes follow the order given to open(): 0 is the photo, 1 the PDF, 2 the pasted
             // picture. Sending afterwards succeeds with the two remaining files, but the removed
             // one must be gone from disk.
             click(child(p, QStringLiteral("attach-remove-2")));
             click(child(p, QStringLiteral("attach-send")));
         }, {}, true},
        {"host disposed", [this](AttachPreviewPanel *) {
             // Deleting the host destroys the open panel too. The run must still end, with an
             // empty result, or the wait in result() would never be satisfied.
             delete host;
             host = nullptr;
         }, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // The disposing case leaves the pointer null, so any case placed after it gets a new host
        // here.
        if (!host) {
            host = new AttachmentHost(new QWidget);
            host->resize(800, 640);
            host->show();
        }
        const QString paste = photo(temp, QStringLiteral("paste.png"));
        AttachPreviewPanel *panel = open({own(mine), own(doc), pasted(paste)});
        ASSERT_TRUE(panel);
        // Closing by button or Escape ends the preview at once even with three files in it. Only
        // back() asks before discarding.
        c.act(panel);
        const auto r = result();
        EXPECT_EQ(r.has_value(), c.sent);
        EXPECT_EQ(filesIn(temp), c.leftInTemp);
        EXPECT_EQ(filesIn(user), (Files{QStringLiteral("doc.pdf"), QStringLiteral("mine.jpg")}));
        // A sent file is still on disk because the preview no longer owns it, so the loop deletes
        // it. In the other cases it is already gone and remove() simply returns false.
        QFile::remove(paste);
    }
}

TEST_F(AttachPreviewTest, EditingTwiceKeepsOneCopyAndTheOriginal) {
    const QString mine = photo(user, QStringLiteral("photo.final.png"), {80, 40});
    AttachPreviewPanel *panel = open({own(mine)});
    ASSERT_TRUE(panel);
    click(child(panel, QStringLiteral("attach-rotate")));
    waitIdle(panel);
    ASSERT_EQ(filesIn(temp).size(), 1u);
    // The path is remembered to show that the second edit writes a new file instead of overwriting
    // the first. With the folder still holding one file, the earlier copy must have been deleted.
    const QString first = panel->items().at(0).path;
    click(child(panel, QStringLiteral("attach-rotate")));
    waitIdle(panel);
    ASSERT_EQ(filesIn(temp).size(), 1u);
    EXPECT_NE(panel->items().at(0).path, first);
    // Only the last suffix is replaced, so the inner dot survives: photo.final.png becomes
    // photo.final.jpg.
    EXPECT_EQ(panel->items().at(0).name, QStringLiteral("photo.final.jpg"));
    EXPECT_TRUE(panel->items().at(0).temporary);
    // One turn makes 80x40 into 40x80 and the next restores 80x40, so a lost second turn would
    // show as swapped sides.
    EXPECT_EQ(QImage(panel->items().at(0).path).size(), QSize(80, 40));  // two quarter turns
    click(child(panel, QStringLiteral("attach-close")));
    EXPECT_FALSE(result());
    EXPECT_TRUE(filesIn(temp).empty());
    EXPECT_EQ(filesIn(user), Files{QStringLiteral("photo.final.png")});
}

TEST_F(AttachPreviewTest, AnEditFinishingAfterTheCardClosedLeavesNoCopy) {
    const QString mine = photo(user, QStringLiteral("big.png"), {1600, 1200});
    AttachPreviewPanel *panel = open({own(mine)});
    ASSERT_TRUE(panel);
    click(child(panel, QStringLiteral("attach-rotate")));
    // Guards the purpose of the test: had the edit already finished, deleting the host would no
    // longer hit a running worker. From the deletion on, panel is dangling and must not be used.
    ASSERT_TRUE(panel->busy());
    delete host;  // the room closes while the edit runs
    host = nullptr;
    EXPECT_FALSE(result());
    // The worker finishes afterwards and its new file must go too.
    ASSERT_TRUE(pumpUntil([&] {
        // The wait is cut to 10 ms a round so that events are handled in between, as the finished
        // edit may need them for its cleanup. An empty folder alone proves little, since the
        // worker may not have written its file yet; hence the extra check that no thread is
        // active.
        framework::workers()->waitForDone(10);
        testing_support::pumpEvents();
        return filesIn(temp).empty() && framework::workers()->activeThreadCount() == 0;
    }));
    testing_support::pumpEvents();
    // Looked at once more after another round of events, so a copy that turned up late would be
    // noticed.
    EXPECT_TRUE(filesIn(temp).empty());
    EXPECT_EQ(filesIn(user), Files{QStringLiteral("big.png")});
}

TEST_F(AttachPreviewTest, ABusyHostAnswersNothingAndDeletesTheGivenTemporaryFiles) {
    // A plain widget occupies the host first. The preview is then refused, but it has already
    // taken over the files it was given, so it must still delete the pasted one and keep the
    // user's.
    auto first = testing_support::start(host->show([](AttachmentHost::Close) { return new QWidget; }));
    const QString paste = photo(temp, QStringLiteral("paste.png"));
    const QString mine = photo(user, QStringLiteral("mine.png"));
    EXPECT_EQ(open({pasted(paste), own(mine)}), nullptr);
    EXPECT_FALSE(result());
    EXPECT_TRUE(filesIn(temp).empty());
    EXPECT_EQ(filesIn(user), Files{QStringLiteral("mine.png")});
    // The refusal leaves the overlay that was there before untouched.
    EXPECT_FALSE(first.done());
}

TEST_F(AttachPreviewTest, HostShowsOneOverlayClosesOnceAndCancelsWhenDisposed) {
    // Each builder stores its Close here, so the test can end an overlay from outside and can call
    // the function again after the overlay or the host is gone.
    AttachmentHost::Close close;
    int built = 0;
    auto one = testing_support::start(host->show([&](AttachmentHost::Close c) {
        ++built;
        close = c;
        auto *w = new QWidget;
        w->setObjectName(QStringLiteral("overlay"));
        return w;
    }));
    testing_support::pumpEvents();
    ASSERT_TRUE(host->busy());
    ASSERT_TRUE(host->overlay());
    EXPECT_EQ(host->overlay()->size(), host->size());  // it measures the host, not the window
    // While an overlay is up, a second show() ends at once with an empty result and never calls
    // its builder, which is why built stays at 1.
    auto two = testing_support::start(host->show([&](AttachmentHost::Close) {
        ++built;
        return new QWidget;
    }));
    testing_support::pumpEvents();
    EXPECT_TRUE(two.done());
    EXPECT_FALSE(two.value());
    EXPECT_EQ(built, 1);
    close(QVariant(7));
    // The first answer wins: the run below still yields 7, not 8.
    close(QVariant(8));  // harmless
    ASSERT_TRUE(pumpUntil([&] { return one.done(); }));
    EXPECT_EQ(one.value(), QVariant(7));
    // The overlay may outlive its answer until pending events are handled, so its absence is
    // checked only after this.
    testing_support::pumpEvents();
    EXPECT_FALSE(host->busy());
    EXPECT_FALSE(host->findChild<QWidget *>(QStringLiteral("overlay")));

    auto three = testing_support::start(host->show([&](AttachmentHost::Close c) {
        close = c;
        return new QWidget;
    }));
    delete host;
    host = nullptr;
    ASSERT_TRUE(pumpUntil([&] { return three.done(); }));
    EXPECT_FALSE(three.value());
    // The stored Close outlives the host, so calling it must do nothing rather than reach into a
    // deleted object.
    close(QVariant(1));  // after the host went: nothing
}

class AttachPreviewLanguageTest : public AttachPreviewTest {
protected:
    void SetUp() override {
        // Saved before anything else and restored after the base teardown. By then the host is
        // gone, so no open preview sees the language change back.
        saved = AppLang::current();
        AttachPreviewTest::SetUp();
    }
    void TearDown() override {
        AttachPreviewTest::TearDown();
        AppLang::code().set(saved);
    }
    QString saved;
};

TEST_F(AttachPreviewLanguageTest, TitlesHintsAndTheDiscardQuestionInThreeLanguages) {
    struct Case {
        const char *lang;
        // Expected texts as UTF-8 bytes, read with fromUtf8(). one and three are titles for that
        // many files, the hints and discard texts likewise depend on the count.
        const char *one, *three, *hintOne, *hintMany, *discardOne, *discardThree;
    };
    const Case cases[] = {
        {"pt", "Enviar 1 item", "Enviar 3 itens · 2/3", "Adicionar legenda…", "Legenda desta foto/arquivo…",
         "Descartar este item?", "Descartar 3 itens?"},
        {"ja", "1 件を送信", "3 件を送信 · 2/3", "キャプションを追加…", "この項目のキャプション…",
         "この項目を破棄しますか？", "3 件を破棄しますか？"},
        {"en", "Send 1 item", "Send 3 items · 2/3", "Add a caption…", "Caption for this item…", "Discard this item?",
         "Discard 3 items?"},
    };
    for (const Case &c : cases) {
        AppLang::code().set(QLatin1String(c.lang));
        // The second argument is a zero-based position: titleFor(3, 1) shows 2/3. A single file
        // gets no position at all.
        EXPECT_EQ(AttachPreviewPanel::titleFor(1, 0), QString::fromUtf8(c.one));
        EXPECT_EQ(AttachPreviewPanel::titleFor(3, 1), QString::fromUtf8(c.three));
        EXPECT_EQ(AttachPreviewPanel::hintFor(1), QString::fromUtf8(c.hintOne));
        EXPECT_EQ(AttachPreviewPanel::hintFor(3), QString::fromUtf8(c.hintMany));
        EXPECT_EQ(AttachPreviewPanel::discardTitleFor(1), QString::fromUtf8(c.discardOne));
        EXPECT_EQ(AttachPreviewPanel::discardTitleFor(3), QString::fromUtf8(c.discardThree));
    }
    AppLang::code().set(QStringLiteral("en"));
    AttachPreviewPanel *panel = open({own(photo(user, QStringLiteral("a.png"))), own(plain(user, QStringLiteral("b.txt")))});
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->title(), QStringLiteral("Send 2 items · 1/2"));
    EXPECT_EQ(panel->hint(), QStringLiteral("Caption for this item…"));
    EXPECT_TRUE(child(panel, QStringLiteral("attach-rotate"))->isVisible());
    // Dropping from two files to one must change title and hint in the open panel, not just in the
    // static functions tested above.
    click(child(panel, QStringLiteral("attach-remove-1")));
    EXPECT_EQ(panel->title(), QStringLiteral("Send 1 item"));
    EXPECT_EQ(panel->hint(), QStringLiteral("Add a caption…"));
}

TEST_F(AttachPreviewTest, CaptionsFollowTheirFilesAcrossSelectRemoveAndAdd) {
    // Has to exist before the add button is clicked, since it supplies the answer in place of a
    // real file dialog.
    testing_support::ScriptedFileDialog dialog;
    const QString a = photo(user, QStringLiteral("a.png"));
    const QString b = plain(user, QStringLiteral("b.txt"));
    const QString c = plain(user, QStringLiteral("c.svg"), "<svg/>");
    AttachPreviewPanel *panel = open({own(a), own(b), own(c)}, QStringLiteral("from composer"));
    ASSERT_TRUE(panel);
    auto *field = panel->findChild<QPlainTextEdit *>(QStringLiteral("attach-caption"));
    // The caption passed in belongs to the first file alone; the second starts empty, as the next
    // selection shows.
    EXPECT_EQ(field->toPlainText(), QStringLiteral("from composer"));
    click(child(panel, QStringLiteral("attach-thumb-1")));
    EXPECT_EQ(panel->current(), 1);
    EXPECT_EQ(field->toPlainText(), QString());
    QTest::keyClicks(field, QStringLiteral("  second  "));
    EXPECT_FALSE(child(panel, QStringLiteral("attach-rotate"))->isVisible());  // a text file
    click(child(panel, QStringLiteral("attach-thumb-2")));
    EXPECT_FALSE(child(panel, QStringLiteral("attach-crop"))->isVisible());    // SVG is no photo
    click(child(panel, QStringLiteral("attach-thumb-1")));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("  second  "));
    // Two spaces, six letters and two spaces make 10 characters, so the cursor is back at the end
    // of the restored text.
    EXPECT_EQ(field->textCursor().position(), 10);

    click(child(panel, QStringLiteral("attach-remove-0")));  // before the current one
    // Removing a file in front of the current one shifts the index from 1 to 0, but b.txt stays
    // selected and keeps its caption.
    EXPECT_EQ(panel->current(), 0);
    EXPECT_EQ(panel->items().at(0).name, QStringLiteral("b.txt"));
    EXPECT_EQ(field->toPlainText(), QStringLiteral("  second  "));

    // Two paths are answered but only d.png exists. The missing one is dropped, so the list grows
    // from two files to three, and the selection stays where it was.
    dialog.queuePaths({photo(user, QStringLiteral("d.png")), user.filePath(QStringLiteral("vanished.png"))});
    click(child(panel, QStringLiteral("attach-add")));
    ASSERT_EQ(panel->items().size(), 3);
    EXPECT_EQ(dialog.asked, QList<platform::FileKind>{platform::FileKind::Any});
    EXPECT_EQ(panel->current(), 0);
    click(child(panel, QStringLiteral("attach-thumb-2")));
    QTest::keyClicks(field, QStringLiteral("   "));
    click(child(panel, QStringLiteral("attach-remove-2")));  // the current last one
    // With the last file removed there is nothing after it to select, so the selection falls back
    // from 2 to 1.
    EXPECT_EQ(panel->current(), 1);
    EXPECT_EQ(panel->items().at(1).name, QStringLiteral("c.svg"));
    click(child(panel, QStringLiteral("attach-send")));
    const auto r = result();
    ASSERT_TRUE(r);
    // Spaces are kept while editing and trimmed only in the outcome. The list runs parallel to
    // items, with an empty string for a file that has no caption.
    EXPECT_EQ(r->captions, (QStringList{QStringLiteral("second"), QString()}));
    EXPECT_EQ(r->caption, QStringLiteral("second"));
    EXPECT_EQ(r->items.size(), 2);
}

TEST_F(AttachPreviewTest, RemovingTheOnlyFileCancels) {
    // A typed caption doesn't prevent this: with no file left the preview ends as cancelled and
    // the text isn't sent on its own.
    AttachPreviewPanel *panel = open({own(plain(user, QStringLiteral("only.txt")))}, QStringLiteral("text"));
    ASSERT_TRUE(panel);
    click(child(panel, QStringLiteral("attach-remove-0")));
    EXPECT_FALSE(result());
    EXPECT_EQ(filesIn(user), Files{QStringLiteral("only.txt")});
}

TEST_F(AttachPreviewTest, ABackRequestAsksOnlyWhenSomethingWouldBeLost) {
    const QString a = photo(user, QStringLiteral("a.png"));
    const QString b = plain(user, QStringLiteral("b.txt"));
    // The question depends on any one of three things: more than one file, a caption that isn't
    // blank, or an edit. The rotating case can share a.png with the others because an edit writes
    // a copy.
    struct Case {
        const char *what;
        QList<PendingAttachment> files;
        QString caption;
        bool rotate;
        bool asks;
    };
    const Case cases[] = {
        {"one file, nothing typed", {own(a)}, {}, false, false},
        {"blank caption", {own(a)}, QStringLiteral("   "), false, false},
        {"a caption", {own(a)}, QStringLiteral("hi"), false, true},
        {"two files", {own(a), own(b)}, {}, false, true},
        {"a rotation", {own(a)}, {}, true, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AttachPreviewPanel *panel = open(c.files, c.caption);
        ASSERT_TRUE(panel);
        if (c.rotate) {
            click(child(panel, QStringLiteral("attach-rotate")));
            waitIdle(panel);
        }
        panel->back();
        // With nothing to lose, back() ends the preview directly and there is no dialog to test.
        if (!c.asks) {
            EXPECT_FALSE(result());
            continue;
        }
        EXPECT_FALSE(finished());
        ASSERT_TRUE(panel->confirming());
        panel->back();  // a second question never opens
        EXPECT_EQ(panel->findChildren<QWidget *>(QStringLiteral("attach-discard-dialog")).size(), 1);
        click(child(panel, QStringLiteral("attach-keep-editing")));
        EXPECT_FALSE(panel->confirming());
        EXPECT_FALSE(finished());
        // Returning from the question leaves the text as it was typed.
        EXPECT_EQ(panel->captions().value(0), c.caption);
        panel->back();
        click(child(panel, QStringLiteral("attach-discard")));
        EXPECT_FALSE(result());
        // Discarding also deletes the rotated copy, which matters in the last case.
        EXPECT_TRUE(filesIn(temp).empty());
    }
}

TEST_F(AttachPreviewTest, CaptionKeysWithAndWithoutAComposition) {
    const QString a = plain(user, QStringLiteral("a.txt"));
    // ends says whether the key closes the preview, sent whether it closes it with a result.
    // Escape is the pair true and false.
    struct Case {
        const char *what;
        bool composing;
        Qt::Key key;
        Qt::KeyboardModifiers mods;
        bool ends;
        bool sent;
    };
    const Case cases[] = {
        {"enter sends", false, Qt::Key_Return, {}, true, true},
        {"keypad enter sends", false, Qt::Key_Enter, Qt::KeypadModifier, true, true},
        {"shift enter breaks the line", false, Qt::Key_Return, Qt::ShiftModifier, false, false},
        {"enter while composing is the input method's", true, Qt::Key_Return, {}, false, false},
        {"escape cancels even while composing", true, Qt::Key_Escape, {}, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        AttachPreviewPanel *panel = open({own(a)}, QStringLiteral("x"));
        ASSERT_TRUE(panel);
        auto *field = panel->findChild<QPlainTextEdit *>(QStringLiteral("attach-caption"));
        field->setFocus();
        // Puts the cursor behind the x, so that Shift+Enter gives "x" plus a line break and not a
        // break in front of it.
        field->moveCursor(QTextCursor::End);
        if (c.composing) {
            // Sets preedit text without committing it, which is how an input method announces a
            // composition in progress. Such text isn't part of toPlainText().
            QInputMethodEvent pre(QStringLiteral("に"), {});
            QCoreApplication::sendEvent(field, &pre);
        }
        // Sent straight to the field with exactly this key and these modifiers, so each row tests
        // the field's own key handling.
        QKeyEvent press(QEvent::KeyPress, c.key, c.mods);
        QCoreApplication::sendEvent(field, &press);
        if (!c.ends) {
            EXPECT_FALSE(finished());
            if (!c.composing) {
                EXPECT_EQ(field->toPlainText(), QStringLiteral("x\n"));
            }
            // A key that left the preview open is followed by Escape, so the host is free again
            // for the next case.
            QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, {});
            QCoreApplication::sendEvent(field, &esc);
        }
        const auto r = result();
        EXPECT_EQ(r.has_value(), c.sent);
        if (r) {
            EXPECT_EQ(r->caption, QStringLiteral("x"));
        }
    }
}

// The caption field as the live window has it: the application's theme (its
// body font and style sheet, padding included) and the window's own size.
// Whatever is typed, one line or several, stays inside the field.
TEST_F(AttachPreviewTest, TheCaptionFieldInAThemedWindowFitsWhatIsTyped) {
    // Created before any preview, so the panels are built and measured under the theme.
    const ThemedApp themed;

    const QString a = plain(user, QStringLiteral("site.txt"));
    const QString b = plain(user, QStringLiteral("north.txt"));
    for (const QSize size : {DesktopWindow::kDefaultSize, QSize(420, 780)}) {
        SCOPED_TRACE(size.width());
        host->resize(size);
        testing_support::pumpEvents();
        AttachPreviewPanel *panel = open({own(a), own(b)});
        ASSERT_TRUE(panel);
        auto *field = panel->findChild<QPlainTextEdit *>(QStringLiteral("attach-caption"));
        ASSERT_TRUE(field);
        field->setFocus();
        // Three separate conditions: the viewport is at least one text line tall, the cursor lies
        // wholly inside it, and the scroll range is zero, meaning no line is hidden.
        const auto fits = [field](const char *what) {
            const QFontMetrics metrics(field->font());
            EXPECT_GE(field->viewport()->height(), metrics.height()) << what;
            EXPECT_TRUE(field->viewport()->rect().contains(field->cursorRect())) << what;
            EXPECT_EQ(field->verticalScrollBar()->maximum(), 0) << what;
        };
        fits("empty");
        QTest::keyClicks(field, QStringLiteral("Site visit, north side"));
        testing_support::pumpEvents();
        fits("one line");
        // Kept for comparison: a field of fixed height large enough for three lines would pass
        // fits() but fail the growth check below.
        const int oneLine = field->height();
        for (int i = 0; i < 2; ++i) {
            QTest::keyClick(field, Qt::Key_Return, Qt::ShiftModifier);
            QTest::keyClicks(field, QStringLiteral("more"));
        }
        testing_support::pumpEvents();
        fits("three lines");
        EXPECT_GT(field->height(), oneLine);
        // The grown field stays inside the card.
        const QWidget *card = panel->findChild<QWidget *>(QStringLiteral("attach-preview"));
        ASSERT_TRUE(card);
        // The field's corner is mapped into card coordinates first, because its own geometry is
        // relative to its direct parent.
        EXPECT_TRUE(card->rect().contains(QRect(field->mapTo(card, QPoint(0, 0)), field->size())));
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, {});
        QCoreApplication::sendEvent(field, &esc);
        EXPECT_FALSE(result().has_value());
    }
}

// The preview area takes its full 380 px where the window has room and gives
// way down to 160 px, the card keeping 24 px free above and below.
TEST_F(AttachPreviewTest, ThePreviewAreaIsAsTallAsTheWindowAllows) {
    const QString a = photo(user, QStringLiteral("a.png"), {400, 300});
    struct Case {
        QSize window;
        // Inclusive bounds for the height of the preview area. The upper bound 379 in the low
        // window demands that the area really shrank, while 160 is its floor.
        int least, most;
    };
    for (const Case &c : {Case{DesktopWindow::kDefaultSize, 380, 380}, Case{{420, 780}, 380, 380}, Case{{900, 520}, 160, 379}}) {
        SCOPED_TRACE(c.window.height());
        host->resize(c.window);
        testing_support::pumpEvents();
        AttachPreviewPanel *panel = open({own(a)});
        ASSERT_TRUE(panel);
        const QWidget *area = child(panel, QStringLiteral("attach-area"));
        const QWidget *card = child(panel, QStringLiteral("attach-preview"));
        ASSERT_TRUE(area && card);
        EXPECT_GE(area->height(), c.least);
        EXPECT_LE(area->height(), c.most);
        EXPECT_GE(card->geometry().top(), 24);
        // QRect::bottom() is top plus height minus one, so one is added to get the real lower
        // edge.
        EXPECT_LE(card->geometry().bottom() + 1, panel->height() - 24);
        // The crop bar replaces the strip and the caption row: the card takes the height it now needs.
        click(child(panel, QStringLiteral("attach-crop")));
        // Crop mode doesn't start within the click itself, so it has to be waited for.
        ASSERT_TRUE(pumpUntil([&] { return panel->cropping(); }));
        testing_support::pumpEvents();
        // The card is as tall as its content asks, but at most the panel less the two 24 px
        // margins. In the 520 px window the limit is 472 px.
        EXPECT_EQ(card->height(), std::min(card->sizeHint().height(), panel->height() - 48));
        EXPECT_GE(area->height(), c.least);
        click(child(panel, QStringLiteral("attach-crop-cancel")));
        // Leaving crop mode brings the strip and caption row back, so the height has to be worked
        // out again in this direction too.
        EXPECT_EQ(card->height(), std::min(card->sizeHint().height(), panel->height() - 48));
        click(child(panel, QStringLiteral("attach-send")));
        EXPECT_TRUE(result().has_value());
    }
}

TEST_F(AttachPreviewTest, CropModeDragsAndDoneWritesTheCroppedPhoto) {
    const QString mine = photo(user, QStringLiteral("wide.png"), {400, 200});
    AttachPreviewPanel *panel = open({own(mine)});
    ASSERT_TRUE(panel);
    click(child(panel, QStringLiteral("attach-crop")));
    ASSERT_TRUE(pumpUntil([&] { return panel->cropping(); }));
    testing_support::pumpEvents();
    auto *editor = panel->findChild<CropEditor *>();
    ASSERT_TRUE(editor);
    EXPECT_FALSE(child(panel, QStringLiteral("attach-caption"))->isVisible());
    EXPECT_TRUE(child(panel, QStringLiteral("attach-crop-done"))->isVisible());
    // The photo's rectangle on screen, not its size in pixels. Drag distances are taken from it so
    // that the expected fractions hold at any scale.
    const QRectF photoRect = editor->currentLayout().photo;

    // The bottom right handle dragged a quarter of the photo to the left and up.
    QWidget *br = child(panel, QStringLiteral("crop-br"));
    ASSERT_TRUE(br);
    const QPoint c(br->width() / 2, br->height() / 2);
    QTest::mousePress(br, Qt::LeftButton, {}, c);
    // Built by hand with no changed button and the left one held, the form in which Qt reports a
    // move during a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(c) - QPointF(photoRect.width() / 4, photoRect.height() / 4),
                     br->mapToGlobal(QPointF(c) - QPointF(photoRect.width() / 4, photoRect.height() / 4)),
                     Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(br, &move);
    QTest::mouseRelease(br, Qt::LeftButton, {}, c);
    ASSERT_TRUE(panel->cropFractions());
    // Fractions are ordered left, top, right, bottom. The right and bottom edges start at 1 and
    // lose a quarter, giving 0.75.
    EXPECT_NEAR((*panel->cropFractions())[2], 0.75, 0.01);
    EXPECT_NEAR((*panel->cropFractions())[3], 0.75, 0.01);

    // The inside dragged far right stops at the photo's edge, keeping its width.
    QWidget *inside = child(panel, QStringLiteral("crop-move"));
    const QPoint m(inside->width() / 2, inside->height() / 2);
    QTest::mousePress(inside, Qt::LeftButton, {}, m);
    QMouseEvent far(QEvent::MouseMove, QPointF(m) + QPointF(2000, 0), inside->mapToGlobal(QPointF(m) + QPointF(2000, 0)),
                    Qt::NoButton, Qt::LeftButton, {});
    QCoreApplication::sendEvent(inside, &far);
    QTest::mouseRelease(inside, Qt::LeftButton, {}, m);
    const CropFractions f = *panel->cropFractions();
    // The crop was 0.75 wide, so it can move right by only 0.25 before its right edge reaches 1,
    // however far the mouse went.
    EXPECT_NEAR(f[0], 0.25, 0.01);
    EXPECT_NEAR(f[2], 1.0, 1e-9);

    click(child(panel, QStringLiteral("attach-crop-done")));
    waitIdle(panel);
    EXPECT_FALSE(panel->cropping());
    EXPECT_EQ(panel->items().at(0).name, QStringLiteral("wide.jpg"));
    const QSize got = QImage(panel->items().at(0).path).size();
    // 0.75 of 400x200 is 300x150. The tolerance allows for the rounding of mouse positions and
    // pixels.
    EXPECT_NEAR(got.width(), 300, 2);
    EXPECT_NEAR(got.height(), 150, 2);

    // Reset then Done: a copy with no crop.
    click(child(panel, QStringLiteral("attach-crop")));
    ASSERT_TRUE(pumpUntil([&] { return panel->cropping(); }));
    click(child(panel, QStringLiteral("attach-crop-reset")));
    click(child(panel, QStringLiteral("attach-crop-done")));
    waitIdle(panel);
    // Reset goes back to the whole of the current picture, not of the first one: the size stays at
    // about 300x150 and doesn't return to 400x200. The new copy replaces the old, so temp still
    // holds one file.
    EXPECT_EQ(QImage(panel->items().at(0).path).size(), got);
    EXPECT_EQ(filesIn(temp).size(), 1u);

    // A back request in crop mode only leaves crop mode.
    click(child(panel, QStringLiteral("attach-crop")));
    ASSERT_TRUE(pumpUntil([&] { return panel->cropping(); }));
    panel->back();
    EXPECT_FALSE(panel->cropping());
    // The photo has been edited by now, yet the request is used up by crop mode and the preview
    // stays open.
    EXPECT_FALSE(finished());
}

TEST_F(AttachPreviewTest, AnUndecodablePictureShowsTheFileCard) {
    const QString broken = plain(user, QStringLiteral("broken.jpg"), "not really a jpeg");
    AttachPreviewPanel *panel = open({own(broken)});
    ASSERT_TRUE(panel);
    // The .jpg name makes it look like a picture, so the file card appears only once decoding has
    // failed, which has to be waited for.
    ASSERT_TRUE(pumpUntil([&] { return panel->findChild<QWidget *>(QStringLiteral("attach-file-card")) != nullptr; }));
    click(child(panel, QStringLiteral("attach-crop")));
    testing_support::pumpEvents();
    // A mode that must not start can't be waited for. Letting the workers run dry first keeps the
    // check from passing merely because it came too early.
    ASSERT_TRUE(pumpUntil([&] { return framework::workers()->activeThreadCount() == 0; }));
    testing_support::pumpEvents();
    EXPECT_FALSE(panel->cropping());
}

TEST(CropRule, DragsAsATable) {
    // The photo's size on screen. A drag is divided by it, so 50 px across is 0.25 and 25 px down
    // is also 0.25.
    const QSizeF fitted(200, 100);
    struct Case {
        const char *what;
        CropFractions from;
        double dx, dy;
        // The edges that follow the mouse, combined as flags. With 0 the whole crop moves and
        // keeps its size.
        int edges;
        CropFractions to;
    };
    // The rows also pin the smallest crop, 0.08 of each side. Dragging the left edge of a crop
    // ending at 0.5 stops at 0.42, and the bottom edge of one starting at 0.1 stops at 0.18. A
    // move stops as a whole: 0.4 wide and pushed right, it ends at 0.6 to 1.
    const Case cases[] = {
        {"top left far right and down", {0, 0, 1, 1}, 1000, 1000, kCropLeft | kCropTop, {0.92, 0.92, 1, 1}},
        {"bottom right beyond the photo", {0.2, 0.2, 0.8, 0.8}, 1000, 1000, kCropRight | kCropBottom, {0.2, 0.2, 1, 1}},
        {"top right half way", {0, 0, 1, 1}, -50, 25, kCropRight | kCropTop, {0, 0.25, 0.75, 1}},
        {"bottom left past the opposite edges", {0.1, 0.1, 0.5, 0.5}, 1000, -1000, kCropLeft | kCropBottom,
         {0.42, 0.1, 0.5, 0.18}},
        {"move within", {0.1, 0.1, 0.5, 0.5}, 20, 10, 0, {0.2, 0.2, 0.6, 0.6}},
        {"move past the right edge", {0.1, 0.1, 0.5, 0.5}, 1000, 0, 0, {0.6, 0.1, 1.0, 0.5}},
        {"move past the top left", {0.1, 0.1, 0.5, 0.5}, -1000, -1000, 0, {0, 0, 0.4, 0.4}},
    };
    for (const Case &c : cases) {
        const CropFractions got = cropDrag(c.from, c.dx, c.dy, fitted, c.edges);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], c.to[i], 1e-9) << c.what << " edge " << i;
    }
    // The numbers imply a free margin of 56 px at the sides and 32 px above and below, leaving
    // 400x300. 4000x1000 is scaled by 0.1 to 400x100, and centring gives a top of (364 - 100) / 2
    // = 132.
    const CropLayout wide = cropLayout(QSizeF(512, 364), QSize(4000, 1000), {0, 0, 1, 1});
    EXPECT_EQ(wide.photo, QRectF(56, 132, 400, 100));  // bands above and below
    // Here the height limits: the square grows to 300x300 and starts at (512 - 300) / 2 = 106. The
    // crop begins halfway, at 106 + 150 = 256 and 32 + 150 = 182.
    const CropLayout small = cropLayout(QSizeF(512, 364), QSize(10, 10), {0.5, 0.5, 1, 1});
    EXPECT_EQ(small.photo, QRectF(106, 32, 300, 300));  // enlarged to fit
    EXPECT_EQ(small.crop, QRectF(256, 182, 150, 150));
}

// ---- the doorway and the menu

class AttachDoorwayTest : public ChatEngineFixture {
protected:
    void SetUp() override {
        ChatEngineFixture::SetUp();
        ASSERT_TRUE(files.isValid());
        host = new AttachmentHost(new QWidget);
        host->resize(800, 600);
        // A child of the room content, so it is destroyed together with the host and needs no
        // delete of its own.
        composerView = new QWidget(host->child());
        composerView->show();
        host->show();
    }
    void TearDown() override {
        // The host and its panel go while the chat engine is still up, and the engine fixture is
        // taken down last.
        delete host;
        testing_support::pumpEvents();
        ChatEngineFixture::TearDown();
    }
    // The callbacks work on the fixture's members, so a test sets field before a run and reads it
    // and focused afterwards. enabled is left unset here.
    AttachComposer composer() {
        AttachComposer c;
        c.conversationId = 5;
        c.view = composerView;
        c.text = [this] { return field; };
        c.clear = [this] { field.clear(); };
        c.focus = [this] { ++focused; };
        return c;
    }
    QString file(const QString &name) {
        const QString path = files.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("data");
        return path;
    }
    // Body and name of each pending message of conversation 5.
    QList<QPair<QString, QString>> pending() const {
        QList<QPair<QString, QString>> out;
        for (const Message &m : ChatController::I().messagesFor(5)->value())
            if (m.isPending()) out << qMakePair(m.body, m.attachmentName);
        return out;
    }
    AttachPreviewPanel *panel() { return host->findChild<AttachPreviewPanel *>(); }

    QTemporaryDir files;
    AttachmentHost *host = nullptr;
    QWidget *composerView = nullptr;
    QString field;
    int focused = 0;
};

TEST_F(AttachDoorwayTest, EachFileGoesWithItsCaptionAndTheFieldEmptiesOnlyWhenItsTextWent) {
    field = QStringLiteral("  hello @Aiko ");
    auto run = testing_support::start(attachFiles(composer(), {*PendingAttachment::fromPath(file(QStringLiteral("a.txt"))),
                                                               *PendingAttachment::fromPath(file(QStringLiteral("b.txt")))}));
    testing_support::pumpEvents();
    ASSERT_TRUE(panel());
    auto *caption = panel()->findChild<QPlainTextEdit *>(QStringLiteral("attach-caption"));
    // The composer's text reaches the first file's caption already trimmed.
    EXPECT_EQ(caption->toPlainText(), QStringLiteral("hello @Aiko"));
    panel()->select(1);
    caption->setPlainText(QStringLiteral("for b"));
    panel()->send();
    ASSERT_TRUE(pumpUntil([&] { return run.done(); }));
    // Waited for separately from the run, so the check doesn't assume that both messages are in
    // the list the moment the run ends.
    ASSERT_TRUE(pumpUntil([&] { return pending().size() == 2; }));
    EXPECT_EQ(pending(), (QList<QPair<QString, QString>>{{QStringLiteral("hello @Aiko"), QStringLiteral("a.txt")},
                                                          {QStringLiteral("for b"), QStringLiteral("b.txt")}}));
    // Cleared because its text went out as the caption of a.txt. The focus callback has run
    // exactly once by then, not once per file.
    EXPECT_TRUE(field.isEmpty());
    EXPECT_EQ(focused, 1);

    // Cancelled: the field keeps its text and nothing goes.
    field = QStringLiteral("keep me");
    auto again = testing_support::start(attachFiles(composer(), {*PendingAttachment::fromPath(file(QStringLiteral("c.txt")))}));
    testing_support::pumpEvents();
    ASSERT_TRUE(panel());
    panel()->cancel();
    ASSERT_TRUE(pumpUntil([&] { return again.done(); }));
    EXPECT_EQ(field, QStringLiteral("keep me"));
    // Still the two messages from before, so the cancelled file added none.
    EXPECT_EQ(pending().size(), 2);

    // An empty field stays untouched; a disabled composer takes nothing.
    field.clear();
    auto c = composer();
    c.enabled = [] { return false; };
    auto refused = testing_support::start(attachFiles(c, {*PendingAttachment::fromPath(file(QStringLiteral("d.txt")))}));
    testing_support::pumpEvents();
    // A refusal is complete after one round of events and no panel is ever built.
    EXPECT_TRUE(refused.done());
    EXPECT_FALSE(panel());
}

TEST_F(AttachDoorwayTest, LocationIsOfferedOnlyWhereTheConversationAllowsIt) {
    // known decides whether the conversation is stored in the controller before asking. source and
    // external have an effect only in that case.
    struct Case {
        qint64 id;
        const char *source;
        bool external;
        bool known;
        bool offered;
    };
    // Unknown conversations are judged by id alone: 0 is refused, and the limit lies between
    // 1999999999 and 2000000000. For known ones, a source that isn't empty or an external entry is
    // enough to refuse, while a plain one such as 8 is allowed.
    const Case cases[] = {
        {0, "", false, false, false},         {5, "", false, false, true},
        {1999999999, "", false, false, true}, {2000000000, "", false, false, false},
        {6, "site", false, true, false},      {7, "", true, true, false},
        {8, "", false, true, true},
    };
    for (const Case &c : cases) {
        if (c.known) {
            Json conv = {{"id", c.id}, {"title", "T"}, {"source", c.source}};
            if (c.external) conv["external"] = Json{{"kind", "portal"}};
            ChatController::I().upsertConversation(Conversation::fromJson(conv));
        }
        EXPECT_EQ(canShareLocation(c.id), c.offered) << c.id;
        const auto entries = attachMenuEntries(canShareLocation(c.id));
        // Location is the one entry that comes and goes; the other three are there in both cases.
        EXPECT_EQ(entries.size(), c.offered ? 4 : 3) << c.id;
    }
    const auto entries = attachMenuEntries(true);
    QStringList ids;
    for (const auto &e : entries) ids << e.id;
    // Order counts as well: location is added at the end, so the other entries keep their places
    // whether or not it is offered.
    EXPECT_EQ(ids, (QStringList{"gallery", "file", "audio", "location"}));
}

} // namespace
} // namespace zelto::test
