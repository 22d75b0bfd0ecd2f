/*
 * Checks the text table behind the office view: placeholder lookup, merging of the access and
 * layout copies, the language code and the names of rooms and stations. Lookup and naming cases
 * are rows of a table, tried on a fresh OfficeTexts per row, while the merging test keeps one
 * object because its results depend on the copies applied before. Room names draw on three inputs,
 * the texts, the room record and the simulation's live document, so a fixture supplies them. Where
 * rows share an assertion, the failure message carries the row's description or input.
 */
#include "orvane_sales_design_tv/ai_office_v2/office_texts.h"

#include "orvane_sales_design_tv/office/office_sim.h"
#include "orvane_sales_design_tv/office/office_world.h"
#include "orvane_sales_design_tv/office/tests/office_sim_fixtures.h"

#include <gtest/gtest.h>

namespace orvane_sales_design_tv {
namespace {

// Decodes the literal as UTF-8, so the Japanese and accented texts below compare by character.
QString q(const char *s) { return QString::fromUtf8(s); }

// The rows fix the order of a lookup: take the table's text, or the key itself when there is none,
// then put in the parameters one after another. With {a} as the text, a = {b} turns it into {b},
// and the next parameter, b = x, turns that into x.
TEST(OfficeTexts, LookupWithPlaceholders) {
    struct Case {
        const char *what;
        Json table;
        const char *key;
        OfficeParams params;
        const char *expected;
    };
    const Case cases[] = {
        {"an empty table gives the key", Json::object(), "ov3_load_title", {}, "ov3_load_title"},
        {"a missing key's placeholders are replaced too", Json::object(), "{n} of {n}", {{q("n"), q("3")}}, "3 of 3"},
        {"extra parameters are ignored", Json{{"greet", "Hi {name}"}}, "greet",
         {{q("name"), q("Aiko")}, {q("what"), q("x")}}, "Hi Aiko"},
        {"a placeholder without a parameter stays", Json{{"greet", "{name} has {count}"}}, "greet",
         {{q("name"), q("Rui")}}, "Rui has {count}"},
        {"every occurrence is replaced", Json{{"k", "{a}{a}-{b}"}}, "k", {{q("a"), q("1")}, {q("b"), q("2")}}, "11-2"},
        {"parameters apply in their order", Json{{"k", "{a}"}}, "k", {{q("a"), q("{b}")}, {q("b"), q("x")}}, "x"},
        {"a number shows in its text form", Json{{"k", 3}}, "k", {}, "3"},
        {"a list shows as JSON", Json{{"k", Json::array({1, "a"})}}, "k", {}, "[1,\"a\"]"},
        {"null shows as null", Json{{"k", nullptr}}, "k", {}, "null"},
        {"Japanese text and parameters", Json{{"k", "{f}階ロビー"}}, "k", {{q("f"), q("3")}}, "3階ロビー"},
        {"an empty key", Json::object(), "", {{q(""), q("v")}}, ""},
        {"an empty parameter name replaces {}", Json{{"k", "a{}b"}}, "k", {{q(""), q("-")}}, "a-b"},
    };
    for (const Case &c : cases) {
        // A new object per row, so that no key from an earlier row can answer for a missing one.
        OfficeTexts texts;
        texts.applyAccessCopy(c.table);
        EXPECT_EQ(texts.tr(q(c.key), c.params), q(c.expected)) << c.what;
    }
    // Anything but a map counts as an empty table.
    for (const Json &bad : {Json(), Json("text"), Json::array({"k"}), Json(7)}) {
        OfficeTexts texts;
        texts.applyAccessCopy(bad);
        // Both ways into the table get the same bad value, since either could spoil it.
        texts.applyLayoutCopy(bad);
        EXPECT_EQ(texts.tr(q("k")), q("k")) << bad.dump();
        // The table is still a map here, not the text, list or number just passed in.
        EXPECT_TRUE(texts.copy().is_object());
    }
}

// Fixes an uneven pair of rules: a layout copy rebuilds the table from itself with the latest
// access copy on top, whereas an access copy is laid over whatever the table holds. The order of
// the calls is therefore part of what is tested.
TEST(OfficeTexts, TheAccessCopyWinsOverTheLayoutCopy) {
    OfficeTexts texts(q("en"));
    texts.applyAccessCopy(Json{{"shared", "from access"}, {"access_only", "A"}});
    EXPECT_EQ(texts.tr(q("shared")), q("from access"));
    // The layout comes later, yet the access copy keeps its keys.
    texts.applyLayoutCopy(Json{{"shared", "from layout"}, {"layout_only", "L"}});
    EXPECT_EQ(texts.tr(q("shared")), q("from access"));
    EXPECT_EQ(texts.tr(q("access_only")), q("A"));
    EXPECT_EQ(texts.tr(q("layout_only")), q("L"));
    // A second layout copy replaces the first one whole; the access copy stays.
    texts.applyLayoutCopy(Json{{"other", "O"}});
    EXPECT_EQ(texts.tr(q("layout_only")), q("layout_only"));
    EXPECT_EQ(texts.tr(q("other")), q("O"));
    EXPECT_EQ(texts.tr(q("shared")), q("from access"));
    // A new access copy is laid over the table as it stands.
    texts.applyAccessCopy(Json{{"fresh", "F"}});
    EXPECT_EQ(texts.tr(q("fresh")), q("F"));
    EXPECT_EQ(texts.tr(q("other")), q("O"));
    EXPECT_EQ(texts.tr(q("shared")), q("from access"));  // still in the table from before
    // An empty layout forces the rebuild, so what lived on only in the merged table goes: "other"
    // came from the previous layout, "shared" from the replaced access copy.
    texts.applyLayoutCopy(Json::object());
    EXPECT_EQ(texts.tr(q("shared")), q("shared"));  // the old access copy is gone now
    // Comparing the whole table also catches leftover keys that no lookup above asks for.
    EXPECT_EQ(texts.copy(), (Json{{"fresh", "F"}}));
}

// Of these codes only ja is rewritten, to jp; the others, the empty one included, pass through as
// given.
TEST(OfficeTexts, CallLanguage) {
    for (const auto &[given, sent] : {std::pair{"ja", "jp"}, std::pair{"jp", "jp"}, std::pair{"pt", "pt"},
                                      std::pair{"en", "en"}, std::pair{"es", "es"}, std::pair{"", ""}})
        EXPECT_EQ(OfficeTexts(q(given)).lang(), q(sent)) << given;
}

// The world's rooms, a simulation whose live document lists departments,
// and a table holding the room texts.
class OfficeRoomNames : public ::testing::Test {
protected:
    // Two entries share id 9 and the first has no name, so a search that stopped at the first
    // matching id would find nothing to show. The id "11" is text, to tell a comparison by type
    // from one by looks.
    void SetUp() override {
        sim.live["departments"] = Json::array({
            Json{{"id", 7}, {"name_pt", "Vendas"}},
            Json{{"id", 9}},  // no name: skipped
            Json{{"id", 9}, {"name_pt", "Jurídico"}, {"name_ja", "法務"}, {"name_en", "Legal"}},
            Json{{"id", "11"}, {"name_pt", "Texto"}},
        });
    }
    // The table has no room_cafe entry, and the row for a fixed room without a text depends on
    // that.
    static OfficeTexts textsIn(const char *lang) {
        OfficeTexts texts(q(lang));
        texts.applyLayoutCopy(Json{{"room_department", "Department"}, {"room_clients", "Clients"},
                                   {"ov3_upper_lobby", "Floor {f} lobby"}, {"ov3_upper_corridor", "Floor {f} hall"},
                                   {"room_fab", "Factory"}, {"ov3_room_builds", "Build room"}, {"room_hub", "Hub"},
                                   {"room_server", "Server room"}});
        return texts;
    }
    // Sets the key alone. A rule that reads a product, game, station or floor needs that field
    // filled in by the test.
    static ORoom room(const char *key) {
        ORoom r;
        r.key = q(key);
        return r;
    }

    // Must be declared before `sim`: members are built in order and `sim` is made from *world.
    // They are destroyed in reverse, so the world also outlives the simulation.
    std::unique_ptr<OWorld> world = sim_test::gridWorld({"...."});
    OSim sim{*world};
};

// Rooms whose rule reads a record are prepared first; the other rows need just a key. The prefix
// before the colon selects the rule in most rows, and what follows it is the id or the fallback
// name.
TEST_F(OfficeRoomNames, OneRowPerRule) {
    ORoom product = room("saas:crm");
    product.product = Json{{"key", "crm"}, {"name", "CRM Cloud"}};
    ORoom productNoName = room("saas:erp");
    productNoName.product = Json{{"key", "erp"}};
    ORoom game = room("game:chess");
    game.game = Json{{"name", "Chess night"}};
    ORoom upperLobby = room("f3lobby");
    upperLobby.upper = 3;
    ORoom upperHall = room("f4c1");
    upperHall.upper = 4;
    // Begins with f like the upper-floor rooms but has no floor set, so it has to end at room_fab
    // and not at a lobby or corridor text.
    ORoom groundF = room("fab");
    ORoom station = room("fabp:cut");
    // All three names are present, so this record shows that the label wins. The next two drop one
    // name at a time and show the name, then the key, taking over.
    station.station = Json{{"key", "cut"}, {"label", "Cutting"}, {"name", "cut-name"}};
    ORoom stationName = room("fabp:bend");
    stationName.station = Json{{"key", "bend"}, {"name", "Bending"}};
    ORoom stationKey = room("fabp:weld");
    stationKey.station = Json{{"key", "weld"}};
    struct Case {
        const char *what;
        ORoom room;
        const char *lang;
        // False passes a null simulation; department names are then out of reach and the general
        // text stands in.
        bool withSim;
        bool v3;
        const char *expected;
    };
    // The department rows fix the fallback by language: dept:9 in es finds no Spanish name and
    // gives the Portuguese Jurídico, and dept:7 in jp gives Vendas because it has no name_ja. The
    // ja row checks that a view opened with ja still reaches name_ja although the code becomes jp.
    const Case cases[] = {
        {"a department with only Portuguese", room("dept:7"), "en", true, false, "Vendas"},
        {"the same in Japanese", room("dept:7"), "jp", true, false, "Vendas"},
        {"a nameless entry is skipped", room("dept:9"), "pt", true, false, "Jurídico"},
        {"Japanese by name_ja", room("dept:9"), "jp", true, false, "法務"},
        {"also when the view was given ja", room("dept:9"), "ja", true, false, "法務"},
        {"English by name_en", room("dept:9"), "en", true, false, "Legal"},
        {"a language without its entry falls back", room("dept:9"), "es", true, false, "Jurídico"},
        {"an unknown department", room("dept:8"), "en", true, false, "Department"},
        {"an id given as text does not match", room("dept:11"), "en", true, false, "Department"},
        {"a key that is no number", room("dept:x"), "en", true, false, "Department"},
        {"before the simulation exists", room("dept:7"), "en", false, false, "Department"},
        {"a client room", room("dxc:42"), "en", true, false, "Clients"},
        {"a product room", product, "en", true, false, "CRM Cloud"},
        {"a product without a name", productNoName, "en", true, false, "saas:erp"},
        {"a product room without its record", room("saas:x"), "en", true, false, "saas:x"},
        {"a game room", game, "en", true, false, "Chess night"},
        {"a game room without its record", room("game:poker"), "en", true, false, "poker"},
        {"an upper-floor lobby", upperLobby, "en", true, false, "Floor 3 lobby"},
        {"an upper-floor corridor", upperHall, "en", true, false, "Floor 4 hall"},
        {"a ground-floor room beginning with f", groundF, "en", true, false, "Factory"},
        {"a station by its label", station, "en", true, false, "Cutting"},
        {"a station by its name", stationName, "en", true, false, "Bending"},
        {"a station by its key", stationKey, "en", true, false, "weld"},
        {"a station room without a station", room("fabp:none"), "en", true, false, "Factory"},
        {"the server with the v3 layer", room("server"), "en", true, true, "Build room"},
        {"the server before it", room("server"), "en", true, false, "Server room"},
        {"a fixed room", room("hub"), "en", true, true, "Hub"},
        {"a fixed room without a text", room("cafe"), "en", true, false, "room_cafe"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textsIn(c.lang).roomName(c.room, c.withSim ? &sim : nullptr, c.v3), q(c.expected)) << c.what;
}

// Looks a station key up among the world's stations and falls back to the key itself, with or
// without a world.
TEST_F(OfficeRoomNames, ProcessNames) {
    OfficeTexts texts(q("en"));
    EXPECT_EQ(texts.procName(q("cut"), nullptr), q("cut"));  // no world yet
    // A world of its own, because the stations are filled by hand here and the order in which they
    // are added decides which duplicate wins.
    OWorld fabWorld;
    for (const Json &proc : {Json{{"key", "cut"}, {"label", "Cutting"}, {"name", "n"}}, Json{{"key", 7}, {"name", "Seven"}},
                             Json{{"key", "cut"}, {"label", "Second"}}, Json{{"key", "bare"}}, Json{{"label", "no key"}}})
        fabWorld.fab.stations.push_back(OFabStation{.proc = proc});
    fabWorld.fab.stations.push_back(OFabStation{});  // a placeholder station
    EXPECT_EQ(texts.procName(q("cut"), &fabWorld), q("Cutting"));  // the first match
    EXPECT_EQ(texts.procName(q("7"), &fabWorld), q("Seven"));      // a key compared in its text form
    EXPECT_EQ(texts.procName(q("bare"), &fabWorld), q("bare"));
    // The entry with a label but no key must not pass for one called null; its label would show
    // here if it did.
    EXPECT_EQ(texts.procName(q("null"), &fabWorld), q("null"));
    EXPECT_EQ(texts.procName(q("paint"), &fabWorld), q("paint"));
}

} // namespace
} // namespace orvane_sales_design_tv
