/*
 * Drives the sticker editor from its ways in (a photo message, raw picture bytes, a picked file)
 * against a scripted chat server, and checks the requests that go out, the notices and toasts, and
 * what the sticker store keeps. A test queues answers, starts an opening call as a running task,
 * waits until the editor shows or the task ends, and then clicks widgets found by object name. The
 * server's fallback reads the queues only when a request arrives, so a test can swap answers
 * between two clicks. The parameterised tests run with immediate and with delayed answers, so
 * waits for the server go through deliver, which also moves the clock on in the delayed runs.
 */
#include "zelto/screens/chat_room/tests/room_actions_fixture.h"

#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/stickers/sticker_editor.h"

#include "testing/fake_file_dialog.h"

#include <QApplication>
#include <QBuffer>
#include <QPointer>
#include <QTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::FakeResponse;
using testing_support::RecordedPart;
using testing_support::RecordedRequest;

// deliver moves the clock 100 ms a round, so one delayed answer needs four rounds. Its 100 rounds
// cover 10 s of clock, enough for 25 such answers one after another; a much longer delay would use
// up that budget.
constexpr std::chrono::milliseconds kStickerServerDelay{400};

// A 300 x 150 picture: red on the left half, blue on the right.
QByteArray widePng() {
    QImage img(300, 150, QImage::Format_ARGB32);
    img.fill(QColor(255, 0, 0));
    // Only columns 150 to 299 are painted, so the colour edge lies exactly in the middle. Tests
    // sample well away from it, where scaling cannot mix the two colours.
    for (int y = 0; y < 150; ++y)
        for (int x = 150; x < 300; ++x) img.setPixelColor(x, y, QColor(0, 0, 255));
    // PNG keeps pixels exactly, which lets the tests compare colours for equality after an upload.
    // The buffer writes straight into the array, so it must be open for writing before the image
    // is saved.
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png;
}

// Keys in extra are written after the defaults and replace them: passing only attachment_url
// changes the address and leaves the name, kind and empty body as they are. A new key such as
// _local_path is simply added.
Message photoMessage(Json extra = Json::object()) {
    Json keys = {{"attachment_url", "media/p.png"}, {"attachment_name", "p.png"}, {"attachment_kind", "image"}, {"body", ""}};
    for (auto it = extra.begin(); it != extra.end(); ++it) keys[it.key()] = it.value();
    return roomMessage(11, keys);
}

// The flags handed to the room's message actions together with the "makeSticker" action; the
// remaining ones keep their defaults.
MessageActionState stickerState() {
    MessageActionState s;
    s.confirmed = s.canPin = s.canForward = true;
    return s;
}

// The room's page in a window navigator, the photo served by the chat server,
// and "my_sticker_create" answered from `answers` (the last one repeats);
// every answer waits kStickerServerDelay on the clock in the delayed runs.
class StickerEditorTest : public RoomActionsFixture, public ::testing::WithParamInterface<bool> {
protected:
    // The fallback goes in last, after sign-in and the opening of the page. It captures the
    // fixture and looks at picture, answers and scripted for each request, so a test may still
    // change them after this has run.
    void SetUp() override {
        RoomActionsFixture::SetUp();
        signIn();
        openRoomPage();
        // A request that nothing below matches gets a plain {"ok": true}. GETs are told apart by
        // path alone, so "media/p.png?v=2" is served like "media/p.png" while any other path gets
        // a 404. The create action looks at answers first and falls through to scripted when that
        // list is empty.
        chatServer.setFallback([this](const RecordedRequest &r) {
            FakeResponse a = FakeResponse::json(Json{{"ok", true}});
            if (r.method == u"GET")
                a = r.path == u"/media/p.png" ? FakeResponse::text(picture, 200, "image/png") : FakeResponse::text("not found", 404);
            else if (r.queryValue(QStringLiteral("action")) == u"my_sticker_create" && !answers.isEmpty()) {
                // The front answer is dropped only while another one follows it. With a refusal
                // and a success queued, the first save is refused, and the second and all later
                // ones succeed.
                a = answers.front();
                if (answers.size() > 1) answers.pop_front();
            } else if (auto it = scripted.find(r.queryValue(QStringLiteral("action"))); it != scripted.end() && !it->isEmpty()) {
                // Same rule as for answers: the last entry stays and repeats. The size is checked
                // before popping, so a queue that had an answer never runs empty.
                a = it->front();
                if (it->size() > 1) it->pop_front();
            }
            // This replaces any delay the answer brought along: an answer scripted with 800 ms
            // waits 400 ms in the delayed runs and keeps its 800 ms in the immediate ones.
            if (delayed()) a.delay = kStickerServerDelay;
            return a;
        });
    }
    bool delayed() const { return GetParam(); }
    // Lets the server's answers arrive (moving the clock on in the delayed runs) until `done` holds.
    bool deliver(const std::function<bool()> &done) {
        // The condition is tested before each round, so the clock does not move when it already
        // holds. Immediate runs may wait up to 3 s in a round; delayed runs pump for 30 ms and
        // then step the clock, because their answers come due only as it advances.
        for (int i = 0; i < 100 && !done(); ++i) {
            if (testing_support::pumpUntil(done, std::chrono::milliseconds(delayed() ? 30 : 3000))) break;
            if (delayed()) advance(std::chrono::milliseconds(100));
        }
        // Asks once more, since the last clock step may have been the one that made it true. The
        // result is returned rather than asserted, so callers wrap it in ASSERT_TRUE and stop at
        // their own line.
        return done();
    }
    // The editor on top of the window, if any.
    StickerEditorScreen *editor() const { return qobject_cast<StickerEditorScreen *>(window->currentPage()); }
    // Matches the action in the query string and keeps the order of arrival, so index 1 is the
    // second such request. The result is a copy: call it again after pumping to see newer
    // requests.
    std::vector<RecordedRequest> sent(const QString &action) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == action) out.push_back(r);
        return out;
    }
    // Reads the sticker store's current list, in its order. The store is reached through a shared
    // accessor rather than owned by the fixture.
    QStringList storeIds() const {
        QStringList ids;
        for (const MediaItem &m : MyStickersStore::I().items.value()) ids << m.id;
        return ids;
    }
    // "makeSticker" from the room's menu, up to the editor showing the picture.
    testing_support::Running<void> openEditor(MessageActions &actions, const Message &m) {
        // The task is still running when this returns; it ends once the editor saves or closes.
        // EXPECT is used because ASSERT cannot leave a function that returns a value, so callers
        // check editor() themselves before using it.
        auto run = testing_support::start(actions.run(QStringLiteral("makeSticker"), m, stickerState()));
        EXPECT_TRUE(deliver([&] { return editor() != nullptr; }));
        return run;
    }
    static QPushButton *saveButton(StickerEditorScreen *e) { return e->findChild<QPushButton *>(QStringLiteral("sticker-save")); }

    // The body served for /media/p.png. Replace it before the download starts to serve something
    // else, such as bytes that are no picture.
    QByteArray picture = widePng();
    QList<FakeResponse> answers;
    // Answers of the other chat actions, by action.
    QHash<QString, QList<FakeResponse>> scripted;
};

// Follows one sticker the whole way: photo message, editor, upload, store, toast and back to the
// room's page. The stages are checked in that order because the later ones depend on the earlier
// ones having finished.
TEST_P(StickerEditorTest, SavingUploadsTheFittedPictureAndKeepsTheSticker) {
    const Message photo = photoMessage();
    setMessages({photo});
    // The blanks around the id are deliberate: the store must end up holding "mine:9" without
    // them.
    answers = {FakeResponse::json(Json{{"ok", true}, {"item", {{"id", " mine:9 "}, {"url", "https://x/9.png"}}}})};
    MessageActions actions(page, 5);
    auto run = openEditor(actions, photo);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(window->currentRouteName(), QStringLiteral("sticker_editor"));
    EXPECT_EQ(editor()->picture().size(), QSize(300, 150));
    EXPECT_EQ(saveButton(editor())->text(), QStringLiteral("Salvar")) << "opened from a conversation";

    QTest::mouseClick(saveButton(editor()), Qt::LeftButton);
    // Checked straight after the click, before any event is pumped, so the button must be disabled
    // and the notice set within the click itself. Waiting first could let the answer arrive and
    // hide the busy state.
    EXPECT_FALSE(saveButton(editor())->isEnabled());
    EXPECT_EQ(editor()->noticeText(), QStringLiteral("Salvando…"));
    ASSERT_TRUE(deliver([&] { return run.done(); }));

    const auto creates = sent(QStringLiteral("my_sticker_create"));
    ASSERT_EQ(creates.size(), 1u);
    const std::vector<RecordedPart> &parts = creates[0].parts;
    QStringList names;
    for (const RecordedPart &p : parts) names << p.name;
    // The order of the parts is pinned as well as their names, because the checks below reach them
    // by index. An ASSERT stops the test here if a part is missing, before an index could run past
    // the end.
    ASSERT_EQ(names, (QStringList{"file", "alt", "source", "ui_lang"}));
    EXPECT_EQ(parts[0].fileName, QStringLiteral("sticker.png"));
    EXPECT_EQ(parts[0].contentType, QStringLiteral("image/png"));
    // The description is empty because no layer was added; its text comes from the layers.
    EXPECT_EQ(parts[1].bytes, QByteArray());
    EXPECT_EQ(parts[2].bytes, QByteArray("editor"));
    EXPECT_EQ(parts[3].bytes, QByteArray("pt"));
    // The picture fitted into the square: transparent above and below, its halves side by side.
    const QImage sticker = QImage::fromData(parts[0].bytes, "PNG");
    // A picture twice as wide as high fills about half the square's height: at full width 512 it
    // covers 256 rows, 128 to 383. Rows 20 and 492 fall in the clear bands, and row 256 crosses
    // the picture, red at column 100 and blue at column 412.
    ASSERT_EQ(sticker.size(), QSize(512, 512));
    EXPECT_EQ(sticker.pixelColor(256, 20).alpha(), 0);
    EXPECT_EQ(sticker.pixelColor(256, 492).alpha(), 0);
    EXPECT_EQ(sticker.pixelColor(100, 256), QColor(255, 0, 0));
    EXPECT_EQ(sticker.pixelColor(412, 256), QColor(0, 0, 255));

    EXPECT_EQ(storeIds(), QStringList{"mine:9"});
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Figurinha salva em Minhas figurinhas"));
    EXPECT_EQ(editor(), nullptr);
    EXPECT_EQ(window->currentPage(), page);
}

// One editor is kept open through all the refusals, so each case also proves that the one before
// it left the editor usable.
TEST_P(StickerEditorTest, ARefusalStaysInTheEditorAndAddsNothing) {
    const Message photo = photoMessage();
    setMessages({photo});
    struct Case {
        const char *name;
        FakeResponse answer;
        const char *notice;
    };
    // Success takes both the boolean true and an item: "ok" as the text "true" is refused although
    // it carries an item, and a true "ok" without an item is refused too. Both give the general
    // failure notice.
    const std::vector<Case> cases = {
        {"too large", FakeResponse::json(Json{{"ok", false}, {"error", "too_large"}}),
         "A figurinha ficou grande demais. Recorte menos detalhes ou tire o texto."},
        {"limit", FakeResponse::json(Json{{"ok", false}, {"error", "limit_count"}}),
         "Você chegou ao limite de figurinhas. Apague alguma para criar outra."},
        {"ok as text", FakeResponse::json(Json{{"ok", "true"}, {"item", {{"id", "mine:9"}}}}), "Não foi possível concluir. Tente de novo."},
        {"no item", FakeResponse::json(Json{{"ok", true}}), "Não foi possível concluir. Tente de novo."},
        {"missing action", FakeResponse::json(Json{{"error", "nope"}}, 404), "Minhas figurinhas ainda não estão liberadas no servidor."},
    };
    MessageActions actions(page, 5);
    auto run = openEditor(actions, photo);
    ASSERT_NE(editor(), nullptr);
    int requests = 0;
    for (const Case &c : cases) {
        // Replaces the whole list, because the previous case's answer would otherwise stay and
        // repeat.
        answers = {c.answer};
        QTest::mouseClick(saveButton(editor()), Qt::LeftButton);
        ASSERT_TRUE(deliver([&] { return !editor()->saving(); })) << c.name;
        // The server's record grows over the cases, so the expected total rises by one each time:
        // one click sends one request, with no retry after a refusal.
        EXPECT_EQ(sent(QStringLiteral("my_sticker_create")).size(), size_t(++requests)) << c.name;
        EXPECT_EQ(editor()->noticeText(), QString::fromUtf8(c.notice)) << c.name;
        EXPECT_TRUE(editor()->noticeIsError()) << c.name;
        EXPECT_TRUE(saveButton(editor())->isEnabled()) << c.name;
        EXPECT_TRUE(storeIds().isEmpty()) << c.name;
    }
    // A refusal must not end the task that waits for the editor; only the close button below does.
    EXPECT_FALSE(run.done()) << "the editor stays open";
    QTest::mouseClick(editor()->findChild<QWidget *>(QStringLiteral("sticker-close")), Qt::LeftButton);
    ASSERT_TRUE(deliver([&] { return run.done(); }));
    EXPECT_EQ(window->currentPage(), page);
    EXPECT_TRUE(toasts->currentText().isEmpty());
}

// Covers two owners that go away early: the editor during its upload, and the widget that asked
// for the sticker during the download.
TEST_P(StickerEditorTest, ClosingDuringTheRequestsTouchesNothingThatWent) {
    const Message photo = photoMessage();
    setMessages({photo});
    answers = {FakeResponse::json(Json{{"ok", true}, {"item", {{"id", "mine:9"}, {"url", "https://x/9.png"}}}})};

    // The editor closed while its sticker is uploaded: the room's page stays, the
    // sticker the server made is still the store's.
    {
        MessageActions actions(page, 5);
        auto run = openEditor(actions, photo);
        ASSERT_NE(editor(), nullptr);
        QTest::mouseClick(saveButton(editor()), Qt::LeftButton);
        // Comes right after the click with no pumping between, so the editor is dismissed before
        // the upload's answer has been handled.
        editor()->dismiss();
        // The task's end and the store's new item are awaited separately, since the task may
        // finish at the dismissal while the upload is still on its way.
        ASSERT_TRUE(deliver([&] { return run.done(); }));
        ASSERT_TRUE(deliver([&] { return storeIds() == QStringList{"mine:9"}; }));
        EXPECT_EQ(window->currentPage(), page);
        // A depth of one shows that the late success removed nothing but the editor: going back a
        // second time would have taken the room's page away.
        EXPECT_EQ(window->depth(), 1);
    }

    // The room gone while the picture downloads (another address: the first is cached now):
    // no editor opens, nothing is said.
    toasts->hideCurrent();
    // A stand-alone child takes the place of the room, so it can be deleted while the page and its
    // window live on.
    auto *room = new QWidget(page);
    auto run = testing_support::start(openStickerFromMessage(room, photoMessage({{"attachment_url", "media/p.png?copy=2"}}), 5));
    // Deleted before the next events are pumped, so the downloaded picture finds its room gone.
    delete room;
    ASSERT_TRUE(deliver([&] { return run.done(); }));
    EXPECT_FALSE(run.value().has_value());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(toasts->currentText().isEmpty());
    // The one request is the upload from the first half; the second half added none.
    EXPECT_EQ(sent(QStringLiteral("my_sticker_create")).size(), 1u);
}

// Each case runs until either the editor opens or the task ends with a toast, and counts the
// downloads it took to get there.
TEST_P(StickerEditorTest, ThePictureComesFromTheLocalFileOrTheDownload) {
    QTemporaryDir tmp;
    const QString local = tmp.filePath(QStringLiteral("sent.png"));
    {
        // The inner block closes the file, which writes its data out before the editor reads it.
        QFile f(local);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(widePng());
    }
    struct Case {
        const char *name;
        Message m;
        QByteArray served;
        const char *toast;  // "" when the editor opens
        int downloads;
    };
    // The local file case points its address at a path answered with 404, so the editor can open
    // only from the file on disk. The "?v=2" makes that address differ from the one fetched in the
    // case before, so its own bytes are downloaded instead of a cached picture.
    const std::vector<Case> cases = {
        {"local file", photoMessage({{"attachment_url", "media/none.png"}, {"_local_path", local.toStdString()}}), widePng(), "", 0},
        {"downloaded", photoMessage(), widePng(), "", 1},
        {"not a picture", photoMessage({{"attachment_url", "media/p.png?v=2"}}), QByteArray("<html>nope</html>"), "Formato de imagem não suportado.", 1},
        {"not found", photoMessage({{"attachment_url", "media/none.png"}}), widePng(), "Não foi possível baixar a imagem.", 1},
    };
    for (const Case &c : cases) {
        picture = c.served;
        toasts->hideCurrent();
        // Adds one for each GET below /media/, a true comparison counting as 1. Other requests to
        // the chat server do not disturb the figure.
        const auto count = [this] {
            int n = 0;
            for (const RecordedRequest &r : chatServer.requests()) n += r.method == u"GET" && r.path.startsWith(u"/media/");
            return n;
        };
        // Requests pile up over the cases, so only the difference from here on belongs to this
        // one.
        const int before = count();
        auto run = testing_support::start(openStickerFromMessage(page, c.m, 5));
        // Waits for either outcome, since a failed case never shows an editor and a good one does
        // not end until it is dismissed.
        ASSERT_TRUE(deliver([&] { return run.done() || editor() != nullptr; })) << c.name;
        EXPECT_EQ(count() - before, c.downloads) << c.name;
        // Tests the first character: an empty text starts with the terminating zero and means that
        // the editor is expected.
        if (*c.toast) {
            EXPECT_EQ(toasts->currentText(), QString::fromUtf8(c.toast)) << c.name;
            EXPECT_EQ(editor(), nullptr) << c.name;
            continue;
        }
        ASSERT_NE(editor(), nullptr) << c.name;
        EXPECT_EQ(editor()->picture().size(), QSize(300, 150)) << c.name;
        editor()->dismiss();
        ASSERT_TRUE(deliver([&] { return run.done(); })) << c.name;
        EXPECT_FALSE(run.value().has_value()) << c.name;
    }
}

// Calls the store directly, without an editor. One such emoji is a single code point but two
// UTF-16 units in a QString, so 100 of them have length 200, and 80 code points are the first 160
// units. A limit counted in units would keep only 40 emoji.
TEST_P(StickerEditorTest, TheDescriptionIsCutToEightyCodePoints) {
    QString emoji;
    for (int i = 0; i < 100; ++i) emoji += QString::fromUtf8("😀");
    answers = {FakeResponse::json(Json{{"ok", true}, {"item", {{"id", "mine:3"}, {"url", "https://x/3.png"}}}})};
    auto create = testing_support::start(MyStickersStore::I().create(widePng(), emoji));
    ASSERT_TRUE(deliver([&] { return create.done(); }));
    EXPECT_EQ(create.value().id, QStringLiteral("mine:3"));
    const auto creates = sent(QStringLiteral("my_sticker_create"));
    ASSERT_EQ(creates.size(), 1u);
    // Part 1 is "alt", the description.
    EXPECT_EQ(QString::fromUtf8(creates[0].parts[1].bytes), emoji.left(160));
}

// A cut-out the server could send: the left half of the wide picture, the rest transparent.
QByteArray cutoutPng() {
    // The format needs an alpha channel, or the transparent right half would be lost. The size
    // equals the source's, so the picture keeps its place when the two are switched.
    QImage img(300, 150, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    for (int y = 0; y < 150; ++y)
        for (int x = 0; x < 150; ++x) img.setPixelColor(x, y, QColor(255, 0, 0));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png;
}

// An empty sticker list whose remove_bg flag tells the client whether the server offers background
// removal.
FakeResponse listWithRemoval(bool on) { return FakeResponse::json(Json{{"ok", true}, {"items", Json::array()}, {"remove_bg", on}}); }

StickerLayerPtr layerOf(QString text, bool emoji, QPointF pos = QPointF(0.5, 0.5)) {
    auto l = std::make_shared<StickerLayer>();
    l->text = std::move(text);
    l->emoji = emoji;
    l->pos = pos;
    return l;
}

// The first click asks the server; the later ones only switch between the two pictures the editor
// now holds.
TEST_P(StickerEditorTest, TheBackgroundIsRemovedOnceAndThenSwitchedWithoutAsking) {
    scripted[QStringLiteral("my_stickers_list")] = {listWithRemoval(true)};
    scripted[QStringLiteral("sticker_remove_bg")] = {FakeResponse::json(Json{{"ok", true}, {"png_base64", cutoutPng().toBase64().toStdString()}})};
    auto run = testing_support::start(openStickerEditor(page, widePng(), 5));
    // Waits for the store's list too, because the offer to remove backgrounds arrives with it.
    // Clicking earlier would test a tool that does not yet know whether it is offered.
    ASSERT_TRUE(deliver([&] { return editor() != nullptr && MyStickersStore::I().loaded; }));
    StickerEditorScreen *e = editor();
    auto *tool = e->findChild<StickerToolPill *>(QStringLiteral("sticker-remove-bg"));
    ASSERT_NE(tool, nullptr);
    EXPECT_TRUE(tool->toolTip().isEmpty());
    EXPECT_EQ(tool->text(), QStringLiteral("Remover fundo"));

    QTest::mouseClick(tool, Qt::LeftButton);
    // These are read before any pumping: the busy state must be there as soon as the click
    // returns, and the disabled tool cannot start a second request.
    EXPECT_TRUE(e->removingBg());
    EXPECT_TRUE(tool->busy());
    EXPECT_FALSE(tool->isEnabled());
    EXPECT_EQ(e->noticeText(), QStringLiteral("Removendo o fundo…"));
    ASSERT_TRUE(deliver([&] { return !e->removingBg(); }));
    ASSERT_EQ(sent(QStringLiteral("sticker_remove_bg")).size(), 1u);
    const std::vector<RecordedPart> parts = sent(QStringLiteral("sticker_remove_bg"))[0].parts;
    ASSERT_EQ(parts.size(), 1u);
    EXPECT_EQ(parts[0].fileName, QStringLiteral("source.png"));
    EXPECT_EQ(QImage::fromData(parts[0].bytes, "PNG").size(), QSize(300, 150)) << "the source, not larger than 1024";
    EXPECT_TRUE(e->bgRemoved());
    EXPECT_EQ(e->cutout().size(), QSize(300, 150));
    // QImage compares by content, so this says that the scene draws the cut-out's pixels.
    EXPECT_EQ(e->state().scene.image, e->cutout());
    EXPECT_EQ(tool->text(), QStringLiteral("Fundo original"));
    EXPECT_TRUE(tool->active());
    EXPECT_EQ(e->noticeText(), QStringLiteral("Fundo removido. Toque de novo para voltar ao original."));
    EXPECT_FALSE(e->noticeIsError());

    // Back to the source at once, then to the cut-out again, without a request.
    QTest::mouseClick(tool, Qt::LeftButton);
    EXPECT_FALSE(e->bgRemoved());
    EXPECT_EQ(e->state().scene.image, e->picture());
    EXPECT_TRUE(e->noticeText().isEmpty());
    EXPECT_EQ(tool->text(), QStringLiteral("Remover fundo"));
    QTest::mouseClick(tool, Qt::LeftButton);
    EXPECT_TRUE(e->bgRemoved());
    EXPECT_EQ(e->state().scene.image, e->cutout());
    // Gives a wrongly sent request the chance to reach the server before the count is taken;
    // without it the check could pass too early.
    testing_support::pumpEvents();
    EXPECT_EQ(sent(QStringLiteral("sticker_remove_bg")).size(), 1u);

    // The saved sticker shows the cut-out: transparent where the server cut.
    answers = {FakeResponse::json(Json{{"ok", true}, {"item", {{"id", "mine:5"}, {"url", "https://x/5.png"}}}})};
    QTest::mouseClick(saveButton(e), Qt::LeftButton);
    ASSERT_TRUE(deliver([&] { return run.done(); }));
    // Column 412 would be blue from the source, so its zero alpha proves that the cut-out was
    // drawn. Column 100 is red in both pictures and shows that the kept half is still in place.
    const QImage sticker = QImage::fromData(sent(QStringLiteral("my_sticker_create"))[0].parts[0].bytes, "PNG");
    EXPECT_EQ(sticker.pixelColor(100, 256), QColor(255, 0, 0));
    EXPECT_EQ(sticker.pixelColor(412, 256).alpha(), 0);
}

// Goes through the ways a removal can fail. In all of them the scene keeps the source, no cut-out
// is stored and the tool can be clicked again.
TEST_P(StickerEditorTest, ARemovalThatCannotBeDoneSaysWhyAndKeepsTheSource) {
    struct Case {
        const char *name;
        bool offered;
        FakeResponse removal;
        const char *notice;
        std::size_t requests;
    };
    const char *unavailable = "Remover fundo indisponível agora. Recorte à mão.";
    // An empty picture and the server's own "nothing" error share one notice, and a missing action
    // reads the same as a removal that was not offered. The 404 case has to stay last, because the
    // check after the loop looks at the flag it leaves behind.
    const std::vector<Case> cases = {
        {"not offered", false, FakeResponse::json(Json{{"ok", true}}), unavailable, 0},
        {"nothing found", true, FakeResponse::json(Json{{"ok", true}, {"png_base64", ""}}), "Não achei uma pessoa ou objeto para destacar.", 1},
        {"server refuses", true, FakeResponse::json(Json{{"ok", false}, {"error", "remove_bg_nothing"}}),
         "Não achei uma pessoa ou objeto para destacar.", 1},
        {"not a picture", true, FakeResponse::json(Json{{"ok", true}, {"png_base64", QByteArray("nope").toBase64().toStdString()}}),
         "Não foi possível concluir. Tente de novo.", 1},
        {"no such action", true, FakeResponse::text("missing", 404), unavailable, 1},
    };
    for (const Case &c : cases) {
        // The store outlives each editor, so without the reset the next case would find the
        // previous list already loaded and keep its removal flag.
        MyStickersStore::I().resetForTesting();
        scripted[QStringLiteral("my_stickers_list")] = {listWithRemoval(c.offered)};
        scripted[QStringLiteral("sticker_remove_bg")] = {c.removal};
        const std::size_t before = sent(QStringLiteral("sticker_remove_bg")).size();
        auto run = testing_support::start(openStickerEditor(page, widePng(), 0));
        ASSERT_TRUE(deliver([&] { return editor() != nullptr && MyStickersStore::I().loaded; })) << c.name;
        StickerEditorScreen *e = editor();
        auto *tool = e->findChild<StickerToolPill *>(QStringLiteral("sticker-remove-bg"));
        // The tooltip is empty exactly when removal is offered. The tool stays clickable either
        // way, so a click can still explain the refusal.
        EXPECT_EQ(tool->toolTip().isEmpty(), c.offered) << c.name;
        QTest::mouseClick(tool, Qt::LeftButton);
        // When removal is not offered nothing starts, so this holds at once and the request count
        // stays 0.
        ASSERT_TRUE(deliver([&] { return !e->removingBg(); })) << c.name;
        EXPECT_EQ(sent(QStringLiteral("sticker_remove_bg")).size() - before, c.requests) << c.name;
        EXPECT_EQ(e->noticeText(), QString::fromUtf8(c.notice)) << c.name;
        EXPECT_TRUE(e->noticeIsError()) << c.name;
        EXPECT_FALSE(e->bgRemoved()) << c.name;
        EXPECT_TRUE(e->cutout().isNull()) << c.name;
        EXPECT_EQ(e->state().scene.image, e->picture()) << c.name;
        EXPECT_TRUE(tool->isEnabled()) << c.name;
        e->dismiss();
        ASSERT_TRUE(deliver([&] { return run.done(); })) << c.name;
    }
    EXPECT_FALSE(MyStickersStore::I().removeBgAvailable.value()) << "a server without the action switches it off";
}

TEST_P(StickerEditorTest, ClosingDuringTheRemovalDropsTheLateCutout) {
    scripted[QStringLiteral("my_stickers_list")] = {listWithRemoval(true)};
    FakeResponse slow = FakeResponse::json(Json{{"ok", true}, {"png_base64", cutoutPng().toBase64().toStdString()}});
    slow.delay = std::chrono::milliseconds(800);
    scripted[QStringLiteral("sticker_remove_bg")] = {slow};
    auto run = testing_support::start(openStickerEditor(page, widePng(), 5));
    ASSERT_TRUE(deliver([&] { return editor() != nullptr && MyStickersStore::I().loaded; }));
    // Turns null when the screen is deleted, which lets the test tell a destroyed editor from one
    // that was only taken off the window.
    QPointer<StickerEditorScreen> e = editor();
    QTest::mouseClick(e->findChild<QWidget *>(QStringLiteral("sticker-remove-bg")), Qt::LeftButton);
    // Uses pumpUntil because deliver would move the clock in the delayed runs and could let the
    // answer in. The request has to be out and still unanswered when the editor closes.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !sent(QStringLiteral("sticker_remove_bg")).empty(); }));
    QTest::mouseClick(e->findChild<QWidget *>(QStringLiteral("sticker-close")), Qt::LeftButton);
    ASSERT_TRUE(deliver([&] { return run.done(); }));
    // Lets a deferred deletion of the closed screen run before the pointer is checked.
    testing_support::pumpEvents();
    EXPECT_TRUE(e.isNull());
    EXPECT_FALSE(run.value().has_value());
    // The answer arrives after the editor went: nothing of it is kept, nothing is said.
    advance(std::chrono::milliseconds(1000));
    // The step of 1000 ms passes both possible delays, 800 ms in the immediate runs and 400 ms in
    // the delayed ones, so the answer has come due by now.
    testing_support::pumpEvents();
    EXPECT_EQ(window->currentPage(), page);
    EXPECT_TRUE(toasts->currentText().isEmpty());
}

// One editor goes through three saves in turn: an empty one stopped before any request, one
// refused by the server, and one that is saved and sent.
TEST_P(StickerEditorTest, SavingKeepsTheContentOnFailureAndSendsWhenAsked) {
    setMessages({});
    auto run = testing_support::start(openStickerEditor(page, widePng(), 5));
    ASSERT_TRUE(deliver([&] { return editor() != nullptr; }));
    StickerEditorScreen *e = editor();
    ASSERT_NE(e->findChild<QPushButton *>(QStringLiteral("sticker-save-send")), nullptr);

    // Nothing of the picture in the frame and no layer: no request.
    e->state().scene.offset = QPointF(3, 0);
    // Offsets are fractions of the canvas side, so 3 moves the picture three sides to the right,
    // fully out of the frame.
    QTest::mouseClick(saveButton(e), Qt::LeftButton);
    EXPECT_EQ(e->noticeText(), QStringLiteral("A figurinha está vazia. Traga a foto para dentro do recorte."));
    EXPECT_TRUE(e->noticeIsError());
    EXPECT_FALSE(e->saving());
    // As the check is that nothing was sent, the events are pumped first so that a stray request
    // would be seen.
    testing_support::pumpEvents();
    EXPECT_TRUE(sent(QStringLiteral("my_sticker_create")).empty());

    // A refusal keeps every layer, the shape and the placement.
    e->state().scene.layers << layerOf(QStringLiteral("Oi"), false, QPointF(0.5, 0.8)) << layerOf(QString::fromUtf8("🎉"), true);
    e->state().scene.shape = StickerShape::Circle;
    // The queue moves on after the refusal, so the first click gets limit_total and the second
    // gets the item.
    answers = {FakeResponse::json(Json{{"ok", false}, {"error", "limit_total"}}),
               FakeResponse::json(Json{{"ok", true}, {"item", {{"id", "mine:8"}, {"url", "https://x/8.png"}}}})};
    QTest::mouseClick(saveButton(e), Qt::LeftButton);
    ASSERT_TRUE(deliver([&] { return !e->saving(); }));
    EXPECT_EQ(e->noticeText(), QStringLiteral("Sem espaço para figurinhas. Apague alguma para criar outra."));
    EXPECT_EQ(e->state().scene.layers.size(), 2);
    EXPECT_EQ(e->state().scene.shape, StickerShape::Circle);
    // The picture is still outside the frame, yet this save did reach the server: the added layers
    // are enough to make the sticker not empty.
    EXPECT_EQ(e->state().scene.offset, QPointF(3, 0));

    // "Save and send" saves with the text layer's text and sends to the conversation.
    QTest::mouseClick(e->findChild<QPushButton *>(QStringLiteral("sticker-save-send")), Qt::LeftButton);
    ASSERT_TRUE(deliver([&] { return run.done(); }));
    ASSERT_EQ(sent(QStringLiteral("my_sticker_create")).size(), 2u);
    // Index 1 is the second attempt. The description is "Oi" alone, because the party emoji is
    // left out once a text layer exists.
    EXPECT_EQ(sent(QStringLiteral("my_sticker_create"))[1].parts[1].bytes, QByteArray("Oi"));
    ASSERT_TRUE(run.value().has_value());
    EXPECT_EQ(run.value()->id, QStringLiteral("mine:8"));
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Figurinha salva e enviada"));
    // The outbox sends it to the conversation.
    // Shown as pending in the conversation, or already handed to the server.
    const auto wentOut = [&] {
        for (const Message &m : ChatController::I().messagesFor(5)->value())
            if (m.mediaId == u"mine:8") return true;
        for (const RecordedRequest &r : sent(QStringLiteral("send_media")))
            if (r.formValue(QStringLiteral("media_id")) == u"mine:8") return true;
        return false;
    };
    // Either state counts, because how far the outbox has got by now depends on timing; checking
    // only one of them would make the test fail now and then.
    ASSERT_TRUE(deliver(wentOut));
}

// Needs neither server nor window: the screen is built directly, given its layers and asked for
// its description. Text layers are joined by a space; emoji are used, joined the same way, only
// when there is no text.
TEST(StickerEditorDescriptionTest, TextLayersNameTheStickerElseItsEmoji) {
    struct Case {
        const char *name;
        QList<StickerLayerPtr> layers;
        const char *want;
    };
    const std::vector<Case> cases = {
        {"no layers", {}, ""},
        {"only emoji", {layerOf(QString::fromUtf8("😀"), true), layerOf(QString::fromUtf8("🎉"), true)}, "😀 🎉"},
        {"text and emoji", {layerOf(QString::fromUtf8("😀"), true), layerOf(QStringLiteral("Bom dia"), false)}, "Bom dia"},
        {"two texts", {layerOf(QStringLiteral("Bom"), false), layerOf(QStringLiteral("dia"), false)}, "Bom dia"},
    };
    for (const Case &c : cases) {
        // A fresh screen for each case keeps layers from carrying over. The shared optional is
        // where the screen can leave its result.
        StickerEditorScreen screen(QImage(10, 10, QImage::Format_ARGB32), 0, std::make_shared<std::optional<MediaItem>>());
        screen.state().scene.layers = c.layers;
        EXPECT_EQ(screen.description(), QString::fromUtf8(c.want)) << c.name;
    }
}

// The widget named `name` of the text dialog that is open now; a closed dialog
// lingers until its deferred deletion and must not be typed into.
template <typename T>
T *openDialogChild(QWidget *root, const QString &name) {
    // A widget counts as visible only if its parents are shown too, so the children of a hidden
    // dialog are passed over. The result is null when no such dialog is open.
    for (T *w : root->findChildren<T *>(name))
        if (w->isVisible()) return w;
    return nullptr;
}

// Takes the text dialog through its outcomes in order: left empty, typed, dismissed and emptied.
// Each step starts from the layer the previous one left.
TEST_P(StickerEditorTest, TextLayersAreWrittenInTheDialogAndEmptiedAway) {
    auto run = testing_support::start(openStickerEditor(page, widePng(), 0));
    ASSERT_TRUE(deliver([&] { return editor() != nullptr; }));
    StickerEditorScreen *e = editor();
    // Looked up afresh on each call rather than kept, since a pointer from an earlier dialog may
    // belong to a widget that is being deleted.
    const auto input = [&] { return openDialogChild<QTextEdit>(window.get(), QStringLiteral("sticker-text-input")); };
    const auto done = [&] {
        // Needs an open dialog, so wait for input() first; otherwise the lookup gives null.
        QTest::mouseClick(openDialogChild<QPushButton>(window.get(), QStringLiteral("sticker-text-done")), Qt::LeftButton);
    };

    // A new text layer left empty is never added.
    QTest::mouseClick(e->findChild<QWidget *>(QStringLiteral("sticker-add-text")), Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return input() != nullptr; }));
    done();
    // The editor being the current page again means that the dialog has closed, so an empty layer
    // would have been added by now.
    ASSERT_TRUE(testing_support::pumpUntil([&] { return window->currentPage() == e; }));
    EXPECT_TRUE(e->state().scene.layers.isEmpty());

    // Typed text becomes a selected layer on top, trimmed.
    QTest::mouseClick(e->findChild<QWidget *>(QStringLiteral("sticker-add-text")), Qt::LeftButton);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return input() != nullptr; }));
    QTest::keyClicks(input(), QStringLiteral("  Oi  "));
    done();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return !e->state().scene.layers.isEmpty(); }));
    const StickerLayerPtr layer = e->state().scene.layers.back();
    EXPECT_EQ(layer->text, QStringLiteral("Oi"));
    EXPECT_EQ(layer->pos, QPointF(0.5, 0.82));
    EXPECT_TRUE(layer->outline);
    EXPECT_EQ(e->state().selected, layer);
    EXPECT_TRUE(e->findChild<QWidget *>(QStringLiteral("sticker-delete-layer"))->isVisible());

    // A tap on the selected text opens it again; dismissing keeps it as it was.
    const double side = e->state().side;
    // onTapUp takes canvas pixels while pos is a fraction of the side: with a side of 400, (0.5,
    // 0.82) becomes (200, 328), the layer's centre. One tap is enough here because the new layer
    // is already selected.
    e->canvas()->onTapUp(layer->pos * side);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return input() != nullptr; }));
    EXPECT_EQ(input()->toPlainText(), QStringLiteral("Oi"));
    // Escape goes to the dialog itself and leaves it without applying anything.
    QTest::keyClick(openDialogChild<QWidget>(window.get(), QStringLiteral("sticker-text-dialog")), Qt::Key_Escape);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return window->currentPage() == e; }));
    EXPECT_EQ(layer->text, QStringLiteral("Oi"));
    // Emptied, the layer goes.
    e->canvas()->onTapUp(layer->pos * side);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return input() != nullptr; }));
    input()->clear();
    done();
    ASSERT_TRUE(testing_support::pumpUntil([&] { return e->state().scene.layers.isEmpty(); }));
    // The selection has to be dropped together with the layer, or the delete button would still
    // act on something no longer in the scene.
    EXPECT_EQ(e->state().selected, nullptr);
    EXPECT_FALSE(e->findChild<QWidget *>(QStringLiteral("sticker-delete-layer"))->isVisible());
    e->dismiss();
    ASSERT_TRUE(deliver([&] { return run.done(); }));
}

// Runs the creator twice with the same counter, once with a readable file and once with a path
// that leads nowhere.
TEST_P(StickerEditorTest, TheCreatorPicksAFileOrSaysItCannotOpenIt) {
    QTemporaryDir tmp;
    const QString file = tmp.filePath(QStringLiteral("photo.png"));
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(widePng());
    }
    testing_support::ScriptedFileDialog dialog;
    // Paths are handed out in the order they are queued. The second one is never written to disk,
    // so picking it works but opening it fails.
    dialog.queuePaths({file});
    dialog.queuePaths({tmp.filePath(QStringLiteral("gone.png"))});
    // Searches all the application's widgets, so it finds the entry wherever the menu is parented.
    // A round pumps for about 10 ms through a condition that never holds, giving the menu about 2
    // s. The ASSERT leaves only this lambda; the test itself goes on.
    const auto chooseImage = [&] {
        QWidget *entry = nullptr;
        for (int i = 0; i < 200 && !entry; ++i) {
            for (QWidget *w : QApplication::allWidgets())
                if (w->objectName() == u"menu-entry-gallery" && w->isVisible()) entry = w;
            if (!entry) testing_support::pumpUntil([] { return false; }, std::chrono::milliseconds(10));
        }
        ASSERT_NE(entry, nullptr);
        QTest::mouseClick(entry, Qt::LeftButton, {}, entry->rect().center());
    };
    int leaving = 0;
    auto run = testing_support::start(openStickerCreator(page, 5, [&] { ++leaving; }));
    chooseImage();
    ASSERT_TRUE(deliver([&] { return editor() != nullptr; }));
    // The callback must fire once and only when the editor shows, because it closes the panel the
    // caller sits in.
    EXPECT_EQ(leaving, 1) << "the panel around the caller closes as the editor shows";
    EXPECT_EQ(dialog.asked, QList<platform::FileKind>{platform::FileKind::Image});
    EXPECT_EQ(editor()->picture().size(), QSize(300, 150));
    editor()->dismiss();
    ASSERT_TRUE(deliver([&] { return run.done(); }));

    auto missing = testing_support::start(openStickerCreator(page, 5, [&] { ++leaving; }));
    chooseImage();
    ASSERT_TRUE(deliver([&] { return missing.done(); }));
    // Still 1 from the first run: a file that cannot be opened must not close the panel.
    EXPECT_EQ(leaving, 1) << "no editor, the panel stays";
    EXPECT_FALSE(missing.value().has_value());
    EXPECT_EQ(toasts->currentText(), QStringLiteral("Não foi possível abrir a imagem."));
    EXPECT_EQ(editor(), nullptr);
}

// The same flagged message is opened twice, first declined and then accepted. The declined run has
// to come first, as it checks that nothing at all was downloaded.
TEST_P(StickerEditorTest, ADangerousPictureAsksFirstAndIsFetchedAcknowledged) {
    window->makeRoot();
    const Message flagged = photoMessage({{"attachment_url", "media/p.png?v=9"}, {"attachment", {{"scan", {{"status", "danger"}}}}}});
    // Looks through all widgets for a visible button of that name and gives null while there is
    // none, so wait for one before clicking it.
    const auto shown = [&](const char *name) -> QAbstractButton * {
        for (QWidget *w : QApplication::allWidgets())
            if (w->objectName() == QLatin1String(name) && w->isVisible()) return qobject_cast<QAbstractButton *>(w);
        return nullptr;
    };
    // Compares the path without its query, so both the "v" and the "ack" values may vary and still
    // be counted.
    const auto downloads = [&] {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.method == u"GET" && r.path == u"/media/p.png") out.push_back(r);
        return out;
    };
    // Declined: nothing fetched, nothing said.
    auto declined = testing_support::start(openStickerFromMessage(page, flagged, 5));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return shown("scan-dialog-cancel") != nullptr; }));
    shown("scan-dialog-cancel")->click();
    ASSERT_TRUE(deliver([&] { return declined.done(); }));
    EXPECT_FALSE(declined.value().has_value());
    EXPECT_TRUE(downloads().empty());
    EXPECT_TRUE(toasts->currentText().isEmpty());

    // Accepted with the box ticked: fetched with the acknowledgement, then edited.
    auto accepted = testing_support::start(openStickerFromMessage(page, flagged, 5));
    ASSERT_TRUE(testing_support::pumpUntil([&] { return shown("scan-confirm") != nullptr; }));
    // The box is ticked before the confirm button is pressed; the acknowledgement sent with the
    // download depends on this step.
    shown("scan-dialog-ack")->click();
    shown("scan-confirm")->click();
    ASSERT_TRUE(deliver([&] { return editor() != nullptr; }));
    ASSERT_EQ(downloads().size(), 1u);
    // The flagged picture is asked for once, already carrying ack=1, rather than being tried
    // without it first.
    EXPECT_EQ(downloads()[0].queryValue(QStringLiteral("ack")), QStringLiteral("1"));
    editor()->dismiss();
    ASSERT_TRUE(deliver([&] { return accepted.done(); }));
}

// Runs each TEST_P twice, named Immediate for false and Delayed for true. The description test is
// a plain TEST and runs once.
INSTANTIATE_TEST_SUITE_P(ServerTiming, StickerEditorTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
