/*
 * Checks sdtv3dParseGlb and _refine on small inputs built in memory. Most tests take a valid
 * one-triangle file from glbMesh, change its JSON document or its chunks, and compare either the
 * failure code or the resulting model. parseOutcome turns a parse into a string, so that tables of
 * named cases can mix successes and failures. The refinement tests at the end skip the file format
 * and fill an Sdtv3dModel by hand, because they need exact edge lengths and bounds.
 */
#include "orvane_sales_design_tv/glb/glb_reader.h"
#include "orvane_sales_design_tv/glb/tests/glb_writer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace orvane_sales_design_tv;
using namespace orvane_sales_design_tv::testing;

namespace {

// The code of the Sdtv3dError the parse fails with; "general" for any other
// failure, "" for success.
std::string parseOutcome(const QByteArray &bytes) {
    // Sdtv3dError derives from std::exception, so its handler has to come first; otherwise every
    // coded failure would be reported as "general".
    try {
        sdtv3dParseGlb(bytes);
        return "";
    } catch (const Sdtv3dError &e) {
        return e.code();
    } catch (const std::exception &) {
        return "general";
    }
}

// One small triangle, plus two far, unused vertices that widen the bounds so
// that refinement leaves the triangle whole.
const std::vector<float> kTri{0, 0, 0, 1, 0, 0, 0, 1, 0, -100, -100, -100, 100, 100, 100};
// Vertices 3 and 4 are never drawn. The bounds run from -100 to 100 on each axis, a diagonal of
// about 346, so the 4 percent limit is near 13.9 while the longest edge is about 1.41.
const std::vector<std::uint32_t> kTriIdx{0, 1, 2};

// Seventeen nodes that each name the next one twice, ending in `last`, which
// the walk thus reaches 2^17 times; the chain is a root beside node 0.
void reachedOften(GlbBuilder &b, GlbDoc last) {
    // The number the first chain node will get, which is why this is taken before any node is
    // added.
    const int first = static_cast<int>(b.doc["nodes"].size());
    // Children are named by number before they exist; each of the 17 steps doubles the number of
    // paths, to 131072 at the last node.
    for (int k = 0; k < 17; ++k) b.addNode({{"children", {first + k + 1, first + k + 1}}});
    b.addNode(std::move(last));
    b.scene({0, first});
}

// The 12 bytes that open a GLB file, as three little-endian words. The length counts the whole
// file, this header included.
QByteArray header(std::uint32_t magic, std::uint32_t version, std::uint32_t length) {
    QByteArray out;
    putLe32(out, magic);
    putLe32(out, version);
    putLe32(out, length);
    return out;
}

} // namespace

// Each case varies the container around the same valid document, so a changed outcome comes from
// the chunks or the header and not from the mesh.
TEST(GlbContainer, HeaderAndChunkTable) {
    const GlbBuilder good = glbMesh(kTri, kTriIdx);
    const GlbChunk json = jsonChunk(good.doc);
    const GlbChunk bin = binChunk(good.bin);
    GlbChunk other{0x12345678, QByteArray("zzzz"), std::nullopt, '\0', true};
    // Five bytes are not a multiple of four, so this chunk needs three bytes of padding before the
    // next header.
    GlbChunk odd{0x12345678, QByteArray("abcde"), std::nullopt, '\0', true};
    GlbChunk brokenJson{kGlbJsonChunk, QByteArray("{\"asset\":"), std::nullopt, ' ', true};
    // 0xC3 opens a two-byte UTF-8 sequence, but 0x28 is not a continuation byte.
    GlbChunk badUtf8{kGlbJsonChunk, QByteArray("{\"a\":\"\xC3\x28\"}"), std::nullopt, ' ', true};
    GlbChunk arrayJson{kGlbJsonChunk, QByteArray("[1,2]"), std::nullopt, ' ', true};

    // The 12-byte header and one empty chunk of another type make exactly 20 bytes, so this input
    // gets past the size check that 19 bytes fail and is refused for its missing JSON.
    QByteArray emptyNoJson = header(0x46546C67, 2, 20);
    putLe32(emptyNoJson, 0);
    putLe32(emptyNoJson, 0x11111111);

    QByteArray longHeader = glbFile({json, bin});
    // Offset 8 is the length field. Claiming more than is there is accepted, while claiming 4
    // bytes less, as shortHeader does, cuts into the last chunk.
    qToLittleEndian<std::uint32_t>(std::uint32_t(longHeader.size() + 1000), longHeader.data() + 8);
    QByteArray shortHeader = glbFile({json, bin});
    qToLittleEndian<std::uint32_t>(std::uint32_t(shortHeader.size() - 4), shortHeader.data() + 8);
    QByteArray trailing = glbFile({json, bin}) + QByteArray("1234567");  // fewer than 8 bytes after the last chunk
    // Drops 8 bytes from the end of the BIN data while the stored lengths stay as they were.
    QByteArray cutChunk = glbFile({json, bin}).left(glbFile({json, bin}).size() - 8);

    // The cases fix which chunk counts when a type is repeated: the last JSON chunk, even if it is
    // broken, but the first BIN chunk, even if it is too short. The version number does not affect
    // the outcome.
    struct Case {
        const char *name;
        QByteArray bytes;
        std::string outcome;
    } cases[] = {
        {"19 bytes", QByteArray(19, 'x').replace(0, 4, "glTF"), "not_glb"},
        {"wrong magic", glbFile({json, bin}).replace(0, 4, "gltf"), "not_glb"},
        {"20 bytes, no JSON chunk", emptyNoJson, "no_json"},
        {"version 1", glbFile({json, bin}, 1), ""},
        {"version 2", glbFile({json, bin}, 2), ""},
        {"version 3", glbFile({json, bin}, 3), ""},
        {"header length past the input", longHeader, ""},
        {"header length cuts the BIN chunk", shortHeader, "truncated"},
        {"chunk cut by the input's end", cutChunk, "truncated"},
        {"trailing bytes ignored", trailing, ""},
        {"second JSON chunk wins", glbFile({jsonChunk(GlbDoc{{"x", 1}}), json, bin}), ""},
        {"first JSON replaced by a broken one", glbFile({json, brokenJson, bin}), "general"},
        {"second BIN chunk ignored", glbFile({json, bin, binChunk(QByteArray(4, '\0'))}), ""},
        {"BIN missing", glbFile({json}), "truncated"},
        {"first BIN too short, second ignored", glbFile({json, binChunk(QByteArray(4, '\0')), bin}), "truncated"},
        {"other chunk skipped", glbFile({json, other, bin}), ""},
        {"odd chunk length, padded", glbFile({json, odd, bin}), ""},
        {"malformed UTF-8", glbFile({badUtf8, bin}), "general"},
        {"JSON not an object", glbFile({arrayJson, bin}), "general"},
    };
    for (const Case &c : cases) EXPECT_EQ(parseOutcome(c.bytes), c.outcome) << c.name;
}

TEST(GlbContainer, OddChunkLengthPlacesTheNextChunkOnTheNextWord) {
    // A chunk of length 5 whose padding is left out by the writer: the reader
    // still looks 8 bytes after its data start for the next chunk.
    const GlbBuilder good = glbMesh(kTri, kTriIdx);
    // The chunk declares 5 bytes but carries 8, so XYZ lies where padding would and the next
    // header starts on the word boundary.
    GlbChunk odd{0x12345678, QByteArray("abcdeXYZ"), 5u, '\0', false};
    EXPECT_EQ(parseOutcome(glbFile({jsonChunk(good.doc), odd, binChunk(good.bin)})), "");
    // With only the five bytes written, the next header starts three bytes before the place the
    // reader looks. Which failure follows depends on the misread bytes, so the test only asks that
    // there is one.
    GlbChunk oddUnpadded{0x12345678, QByteArray("abcde"), std::nullopt, '\0', false};
    EXPECT_NE(parseOutcome(glbFile({jsonChunk(good.doc), oddUnpadded, binChunk(good.bin)})), "");
}

TEST(GlbReader, EveryErrorCode) {
    // Each case starts from a fresh valid file, so its one edit is the cause of the code it gets.
    auto edit = [](std::function<void(GlbBuilder &)> f) {
        GlbBuilder b = glbMesh(kTri, kTriIdx);
        f(b);
        return b.file();
    };
    // Accessor 0 holds the positions and accessor 1 the indices. The five positions fill 60 bytes,
    // so an offset of 4 already runs past their view, and index 5 is the first one out of range.
    // Coded failures mark broken limits and ranges; missing or mistyped JSON values come out as
    // "general".
    struct Case {
        const char *name;
        QByteArray bytes;
        std::string code;
    } cases[] = {
        {"not_glb", QByteArray("hello world, not a model"), "not_glb"},
        {"view past BIN", edit([](GlbBuilder &b) { b.doc["bufferViews"][0]["byteLength"] = 4096; }), "truncated"},
        {"no_json", glbFile({binChunk(QByteArray(8, '\0'))}), "no_json"},
        {"external buffer", edit([](GlbBuilder &b) { b.doc["bufferViews"][0]["buffer"] = 1; }), "external_buffer"},
        {"accessor range", edit([](GlbBuilder &b) { b.doc["accessors"][0]["byteOffset"] = 4; }), "accessor_range"},
        {"index equal to the count", glbMesh(kTri, {0, 1, 5}).file(), "index_range"},
        {"empty: points only", edit([](GlbBuilder &b) { b.doc["meshes"][0]["primitives"][0]["mode"] = 0; }), "empty"},
        {"empty: lines only", edit([](GlbBuilder &b) { b.doc["meshes"][0]["primitives"][0]["mode"] = 1; }), "empty"},
        {"empty: no position", edit([](GlbBuilder &b) { b.doc["meshes"][0]["primitives"][0]["attributes"].erase("POSITION"); }), "empty"},
        {"too big, buffers broken", edit([](GlbBuilder &b) {
             // 4500003 indices make 1500001 triangles, one above the limit. The view is broken
             // too, so "too_big" shows that the size is judged before the buffers are read.
             b.doc["accessors"][1]["count"] = 4500003;
             b.doc["bufferViews"][0]["byteLength"] = 1 << 30;
         }), "too_big"},
        {"missing count", edit([](GlbBuilder &b) { b.doc["accessors"][0].erase("count"); }), "general"},
        {"missing type", edit([](GlbBuilder &b) { b.doc["accessors"][0].erase("type"); }), "general"},
        {"missing byteLength", edit([](GlbBuilder &b) { b.doc["bufferViews"][0].erase("byteLength"); }), "general"},
        {"index accessor without view", edit([](GlbBuilder &b) { b.doc["accessors"][1].erase("bufferView"); }), "general"},
        {"mesh past the end", edit([](GlbBuilder &b) { b.doc["nodes"][0]["mesh"] = 3; }), "general"},
        {"negative accessor", edit([](GlbBuilder &b) { b.doc["meshes"][0]["primitives"][0]["attributes"]["POSITION"] = -1; }), "general"},
        {"negative scene", edit([](GlbBuilder &b) { b.doc["scene"] = -1; }), "general"},
        {"node not an object", edit([](GlbBuilder &b) { b.doc["nodes"].push_back(7); }), "general"},
        {"translation too short", edit([](GlbBuilder &b) { b.doc["nodes"][0]["translation"] = {1, 2}; }), "general"},
        {"count of the wrong type", edit([](GlbBuilder &b) { b.doc["accessors"][0]["count"] = "5"; }), "general"},
    };
    for (const Case &c : cases) EXPECT_EQ(parseOutcome(c.bytes), c.code) << c.name;
}

TEST(GlbReader, TriangleLimitIsExact) {
    // One non-indexed primitive whose accessor has no buffer view reads as zeros.
    auto withTriangles = [](std::size_t triangles) {
        GlbBuilder b;
        // 5126 is the glTF code for 32-bit floats. Without a view the file stays tiny however many
        // vertices it claims.
        const int acc = b.addAccessor({{"componentType", 5126}, {"count", triangles * 3}, {"type", "VEC3"}});
        b.doc["nodes"] = GlbDoc::array({{{"mesh", b.addMesh(GlbDoc::array({{{"attributes", {{"POSITION", acc}}}}}))}}});
        return b.file();
    };
    EXPECT_EQ(parseOutcome(withTriangles(1500001)), "too_big");
    // With all corners at the origin there is no edge to split, so the count after refinement is
    // still the number asked for.
    const Sdtv3dModel m = sdtv3dParseGlb(withTriangles(1500000));
    EXPECT_EQ(m.triangleCount(), 1500000u);
}

// Each file is small but claims or implies a huge amount of work, and must be refused before that
// work is done. The code also shows which check stops it: 3000000 indices are 1000000 triangles,
// below the triangle limit, so that case ends in the accessor's range check.
TEST(GlbReader, SmallHostileFilesFailFastWithTheirCode) {
    struct Case {
        const char *name;
        std::function<void(GlbBuilder &)> edit;
        std::string code;
    } cases[] = {
        // A node that lists itself twice: 2^65 paths.
        {"self twice with a mesh", [](GlbBuilder &b) { b.doc["nodes"][0]["children"] = {0, 0}; }, "too_big"},
        {"self twice without a mesh",
         [](GlbBuilder &b) {
             // The new node is number 1 and names itself twice. It has no mesh, so the walk has to
             // be limited by the nodes it visits and not only by the triangles it yields.
             b.addNode({{"children", {1, 1}}});
             b.scene({0, 1});
         },
         "too_big"},
        {"huge accessor count", [](GlbBuilder &b) { b.doc["accessors"][0]["count"] = 4000000000000LL; }, "too_big"},
        {"huge index count", [](GlbBuilder &b) { b.doc["accessors"][1]["count"] = 3000000; }, "accessor_range"},
        {"huge normal count without view",
         [](GlbBuilder &b) {
             // This becomes accessor 2. Having no view, it has no buffer range that could expose
             // the count, so the count itself must be limited.
             b.addAccessor({{"componentType", 5126}, {"count", 4000000000LL}, {"type", "VEC3"}});
             b.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = 2;
         },
         "too_big"},
        {"huge compressed view",
         [](GlbBuilder &b) {
             // 2000000000 elements of 16 bytes would decode to 32 GB from a 16-byte range.
             b.doc["bufferViews"][0]["extensions"]["EXT_meshopt_compression"] = {
                 {"buffer", 0}, {"byteLength", 16}, {"count", 2000000000LL}, {"byteStride", 16}, {"mode", "ATTRIBUTES"}};
         },
         "too_big"},
        {"huge compressed index view",
         [](GlbBuilder &b) {
             // A triangle stream needs one code byte per triangle, here a billion, so 12 bytes are
             // too short; the expected code is that of the short stream and not of the size limit.
             b.doc["bufferViews"][1]["extensions"]["EXT_meshopt_compression"] = {
                 {"buffer", 0}, {"byteLength", 12}, {"count", 3000000000LL}, {"byteStride", 4}, {"mode", "TRIANGLES"}};
         },
         "meshopt_short"},
        {"huge offset", [](GlbBuilder &b) { b.doc["accessors"][0]["byteOffset"] = 4.0e18; }, "accessor_range"},
        {"bad children of a node reached often",
         [](GlbBuilder &b) { reachedOften(b, {{"children", std::vector<int>(200000, -1)}}); }, "too_big"},
        {"primitives that draw nothing placed often",
         [](GlbBuilder &b) {
             // Mode 0 is points, which yield no triangles. 100000 such primitives reached 131072
             // times are about 13 billion steps, so work that draws nothing has to be counted as
             // well.
             GlbDoc nothing = GlbDoc::array();
             for (int i = 0; i < 100000; ++i) nothing.push_back({{"mode", 0}});
             reachedOften(b, {{"mesh", b.addMesh(std::move(nothing))}});
         },
         "too_big"},
    };
    for (const Case &c : cases) {
        GlbBuilder b = glbMesh(kTri, kTriIdx);
        c.edit(b);
        // The unbounded forms take hours or gigabytes: one that is not cut short
        // runs into the test's time limit instead of returning its code.
        EXPECT_EQ(parseOutcome(b.file()), c.code) << c.name;
    }
}

TEST(GlbReader, DecodedViewsShareOneBudgetPerFile) {
    // One compressed range of three zero 12-byte vertices (header, a mode byte
    // per lane, 32-byte tail), named by three views: 36 decoded bytes each.
    QByteArray stream(45, '\0');
    // Marks an attribute stream of version 0. The zero bytes after it select mode 0 for each of
    // the 12 lanes, and the zero tail is the starting element, so every vertex is the origin: 1 +
    // 12 + 32 = 45 bytes.
    stream[0] = char(0xA0);
    GlbBuilder b;
    b.bin = stream;
    const GlbDoc ext{{"buffer", 0}, {"byteLength", 45}, {"count", 3}, {"byteStride", 12}, {"mode", "ATTRIBUTES"}};
    // The three views name the same bytes but are separate views, and the budget is counted per
    // view.
    for (int v = 0; v < 3; ++v)
        b.doc["bufferViews"].push_back({{"byteLength", 45}, {"extensions", {{"EXT_meshopt_compression", ext}}}});
    auto onView = [&](int view, int count) {
        return b.addAccessor({{"bufferView", view}, {"componentType", 5126}, {"count", count}, {"type", "VEC3"}});
    };
    // positions and sameView are two accessors on view 0, otherView is on view 1, and none asks
    // for zero elements of view 2.
    const int positions = onView(0, 3), sameView = onView(0, 3), otherView = onView(1, 3), none = onView(2, 0);
    // Two decoded views need 2 * 36 = 72 bytes, so 72 passes and 71 fails; two accessors on one
    // view need only 36. Were the unused view 2 decoded as well, the first case would need 108 and
    // fail.
    struct Case {
        const char *name;
        int normals;
        std::size_t budget;
        std::string code;
    } cases[] = {
        {"two views within the budget", otherView, 72, ""},
        {"two views past the budget", otherView, 71, "too_big"},
        {"one view read twice counts once", sameView, 36, ""},
        {"default budget", otherView, kSdtv3dMaxDecoded, ""},
    };
    for (const Case &c : cases) {
        // Works on a copy, so that the shared builder keeps only its views and accessors for the
        // next case.
        GlbBuilder file = b;
        // A second primitive of no vertices: its view is never decoded.
        file.doc["meshes"] = GlbDoc::array({{{"primitives",
                                              {{{"attributes", {{"POSITION", positions}, {"NORMAL", c.normals}}}},
                                               {{"attributes", {{"POSITION", none}}}}}}}});
        file.doc["nodes"] = GlbDoc::array({{{"mesh", 0}}});
        // Stays empty when the parse succeeds, which is what the passing cases expect.
        std::string got;
        try {
            EXPECT_EQ(sdtv3dParseGlb(file.file(), c.budget).triangleCount(), 1u) << c.name;
        } catch (const Sdtv3dError &e) {
            got = e.code();
        }
        EXPECT_EQ(got, c.code) << c.name;
    }
}

// The mesh has one triangle that is never split, so the triangle count is the number of times the
// walk places node 0's mesh.
TEST(GlbReader, SceneWalkChoosesRootsAndPlacesEachPath) {
    // Node 0 holds the mesh; node 1 is a parent of 0; node 2 lists itself.
    auto counted = [](std::function<void(GlbBuilder &)> edit) {
        GlbBuilder b = glbMesh(kTri, kTriIdx);
        edit(b);
        return sdtv3dParseGlb(b.file()).triangleCount();
    };
    EXPECT_EQ(counted([](GlbBuilder &) {}), 1u);
    // A node that is its own child is placed once per level: the root and 64 levels below it make
    // 65, where the walk stops.
    EXPECT_EQ(counted([](GlbBuilder &b) { b.doc["nodes"][0]["children"] = {0}; }), 65u);
    // Without scenes the roots are the nodes that no other node names as a child.
    EXPECT_EQ(counted([](GlbBuilder &b) {
                  b.addNode({{"children", {0, 0}}});
                  b.doc.erase("scenes");
              }),
              2u);  // node 0 is a child: only node 1 is a root, and names it twice
    EXPECT_EQ(counted([](GlbBuilder &b) {
                  b.addNode({{"mesh", 0}});
                  b.doc["scene"] = 5;
              }),
              2u);  // no such scene: nodes 0 and 1 are roots
    // A root listed twice is placed twice, so the two valid entries give 2.
    EXPECT_EQ(counted([](GlbBuilder &b) { b.scene({0, 0, -1, 99}); }), 2u);  // bad node numbers skipped
}

TEST(GlbReader, TransformsPlaceVerticesAndKeepWinding) {
    // Returns the three corners in the order the indices name them, so that a changed winding
    // shows, and the normal of the first corner.
    auto firstTriangle = [](GlbDoc node) {
        const Sdtv3dModel m = sdtv3dParseGlb(glbMesh(kTri, kTriIdx, node).file());
        std::vector<float> out;
        for (int k = 0; k < 3; ++k)
            for (int c = 0; c < 3; ++c) out.push_back(m.positions[3 * m.indices[k] + c]);
        return std::make_pair(out, std::vector<float>(m.normals.begin() + 3 * m.indices[0], m.normals.begin() + 3 * m.indices[0] + 3));
    };
    // Under the mirror, a, b and c land on (0,0,0), (-1,0,0) and (0,1,0), which would face away;
    // with a and b swapped the normal is (0,0,1) again. The quarter turn takes x to -z and z to x.
    // Matrices are stored by columns, so 5 in entry 12 is the x translation. The 12-entry matrix
    // is passed over and the node's translation is used instead.
    struct Case {
        const char *name;
        GlbDoc node;
        std::vector<float> corners;  // a, b, c in stored order
        std::vector<float> normal;   // generated normal of vertex a
    } cases[] = {
        {"identity", GlbDoc::object(), {0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 0, 1}},
        {"translation", {{"translation", {1, 2, 3}}}, {1, 2, 3, 2, 2, 3, 1, 3, 3}, {0, 0, 1}},
        {"mirror swaps a and b", {{"scale", {-1, 1, 1}}}, {-1, 0, 0, 0, 0, 0, 0, 1, 0}, {0, 0, 1}},
        {"quarter turn about y", {{"rotation", {0, std::sqrt(0.5), 0, std::sqrt(0.5)}}}, {0, 0, 0, 0, 0, -1, 0, 1, 0}, {1, 0, 0}},
        {"matrix", {{"matrix", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1}}}, {5, 0, 0, 7, 0, 0, 5, 2, 0}, {0, 0, 1}},
        {"12-entry matrix ignored", {{"matrix", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0}}, {"translation", {0, 0, 1}}},
         {0, 0, 1, 1, 0, 1, 0, 1, 1}, {0, 0, 1}},
    };
    for (const Case &c : cases) {
        const auto [corners, normal] = firstTriangle(c.node);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(corners[i], c.corners[i], 1e-5) << c.name << " corner value " << i;
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(normal[i], c.normal[i], 1e-5) << c.name << " normal " << i;
    }
}

TEST(GlbReader, BoundsCenterAndSeventhVertex) {
    // Seven non-indexed vertices: two triangles, and the seventh still counts in the bounds.
    const std::vector<float> p{0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 100, -90, 40};
    const Sdtv3dModel m = sdtv3dParseGlb(glbMesh(p).file());
    // Seven vertices give two whole triangles; the one left over draws nothing but is kept in the
    // vertex list.
    EXPECT_EQ(m.triangleCount(), 2u);
    EXPECT_EQ(m.vertexCount(), 7u);
    EXPECT_EQ(m.boundsMax[0], 100.0);
    EXPECT_EQ(m.boundsMin[1], -90.0);
    EXPECT_EQ(m.boundsMax[2], 40.0);
    EXPECT_EQ(m.center()[0], 50.0);
    // The y bounds are -90, from the seventh vertex, and 1, so their midpoint is -44.5.
    EXPECT_EQ(m.center()[1], -44.5);
}

// The codes are glTF's: 5120 and 5121 are signed and unsigned bytes, 5122 and 5123 signed and
// unsigned 16-bit values, 5125 unsigned 32-bit values. Normalised signed types divide by the
// largest positive value, so -128 / 127 is clamped to -1; unsigned bytes divide by 255, so 0x33 is
// 0.2. The unknown code 9999 is expected to read like 5125.
TEST(GlbReader, ComponentReads) {
    struct Case {
        int componentType;
        bool normalized;
        QByteArray element;  // three components
        std::array<float, 3> expected;
    } cases[] = {
        {5120, true, QByteArray("\x80\x7f\x00", 3), {-1, 1, 0}},
        {5120, false, QByteArray("\x80\x7f\x01", 3), {-128, 127, 1}},
        {5121, true, QByteArray("\xff\x00\x33", 3), {1, 0, 0.2f}},
        {5121, false, QByteArray("\xff\x00\x33", 3), {255, 0, 51}},
        {5122, true, QByteArray("\x00\x80\xff\x7f\x00\x00", 6), {-1, 1, 0}},
        {5123, true, QByteArray("\xff\xff\x00\x00\xff\x7f", 6), {1, 0, 32767.0f / 65535}},
        {5123, false, QByteArray("\xff\xff\x00\x00\x02\x00", 6), {65535, 0, 2}},
        {5125, false, QByteArray("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00", 12), {1, 2, 3}},
        {9999, false, QByteArray("\x01\x00\x00\x00\x02\x00\x00\x00\x03\x00\x00\x00", 12), {1, 2, 3}},
    };
    for (const Case &c : cases) {
        // The element is the normal of three vertices whose positions are plain floats.
        GlbBuilder b = glbMesh(kTri, kTriIdx);
        QByteArray normals;
        // One normal for each of the mesh's five vertices, the unused ones included, since fewer
        // normals than positions are refused.
        for (int i = 0; i < 5; ++i) normals.append(c.element);
        const int view = b.addView(normals, static_cast<int>(c.element.size()));
        const int acc = b.addAccessor({{"bufferView", view}, {"componentType", c.componentType}, {"count", 5},
                                       {"type", "VEC3"}, {"normalized", c.normalized}});
        b.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = acc;
        const Sdtv3dModel m = sdtv3dParseGlb(b.file());
        // The reader scales normals to unit length, so the expected components are divided by
        // theirs: -128, 127, 1 has length about 180.3 and becomes about -0.710, 0.704, 0.006.
        const double len = std::sqrt(double(c.expected[0]) * c.expected[0] + double(c.expected[1]) * c.expected[1] +
                                     double(c.expected[2]) * c.expected[2]);
        for (int j = 0; j < 3; ++j)
            EXPECT_NEAR(m.normals[j], c.expected[j] / len, 1e-5) << c.componentType << " " << c.normalized << " " << j;
    }
}

// A factor is clamped to 0..1 per channel, so 2, -1, 0.5 gives 1, 0, 0.5. A factor with too few
// entries, a reference past the list and a reference that is not a number fall back to the grey
// 0.8 and, for the references, to single-sided.
TEST(GlbReader, MaterialsGiveColourAndSidedness) {
    struct Case {
        const char *name;
        GlbDoc materials;
        GlbDoc materialRef;
        std::array<float, 3> colour;
        std::uint8_t doubleSided;
    } cases[] = {
        {"no material", GlbDoc::array(), nullptr, {0.8f, 0.8f, 0.8f}, 0},
        {"clamped factor", GlbDoc::array({{{"pbrMetallicRoughness", {{"baseColorFactor", {2, -1, 0.5, 0.3}}}}}}), 0,
         {1, 0, 0.5f}, 0},
        {"two entries", GlbDoc::array({{{"pbrMetallicRoughness", {{"baseColorFactor", {0.1, 0.2}}}}}}), 0,
         {0.8f, 0.8f, 0.8f}, 0},
        {"past the end", GlbDoc::array({{{"doubleSided", true}}}), 4, {0.8f, 0.8f, 0.8f}, 0},
        {"double sided", GlbDoc::array({{{"doubleSided", true}}}), 0, {0.8f, 0.8f, 0.8f}, 1},
        {"not a number", GlbDoc::array({{{"doubleSided", true}}}), "0", {0.8f, 0.8f, 0.8f}, 0},
    };
    for (const Case &c : cases) {
        GlbDoc extra = GlbDoc::object();
        // A null reference leaves the key out altogether, which is the case of a primitive without
        // a material.
        if (!c.materialRef.is_null()) extra["material"] = c.materialRef;
        GlbBuilder b = glbMesh(kTri, kTriIdx, GlbDoc::object(), extra);
        if (!c.materials.empty()) b.doc["materials"] = c.materials;
        const Sdtv3dModel m = sdtv3dParseGlb(b.file());
        for (int j = 0; j < 3; ++j) EXPECT_FLOAT_EQ(m.colors[j], c.colour[j]) << c.name;
        EXPECT_EQ(m.doubleSided.at(0), c.doubleSided) << c.name;
    }
}

TEST(GlbReader, NormalsComeFromTheFileThroughTheInverseTranspose) {
    // A normal (1, 1, 0) under scale (2, 1, 1) turns to (0.5, 1, 0) normalised.
    GlbBuilder b = glbMesh(kTri, kTriIdx, {{"scale", {2, 1, 1}}});
    // Five equal normals, one per vertex; the file's own normals replace the ones the reader would
    // generate.
    const int acc = b.addFloats({1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0, 1, 1, 0});
    b.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = acc;
    const Sdtv3dModel m = sdtv3dParseGlb(b.file());
    // The length of (0.5, 1, 0), so the expected normal is about (0.447, 0.894, 0).
    const double l = std::sqrt(1.25);
    EXPECT_NEAR(m.normals[0], 0.5 / l, 1e-6);
    EXPECT_NEAR(m.normals[1], 1.0 / l, 1e-6);
    // A normal accessor first used by a primitive with fewer vertices still serves a larger one.
    GlbBuilder shared = glbMesh(kTri, kTriIdx);
    // Five normals, used first with the three vertices of small and then with the five of accessor
    // 0. Were they kept at the length of the first use, the second primitive would lack two.
    const int normals = shared.addFloats({0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1});
    const int small = shared.addFloats({0, 0, 0, 1, 0, 0, 0, 1, 0});
    shared.doc["meshes"][0]["primitives"] = GlbDoc::array(
        {{{"attributes", {{"POSITION", small}, {"NORMAL", normals}}}}, {{"attributes", {{"POSITION", 0}, {"NORMAL", normals}}}, {"indices", 1}}});
    const Sdtv3dModel both = sdtv3dParseGlb(shared.file());
    // 3 + 5 vertices. The assertion stops the test before the next line reads the normal of vertex
    // 7, the last one.
    ASSERT_EQ(both.vertexCount(), 8u);
    EXPECT_FLOAT_EQ(both.normals[3 * 7 + 2], 1.0f);
    // Fewer normals than positions is refused.
    GlbBuilder few = glbMesh(kTri, kTriIdx);
    // A single normal for five positions.
    few.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = few.addFloats({0, 0, 1});
    EXPECT_EQ(parseOutcome(few.file()), "general");
}

// The mesh is stored once in the file, but each node that names it gets its own vertices in world
// space.
TEST(GlbReader, SharedAccessorsAndMeshesPlaceOneCopyPerNode) {
    GlbBuilder b = glbMesh(kTri, kTriIdx);
    b.addNode({{"mesh", 0}, {"translation", {0, 0, 5}}});
    b.scene({0, 1});
    const Sdtv3dModel m = sdtv3dParseGlb(b.file());
    ASSERT_EQ(m.vertexCount(), 10u);
    EXPECT_EQ(m.triangleCount(), 2u);
    // The second copy's vertices follow the five of the first, so its index 0 becomes 5.
    EXPECT_EQ(m.indices[3], 5u);
    EXPECT_FLOAT_EQ(m.positions[3 * 5 + 2], 5.0f);
}

TEST(GlbRefine, SplitsOnlyBeyondFourPercentAndSharesMidpoints) {
    // Two triangles sharing the edge (0,0,0)-(L,0,0); the bounds' diagonal is
    // fixed by two far points at 0 and (100, 0, 0): T = (0.04 * 100)^2 = 16.
    auto model = [](float edge) {
        // Vertex 4 is the far point at x = 100 and belongs to no triangle. The second triangle
        // runs along the shared edge the other way, 1 to 0, and has a different sidedness flag, so
        // the pieces can be told apart. The bounds are set by hand and are not derived from the
        // positions.
        Sdtv3dModel m;
        m.positions = {0, 0, 0, edge, 0, 0, edge / 2, 0.1f, 0, edge / 2, -0.1f, 0, 100, 0, 0};
        m.normals.assign(m.positions.size(), 0);
        for (int v = 0; v < 5; ++v) m.normals[3 * v + 2] = 1;
        m.colors.assign(m.positions.size(), 0.5f);
        m.indices = {0, 1, 2, 1, 0, 3};
        m.doubleSided = {0, 1};
        m.boundsMin = {0, -0.5, 0};
        m.boundsMax = {100, 0.5, 0};
        return m;
    };
    const double diag = std::sqrt(100.0 * 100.0 + 1.0);
    const float exact = static_cast<float>(0.04 * diag);
    // The diagonal is about 100.005, so the limit is about 4.0002; an edge one float step below it
    // must be left whole.
    const Sdtv3dModel same = _refine(model(std::nextafter(exact, 0.0f)));
    EXPECT_EQ(same.indices.size(), 6u);
    EXPECT_EQ(same.vertexCount(), 5u);

    // One percent above the limit, about 4.04, so one cut is enough: the halves are about 2.02.
    const Sdtv3dModel split = _refine(model(exact * 1.01f));
    ASSERT_EQ(split.indices.size(), 12u);
    EXPECT_EQ(split.vertexCount(), 6u);  // one midpoint shared by both triangles
    // The midpoint is the new vertex 5. Each triangle a, b, c becomes 5, b, c and a, 5, c, which
    // keeps its winding, and the pieces stay next to each other in the order of their parents.
    EXPECT_EQ(split.indices, (std::vector<std::uint32_t>{5, 1, 2, 0, 5, 2, 5, 0, 3, 1, 5, 3}));
    // Both pieces take over the flag of the triangle they came from.
    EXPECT_EQ(split.doubleSided, (std::vector<std::uint8_t>{0, 0, 1, 1}));
    // Values 15 to 17 belong to vertex 5: its position, colour and normal lie halfway between
    // those of the edge's ends.
    EXPECT_NEAR(split.positions[15], exact * 1.01f / 2, 1e-5);
    EXPECT_FLOAT_EQ(split.colors[15], 0.5f);
    EXPECT_FLOAT_EQ(split.normals[17], 1.0f);
}

TEST(GlbRefine, DepthIsBoundedPerTriangle) {
    // One long thin triangle: at most 2^12 pieces, whatever its length.
    Sdtv3dModel m;
    // The limit follows the diagonal: 4 percent of 1000000 is 40000, so the long edges are about
    // 25 times too long and need several rounds of cuts.
    m.positions = {0, 0, 0, 1e6f, 0, 0, 0, 1e-3f, 0};
    m.normals.assign(9, 0);
    m.colors.assign(9, 1);
    m.indices = {0, 1, 2};
    m.doubleSided = {0};
    m.boundsMin = {0, 0, 0};
    m.boundsMax = {1e6, 1e-3, 0};
    const Sdtv3dModel r = _refine(m);
    // 4096 is 2^12, twelve halvings of one triangle. The lower bound below makes sure that the
    // triangle was cut at all.
    EXPECT_LE(r.triangleCount(), 4096u);
    EXPECT_GT(r.triangleCount(), 1u);
    // Midpoints are added while triangles are being replaced, so each index must still name a
    // vertex that exists.
    for (std::uint32_t i : r.indices) EXPECT_LT(i, r.vertexCount());
}
