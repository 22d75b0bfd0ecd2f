// Room labels and person tags over zooms, positions and names; the label
// layout cache at its cap; the tolerant colour reader.

#include "orvane_sales_design_tv/ai_office_v2/office_labels.h"

#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"
#include "orvane_sales_design_tv/ai_office_v2/v3_state.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include <gtest/gtest.h>

#include <QPainter>

namespace orvane_sales_design_tv {
namespace {

// Checks the label helpers by value, then the placement of person tags and room labels through a
// scene. The first tests call the scale, word, colour, cache and face functions directly.
// OfficeTagsTest fills a scene with pointers to its own world, simulation, state and cache; a test
// adds people or a room and asks for labels at a given zoom or offset. Tags come back as a list
// and can be compared directly, while room labels are recognised by the keys their drawing leaves
// in the sprite cache.
QString ql(const char *s) { return QString::fromUtf8(s); }

TEST(OfficeLabels, ScaleWordsAndColours) {
    EXPECT_DOUBLE_EQ(officeLabelScale(540), 0.6);
    EXPECT_DOUBLE_EQ(officeLabelScale(1080), 1);
    EXPECT_DOUBLE_EQ(officeLabelScale(2160), 1.6);
    EXPECT_DOUBLE_EQ(officeLabelScale(300), 0.6);

    struct Word {
        const char *name, *word;
    };
    // Length is counted in whole characters, not UTF-16 units: ten emoji are 20 units, yet eight
    // of them remain before the ellipsis. Nine characters still fit uncut; a longer word keeps
    // eight.
    for (const Word &w : {Word{"  Ana Maria  ", "Ana"}, Word{"山田\u3000太郎", "山田"}, Word{"Abcdefghijk", "Abcdefgh…"},
                          Word{"Abcdefghi", "Abcdefghi"}, Word{"", ""}, Word{"😀😀😀😀😀😀😀😀😀😀", "😀😀😀😀😀😀😀😀…"}})
        EXPECT_EQ(officeTagWord(ql(w.name)), ql(w.word)) << w.name;

    EXPECT_EQ(aiHex(ql("#3a7bd5")), 0xFF3A7BD5u);
    EXPECT_EQ(aiHex(ql("3a7bd5")), 0xFF3A7BD5u);
    // Six hex digits are needed, with or without the hash. Three digits, eight digits with alpha
    // and non-hex letters end at the same fallback colour.
    EXPECT_EQ(aiHex(ql("#abc")), 0xFF94A3B8u);
    EXPECT_EQ(aiHex(ql("#ff3a7bd5")), 0xFF94A3B8u);
    EXPECT_EQ(aiHex(ql("#zzzzzz")), 0xFF94A3B8u);
}

TEST(OfficeLabels, TheLayoutCacheEmptiesWholeAtItsCap) {
    AiLabelCache cache;
    for (int i = 0; i < 401; ++i)
        cache.get(QString::number(i), AiLabelStyle{13}, 100);
    EXPECT_EQ(cache.size(), 401);
    const auto again = cache.get(ql("0"), AiLabelStyle{13}, 100);
    EXPECT_EQ(cache.size(), 401) << "a hit adds nothing";
    EXPECT_EQ(again, cache.get(ql("0"), AiLabelStyle{13}, 100));
    // The size check comes before an insert and a hit skips it: at 401 entries, asking for "0"
    // again changes nothing, but the new size 14 clears the lot and is then stored alone.
    EXPECT_NE(again, cache.get(ql("0"), AiLabelStyle{14}, 100)) << "the size is part of the key";
    EXPECT_EQ(cache.size(), 1) << "the 402nd layout empties the cache first";
    const auto cut = cache.get(ql("a rather long room name for a tiny label"), AiLabelStyle{13}, 60);
    EXPECT_LE(cut->size.width(), 60);
    EXPECT_TRUE(cut->text.text().endsWith(ql("…")));
}

TEST(OfficeLabels, TheSpriteFaceShowsTheHeadOfAFrame) {
    // A 16 x 26 frame: red head rows, blue below; the face takes 12 x 13
    // from two pixels in and stretches it over the avatar.
    QImage atlas(40, 30, QImage::Format_ARGB32_Premultiplied);
    atlas.fill(Qt::blue);
    // Red covers just the expected cut: x from 10 + 2 = 12, 12 wide, and 13 rows down.
    for (int y = 0; y < 13; ++y)
        for (int x = 12; x < 24; ++x)
            atlas.setPixel(x, y, 0xFFFF0000);
    QImage avatar(100, 100, QImage::Format_ARGB32_Premultiplied);
    avatar.fill(Qt::black);
    QPainter p(&avatar);
    officeSpriteFace(p, QSizeF(100, 100), atlas, BakeRect{10, 0, 16, 26});
    p.end();
    EXPECT_EQ(avatar.pixel(50, 50), 0xFFFF0000u);
    EXPECT_EQ(avatar.pixel(2, 50), 0xFF000000u) << "a margin of 6 %";
    EXPECT_EQ(avatar.pixel(50, 99), 0xFFFF0000u) << "the head runs past the bottom";
}

class OfficeTagsTest : public ::testing::Test {
protected:
    void SetUp() override {
        world = sim_test::gridWorld({std::string(100, '.')});
        sim = std::make_unique<OSim>(*world, std::make_unique<OSeededRandom>(1));
        // The scene holds plain pointers into the fixture, so it is valid as long as the fixture's
        // members are.
        scene.world = world.get();
        scene.sim = sim.get();
        scene.v3State = &v3;
        scene.labels = &labels;
        scene.texts = &texts;
    }
    OActor &person(qint64 id, const char *name, double x, double y) {
        auto a = std::make_shared<OActor>(ql("person"), id, Json{{"department_id", 3}});
        a->name = ql(name);
        a->x = x;
        a->y = y;
        a->visible = true;
        sim->actors.push_back(a);
        return *a;
    }
    std::vector<OfficeTag> tags(double zoom, QSizeF size = {800, 600}) {
        // Without a painter the call still places the tags and hands them back; the offsets are 0,
        // and the label scale follows from the view's height.
        return officeTags(nullptr, size, scene, 0, 0, zoom, officeLabelScale(size.height()));
    }

    std::unique_ptr<OWorld> world;
    std::unique_ptr<OSim> sim;
    V3State v3;
    AiLabelCache labels;
    OfficeTexts texts{ql("en")};
    OfficeLabelScene scene;
};

TEST_F(OfficeTagsTest, PeopleAtOneSpotStackAndTheFourthGetsNone) {
    for (int i = 0; i < 4; ++i)
        person(i + 1, "Ana", 200, 200);
    const auto placed = tags(1);
    ASSERT_EQ(placed.size(), 3u);
    const double H = placed[0].rect.height(), pad = 2 * officeLabelScale(600);
    // Tops grow by one tag height plus the padding, so the stack runs downwards; after two such
    // steps there is no further place for the fourth person.
    EXPECT_NEAR(placed[1].rect.top() - placed[0].rect.top(), H + pad, 1e-9);
    EXPECT_NEAR(placed[2].rect.top() - placed[0].rect.top(), 2 * (H + pad), 1e-9);
    EXPECT_TRUE(placed[0].pill);
    EXPECT_EQ(placed[0].label, ql("Ana"));
    EXPECT_EQ(placed[0].initial, ql("A"));
}

TEST_F(OfficeTagsTest, ACrowdNeverOverlaps) {
    // A crowded corridor: 40 people a few pixels apart, at several zooms.
    for (int i = 0; i < 40; ++i)
        person(i + 1, i % 2 ? "Sora Kudo" : "Mika", 100 + (i * 37) % 120, 150 + (i * 13) % 40);
    // 0.79 and 0.8 sit on both sides of the limit for compact tags, which carry neither an initial
    // nor a pill.
    for (const double zoom : {0.5, 0.79, 0.8, 1.0, 2.0, 4.0}) {
        SCOPED_TRACE(zoom);
        const auto placed = tags(zoom, {1600, 1000});
        EXPECT_FALSE(placed.empty());
        for (std::size_t i = 0; i < placed.size(); ++i)
            for (std::size_t j = i + 1; j < placed.size(); ++j)
                EXPECT_FALSE(placed[i].rect.intersects(placed[j].rect)) << i << " " << j;
        const bool compact = zoom < 0.8;
        for (const OfficeTag &t : placed) {
            EXPECT_EQ(t.initial.isEmpty(), compact);
            if (compact)
                EXPECT_FALSE(t.pill);
        }
    }
}

TEST_F(OfficeTagsTest, NicknamesBusyPeopleAndTheView) {
    OActor &ana = person(5, "Ana Souza", 100, 100);
    sim->worldDoc = Json{{"nicks", {{"5", "Aninha"}}}};
    OIntent work;
    work.kind = ql("work");
    person(6, "Busy Bee", 400, 300).intent = work;
    person(7, "Out Of View", 2000, 100);
    person(8, "Above", 100, 10);  // its tag would hang at y 12, under the head-up line
    const auto placed = tags(1);
    ASSERT_EQ(placed.size(), 2u);
    EXPECT_EQ(placed[0].label, ql("Busy")) << "busy people are placed first";
    EXPECT_EQ(placed[1].actor, &ana);
    EXPECT_EQ(placed[1].label, ql("Aninha"));
    EXPECT_EQ(placed[1].initial, ql("A")) << "the initial of the name";
    // nicks may also be something other than an object; the tag then falls back to the first word
    // of the name.
    sim->worldDoc = Json{{"nicks", "none"}};
    EXPECT_EQ(tags(1)[1].label, ql("Ana"));
}

TEST_F(OfficeTagsTest, RoomLabelsByZoomAndPlace) {
    // Labels are drawn into the image cache: its keys tell which were made.
    ORoom &room = world->rooms.emplace_back();
    room.key = ql("dept:3");
    room.x = 10;
    room.y = 5;
    room.w = 8;
    room.h = 4;
    QImage img(800, 600, QImage::Format_ARGB32_Premultiplied);
    const auto labelled = [&](double left, double top, double zoom) {
        // Keys from an earlier call would count as a new label, so the cache is emptied each time.
        v3.sprites.clear();
        QPainter p(&img);
        officeOverlayLabels(p, QSizeF(800, 600), scene, left, top, zoom);
        return std::any_of(v3.sprites.begin(), v3.sprites.end(),
                           [](const auto &e) { return e.first.startsWith(QLatin1String("R|")); });
    };
    EXPECT_FALSE(labelled(0, 0, 0.59));
    EXPECT_TRUE(labelled(0, 0, 0.6));
    // The label's corner: sx = (160 - left) + 4, sy = (80 - top) + 2 at zoom 1.
    EXPECT_TRUE(labelled(363, 0, 1)) << "sx -199";
    EXPECT_FALSE(labelled(365, 0, 1)) << "sx -201";
    EXPECT_TRUE(labelled(0, 42, 1)) << "sy 40";
    EXPECT_FALSE(labelled(0, 43, 1)) << "sy 39";
    room.yard = true;
    EXPECT_FALSE(labelled(0, 0, 1)) << "yards are not labelled";
}

} // namespace
} // namespace orvane_sales_design_tv
