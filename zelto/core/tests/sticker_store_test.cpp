// The personal sticker store: list, cache, optimistic changes and their
// exact restore, background removal and the error codes.

#include "zelto/core/tests/personal_stores_fixture.h"

#include "testing/file_modes.h"

namespace zelto::test {
namespace {

using std::chrono::milliseconds;

// Builds a sticker as the server lists it. By default it has a picture address and no preview;
// passing both as empty gives an entry with nothing to show, which the list must drop.
Json stickerOf(const char *id, const char *url = "u.png", const char *preview = "") {
    return Json{{"id", id}, {"kind", "sticker"}, {"alt", ""}, {"url", url}, {"preview_url", preview}};
}

// Keeps the order of the store's list, so comparing with an expected list checks positions as well
// as membership.
QStringList stickerIds() {
    QStringList ids;
    for (const MediaItem &m : MyStickersStore::I().items.value()) ids << m.id;
    return ids;
}

QString stickerCode(std::exception_ptr e) {
    if (!e) return QStringLiteral("<none>");
    return MyStickerError::fromApi(e).code;
}

// Starts with the PNG signature and goes on with filler. It is no decodable picture, so the tests
// that expect it to be accepted rely on the store looking at the signature only.
const QByteArray kPng = QByteArray("\x89PNG\r\n\x1a\n", 8) + "rest";

class StickerStoreTest : public PersonalStoresFixture {
protected:
    MyStickersStore &store = MyStickersStore::I();
    // Loads the store from one scripted reply and waits for the end. Keys in `extra` are written
    // last, so they add to the default body or replace a part of it, for instance "limits" or
    // "remove_bg".
    void list(Json items, Json extra = Json::object()) {
        Json body{{"items", std::move(items)}, {"remove_bg", true}};
        for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
        script("my_stickers_list", {ok(body)});
        settle(store.load());
    }
};

TEST_F(StickerStoreTest, ConcurrentLoadsShareOneRequestAndTheListIsFiltered) {
    // Of five entries two survive: "mine:1", and " mine:2 ", whose id is trimmed and whose preview
    // stands in for the missing url. The entry without an id, the one without any picture address
    // and the plain string are dropped.
    const Json items = Json::array({stickerOf("mine:1"), stickerOf(" mine:2 ", "", "p.png"), stickerOf("", "x.png"),
                                    stickerOf("mine:3", "", ""), Json("junk")});
    // The 500 ms delay holds the answer back until all ten loads have started. "remove_bg" comes
    // as the text "1", which must count as true.
    script("my_stickers_list", {ok(Json{{"items", items}, {"remove_bg", "1"}}, milliseconds(500))});
    std::vector<testing_support::Running<void>> loads;
    for (int i = 0; i < 10; ++i) loads.push_back(testing_support::start(store.load()));
    ASSERT_TRUE(waitFor("my_stickers_list", 1));
    EXPECT_TRUE(store.loading.value());
    advance(milliseconds(500));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return std::all_of(loads.begin(), loads.end(), [](auto &l) { return l.done(); }); }));
    EXPECT_EQ(requestsOf("my_stickers_list").size(), 1u);
    EXPECT_EQ(requestsOf("my_stickers_list").front().formValue(QStringLiteral("ui_lang")), QStringLiteral("pt"));
    EXPECT_EQ(stickerIds(), (QStringList{QStringLiteral("mine:1"), QStringLiteral("mine:2")}));
    EXPECT_TRUE(store.loaded);
    EXPECT_FALSE(store.loading.value());
    EXPECT_TRUE(store.removeBgAvailable.value());
    // Mode 600 lets only the owning account read and write the cached list.
    EXPECT_EQ(testing_support::modeOf(store.cachePath(7)), "600");
    script("my_stickers_list", {ok(Json{{"items", items}})});
    settle(store.load());
    EXPECT_EQ(requestsOf("my_stickers_list").size(), 2u) << "no freshness window once a load ended";
}

TEST_F(StickerStoreTest, LimitsKeepZeroAndFallBackOnNonsense) {
    struct Case {
        Json limits;
        MyStickerLimits expected;
    };
    // The expected values stand in the order file bytes, count, total bytes, used bytes. Text that
    // is no number, a negative or a fraction falls back to the default: 1.5 for the file size
    // gives 307200. Zero is a real value and is kept, and numbers sent as text are read, so " 3 "
    // gives 3.
    const Case cases[] = {
        {Json{{"max_count", "lots"}, {"max_file_bytes", -5}, {"used_bytes", -1}}, MyStickerLimits{}},
        {Json{{"max_count", 0}, {"max_total_bytes", "0"}, {"used_bytes", "2048"}}, MyStickerLimits{307200, 0, 0, 2048}},
        {Json{{"max_count", " 3 "}, {"max_file_bytes", 1.5}}, MyStickerLimits{307200, 3, 31457280, 0}},
    };
    for (const Case &c : cases) EXPECT_EQ(MyStickerLimits::fromJson(c.limits), c.expected) << c.limits.dump();
    // A count limit of 0 means no limit, so one sticker is not at it. With a limit of 1 the same
    // single sticker is.
    list(Json::array({stickerOf("mine:1")}), Json{{"limits", {{"max_count", 0}}}});
    EXPECT_FALSE(store.atCountLimit());
    list(Json::array({stickerOf("mine:1")}), Json{{"limits", {{"max_count", 1}}}});
    EXPECT_TRUE(store.atCountLimit());
    // settle() rethrows the failure of the call it waits for, which is how the refusal made before
    // sending becomes visible here.
    EXPECT_THROW(settle(store.create(kPng, QString())), MyStickerError);
    EXPECT_TRUE(requestsOf("my_sticker_create").empty()) << "nothing is sent at the count limit";
}

TEST_F(StickerStoreTest, CreateUploadsTwoNamedPartsAndPutsTheStickerFirst) {
    list(Json::array({stickerOf("mine:1")}));
    script("my_sticker_create", {ok(Json{{"item", stickerOf("mine:9")}, {"limits", {{"used_bytes", 900}}}})});
    // This emoji is one code point but two UTF-16 units, so 100 of them are 200 units. Cutting to
    // 80 code points leaves 160 units; cutting to 80 units would leave only 40 emoji.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    const MediaItem item = settle(store.create(kPng, emoji.repeated(100)));
    EXPECT_EQ(item.id, QStringLiteral("mine:9"));
    EXPECT_EQ(stickerIds(), (QStringList{QStringLiteral("mine:9"), QStringLiteral("mine:1")}));
    // The create reply carries limits of its own, and the store takes the used bytes from there
    // without another list request.
    EXPECT_EQ(store.usedBytes(), 900);
    const RecordedRequest r = requestsOf("my_sticker_create").front();
    ASSERT_EQ(r.parts.size(), 4u);
    EXPECT_EQ(r.parts[0].name, QStringLiteral("file"));
    EXPECT_EQ(r.parts[0].fileName, QStringLiteral("sticker.png"));
    EXPECT_EQ(r.parts[0].contentType, QStringLiteral("image/png"));
    EXPECT_EQ(r.parts[0].bytes, kPng);
    EXPECT_EQ(QString::fromUtf8(r.parts[1].bytes), emoji.repeated(80)) << "80 code points, not 80 units";
    EXPECT_EQ(r.parts[2].bytes, "editor");
    EXPECT_EQ(r.parts[3].bytes, "pt");

    // A reply without a usable item is a failure and changes nothing.
    script("my_sticker_create", {ok(Json{{"item", "not a map"}})});
    // Started instead of settled, because settle() would rethrow and the test wants to read the
    // code of the error.
    auto failing = testing_support::start(store.create(kPng, QString()));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return failing.done(); }));
    EXPECT_EQ(stickerCode(failing.error()), QStringLiteral("failed"));
    EXPECT_EQ(stickerIds().size(), 2);
}

TEST_F(StickerStoreTest, FailedDeletePutsTheStickerBackWhereItWas) {
    list(Json::array({stickerOf("mine:1"), stickerOf("mine:2"), stickerOf("mine:3")}));
    // The refusal is held for 300 ms so that the test can look at the list while the delete is
    // still undecided.
    FakeResponse slow = refuse("failed", 500);
    slow.delay = milliseconds(300);
    script("my_sticker_delete", {slow});
    MediaItem second = store.items.value()[1];
    auto del = testing_support::start(store.deleteSticker(second));
    EXPECT_EQ(stickerIds(), (QStringList{QStringLiteral("mine:1"), QStringLiteral("mine:3")})) << "gone at once";
    ASSERT_TRUE(waitFor("my_sticker_delete", 1));
    EXPECT_EQ(requestsOf("my_sticker_delete").front().formValue(QStringLiteral("id")), QStringLiteral("mine:2"));
    advance(milliseconds(300));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return del.done(); }));
    EXPECT_EQ(stickerCode(del.error()), QStringLiteral("failed"));
    EXPECT_EQ(stickerIds(), (QStringList{QStringLiteral("mine:1"), QStringLiteral("mine:2"), QStringLiteral("mine:3")}));

    // The list got shorter meanwhile: the sticker goes back at the end.
    script("my_sticker_delete", {slow});
    // Removes "mine:3" from index 2. While its refusal is on the way "mine:1" is deleted too,
    // which leaves one sticker, so index 2 no longer exists and the sticker is put back at the
    // end: "mine:2", "mine:3".
    auto del3 = testing_support::start(store.deleteSticker(store.items.value()[2]));
    // The count is 2 because the delete above is still in the record. Waiting here ties the slow
    // refusal to "mine:3" before another answer is scripted for "mine:1".
    ASSERT_TRUE(waitFor("my_sticker_delete", 2));
    script("my_sticker_delete", {ok()});
    settle(store.deleteSticker(store.items.value()[0]));
    advance(milliseconds(300));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return del3.done(); }));
    EXPECT_EQ(stickerIds(), (QStringList{QStringLiteral("mine:2"), QStringLiteral("mine:3")}));
}

TEST_F(StickerStoreTest, ReorderChecksTheOrderAndRestoresExactlyOnFailure) {
    list(Json::array({stickerOf("mine:1"), stickerOf("mine:2"), stickerOf("mine:3")}));
    // A copy of the order before any change, used to build the new orders and to name stickers
    // after the store's list has moved on.
    const QList<MediaItem> b = store.items.value();
    const MediaItem foreign = MediaItem::fromJson(stickerOf("mine:8"), QStringLiteral("sticker"));
    // A valid order holds each listed sticker exactly once. The three bad ones repeat a sticker,
    // contain one that is not in the list, and leave one out; each must fail before a request is
    // made.
    for (const QList<MediaItem> &bad : {QList<MediaItem>{b[0], b[0], b[1]}, QList<MediaItem>{b[0], b[1], foreign},
                                        QList<MediaItem>{b[0], b[1]}}) {
        auto r = testing_support::start(store.reorder(bad));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return r.done(); }));
        EXPECT_EQ(stickerCode(r.error()), QStringLiteral("failed"));
    }
    EXPECT_TRUE(requestsOf("my_sticker_reorder").empty());

    // Status 200 with "ok": false is a refusal too, so the HTTP status alone must not decide
    // whether the new order stands.
    FakeResponse slow = FakeResponse::json(Json{{"ok", false}}, 200);
    slow.delay = milliseconds(300);
    script("my_sticker_reorder", {slow});
    auto r = testing_support::start(store.reorder({b[2], b[0], b[1]}));
    EXPECT_EQ(stickerIds(), (QStringList{QStringLiteral("mine:3"), QStringLiteral("mine:1"), QStringLiteral("mine:2")}));
    ASSERT_TRUE(waitFor("my_sticker_reorder", 1));
    EXPECT_EQ(requestsOf("my_sticker_reorder").front().formValue(QStringLiteral("ids")), QStringLiteral(R"(["mine:3","mine:1","mine:2"])"));
    // Meanwhile a sticker is created and one deleted.
    script("my_sticker_save", {ok(Json{{"item", stickerOf("mine:4")}})});
    settle(store.saveFromMessage(11));
    script("my_sticker_delete", {ok()});
    settle(store.deleteSticker(b[1]));
    advance(milliseconds(300));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return r.done(); }));
    EXPECT_EQ(stickerCode(r.error()), QStringLiteral("failed"));
    // The restore brings back the old order, not the old list. From 1, 2, 3 the deleted "mine:2"
    // stays away, which leaves 1, 3, and "mine:4", unknown to the old order, follows at the end.
    EXPECT_EQ(stickerIds(), (QStringList{QStringLiteral("mine:1"), QStringLiteral("mine:3"), QStringLiteral("mine:4")}));
}

TEST_F(StickerStoreTest, AUserSwitchDropsWhatArrivesForTheEarlierUser) {
    script("my_stickers_list", {ok(Json{{"items", Json::array({stickerOf("mine:1")})}}, milliseconds(400))});
    auto loading = testing_support::start(store.load());
    ASSERT_TRUE(waitFor("my_stickers_list", 1));
    // Another user signs in while the list request of user 7 is still out. The loading flag must
    // fall at once, without waiting for that answer.
    signIn(QStringLiteral("tok-2"), 8);
    EXPECT_FALSE(store.loading.value());
    advance(milliseconds(400));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return loading.done(); }));
    EXPECT_TRUE(store.items.value().isEmpty());
    EXPECT_FALSE(store.loaded);
    // The late list is not written to the cache of user 7 either, although it was that user's own.
    EXPECT_EQ(fileOf(store, 7), "<missing>");

    FakeResponse slowSave = ok(Json{{"item", stickerOf("mine:5")}}, milliseconds(400));
    script("my_sticker_save", {slowSave});
    auto saving = testing_support::start(store.saveFromMessage(3));
    ASSERT_TRUE(waitFor("my_sticker_save", 1));
    signIn(QStringLiteral("tok-3"), 9);
    advance(milliseconds(400));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return saving.done(); }));
    // The server did save the sticker, but for user 8. The caller gets a failure, and the list now
    // shown for user 9 stays empty.
    EXPECT_EQ(stickerCode(saving.error()), QStringLiteral("failed"));
    EXPECT_TRUE(store.items.value().isEmpty());
}

// The same user signs out and in again while the list of the first sign-in is
// still under way: that list never lands, whether it arrives before or after
// the list of the new sign-in.
TEST_F(StickerStoreTest, AListOfAnEarlierSignInOfTheSameUserNeverLands) {
    struct Case {
        const char *name;
        milliseconds earlier, later;
    };
    const std::vector<Case> cases = {{"earlier list arrives last", milliseconds(400), milliseconds(100)},
                                     {"earlier list arrives first", milliseconds(100), milliseconds(400)}};
    for (const Case &c : cases) {
        // Each case begins with an empty store and no cache file. The recorded requests are not
        // reset, which is why the waits below count from `before`.
        store.resetForTesting();
        QFile::remove(store.cachePath(7));
        const std::size_t before = requestsOf("my_stickers_list").size();
        // The first answer goes to the first sign-in and the second to the new one. They differ in
        // "remove_bg" as well as in the id, so the flag also shows which reply was applied.
        script("my_stickers_list", {ok(Json{{"items", Json::array({stickerOf("mine:old")})}, {"remove_bg", false}}, c.earlier),
                                    ok(Json{{"items", Json::array({stickerOf("mine:new")})}, {"remove_bg", true}}, c.later)});
        auto first = testing_support::start(store.load());
        // The request has to be out before the logout; otherwise it would not belong to the first
        // sign-in.
        ASSERT_TRUE(waitFor("my_stickers_list", before + 1)) << c.name;
        settle(Session::I().logout());
        signIn(QStringLiteral("tok-2"), 7);
        auto second = testing_support::start(store.load());
        ASSERT_TRUE(waitFor("my_stickers_list", before + 2)) << c.name << ": the new sign-in asks anew";
        EXPECT_TRUE(store.loading.value()) << c.name;

        // The list that is due first arrives.
        const bool earlierFirst = c.earlier < c.later;
        advance(std::min(c.earlier, c.later));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return earlierFirst ? first.done() : second.done(); })) << c.name;
        EXPECT_EQ(store.loaded, !earlierFirst) << c.name << ": only the new sign-in's list counts";
        EXPECT_EQ(stickerIds(), earlierFirst ? QStringList() : QStringList{QStringLiteral("mine:new")}) << c.name;
        // When the old list arrives first, its end must not clear the loading flag, which by then
        // stands for the request of the new sign-in.
        EXPECT_EQ(store.loading.value(), earlierFirst) << c.name;
        // Moves on by the whole longer delay, 500 ms in all with the step above, so both answers
        // are due in either case.
        advance(std::max(c.earlier, c.later));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done() && second.done(); })) << c.name;
        EXPECT_TRUE(store.loaded) << c.name;
        EXPECT_FALSE(store.loading.value()) << c.name;
        EXPECT_EQ(stickerIds(), QStringList{QStringLiteral("mine:new")}) << c.name;
        EXPECT_TRUE(store.removeBgAvailable.value()) << c.name;
        EXPECT_TRUE(fileOf(store, 7).contains("mine:new")) << c.name;
        EXPECT_FALSE(fileOf(store, 7).contains("mine:old")) << c.name;
    }

    // The earlier list arrives before the new sign-in asked for one.
    store.resetForTesting();
    QFile::remove(store.cachePath(7));
    const std::size_t before = requestsOf("my_stickers_list").size();
    // Only one answer is scripted here, because the new sign-in does not load. User 7 is signed in
    // again when it arrives, so comparing user ids alone would let the old list in.
    script("my_stickers_list", {ok(Json{{"items", Json::array({stickerOf("mine:old")})}, {"remove_bg", false}}, milliseconds(100))});
    auto first = testing_support::start(store.load());
    ASSERT_TRUE(waitFor("my_stickers_list", before + 1));
    settle(Session::I().logout());
    signIn(QStringLiteral("tok-2"), 7);
    advance(milliseconds(100));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return first.done(); }));
    EXPECT_FALSE(store.loaded);
    EXPECT_TRUE(store.items.value().isEmpty());
    EXPECT_FALSE(store.removeBgAvailable.value());
    EXPECT_EQ(fileOf(store, 7), "<missing>");
}

TEST_F(StickerStoreTest, TheCacheIsReadOnceAndShowsOfflineWithoutBeingTouched) {
    list(Json::array({stickerOf("mine:1"), stickerOf("mine:2")}), Json{{"limits", {{"max_count", 50}}}});
    script("my_sticker_delete", {ok()});
    settle(store.deleteSticker(store.items.value()[1]));
    // Kept byte for byte, to show later that a failed load does not write the file.
    const QByteArray written = fileOf(store, 7);
    // Compared as parsed JSON, so key order and spacing do not matter. Only the count limit of 50
    // came from the server; the other limits are stored with their defaults.
    EXPECT_EQ(Json::parse(written.toStdString()),
              Json::parse(R"({"items":[{"id":"mine:1","kind":"sticker","alt":"","url":"u.png","preview_url":""}],
                  "limits":{"max_file_bytes":307200,"max_count":50,"max_total_bytes":31457280,"used_bytes":0},"remove_bg":true})"));

    // Quit and start again, offline.
    resetStores();
    script("my_stickers_list", {offline()});
    // A load that fails does not throw: settle() returns normally and the reason is left in
    // store.error.
    settle(store.load());
    EXPECT_EQ(stickerIds(), QStringList{QStringLiteral("mine:1")}) << "the deleted sticker does not come back";
    EXPECT_EQ(store.limits.maxCount, 50);
    ASSERT_TRUE(store.error.value());
    EXPECT_EQ(store.error.value()->code, QStringLiteral("network"));
    // A list taken from the cache is shown but does not count as loaded; that takes an answer from
    // the server.
    EXPECT_FALSE(store.loaded);
    EXPECT_EQ(fileOf(store, 7), written);

    // Read once per owner: a later load does not apply the file again.
    writeFile(store.cachePath(7), R"({"items":[{"id":"mine:7","url":"x"}]})");
    settle(store.load());
    EXPECT_EQ(stickerIds(), QStringList{QStringLiteral("mine:1")});

    // A corrupt file is ignored and rewritten from the next reply.
    resetStores();
    writeFile(store.cachePath(7), "{not json");
    list(Json::array({stickerOf("mine:3")}));
    EXPECT_EQ(stickerIds(), QStringList{QStringLiteral("mine:3")});
    // With exceptions turned off, unreadable text gives a discarded value that is no object, so a
    // file left corrupt fails this check instead of throwing.
    EXPECT_TRUE(Json::parse(fileOf(store, 7).toStdString(), nullptr, false).is_object());
}

TEST_F(StickerStoreTest, BackgroundRemovalAnswers) {
    struct Case {
        const char *name;
        FakeResponse answer;
        const char *code;
        bool availableAfter;
    };
    // An empty picture means nothing was found to cut out and has its own code, while data without
    // the PNG signature is a plain failure. A refusal by name leaves the feature available; only
    // the 404 for an unknown action switches it off.
    const Case cases[] = {
        {"cut-out", ok(Json{{"png_base64", kPng.toBase64().toStdString()}}), "<none>", true},
        {"empty", ok(Json{{"png_base64", ""}}), "remove_bg_nothing", true},
        {"not a picture", ok(Json{{"png_base64", QByteArray("GIF89a").toBase64().toStdString()}}), "failed", true},
        {"server refuses", refuse("remove_bg_unavailable"), "remove_bg_unavailable", true},
        {"no such action", FakeResponse::json(Json{{"error", "nope"}}, 404), "remove_bg_unavailable", false},
    };
    for (const Case &c : cases) {
        // Loading again with "remove_bg" true makes each row start with the feature available,
        // whatever the row before it left behind.
        list(Json::array({stickerOf("mine:1")}));
        ASSERT_TRUE(store.removeBgAvailable.value());
        script("sticker_remove_bg", {c.answer});
        auto r = testing_support::start(store.removeBackground(kPng));
        ASSERT_TRUE(testing_support::pumpUntil([&] { return r.done(); })) << c.name;
        EXPECT_EQ(stickerCode(r.error()), QLatin1String(c.code)) << c.name;
        if (!r.error()) {
            EXPECT_EQ(r.value(), kPng);
        }
        EXPECT_EQ(store.removeBgAvailable.value(), c.availableAfter) << c.name;
        // The requests of earlier rows stay in the record, so the newest one is at the back.
        const RecordedRequest sent = requestsOf("sticker_remove_bg").back();
        ASSERT_EQ(sent.parts.size(), 1u);
        EXPECT_EQ(sent.parts[0].fileName, QStringLiteral("source.png"));
        EXPECT_EQ(sent.parts[0].contentType, QStringLiteral("image/png"));
    }
}

TEST(MyStickerErrorTest, RepliesAndFailuresMapToTheStoreCodes) {
    struct BodyCase {
        const char *reply;
        const char *code;
    };
    // Success needs "ok" to be the boolean true; the text "true" is a failure. The code may stand
    // under "error" or "reason", a code the store does not know, such as "forbidden", becomes
    // "failed", and the message "Ação inválida" marks an action the server does not have.
    const BodyCase bodies[] = {
        {R"({"ok":true})", "<none>"},
        {R"({"ok":"true"})", "failed"},
        {R"({"error":"already_saved"})", "already_saved"},
        {R"({"ok":false,"reason":"too_large"})", "too_large"},
        {R"({"ok":false,"error":"x","message":"Ação inválida"})", "unsupported"},
        {R"({"ok":false,"error":"forbidden"})", "failed"},
    };
    for (const BodyCase &c : bodies) {
        // An empty optional is the sign of success.
        const auto e = MyStickerError::fromBody(Json::parse(c.reply));
        EXPECT_EQ(e ? e->code : QStringLiteral("<none>"), QLatin1String(c.code)) << c.reply;
    }
    struct ApiCase {
        ApiException failure;
        const char *code;
    };
    // Status 0 stands for no connection. For a 400 the details decide: an "unknown action" text
    // means unsupported, a known code in the body is kept, and anything else is "failed". A 501 is
    // unsupported without any text.
    const ApiCase failures[] = {
        {ApiException(0, QString()), "network"},
        {ApiException(400, QStringLiteral("unknown action my_sticker_save")), "unsupported"},
        {ApiException(400, QString(), Json{{"error", "already_saved"}}), "already_saved"},
        {ApiException(400, QStringLiteral("bad")), "failed"},
        {ApiException(403, QStringLiteral("no")), "failed"},
        {ApiException(501, QString()), "unsupported"},
    };
    for (const ApiCase &c : failures)
        EXPECT_EQ(MyStickerError::fromApi(std::make_exception_ptr(c.failure)).code, QLatin1String(c.code)) << c.failure.status;
    // This test has no fixture to restore the language, so it saves and restores it by hand.
    // Otherwise English would stay set for tests that run later in the same process.
    const QString lang = AppLang::current();
    AppLang::code().set(QStringLiteral("en"));
    EXPECT_EQ(MyStickerError(QStringLiteral("limit_count")).message(), QStringLiteral("You reached the sticker limit. Delete one to create another."));
    AppLang::code().set(lang);
}

} // namespace
} // namespace zelto::test
