// The group editor against the fake chat server: what a create and a save
// send (fields in order, members in the order they were ticked, the photo
// field only after an upload), the photo upload, the invitation link, leave
// and delete, refusals that keep the form, and the read-only form.

#include "zelto/screens/contacts/tests/contacts_fixture.h"

#include "testing/fake_file_dialog.h"
#include "testing/fake_launcher.h"
#include "testing/held_workers.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/screens/details/group_editor.h"
#include "zelto/widgets/common.h"

#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

// The address follows from the name, so "Rui" gets a lower-case "rui" before the at sign.
ChatUser person(qint64 id, const char *name, bool guest = false) {
    ChatUser u;
    u.id = id;
    u.name = QString::fromUtf8(name);
    u.email = QStringLiteral("%1@acme.test").arg(u.name.toLower());
    u.isGuest = guest;
    return u;
}

// Keys in extra are written last, so they add to the id and name or replace them.
Json member(qint64 id, const char *name, Json extra = Json::object()) {
    Json m{{"id", id}, {"name", name}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return m;
}

// Opens the editor on the fixture's navigator and follows it from outside: editor for its state,
// result for the value it closes with, and opened for the conversations it asks to open. The
// signed-in user is 7 in these tests.
class GroupEditorTest : public ContactsFixture {
protected:
    void SetUp() override {
        ContactsFixture::SetUp();
        // The list holds the signed-in user 7 and a guest, 12, so tests can see that one is left
        // out of the rows and the other can be ticked.
        ChatController::I().contacts.force({person(9, "Rui"), person(8, "Bea"), person(7, "Aiko"), person(12, "Zed", true)});
    }

    GroupEditor *openCreate() {
        editor = new CreateGroupScreen([this](qint64 id) { opened.push_back(id); });
        // The push finishes when the screen closes, so it is kept running in result and not waited
        // for here. Create mode loads nothing, and one round of events is enough.
        result = std::make_shared<testing_support::Running<QVariant>>(testing_support::start(nav->push(editor, "create_group")));
        pumpEvents();
        return editor;
    }
    GroupEditor *openEdit(qint64 id = 40) {
        editor = new GroupSettingsScreen(id, [this](qint64 c) { opened.push_back(c); });
        result = std::make_shared<testing_support::Running<QVariant>>(testing_support::start(nav->push(editor, "group/40")));
        // The form is filled from the server's answer, so a test that typed or ticked before
        // loading ended could have its input overwritten. The null check ends the wait if the
        // screen closes meanwhile.
        EXPECT_TRUE(pumpUntil([&] { return !editor || !editor->loading(); }));
        pumpEvents();
        return editor;
    }
    template <typename T = QWidget>
    T *child(const QString &name) const {
        // Gives null both for a missing widget and for an editor that is already gone, so checks
        // can run after the screen has closed.
        return editor ? editor->findChild<T *>(name) : nullptr;
    }
    // isVisibleTo asks whether the widget would show if the editor did, so the answer does not
    // depend on a window being on screen.
    bool shown(const QString &name) const {
        auto *w = child(name);
        return w && w->isVisibleTo(editor);
    }
    // A failed ASSERT leaves this helper but not the test that called it. A disabled button
    // ignores click(), so tests of a blocked action call the editor's method directly.
    void click(const QString &name) {
        auto *b = child<QPushButton>(name);
        ASSERT_TRUE(b) << name.toStdString();
        b->click();
        pumpEvents();
    }
    // Presses the confirming button of the dialog that is up, or cancels it.
    void answerDialog(bool yes) {
        // The dialog comes up some events after the click, so its button is waited for. It is
        // looked up below the navigator, because the dialog is not part of the editor.
        QPushButton *button = nullptr;
        const QString name = yes ? QStringLiteral("confirm-dialog-confirm") : QStringLiteral("confirm-dialog-cancel");
        ASSERT_TRUE(pumpUntil([&] { return (button = nav->findChild<QPushButton *>(name)) != nullptr; }));
        button->click();
        pumpEvents();
    }
    // A save that succeeds closes the screen, so a vanished editor counts as done as well.
    bool saveDone() { return pumpUntil([&] { return !editor || !editor->saving(); }); }
    // A group with traps in it: 9 is both a member and an addable contact under another name,
    // three addable entries have the ids 0, -3 and the text "x1", and admins are named once by a
    // member's flag (8) and once by the id list (9).
    static Json groupAnswer(bool canManage = true) {
        Json a{{"ok", true},
               {"group_name", "Crew"},
               {"members", Json::array({member(7, "Aiko"), member(8, "Bea", {{"is_admin", true}}), member(9, "Rui")})},
               {"addable_contacts", Json::array({member(9, "Rui (again)"), member(12, "Zed", {{"is_guest", true}}),
                                                 member(0, "Nobody"), member(-3, "Minus"), Json{{"id", "x1"}, {"name", "Text"}}})},
               {"admin_user_ids", Json::array({9})},
               {"created_by_user_id", 7},
               {"group_photo", "ph-1"},
               {"group_photo_url", "/f/g.jpg"}};
        // For a read-only form the key is left out instead of being false, so a missing right has
        // to count as none.
        if (canManage) a["can_manage"] = true;
        return a;
    }

    // The navigator deletes the screen when it closes; QPointer then turns null, where a plain
    // pointer would dangle.
    QPointer<GroupEditor> editor;
    std::shared_ptr<testing_support::Running<QVariant>> result;
    std::vector<qint64> opened;
};

TEST_F(GroupEditorTest, CreatingSendsNameMembersInTickOrderAndTheUploadedPhoto) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("holiday.png"));
    // Twice the size that is sent on: 2048 by 1536 must arrive as 1024 by 768, with the
    // proportions kept.
    QImage big(2048, 1536, QImage::Format_ARGB32);
    big.fill(Qt::red);
    ASSERT_TRUE(big.save(path));
    testing_support::ScriptedFileDialog files;
    files.queuePaths({path});
    answer("upload_group_photo", {FakeResponse::json(Json{{"ok", true}, {"group_photo", "tok-p"}, {"group_photo_url", "/f/p.jpg"}})});
    answer("save_group", {FakeResponse::json(Json{{"ok", true}, {"conversation", {{"id", 55}}}})});
    openCreate();
    EXPECT_EQ(sent("group_members").size(), 0);  // create mode asks nothing
    EXPECT_FALSE(child("group-member-7")) << "my own entry is not listed";
    // The caption counts the signed-in user although no row shows them, hence 1 before anything is
    // ticked and 3 after two others are.
    EXPECT_EQ(child<QLabel>("group-member-caption")->text(), "MEMBERS · 1");

    child<QLineEdit>("group-name")->setText("  Launch crew ");
    // Ticks 9, 12 and 8, then takes 12 back. With the own id in front the request must carry
    // [7,9,8], neither sorted nor in contact order.
    editor->toggle(9);
    editor->toggle(12);
    editor->toggle(8);
    editor->toggle(12);  // unticked again
    EXPECT_EQ(child<QLabel>("group-member-caption")->text(), "MEMBERS · 3");

    framework::detach(editor->pickPhoto());
    ASSERT_TRUE(waitFor("upload_group_photo", 1));
    // The request reaching the server is not enough: the save needs the photo token from the
    // answer, so the wait goes on until the editor has taken that answer in.
    ASSERT_TRUE(pumpUntil([&] { return editor->photoUrl() == "/f/p.jpg"; }));
    const RecordedRequest upload = sent("upload_group_photo")[0];
    ASSERT_EQ(upload.parts.size(), 2u);
    EXPECT_EQ(upload.parts[0].name, "action");
    EXPECT_EQ(upload.parts[0].bytes, "upload_group_photo");
    EXPECT_EQ(upload.parts[1].name, "file");
    // The picked file is a PNG but the upload is re-encoded as JPEG, so the extension changes
    // along with the content.
    EXPECT_EQ(upload.parts[1].fileName, "holiday.jpg") << "the last part of the path, not the whole path";
    QImage sentImage;
    ASSERT_TRUE(sentImage.loadFromData(upload.parts[1].bytes, "JPEG"));
    EXPECT_EQ(sentImage.size(), QSize(1024, 768));

    click("group-save");
    ASSERT_TRUE(pumpUntil([&] { return result->done(); }));
    // A new group is sent with conversation id 0, and the typed name loses the spaces around it.
    EXPECT_EQ(fieldsOf(sent("save_group")[0]), (Fields{{"conversation_id", "0"},
                                                       {"group_name", "Launch crew"},
                                                       {"member_user_ids", "[7,9,8]"},
                                                       {"group_photo", "tok-p"}}));
    // The id from the server's answer comes back twice, as the value the screen closes with and
    // through the callback.
    EXPECT_EQ(result->value().toLongLong(), 55);
    EXPECT_EQ(opened, std::vector<qint64>{55});
    EXPECT_EQ(toasts->currentText(), "Group created");
}

TEST_F(GroupEditorTest, APickedPhotoHoldsSaveAndFurtherPicksUntilItsUploadEnds) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("late.png"));
    QImage photo(64, 48, QImage::Format_RGB32);
    photo.fill(Qt::green);
    ASSERT_TRUE(photo.save(path));
    const QString broken = dir.filePath(QStringLiteral("broken.png"));
    {
        // The inner block closes the file, so its bytes are on disk before the editor reads it.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    testing_support::ScriptedFileDialog files;
    // Three picks are queued but two may be used: the broken file and the first good one. The
    // third would be taken if a tap during the upload opened the picker again.
    files.queuePaths({broken});
    files.queuePaths({path});
    files.queuePaths({path});
    answer("upload_group_photo", {FakeResponse::json(Json{{"ok", true}, {"group_photo", "tok-late"}, {"group_photo_url", "/f/l.jpg"}})});
    answer("save_group", {FakeResponse::json(Json{{"ok", true}, {"conversation", {{"id", 56}}}})});
    openCreate();
    child<QLineEdit>("group-name")->setText("Crew");
    editor->toggle(9);
    // Looks the button up anew on each call and is false once the editor has gone, so it can serve
    // as a wait condition.
    const auto saveEnabled = [&] { return editor && child<QPushButton>("group-save")->isEnabled(); };

    // A file that is no image: nothing goes up and the form is free again.
    framework::detach(editor->pickPhoto());
    ASSERT_TRUE(pumpUntil(saveEnabled));
    EXPECT_FALSE(child("group-avatar-badge")->findChild<Spinner *>());

    {
        // The photo is still being made smaller while the user presses Save and taps the avatar again.
        testing_support::HeldWorkers held;
        // The held workers keep the photo from being finished until this block ends, which makes
        // the time between pick and upload long enough to test.
        framework::detach(editor->pickPhoto());
        pumpEvents();
        EXPECT_FALSE(saveEnabled());
        EXPECT_TRUE(child("group-avatar-badge")->findChild<Spinner *>());
        // Called directly because the disabled button would swallow a click; this shows that
        // save() itself refuses while a photo is on its way.
        framework::detach(editor->save());
        framework::detach(editor->pickPhoto());
        pumpEvents();
        // Two questions so far: the broken file's and the one for the photo now being held.
        EXPECT_EQ(files.asked.size(), 2) << "no second picker while the first photo is on its way";
        EXPECT_EQ(sent("save_group").size(), 0);
        ASSERT_TRUE(editor);
        EXPECT_FALSE(editor->saving());
    }
    // The block's end has let the workers go, so the upload can now go out.
    ASSERT_TRUE(waitFor("upload_group_photo", 1));
    ASSERT_TRUE(pumpUntil(saveEnabled));
    EXPECT_EQ(editor->photoUrl(), "/f/l.jpg");
    // The save tried during the upload was dropped, not put off: it does not go out by itself when
    // the upload ends.
    EXPECT_EQ(sent("save_group").size(), 0);
    click("group-save");
    ASSERT_TRUE(pumpUntil([&] { return result->done(); }));
    EXPECT_EQ(fieldsOf(sent("save_group")[0]).last(), (QPair<QString, QString>{"group_photo", "tok-late"}));
    // One upload out of three tries: the broken file never left, and the tap during the hold
    // opened nothing.
    EXPECT_EQ(sent("upload_group_photo").size(), 1);
}

TEST_F(GroupEditorTest, ChecksBeforeSendingAndKeepsTheFormAfterEveryFailure) {
    // One row per failure. The first two stop before a request; the others let the server refuse
    // in different ways.
    struct Case {
        const char *name;
        bool create;
        QString typed;
        std::vector<qint64> toggles;
        std::optional<FakeResponse> reply;  // none: no request may go out
        QString error;
    };
    // Of the server's refusals, the reason "group_name_required" and status 403 get messages of
    // their own. The others fall back to the general text, and the server's own "nope" is not
    // shown.
    const Case cases[] = {
        {"blank name", true, "   ", {9}, std::nullopt, "Enter a group name."},
        {"only me ticked", true, "Crew", {}, std::nullopt, "Select at least one member besides yourself."},
        {"refused in a 2xx answer", false, "Crew 2", {}, FakeResponse::json(Json{{"ok", false}, {"error", "nope"}}),
         "Could not save the group."},
        {"name required by the server", false, "Crew 2", {},
         FakeResponse::json(Json{{"ok", false}, {"reason", "group_name_required"}}, 422), "Enter a group name."},
        {"forbidden", false, "Crew 2", {9}, FakeResponse::json(Json{{"ok", false}}, 403),
         "You do not have permission to view this."},
        {"server error", false, "Crew 2", {}, FakeResponse::json(Json{{"ok", false}}, 500), "Could not save the group."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The request log is emptied per case, so the count below is that of this case alone.
        chatServer.clearRequests();
        answer("group_members", {FakeResponse::json(groupAnswer())});
        if (c.reply) answer("save_group", {*c.reply});
        c.create ? openCreate() : openEdit();
        ASSERT_TRUE(editor);
        for (qint64 id : c.toggles) editor->toggle(id);
        child<QLineEdit>("group-name")->setText(c.typed);
        // Taken before the save, to show that a refusal leaves the ticks as they were.
        const QList<qint64> selected = editor->selectedIds();
        click("group-save");
        ASSERT_TRUE(saveDone());
        EXPECT_EQ(sent("save_group").size(), c.reply ? 1 : 0);
        ASSERT_TRUE(editor) << "the editor stays open";
        // The error is checked in the editor's state and in the box the user sees, as one could
        // change without the other. The name must still read as typed, spaces included.
        EXPECT_EQ(editor->error().value_or(""), c.error);
        EXPECT_EQ(child<ErrorBox>("group-error")->text(), c.error);
        EXPECT_EQ(child<QLineEdit>("group-name")->text(), c.typed);
        EXPECT_EQ(editor->selectedIds(), selected);
        // The push has not finished, so the screen was not closed behind the error.
        EXPECT_FALSE(result->done());
        // Closes the editor so that the next case starts from the first page again.
        nav->popToFirst();
        pumpEvents();
    }
}

TEST_F(GroupEditorTest, LoadedGroupFillsTheFormAndSavesWithoutPhotoUnlessOneWasUploaded) {
    answer("group_members", {FakeResponse::json(groupAnswer())});
    // This answer names no conversation, so the id 40 the screen closes with must be the one it
    // was opened with.
    answer("save_group", {FakeResponse::json(Json{{"ok", true}})});
    openEdit();
    EXPECT_EQ(fieldsOf(sent("group_members")[0]), (Fields{{"conversation_id", "40"}}));
    EXPECT_EQ(child<QLineEdit>("group-name")->text(), "Crew");
    EXPECT_EQ(editor->selectedIds(), (QList<qint64>{7, 8, 9}));
    // Rui once (the member entry), Zed; no entry with a bad id; not me.
    EXPECT_TRUE(child("group-member-9"));
    EXPECT_TRUE(child("group-member-12"));
    EXPECT_FALSE(child("group-member-7"));
    EXPECT_FALSE(child("group-member-0"));
    EXPECT_FALSE(child("group-member--3"));
    // The three members 7, 8 and 9 plus Zed make 4. The second entry for 9 and those with the ids
    // 0, -3 and "x1" drop out. The signed-in user is still among the candidates and is left out
    // later, when rows are made.
    EXPECT_EQ(GroupEditor::candidatesOf(groupAnswer()).size(), 4);
    // Members come before addable contacts, so for id 9 the first entry wins and the name is
    // "Rui", not "Rui (again)".
    EXPECT_EQ(asStr(json_fields::at(GroupEditor::candidatesOf(groupAnswer())[2], "name")), "Rui");

    // Everyone else unticked: the request goes with my id alone, and no photo field.
    editor->toggle(8);
    editor->toggle(9);
    click("group-save");
    ASSERT_TRUE(pumpUntil([&] { return result->done(); }));
    // In create mode "only me" is an error, here it is allowed. The group has a photo, but none
    // was uploaded now, so the field is missing and does not read as a change.
    EXPECT_EQ(fieldsOf(sent("save_group")[0]),
              (Fields{{"conversation_id", "40"}, {"group_name", "Crew"}, {"member_user_ids", "[7]"}}));
    EXPECT_EQ(result->value().toLongLong(), 40);
    EXPECT_TRUE(opened.empty()) << "edit mode never opens the conversation";
    EXPECT_EQ(toasts->currentText(), "Group saved");

    // An upload that names no photo sends an empty photo field.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("p.png"));
    QImage small(40, 40, QImage::Format_RGB32);
    small.fill(Qt::blue);
    ASSERT_TRUE(small.save(path));
    testing_support::ScriptedFileDialog files;
    files.queuePaths({path});
    answer("upload_group_photo", {FakeResponse::json(Json{{"ok", true}})});
    // Without this, index 0 below would still be the first save of this test.
    chatServer.clearRequests();
    openEdit();
    framework::detach(editor->pickPhoto());
    ASSERT_TRUE(waitFor("upload_group_photo", 1));
    // The answer brings no photo URL to wait for, so the end of the upload is read from the save
    // button, which is held until then.
    ASSERT_TRUE(pumpUntil([&] { return child<QPushButton>("group-save")->isEnabled(); }));
    click("group-save");
    ASSERT_TRUE(pumpUntil([&] { return result->done(); }));
    EXPECT_EQ(fieldsOf(sent("save_group")[0]).last(), (QPair<QString, QString>{"group_photo", ""}));
}

TEST_F(GroupEditorTest, BadgesSearchAndReadOnlyForm) {
    answer("group_members", {FakeResponse::json(groupAnswer(false))});
    openEdit();
    EXPECT_FALSE(editor->canManage());
    EXPECT_FALSE(child<QLineEdit>("group-name")->isEnabled());
    // The save button may exist but stay hidden, while the delete button and the avatar badge must
    // not be created at all. Leaving stays possible without the right to manage.
    EXPECT_FALSE(shown("group-save"));
    EXPECT_FALSE(child("group-delete"));
    EXPECT_TRUE(shown("group-leave"));
    EXPECT_FALSE(child("group-avatar-badge"));
    editor->toggle(9);
    EXPECT_EQ(editor->selectedIds(), (QList<qint64>{7, 8, 9})) << "a read-only form does not tick";

    struct BadgeCase {
        Json member;
        bool create;
        QString badge;
    };
    // For the badge cases below 7 is the owner and 8 an admin.
    const QSet<qint64> admins{8};
    const BadgeCase badges[] = {
        {member(7, "A", {{"is_guest", true}}), false, "Owner"},
        {member(8, "B", {{"is_guest", true}}), false, "Admin"},
        {member(8, "B", {{"is_guest", true}}), true, "guest"},
        {member(7, "A"), true, ""},
        {member(5, "C"), false, ""},
    };
    // Owner and admin outrank guest: 7 and 8 are both flagged as guests and still get their role.
    // A group being created has neither yet, so there 8 is a guest and 7 has no badge.
    for (const BadgeCase &b : badges) EXPECT_EQ(GroupEditor::badgeOf(b.member, b.create, 7, admins), b.badge);

    // Each person can be found through a different field: full name, romaji name, search terms and
    // role. One search term is a number, which must match as the text "42".
    const QList<Json> people{member(3, "Ann", {{"full_name", "Ann Lee"}}), member(4, "bob", {{"romaji_name", "Tanaka"}}),
                             member(5, "Cid", {{"search_terms", Json::array({"Welder", 42})}}), member(6, "Dee", {{"role", "Chef"}}),
                             member(7, "Aiko")};
    struct SearchCase {
        QString query;
        std::vector<qint64> ids;
    };
    // The query is trimmed and compared without regard to case, so " LEE " finds "Ann Lee".
    // Sorting does regard case, which puts "bob" behind "Dee". Searching for the own name finds
    // nobody.
    const SearchCase searches[] = {
        {"", {3, 5, 6, 4}},  // by name, case-sensitive: upper case first; me left out
        {" LEE ", {3}},
        {"tanaka", {4}},
        {"weld", {5}},
        {"42", {5}},
        {"chef", {6}},
        {"aiko", {}},
    };
    for (const SearchCase &s : searches) {
        std::vector<qint64> got;
        for (const Json &m : GroupEditor::filtered(people, s.query, 7)) got.push_back(asInt(json_fields::at(m, "id")));
        EXPECT_EQ(got, s.ids) << s.query.toStdString();
    }
}

TEST_F(GroupEditorTest, InvitationLinkIsAskedOnceAndSharedByMail) {
    testing_support::FakeLauncher launcher;
    answer("group_members", {FakeResponse::json(groupAnswer())});
    // The replies are used in order: the first request is refused, the second gets the link.
    answer("group_invite_link", {FakeResponse::json(Json{{"ok", false}, {"error", "x"}}),
                                 FakeResponse::json(Json{{"ok", true}, {"invite_url", "https://chat.test/j/abc"}})});
    openEdit();
    click("group-invite");
    ASSERT_TRUE(pumpUntil([&] { return editor->error().has_value(); }));
    EXPECT_EQ(*editor->error(), "Could not save the group.");
    // The button must have survived the refusal, so the user can simply try again.
    click("group-invite");
    ASSERT_TRUE(pumpUntil([&] { return !editor->inviteUrl().isEmpty(); }));
    EXPECT_EQ(fieldsOf(sent("group_invite_link")[1]), (Fields{{"conversation_id", "40"}}));
    EXPECT_FALSE(child("group-invite")) << "the button is gone once the link exists";
    EXPECT_EQ(child<QLabel>("group-invite-url")->text(), "https://chat.test/j/abc");
    // The button is gone, so the method is called directly; with a link at hand it must not ask
    // the server, and the count stays at 2.
    framework::detach(editor->invite());
    pumpEvents();
    EXPECT_EQ(sent("group_invite_link").size(), 2);
    click("group-invite-share");
    ASSERT_TRUE(pumpUntil([&] { return !launcher.calls.isEmpty(); }));
    // The group's name is the subject. The link is percent-encoded, ":" as %3A and "/" as %2F, so
    // that its characters cannot be read as parts of the mail address line.
    EXPECT_EQ(launcher.calls[0], "open mailto:?subject=Crew&body=https%3A%2F%2Fchat.test%2Fj%2Fabc");
}

TEST_F(GroupEditorTest, LeaveAndDeleteAskFirstAndGoBackOnlyOnSuccess) {
    // The column back says whether the navigator must end on its first page.
    struct Case {
        const char *name;
        const char *button;
        const char *action;
        bool confirm;
        FakeResponse reply;
        bool back;
    };
    const Case cases[] = {
        {"leave", "group-leave", "leave_group", true, FakeResponse::json(Json{{"ok", true}}), true},
        {"delete", "group-delete", "delete_group", true, FakeResponse::json(Json{{"ok", true}}), true},
        {"cancelled", "group-delete", "delete_group", false, FakeResponse::json(Json{{"ok", true}}), false},
        {"refused", "group-leave", "leave_group", true, FakeResponse::json(Json{{"ok", false}, {"error", "no"}}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chatServer.clearRequests();
        answer("group_members", {FakeResponse::json(groupAnswer())});
        answer(c.action, {c.reply});
        // A page between the first one and the editor. Success must bring the depth from 3 to 1,
        // so closing just the editor, which gives 2, would fail.
        framework::detach(nav->push(new QWidget, "between"));
        openEdit();
        child<QLineEdit>("group-name")->setText("Typed");
        click(c.button);
        answerDialog(c.confirm);
        if (c.confirm) ASSERT_TRUE(waitFor(c.action, 1));
        // After a success the editor is gone, after a refusal it has to stop saving first.
        ASSERT_TRUE(pumpUntil([&] { return !editor || !editor->saving(); }));
        pumpEvents();
        // A cancelled dialog must send nothing, even though a reply that would succeed is ready.
        EXPECT_EQ(sent(c.action).size(), c.confirm ? 1 : 0);
        EXPECT_EQ(nav->depth() == 1, c.back);
        if (!c.back) {
            ASSERT_TRUE(editor);
            EXPECT_EQ(child<QLineEdit>("group-name")->text(), "Typed");
            // Among the cases that stay, the refused one shows an error and the cancelled one does
            // not.
            EXPECT_EQ(editor->error().has_value(), c.confirm);
        }
        // Clears away the editor and the page below it where the case left them open.
        nav->popToFirst();
        pumpEvents();
    }
}

} // namespace
} // namespace zelto::test
