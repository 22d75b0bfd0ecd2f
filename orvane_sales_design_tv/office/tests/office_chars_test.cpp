// Character looks, CharSpec, the pose table and frames sampled pixel
// by pixel.

#include "orvane_sales_design_tv/office/office_art.h"

#include <gtest/gtest.h>

namespace orvane_sales_design_tv {
namespace {

// Turns seeds and look documents into CharSpec values, and those into small pixel frames, then
// compares both with expected colours and flags. A seed is hashed with ahash and fed to arng,
// whose number sequence fixes the traits; a look, tint or uniform then replaces some of them.
// charPoseIndex maps a direction, pose, frame and phase to one slot of the pose table, and
// drawCharFrame paints a spec in such a pose. The frame tests probe single pixels at fixed
// coordinates, so moving a body part by one pixel in the drawing code shows up here. The look and
// art document tests cover how a look is found before it reaches charSpec.
CharSpec specOf(const char *seed, const char *kind, std::optional<Json> look = std::nullopt) {
    return charSpec(QString::fromUtf8(seed), QString::fromUtf8(kind), std::nullopt, std::nullopt, std::nullopt,
                    look, false, std::nullopt);
}

// Gives a spec's colour text in the packed form that Px::at returns, so a painted pixel can be
// compared directly with a spec field.
quint32 charInk(const QString &c) { return pxColor(c); }

TEST(OfficeCharSpec, SeedsGiveTheDocumentedCharacters) {
    // The expected values are literals rather than computed ones, so they pin the palettes, the
    // thresholds and the order in which the numbers are drawn. One extra draw early in charSpec
    // would change the look of existing characters and fail here.
    const CharSpec p = specOf("p12", "person");
    EXPECT_EQ(p.skin, "#a86b43");
    EXPECT_EQ(p.hair, "#d8d2cc");
    EXPECT_EQ(p.hairStyle, 3);
    EXPECT_EQ(p.shirt, "#e9eef6");
    EXPECT_EQ(p.trousers, "#3a3046");
    EXPECT_EQ(p.shoes, "#5a3b2b");
    EXPECT_FALSE(p.glasses);
    EXPECT_FALSE(p.tie);
    EXPECT_FALSE(p.jacket);
    EXPECT_FALSE(p.headset);
    EXPECT_TRUE(p.longHair);
    // The darker and lighter tones derive from the final base colour, with a negative factor for
    // darker and a positive one for lighter.
    EXPECT_EQ(p.shirtDark, shade(p.shirt, -0.24));
    EXPECT_EQ(p.hairLight, shade(p.hair, 0.25));

    const CharSpec a = specOf("a7", "agent");
    EXPECT_EQ(a.skin, "#f7d7bd");
    EXPECT_EQ(a.hair, "#5e3a24");
    EXPECT_EQ(a.hairStyle, 3);
    EXPECT_EQ(a.shirt, "#ff9f43");
    EXPECT_EQ(a.trousers, "#26354a");
    EXPECT_EQ(a.shoes, "#5a3b2b");
    EXPECT_TRUE(a.glasses);
    EXPECT_FALSE(a.tie);
    EXPECT_FALSE(a.jacket);
    EXPECT_TRUE(a.headset);
    EXPECT_FALSE(a.longHair);

    EXPECT_EQ(specOf("p12", "person"), p) << "one seed twice gives one character";
    EXPECT_NE(specOf("p13", "person"), p);
}

// Replays the generator beside charSpec to show which draw feeds which trait. The fourth number,
// n[3], picks the shirt: with 0.42 an agent gets int(8.4) = 8, "#ff9f43" from the list of 20, and
// a person gets int(4.2) = 4, "#3e5878" from the list of 10.
TEST(OfficeCharSpec, PeopleDrawTwoMoreNumbersThanAgents) {
    const char *agentShirts[] = {"#4f7cff", "#ff7a59", "#36c2a4", "#f2c14e", "#b06cff", "#ff5e8e", "#57b8ff",
                                 "#8bd450", "#ff9f43", "#5ad1e6", "#e86a5a", "#7d8cff", "#ffcf5a", "#3fbf7f",
                                 "#c47dff", "#ff8fb1", "#46a0d9", "#e0b04a", "#64d6a8", "#f06f3e"};
    const char *otherShirts[] = {"#e9eef6", "#c9d6e8", "#f2e6d8", "#d8e8dc", "#3e5878",
                                 "#5b6b7d", "#8a6f8f", "#ece2c6", "#b8c9d9", "#7e9a86"};
    // The seeds mix letters, digits and Japanese text, so the hash is also tested on characters
    // outside ASCII.
    for (const char *seed : {"x1", "x2", "x3", "Ana", "42", "日本"}) {
        Arng r = arng(ahash(QString::fromUtf8(seed)));
        // Eleven numbers are drawn up front, in the order charSpec takes them. The array index is
        // therefore the position of a draw, and inserting a draw in charSpec shifts all later
        // positions.
        double n[11];
        for (double &v : n)
            v = r();
        const CharSpec a = specOf(seed, "agent");
        const CharSpec p = specOf(seed, "person");
        const CharSpec v = specOf(seed, "visitor");
        EXPECT_EQ(a.shirt, agentShirts[int(n[3] * 20)]) << seed;
        EXPECT_EQ(p.shirt, otherShirts[int(n[3] * 10)]) << seed;
        // For agents the long hair flag reads n[7]. A person uses n[7] for the tie and n[8] for
        // the jacket, so the same flag moves two places on, to n[9]. A draw of 0.32 at n[7] gives
        // an agent long hair but leaves a person without a tie.
        EXPECT_EQ(a.longHair, n[7] < 0.45) << seed;
        EXPECT_EQ(p.tie, n[7] < 0.3) << seed;
        EXPECT_EQ(p.jacket, n[8] < 0.35) << seed;
        EXPECT_EQ(p.longHair, n[9] < 0.45) << seed;
        EXPECT_EQ(v.longHair, a.longHair) << "other kinds skip the tie and jacket numbers too";
        EXPECT_FALSE(v.tie || v.jacket || v.headset);
        // Skin and hair style come out alike for an agent and a person with one seed, since the
        // sequences part ways only after those draws.
        EXPECT_EQ(a.skin, p.skin);
        EXPECT_EQ(a.hairStyle, p.hairStyle);
    }
}

TEST(OfficeCharSpec, EachLookKeyOverridesWhatItNames) {
    // Any look sets the flags it names from itself, so compare with an empty look.
    const CharSpec base = specOf("look-seed", "agent", Json::object());
    EXPECT_FALSE(base.longHair || base.glasses || base.jacket);
    EXPECT_TRUE(base.beard.isEmpty());
    // Pairs a look with the edit it should make to the base spec; an empty edit means the look
    // must change nothing.
    struct Case {
        const char *look;
        std::function<void(CharSpec &)> expect;
    };
    // Flags count only as JSON booleans, so the text "true" and the number 1 leave them off. The
    // key hp works the other way round: false takes the headset away and 0 changes nothing. A
    // fractional hs is cut toward zero, 5.9 to 5 and -1.5 to -1, and a numeric beard turns into
    // its text.
    const Case cases[] = {
        {R"({"skin":"#111111"})", [](CharSpec &s) { s.skin = "#111111", s.skinShadow = shade("#111111", -0.16); }},
        {R"({"hair":"#222222"})",
         [](CharSpec &s) { s.hair = "#222222", s.hairDark = shade("#222222", -0.28), s.hairLight = shade("#222222", 0.25); }},
        {R"({"shirt":"#333333"})",
         [](CharSpec &s) { s.shirt = "#333333", s.shirtDark = shade("#333333", -0.24), s.shirtLight = shade("#333333", 0.22); }},
        {R"({"hs":5.9})", [](CharSpec &s) { s.hairStyle = 5; }},
        {R"({"hs":-1.5})", [](CharSpec &s) { s.hairStyle = -1; }},
        {R"({"f":true})", [](CharSpec &s) { s.longHair = true; }},
        {R"({"f":"true"})", [](CharSpec &) {}},
        {R"({"gl":true})", [](CharSpec &s) { s.glasses = true; }},
        {R"({"jk":true})", [](CharSpec &s) { s.jacket = true; }},
        {R"({"jk":1})", [](CharSpec &) {}},
        {R"({"beard":"full"})", [](CharSpec &s) { s.beard = "full"; }},
        {R"({"beard":7})", [](CharSpec &s) { s.beard = "7"; }},
        {R"({"hp":false})", [](CharSpec &s) { s.headset = false; }},
        {R"({"hp":0})", [](CharSpec &) {}},
        {R"({"skin":null,"unknown":1})", [](CharSpec &) {}},
    };
    for (const Case &c : cases) {
        // Each case starts from a fresh copy of the base and compares the whole spec, so a key
        // that also touched some other field would fail.
        CharSpec want = base;
        c.expect(want);
        EXPECT_EQ(specOf("look-seed", "agent", Json::parse(c.look)), want) << c.look;
    }
    // Unlike the flags, which ignore a value of the wrong type, hs must be a number: text and
    // booleans both throw.
    EXPECT_THROW(specOf("look-seed", "agent", Json::parse(R"({"hs":"3"})")), OfficeFormatError);
    EXPECT_THROW(specOf("look-seed", "agent", Json::parse(R"({"hs":true})")), OfficeFormatError);
}

TEST(OfficeCharSpec, RobotDogUniformAndTint) {
    // The look also carries skin, gl and beard, and the checks below show that a robot takes none
    // of them: its skin and shoes are fixed, and shirt and trousers derive from the robot colour.
    const CharSpec robot = specOf("r1", "agent", Json::parse(R"({"robot":"#8899aa","skin":"#000000","gl":true,"beard":"full"})"));
    // An ASSERT rather than an EXPECT, because the next line dereferences the optional.
    ASSERT_TRUE(robot.robot);
    EXPECT_EQ(*robot.robot, "#8899aa");
    EXPECT_EQ(robot.skin, "#c9d1dc");
    EXPECT_EQ(robot.shirt, "#8899aa");
    EXPECT_EQ(robot.trousers, shade("#8899aa", -0.35));
    EXPECT_EQ(robot.shoes, "#3a3f4c");
    EXPECT_FALSE(robot.glasses || robot.headset);
    EXPECT_TRUE(robot.beard.isEmpty());

    // With both keys present the dog wins and robot stays unset. The skin still comes from the
    // seed, as the comparison with a spec without a look shows.
    const CharSpec dog = specOf("d1", "person", Json::parse(R"({"dog":"#aa7744","robot":"#ffffff","skin":"#000000"})"));
    ASSERT_TRUE(dog.dog);
    EXPECT_FALSE(dog.robot);
    EXPECT_EQ(*dog.dogDark, shade("#aa7744", -0.25));
    EXPECT_EQ(*dog.dogLight, shade("#aa7744", 0.22));
    EXPECT_EQ(dog.skin, specOf("d1", "person").skin) << "the dog ignores the other keys";

    const QString tint = QStringLiteral("#00ff00");
    const CharSpec plain = specOf("u1", "person");
    const CharSpec tinted = charSpec("u1", "person", std::nullopt, tint, std::nullopt, std::nullopt, false, std::nullopt);
    // The tint is blended into the seeded shirt at 0.55 instead of replacing it, so differently
    // seeded shirts stay distinguishable under one tint.
    EXPECT_EQ(tinted.shirt, mix(plain.shirt, tint, 0.55));
    // Tint, forced jacket and uniform are passed together to fix their order of precedence: the
    // uniform sets shirt, trousers and shoes and drops jacket and tie, while the accent colour
    // passes through unchanged.
    const CharSpec uniformed = charSpec("u1", "person", QStringLiteral("#ff0000"), tint, true, std::nullopt, true, std::nullopt);
    EXPECT_EQ(uniformed.shirt, "#3f5f8c") << "the tint stays out of the uniform";
    EXPECT_EQ(uniformed.trousers, "#34465f");
    EXPECT_EQ(uniformed.shoes, "#1f2428");
    EXPECT_FALSE(uniformed.jacket || uniformed.tie) << "even with the jacket forced on";
    EXPECT_EQ(uniformed.accent, std::optional<QString>("#ff0000"));
    // Throws away ten numbers so that the next call yields the eleventh. Dressing in a uniform
    // must therefore not skip the earlier draws, or the cap would read a different number.
    Arng r = arng(ahash("u1"));
    for (int i = 0; i < 10; ++i)
        r();
    EXPECT_EQ(uniformed.cap, r() < 0.55) << "the cap draws the eleventh number of a person";
    // The last argument recolours the uniform's shirt, taking the place of the "#3f5f8c" seen
    // above.
    const CharSpec coloured = charSpec("u1", "agent", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true,
                                       QStringLiteral("#123456"));
    EXPECT_EQ(coloured.shirt, "#123456");
    // A given jacket argument beats the seeded draw in both directions; the same seed is used
    // twice, so one of the two calls must differ from what the draw alone would give.
    EXPECT_EQ(charSpec("u1", "person", std::nullopt, std::nullopt, false, std::nullopt, false, std::nullopt).jacket, false);
    EXPECT_EQ(charSpec("u1", "person", std::nullopt, std::nullopt, true, std::nullopt, false, std::nullopt).jacket, true);
}

TEST(OfficeLook, ReadsAgentsAndUidKeys) {
    const Json doc = Json::parse(R"({
        "agents": {"ana": {"hair": "#111111"}, "bob": "not a map", "cid": {"robot": "#abcdef"}},
        "uid_key": {"7": "cid", "8": "ana", "9": "nobody"}
    })");
    struct Case {
        const char *name;
        std::optional<QString> key;
        qint64 uid;
        std::optional<Json> look;
    };
    // The uid path goes through two maps: 7 leads to "cid" in uid_key, and "cid" to its look in
    // agents. It is taken when the key is absent or unknown. A key that exists but holds no map,
    // like "bob", ends the search with no look, although uid 7 would have found one.
    const Case cases[] = {
        {"key found", QStringLiteral("ana"), 7, Json::parse(R"({"hair":"#111111"})")},
        {"missing key falls back to uid", QStringLiteral("zed"), 7, Json::parse(R"({"robot":"#abcdef"})")},
        {"no key uses uid", std::nullopt, 8, Json::parse(R"({"hair":"#111111"})")},
        {"key to a text", QStringLiteral("bob"), 7, std::nullopt},
        {"uid to an unknown agent", std::nullopt, 9, std::nullopt},
        {"unknown uid", std::nullopt, 1, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(officeLook(doc, c.key, c.uid), c.look) << c.name;

    // No document and a document without the sections both mean no look, whereas a section of the
    // wrong type throws. Callers have to expect the exception for malformed documents.
    EXPECT_EQ(officeLook(std::nullopt, QStringLiteral("ana"), 7), std::nullopt);
    EXPECT_EQ(officeLook(Json::object(), QStringLiteral("ana"), 7), std::nullopt);
    EXPECT_THROW(officeLook(Json::parse(R"({"agents": []})"), QStringLiteral("a"), 1), OfficeFormatError);
    EXPECT_THROW(officeLook(Json::parse(R"({"uid_key": 5})"), QStringLiteral("a"), 1), OfficeFormatError);

    // The copy is the caller's.
    std::optional<Json> look = officeLook(doc, QStringLiteral("ana"), 0);
    (*look)["hair"] = "#000000";
    EXPECT_EQ(officeLook(doc, QStringLiteral("ana"), 0)->at("hair"), "#111111");
}

TEST(OfficeLook, ArtDocumentSlotIsEmptyUntilSet) {
    EXPECT_FALSE(officeArtDoc().has_value());
    setOfficeArtDoc(Json::parse(R"({"agents": {"ana": {"gl": true}}})"));
    EXPECT_EQ(officeLook(officeArtDoc(), QStringLiteral("ana"), 0), Json::parse(R"({"gl":true})"));
    // The slot is shared by the whole process, so the test empties it again; a later test that
    // expects no document would otherwise see this one.
    setOfficeArtDoc(std::nullopt);
    EXPECT_FALSE(officeArtDoc().has_value());
}

TEST(OfficePoses, PoseIndexTable) {
    struct Case {
        const char *direction, *pose;
        int frame, phase, index;
    };
    // Each direction owns a block of 27 slots, in the order down, up, left, right. Right, walk,
    // frame 5 gives 81 + 5 mod 4 = 82, and frame -1 wraps to 3. An unknown direction reads as down
    // ("north" sit is 14) and an unknown pose as stand ("dance" is 4).
    const Case cases[] = {
        {"right", "walk", 5, 0, 82},  {"up", "talk", 0, 1, 37},   {"left", "phone", 0, 1, 67},
        {"north", "sit", 0, 0, 14},   {"down", "dance", 0, 1, 4}, {"down", "walk", 0, 0, 0},
        {"down", "walk", 3, 1, 3},    {"down", "walk", -1, 0, 3}, {"up", "carry", 2, 0, 34},
        {"left", "talk", 0, 0, 63},   {"left", "talk", 9, 7, 64}, {"down", "type", 3, 1, 17},
        {"right", "cheer", 0, 1, 107}, {"right", "stand", 2, 1, 85}, {"up", "sleep", 0, 1, 45},
        {"down", "bench", 0, 0, 21},  {"down", "eat", 0, 1, 20},  {"left", "wave", 0, 0, 77},
    };
    for (const Case &c : cases)
        EXPECT_EQ(charPoseIndex(c.direction, c.pose, c.frame, c.phase), c.index)
            << c.direction << " " << c.pose << " " << c.frame << " " << c.phase;
    // Every row of every direction is reachable.
    std::vector<bool> seen(kCharFrames);
    // Marks the slot each table row resolves to. A slot that no row reaches stays false, and the
    // count below then falls short of kCharFrames.
    for (const char *d : {"down", "up", "left", "right"})
        for (const CharPose &row : charPoses)
            seen[charPoseIndex(d, row.pose, row.frame, row.phase)] = true;
    EXPECT_EQ(std::count(seen.begin(), seen.end(), true), kCharFrames);
}

// ---------------------------------------------------------------------------

CharSpec framesSpec(std::function<void(CharSpec &)> edit = {}) {
    // Starts from a seeded agent and fixes the traits that would paint over the probed pixels, so
    // tests don't depend on what the seed drew for them. The headset is left as it is; tests that
    // need a bare head switch it off themselves.
    CharSpec s = specOf("frames", "agent");
    s.hairStyle = 0;
    s.longHair = false;
    s.beard.clear();
    s.cap = false;
    s.glasses = false;
    // Calling an empty std::function throws, so the edit runs only when one was given. It runs
    // last and can override the neutral values.
    if (edit)
        edit(s);
    return s;
}

TEST(OfficeFrames, RightIsTheMirrorOfLeft) {
    // A plain agent, one with accessories, a robot and a dog, so that the mirroring is checked for
    // the separate head and body drawings too.
    const std::vector<CharSpec> specs = {
        framesSpec(),
        framesSpec([](CharSpec &s) { s.hairStyle = 4, s.beard = "full", s.glasses = true, s.cap = true; }),
        specOf("robo", "agent", Json::parse(R"({"robot":"#8899aa"})")),
        specOf("rex", "person", Json::parse(R"({"dog":"#aa7744"})")),
    };
    for (const CharSpec &s : specs) {
        for (const CharPose &row : charPoses) {
            const Px right = drawCharFrame(s, "right", row.pose, row.frame, row.phase);
            const Px left = drawCharFrame(s, "left", row.pose, row.frame, row.phase);
            ASSERT_EQ(right.width(), kCharWidth);
            ASSERT_EQ(right.height(), kCharHeight);
            EXPECT_EQ(right, left.flipX()) << row.pose << row.frame << row.phase;
            // Guards the check above: if the side view were symmetric, a right view that was never
            // flipped would pass as well.
            EXPECT_NE(left, left.flipX()) << "the side view is not symmetric";
        }
    }
}

// The lowest row with a painted pixel.
int lowestRow(const Px &px) {
    // Scans upward from the bottom row and stops at the first pixel whose top byte, the alpha, is
    // not zero. A blank frame gives -1.
    for (int y = px.height() - 1; y >= 0; --y)
        for (int x = 0; x < px.width(); ++x)
            if (px.at(x, y) >> 24)
                return y;
    return -1;
}

TEST(OfficeFrames, SeatedPosesLegsAndHeads) {
    const CharSpec s = framesSpec();
    const quint32 shoes = charInk(s.shoes);
    // Standing, the soles are on rows 22 and 23 in every view.
    for (const char *view : {"down", "up", "left"})
        EXPECT_EQ(lowestRow(drawCharFrame(s, view, "stand", 0, 0)), 24) << view << " (outline below the soles)";
    // Seated from behind or from the side: no legs below the sunk torso.
    for (const char *pose : {"sit", "type", "read", "sleep"}) {
        // Row 20 against 24 when standing: four rows less, because the legs are left out and the
        // torso's end becomes the lowest paint.
        for (const char *view : {"up", "left"})
            EXPECT_EQ(lowestRow(drawCharFrame(s, view, pose, 0, 0)), 20) << pose << " " << view;
        EXPECT_EQ(drawCharFrame(s, "down", pose, 0, 0).at(5, 23), shoes) << pose << " front shows the feet";
    }
    // Eating shows legs in every view.
    for (const char *view : {"down", "up", "left"})
        EXPECT_EQ(drawCharFrame(s, view, "eat", 0, 0).at(5, 23), shoes) << view;

    // The front eye's highlight marks the head: stand 6, seated 8, sleeping 11.
    const quint32 eye = 0xFF3B3550u;
    // The same column is probed at three heights, so the checks measure how far the head sinks:
    // two rows when seated and five when asleep.
    EXPECT_EQ(drawCharFrame(s, "down", "stand", 0, 0).at(5, 6), eye);
    EXPECT_EQ(drawCharFrame(s, "down", "sit", 0, 0).at(5, 8), eye);
    EXPECT_EQ(drawCharFrame(s, "down", "sleep", 0, 0).at(5, 11), eye);
}

TEST(OfficeFrames, WalkFramesBobAndStride) {
    const CharSpec s = framesSpec();
    for (const char *view : {"down", "up", "left"}) {
        const Px stand = drawCharFrame(s, view, "stand", 0, 0);
        // Frames 0 and 2 of the walk are the standing picture and frames 1 and 3 the two strides,
        // so a full cycle reads stand, step, stand, other step.
        EXPECT_EQ(drawCharFrame(s, view, "walk", 0, 0), stand) << view;
        EXPECT_EQ(drawCharFrame(s, view, "walk", 2, 0), stand) << view;
        EXPECT_NE(drawCharFrame(s, view, "walk", 1, 0), stand) << view;
        EXPECT_NE(drawCharFrame(s, view, "walk", 1, 0), drawCharFrame(s, view, "walk", 3, 0)) << view;
    }
    // The neck rises by one pixel.
    const quint32 neck = charInk(s.skinShadow);
    EXPECT_EQ(drawCharFrame(s, "down", "stand", 0, 0).at(7, 11), neck);
    EXPECT_EQ(drawCharFrame(s, "down", "walk", 1, 0).at(7, 10), neck);
    // Side stride: the front shoe reaches column 2, the back one column 12.
    const Px stride = drawCharFrame(s, "left", "walk", 1, 0);
    EXPECT_EQ(stride.at(2, 21), charInk(s.shoes));
    EXPECT_EQ(stride.at(12, 21), charInk(s.shoes));
    EXPECT_EQ(stride.at(4, 18), charInk(s.trousers)) << "frame 1: the front leg in the light tone";
    // In the opposite stride the legs swap places, so the same pixel now belongs to the leg in the
    // dark tone. This is what tells frames 1 and 3 apart from the side.
    EXPECT_EQ(drawCharFrame(s, "left", "walk", 3, 0).at(4, 18), charInk(s.trousersDark));
}

TEST(OfficeFrames, HairStylesAndAccessories) {
    const QString hair = QStringLiteral("#6b3b6e");
    // Sets the dark and light hair tones by hand, since changing the hair field of a finished spec
    // does not recompute them. The headset is off so it can't cover the probed hair pixels.
    auto withHair = [&](int style, bool longHair) {
        return framesSpec([&](CharSpec &s) {
            s.hair = hair, s.hairDark = shade(hair, -0.28), s.hairLight = shade(hair, 0.25);
            s.hairStyle = style, s.longHair = longHair;
            s.headset = false;
        });
    };
    const quint32 Hr = charInk(hair);
    // Long hair at the front hangs at column 2, behind it covers (4, 10).
    struct Case {
        int style;
        bool longHair;
        bool longFront, longBack;
    };
    // Style 3 is long without the flag. With the flag set, style 0 is long in every view, style 2
    // only from behind, and style 5 in none of them.
    const Case cases[] = {
        {3, false, true, true}, {0, true, true, true},  {2, true, false, true},
        {5, true, false, false}, {0, false, false, false},
    };
    for (const Case &c : cases) {
        const CharSpec s = withHair(c.style, c.longHair);
        EXPECT_EQ(drawCharFrame(s, "down", "stand", 0, 0).at(2, 8) == Hr, c.longFront) << c.style << c.longHair;
        EXPECT_EQ(drawCharFrame(s, "up", "stand", 0, 0).at(4, 10) == Hr, c.longBack) << c.style << c.longHair;
        EXPECT_EQ(drawCharFrame(s, "left", "stand", 0, 0).at(11, 10) == Hr, c.longFront) << c.style << c.longHair;
    }
    EXPECT_EQ(drawCharFrame(withHair(4, false), "up", "stand", 0, 0).at(7, 12), Hr) << "the tail";

    // Keeps the seeded agent's headset, unlike the hair cases above, and picks a pure red accent
    // so that the badge pixel can't be mistaken for another colour.
    const CharSpec agent = framesSpec([](CharSpec &s) { s.glasses = true, s.accent = "#ff0000"; });
    const Px front = drawCharFrame(agent, "down", "stand", 0, 0);
    EXPECT_EQ(front.at(2, 6), 0xFF5AF2D6u) << "headset light";
    EXPECT_EQ(front.at(7, 6), 0xFF2B2F3Bu) << "glasses bridge";
    EXPECT_EQ(front.at(10, 13), 0xFFFFFFFFu) << "agent mark";
    EXPECT_EQ(front.at(5, 12), 0xFFFF0000u) << "badge";
    EXPECT_EQ(front.at(5, 13), 0xFFF6F2E8u);
    const Px back = drawCharFrame(agent, "up", "stand", 0, 0);
    EXPECT_EQ(back.at(5, 1), 0xFF2B2F3Bu) << "headset band behind";
    // The agent mark sits on the chest, so the same pixel seen from behind must not be white.
    EXPECT_NE(back.at(10, 13), 0xFFFFFFFFu);

    const CharSpec bearded = framesSpec([](CharSpec &s) { s.beard = "full", s.headset = false; });
    EXPECT_EQ(drawCharFrame(bearded, "down", "stand", 0, 0).at(7, 9), 0xFF7A4A3Au);
    // Compares whole frames: both specs lack the headset and differ only in the beard, so a single
    // beard pixel painted at the back would break the equality.
    EXPECT_EQ(drawCharFrame(bearded, "up", "stand", 0, 0), drawCharFrame(framesSpec([](CharSpec &s) { s.headset = false; }), "up", "stand", 0, 0))
        << "no beard from behind";
}

TEST(OfficeFrames, RobotsAndDogsTakeTheirOwnHeadsAndBodies) {
    // Built through a look instead of framesSpec, because the robot colour has to reach shirt,
    // trousers and the robot field together.
    const CharSpec robot = specOf("robo", "agent", Json::parse(R"({"robot":"#8899aa"})"));
    const Px front = drawCharFrame(robot, "down", "stand", 0, 0);
    EXPECT_EQ(front.at(7, 0), 0xFFFF5E8Eu) << "antenna tip";
    EXPECT_EQ(front.at(6, 6), 0xFF5AF2D6u) << "eye";
    EXPECT_EQ(front.at(4, 5), 0xFF1B2236u) << "visor";
    EXPECT_EQ(front.at(6, 14), charInk("#8899aa")) << "the body in the robot colour";
    EXPECT_EQ(drawCharFrame(robot, "up", "stand", 0, 0).at(5, 4), charInk(shade("#8899aa", -0.3))) << "back panel";

    const CharSpec dog = specOf("rex", "person", Json::parse(R"({"dog":"#aa7744"})"));
    const quint32 tongue = 0xFFE86A7Au;
    // The tongue shows in the lively poses and not in the quiet ones; both lists probe the same
    // pixel, so the pair also proves that the colour comes from the pose.
    for (const char *pose : {"walk", "talk", "wave", "cheer"})
        EXPECT_EQ(drawCharFrame(dog, "down", pose, 0, 0).at(8, 12), tongue) << pose;
    for (const char *pose : {"stand", "carry", "drink", "phone"})
        EXPECT_NE(drawCharFrame(dog, "down", pose, 0, 0).at(8, 12), tongue) << pose;
    const Px side = drawCharFrame(dog, "left", "stand", 0, 0);
    EXPECT_EQ(side.at(0, 11), 0xFF2A1D18u) << "nose";
    EXPECT_EQ(side.at(3, 10), 0xFF1D1A2Au) << "open eye";
    EXPECT_EQ(drawCharFrame(dog, "left", "sleep", 0, 0).at(2, 14), charInk(*dog.dogDark)) << "closed eye, lying";
    EXPECT_EQ(side.at(6, 21), charInk("#aa7744")) << "standing legs";
    // The pixel that holds a standing leg holds a paw when the dog lies down, so the fur colour is
    // expected at the same place in both poses.
    EXPECT_EQ(drawCharFrame(dog, "left", "sit", 0, 0).at(6, 21), charInk("#aa7744")) << "lying paws";
    EXPECT_EQ(lowestRow(drawCharFrame(dog, "up", "sleep", 0, 0)), 19) << "no legs behind a lying dog";
    // At this spot a person's head would show skin; any other colour means that the dog's head was
    // drawn in its place.
    EXPECT_NE(side.at(4, 4), charInk(dog.skin)) << "no person head";
}

} // namespace
} // namespace orvane_sales_design_tv
