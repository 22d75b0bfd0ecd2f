/*
 * Drives the engine's conversation operations against a scripted chat server: mute, pin, archive,
 * delete, groups, direct chats, website chats and queued threads. A test usually seeds the list,
 * scripts the answer for an action, runs the operation to its end, and then compares the list, the
 * toasts, the form that was sent and the recorded refresh calls. Operations that show their effect
 * at once are started and inspected before they are driven to the end. Follow-up work that the
 * operation does not wait for has to be settled before its requests are checked.
 */
#include "zelto/core/tests/engine_ops_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"

using namespace std::chrono_literals;

namespace zelto::test {
namespace {

// Each test starts from the list made by seed() and reads it back through listed(), which keeps
// the order so that a comparison also catches a moved chat.
class ConversationOpsTest : public EngineOpsFixture {
protected:
    QList<qint64> listed() const {
        QList<qint64> out;
        for (const Conversation &c : engine().conversations.value()) out << c.id;
        return out;
    }
    // The four chats are already newest first. Chat 5 is a direct one with user 30, while chat 50
    // is a website chat with user 31 and thread 77; the tests for direct chats and queued threads
    // rely on that difference.
    void seed() {
        engine().conversations.force({
            conv(Json{{"id", 5}, {"name", "Aiko"}, {"other_user", {{"id", 30}, {"name", "Aiko"}}}, {"last_message_at", "2026-01-03 10:00:00"}}),
            conv(Json{{"id", 12}, {"name", "Linked"}, {"last_message_at", "2026-01-02 10:00:00"}}),
            conv(Json{{"id", 13}, {"name", "Other"}, {"last_message_at", "2026-01-01 10:00:00"}}),
            conv(Json{{"id", 50}, {"name", "Visitor"}, {"source", "site"}, {"other_user", {{"id", 31}}}, {"thread_id", 77},
                      {"last_message_at", "2025-12-30 10:00:00"}}),
        });
    }
    // This refusal is told only by ok false in the body, with no error status passed, so an
    // operation that looked at the status alone would take it for success.
    static FakeResponse refusedOk(const char *message = "Not allowed") {
        return FakeResponse::json(Json{{"ok", false}, {"message", message}});
    }
};

TEST_P(ConversationOpsTest, MuteAndPinShowAtOnceAndStay) {
    seed();
    // The connection breaks without any answer, yet the mute must remain in the session and raise
    // no toast: the local choice stands even when the server could not be told.
    FakeResponse drop;
    drop.dropConnection = true;
    answers["mute_conversation"] = {drop};
    // The task is started but not driven on, so the next two checks see what the user sees while
    // the request is still under way.
    auto running = testing_support::start(engine().setMuted(5, true));
    EXPECT_TRUE(engine().isMuted(5));  // before any answer
    EXPECT_TRUE(engine().conversation(5)->muted);
    driveTo(running);
    EXPECT_EQ(Session::I().mutedConversationIds(), QSet<qint64>{5});
    EXPECT_EQ(formOf("mute_conversation"), (QStringList{"conversation_id=5", "muted=1"}));
    EXPECT_TRUE(toasts.isEmpty());
    finish(engine().setMuted(5, false));
    EXPECT_FALSE(engine().isMuted(5));

    chatServer.clearRequests();
    engine().togglePinnedConversation(12);
    EXPECT_EQ(engine().pinnedIds.value(), QSet<qint64>{12});
    engine().togglePinnedConversation(12);
    testing_support::pumpEvents();
    EXPECT_TRUE(engine().pinnedIds.value().isEmpty());
    EXPECT_TRUE(Session::I().pinnedConversationIds().isEmpty());
    EXPECT_EQ(toasts, (QStringList{s("toast_conversation_pinned"), s("toast_conversation_unpinned")}));
    // Pins live in the session only; toggling twice sent nothing to the server.
    EXPECT_TRUE(actions().isEmpty());
}

TEST_P(ConversationOpsTest, ArchiveRemovesOnlyWhatTheServerArchived) {
    struct Case {
        const char *name;
        FakeResponse answer;
        bool removed;
        QStringList toasts;
    };
    const Case cases[] = {
        {"archived", FakeResponse::json(Json{{"ok", true}}), true, {}},
        {"server error", FakeResponse::json(Json{{"message", "Busy"}}, 503), false, {"Busy"}},
        {"refused with ok false", refusedOk(), false, {"Not allowed"}},
    };
    for (const Case &c : cases) {
        // Seeding again in each round brings back chat 12, which the successful case removed.
        seed();
        toasts.clear();
        answers["archive_for_me"] = {c.answer};
        finish(engine().archiveForMe(12));
        // On an error status and on ok false alike the chat stays in the list, and the server's
        // own message becomes the toast.
        EXPECT_EQ(listed().contains(12), !c.removed) << c.name;
        EXPECT_EQ(toasts, c.toasts) << c.name;
        EXPECT_EQ(formOf("archive_for_me"), QStringList{"conversation_id=12"}) << c.name;
    }
}

TEST_P(ConversationOpsTest, DeletionForEveryoneRemovesWhatWentWithIt) {
    // Expected when the server refuses without giving a reason. It is looked up through tr, so the
    // check holds in whichever language is active.
    const QString generic = zelto::tr("Não deu para excluir agora. Tente de novo.",
                                      "今は削除できませんでした。もう一度お試しください。",
                                      "Could not delete right now. Try again.");
    struct Case {
        const char *name;
        FakeResponse answer;
        bool result;
        QList<qint64> left;
        bool queueReloaded;
        QStringList toasts;
    };
    // In the first case chat 5 goes because it was asked for, and 12 and "13" because the answer
    // lists them; the 0 is ignored and the text is read as a number, which leaves 50. In the
    // second the call fails but gone is set, so chat 5 leaves the list although the result is
    // false.
    const Case cases[] = {
        {"deleted with linked ones", FakeResponse::json(Json{{"ok", true}, {"deleted_ids", {12, 0, "13"}}}), true, {50}, true, {}},
        {"refused but gone", FakeResponse::json(Json{{"gone", "1"}, {"message", ""}}, 404), false, {12, 13, 50}, true, {generic}},
        {"refused with a reason", FakeResponse::json(Json{{"message", "Only admins"}}, 403), false, {5, 12, 13, 50}, false, {"Only admins"}},
        {"ok false is a refusal", refusedOk("Locked"), false, {5, 12, 13, 50}, false, {"Locked"}},
    };
    for (const Case &c : cases) {
        seed();
        toasts.clear();
        chatServer.clearRequests();
        answers["conversation_delete"] = {c.answer};
        EXPECT_EQ(finish(engine().deleteConversation(5)), c.result) << c.name;
        // The queue reload runs apart from the deletion, so without this wait its request could be
        // missing from the checks below.
        settleDetached();
        EXPECT_EQ(listed(), c.left) << c.name;
        EXPECT_EQ(toasts, c.toasts) << c.name;
        EXPECT_EQ(formOf("conversation_delete"),
                  (QStringList{"conversation_id=5", "confirm=1", QStringLiteral("ui_lang=") + AppLang::current()}))
            << c.name;
        // The queue is reloaded only when chat 5 really went away, which includes the refused case
        // with gone set.
        EXPECT_EQ(actions().contains("external_queue"), c.queueReloaded) << c.name;
        if (c.queueReloaded) {
            EXPECT_EQ(formOf("external_queue"), QStringList{"fresh=1"}) << c.name;
        }
    }
}

TEST_P(ConversationOpsTest, GroupsSaveDeleteAndLeaveWithTheirRefreshes) {
    struct SaveCase {
        const char *name;
        qint64 id;
        std::optional<QString> photo;
        Json answer;
        qint64 result;
        QStringList form;
    };
    // The photo has three states: nullopt leaves the field out, an empty string sends it empty,
    // and a path sends the path. The returned id comes from the conversation in the answer first,
    // so "88" beats conversation_id 5; an empty conversation falls back to conversation_id, here
    // "41". With neither, a new group gives 0.
    const SaveCase saves[] = {
        {"new group, no id in the answer", 0, std::nullopt, Json{{"ok", true}}, 0,
         {"conversation_id=0", "group_name=Fair", "member_user_ids=[2,3]"}},
        {"answer's conversation", 0, QString(), Json{{"ok", true}, {"conversation", {{"id", "88"}}}, {"conversation_id", 5}}, 88,
         {"conversation_id=0", "group_name=Fair", "member_user_ids=[2,3]", "group_photo="}},
        {"answer's conversation id", 40, QStringLiteral("/p.png"), Json{{"ok", true}, {"conversation", Json::object()}, {"conversation_id", "41"}}, 41,
         {"conversation_id=40", "group_name=Fair", "member_user_ids=[2,3]", "group_photo=/p.png"}},
    };
    for (const SaveCase &c : saves) {
        calls.clear();
        answers["save_group"] = {FakeResponse::json(c.answer)};
        EXPECT_EQ(finish(engine().saveGroup(c.id, {2, 3}, QStringLiteral("Fair"), c.photo)), c.result) << c.name;
        EXPECT_EQ(formOf("save_group"), c.form) << c.name;
        EXPECT_EQ(calls, QStringList{"refresh:1"}) << c.name;
    }

    // Refusals reach the caller and skip the refresh.
    calls.clear();
    answers["save_group"] = {refusedOk()};
    answers["delete_group"] = {FakeResponse::json(Json{{"message", "No"}}, 403)};
    answers["leave_group"] = {refusedOk("Last admin")};
    // Turns the outcome into text: the exception's message, or "accepted" when nothing was thrown.
    // It takes only Task<void>, which is why saveGroup, whose task returns an id, has its own try
    // block below.
    const auto refused = [this](QCoro::Task<void> task) {
        try {
            finish(std::move(task));
        } catch (const ApiException &e) {
            return e.message;
        }
        return QStringLiteral("accepted");
    };
    try {
        finish(engine().saveGroup(0, {}, QStringLiteral("x"), std::nullopt));
        // Reached only if saveGroup returned normally; without it a missing exception would pass
        // unnoticed.
        ADD_FAILURE() << "an ok false answer was taken for a saved group";
    } catch (const ApiException &e) {
        EXPECT_EQ(e.message, "Not allowed");
    }
    EXPECT_EQ(refused(engine().deleteGroup(40)), "No");
    EXPECT_EQ(refused(engine().leaveGroup(40)), "Last admin");
    EXPECT_TRUE(calls.isEmpty());

    answers["delete_group"] = {FakeResponse::json(Json{{"ok", true}})};
    answers["leave_group"] = {FakeResponse::json(Json{{"ok", true}})};
    EXPECT_EQ(refused(engine().deleteGroup(40)), "accepted");
    EXPECT_EQ(refused(engine().leaveGroup(41)), "accepted");
    // One refresh for the deletion and one for leaving; the refused attempts above added none.
    EXPECT_EQ(calls, (QStringList{"refresh:1", "refresh:1"}));
    // The refused request for group 40 came earlier, so this form belongs to the latest
    // leave_group request.
    EXPECT_EQ(formOf("leave_group"), QStringList{"conversation_id=41"});

    answers["group_members"] = {FakeResponse::json(Json{{"ok", true}, {"members", {{{"id", 2}}}}})};
    EXPECT_EQ(finish(engine().groupMembers(40))["members"][0]["id"], 2);
}

TEST_P(ConversationOpsTest, DirectConversationFoundOrOpened) {
    seed();
    // Chat 5 is already a direct chat with user 30, so it is found in the list and no request is
    // sent.
    EXPECT_EQ(finish(engine().openDirectWith(30)), std::optional<qint64>(5));
    EXPECT_TRUE(actions().isEmpty());

    // Only a website chat with user 31: the server opens the direct one.
    answers["open_conversation"] = {FakeResponse::json(Json{
        {"ok", true},
        {"conversation", {{"id", 60}, {"other_user", {{"id", 31}}}, {"unread_count", 4}, {"last_message_at", "2026-01-04 10:00:00"}}},
        {"messages", {{{"id", 1}, {"body", "hi"}}}}})};
    EXPECT_EQ(finish(engine().openDirectWith(31)), std::optional<qint64>(60));
    // The same user id travels under three field names, and the answer is asked to bring up to 40
    // messages along.
    EXPECT_EQ(formOf("open_conversation"),
              (QStringList{"user_id=31", "target_user_id=31", "other_user_id=31", "limit=40", "full_messages=1"}));
    // The server still counted 4 unread, but opening the chat shows it as read, and the messages
    // from the answer are stored without a second request.
    EXPECT_EQ(engine().conversation(60)->unreadCount, 0);
    EXPECT_EQ(engine().messagesFor(60)->value().size(), 1);

    // An answer that is ok but holds no conversation gives no id and stays quiet. Real failures
    // show a fixed text instead of the server's message.
    const struct {
        const char *name;
        FakeResponse answer;
        bool toast;
    } failures[] = {
        {"no conversation", FakeResponse::json(Json{{"ok", true}, {"conversation", Json::object()}}), false},
        {"server error", FakeResponse::json(Json{{"error", "x"}}, 500), true},
        {"ok false", refusedOk(), true},
    };
    for (const auto &f : failures) {
        toasts.clear();
        answers["open_conversation"] = {f.answer};
        EXPECT_EQ(finish(engine().openDirectWith(32)), std::nullopt) << f.name;
        EXPECT_EQ(toasts, f.toast ? QStringList{s("toast_could_not_open_conversation")} : QStringList{}) << f.name;
    }
}

TEST_P(ConversationOpsTest, WebsiteStatusActionsShowAtOnceAndReportRefusals) {
    // The status and the assignee are checked twice, before and after the answer, against the same
    // expected values. A failed request therefore must not roll the chat back to its earlier
    // state.
    struct Case {
        const char *name;
        const char *action;
        bool silent;
        FakeResponse answer;
        QString status;  // shown while the request runs and after it
        bool mine;
        QStringList toasts;
        QStringList calls;
    };
    const QString pending = QStringLiteral("toast_site_action_pending");
    // A failure that is not silent gives the pending toast wrapped around the action's own text,
    // and no failed action refreshes the list. An action without a status of its own, such as
    // website_ping, changes nothing on screen but still refreshes after success.
    const Case cases[] = {
        {"take over", "assign_conversation", false,
         FakeResponse::json(Json{{"ok", true}, {"conversation", {{"id", 50}, {"source", "site"}, {"site_status", "open"},
                                                                 {"assigned_user_id", 7}, {"name", "From server"}}}}),
         "open", true, {s("toast_site_assumed")}, {"refresh:1"}},
        {"silent take-over refused", "assign_conversation", true, FakeResponse::json(Json{{"error", "x"}}, 500), "open", true, {}, {}},
        {"failed archive stays archived", "archive_conversation", false, FakeResponse::json(Json{{"error", "x"}}, 500),
         "archived", false, {s(pending, {s("toast_site_archived")})}, {}},
        {"ok false is not resolved", "resolve_conversation", false, refusedOk(), "resolved", false,
         {s(pending, {s("toast_site_resolved")})}, {}},
        {"other action", "website_ping", false, FakeResponse::json(Json{{"ok", true}}), "", false, {}, {"refresh:1"}},
    };
    for (const Case &c : cases) {
        seed();
        toasts.clear();
        calls.clear();
        answers[c.action] = {c.answer};
        auto running = testing_support::start(engine().siteAction(50, QString::fromLatin1(c.action), c.silent));
        EXPECT_EQ(engine().conversation(50)->siteStatus, c.status) << c.name;
        // User 7 stands for the signed-in user: the take-over assigns the chat to that id before
        // any answer has arrived.
        EXPECT_EQ(engine().conversation(50)->assignedUserId == std::optional<qint64>(7), c.mine) << c.name;
        driveTo(running);
        EXPECT_EQ(engine().conversation(50)->siteStatus, c.status) << c.name;
        EXPECT_EQ(toasts, c.toasts) << c.name;
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(formOf(QString::fromLatin1(c.action)), (QStringList{"conversation_id=50", "chat_id=50"})) << c.name;
    }
    // The pending toast says which action failed, not only that something is pending.
    EXPECT_TRUE(s(pending, {s("toast_site_resolved")}).startsWith(s("toast_site_resolved") + QLatin1Char(' ')));

    // A transfer leaves no assignee; a send claims only a chat someone else holds.
    finish(engine().siteAction(50, QStringLiteral("transfer_conversation")));
    // The chat has no assignee after the transfer, and the send below claims it in that state too.
    EXPECT_FALSE(engine().conversation(50)->assignedUserId);
    chatServer.clearRequests();
    engine().claimAfterSend(50);
    settleDetached();
    EXPECT_EQ(actions(), QStringList{"assign_conversation"});
    EXPECT_EQ(engine().conversation(50)->assignedUserName, "Aiko");
    chatServer.clearRequests();
    // Neither call may send a request: chat 50 was claimed a moment ago, and chat 5 is not a
    // website chat.
    engine().claimAfterSend(50);
    engine().claimAfterSend(5);
    settleDetached();
    EXPECT_TRUE(actions().isEmpty());
}

TEST_P(ConversationOpsTest, QueuedThreadsOpenLeaveAndReopen) {
    seed();
    const auto item = [](Json m) { return ExternalQueueItem{fields::share(std::move(m))}; };
    // The item says the user already takes part and names chat 50, so that id is returned without
    // asking the server.
    EXPECT_EQ(finish(engine().openExternal(item(Json{{"is_participant", true}, {"conversation_id", 50}, {"thread_id", 77}}))), 50);
    EXPECT_TRUE(actions().isEmpty());

    // The three answers are used up in order by the three requests for threads 78, 79 and 80;
    // another external_open in between would shift them.
    answers["external_open"] = {FakeResponse::json(Json{{"ok", true}, {"conversation_id", "55"},
                                                        {"conversation", {{"id", 55}, {"source", "portal"}, {"name", "Portal"}}}}),
                                FakeResponse::json(Json{{"message", "Taken by Bruno"}}, 409),
                                FakeResponse::json(Json{{"ok", true}})};
    // Being a participant is not enough when conversation_id is 0: the server is asked, and its
    // text "55" comes back as the number 55.
    EXPECT_EQ(finish(engine().openExternal(item(Json{{"is_participant", true}, {"conversation_id", 0}, {"thread_id", 78}}))), 55);
    settleDetached();
    EXPECT_EQ(actions(), (QStringList{"external_open", "external_queue"}));
    EXPECT_EQ(formOf("external_open"), (QStringList{"thread_id=78", QStringLiteral("ui_lang=") + AppLang::current()}));
    EXPECT_TRUE(engine().conversation(55).has_value());
    EXPECT_EQ(finish(engine().openExternal(item(Json{{"thread_id", 79}}))), std::nullopt);
    EXPECT_EQ(finish(engine().openExternal(item(Json{{"thread_id", 80}}))), std::nullopt);  // no id in the answer
    settleDetached();
    // Only the refusal for thread 79 is reported; the ok answer without an id for thread 80 gives
    // no result and no toast.
    EXPECT_EQ(toasts, QStringList{"Taken by Bruno"});

    toasts.clear();
    answers["external_leave"] = {refusedOk("Still assigned"), FakeResponse::json(Json{{"ok", true}})};
    // The first answer refuses, so the chat must survive; the second accepts, and only then is it
    // removed.
    EXPECT_FALSE(finish(engine().leaveExternal(50)));
    EXPECT_TRUE(engine().conversation(50).has_value());
    EXPECT_TRUE(finish(engine().leaveExternal(50)));
    EXPECT_FALSE(engine().conversation(50).has_value());
    settleDetached();
    // Requests from the earlier steps are still recorded, so only the last two are compared: the
    // accepted leave, then the queue reload.
    EXPECT_EQ(actions().mid(actions().size() - 2), (QStringList{"external_leave", "external_queue"}));
    EXPECT_EQ(toasts, QStringList{"Still assigned"});

    chatServer.clearRequests();
    calls.clear();
    // Without a thread_id there is nothing to reopen, so no request goes out. The single refresh
    // counted below belongs to the second call.
    finish(engine().reopenSiteThread(conv(Json{{"id", 51}, {"source", "site"}})));
    EXPECT_TRUE(actions().isEmpty());
    finish(engine().reopenSiteThread(conv(Json{{"id", 51}, {"source", "site"}, {"thread_id", 90}})));
    EXPECT_EQ(formOf("website_reopen"), QStringList{"thread_id=90"});
    EXPECT_EQ(calls, QStringList{"refresh:1"});

    answers["website_lead"] = {FakeResponse::json(Json{{"ok", true}, {"lead", 3}})};
    // The caller's ui_lang "xx" is replaced by the current language, while its other fields are
    // sent on and the server's answer is handed back.
    const Json answer = finish(engine().siteFlow(QStringLiteral("website_lead"), Json{{"ui_lang", "xx"}, {"thread_id", 90}}));
    EXPECT_EQ(answer["lead"], 3);
    EXPECT_EQ(formOf("website_lead"), (QStringList{QStringLiteral("ui_lang=") + AppLang::current(), "thread_id=90"}));
}

// Runs every test twice, named "immediate" and "delayed". The tests above do not read the
// parameter themselves, so their expectations must hold for both timings.
INSTANTIATE_TEST_SUITE_P(Timing, ConversationOpsTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "delayed" : "immediate"; });

} // namespace
} // namespace zelto::test
