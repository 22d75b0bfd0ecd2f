#include "zelto/core/tests/outbox_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/message_delete.h"
#include "zelto/core/push_service.h"
#include "platform/api_transport.h"
#include "zelto/l10n/texts.h"

using namespace std::chrono_literals;
using testing_support::FakeChatSends;

namespace zelto::test {
namespace {

OutgoingAttachment picked(const QString &path, const QString &name = {}, const QString &caption = {}, bool temporary = false) {
    OutgoingAttachment a;
    a.path = path;
    a.name = name;
    a.caption = caption;
    a.temporary = temporary;
    return a;
}

class OutboxTest : public OutboxFixture {
protected:
    // Every answer to the message of `body` is `response` (the server does not store it).
    void refuse(const QString &body, FakeResponse response, int times = 1000) {
        auto left = std::make_shared<int>(times);
        sends.intercept = [body, response, left](const QString &, const RecordedRequest &r) -> std::optional<FakeResponse> {
            if (FakeChatSends::field(r, QStringLiteral("body")) != body || *left <= 0) return std::nullopt;
            --*left;
            return response;
        };
    }
    // An outbox message of my own in `conv`, as a stored row only (a message of an earlier run).
    Message storedRow(qint64 conv, const QString &body, const QString &localPath = {}) {
        Message m = engine().pendingBase(conv, body);
        m.localAttachmentPath = localPath;
        if (!localPath.isEmpty()) m.attachmentName = QFileInfo(localPath).fileName();
        settle(LocalDb::I().putOutboxMessage(conv, m));
        return m;
    }
};

TEST_P(OutboxTest, TextsGoOutInOrderOneAfterTheOtherAndComeBackAsServerCopies) {
    Message target = Message::fromJson(Json{{"id", 40}, {"body", "question"}, {"sender_name", "Ren"}}, kConv);
    engine().replyTargets.insert(kConv, target);
    engine().sendText(kConv, QStringLiteral("   "));
    EXPECT_TRUE(engine().replyTargets.contains(kConv)) << "a blank text keeps the reply target";
    MessageLimits::maxChars = 500;
    const QString longText = QString(400, u'a') + QStringLiteral("\n\n") + QString(400, u'b') + u' ' + QString(300, u'c');
    engine().sendText(kConv, longText, {9});
    engine().sendText(kConv, QStringLiteral("  two  "));
    // Each message's row is in the store before it shows.
    EXPECT_TRUE(shown().isEmpty());
    ASSERT_TRUE(testing_support::pumpUntil([] { return engine().sendsBeingStored() == 0; }));
    settleSends();
    MessageLimits::resetForTesting();

    EXPECT_EQ(joined(transcript()), joined((QStringList{"send_message:" + QString(400, u'a'), "send_message:" + QString(400, u'b'),
                                         "send_message:" + QString(300, u'c'), "send_message:two"})));
    const auto reqs = sendRequests();
    const QString firstId = FakeChatSends::field(reqs[0], QStringLiteral("client_msg_id"));
    ASSERT_EQ(firstId.size(), 38);
    const QString base = firstId.left(34);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(FakeChatSends::field(reqs[i], QStringLiteral("client_msg_id")), base + QStringLiteral("-p0%1").arg(i + 1));
    EXPECT_EQ(FakeChatSends::field(reqs[3], QStringLiteral("client_msg_id")).size(), 34);
    EXPECT_EQ(FakeChatSends::field(reqs[0], QStringLiteral("mentions")), QStringLiteral("[9]"));
    EXPECT_EQ(FakeChatSends::field(reqs[0], QStringLiteral("reply_to_message_id")), QStringLiteral("40"));
    EXPECT_EQ(FakeChatSends::field(reqs[1], QStringLiteral("mentions")), QString());
    EXPECT_EQ(FakeChatSends::field(reqs[1], QStringLiteral("reply_to_message_id")), QString());
    EXPECT_EQ(FakeChatSends::field(reqs[0], QStringLiteral("chat_id")), QStringLiteral("5"));
    EXPECT_EQ(FakeChatSends::field(reqs[0], QStringLiteral("ui_lang")), AppLang::apiLang());
    EXPECT_EQ(states().size(), 4);
    for (const Message &m : shown()) EXPECT_GE(m.id, 1000);
    // The server's copies name the replied message only: the reply keeps the quote it was sent with.
    QStringList quotes;
    for (const Message &m : shown())
        quotes << QString::number(m.replyToMessageId) + u':' + (m.replyTo.is_object() ? asStr(m.replyTo.value("body", Json())) : QString());
    EXPECT_EQ(joined(quotes), "40:question | 0: | 0: | 0:");
    EXPECT_TRUE(storedOutbox().isEmpty());
    EXPECT_EQ(engine().outboxCount.value(), 0);
}

// The first fault class stops the walk, so nothing overtakes; the second
// fails only that message. "ok": false in a 2xx answer is a refusal too: the
// message, its row and its file stay.
TEST_P(OutboxTest, TransientFailureStopsTheQueueAndAPermanentOneFailsOnlyItsMessage) {
    struct Case {
        const char *name;
        FakeResponse answer;
        bool transient;
    };
    const std::vector<Case> cases = {
        {"503", FakeResponse::json(Json{{"ok", false}}, 503), true},
        {"no answer", [] { FakeResponse r; r.dropConnection = true; return r; }(), true},
        {"403", FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403), false},
        {"200 ok false", FakeResponse::json(Json{{"ok", false}, {"error", "blocked"}, {"message", "Blocked"}}), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chatServer.clearRequests();
        engine().retryTimer.stop();
        const qint64 conv = 20 + (&c - cases.data());
        refuse(QStringLiteral("two"), c.answer, 3);  // a dropped connection is resent twice by the transport
        for (const char *t : {"one", "two", "three"}) storedRow(conv, QLatin1String(t));
        drive(engine().flushOutbox(QStringLiteral("foreground")));
        settleSends();
        QStringList got = transcript();
        got.removeDuplicates();
        EXPECT_EQ(got, c.transient ? QStringList({"send_message:one", "send_message:two"})
                                   : QStringList({"send_message:one", "send_message:two", "send_message:three"}));
        EXPECT_EQ(engine().retryTimer.isActive(), c.transient);
        EXPECT_EQ(joined(states(conv)), c.transient ? "one=sent | two=failed | three=pending" : "one=sent | three=sent | two=failed");
        // The failed message stays in the store, and a refused one keeps its text.
        QStringList rows;
        for (const Message &m : storedOutbox()) rows << m.body;
        EXPECT_EQ(rows, c.transient ? QStringList({"two", "three"}) : QStringList{"two"});
        if (QLatin1String(c.name) == QLatin1String("200 ok false")) {
            EXPECT_EQ(shown(conv).last().lastSendError, "Blocked");
        }

        // The retry timer (or, after a refusal, the next run) sends what waits, in order.
        sends.intercept = {};
        chatServer.clearRequests();
        if (c.transient) {
            advance(15s);
        } else {
            drive(engine().flushOutbox(QStringLiteral("foreground")));
        }
        settleSends();
        EXPECT_EQ(joined(transcript()), joined(c.transient ? QStringList({"send_message:two", "send_message:three"})
                                            : QStringList{"send_message:two"}));
        EXPECT_TRUE(storedOutbox().isEmpty());
    }
    EXPECT_EQ(sends.repeats(), 0);
}

TEST_P(OutboxTest, RetryDelaysGrowAndASuccessResetsThem) {
    Net::I().report({QStringLiteral("none")});
    ASSERT_FALSE(Net::I().online().value());
    engine().sendText(kConv, QStringLiteral("later"));
    settleSends();
    EXPECT_TRUE(transcript().isEmpty());
    std::vector<qint64> gaps;
    for (int i = 0; i < 5; ++i) {
        const int armed = engine().retryAttempt();
        ASSERT_TRUE(testing_support::pumpUntil([] { return engine().retryTimer.isActive() && engine().sendingIdle(); }));
        qint64 seconds = 0;
        while (engine().retryTimer.isActive() && engine().retryAttempt() == armed && seconds < 500) {
            advance(1s);
            ++seconds;
        }
        gaps.push_back(seconds);
        ASSERT_TRUE(testing_support::pumpUntil([armed] { return engine().retryAttempt() == armed + 1; }));
    }
    ASSERT_TRUE(testing_support::pumpUntil([] { return engine().retryTimer.isActive() && engine().sendingIdle(); }));
    EXPECT_EQ(gaps, (std::vector<qint64>{15, 30, 60, 120, 120}));
    EXPECT_TRUE(transcript().isEmpty());
    // A manual retry sends even while offline; the success resets the sequence.
    drive(engine().retryNow());
    settleSends();
    EXPECT_EQ(joined(transcript()), joined(QStringList{"send_message:later"}));
    EXPECT_EQ(engine().retryAttempt(), 0);

    // Five requests during one run give exactly one more run.
    Net::I().report({QStringLiteral("wifi")});
    chatServer.clearRequests();
    for (const char *t : {"a", "b"}) engine().sendText(kConv, QLatin1String(t));
    ASSERT_TRUE(testing_support::pumpUntil([] { return engine().outboxFlushing(); }));
    int runs = 0;
    for (int i = 0; i < 5; ++i) {
        auto again = testing_support::start(engine().flushOutbox(QStringLiteral("foreground")));
        EXPECT_TRUE(again.done());
        ++runs;
    }
    settleSends();
    EXPECT_EQ(runs, 5);
    EXPECT_EQ(joined(transcript()), joined((QStringList{"send_message:a", "send_message:b"})));
}

// A message shows as pending only once its row is on disk: a stop right
// after (sign-out, expiry), before the 400 ms list write, must not lose it,
// and the next start sends it once.
TEST_P(OutboxTest, ARowIsStoredBeforeTheMessageShowsAndSurvivesAStopAndARestart) {
    Net::I().report({QStringLiteral("none")});
    engine().sendText(kConv, QStringLiteral("kept"));
    ASSERT_TRUE(testing_support::pumpUntil([] { return !engine().messagesFor(kConv)->value().isEmpty(); }));
    EXPECT_EQ(joined(states()), joined(QStringList{"kept=pending"}));
    restart();
    EXPECT_EQ(storedOutbox().size(), 1);
    Net::I().report({QStringLiteral("wifi")});  // the network back: the outbox runs
    driveUntil([this] { return !transcript().isEmpty() && engine().sendingIdle(); });
    EXPECT_EQ(joined(transcript()), "send_message:kept");

    // Two waiting rows of a conversation nobody opened go out with the start run.
    advance(1s);
    storedRow(9, QStringLiteral("first"));
    storedRow(9, QStringLiteral("second"));
    restart();
    settleSends();
    EXPECT_EQ(joined(transcript()), "send_message:kept | send_message:first | send_message:second");
    EXPECT_EQ(joined(states(9)), "first=sent | second=sent");
    EXPECT_TRUE(storedOutbox().isEmpty());
    EXPECT_EQ(sends.repeats(), 0);
}

// Reopened with a stored session whose user could not be read: the outbox of
// the last run waits for the bootstrap to name the user, then goes out
// without a send, the network coming back or the window being shown.
TEST_P(OutboxTest, AStoredMessageGoesOutOnceTheBootstrapNamesTheUnknownUser) {
    storedRow(kConv, QStringLiteral("kept"));
    quit();
    platform::Preferences::I().setString(QStringLiteral("current_user"), QStringLiteral("{not json"));
    Session::I().resetForTesting();
    settle(Session::I().load());
    ASSERT_TRUE(Session::I().isLoggedIn());
    ASSERT_EQ(Session::I().userId(), 0);
    replies[QStringLiteral("bootstrap")] = FakeResponse::json(Json{{"ok", true}, {"current_user", {{"id", 7}, {"name", "Aiko"}}}});
    startEngine(true);
    driveUntil([] { return engine().cacheClaimed() && !engine().workspaceLoading.value(); });
    settleSends();
    EXPECT_EQ(joined(transcript()), "send_message:kept");
    EXPECT_EQ(joined(states()), "kept=sent");
    EXPECT_TRUE(storedOutbox().isEmpty());
}

TEST_P(OutboxTest, AStaleMessageWaitsForAManualRetryWhichConfirmsTheResend) {
    refuse(QStringLiteral("old"), FakeResponse::json(Json{{"ok", false}, {"error", "stale_outbox"}, {"message", "Too old"}}, 409), 1);
    engine().sendText(kConv, QStringLiteral("old"));
    settleSends();
    ASSERT_EQ(states(), QStringList{"old=failed"});
    EXPECT_EQ(shown().first().lastSendError, QStringLiteral("Too old"));
    EXPECT_TRUE(engine().isStaleOutbox(shown().first().clientMsgId));
    chatServer.clearRequests();
    drive(engine().flushOutbox(QStringLiteral("foreground")));
    settleSends();
    EXPECT_TRUE(transcript().isEmpty());
    drive(engine().retryNow());
    settleSends();
    ASSERT_EQ(transcript(), QStringList{"send_message:old"});
    EXPECT_EQ(FakeChatSends::field(chatServer.requests().back(), QStringLiteral("resend_confirmed")), QStringLiteral("1"));
    EXPECT_EQ(joined(states()), joined(QStringList{"old=sent"}));
}

// Files: one request up to the limit, the upload in parts above it.
TEST_P(OutboxTest, FilesAtAndJustOverTheSingleRequestLimit) {
    const QString at = writeFile(QStringLiteral("at.bin"), ChatController::kSingleUploadMaxBytes);
    const QString over = writeFile(QStringLiteral("over.bin"), ChatController::kSingleUploadMaxBytes + 1);
    const QStringList ids = engine().sendAttachments(kConv, {picked(at, {}, QStringLiteral("first")), picked(over)});
    ASSERT_EQ(ids.size(), 2);
    settleSends();
    EXPECT_EQ(joined(transcript()), joined((QStringList{"send_attachment", "upload_begin", "upload_chunk@0", "upload_chunk@8388608",
                                         "upload_finish"})));
    ASSERT_EQ(sends.stored().size(), 2u);
    EXPECT_EQ(sends.stored()[0].bytes.size(), ChatController::kSingleUploadMaxBytes);
    QFile f(over);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(sends.stored()[1].bytes, f.readAll());
    EXPECT_EQ(QDir(engine().outboxDir()).entryList(QDir::Files), QStringList()) << "sent copies are deleted";
    EXPECT_TRUE(QFileInfo::exists(at)) << "the source stays";
    EXPECT_TRUE(engine().uploadProgress.value().isEmpty());
    EXPECT_TRUE(engine().uploadStates.value().isEmpty());
}

TEST_P(OutboxTest, PartsFollowTheServersOffsetsAndBadAnswersEndInAFailure) {
    sends.chunkSize = 3 * 1048576;
    const QString file = writeFile(QStringLiteral("clip.bin"), ChatController::kSingleUploadMaxBytes + 1);
    // A 409 on the second part moves the offset back to where the server stands.
    auto count = std::make_shared<int>(0);
    sends.intercept = [count](const QString &action, const RecordedRequest &) -> std::optional<FakeResponse> {
        if (action == QLatin1String("upload_chunk") && ++*count == 2)
            return FakeResponse::json(Json{{"ok", false}, {"received", "3000000"}}, 409);
        return std::nullopt;
    };
    // Its progress is published in steps.
    QList<double> progress;
    auto sub = engine().uploadProgress.listen([&](const QMap<QString, double> &m) {
        if (!m.isEmpty()) progress << m.first();
    });
    ASSERT_EQ(engine().sendAttachments(kConv, {picked(file)}).size(), 1);
    settleSends();
    EXPECT_EQ(joined(transcript()), "upload_begin | upload_chunk@0 | upload_chunk@3145728 | upload_chunk@3000000 | upload_chunk@6145728 | upload_finish");
    EXPECT_FALSE(progress.isEmpty());
    EXPECT_EQ(joined(states()), joined(QStringList{"clip.bin=sent"}));
    ASSERT_EQ(sends.stored().size(), 1u);
    EXPECT_EQ(sends.stored()[0].bytes.size(), ChatController::kSingleUploadMaxBytes + 1);

    // A server that never lets the upload advance, or gives no chunk size:
    // the message fails, the next one goes in the same run.
    struct Bad {
        const char *name;
        std::function<std::optional<FakeResponse>(const QString &)> answer;
    };
    const std::vector<Bad> bad = {
        {"chunk size 0", [](const QString &action) -> std::optional<FakeResponse> {
             if (action != QLatin1String("upload_begin")) return std::nullopt;
             return FakeResponse::json(Json{{"ok", true}, {"upload_id", "u"}, {"chunk_size", 0}});
         }},
        {"received stays", [](const QString &action) -> std::optional<FakeResponse> {
             if (action != QLatin1String("upload_chunk")) return std::nullopt;
             return FakeResponse::json(Json{{"ok", true}, {"received", 0}});
         }},
        {"409 to the same offset", [](const QString &action) -> std::optional<FakeResponse> {
             if (action != QLatin1String("upload_chunk")) return std::nullopt;
             return FakeResponse::json(Json{{"ok", false}, {"received", 0}}, 409);
         }},
    };
    for (const Bad &b : bad) {
        SCOPED_TRACE(b.name);
        chatServer.clearRequests();
        engine().messagesFor(kConv)->force({});
        sends.intercept = [answer = b.answer](const QString &action, const RecordedRequest &) { return answer(action); };
        const QString big = writeFile(QStringLiteral("big.bin"), ChatController::kSingleUploadMaxBytes + 10);
        engine().sendAttachments(kConv, {picked(big)});
        engine().sendText(kConv, QStringLiteral("after"));
        settleSends();
        // Each attempt ends after a few rounds; the text behind it is not held up. (The
        // failed file is tried again by the run that the text's send asked for.)
        const QStringList sent = transcript();
        EXPECT_LE(sent.size(), 9) << joined(sent);
        EXPECT_EQ(sent.count(QStringLiteral("send_message:after")), 1) << joined(sent);
        EXPECT_LE(sent.count(QStringLiteral("upload_begin")), 2) << joined(sent);
        EXPECT_EQ(joined(states()), joined((QStringList{"after=sent", "big.bin=failed"})));
        EXPECT_FALSE(engine().retryTimer.isActive());
        EXPECT_EQ(storedOutbox().size(), 1);
        settle(engine().discardPending(shown().last()));
    }
}

// A file that cannot be read fails its message for good; later messages of
// every conversation still go out.
TEST_P(OutboxTest, AnUnreadableFileFailsOnlyItsMessage) {
    const Message blocked = [&] {
        Message m = engine().pendingBase(kConv, QString());
        const QString path = QDir(engine().outboxDir()).filePath(m.clientMsgId + QStringLiteral("-photo.png"));
        EXPECT_TRUE(QDir().mkpath(path));  // there, but no file to read
        m.localAttachmentPath = path;
        m.attachmentName = QStringLiteral("photo.png");
        return m;
    }();
    settle(LocalDb::I().putOutboxMessage(kConv, blocked));
    storedRow(9, QStringLiteral("elsewhere"));
    drive(engine().flushOutbox(QStringLiteral("foreground")));
    settleSends();
    EXPECT_EQ(joined(transcript()), joined(QStringList{"send_message:elsewhere"}));
    EXPECT_EQ(joined(states()), joined(QStringList{"photo.png=failed"}));
    EXPECT_FALSE(engine().retryTimer.isActive());
    EXPECT_EQ(storedOutbox().size(), 1);
}

TEST_P(OutboxTest, DiscardingStopsAnUploadAndLeavesNothingBehind) {
    sends.chunkSize = 1000;
    const QString file = writeFile(QStringLiteral("long.bin"), ChatController::kSingleUploadMaxBytes + 3000);
    sends.intercept = [](const QString &action, const RecordedRequest &r) -> std::optional<FakeResponse> {
        if (action == QLatin1String("upload_chunk") && FakeChatSends::field(r, QStringLiteral("offset")) == QLatin1String("1000")) {
            FakeResponse hold;
            hold.neverAnswer = true;
            return hold;
        }
        return std::nullopt;
    };
    const QString id = engine().sendAttachments(kConv, {picked(file)}).first();
    driveUntil([&] { return transcript().size() == 3; });
    EXPECT_EQ(engine().uploadStates.value().value(id), QStringLiteral("uploading"));
    engine().cancelUpload(id);
    settleSends();
    EXPECT_EQ(joined(transcript()), joined((QStringList{"upload_begin", "upload_chunk@0", "upload_chunk@1000"})));
    EXPECT_TRUE(shown().isEmpty());
    EXPECT_TRUE(storedOutbox().isEmpty());
    EXPECT_TRUE(engine().uploadStates.value().isEmpty());
    EXPECT_TRUE(engine().uploadProgress.value().isEmpty());
    EXPECT_EQ(QDir(engine().outboxDir()).entryList(QDir::Files), QStringList());
    EXPECT_FALSE(engine().retryTimer.isActive());

    // Discarded while its file waits to be prepared: no copy, no row, nothing sent.
    chatServer.clearRequests();
    const QString other = writeFile(QStringLiteral("doc.pdf"), 2000);
    const QString id2 = engine().sendAttachments(kConv, {picked(other)}).first();
    ASSERT_TRUE(engine().isPreparing(id2));
    engine().cancelUpload(id2);  // not shown yet: nothing to discard in the list
    ASSERT_TRUE(testing_support::pumpUntil([] { return !engine().messagesFor(kConv)->value().isEmpty(); }));
    settle(engine().discardPending(shown().first()));
    settleSends();
    EXPECT_TRUE(transcript().isEmpty());
    EXPECT_TRUE(storedOutbox().isEmpty());
    EXPECT_EQ(QDir(engine().outboxDir()).entryList(QDir::Files), QStringList());
}

TEST_P(OutboxTest, AttachmentsAreCheckedAndPreparedInTheOutboxFolder) {
    const QString savedLang = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    const Message target = Message::fromJson(Json{{"id", 41}, {"body", "q"}}, kConv);
    engine().replyTargets.insert(kConv, target);
    const QString pdf = writeFile(QStringLiteral("report.pdf"), 12 * 1000 * 1000);
    const QString a = writeFile(QStringLiteral("a.txt"), 10);
    const QString temp = writeFile(QStringLiteral("pasted.png"), 100);
    const QStringList ids = engine().sendAttachments(
        kConv, {picked(a, {}, QStringLiteral(" hi ")), picked(dir.filePath(QStringLiteral("gone.txt"))), picked(pdf),
                picked(temp, QStringLiteral("  Pasted.png "), {}, true)});
    ASSERT_EQ(ids.size(), 2);
    settleSends();
    EXPECT_EQ(toastTexts, (QStringList{s(QStringLiteral("outbox_attachment_copy_failed")),
                                       QStringLiteral("File too large. Files can be up to 10 MB.")}));
    EXPECT_EQ(joined(transcript()), joined((QStringList{"send_attachment", "send_attachment"})));
    const auto reqs = sendRequests();
    EXPECT_EQ(FakeChatSends::field(reqs[0], QStringLiteral("reply_to_message_id")), QStringLiteral("41"));
    EXPECT_EQ(FakeChatSends::field(reqs[0], QStringLiteral("message")), QStringLiteral("hi"));
    EXPECT_EQ(FakeChatSends::field(reqs[1], QStringLiteral("reply_to_message_id")), QString());
    EXPECT_EQ(FakeChatSends::field(reqs[1], QStringLiteral("attachment_name")), QStringLiteral("Pasted.png"));
    EXPECT_EQ(reqs[1].parts.back().contentType, QStringLiteral("image/png"));
    EXPECT_FALSE(QFileInfo::exists(temp)) << "the temporary source goes once copied";
    EXPECT_TRUE(QFileInfo::exists(a));

    // A video over the server's own limit fails in preparation, with the text for videos.
    chatServer.clearRequests();
    toastTexts.clear();
    sends.videoLimitBytes = 2 * 1048576;
    const QString clip = writeFile(QStringLiteral("clip.MOV"), 3 * 1048576);
    auto voice = testing_support::start(engine().sendAttachment(kConv, clip, {}, {3, 150}, 900));
    driveUntil([&] { return voice.done(); });
    settleSends();
    EXPECT_EQ(transcript().filter(QStringLiteral("media_policy")).size(), transcript().size()) << "nothing is sent";
    EXPECT_EQ(engine().videoOriginalLimitBytes, 2 * 1048576);
    const Message failed = shown().last();
    EXPECT_EQ(failed.sendState, QStringLiteral("failed"));
    EXPECT_EQ(failed.lastSendError, QStringLiteral("File too large. Videos can be up to 2 MB."));
    EXPECT_EQ(failed.attachmentMime, QStringLiteral("video/quicktime"));
    EXPECT_EQ(failed.attachmentKind, QStringLiteral("video"));
    AppLang::code().set(savedLang);
}

TEST_P(OutboxTest, MySendShowsAsAppendedAndItsFailureAsThatOneMessageReplaced) {
    using Kind = MessageListChange::Kind;
    const auto list = engine().messagesFor(kConv);
    list->force({Message::fromJson(Json{{"id", 1}, {"body", "hi"}, {"created_at", "2020-01-01 09:00:00"}}, kConv)});
    refuse(QStringLiteral("mine"), FakeResponse::json(Json{{"ok", false}, {"error", "forbidden"}}, 403));
    // What a view listening to the list reads of the report at every change.
    QList<Message> before = list->value();
    std::vector<std::pair<Kind, bool>> reports;
    const auto sub = list->listen([&](const QList<Message> &now) {
        const MessageListChange *change = engine().messageChange(kConv);
        reports.emplace_back(change ? change->kind : Kind::Other, change && change->describes(before, now));
        before = now;
    });
    engine().sendText(kConv, QStringLiteral("mine"));
    driveUntil([&] { return states() == QStringList{"hi=sent", "mine=failed"}; });
    settleSends();
    ASSERT_GE(reports.size(), 2u);
    EXPECT_EQ(reports.front(), std::pair(Kind::Appended, true));
    EXPECT_EQ(reports.back(), std::pair(Kind::Replaced, true));
}

// A reply from a notification that the server stored but answered too late
// goes on through the outbox under the same client id: one message.
TEST_P(OutboxTest, ANotificationReplyStoredButAnsweredLateIsOneMessage) {
    auto first = std::make_shared<bool>(true);
    chatServer.setFallback([this, first](const RecordedRequest &r) {
        FakeResponse answer = sends.answer(r).value_or(FakeResponse::json(Json{{"ok", true}}));
        if (delayed()) answer.delay = kServerDelay;
        if (*first && r.queryValue(QStringLiteral("action")) == QLatin1String("send_message")) {
            *first = false;
            answer.delay = 20s;  // stored at once, answered after the 12 s receive limit
        }
        return answer;
    });
    const std::uint64_t sentBefore = platform::HttpClient::requestsSent();
    const auto askedBefore = chatServer.requests().size();
    auto acting = testing_support::start(handleNotificationAction(
        {QStringLiteral("reply"), QStringLiteral("on my way"), QStringLiteral("{\"conversation_id\": %1}").arg(kConv)}));
    driveUntil([&] { return !sendRequests().isEmpty(); });
    // The server holds the request before the client hears it went out, and
    // the receive limit counts from then: the clock moves only once it does.
    ASSERT_TRUE(testing_support::pumpUntil([&] {
        return platform::HttpClient::requestsSent() - sentBefore >= chatServer.requests().size() - askedBefore;
    }));
    advance(13s);
    driveUntil([&] { return acting.done(); });
    settleSends();

    const auto requests = sendRequests();
    ASSERT_EQ(requests.size(), 2) << joined(transcript());
    EXPECT_EQ(FakeChatSends::field(requests[1], QStringLiteral("client_msg_id")),
              FakeChatSends::field(requests[0], QStringLiteral("client_msg_id")));
    EXPECT_EQ(sends.stored().size(), 1u);
    EXPECT_EQ(states(), QStringList{QStringLiteral("on my way=sent")});
}

// A sync's window asked for before a send may answer after the send's own
// answer listed the server copy: the window must not take the message away,
// nor keep one it no longer holds (470, deleted on the server). The other
// order, the window first, leaves the message pending until its answer.
TEST_P(OutboxTest, AWindowAskedForBeforeASendKeepsTheSentMessage) {
    struct Case {
        const char *name;
        std::chrono::milliseconds windowAnswersAt, sendAnswersAt;  // after both requests went out
    };
    const Case cases[] = {
        {"the window answers after the send", 5s, 1s},
        {"the window answers before the send", 1s, 5s},
    };
    const auto windowMsg = [](qint64 id) {
        return Json{{"id", id}, {"body", "w"}, {"sender_id", 9},
                    {"created_at", QStringLiteral("2026-01-01 08:%1:00").arg(id - 440, 2, 10, QLatin1Char('0')).toStdString()}};
    };
    QList<Message> listed;
    Json window = Json::array();
    for (qint64 id = 460; id <= 499; ++id) {
        listed << Message::fromJson(windowMsg(id), kConv);
        if (id != 470) window.push_back(windowMsg(id));
    }
    const auto count = [this](const char *action) {
        const auto &all = chatServer.requests();
        return std::count_if(all.begin(), all.end(), [action](const RecordedRequest &r) {
            return r.queryValue(QStringLiteral("action")) == QLatin1String(action);
        });
    };
    const auto mineListed = [this] {
        for (const Message &m : shown())
            if (m.body == QLatin1String("mine")) return m.id;
        return qint64(0);
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        chatServer.clearRequests();
        sends.setNextId(500);
        // Answers are made as requests arrive: the window is the server's before the send.
        chatServer.setFallback([&](const RecordedRequest &r) {
            const QString action = r.queryValue(QStringLiteral("action"));
            std::optional<FakeResponse> answer = sends.answer(r);
            if (answer) answer->delay = c.sendAnswersAt;
            else if (action == QLatin1String("open_conversation"))
                answer = FakeResponse::json(Json{{"ok", true}, {"messages", window}}), answer->delay = c.windowAnswersAt;
            else
                answer = FakeResponse::json(Json{{"ok", true}});
            return *answer;
        });
        settle(LocalDb::I().replaceMessages(kConv, {}));
        engine().messagesFor(kConv)->force(listed);

        auto sync = testing_support::start(engine().seams.syncConversation(kConv, false));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return count("open_conversation") == 1; }));
        engine().sendText(kConv, QStringLiteral("mine"));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return count("send_message") == 1; }));
        const std::function<bool()> windowApplied = [&] { return count("message_marks") == 1; };
        const std::function<bool()> sendApplied = [&] { return mineListed() > 0; };
        const bool windowFirst = c.windowAnswersAt < c.sendAnswersAt;
        advance(std::min(c.windowAnswersAt, c.sendAnswersAt));
        ASSERT_TRUE(testing_support::pumpUntil(windowFirst ? windowApplied : sendApplied));
        advance(std::max(c.windowAnswersAt, c.sendAnswersAt) - std::min(c.windowAnswersAt, c.sendAnswersAt));
        ASSERT_TRUE(testing_support::pumpUntil(windowFirst ? sendApplied : windowApplied));
        driveUntil([&] { return sync.done() && !engine().syncRunning(kConv) && engine().sendingIdle(); });

        const qint64 mine = mineListed();
        EXPECT_EQ(mine, 500);
        QList<qint64> ids;
        for (const Message &m : shown()) ids << m.id;
        EXPECT_FALSE(ids.contains(470));
        EXPECT_EQ(ids.size(), 40);
        advance(ChatController::kMessagesPersistDelay);
        ASSERT_TRUE(testing_support::pumpUntil([&] { return !engine().persistTimers.at(kConv)->isActive(); }));
        QList<qint64> stored;
        for (const Message &m : settle(LocalDb::I().messages(kConv))) stored << m.id;
        EXPECT_TRUE(stored.contains(mine)) << "stored: " << stored.size();
        EXPECT_FALSE(stored.contains(470));
    }
}

INSTANTIATE_TEST_SUITE_P(ImmediateAndDelayed, OutboxTest, ::testing::Bool());

} // namespace
} // namespace zelto::test
