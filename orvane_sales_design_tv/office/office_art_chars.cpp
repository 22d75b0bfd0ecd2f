// Characters: looks from the art document, the CharSpec drawn from a seed,
// the pose table and the painting of one frame.

#include "orvane_sales_design_tv/office/office_art.h"

#include <array>

namespace orvane_sales_design_tv {

namespace {

// Colours are chosen by scaling a seeded draw to the palette length, so adding, removing or
// reordering entries changes how characters with existing seeds look.
const std::array<const char *, 6> kSkins = {"#f7d7bd", "#f0c29f", "#e0a77c", "#c98a5c", "#a86b43", "#7c4b2f"};
const std::array<const char *, 11> kHairs = {"#2a2230", "#3d2a22", "#5e3a24", "#8b5a2b", "#c99a4b", "#e6cf86",
                                             "#9b3b2b", "#39476e", "#d8d2cc", "#6b3b6e", "#1f3b3a"};
const std::array<const char *, 20> kAgentShirts = {"#4f7cff", "#ff7a59", "#36c2a4", "#f2c14e", "#b06cff",
                                                   "#ff5e8e", "#57b8ff", "#8bd450", "#ff9f43", "#5ad1e6",
                                                   "#e86a5a", "#7d8cff", "#ffcf5a", "#3fbf7f", "#c47dff",
                                                   "#ff8fb1", "#46a0d9", "#e0b04a", "#64d6a8", "#f06f3e"};
const std::array<const char *, 10> kOtherShirts = {"#e9eef6", "#c9d6e8", "#f2e6d8", "#d8e8dc", "#3e5878",
                                                   "#5b6b7d", "#8a6f8f", "#ece2c6", "#b8c9d9", "#7e9a86"};
const std::array<const char *, 6> kTrousers = {"#2d3346", "#3a3046", "#4a4a58", "#26354a", "#5a4a3a", "#33404a"};

// Takes one number from the generator per call. With six colours a draw of 0.5 gives index 3. The
// clamp to N - 1 keeps the index inside the array even if a draw reaches 1.
template <std::size_t N>
QString pickPalette(Arng &r, const std::array<const char *, N> &palette) {
    const auto i = static_cast<std::size_t>(r() * N);
    return QString::fromLatin1(palette[std::min(i, N - 1)]);
}

// The single art document of the process, built empty on first use. The getter and the setter
// below both go through this reference, so a reference kept from officeArtDoc() sees a document
// that is set later.
std::optional<Json> &artDocSlot() {
    static std::optional<Json> doc;
    return doc;
}

// A map entry of the art document: the map, none when absent or null, a
// format error for anything else.
const Json *artSection(const Json &doc, const char *name) {
    if (!doc.is_object())
        return nullptr;
    const auto it = doc.find(name);
    if (it == doc.end() || it->is_null())
        return nullptr;
    if (!it->is_object())
        throw OfficeFormatError(std::string("the art document's \"") + name + "\" is not a map");
    return &*it;
}

// A key holding JSON null counts as absent, the same rule artSection follows. The pointer refers
// into the look and lasts no longer than it does.
const Json *lookEntry(const Json &look, const char *key) {
    const auto it = look.find(key);
    if (it == look.end() || it->is_null())
        return nullptr;
    return &*it;
}

// Strict on type: a number 1 or a text "true" reads as false, as does a missing key.
bool isTrue(const Json &look, const char *key) {
    const Json *v = lookEntry(look, key);
    return v && v->is_boolean() && v->get<bool>();
}

enum class CharView { Front, Back, Side };

// Left and right share one view because every frame is drawn facing left and mirrored for right at
// the end. Any other word, "down" included, falls through to the front view.
CharView viewOf(const QString &v) {
    if (v == QLatin1String("up"))
        return CharView::Back;
    if (v == QLatin1String("left") || v == QLatin1String("right"))
        return CharView::Side;
    return CharView::Front;
}

bool isOneOf(const QString &pose, std::initializer_list<const char *> words) {
    for (const char *w : words)
        if (pose == QLatin1String(w))
            return true;
    return false;
}

// Poses that lower a person by two pixels and make a dog lie down. "bench" is not among them, so
// it is drawn at standing height.
bool seatedPose(const QString &pose) { return isOneOf(pose, {"sit", "type", "read", "sleep", "eat"}); }

} // namespace

const std::optional<Json> &officeArtDoc() { return artDocSlot(); }
void setOfficeArtDoc(std::optional<Json> doc) { artDocSlot() = std::move(doc); }

// Tries the key first and the uid second, and returns a copy of the look. With a key that names no
// agent and uid 7, the entry "7" of uid_key supplies the key to look up in agents. Both sections
// are fetched before either is used, so a uid_key that is not a map throws even when the key alone
// would have matched.
std::optional<Json> officeLook(const std::optional<Json> &doc, const std::optional<QString> &key, qint64 uid) {
    if (!doc)
        return std::nullopt;
    const Json *agents = artSection(*doc, "agents");
    const Json *idMap = artSection(*doc, "uid_key");
    auto agentLook = [agents](const QString &k) -> const Json * {
        if (!agents)
            return nullptr;
        const auto it = agents->find(k.toStdString());
        return it == agents->end() || it->is_null() ? nullptr : &*it;
    };
    std::optional<QString> k = key;
    // The given key is dropped only when its agent entry is missing or null. An entry of another
    // wrong type still counts as found here, so it ends in no look below rather than in the uid
    // fallback.
    if (!k || !agentLook(*k)) {
        k.reset();
        if (idMap) {
            const auto it = idMap->find(std::to_string(uid));
            if (it != idMap->end() && !it->is_null())
                k = jsonText(*it);
        }
    }
    if (!k)
        return std::nullopt;
    const Json *look = agentLook(*k);
    if (!look || !look->is_object())
        return std::nullopt;
    return *look;
}

// Rolls a full random character first, then lays the overrides on top: the jacket argument, the
// look, the robot or dog colours, and last the uniform or the tint. Later steps win. The same seed
// with the same other arguments gives the same character.
CharSpec charSpec(const QString &seed, const QString &kind, const std::optional<QString> &accent,
                  const std::optional<QString> &tint, std::optional<bool> jacket, const std::optional<Json> &look,
                  bool uniform, const std::optional<QString> &uniformColour) {
    // The order of the draws is part of the result. Each r() call advances the generator, so
    // inserting, removing or swapping one changes every trait drawn after it.
    Arng r = arng(ahash(seed));
    CharSpec s;
    s.kind = kind;
    const bool agent = kind == QLatin1String("agent");
    const bool person = kind == QLatin1String("person");
    s.skin = pickPalette(r, kSkins);
    s.hair = pickPalette(r, kHairs);
    // Gives a style from 0 to 6 for draws below 1; a draw of 0.5 gives 3. _drawHair tells the
    // styles apart by this number.
    s.hairStyle = static_cast<int>(r() * 7);
    s.shirt = agent ? pickPalette(r, kAgentShirts) : pickPalette(r, kOtherShirts);
    s.trousers = pickPalette(r, kTrousers);
    s.shoes = QString::fromLatin1(r() >= 0.5 ? "#5a3b2b" : "#2a2228");
    s.glasses = r() < 0.22;
    // Only persons use up these two draws, so the same seed gives a person and an agent different
    // values for long hair and the cap.
    if (person) {
        s.tie = r() < 0.3;
        s.jacket = r() < 0.35;
    }
    s.headset = agent;
    s.longHair = r() < 0.45;

    s.accent = accent;
    // Replaces the rolled jacket only after the draw was taken, so passing a jacket does not shift
    // the traits that follow. A look or a uniform can still change it below.
    if (jacket)
        s.jacket = *jacket;
    s.uniform = uniform;

    if (look && look->is_object()) {
        const Json &l = *look;
        // Dog comes before robot, and either one makes the other keys of the look ignored.
        if (const Json *dog = lookEntry(l, "dog")) {
            s.dog = jsonText(*dog);
        } else if (const Json *rb = lookEntry(l, "robot")) {
            s.robot = jsonText(*rb);
        } else {
            // Skin, hair, shirt and hair style keep their rolled values when the look leaves them
            // out.
            if (const Json *v = lookEntry(l, "skin"))
                s.skin = jsonText(*v);
            if (const Json *v = lookEntry(l, "hair"))
                s.hair = jsonText(*v);
            if (const Json *v = lookEntry(l, "shirt"))
                s.shirt = jsonText(*v);
            if (const Json *v = lookEntry(l, "hs"))
                s.hairStyle = jsonAsInt(*v, "the look's hair style \"hs\"");
            // Unlike the colours, these flags are taken entirely from the look: a missing key
            // turns off long hair, glasses or the jacket, even when the roll or the jacket
            // argument had turned them on.
            s.longHair = isTrue(l, "f");
            s.glasses = isTrue(l, "gl");
            s.jacket = isTrue(l, "jk");
            const Json *beard = lookEntry(l, "beard");
            s.beard = beard ? jsonText(*beard) : QString();
            // Only an explicit false removes the headset. A true value does not give one to a
            // character that is not an agent.
            if (const Json *hp = lookEntry(l, "hp"); hp && hp->is_boolean() && !hp->get<bool>())
                s.headset = false;
        }
    }
    // A robot takes its clothes from its body colour and loses the human extras. The uniform step
    // comes later and may still replace the shirt, but the head is painted from s.robot and keeps
    // the body colour.
    if (s.robot) {
        s.shirt = *s.robot;
        s.trousers = shade(*s.robot, -0.35);
        s.skin = QStringLiteral("#c9d1dc");
        s.shoes = QStringLiteral("#3a3f4c");
        s.glasses = false;
        s.beard.clear();
        s.headset = false;
    }
    if (s.dog) {
        s.dogDark = shade(*s.dog, -0.25);
        s.dogLight = shade(*s.dog, 0.22);
    }
    // The uniform overrides the jacket and tie from the roll, the argument or the look, and it
    // shuts out the tint. The cap draw comes last and only for uniforms, so it disturbs no other
    // trait.
    if (s.uniform) {
        s.shirt = uniformColour.value_or(QStringLiteral("#3f5f8c"));
        s.trousers = QStringLiteral("#34465f");
        s.jacket = false;
        s.tie = false;
        s.cap = r() < 0.55;
        s.shoes = QStringLiteral("#1f2428");
    } else if (tint) {
        s.shirt = mix(s.shirt, *tint, 0.55);
    }
    // The shades are derived last, from the final colours. Computed any earlier, they would belong
    // to a shirt or skin that an override has since replaced.
    s.shirtDark = shade(s.shirt, -0.24);
    s.shirtLight = shade(s.shirt, 0.22);
    s.trousersDark = shade(s.trousers, -0.25);
    s.skinShadow = shade(s.skin, -0.16);
    s.hairDark = shade(s.hair, -0.28);
    s.hairLight = shade(s.hair, 0.25);
    return s;
}

// The position of a row is its offset in the index that charPoseIndex returns, so reordering rows
// moves the frames. "stand" has to stay at position 4, which the fallback there uses as a plain
// number.
const CharPose charPoses[kCharPoseRows] = {
    {"walk", 0, 0},  {"walk", 1, 0},  {"walk", 2, 0},  {"walk", 3, 0},  {"stand", 0, 0}, {"carry", 0, 0},
    {"carry", 1, 0}, {"carry", 2, 0}, {"carry", 3, 0}, {"talk", 0, 0},  {"talk", 0, 1},  {"drink", 0, 0},
    {"drink", 0, 1}, {"phone", 0, 0}, {"sit", 0, 0},   {"read", 0, 0},  {"type", 0, 0},  {"type", 0, 1},
    {"sleep", 0, 0}, {"eat", 0, 0},   {"eat", 0, 1},   {"bench", 0, 0}, {"bench", 0, 1}, {"wave", 0, 0},
    {"wave", 0, 1},  {"cheer", 0, 0}, {"cheer", 0, 1},
};

// Returns the direction's block times the row count, plus the row. With 27 rows, "left", "talk"
// and phase 1 give 2 * 27 + 10 = 64. Directions other than up, left and right use block 0.
int charPoseIndex(const QString &direction, const QString &pose, int frame, int phase) {
    int d = 0;
    if (direction == QLatin1String("up"))
        d = 1;
    else if (direction == QLatin1String("left"))
        d = 2;
    else if (direction == QLatin1String("right"))
        d = 3;
    const bool framed = pose == QLatin1String("walk") || pose == QLatin1String("carry");
    // Tells whether a pose has a second phase at all. Without this check a pose such as "sit"
    // would find no row when the phase is 1 and end up as "stand".
    auto hasPhaseOne = [&pose] {
        for (const CharPose &row : charPoses)
            if (pose == QLatin1String(row.pose) && row.phase == 1)
                return true;
        return false;
    };
    for (int n = 0; n < kCharPoseRows; ++n) {
        const CharPose &row = charPoses[n];
        if (pose != QLatin1String(row.pose))
            continue;
        // Only walk and carry select by frame. The mask folds any count into 0 to 3, so frame 5
        // picks frame 1.
        if (framed && row.frame != (frame & 3))
            continue;
        // A phase 1 row matches any phase other than 0. The phase 0 row is passed over only when
        // the pose has a phase 1 row further on.
        if (row.phase == 1) {
            if (phase == 0)
                continue;
            return d * kCharPoseRows + n;
        }
        if (phase == 0 || !hasPhaseOne())
            return d * kCharPoseRows + n;
    }
    // An unknown pose becomes "stand" in the same direction.
    return d * kCharPoseRows + 4;
}

// ---------------------------------------------------------------------------
// Frames

void _drawLegs(Px &px, const CharSpec &s, const QString &viewText, int dy, const QString &pose, int frame) {
    const CharView view = viewOf(viewText);
    const QString &T = s.trousers, &Td = s.trousersDark, &S = s.shoes;
    const QString Ss = shade(s.shoes, -0.3);
    auto rc = [&](double x, double y, double w, double h, const QString &c) { px.rect(x, y + dy, w, h, c); };
    const bool walk = pose == QLatin1String("walk");
    if (isOneOf(pose, {"sit", "type", "sleep", "read"})) {
        // From the side or the back these seated poses show no legs. "eat" has its own branch
        // below and draws them in every view.
        if (view != CharView::Front)
            return;
        rc(4, 18, 8, 2, T), rc(7, 18, 1, 2, Td), rc(5, 20, 2, 2, T), rc(9, 20, 2, 2, T);
        rc(5, 21, 2, 1, S), rc(9, 21, 2, 1, S);
        return;
    }
    if (pose == QLatin1String("eat")) {
        rc(4, 18, 8, 2, T), rc(5, 20, 2, 1, T), rc(9, 20, 2, 1, T), rc(5, 21, 2, 1, S), rc(9, 21, 2, 1, S);
        return;
    }
    if (view == CharView::Side) {
        // Both strides have the same outline. Swapping the light and dark trouser colour between
        // the forward and the rear leg is what makes frames 1 and 3 read as opposite steps.
        if (walk && (frame == 1 || frame == 3)) {
            const QString &A = frame == 1 ? Td : T;
            const QString &B = frame == 1 ? T : Td;
            rc(8, 18, 3, 1, A), rc(9, 19, 2, 2, A), rc(10, 21, 2, 1, A), rc(10, 22, 3, 1, S);
            rc(5, 18, 3, 1, B), rc(4, 19, 3, 2, B), rc(3, 21, 3, 1, B), rc(2, 22, 4, 1, S);
        } else {
            rc(6, 18, 4, 4, T), rc(8, 18, 1, 4, Td), rc(5, 22, 5, 1, S), rc(5, 23, 5, 1, Ss);
        }
        return;
    }
    // Lifts one foot by a pixel: in frame 1 the left leg is 3 high instead of 4 and its shoe sits
    // at row 21 instead of 22. The lifted foot also loses its dark sole row.
    const int a = walk && frame == 1 ? 1 : 0;
    const int b = walk && frame == 3 ? 1 : 0;
    rc(5, 18, 3, 4 - a, T), rc(8, 18, 3, 4 - b, T), rc(7, 18, 1, 4, Td);
    rc(4, 22 - a, 4, 1, S), rc(8, 22 - b, 4, 1, S);
    if (a == 0)
        rc(4, 23, 4, 1, Ss);
    if (b == 0)
        rc(8, 23, 4, 1, Ss);
}

// Paints the shirt first and the clothing over it, so the order of the steps decides what stays
// visible. The side view stops after the jacket and the back view after the uniform band.
void _drawTorso(Px &px, const CharSpec &s, const QString &viewText, int dy) {
    const CharView view = viewOf(viewText);
    auto rc = [&](double x, double y, double w, double h, PxInk c) { px.rect(x, y + dy, w, h, c); };
    if (view == CharView::Side) {
        rc(5, 11, 6, 7, s.shirt), rc(9, 11, 2, 7, s.shirtDark), rc(5, 11, 1, 6, s.shirtLight);
        if (s.jacket)
            rc(5, 11, 2, 7, "#3a3f52");
        return;
    }
    rc(4, 11, 8, 7, s.shirt), rc(4, 17, 8, 1, s.shirtDark), rc(11, 11, 1, 6, s.shirtDark), rc(4, 11, 1, 6, s.shirtLight);
    if (view == CharView::Back) {
        if (s.jacket)
            rc(4, 11, 8, 7, "#3a3f52");
        if (s.uniform)
            rc(4, 13, 8, 1, "#f2c14e");
        return;
    }
    rc(7, 11, 1, 1, s.skinShadow), rc(8, 11, 1, 1, s.skinShadow);
    if (s.uniform)
        rc(4, 13, 8, 1, "#f2c14e"), rc(7, 12, 1, 6, "#2f4766");
    // The jacket also paints a light shirt front at columns 7 and 8. The tie lies in those
    // columns, so it has to come after.
    if (s.jacket)
        rc(4, 11, 3, 7, "#3a3f52"), rc(9, 11, 3, 7, "#3a3f52"), rc(7, 12, 2, 6, "#e9eef6");
    if (s.tie)
        rc(7, 12, 2, 1, "#b8323f"), rc(7, 13, 2, 3, "#d4434f");
    if (s.kind == QLatin1String("agent"))
        rc(10, 13, 1, 1, "#ffffff"), rc(9, 13, 1, 1, "#5af2d6");
    if (s.accent) {
        const PxInk a(*s.accent);
        rc(5, 12, 1, 1, a), rc(5, 13, 1, 1, "#f6f2e8"), rc(6, 13, 1, 1, a), rc(5, 14, 1, 1, a), rc(6, 14, 1, 1, "#f6f2e8");
    }
}

// One chain of poses per view. A pose without a branch of its own, or "talk" in phase 0, gets the
// hanging arms of the last else.
void _drawArms(Px &px, const CharSpec &s, const QString &viewText, int dy, const QString &pose, int frame, int phase) {
    const CharView view = viewOf(viewText);
    const PxInk Sv = s.jacket ? PxInk("#33384a") : PxInk(s.shirtDark);
    const PxInk H(s.skin);
    // Folds any phase other than 0 to 1, because p is used directly as a pixel offset.
    const int p = phase != 0 ? 1 : 0;
    const bool walk = pose == QLatin1String("walk");
    // In the front view the arm opposite the lifted leg gets shorter: frame 1 lifts the left leg
    // and shortens the arm at column 12. The back view swaps the two arms.
    const int a = walk && frame == 1 ? 1 : 0;
    const int b = walk && frame == 3 ? 1 : 0;
    auto rc = [&](double x, double y, double w, double h, PxInk c) { px.rect(x, y + dy, w, h, c); };
    auto is = [&pose](const char *w) { return pose == QLatin1String(w); };

    if (view == CharView::Side) {
        if (is("wave") || is("cheer")) {
            rc(4, 11, 2, 2, Sv), rc(2, 6, 1, 6, Sv), rc(1 - p, 3, 2, 3, H);
            if (is("cheer"))
                rc(11, 6, 1, 6, Sv), rc(11, 3 + p, 2, 3, H);
        } else if (walk && frame == 1) {
            rc(6, 12, 2, 3, Sv), rc(4, 14, 2, 2, Sv), rc(4, 16, 2, 1, H);
        } else if (walk && frame == 3) {
            rc(7, 12, 2, 3, Sv), rc(9, 14, 2, 2, Sv), rc(10, 16, 2, 1, H);
        } else if (is("talk") && p == 1) {
            rc(6, 12, 2, 2, Sv), rc(4, 11, 2, 2, Sv), rc(3, 10, 2, 1, H);
        } else if (is("carry")) {
            rc(5, 13, 4, 2, Sv), rc(2, 13, 3, 2, H), rc(1, 11, 4, 2, "#f6f2e8");
        } else {
            rc(7, 12, 2, 5, Sv), rc(7, 17, 2, 1, H);
        }
        return;
    }
    // Placed before the back view test so that front and back share one drawing. The hands move
    // from row 2 to row 1 in phase 1.
    if (is("cheer")) {
        rc(3, 10, 1, 2, Sv), rc(12, 10, 1, 2, Sv), rc(2, 5, 1, 6, Sv), rc(13, 5, 1, 6, Sv);
        rc(1, 2 - p, 2, 3, H), rc(13, 2 - p, 2, 3, H);
        return;
    }
    if (view == CharView::Back) {
        if (is("wave")) {
            rc(12, 11, 1, 6, Sv), rc(12, 17, 1, 1, H), rc(3, 10, 1, 2, Sv), rc(2, 5, 1, 6, Sv), rc(1 - p, 2, 2, 3, H);
        } else if (is("type") || is("bench")) {
            // The two arms move in opposite directions: they start at rows 12 and 13 in phase 0
            // and at 13 and 12 in phase 1.
            rc(3, 12 + p, 1, 4, Sv), rc(12, 13 - p, 1, 4, Sv), rc(4, 16 + p, 1, 1, Sv), rc(11, 17 - p, 1, 1, Sv);
        } else if (is("sleep")) {
            rc(3, 11, 1, 3, Sv), rc(12, 11, 1, 3, Sv), rc(2, 9, 2, 2, Sv), rc(12, 9, 2, 2, Sv);
        } else if (is("read") || is("sit")) {
            rc(3, 12, 1, 4, Sv), rc(12, 12, 1, 4, Sv), rc(4, 16, 1, 1, Sv), rc(11, 16, 1, 1, Sv);
        } else {
            rc(3, 11, 1, 6 - a, Sv), rc(12, 11, 1, 6 - b, Sv), rc(3, 17 - a, 1, 1, H), rc(12, 17 - b, 1, 1, H);
        }
        return;
    }
    if (is("wave")) {
        rc(3, 11, 1, 6, Sv), rc(3, 17, 1, 1, H), rc(12, 10, 1, 2, Sv), rc(13, 5, 1, 6, Sv), rc(13 + p, 2, 2, 3, H);
    } else if (is("drink") || is("eat")) {
        // Drinking and eating share one drawing; only the single pixel of contents has a different
        // colour.
        const char *cu = is("eat") ? "#e0a84a" : "#6b3e22";
        rc(3, 11, 1, 6, Sv), rc(3, 17, 1, 1, H);
        if (p == 0)
            rc(12, 11, 1, 4, Sv), rc(10, 14, 2, 1, H), rc(9, 13, 2, 2, "#f6f2e8"), rc(9, 13, 1, 1, cu);
        else
            rc(12, 11, 1, 2, Sv), rc(10, 9, 2, 2, H), rc(9, 8, 2, 2, "#f6f2e8"), rc(9, 8, 1, 1, cu);
    } else if (is("phone")) {
        rc(3, 11, 1, 6, Sv), rc(3, 17, 1, 1, H), rc(12, 9, 1, 4, Sv), rc(12, 7, 2, 2, H), rc(13, 6, 1, 3, "#2b2f3b");
    } else if (is("talk") && p == 1) {
        rc(3, 11, 1, 6, Sv), rc(3, 17, 1, 1, H), rc(12, 10, 2, 3, Sv), rc(13, 8, 2, 2, H);
    } else if (is("carry")) {
        rc(3, 12, 1, 3, Sv), rc(12, 12, 1, 3, Sv), rc(4, 14, 8, 1, H), rc(4, 12, 8, 2, "#f6f2e8"), rc(5, 12, 1, 1, "#c9d6e8");
    } else if (is("sit") || is("type") || is("sleep") || is("read")) {
        rc(3, 11, 1, 5, Sv), rc(12, 11, 1, 5, Sv), rc(4, 16, 1, 1, H), rc(11, 16, 1, 1, H);
    } else {
        rc(3, 11, 1, 6 - b, Sv), rc(12, 11, 1, 6 - a, Sv), rc(3, 17 - b, 1, 1, H), rc(12, 17 - a, 1, 1, H);
    }
}

// Paints the skin, then the face, beard, hair, headset and cap, each over the one before. The cap
// therefore covers the top of the hair, and the back view leaves out face and beard.
void _drawHead(Px &px, const CharSpec &s, const QString &viewText, int oy) {
    // Robots leave here, so glasses, beard, hair, headset and cap never reach their heads, even
    // when the spec sets a cap for a uniform.
    if (s.robot) {
        _drawRobotHead(px, s, viewText, oy);
        return;
    }
    const CharView view = viewOf(viewText);
    const PxInk K(s.skin), Ks(s.skinShadow);
    auto rc = [&](double x, double y, double w, double h, PxInk c) { px.rect(x, y + oy, w, h, c); };
    if (view == CharView::Side) {
        rc(4, 3, 8, 7, K), rc(5, 10, 6, 1, K), rc(3, 7, 1, 1, K), rc(3, 8, 1, 1, Ks), rc(9, 9, 3, 1, Ks);
        rc(5, 6, 1, 1, "#1d1a2a"), rc(5, 7, 1, 1, "#1d1a2a"), rc(6, 8, 1, 1, "#e79a8f");
        if (s.glasses)
            rc(4, 6, 3, 1, "#2b2f3b"), rc(7, 6, 1, 1, "#2b2f3b");
        _drawBeard(px, s, viewText, oy);
        _drawHair(px, s, viewText, oy);
        if (s.headset)
            rc(9, 5, 2, 3, "#2b2f3b"), rc(9, 6, 1, 1, "#5af2d6"), rc(5, 9, 4, 1, "#2b2f3b");
        if (s.cap)
            rc(4, 0, 9, 3, "#3f5f8c"), rc(2, 2, 4, 1, "#2f4766");
        return;
    }
    rc(4, 3, 8, 8, K), rc(3, 4, 10, 6, K), rc(4, 10, 8, 1, Ks);
    if (view == CharView::Front) {
        rc(5, 6, 1, 2, "#1d1a2a"), rc(10, 6, 1, 2, "#1d1a2a"), rc(5, 6, 1, 1, "#3b3550");
        rc(4, 8, 1, 1, "#f0a39a"), rc(11, 8, 1, 1, "#f0a39a"), rc(7, 9, 2, 1, shade(s.skin, -0.3));
        if (s.glasses)
            rc(4, 6, 3, 1, "#2b2f3b"), rc(9, 6, 3, 1, "#2b2f3b"), rc(7, 6, 1, 1, "#2b2f3b"), rc(8, 6, 1, 1, "#2b2f3b");
        _drawBeard(px, s, viewText, oy);
    }
    _drawHair(px, s, viewText, oy);
    if (s.headset) {
        rc(2, 5, 2, 3, "#2b2f3b"), rc(12, 5, 2, 3, "#2b2f3b");
        if (view == CharView::Front)
            rc(2, 6, 1, 1, "#5af2d6"), rc(3, 8, 1, 2, "#2b2f3b"), rc(4, 10, 1, 1, "#2b2f3b");
        else
            rc(3, 1, 10, 1, "#2b2f3b");
    }
    if (s.cap) {
        rc(3, 0, 10, 4, "#3f5f8c");
        if (view == CharView::Front)
            rc(3, 4, 10, 1, "#2f4766"), rc(7, 1, 1, 1, "#f2c14e"), rc(8, 1, 1, 1, "#f2c14e");
    }
}

// Each view paints a base shape shared by all styles and adds the extras of the style number. A
// number without extras, such as 5 or one outside 0 to 6 from a look, shows just the base.
void _drawHair(Px &px, const CharSpec &spec, const QString &viewText, int oy) {
    const CharView view = viewOf(viewText);
    const PxInk Hr(spec.hair), Hd(spec.hairDark), Hl(spec.hairLight);
    const int s = spec.hairStyle;
    // Style 3 is long whatever the flag says, and style 5 never is. Style 2 with the flag is long
    // only from the back, since its front view has side locks of its own.
    const bool longHair = s == 3 || (spec.longHair && s != 5 && (view == CharView::Back || s != 2));
    auto rc = [&](double x, double y, double w, double h, PxInk c) { px.rect(x, y + oy, w, h, c); };
    auto dot = [&](double x, double y, PxInk c) { px.rect(x, y + oy, 1, 1, c); };
    if (view == CharView::Back) {
        rc(3, 1, 10, 9, Hr), rc(4, 0, 8, 1, Hr), rc(3, 9, 10, 1, Hd), rc(5, 1, 4, 1, Hl);
        if (longHair)
            rc(4, 10, 8, 2, Hr), rc(4, 11, 8, 1, Hd);
        if (s == 4)
            rc(7, 10, 2, 4, Hr), dot(7, 13, Hd);
        if (s == 6)
            rc(6, -1, 4, 2, Hr);
        return;
    }
    if (view == CharView::Front) {
        rc(3, 1, 10, 4, Hr), rc(4, 0, 8, 1, Hr), dot(3, 5, Hr), dot(12, 5, Hr), rc(5, 1, 3, 1, Hl);
        if (s == 0)
            rc(4, 4, 3, 1, Hr), rc(9, 4, 3, 1, Hr);
        if (s == 1)
            dot(4, -1, Hr), dot(8, -1, Hr), dot(11, 0, Hr), rc(4, 4, 8, 1, Hr), dot(6, 5, Hr);
        if (s == 2)
            rc(3, 4, 2, 4, Hr), rc(11, 4, 2, 4, Hr), rc(5, 4, 6, 1, Hr);
        if (longHair)
            rc(2, 4, 2, 8, Hr), rc(12, 4, 2, 8, Hr), dot(2, 11, Hd), dot(13, 11, Hd), rc(4, 4, 4, 1, Hr);
        if (s == 4)
            rc(4, 4, 8, 1, Hr), dot(12, 6, Hr), dot(13, 7, Hd);
        if (s == 6)
            rc(6, -1, 4, 2, Hr), rc(4, 4, 8, 1, Hr);
        // Repeated after the style extras because style 2 and long hair paint over these temple
        // pixels; drawn earlier, the dark tone would be lost.
        dot(3, 5, Hd), dot(12, 5, Hd);
        return;
    }
    rc(4, 1, 9, 4, Hr), rc(5, 0, 7, 1, Hr), rc(9, 4, 4, 5, Hr), dot(12, 9, Hd), rc(6, 1, 3, 1, Hl), rc(4, 4, 2, 1, Hr);
    if (longHair)
        rc(10, 5, 3, 7, Hr), dot(12, 11, Hd);
    if (s == 4)
        rc(12, 6, 2, 5, Hr), dot(13, 10, Hd);
    if (s == 1)
        dot(6, -1, Hr), dot(10, -1, Hr);
    if (s == 6)
        rc(9, -1, 4, 2, Hr);
}

// "full" and "mustache" have their own shapes, and any other text that is not empty gives
// scattered stubble dots. An empty text means no beard. _drawHead calls this before the hair, so
// long strands cover the edges of a full beard.
void _drawBeard(Px &px, const CharSpec &s, const QString &viewText, int oy) {
    const CharView view = viewOf(viewText);
    if (s.beard.isEmpty() || view == CharView::Back)
        return;
    const PxInk Hr(s.hair), Hd(s.hairDark);
    auto rc = [&](double x, double y, double w, double h, PxInk c) { px.rect(x, y + oy, w, h, c); };
    auto dot = [&](double x, double y, PxInk c) { px.rect(x, y + oy, 1, 1, c); };
    const bool full = s.beard == QLatin1String("full");
    const bool mustache = s.beard == QLatin1String("mustache");
    if (view == CharView::Side) {
        if (full)
            rc(4, 8, 7, 2, Hr), rc(5, 10, 5, 1, Hr), rc(9, 6, 2, 2, Hr), dot(5, 8, "#7a4a3a"), dot(10, 10, Hd);
        else if (mustache)
            rc(3, 8, 3, 1, Hr);
        else
            dot(5, 9, Hd), dot(7, 9, Hd), dot(9, 9, Hd);
        return;
    }
    if (full) {
        rc(3, 6, 1, 4, Hr), rc(12, 6, 1, 4, Hr), rc(4, 8, 8, 3, Hr), rc(5, 11, 6, 1, Hr), rc(7, 9, 2, 1, "#7a4a3a");
        dot(4, 10, Hd), dot(11, 10, Hd);
    } else if (mustache) {
        rc(5, 8, 6, 1, Hr), dot(5, 9, Hr), dot(10, 9, Hr);
    } else {
        for (auto [x, y] : {std::pair{5, 9}, {7, 10}, {9, 9}, {10, 10}, {6, 10}, {4, 9}, {11, 9}})
            dot(x, y, Hd);
    }
}

void _drawRobotHead(Px &px, const CharSpec &s, const QString &viewText, int oy) {
    const CharView view = viewOf(viewText);
    // _drawHead comes here only when s.robot is set, so the shirt colour is just a fallback.
    const QString body = s.robot.value_or(s.shirt);
    const PxInk B(body), Bl(shade(body, 0.25)), Bd(shade(body, -0.3));
    auto rc = [&](double x, double y, double w, double h, PxInk c) { px.rect(x, y + oy, w, h, c); };
    rc(7, 0, 1, 2, "#7d8598"), rc(7, 0, 1, 1, "#ff5e8e");
    if (view == CharView::Side) {
        rc(4, 2, 8, 9, B), rc(4, 2, 8, 1, Bl), rc(3, 5, 5, 3, "#1b2236"), rc(4, 6, 1, 1, "#5af2d6"), rc(10, 5, 2, 3, Bd);
        return;
    }
    rc(3, 2, 10, 9, B), rc(4, 1, 8, 1, Bl), rc(3, 10, 10, 1, Bd);
    if (view == CharView::Back) {
        rc(5, 4, 6, 4, Bd), rc(6, 5, 1, 1, Bl);
        return;
    }
    rc(4, 5, 8, 3, "#1b2236"), rc(6, 6, 1, 1, "#5af2d6"), rc(9, 6, 1, 1, "#5af2d6");
    rc(2, 5, 1, 3, Bd), rc(13, 5, 1, 3, Bd), rc(6, 9, 4, 1, Bd);
}

// Draws the whole animal on its own canvas and shares no parts with the human figure. Seated poses
// become lying, and the phase moves the tail by a pixel, or by two in the back view.
Px _drawDogFrame(const CharSpec &s, const QString &direction, const QString &pose, int frame, int phase) {
    Px px(kCharWidth, kCharHeight);
    const CharView view = viewOf(direction);
    const QString fur = s.dog.value_or(QStringLiteral("#999"));
    const PxInk F(fur), Fd(s.dogDark.value_or(fur)), Fl(s.dogLight.value_or(fur));
    const bool lying = seatedPose(pose);
    const bool sleep = pose == QLatin1String("sleep");
    const int p = phase != 0 ? 1 : 0;
    const bool walk = pose == QLatin1String("walk");
    const int a = walk && frame == 1 ? 1 : 0;
    const int b = walk && frame == 3 ? 1 : 0;
    auto rc = [&px](double x, double y, double w, double h, PxInk c) { px.rect(x, y, w, h, c); };
    if (view == CharView::Side) {
        // Lying lowers body and head by four pixels, so the body's bottom row goes from 18 to 22,
        // level with the paws drawn at rows 21 and 22.
        const int o = lying ? 4 : 0;
        rc(5, 13 + o, 9, 6, F), rc(5, 13 + o, 9, 1, Fl), rc(6, 18 + o, 7, 1, Fd);
        rc(1, 8 + o, 6, 6, F), rc(0, 11 + o, 3, 2, Fl), rc(0, 11 + o, 1, 1, "#2a1d18"), rc(5, 8 + o, 2, 5, Fd);
        if (sleep)
            rc(2, 10 + o, 2, 1, Fd);
        else
            rc(3, 10 + o, 1, 1, "#1d1a2a");
        rc(14, 11 + o - p, 1, 3, F), rc(15, 10 + o - p, 1, 1, Fl);
        if (lying)
            rc(2, 21, 5, 2, F);
        else
            rc(6, 19, 2, 4 - a, F), rc(11, 19, 2, 4 - b, F), rc(8, 19, 1, 3 - b, Fd), rc(13, 19, 1, 3 - a, Fd);
    } else if (view == CharView::Back) {
        rc(3, 6, 2, 4, Fd), rc(11, 6, 2, 4, Fd), rc(4, 4, 8, 6, F), rc(5, 4, 6, 1, Fl);
        rc(4, 10, 8, 9, F), rc(7, 10, 2, 9, Fd), rc(6 + 2 * p, 15, 2, 4, Fl);
        if (!lying)
            rc(4, 19, 2, 4 - a, F), rc(10, 19, 2, 4 - b, F);
    } else {
        // The front view drops by only two pixels, which puts the end of the body at row 20 and
        // the lying paws right below it at 21.
        const int o = lying ? 2 : 0;
        rc(2, 7 + o, 3, 5, Fd), rc(11, 7 + o, 3, 5, Fd), rc(4, 5 + o, 8, 7, F), rc(5, 4 + o, 6, 1, F), rc(6, 5 + o, 4, 1, Fl);
        if (sleep)
            rc(5, 8 + o, 2, 1, Fd), rc(9, 8 + o, 2, 1, Fd);
        else
            rc(6, 8 + o, 1, 1, "#1d1a2a"), rc(9, 8 + o, 1, 1, "#1d1a2a");
        rc(6, 10 + o, 4, 2, Fl), rc(7, 10 + o, 2, 1, "#2a1d18"), rc(4, 12 + o, 8, 7, F), rc(6, 13 + o, 4, 4, Fl);
        rc(12 + p, 14 + o, 1, 3, F);
        if (isOneOf(pose, {"walk", "talk", "wave", "cheer"}))
            rc(8, 12 + o, 1, 1, "#e86a7a");
        if (lying)
            rc(3, 19 + o, 4, 2, F), rc(9, 19 + o, 4, 2, F);
        else
            rc(5, 19, 2, 4 - a, F), rc(9, 19, 2, 4 - b, F), rc(5, 23 - a, 2, 1, Fl), rc(9, 23 - b, 2, 1, Fl);
    }
    px.outline(0.42);
    // "right" was drawn as a left-facing side view, so mirroring is the last step and turns every
    // detail with it.
    return direction == QLatin1String("right") ? px.flipX() : px;
}

// Entry point for one frame. Dogs go to their own routine; everyone else is built up from legs,
// torso, arms and head, with later parts covering earlier ones, so the call order matters.
Px drawCharFrame(const CharSpec &spec, const QString &direction, const QString &pose, int frame, int phase) {
    if (spec.dog)
        return _drawDogFrame(spec, direction, pose, frame, phase);
    Px px(kCharWidth, kCharHeight);
    const QString view = direction == QLatin1String("right") ? QStringLiteral("left") : direction;
    int dy = 0;
    // Strides raise the whole body by one pixel, which makes the walk bob, and seated poses lower
    // it by two. The legs get the same offset as the rest, so the parts stay joined.
    if (pose == QLatin1String("walk") && (frame == 1 || frame == 3))
        dy = -1;
    else if (seatedPose(pose))
        dy = 2;
    _drawLegs(px, spec, view, dy, pose, frame);
    _drawTorso(px, spec, view, dy);
    _drawArms(px, spec, view, dy, pose, frame, phase);
    // A sleeper's head sinks three pixels further than the body: 2 + 3 = 5 below the standing
    // position.
    _drawHead(px, spec, view, pose == QLatin1String("sleep") ? dy + 3 : dy);
    // Runs once all parts are in place, so the outline is worked out for the finished figure and
    // not for single parts.
    px.outline();
    return direction == QLatin1String("right") ? px.flipX() : px;
}

} // namespace orvane_sales_design_tv
