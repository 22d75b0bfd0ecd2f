#include "zelto/screens/chat_room/tests/room_actions_fixture.h"

#include "zelto/screens/chat_room/message_actions.h"
#include "zelto/screens/stickers/sticker_editor.h"

#include <QBuffer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

namespace zelto::test {
namespace {

using testing_support::FakeResponse;
using testing_support::RecordedPart;
using testing_support::RecordedRequest;

constexpr std::chrono::milliseconds kStickerServerDelay{400};

// A 300 x 150 picture: red on the left half, blue on the right.
QByteArray widePng() {
    QImage img(300, 150, QImage::Format_ARGB32);
    img.fill(QColor(255, 0, 0));
    for (int y = 0; y < 150; ++y)
        for (int x = 150; x < 300; ++x) img.setPixelColor(x, y, QColor(0, 0, 255));
    QByteArray png;
    QBuffer b(&png);
    b.open(QIODevice::WriteOnly);
    img.save(&b, "PNG");
    return png;
}

Message photoMessage(Json extra = Json::object()) {
    Json keys = {{"attachment_url", "media/p.png"}, {"attachment_name", "p.png"}, {"attachment_kind", "image"}, {"body", ""}};
    for (auto it = extra.begin(); it != extra.end(); ++it) keys[it.key()] = it.value();
    return roomMessage(11, keys);
}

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
    void SetUp() override {
        RoomActionsFixture::SetUp();
        signIn();
        openRoomPage();
        chatServer.setFallback([this](const RecordedRequest &r) {
            FakeResponse a = FakeResponse::json(Json{{"ok", true}});
            if (r.method == u"GET")
                a = r.path == u"/media/p.png" ? FakeResponse::text(picture, 200, "image/png") : FakeResponse::text("not found", 404);
            else if (r.queryValue(QStringLiteral("action")) == u"my_sticker_create" && !answers.isEmpty()) {
                a = answers.front();
                if (answers.size() > 1) answers.pop_front();
            }
            if (delayed()) a.delay = kStickerServerDelay;
            return a;
        });
    }
    bool delayed() const { return GetParam(); }
    // Lets the server's answers arrive (moving the clock on in the delayed runs) until `done` holds.
    bool deliver(const std::function<bool()> &done) {
        for (int i = 0; i < 100 && !done(); ++i) {
            if (testing_support::pumpUntil(done, std::chrono::milliseconds(delayed() ? 30 : 3000))) break;
            if (delayed()) advance(std::chrono::milliseconds(100));
        }
        return done();
    }
    // The editor on top of the window, if any.
    StickerEditorScreen *editor() const { return qobject_cast<StickerEditorScreen *>(window->currentPage()); }
    std::vector<RecordedRequest> sent(const QString &action) const {
        std::vector<RecordedRequest> out;
        for (const RecordedRequest &r : chatServer.requests())
            if (r.queryValue(QStringLiteral("action")) == action) out.push_back(r);
        return out;
    }
    QStringList storeIds() const {
        QStringList ids;
        for (const MediaItem &m : MyStickersStore::I().items.value()) ids << m.id;
        return ids;
    }
    // "makeSticker" from the room's menu, up to the editor showing the picture.
    testing_support::Running<void> openEditor(MessageActions &actions, const Message &m) {
        auto run = testing_support::start(actions.run(QStringLiteral("makeSticker"), m, stickerState()));
        EXPECT_TRUE(deliver([&] { return editor() != nullptr; }));
        return run;
    }
    static QPushButton *saveButton(StickerEditorScreen *e) { return e->findChild<QPushButton *>(QStringLiteral("sticker-save")); }

    QByteArray picture = widePng();
    QList<FakeResponse> answers;
};

TEST_P(StickerEditorTest, SavingUploadsTheFittedPictureAndKeepsTheSticker) {
    const Message photo = photoMessage();
    setMessages({photo});
    answers = {FakeResponse::json(Json{{"ok", true}, {"item", {{"id", " mine:9 "}, {"url", "https://x/9.png"}}}})};
    MessageActions actions(page, 5);
    auto run = openEditor(actions, photo);
    ASSERT_NE(editor(), nullptr);
    EXPECT_EQ(window->currentRouteName(), QStringLiteral("sticker_editor"));
    EXPECT_EQ(editor()->picture().size(), QSize(300, 150));
    EXPECT_EQ(saveButton(editor())->text(), QStringLiteral("Salvar")) << "opened from a conversation";

    QTest::mouseClick(saveButton(editor()), Qt::LeftButton);
    EXPECT_FALSE(saveButton(editor())->isEnabled());
    EXPECT_EQ(editor()->noticeText(), QStringLiteral("Salvando…"));
    ASSERT_TRUE(deliver([&] { return run.done(); }));

    const auto creates = sent(QStringLiteral("my_sticker_create"));
    ASSERT_EQ(creates.size(), 1u);
    const std::vector<RecordedPart> &parts = creates[0].parts;
    QStringList names;
    for (const RecordedPart &p : parts) names << p.name;
    ASSERT_EQ(names, (QStringList{"file", "alt", "source", "ui_lang"}));
    EXPECT_EQ(parts[0].fileName, QStringLiteral("sticker.png"));
    EXPECT_EQ(parts[0].contentType, QStringLiteral("image/png"));
    EXPECT_EQ(parts[1].bytes, QByteArray());
    EXPECT_EQ(parts[2].bytes, QByteArray("editor"));
    EXPECT_EQ(parts[3].bytes, QByteArray("pt"));
    // The picture fitted into the square: transparent above and below, its halves side by side.
    const QImage sticker = QImage::fromData(parts[0].bytes, "PNG");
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

TEST_P(StickerEditorTest, ARefusalStaysInTheEditorAndAddsNothing) {
    const Message photo = photoMessage();
    setMessages({photo});
    struct Case {
        const char *name;
        FakeResponse answer;
        const char *notice;
    };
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
        answers = {c.answer};
        QTest::mouseClick(saveButton(editor()), Qt::LeftButton);
        ASSERT_TRUE(deliver([&] { return !editor()->saving(); })) << c.name;
        EXPECT_EQ(sent(QStringLiteral("my_sticker_create")).size(), size_t(++requests)) << c.name;
        EXPECT_EQ(editor()->noticeText(), QString::fromUtf8(c.notice)) << c.name;
        EXPECT_TRUE(editor()->noticeIsError()) << c.name;
        EXPECT_TRUE(saveButton(editor())->isEnabled()) << c.name;
        EXPECT_TRUE(storeIds().isEmpty()) << c.name;
    }
    EXPECT_FALSE(run.done()) << "the editor stays open";
    QTest::mouseClick(editor()->findChild<QWidget *>(QStringLiteral("sticker-close")), Qt::LeftButton);
    ASSERT_TRUE(deliver([&] { return run.done(); }));
    EXPECT_EQ(window->currentPage(), page);
    EXPECT_TRUE(toasts->currentText().isEmpty());
}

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
        editor()->dismiss();
        ASSERT_TRUE(deliver([&] { return run.done(); }));
        ASSERT_TRUE(deliver([&] { return storeIds() == QStringList{"mine:9"}; }));
        EXPECT_EQ(window->currentPage(), page);
        EXPECT_EQ(window->depth(), 1);
    }

    // The room gone while the picture downloads (another address: the first is cached now):
    // no editor opens, nothing is said.
    toasts->hideCurrent();
    auto *room = new QWidget(page);
    auto run = testing_support::start(openStickerFromMessage(room, photoMessage({{"attachment_url", "media/p.png?copy=2"}}), 5));
    delete room;
    ASSERT_TRUE(deliver([&] { return run.done(); }));
    EXPECT_FALSE(run.value().has_value());
    EXPECT_EQ(editor(), nullptr);
    EXPECT_TRUE(toasts->currentText().isEmpty());
    EXPECT_EQ(sent(QStringLiteral("my_sticker_create")).size(), 1u);
}

TEST_P(StickerEditorTest, ThePictureComesFromTheLocalFileOrTheDownload) {
    QTemporaryDir tmp;
    const QString local = tmp.filePath(QStringLiteral("sent.png"));
    {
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
    const std::vector<Case> cases = {
        {"local file", photoMessage({{"attachment_url", "media/none.png"}, {"_local_path", local.toStdString()}}), widePng(), "", 0},
        {"downloaded", photoMessage(), widePng(), "", 1},
        {"not a picture", photoMessage({{"attachment_url", "media/p.png?v=2"}}), QByteArray("<html>nope</html>"), "Formato de imagem não suportado.", 1},
        {"not found", photoMessage({{"attachment_url", "media/none.png"}}), widePng(), "Não foi possível baixar a imagem.", 1},
    };
    for (const Case &c : cases) {
        picture = c.served;
        toasts->hideCurrent();
        const auto count = [this] {
            int n = 0;
            for (const RecordedRequest &r : chatServer.requests()) n += r.method == u"GET" && r.path.startsWith(u"/media/");
            return n;
        };
        const int before = count();
        auto run = testing_support::start(openStickerFromMessage(page, c.m, 5));
        ASSERT_TRUE(deliver([&] { return run.done() || editor() != nullptr; })) << c.name;
        EXPECT_EQ(count() - before, c.downloads) << c.name;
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

TEST_P(StickerEditorTest, TheDescriptionIsCutToEightyCodePoints) {
    QString emoji;
    for (int i = 0; i < 100; ++i) emoji += QString::fromUtf8("😀");
    answers = {FakeResponse::json(Json{{"ok", true}, {"item", {{"id", "mine:3"}, {"url", "https://x/3.png"}}}})};
    auto create = testing_support::start(MyStickersStore::I().create(widePng(), emoji));
    ASSERT_TRUE(deliver([&] { return create.done(); }));
    EXPECT_EQ(create.value().id, QStringLiteral("mine:3"));
    const auto creates = sent(QStringLiteral("my_sticker_create"));
    ASSERT_EQ(creates.size(), 1u);
    EXPECT_EQ(QString::fromUtf8(creates[0].parts[1].bytes), emoji.left(160));
}

INSTANTIATE_TEST_SUITE_P(ServerTiming, StickerEditorTest, ::testing::Values(false, true),
                         [](const auto &info) { return info.param ? "Delayed" : "Immediate"; });

} // namespace
} // namespace zelto::test
