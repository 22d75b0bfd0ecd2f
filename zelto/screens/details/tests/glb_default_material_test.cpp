/*
 * Checks that glbWithDefaultMaterial appends one material to a GLB file and points bare primitives
 * at it, and that it hands back files it cannot or need not change. The tests build one-triangle
 * files in memory with the writer helpers and compare whole byte arrays, so a stray change in
 * header, padding or trailing chunks fails them. A last test covers the viewer's language codes.
 */
#include "zelto/screens/details/detail_screens.h"
#include "zelto/screens/details/glb_default_material.h"

#include "orvane_sales_design_tv/glb/glb_reader.h"
#include "orvane_sales_design_tv/glb/tests/glb_writer.h"

#include <gtest/gtest.h>

using namespace orvane_sales_design_tv::testing;

namespace {

const std::vector<float> kDefaultMatTri{0, 0, 0, 1, 0, 0, 0, 1, 0};

// The material the rewrite has to append. The first test compares dumped text, so key order and
// number forms matter here too.
GlbDoc defaultMaterial() {
    return {{"name", "zelto-default"},
            {"pbrMetallicRoughness",
             {{"baseColorFactor", {0.922, 0.451, 0.069, 1.0}}, {"metallicFactor", 0}, {"roughnessFactor", 1}}}};
}

} // namespace

TEST(GlbDefaultMaterial, PrimitivesWithoutMaterialGetTheDefaultByteForByte) {
    GlbBuilder b = glbMesh(kDefaultMatTri);
    // A second mesh whose primitive has its own material keeps it.
    b.addMaterial({{"name", "own"}});
    GlbDoc own = b.doc["meshes"][0]["primitives"][0];
    own["material"] = 0;
    b.addMesh(GlbDoc::array({own}));
    const QByteArray input = glbFile({jsonChunk(b.doc), binChunk(b.bin), GlbChunk{0x11223344, "tail", std::nullopt, '\0', true}}, 7);

    GlbDoc expected = b.doc;
    // "own" already sits at index 0, so the default lands at index 1 and the bare primitive of the
    // first mesh must point there.
    expected["materials"].push_back(defaultMaterial());
    expected["meshes"][0]["primitives"][0]["material"] = 1;
    QByteArray json = QByteArray::fromStdString(expected.dump());
    while (json.size() % 4) json.append(' ');
    const QByteArray inputJson = jsonChunk(b.doc).data;
    // The chunk length on disk is rounded up to a multiple of 4, for example 101 to 104. The JSON
    // starts at byte 20, after the 12-byte file header and the 8-byte chunk header, so the rest
    // begins at 20 plus that length.
    const qsizetype inputJsonLength = (inputJson.size() + 3) / 4 * 4;
    const QByteArray rest = input.mid(20 + inputJsonLength);
    QByteArray want("glTF");
    putLe32(want, 7);
    putLe32(want, static_cast<std::uint32_t>(20 + json.size() + rest.size()));
    putLe32(want, static_cast<std::uint32_t>(json.size()));
    want.append("JSON").append(json).append(rest);

    const QByteArray got = zelto::glbWithDefaultMaterial(input);
    EXPECT_EQ(got, want);
    // And the reader sees the orange default on the bare primitive.
    const auto model = orvane_sales_design_tv::sdtv3dParseGlb(got);
    EXPECT_FLOAT_EQ(model.colors[0], 0.922f);
    EXPECT_FLOAT_EQ(model.colors[2], 0.069f);
}

TEST(GlbDefaultMaterial, OtherFilesComeBackUnchanged) {
    GlbBuilder withMaterial = glbMesh(kDefaultMatTri, {}, GlbDoc::object(), {{"material", 0}});
    withMaterial.addMaterial({{"name", "own"}});
    GlbBuilder badMaterials = glbMesh(kDefaultMatTri);
    badMaterials.doc["materials"] = "none";
    const GlbBuilder bare = glbMesh(kDefaultMatTri);
    QByteArray binFirst = glbFile({binChunk(bare.bin), jsonChunk(bare.doc)});
    QByteArray longJson = bare.file();
    // Byte 12 holds the JSON chunk's length. Setting it to the size of the whole file makes the
    // chunk claim 20 bytes more than there are.
    qToLittleEndian<std::uint32_t>(std::uint32_t(longJson.size()), longJson.data() + 12);
    const QByteArray cases[] = {
        withMaterial.file(),
        badMaterials.file(),
        binFirst,
        longJson,
        glbFile({GlbChunk{kGlbJsonChunk, "{\"meshes\": [", std::nullopt, ' ', true}}),
        glbFile({GlbChunk{kGlbJsonChunk, "[1]", std::nullopt, ' ', true}}),
        QByteArray("glTF\x02\0\0\0", 8),
        QByteArray(40, 'x'),
        QByteArray(),
    };
    for (const QByteArray &c : cases) EXPECT_EQ(zelto::glbWithDefaultMaterial(c), c);
}

TEST(GlbDefaultMaterial, ViewerLanguageOfTheAppCode) {
    EXPECT_EQ(zelto::GlbViewerScreen::viewerLanguage("ja"), "jp");
    EXPECT_EQ(zelto::GlbViewerScreen::viewerLanguage("pt"), "pt");
    EXPECT_EQ(zelto::GlbViewerScreen::viewerLanguage("en"), "en");
    EXPECT_EQ(zelto::GlbViewerScreen::viewerLanguage("es"), "en");
}
