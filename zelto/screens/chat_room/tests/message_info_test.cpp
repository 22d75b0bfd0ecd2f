/*
 * Exercises the read-receipt details of a chat message from raw JSON up to the visible sheet.
 * Plain tests feed replies to MessageInfoData::parse, file names to friendlyAttachmentName,
 * exceptions to messageInfoErrorText and times to messageInfoStamp. The fixture tests then put
 * these parts together: a sheet sends its request when it is built, the fake chat server answers
 * from a script, and the test pumps events until the phase changes before it reads labels by
 * object name. The app language and the installed clock are process-wide, so tests set them before
 * comparing texts, and the script must be filled before a sheet is created.
 */
#include "zelto/core/tests/api_fixture.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/screens/chat_room/message_info.h"

#include "testing/scoped_tz.h"

#include <QLabel>
#include <deque>
#include <QPushButton>

namespace zelto::test {
namespace {

// Keys in `extra` replace the defaults. Tests that pass nothing rely on sender 7 "Aiko", is_mine
// true and the 09:00 time as the values that parsing falls back to.
Message infoMessage(Json extra = Json::object()) {
    Json m{{"id", 40}, {"conversation_id", 3}, {"sender_id", 7}, {"sender_name", "Aiko"}, {"is_mine", true},
           {"body", "Quote sent"}, {"created_at", "2026-03-10 09:00:00"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
    return Message::fromJson(m);
}

// Keeps the order of the readers, so one comparison checks both who is listed and how they are
// sorted.
QStringList readerNames(const QList<MessageReader> &readers) {
    QStringList out;
    for (const MessageReader &r : readers) out << r.name;
    return out;
}

// Each row gives a reply together with what the caller believes about the conversation, and the
// full result expected from the two.
TEST(MessageInfoData, ParsesDirectGroupEmptyAndWrongShapes) {
    // The three readers carry their time as text, as epoch seconds and not at all, so sorting has
    // to compare unlike forms. 1773100000 is 23:46:40 UTC on 9 March, or 08:46:40 in Japan, which
    // puts B before A's 10:00 and therefore after A in a newest-first list.
    const Json three = Json::array({Json{{"user_id", 1}, {"name", "A"}, {"read_at", "2026-03-10 10:00:00"}},
                                    Json{{"user_id", 2}, {"name", "B"}, {"read_at", 1773100000}},
                                    Json{{"user_id", 3}, {"name", "C"}}});
    // D has the latest time but is appended last, so finding D first proves sorting. The fourth
    // reader also crosses the limit of three at which a reply without type or flag counts as a
    // group.
    Json four = three;
    four.push_back(Json{{"user_id", 4}, {"name", "D"}, {"read_at", "2026-03-10 11:00:00"}});
    struct Case {
        const char *what;
        Json reply;
        // No value means the caller does not know the kind of conversation, so parse must decide
        // from the reply alone.
        std::optional<bool> group;
        QStringList readBy;
        QStringList unread;
        bool unreadListed, isGroup, viewerIsSender;
        qint64 total, senderId;
    };
    // In the second row the readers come under "reads" instead of "read_by", and the stray 5 in
    // "unread" is dropped: 3 readers plus Z make a total of 4. Where no unread list came, the
    // total stays 0 even with readers present. In the third row sender 2 replaces the message's 7,
    // so B disappears from the readers. Values of the wrong type count as absent and do not throw.
    const Case cases[] = {
        {"direct: a peer and one reader", Json{{"conversation_type", "direct"}, {"read_by", Json::array({three[0]})}, {"peer", {{"user_id", 1}}}},
         true, {"A"}, {}, false, false, true, 0, 7},
        {"the type decides over the caller", Json{{"conversation_type", "group"}, {"reads", three}, {"unread", Json::array({Json{{"user_id", 9}, {"name", "Z"}}, 5})}},
         false, {"A", "B", "C"}, {"Z"}, true, true, true, 4, 7},
        {"the sender is left out, newest first, no time last", Json{{"read_by", four}, {"sender", {{"user_id", 2}, {"name", "Bee"}}}},
         true, {"D", "A", "C"}, {}, false, true, true, 0, 2},
        {"no type nor flag: more than 3 readers is a group", Json{{"read_by", four}}, std::nullopt, {"D", "A", "B", "C"}, {}, false, true, true, 0, 7},
        {"no type nor flag: 3 readers is one-to-one", Json{{"read_by", three}}, std::nullopt, {"A", "B", "C"}, {}, false, false, true, 0, 7},
        {"empty answer", Json::object(), std::nullopt, {}, {}, false, false, true, 0, 7},
        {"wrong types", Json{{"read_by", "x"}, {"reads", 3}, {"unread", Json::object()}, {"sender", "me"}, {"peer", 1}, {"viewer_is_sender", "yes"},
                             {"conversation_type", 5}},
         std::nullopt, {}, {}, false, false, true, 0, 7},
        {"the viewer flag of the answer", Json{{"viewer_is_sender", false}, {"unread", Json::array()}}, true, {}, {}, true, true, false, 0, 7},
    };
    for (const Case &c : cases) {
        // The message is always one of the viewer's own from sender 7, so viewerIsSender true and
        // senderId 7 are the fallbacks in rows whose reply gives neither.
        const MessageInfoData d = MessageInfoData::parse(c.reply, infoMessage(), c.group);
        EXPECT_EQ(readerNames(d.readBy), c.readBy) << c.what;
        EXPECT_EQ(readerNames(d.unread), c.unread) << c.what;
        EXPECT_EQ(d.unreadListed, c.unreadListed) << c.what;
        EXPECT_EQ(d.isGroup, c.isGroup) << c.what;
        EXPECT_EQ(d.viewerIsSender, c.viewerIsSender) << c.what;
        EXPECT_EQ(d.recipientTotal, c.total) << c.what;
        EXPECT_EQ(d.senderId, c.senderId) << c.what;
    }
    // A zero id and blank texts are present but hold nothing usable, so they must not overwrite
    // what the message already knows.
    const MessageInfoData d = MessageInfoData::parse(Json{{"sender", {{"user_id", 0}, {"name", ""}}}, {"sent_at", ""}, {"peer", {{"user_id", 3}, {"name", "P"}}}},
                                                     infoMessage(), true);
    EXPECT_EQ(d.senderName, QStringLiteral("Aiko")) << "the message's own fields where the answer is silent";
    EXPECT_EQ(d.sentAt, QStringLiteral("2026-03-10 09:00:00"));
    // Stops the test here if there is no peer, because the next line dereferences it.
    ASSERT_TRUE(d.peer);
    EXPECT_EQ(d.peer->name, QStringLiteral("P"));
}

TEST(MessageInfoTexts, FriendlyNamesAndErrorTexts) {
    // An empty `shown` means that no name is worth displaying. Camera names, UUIDs, long digit
    // runs and long hex strings give that result, while a name a person could have typed is kept
    // whole.
    const struct {
        const char *name;
        const char *kind;
        const char *shown;
    } files[] = {
        {"IMG_20240101_123456.jpg", "file", ""},
        {"2f1c7b9e-1a2b-4c3d-9e8f-0a1b2c3d4e5f.pdf", "file", ""},
        {"Quote May.pdf", "file", "Quote May.pdf"},
        {"scaled_99.pdf", "file", ""},
        {"1700000000123.docx", "file", ""},
        {"0123456789abcdef01234567.bin", "file", ""},
        {"Screenshot-2024.pdf", "file", "Screenshot-2024.pdf"},  // four digits are not a camera's name
        {"photo.jpg", "image", ""},
        {"Report.png", "file", ""},  // a picture by its extension shows no name line
        {"  ", "file", ""},
    };
    for (const auto &f : files) {
        const Message m = infoMessage(Json{{"attachment_url", "/f/x"}, {"attachment_name", f.name}, {"attachment_kind", f.kind}});
        EXPECT_EQ(friendlyAttachmentName(m), QString::fromUtf8(f.shown)) << f.name;
    }
    // The error texts are translated, so the language has to be fixed before they are compared.
    AppLang::code().set(QStringLiteral("en"));
    // Taking the argument by `auto` keeps its exact type, so make_exception_ptr stores an
    // ApiException or a runtime_error as such and the function under test can tell them apart.
    const auto text = [](auto e) { return messageInfoErrorText(std::make_exception_ptr(e)); };
    // The code in the body decides before the status does: two 403 replies give different texts
    // depending on "forbidden" or "guest_forbidden". The code may stand under "error" or, as in
    // the next check, under "reason".
    EXPECT_EQ(text(ApiException(403, QStringLiteral("x"), Json{{"error", "forbidden"}})),
              QStringLiteral("You are no longer in this conversation, so read receipts are hidden."));
    EXPECT_EQ(text(ApiException(422, QStringLiteral("x"), Json{{"reason", "invalid_message"}})),
              QStringLiteral("This message has not reached the server yet (sending or failed)."));
    EXPECT_EQ(text(ApiException(403, QStringLiteral("x"), Json{{"error", "guest_forbidden"}})),
              QStringLiteral("Guest accounts cannot see read receipts."));
    // Status 0 stands for a request that got no HTTP answer, so the connection text replaces the
    // low-level "refused".
    EXPECT_EQ(text(ApiException(0, QStringLiteral("refused"))), QStringLiteral("No connection to the server. Check your internet and try again."));
    EXPECT_EQ(text(ApiException(401, QStringLiteral("x"))), QStringLiteral("Your session expired. Please sign in again."));
    // A 404 without a known code has no text of its own, so the exception's message passes through
    // unchanged.
    EXPECT_EQ(text(ApiException(404, QStringLiteral("Not here"))), QStringLiteral("Not here"));
    // For a 5xx the exception's own message is hidden and the status is put into the text instead.
    EXPECT_EQ(text(ApiException(502, QStringLiteral("x"))), QStringLiteral("The server failed while loading read receipts (HTTP 502)."));
    // An exception that is not an ApiException shows its what() text.
    EXPECT_EQ(text(std::runtime_error("disk")), QStringLiteral("disk"));
    AppLang::code().set(QStringLiteral("pt"));
}

TEST(MessageInfoStamp, ReadsTodayYesterdayThisYearAndEarlierPerLanguage) {
    // The stamp shows local time, so without a fixed zone the expected hours would depend on the
    // machine.
    testing_support::ScopedTz tz("UTC");
    // Noon on 10 March 2026 is "now", which makes 9 March yesterday, 3 February this year and 24
    // December 2025 an earlier year, the one case that prints the year.
    framework::FakeClock clock(QDateTime(QDate(2026, 3, 10), QTime(12, 0), Qt::UTC));
    framework::Clock::install(&clock);
    // Builds epoch seconds from a UTC date and time. With the zone set to UTC, the hour passed in
    // is the hour expected in the stamp.
    const auto at = [](int y, int mo, int d, int h, int mi) { return Json(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::UTC).toSecsSinceEpoch()); };
    // The text value 18:30 is taken at UTC+9, so it becomes 09:30 UTC and still falls on today.
    // Text that is no date and a null value both give an empty stamp.
    const struct {
        const char *lang;
        Json value;
        const char *stamp;
    } cases[] = {
        {"en", at(2026, 3, 10, 9, 5), "Today · 09:05"},
        {"ja", at(2026, 3, 10, 9, 5), "今日 09:05"},
        {"pt", at(2026, 3, 10, 9, 5), "Hoje · 09:05"},
        {"en", at(2026, 3, 9, 20, 30), "Yesterday · 20:30"},
        {"ja", at(2026, 3, 9, 20, 30), "昨日 20:30"},
        {"en", at(2026, 2, 3, 8, 0), "Feb 3 · 08:00"},
        {"ja", at(2026, 2, 3, 8, 0), "2月3日 08:00"},
        {"pt", at(2026, 2, 3, 8, 0), "3 fev · 08:00"},
        {"en", at(2025, 12, 24, 8, 0), "Dec 24, 2025 · 08:00"},
        {"ja", at(2025, 12, 24, 8, 0), "2025年12月24日 08:00"},
        {"pt", at(2025, 12, 24, 8, 0), "24 dez 2025 · 08:00"},
        {"en", Json("2026-03-10 18:30:00"), "Today · 09:30"},  // a zone-less server time is Japan time
        {"en", Json("soon"), ""},
        {"en", Json(), ""},
    };
    const QString saved = AppLang::current();
    for (const auto &c : cases) {
        AppLang::code().set(QLatin1String(c.lang));
        EXPECT_EQ(messageInfoStamp(c.value), QString::fromUtf8(c.stamp)) << c.lang << " " << c.value.dump();
    }
    // Spanish is checked loosely: the month must appear as lower-case "feb" and the time must come
    // last, but the order of day and month is left open.
    AppLang::code().set(QStringLiteral("es"));
    EXPECT_TRUE(messageInfoStamp(at(2026, 2, 3, 8, 0)).endsWith(QStringLiteral(" · 08:00")));
    EXPECT_TRUE(messageInfoStamp(at(2026, 2, 3, 8, 0)).contains(QStringLiteral("feb")));
    AppLang::code().set(saved);
    // The clock is a local object installed by pointer, so it has to be taken out before the test
    // returns and destroys it.
    framework::Clock::install(nullptr);
}

// The sheet offscreen against the fake chat server.
class MessageInfoSheetTest : public ApiFixture {
protected:
    // The base fixture is set up before signing in, and TearDown goes the other way: the language
    // is put back first, then the base is taken down.
    void SetUp() override {
        ApiFixture::SetUp();
        signIn();
        saved_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        AppLang::code().set(saved_);
        ApiFixture::TearDown();
    }
    // The chat server answers from `script`, one answer per request; the last repeats.
    void serve() {
        // The script is read when a request arrives, not when serve() is called, so a test may
        // refill or replace it later. It must hold at least one answer by then, because front() on
        // an empty deque is undefined.
        chatServer.setFallback([this](const RecordedRequest &) {
            FakeResponse next = script.front();
            if (script.size() > 1) script.pop_front();
            return next;
        });
    }
    std::deque<FakeResponse> script;
    // `ms` holds the answer back on the server. Tests that use it step through the wait with
    // advance().
    static FakeResponse reads(Json body, int ms = 0) {
        FakeResponse r = FakeResponse::json(std::move(body));
        r.delay = std::chrono::milliseconds(ms);
        return r;
    }
    // Read and unread rows share this object name, so the list holds both groups in the order of
    // the child widgets.
    static QStringList rowNames(QWidget *sheet) {
        QStringList out;
        for (auto *l : sheet->findChildren<QLabel *>(QStringLiteral("message-info-reader-name"))) out << l->text();
        return out;
    }
    QString saved_;
};

TEST_F(MessageInfoSheetTest, GroupRowsInOrderThenTheErrorLineAndTryAgain) {
    // The readers arrive oldest first, so seeing "New" above "Old" shows that the sheet sorts them
    // itself.
    const Json group{{"ok", true},
                     {"conversation_type", "group"},
                     {"read_by", Json::array({Json{{"user_id", 2}, {"name", "Old"}, {"read_at", "2026-03-10 08:00:00"}},
                                              Json{{"user_id", 3}, {"name", "New"}, {"read_at", "2026-03-10 09:00:00"}}})},
                     {"unread", Json::array({Json{{"user_id", 4}, {"name", "Later"}}})}};
    script.push_back(reads(group));
    script.push_back(FakeResponse::json(Json{{"error", "boom"}}, 404));
    serve();
    MessageInfoSheet sheet(infoMessage(), true);
    sheet.resize(460, 600);
    sheet.show();
    // Checked before any events are pumped, while the answer cannot have been handled yet.
    EXPECT_EQ(sheet.phase(), MessageInfoSheet::Phase::loading);
    EXPECT_TRUE(sheet.findChild<QWidget *>(QStringLiteral("message-info-spinner")));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sheet.phase() == MessageInfoSheet::Phase::loaded; }));
    EXPECT_EQ(rowNames(&sheet), (QStringList{"New", "Old", "Later"}));
    // Two readers and one unread person make three recipients, hence "2/3". With one person still
    // unread, the note that everyone has read it must be missing.
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("message-info-count"))->text(), QStringLiteral("2/3 read"));
    EXPECT_FALSE(sheet.findChild<QWidget *>(QStringLiteral("message-info-everyone")));
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("message-info-sender"))->text(), QStringLiteral("You · Aiko"));
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("message-info-text"))->text(), QStringLiteral("Quote sent"));
    ASSERT_EQ(chatServer.requests().size(), 1u);
    EXPECT_EQ(chatServer.requests()[0].formValue(QStringLiteral("message_id")), QStringLiteral("40"));

    // A failure shows its line; "Try again" asks once more.
    chatServer.clearRequests();
    // Takes the second scripted answer. Its 404 carries no known code, so the server's own "boom"
    // becomes the error line.
    sheet.reload();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sheet.phase() == MessageInfoSheet::Phase::failed; }));
    auto *line = sheet.findChild<QLabel *>(QStringLiteral("message-info-error-text"));
    ASSERT_TRUE(line);
    EXPECT_EQ(line->text(), QStringLiteral("boom"));
    EXPECT_TRUE(sheet.findChild<QWidget *>(QStringLiteral("message-info-preview"))) << "the preview stays";
    // The rows of the earlier success must not remain beside the error.
    EXPECT_TRUE(rowNames(&sheet).isEmpty());
}

TEST_F(MessageInfoSheetTest, ServerErrorsNoServerIdAndTheDirectReceipt) {
    // the failure first, then the answer "Try again" gets
    script.push_back(FakeResponse::json(Json{{"error", "boom"}}, 503));
    script.push_back(reads(Json{{"ok", true}, {"conversation_type", "direct"}, {"read_by", Json::array()}, {"peer", {{"user_id", 2}, {"name", "Bo"}}}}));
    serve();
    MessageInfoSheet sheet(infoMessage(), false);
    sheet.show();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sheet.phase() == MessageInfoSheet::Phase::failed; }));
    // The same "boom" is not shown here, because a 503 gets the general server text with its
    // status.
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("message-info-error-text"))->text(),
              QStringLiteral("The server failed while loading read receipts (HTTP 503)."));
    sheet.findChild<QPushButton *>(QStringLiteral("message-info-retry"))->click();
    // The click itself must switch the phase, before any answer is pumped in.
    EXPECT_EQ(sheet.phase(), MessageInfoSheet::Phase::loading);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sheet.phase() == MessageInfoSheet::Phase::loaded; }));
    // An empty reader list in a direct conversation means delivered but unread.
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("message-info-direct-title"))->text(), QStringLiteral("Delivered"));
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("message-info-direct-line"))->text(), QStringLiteral("Not read yet"));

    // A message the server does not have yet never reaches it.
    chatServer.clearRequests();
    MessageInfoSheet pending(infoMessage(Json{{"id", 0}, {"client_msg_id", "c1"}}), false);
    // The script still holds a good answer, so a request would have ended in the loaded phase.
    // Reaching failed shows that the sheet refused id 0 by itself.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return pending.phase() == MessageInfoSheet::Phase::failed; }));
    EXPECT_EQ(pending.findChild<QLabel *>(QStringLiteral("message-info-error-text"))->text(),
              QStringLiteral("This message has not reached the server yet (sending or failed)."));
    EXPECT_TRUE(chatServer.requests().empty());

    // Another person's one-to-one message: the preview alone.
    script = {reads(Json{{"ok", true}, {"conversation_type", "direct"}})};
    // The reply has no viewer flag, so is_mine false decides that the viewer is not the sender and
    // no receipt section is built.
    MessageInfoSheet theirs(infoMessage(Json{{"is_mine", false}}), false);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return theirs.phase() == MessageInfoSheet::Phase::loaded; }));
    EXPECT_FALSE(theirs.findChild<QWidget *>(QStringLiteral("message-info-direct")));
    EXPECT_FALSE(theirs.findChild<QWidget *>(QStringLiteral("message-info-group")));
}

TEST_F(MessageInfoSheetTest, ALateAnswerChangesNothing) {
    // The first answer comes after the second; only the newest request counts.
    const Json first{{"ok", true}, {"conversation_type", "group"}, {"read_by", Json::array({Json{{"user_id", 2}, {"name", "First"}}})}};
    const Json second{{"ok", true}, {"conversation_type", "group"}, {"read_by", Json::array({Json{{"user_id", 3}, {"name", "Second"}}})}};
    // Delays of 500 and 100 ms make the older request finish last. The third answer is for the
    // sheet that gets destroyed.
    script.push_back(reads(first, 500));
    script.push_back(reads(second, 100));
    script.push_back(reads(first, 300));
    serve();
    auto sheet = std::make_unique<MessageInfoSheet>(infoMessage(), true);
    // The first request must have arrived before the reload, or the two could take each other's
    // scripted answers.
    ASSERT_TRUE(chatServer.waitForRequests(1));
    sheet->reload();
    ASSERT_TRUE(chatServer.waitForRequests(2));
    // At 100 ms the second answer is due, while the first still has 400 ms to go.
    advance(std::chrono::milliseconds(100));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return sheet->phase() == MessageInfoSheet::Phase::loaded; }));
    EXPECT_EQ(rowNames(sheet.get()), QStringList{"Second"});
    advance(std::chrono::milliseconds(400));
    // The condition is never true, so this pumps events for the full 100 ms and gives the late
    // answer its chance to do harm before the rows are read again.
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
    EXPECT_EQ(rowNames(sheet.get()), QStringList{"Second"});

    // A sheet closed while its request runs: the answer is dropped.
    sheet->reload();
    ASSERT_TRUE(chatServer.waitForRequests(3));
    sheet.reset();
    // The answer falls due with the sheet already gone. Nothing is asserted afterwards: the test
    // passes if handling it touches no destroyed widget.
    advance(std::chrono::milliseconds(300));
    testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(100));
}

} // namespace
} // namespace zelto::test
