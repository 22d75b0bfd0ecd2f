/*
 * Checks the default-material rewrite on GLB bytes and then the viewer screen that loads a model
 * over the fake chat server. The first tests build files in memory, rewrite them and compare bytes
 * or parsed JSON, including malformed files that must come back as they were. The screen test
 * fetches a model by URL, waits for the view to leave its loading state and then reads the cached
 * file from disk. Its fixture sets the app root and language through static calls, so both have to
 * be reset after a test.
 */
#include "zelto/screens/details/detail_screens.h"
#include "zelto/screens/details/glb_viewer.h"

#include "orvane_sales_design_tv/glb/glb_reader.h"
#include "orvane_sales_design_tv/glb/tests/glb_writer.h"
#include "orvane_sales_design_tv/viewer3d/sdtv3d_view.h"
#include "platform/app_paths.h"
#include "zelto/core/attachment_files.h"
#include "zelto/core/tests/api_fixture.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace orvane_sales_design_tv::testing;

namespace {

const std::vector<float> kDefaultMatTri{0, 0, 0, 1, 0, 0, 0, 1, 0};

// The expected default, compared as dumped text in one test and as parsed JSON in another; the
// text comparison also fixes the order of the keys.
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
    // The file version 7 and the chunk of an unknown type are there to show that the rewrite
    // carries both over instead of writing its own values or dropping the chunk.
    const QByteArray input = glbFile({jsonChunk(b.doc), binChunk(b.bin), GlbChunk{0x11223344, "tail", std::nullopt, '\0', true}}, 7);

    GlbDoc expected = b.doc;
    expected["materials"].push_back(defaultMaterial());
    expected["meshes"][0]["primitives"][0]["material"] = 1;
    QByteArray json = QByteArray::fromStdString(expected.dump());
    while (json.size() % 4) json.append(' ');
    const QByteArray inputJson = jsonChunk(b.doc).data;
    const qsizetype inputJsonLength = (inputJson.size() + 3) / 4 * 4;
    // Everything after the padded JSON chunk, which starts at byte 20 behind the 12-byte file
    // header and the 8-byte chunk header. The expected file reuses these bytes as they are.
    const QByteArray rest = input.mid(20 + inputJsonLength);
    QByteArray want("glTF");
    putLe32(want, 7);
    // The total counts both headers, so it grows with the new JSON: 20 plus the padded JSON plus
    // the untouched rest.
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

// Two materials and primitives with an index, a null material and none: the
// default becomes the third, both bare primitives point at it, the others
// keep theirs, and the document keeps its keys in their order.
TEST(GlbDefaultMaterial, NullCountsAsNoneAndExistingIndicesStay) {
    GlbBuilder b = glbMesh(kDefaultMatTri, {}, GlbDoc::object(), {{"material", nullptr}});
    b.addMaterial({{"name", "a"}});
    b.addMaterial({{"name", "b"}});
    GlbDoc prim = b.doc["meshes"][0]["primitives"][0];
    GlbDoc withOne = prim;
    withOne["material"] = 1;
    GlbDoc bare = prim;
    bare.erase("material");
    // With "a" at 0 and "b" at 1, the default must get index 2. The primitives hold null, 1 and no
    // key, so their indices after the rewrite are 2, 1 and 2.
    b.doc["meshes"][0]["primitives"] = GlbDoc::array({prim, withOne, bare});
    const QByteArray input = b.file();

    const QByteArray got = zelto::glbWithDefaultMaterial(input);
    ASSERT_NE(got, input);
    // Bytes 12 to 15 are the JSON chunk's length, which must stay a multiple of 4, and bytes 8 to
    // 11 the length of the whole file. Both have to follow the longer JSON or a reader would look
    // for the BIN chunk in the wrong place.
    const quint32 jsonLength = qFromLittleEndian<quint32>(got.constData() + 12);
    EXPECT_EQ(jsonLength % 4, 0u);
    EXPECT_EQ(qFromLittleEndian<quint32>(got.constData() + 8), quint32(got.size()));
    const GlbDoc doc = GlbDoc::parse(got.mid(20, jsonLength).toStdString());
    // The key names are collected in iteration order, so a rewrite that sorted them would fail
    // although the JSON means the same.
    std::vector<std::string> keys, inputKeys;
    for (auto it = doc.begin(); it != doc.end(); ++it) keys.push_back(it.key());
    for (auto it = b.doc.begin(); it != b.doc.end(); ++it) inputKeys.push_back(it.key());
    EXPECT_EQ(keys, inputKeys);
    ASSERT_EQ(doc["materials"].size(), 3u);
    EXPECT_EQ(doc["materials"][2], defaultMaterial());
    const GlbDoc &prims = doc["meshes"][0]["primitives"];
    EXPECT_EQ(prims[0]["material"], 2);
    EXPECT_EQ(prims[1]["material"], 1);
    EXPECT_EQ(prims[2]["material"], 2);
    // The BIN chunk follows unchanged, and the reader takes the result.
    EXPECT_EQ(got.mid(20 + jsonLength), input.mid(20 + qFromLittleEndian<quint32>(input.constData() + 12)));
    EXPECT_NO_THROW(orvane_sales_design_tv::sdtv3dParseGlb(got));
}

TEST(GlbDefaultMaterial, OtherFilesComeBackUnchanged) {
    GlbBuilder withMaterial = glbMesh(kDefaultMatTri, {}, GlbDoc::object(), {{"material", 0}});
    withMaterial.addMaterial({{"name", "own"}});
    GlbBuilder badMaterials = glbMesh(kDefaultMatTri);
    badMaterials.doc["materials"] = "none";
    const GlbBuilder bare = glbMesh(kDefaultMatTri);
    QByteArray binFirst = glbFile({binChunk(bare.bin), jsonChunk(bare.doc)});
    QByteArray longJson = bare.file();
    // The JSON chunk now claims as many bytes as the whole file has, although 20 of those are
    // already taken by the headers in front of it.
    qToLittleEndian<std::uint32_t>(std::uint32_t(longJson.size()), longJson.data() + 12);
    // In these three files the first mesh still has a primitive without a material. One malformed
    // neighbour is enough for the whole file to be left alone, with no half-done rewrite.
    GlbBuilder meshNotObject = glbMesh(kDefaultMatTri);
    meshNotObject.doc["meshes"].push_back(3);
    GlbBuilder primitiveNotObject = glbMesh(kDefaultMatTri);
    primitiveNotObject.doc["meshes"][0]["primitives"].push_back("p");
    GlbBuilder primitivesNotList = glbMesh(kDefaultMatTri);
    primitivesNotList.addMesh("none");
    // The byte 0xff never occurs in valid UTF-8. Apart from it the document would qualify, since
    // its one primitive has no material.
    QByteArray badUtf8 = glbFile({GlbChunk{kGlbJsonChunk, "{\"meshes\":[{\"primitives\":[{}]}],\"n\":\"\xff\"}", std::nullopt, ' ', true}});
    const QByteArray cases[] = {
        withMaterial.file(),
        meshNotObject.file(),
        primitiveNotObject.file(),
        primitivesNotList.file(),
        badUtf8,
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
    // "ja" is the one code here that turns into a different spelling; "es" shows the fallback to
    // "en".
    EXPECT_EQ(zelto::GlbViewerScreen::viewerLanguage("ja"), "jp");
    EXPECT_EQ(zelto::GlbViewerScreen::viewerLanguage("pt"), "pt");
    EXPECT_EQ(zelto::GlbViewerScreen::viewerLanguage("en"), "en");
    EXPECT_EQ(zelto::GlbViewerScreen::viewerLanguage("es"), "en");
}

namespace zelto::test {
namespace {

class GlbViewerScreenTest : public ApiFixture {
protected:
    // The base set-up comes first because the app root is placed below its directory. The language
    // is remembered before a test changes it.
    void SetUp() override {
        ApiFixture::SetUp();
        platform::AppPaths::setRoot(dir.filePath(QStringLiteral("paths")));
        lang = AppLang::current();
        signIn();
    }
    // Language and root outlive the fixture object, so the next test would inherit them if they
    // were not reset here.
    void TearDown() override {
        AppLang::code().set(lang);
        platform::AppPaths::setRoot(QString());
        ApiFixture::TearDown();
    }
    QString lang;
};

// The model comes through the attachment cache and reaches the view with the
// default material, while the cached file keeps the bytes the server sent.
TEST_F(GlbViewerScreenTest, TheViewGetsTheRewrittenModelAndTheCacheKeepsTheOriginal) {
    const QByteArray model = glbMesh(kDefaultMatTri).file();
    chatServer.on("GET", "/f/part.glb", FakeResponse::text(model, 200, "model/gltf-binary"));
    const QString url = baseOf(chatServer, "localhost") + QStringLiteral("f/part.glb");
    // "ja" must reach the view as "jp", while "tl" falls back to "en".
    for (const char *code : {"ja", "tl"}) {
        SCOPED_TRACE(code);
        AppLang::code().set(QLatin1String(code));
        GlbViewerScreen screen(url, QStringLiteral("part.glb"));
        screen.resize(640, 480);
        screen.show();
        EXPECT_EQ(screen.appBar()->title(), QStringLiteral("part.glb"));
        EXPECT_TRUE(screen.findChild<IconBtn *>(QStringLiteral("glb-download")));
        EXPECT_EQ(screen.view()->lang(), std::string(code) == "ja" ? QStringLiteral("jp") : QStringLiteral("en"));
        // Waits for any state but Loading, so a failed load ends the wait at once and shows up in
        // the Ready check below instead of as a timeout.
        ASSERT_TRUE(testing_support::pumpUntil(
            [&] { return screen.view()->state() != orvane_sales_design_tv::Sdtv3dView::State::Loading; }));
        ASSERT_EQ(screen.view()->state(), orvane_sales_design_tv::Sdtv3dView::State::Ready);
    }
    // The loop left the language at "tl", and the subtitle is compared with its English text.
    AppLang::code().set(QStringLiteral("en"));
    GlbViewerScreen screen(url, QStringLiteral("part.glb"));
    EXPECT_EQ(screen.appBar()->subtitle(), QStringLiteral("3D model"));
    // The lookup uses the same URL and file name as the screens above, whose loads have put the
    // file there. The bytes must equal the model as served, without the added material.
    const std::optional<QString> cached = AttachmentFiles::cached(url, QStringLiteral("part.glb"));
    ASSERT_TRUE(cached);
    QFile file(*cached);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), model);
}

} // namespace
} // namespace zelto::test
