// The conversation info screen and its tabs against the fake chat server:
// the header, tiles and About rows per kind of conversation, the members'
// order and badges, leave and delete with refusals, and the Media, Files and
// Links tabs, including switches while loads are slow (both orders).

#include "zelto/screens/contacts/tests/contacts_fixture.h"

#include "zelto/screens/details/chat_info.h"
#include "zelto/screens/details/detail_views.h"
#include "zelto/screens/details/shared_media.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"

#include <QLabel>
#include <QPushButton>

using namespace std::chrono_literals;
using testing_support::pumpEvents;
using testing_support::pumpUntil;

namespace zelto::test {
namespace {

Conversation conv(Json m) { return Conversation::fromJson(m); }

// The photo "/f/r.png" here is what HeaderPhotoFallbacks expects when a profile has none, and id
// 31 comes back as conversation_id in the links request, so changing either value breaks those
// tests.
const Json kColleague{{"id", 31}, {"type", "direct"}, {"other_user", {{"id", 9}, {"name", "Rui"}, {"avatar_url", "/f/r.png"}}}};
// There is no is_participant field, and the screen still offers "leave" for this record. The
// members test adds the field as false to get the state after leaving.
const Json kGroup{{"id", 40}, {"type", "group"}, {"name", "Crew"}, {"group_photo_url", "/f/g.png"}};

// The helpers read the widget tree through the screen pointer, so open() has to run before tiles()
// or rows(), which dereference it without a check. Server answers and the conversation record are
// set up before open().
class ChatInfoTest : public ContactsFixture {
protected:
    ChatInfoScreen *open(qint64 id) {
        screen = new ChatInfoScreen(id, [](qint64) {});
        // The push is detached so that the test goes on while the screen is up. The pump that
        // follows lets queued events run before the caller looks at any widget.
        framework::detach(nav->push(screen, QStringLiteral("chat_info/%1").arg(id)));
        pumpEvents();
        return screen;
    }
    template <typename T = QWidget>
    T *child(const QString &name) const {
        // Null means either that no such child exists or that the screen itself is gone. A check
        // that something is absent therefore says something about the layout only while the screen
        // is alive.
        return screen ? screen->findChild<T *>(name) : nullptr;
    }
    QStringList tiles() const {
        QStringList out;
        // The prefix "chat-info-tile-" is 15 characters long, so mid(15) turns
        // "chat-info-tile-mute" into "mute"; the two must change together. isVisibleTo(screen)
        // asks whether the tile would show if the screen did, so hidden tiles are left out
        // whatever the state of the window.
        for (auto *t : screen->findChildren<QuickActionTile *>())
            if (t->objectName().startsWith("chat-info-tile-") && t->isVisibleTo(screen)) out << t->objectName().mid(15);
        return out;
    }
    QStringList rows() const {
        QStringList out;
        for (auto *l : screen->findChildren<InfoLine *>())
            if (l->isVisibleTo(screen)) out << l->label();
        return out;
    }
    void answerDialog(bool yes) {
        QPushButton *button = nullptr;
        const QString name = yes ? QStringLiteral("confirm-dialog-confirm") : QStringLiteral("confirm-dialog-cancel");
        // The dialog is searched for under the navigator because it is not a child of the screen
        // being tested. A failed ASSERT returns from this helper only, and the calling test
        // carries on.
        ASSERT_TRUE(pumpUntil([&] { return (button = nav->findChild<QPushButton *>(name)) != nullptr; }));
        button->click();
        pumpEvents();
    }
    // A QPointer becomes null when the screen is destroyed, which lets tests go on polling after
    // an action has closed the screen.
    QPointer<ChatInfoScreen> screen;
};

TEST_F(ChatInfoTest, HeaderTilesAndAboutByKindOfConversation) {
    struct Case {
        const char *name;
        Json record;
        Json profile;  // the user_profile answer's "user"
        QString title, subtitle;
        QStringList tiles, rows;
        bool safety;
        // The default lets the table leave this out; only the agent case sets it.
        bool agentPill = false;
    };
    // Each record sets what the rows can be built from. The business context joins code and client
    // into "C-12 · Acme". The visitor's email is the text "null", and no E-mail row is expected
    // for it, while the phone " 123 " does get its row. The portal gives no names, yet still has a
    // Partner row. The self memo expects neither tiles nor rows.
    const Case cases[] = {
        {"colleague", kColleague, {{"id", 9}, {"name", "Rui"}, {"email", "rui@acme.test"}, {"department_name", "Sales"}},
         "Contact info", "Sales", {"mute", "pin"}, {"Department", "E-mail"}, true},
        {"agent", Json{{"id", 32}, {"type", "direct"}, {"other_user", {{"id", 5}, {"name", "Helper"}, {"is_bot", true}}}},
         {{"id", 5}, {"name", "Helper"}, {"is_bot", true}, {"department_name", "Ops"}}, "Contact info", "", {"mute", "pin"},
         {"Department"}, false, true},
        {"business context",
         Json{{"id", 33}, {"source", "context"}, {"type", "direct"},
              {"context", {{"title", "Order 12"}, {"code", "C-12"}, {"client_name", "Acme"}, {"entity_url", "//orders/12"}}}},
         Json::object(), "Contact info", "C-12 · Acme", {"mute", "pin"}, {"Subject", "Code", "Client", "REVAVE"}, false},
        {"portal without names",
         Json{{"id", 34}, {"type", "direct"}, {"external", {{"kind", "client_portal"}, {"portal_url", "https://p.test/t/1"}}}},
         Json::object(), "Contact info", "", {"mute", "pin"}, {"Partner", "Client portal"}, false},
        {"website visitor",
         Json{{"id", 35}, {"source", "site"}, {"type", "direct"}, {"assigned_user_name", "Aiko"},
              {"visitor", {{"name", "<img src=\"https://x.test/t.png\">Val"}, {"email", "null"}, {"phone", " 123 "}}}},
         Json::object(), "Contact info", "Website chat", {"mute", "pin"}, {"Visitor", "Phone", "Assignee"}, false},
        {"self memo", Json{{"id", 36}, {"type", "self"}}, Json::object(), selfMemoTitle(), selfMemoSubtitle(), {}, {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatController::I().conversations.force({conv(c.record)});
        answer("user_profile", {FakeResponse::json(Json{{"ok", true}, {"user", c.profile}})});
        // The agent case also waits for one user_profile request, and the colleague's request
        // would satisfy that wait at once if the log were not emptied here.
        chatServer.clearRequests();
        open(asInt(json_fields::at(c.record, "id")));
        // Only the colleague and the agent have a profile to wait for. The request being sent is
        // not enough: their rows come from the answer, since the records hold no department or
        // e-mail, so the second wait is for the first row to appear.
        if (!c.profile.empty()) {
            ASSERT_TRUE(waitFor("user_profile", 1));
            ASSERT_TRUE(pumpUntil([&] { return !rows().isEmpty(); }));
        }
        pumpEvents();
        EXPECT_EQ(screen->findChild<QAppBar *>("app-bar")->title(), c.title);
        // A missing subtitle label and an empty one count as the same thing, so cases that expect
        // "" pass with either.
        auto *sub = child<QLabel>("chat-info-subtitle");
        EXPECT_EQ(sub ? sub->text() : QString(), c.subtitle);
        EXPECT_EQ(child("chat-info-agent-pill") != nullptr, c.agentPill);
        EXPECT_EQ(tiles(), c.tiles);
        QStringList shownRows = rows();
        EXPECT_EQ(shownRows, c.rows);
        // Texts from outside (a visitor's name, a context's title) are shown as they are, never as markup.
        for (auto *line : screen->findChildren<InfoLine *>())
            if (auto *value = qobject_cast<QLabel *>(line->value())) EXPECT_EQ(value->textFormat(), Qt::PlainText);
        EXPECT_EQ(child("contact-safety-bar") != nullptr, c.safety);
        EXPECT_EQ(child("conv-autodl") != nullptr, QString(c.name) != "self memo");
        nav->popToFirst();
        pumpEvents();
    }
    // An address starting with "//" is taken as a path under the AppConfig::revave base, with both
    // slashes removed, while a full https address comes back unchanged.
    EXPECT_EQ(contextEntityAddress("//orders/12"), AppConfig::revave("orders/12"));
    EXPECT_EQ(contextEntityAddress("https://x.test/o"), "https://x.test/o");
}

TEST_F(ChatInfoTest, AbsentConversationShowsOnlyMuteAndPinAndLoadsNothing) {
    open(999);
    EXPECT_EQ(screen->findChild<QAppBar *>("app-bar")->title(), "Contact info");
    EXPECT_EQ(child<QLabel>("chat-info-title")->text(), "Conversation");
    EXPECT_EQ(tiles(), (QStringList{"mute", "pin"}));
    EXPECT_EQ(child<EmptyState>("chat-info-no-info")->text(), "No additional info.");
    // The extra pump gives deferred work a turn, so a request started late would still be caught.
    // The check is on the whole log, not on one action.
    pumpEvents();
    EXPECT_TRUE(chatServer.requests().empty());
}

// This calls chatInfoPhoto directly, with no screen or server involved.
TEST_F(ChatInfoTest, HeaderPhotoFallbacks) {
    const Conversation direct = conv(kColleague);
    const Conversation group = conv(kGroup);
    struct Case {
        const char *name;
        Conversation c;
        Json profile;
        // No value stands for group data that is absent, which differs from data whose photo is
        // empty.
        std::optional<Json> groupData;
        // An empty string and no value are different results: the first comes from a photo field
        // that is present but empty, the second from a group that has no photo field at all.
        std::optional<QString> photo;
    };
    // Empty photos are treated differently by kind. For a direct chat an empty avatar_url in the
    // profile wins over the conversation's "/f/r.png", and only a missing field falls back to it.
    // For a group an empty group_photo_url in the loaded data falls back to the conversation's
    // "/f/g.png".
    const Case cases[] = {
        {"profile photo", direct, {{"avatar_url", "/f/new.png"}}, std::nullopt, "/f/new.png"},
        {"empty profile photo means initials", direct, {{"avatar_url", ""}}, std::nullopt, ""},
        {"no profile photo: the conversation's", direct, {{"name", "Rui"}}, std::nullopt, "/f/r.png"},
        {"group data photo", group, Json::object(), Json{{"group_photo_url", "/f/g2.png"}}, "/f/g2.png"},
        {"empty group data photo", group, Json::object(), Json{{"group_photo_url", ""}}, "/f/g.png"},
        {"group without any", conv(Json{{"id", 41}, {"type", "group"}}), Json::object(), std::nullopt, std::nullopt},
    };
    for (const Case &c : cases) EXPECT_EQ(chatInfoPhoto(c.c, c.profile, c.groupData), c.photo) << c.name;
}

TEST_F(ChatInfoTest, GroupMembersInOrderWithBadgesAndTheActionsAllowed) {
    // The members are deliberately out of order, and Cat's id is a string where the others are
    // numbers. Cat is both owner and admin, which tests that the owner badge takes precedence.
    Json answerBody{{"ok", true},
                    {"can_manage", true},
                    {"members", Json::array({Json{{"id", 3}, {"name", "Zoe"}},
                                             Json{{"id", 7}, {"name", "Aiko"}},
                                             Json{{"id", 4}, {"name", "Bob"}, {"is_admin", true}},
                                             Json{{"id", "5"}, {"name", "Cat"}, {"is_owner", true}, {"is_admin", true}},
                                             Json{{"id", 6}, {"name", "Dan"}, {"is_guest", true}}})}};
    ChatController::I().conversations.force({conv(kGroup)});
    answer("group_members", {FakeResponse::json(answerBody)});
    open(40);
    // The member count, the "manage" tile and the delete button depend on the group_members
    // answer, so nothing is checked until it has been stored.
    ASSERT_TRUE(pumpUntil([&] { return screen->groupData().has_value(); }));
    pumpEvents();
    EXPECT_EQ(screen->findChild<QAppBar *>("app-bar")->title(), "Group info");
    EXPECT_EQ(child<QLabel>("chat-info-subtitle")->text(), "5 members");
    EXPECT_EQ(tiles(), (QStringList{"mute", "pin", "manage", "leave"}));
    QStringList order, badges;
    // Owner comes first, then admin, then the rest by name. Guests get no place of their own, so
    // Dan stands between Aiko and Zoe. The same function and badge helper are called here on the
    // raw answer, and one real row is checked below.
    for (const Json &m : sortedGroupMembers(answerBody)) {
        order << asStr(json_fields::at(m, "name"));
        badges << groupMemberBadge(m);
    }
    EXPECT_EQ(order, (QStringList{"Cat", "Bob", "Aiko", "Dan", "Zoe"}));
    EXPECT_EQ(badges, (QStringList{"Owner", "Admin", "", "guest", ""}));
    // Member rows are named after the member's id, and 7 is the signed-in user, hence the "(you)"
    // suffix.
    auto *own = child<SlimRow>("chat-info-member-7");
    ASSERT_TRUE(own);
    EXPECT_EQ(own->findChild<QLabel *>("slim-row-name")->text(), "Aiko (you)");
    EXPECT_TRUE(child("chat-info-delete"));
    EXPECT_TRUE(child("chat-info-leave"));

    // Not a manager, and a group the user has left.
    answerBody["can_manage"] = false;
    answer("group_members", {FakeResponse::json(answerBody)});
    nav->popToFirst();
    open(40);
    ASSERT_TRUE(pumpUntil([&] { return screen->groupData().has_value(); }));
    pumpEvents();
    // Without can_manage the third tile changes from "manage" to "members" and delete disappears,
    // but leaving is still offered.
    EXPECT_EQ(tiles(), (QStringList{"mute", "pin", "members", "leave"}));
    EXPECT_FALSE(child("chat-info-delete"));
    Json left = kGroup;
    left["is_participant"] = false;
    // The screen is not reopened here: replacing the record in the controller must be enough for
    // the open screen to drop its group tiles and the leave button.
    ChatController::I().conversations.force({conv(left)});
    pumpEvents();
    EXPECT_EQ(tiles(), (QStringList{"mute", "pin"}));
    EXPECT_FALSE(child("chat-info-leave"));
}

TEST_F(ChatInfoTest, LeaveAndDeleteReportRefusalsAndGoBackOnSuccess) {
    struct Case {
        const char *name;
        bool deleting;
        FakeResponse reply;
        QString toast;  // empty: success
    };
    // The server's own error text "x" must not reach the user; the general message is shown
    // instead. A 403 has its own wording, while a 500 and a refusal inside a 2xx answer share the
    // general one.
    const Case cases[] = {
        {"refused in a 2xx answer", false, FakeResponse::json(Json{{"ok", false}, {"error", "x"}}),
         "Could not complete the group action."},
        {"server error", true, FakeResponse::json(Json{{"ok", false}}, 500), "Could not complete the group action."},
        {"forbidden", true, FakeResponse::json(Json{{"ok", false}}, 403), "You do not have permission to view this."},
        {"left", false, FakeResponse::json(Json{{"ok", true}}), ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ChatController::I().conversations.force({conv(kGroup)});
        answer("group_members", {FakeResponse::json(Json{{"ok", true}, {"can_manage", true}, {"members", Json::array()}})});
        answer(c.deleting ? "delete_group" : "leave_group", {c.reply});
        chatServer.clearRequests();
        // The first two cases expect the same text, so a toast left over from one could make the
        // next pass.
        toasts->hideCurrent();
        open(40);
        ASSERT_TRUE(pumpUntil([&] { return screen->groupData().has_value(); }));
        pumpEvents();
        // The action stops at a confirmation dialog, so it is detached and left running while
        // answerDialog() presses the button.
        framework::detach(c.deleting ? screen->remove() : screen->leave());
        answerDialog(true);
        ASSERT_TRUE(waitFor(c.deleting ? "delete_group" : "leave_group", 1));
        // Success may already have destroyed the screen, so the pointer is tested before busy() is
        // called on it.
        ASSERT_TRUE(pumpUntil([&] { return !screen || !screen->busy(); }));
        pumpEvents();
        if (c.toast.isEmpty()) {
            // A depth of 1 means that only the first route is left, so the info screen has been
            // popped.
            EXPECT_EQ(nav->depth(), 1);
        } else {
            ASSERT_TRUE(screen) << "the screen stays";
            EXPECT_EQ(toasts->currentText(), c.toast);
        }
        nav->popToFirst();
        pumpEvents();
    }
}

TEST_F(ChatInfoTest, TabsLoadOnceAndOnlyTheNewestAnswerCounts) {
    // Of the six entries three survive: a.jpg, v.mp4 and doc.pdf. The first two go to the media
    // grid, which shows that "IMAGE" and "video/mp4" count as visual, and the pdf with its empty
    // kind goes to the file list.
    const Json media{{"ok", true},
                     {"items", Json::array({Json{{"attachment_kind", "IMAGE"}, {"attachment_url", "/m/a.jpg"}},
                                            Json{{"attachment_kind", "image"}, {"media_type", "Sticker"}, {"attachment_url", "/m/s.png"}},
                                            Json{{"attachment_kind", "image"}, {"attachment_url", "/assets/chat-media/p/1.png"}},
                                            Json{{"attachment_kind", "video/mp4"}, {"attachment_url", "/m/v.mp4"}},
                                            Json{{"attachment_kind", ""}, {"attachment_url", "/m/doc.pdf"}, {"attachment_size_bytes", 0}},
                                            "not a map"})}};
    ChatController::I().conversations.force({conv(kColleague)});
    // When true, the success lands after 100 ms and the old failure arrives later and must be
    // ignored. When false, the failure lands first and must not show as the result while the newer
    // request is still pending.
    for (const bool olderSlower : {true, false}) {
        SCOPED_TRACE(olderSlower);
        chatServer.clearRequests();
        FakeResponse failure = FakeResponse::json(Json{{"ok", false}, {"error", "Old failure."}});
        FakeResponse fine = FakeResponse::json(media);
        // The first request fails, the second succeeds; whichever answers last, the newest wins.
        failure.delay = olderSlower ? 900ms : 100ms;
        fine.delay = olderSlower ? 100ms : 900ms;
        answer("conversation_media", {failure, fine});
        open(31);
        screen->selectTab(1);
        // Waiting for the first request before switching tabs ties the failure to it. The switch
        // then happens while that load is still open, which is what causes the second request.
        ASSERT_TRUE(waitFor("conversation_media", 1));
        screen->selectTab(2);
        ASSERT_TRUE(waitFor("conversation_media", 2));
        advance(1000ms);
        ASSERT_TRUE(pumpUntil([&] { return screen->sharedItems().has_value(); }));
        // One second is longer than the slower delay of 900 ms. The second advance leaves room for
        // the outdated answer to arrive before the checks, so they cover the state after both.
        advance(1000ms);
        EXPECT_EQ(screen->sharedItems()->size(), 3) << "stickers, pack media and non-maps are dropped";
        EXPECT_FALSE(child("chat-info-tab-error"));
        ASSERT_TRUE(child<SharedRowList>("shared-files-list"));
        EXPECT_EQ(child<SharedRowList>("shared-files-list")->model()->rowCount(), 1);
        screen->selectTab(1);
        ASSERT_TRUE(child<SharedMediaGrid>("shared-media-grid"));
        EXPECT_EQ(child<SharedMediaGrid>("shared-media-grid")->model()->rowCount(), 2);
        screen->selectTab(2);
        pumpEvents();
        // Both requests date from the switch made during loading. The later switches reuse the
        // stored items, so the count stays at two.
        EXPECT_EQ(sent("conversation_media").size(), 2) << "switching between Media and Files fetches nothing more";
        nav->popToFirst();
        pumpEvents();
    }
    answer("conversation_links", {FakeResponse::json(Json{{"ok", true}, {"items", Json::array({Json{{"url", "https://www.acme.test/x"}}})}})});
    open(31);
    screen->selectTab(3);
    ASSERT_TRUE(pumpUntil([&] { return screen->links().has_value(); }));
    // Numbers are sent as text fields, and the comparison is with the full set, so an extra field
    // would fail it too.
    EXPECT_EQ(fieldsOf(sent("conversation_links")[0]), (Fields{{"conversation_id", "31"}, {"limit", "60"}}));
}

TEST_F(ChatInfoTest, SharedItemsAreReadAsThePartsSay) {
    struct TitleCase {
        QString url, title;
    };
    const TitleCase titles[] = {
        {"https://www.acme.test/a", "acme.test"},
        {"http://wwwx.test/", "wwwx.test"},
        {"not a url at all", "not a url at all"},
        {"mailto:a@b.test", "mailto:a@b.test"},
    };
    for (const TitleCase &t : titles) EXPECT_EQ(linkTitle(t.url), t.title) << t.url.toStdString();
    EXPECT_TRUE(isVisualItem(Json{{"attachment_kind", "Video"}}));
    EXPECT_FALSE(isVisualItem(Json{{"attachment_kind", "document"}}));
    // A size of 0 gives no detail text at all, not a zero size.
    EXPECT_EQ(fileDetail(Json{{"attachment_size_bytes", 0}}), "");
    // The flag asks for the download address. When there is none the plain address is used, and an
    // item with neither gives an empty string.
    EXPECT_EQ(attachmentAddress(Json{{"attachment_url", "/a"}, {"attachment_download_url", "/a?dl"}}, true), "/a?dl");
    EXPECT_EQ(attachmentAddress(Json{{"attachment_url", "/a"}, {"attachment_download_url", "/a?dl"}}, false), "/a");
    EXPECT_EQ(attachmentAddress(Json{{"attachment_url", "/a"}}, true), "/a");
    EXPECT_EQ(attachmentAddress(Json::object(), false), "");
}

} // namespace
} // namespace zelto::test
