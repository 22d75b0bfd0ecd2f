// The avatars and one-line statuses of the office's figures: what an avatar
// shows by kind and by what the view has (photo, atlas face, neither), the
// status and address rules as tables, and photos served by a fake server,
// failing, or never answering.

#include "orvane_sales_design_tv/ai_office_v2/office_avatars.h"

#include "orvane_sales_design_tv/ai_kit/ai_label_cache.h"
#include "orvane_sales_design_tv/office/office_art.h"
#include "orvane_sales_design_tv/office/office_v3.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include "framework/image_cache.h"
#include "testing/fake_server.h"
#include "testing/fixtures.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

namespace orvane_sales_design_tv {
namespace avatar_test {

QString qs(const char *s) { return QString::fromUtf8(s); }

// The defaults matter to the checks: "Aiko" gives the letter "A" and #112233 is the ring colour
// expected for an actor.
OActorPtr actor(const char *kind, qint64 id, Json data = Json::object(), const char *name = "Aiko") {
    auto a = std::make_shared<OActor>(qs(kind), id, std::move(data));
    a->name = qs(name);
    a->color = qs("#112233");
    return a;
}

// The scene holds plain pointers to the fixture's own document, bake and atlas, so these have to
// live as long as the scene is used. SetUp leaves the art out, which is the state before the bake;
// a test that needs faces adds it itself.
class OfficeAvatarsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = sim_test::gridWorld({std::string(8, '.')});
        sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(1));
        // Atlas keys end in the frame index of the pose, here standing and facing down. A face
        // stored under another frame would not match these keys.
        const int f = charPoseIndex(qs("down"), qs("stand"), 0, 0);
        // Four faces of 16 by 24 lie side by side, which fills the 64 by 24 atlas. The last key
        // has no character id but a slot number from 0 to 7, taken from the low three bits of the
        // hash of "job-1".
        baked.rects = {{QStringLiteral("ch:a7:%1").arg(f), {0, 0, 16, 24}},
                       {QStringLiteral("ch:p8:%1").arg(f), {16, 0, 16, 24}},
                       {QStringLiteral("ch:t9:%1").arg(f), {32, 0, 16, 24}},
                       {QStringLiteral("ch:tk%1:%2").arg(ov3Fnv(qs("job-1")) & 7).arg(f), {48, 0, 16, 24}}};
        atlas = QImage(64, 24, QImage::Format_ARGB32_Premultiplied);
        atlas.fill(Qt::red);
        // The path of user 8 has no leading slash, unlike the other two; the address table relies
        // on that difference.
        worldDoc = Json{{"avatars", {{"7", "/media/7.png"}, {"8", "media/8.png"}, {"9", "/media/9.png"}}}};
        scene.worldDoc = &worldDoc;
        scene.base = qs("https://bo.example");
        // Writes the key and its parameters between angle brackets instead of a real text, so an
        // expectation shows which key was asked for and with what. The key st_recent with min set
        // to "≤15" becomes "<st_recent min=≤15>".
        scene.tr = [](const QString &key, const OfficeParams &params) {
            QString out = QLatin1Char('<') + key;
            for (const auto &[k, v] : params)
                out += QLatin1Char(' ') + k + QLatin1Char('=') + v;
            return out + QLatin1Char('>');
        };
    }
    // Sets both pointers together, as a finished bake would have them.
    void withArt() {
        scene.baked = &baked;
        scene.atlas = &atlas;
    }

    std::unique_ptr<OWorld> world;
    std::unique_ptr<OSim> sim;
    OBaked baked;
    QImage atlas;
    Json worldDoc;
    OfficeAvatarScene scene;
};

TEST_F(OfficeAvatarsTest, WhatAnAvatarShows) {
    const OActorPtr agent = actor("agent", 7, Json{{"color", "#ff0000"}});
    // User 70 is not in the avatars map, so this agent has no photo. "zz" is present but cannot be
    // read as a colour, which gives slate; a missing colour gives a different default, checked at
    // the end of the test.
    const OActorPtr agentNoPhoto = actor("agent", 70, Json{{"color", "zz"}});
    agentNoPhoto->charId = qs("a7");
    const OActorPtr person = actor("person", 8, Json{{"department_id", 3}});
    // Without a department_id the expected background is the colour of department 0.
    const OActorPtr personNoPhoto = actor("person", 80);
    personNoPhoto->charId = qs("p8");
    // The photo sits in the presence record, since a task is not looked up by user id.
    const OActorPtr task = actor("task", 9, Json{{"presence", {{"photo", "/p.png"}}}});
    task->charId = qs("t9");
    struct Row {
        const char *what;
        const OActor *actor;
        bool art;
        const char *content;  // sprite, photo (tried), letter
        QColor background;
    };
    // The order of preference depends on the kind. Agents and persons take the photo, then the
    // face, then the letter; a task takes its face first and its photo only while there is no art.
    // The rows with art set to false cover the time before the bake.
    const Row rows[] = {
        {"an agent with a photo shows it even with its face in the atlas", agent.get(), true, "photo", QColor(255, 0, 0)},
        {"an agent without a photo shows its face; a bad colour is slate", agentNoPhoto.get(), true, "sprite",
         QColor::fromRgba(0xFF94A3B8)},
        {"before the bake: the agent's photo", agent.get(), false, "photo", QColor(255, 0, 0)},
        {"before the bake, no photo: the letter", agentNoPhoto.get(), false, "letter", QColor::fromRgba(0xFF94A3B8)},
        {"a person with a photo", person.get(), true, "photo", QColor::fromRgba(aiHex(oDeptColor(3)))},
        {"a person without one shows the face", personNoPhoto.get(), true, "sprite",
         QColor::fromRgba(aiHex(oDeptColor(0)))},
        {"a task shows its face even with a photo", task.get(), true, "sprite",
         QColor::fromRgba(aiHex(officeTaskColour(qs("9"))))},
        {"a task before the bake: its photo", task.get(), false, "photo", QColor::fromRgba(aiHex(officeTaskColour(qs("9"))))},
        {"no actor", nullptr, true, "letter", QColor::fromRgba(0xFF3A3150)},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        // One scene serves all rows, so both pointers are set anew each time; otherwise the art of
        // one row would leak into the next.
        scene.baked = row.art ? &baked : nullptr;
        scene.atlas = row.art ? &atlas : nullptr;
        const OfficeAvatarLook look = officeAvatarLook(scene, row.actor);
        // The sprite is asked first, so a row that ends as "photo" also proves that no sprite was
        // set. "photo" means that an address was chosen, not that an image was loaded.
        const QString content = look.sprite ? qs("sprite") : look.photo ? qs("photo") : qs("letter");
        EXPECT_EQ(content, qs(row.content));
        EXPECT_EQ(look.background, row.background);
        EXPECT_EQ(look.letter, row.actor ? qs("A") : qs("▣"));
        // The ring is dereferenced without a check, so a look must have one even when there is no
        // actor; in that case it has a fixed colour of its own.
        EXPECT_EQ(*look.ring, row.actor ? QColor(0x11, 0x22, 0x33) : QColor(0x6b, 0x5e, 0x86));
    }
    // An agent without any "color" gets the dark default.
    EXPECT_EQ(officeAvatarLook(scene, actor("agent", 1).get()).background, QColor(0x3a, 0x41, 0x52));
}

TEST_F(OfficeAvatarsTest, LettersAndTaskDiscs) {
    // The name is trimmed, its first character taken and put in upper case, and a blank name gives
    // "?". The emoji takes two UTF-16 units, so cutting after one QChar would break that row.
    const struct {
        const char *name;
        const char *letter;
    } letters[] = {{"  bo ", "B"}, {"   ", "?"}, {"", "?"}, {"😀 smile", "😀"}, {"éva", "É"}, {"山田", "山"}};
    for (const auto &l : letters)
        EXPECT_EQ(officeAvatarLook(scene, actor("person", 5, Json::object(), l.name).get()).letter, qs(l.letter)) << l.name;

    // A task that has no actor yet: a plain disc before the bake, its generic
    // task agent's face after.
    const quint32 h = ov3Fnv(qs("job-1")) & 7;
    // With no actor the job key alone decides the look: its hash masked with 7 gives a slot from 0
    // to 7, which picks the palette colour. There is neither ring nor letter.
    const OfficeAvatarLook plain = officeTaskAvatarLook(scene, nullptr, qs("job-1"));
    EXPECT_EQ(plain.background, QColor::fromRgba(aiHex(qs(kOV3Palette[h]))));
    EXPECT_FALSE(plain.sprite);
    EXPECT_FALSE(plain.ring);
    EXPECT_TRUE(plain.letter.isEmpty());
    // The same call now finds the face stored under the slot of "job-1", so the art is the one
    // thing that changed between the two looks.
    withArt();
    const OfficeAvatarLook face = officeTaskAvatarLook(scene, nullptr, qs("job-1"));
    ASSERT_TRUE(face.sprite);
    EXPECT_EQ(face.sprite->size(), QSize(16, 24));
    // The hash comparison keeps the check valid if both job keys fall into the same slot, where
    // finding the face would be correct. It fails only when a face turns up for a different slot.
    EXPECT_FALSE(officeTaskAvatarLook(scene, nullptr, qs("job-2")).sprite.has_value() &&
                 (ov3Fnv(qs("job-2")) & 7) != h)
        << "another task agent is not in this atlas";
    // With an actor it is the actor's avatar.
    const OActorPtr task = actor("task", 9);
    task->charId = qs("t9");
    // The look without an actor has an empty letter, so "A" shows that the actor was used and not
    // the job key.
    EXPECT_EQ(officeTaskAvatarLook(scene, task.get(), qs("job-1")).letter, qs("A"));
}

TEST_F(OfficeAvatarsTest, PhotoAddresses) {
    // The layer gets no translator here; what counts is whether the scene has a layer at all.
    OV3Layer layer(*sim, nullptr, nullptr, nullptr);
    const OActorPtr attendant = actor("task", 500);
    // The actor's id is 500 and the uid is 8, so the address of photo 8 can come from the uid
    // alone.
    OV3Actor ratt(qs("att8"), qs("ratt"), Json{{"uid", 8}});
    attendant->v3Data = &ratt;
    const OActorPtr client = actor("task", 501);
    // Carries the same uid as the attendant, leaving the role as the difference that decides about
    // the photo.
    OV3Actor rclient(qs("c1"), qs("rclient"), Json{{"uid", 8}});
    client->v3Data = &rclient;
    struct Row {
        const char *what;
        OActorPtr actor;
        bool withLayer;
        std::optional<QString> photo;
    };
    // Agents and persons are looked up by their id, attendants by their uid if the layer is there.
    // A presence record takes a person out of the id lookup: the last row has id 7, which does
    // have an avatar in the map, and still expects none. An anonymous visitor gets none even
    // though the record carries a photo.
    const Row rows[] = {
        {"an agent's path with a leading slash", actor("agent", 7), false, qs("https://bo.example/media/7.png")},
        {"a person's path without one", actor("person", 8), false, qs("https://bo.example/media/8.png")},
        {"nobody's photo", actor("person", 99), false, std::nullopt},
        {"a task has no user id", actor("task", 7), false, std::nullopt},
        {"a reception attendant uses its uid", attendant, true, qs("https://bo.example/media/8.png")},
        {"without the layer it is a plain task", attendant, false, std::nullopt},
        {"only attendants use a uid", client, true, std::nullopt},
        {"a presence visitor's photo", actor("person", 1, Json{{"presence", {{"photo", "https://cdn.example/p.jpg"}}}}),
         false, qs("https://cdn.example/p.jpg")},
        {"an anonymous visitor has none", actor("person", 1, Json{{"presence", {{"anonymous", true}, {"photo", "/p.jpg"}}}}),
         false, std::nullopt},
        {"a visitor without one", actor("person", 7, Json{{"presence", Json::object()}}), false, std::nullopt},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        scene.v3 = row.withLayer ? &layer : nullptr;
        EXPECT_EQ(officePhotoOf(scene, row.actor.get()), row.photo);
    }
    EXPECT_EQ(officePhotoOf(scene, nullptr), std::nullopt);
    // An array in place of the map has to read as no photo rather than raise a JSON type error.
    const Json malformed = Json{{"avatars", Json::array({"x"})}};
    scene.worldDoc = &malformed;
    EXPECT_EQ(officePhotoOf(scene, actor("agent", 7).get()), std::nullopt);
    // Locals go in reverse order, so the role records are destroyed before the actors that point
    // to them. Clearing the pointers keeps them from dangling in between.
    attendant->v3Data = nullptr;
    client->v3Data = nullptr;

    // An empty path stays empty instead of turning into the bare base address. A relative path is
    // joined with exactly one slash, whether or not it brings its own. The last row shows that
    // text starting with "http" is left as it is, even without "://".
    const struct {
        const char *path, *abs;
    } abs[] = {{"", ""},
               {"/a/b.png", "https://bo.example/a/b.png"},
               {"a/b.png", "https://bo.example/a/b.png"},
               {"https://x.example/p", "https://x.example/p"},
               {"httpfoo", "httpfoo"}};
    for (const auto &a : abs)
        EXPECT_EQ(officeAbs(qs("https://bo.example"), qs(a.path)), qs(a.abs)) << a.path;
}

TEST_F(OfficeAvatarsTest, StatusLines) {
    // Shares the fixture's translator, so the layer's line is also made of bracketed keys.
    OV3Layer layer(*sim, scene.tr, nullptr, nullptr);
    // The pointer is passed by value but the actor behind it is changed, so giving an intent to a
    // shared actor shows in every row that holds it.
    const auto withIntent = [](OActorPtr a, const char *kind, const char *activity = nullptr) {
        OIntent i;
        i.kind = qs(kind);
        if (activity)
            i.activity = qs(activity);
        a->intent = i;
        return a;
    };
    const OActorPtr task = actor("task", 3);
    OV3Actor role(qs("t3"), qs("ratt"), Json{{"uid", 1}});
    task->v3Data = &role;
    struct Row {
        const char *what;
        OActorPtr actor;
        bool withLayer;
        QString status;
    };
    // Initialisers run from left to right: the layer's expected line is taken before the following
    // row gives the same task its "talk" intent. The loop then runs with that intent set in both
    // rows. Among the work rows, "chat" has no text of its own and falls back to work_task.
    const Row rows[] = {
        {"a presence visitor is online", withIntent(actor("person", 1, Json{{"presence", Json::object()}}), "work"), false,
         qs("<ov3_p_online>")},
        {"a task of the layer: its status line", task, true, layer.statusLine(*task)},
        {"a task before the layer: by its intent", withIntent(task, "talk"), false, qs("<st_talk>")},
        {"work on a report", withIntent(actor("person", 1), "work", "report"), false, qs("<st_work> · <work_report>")},
        {"work on OCR", withIntent(actor("person", 1), "work", "ocr"), false, qs("<st_work> · <work_ocr>")},
        {"other work", withIntent(actor("agent", 1), "work", "chat"), false, qs("<st_work> · <work_task>")},
        {"recent", withIntent(actor("person", 1), "recent"), false, qs("<st_recent min=≤15>")},
        {"at the fab", withIntent(actor("person", 1), "fab"), false, qs("<fab_kpi_inproc>")},
        {"an idle agent", actor("agent", 1), false, qs("<st_idle>")},
        {"an idle person", actor("person", 1), false, QString()},
    };
    // Without this the layer's row could pass by comparing two empty strings.
    EXPECT_FALSE(layer.statusLine(*task).isEmpty());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        scene.v3 = row.withLayer ? &layer : nullptr;
        EXPECT_EQ(officeStatusOf(scene, *row.actor), row.status);
    }
    // The role was declared after the task and is destroyed first, so the task must let go of it
    // here.
    task->v3Data = nullptr;
}

// Encodes a small green picture in memory; the painting check looks for that green.
QByteArray png() {
    QImage img(4, 4, QImage::Format_ARGB32);
    img.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return bytes;
}

// The image cache and the clock are shared by the whole process, so each test installs its own and
// puts the defaults back afterwards.
class OfficePhotoTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // An empty temporary directory ensures that the first load of a photo has to reach the
        // server, which the request counts depend on.
        framework::ImageCache::I().resetForTesting(dir.filePath(qs("images")));
        framework::Clock::install(&clock);
        ASSERT_TRUE(server.start());
    }
    void TearDown() override {
        // The installed clock is a member of this fixture, so it must be taken out before the
        // fixture is destroyed.
        framework::Clock::install(nullptr);
        framework::ImageCache::I().resetForTesting();
    }
    QString url(const char *path) const { return server.baseUrl().toString() + qs(path); }
    // Blue background and letter "A": neither is green, so a green pixel can come only from the
    // photo.
    OfficeAvatarLook look(const QString &photo) {
        OfficeAvatarLook l;
        l.background = Qt::blue;
        l.letter = qs("A");
        l.photo = photo;
        return l;
    }

    QTemporaryDir dir;
    framework::FakeClock clock;
    testing_support::FakeServer server;
};

TEST_F(OfficePhotoTest, ServedFailedAndNeverAnswered) {
    const auto answer = [](int status, QByteArray body, std::chrono::milliseconds delay = {}) {
        testing_support::FakeResponse r;
        r.status = status;
        r.body = std::move(body);
        r.delay = delay;
        return r;
    };
    server.on(qs("GET"), qs("/ok.png"), answer(200, png()));
    server.on(qs("GET"), qs("/missing.png"), answer(404, "no"));
    // The answer is due after an hour on the test's clock, so it stays open until the clock is
    // advanced near the end.
    server.on(qs("GET"), qs("/slow.png"), answer(200, png(), std::chrono::hours(1)));

    OfficeAvatar served(look(url("/ok.png")), 40);
    OfficeAvatar failed(look(url("/missing.png")), 40);
    // Held by pointer so that it can be destroyed while its request is still open.
    auto slow = std::make_unique<OfficeAvatar>(look(url("/slow.png")), 40);
    OfficeAvatar local(look(qs("file:///etc/passwd")), 40);
    EXPECT_EQ(served.showing(), qs("letter")) << "the letter until the photo is there";
    ASSERT_TRUE(testing_support::pumpUntil([&] { return served.hasPhoto(); }));
    EXPECT_EQ(served.showing(), qs("photo"));
    // Four avatars make three requests, because the file address is not sent to the server.
    // Waiting for the third one makes the later count meaningful.
    ASSERT_TRUE(server.waitForRequests(3));
    testing_support::pumpEvents();
    EXPECT_EQ(failed.showing(), qs("letter"));
    EXPECT_EQ(slow->showing(), qs("letter"));
    EXPECT_EQ(local.showing(), qs("letter"));
    // Photo requests go out without the session's credentials, whatever address the photo has.
    for (const auto &r : server.requests()) {
        EXPECT_FALSE(r.hasHeader("Authorization")) << r.path.toStdString();
        EXPECT_FALSE(r.hasHeader("Cookie"));
        EXPECT_NE(r.path, qs("/etc/passwd"));
    }
    EXPECT_EQ(server.requests().size(), 3u) << "only http(s) addresses are fetched";

    // The image is painted into the round frame.
    QImage shot(40, 40, QImage::Format_ARGB32_Premultiplied);
    // The black ground tells painted pixels from untouched ones. With a radius of 20 the centre
    // (20, 20) must be green, while the corner (0, 0) is about 28 pixels away and must stay black.
    shot.fill(Qt::black);
    served.render(&shot);
    EXPECT_EQ(QColor(shot.pixel(20, 20)), QColor(Qt::green));
    EXPECT_EQ(qAlpha(shot.pixel(0, 0)), 255) << "the corner stays outside the circle";
    EXPECT_EQ(QColor(shot.pixel(0, 0)), QColor(Qt::black));

    // A second avatar of the same photo comes from the file cache.
    OfficeAvatar again(look(url("/ok.png")), 40);
    ASSERT_TRUE(testing_support::pumpUntil([&] { return again.hasPhoto(); }));
    // Still three: the second avatar of this address made no new request.
    EXPECT_EQ(server.requests().size(), 3u);

    // The avatar of the slow photo goes before its answer.
    slow.reset();
    clock.advance(std::chrono::hours(2));
    EXPECT_TRUE(testing_support::pumpUntil(
        [&] { return framework::ImageCache::I().contains(qs("office-photo|") + url("/slow.png")); }));
    testing_support::pumpEvents();
}

} // namespace avatar_test
} // namespace orvane_sales_design_tv
