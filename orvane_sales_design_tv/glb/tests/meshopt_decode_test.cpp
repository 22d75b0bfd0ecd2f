/*
 * Checks the meshopt decoders in three ways: against the meshoptimizer library, with byte streams
 * written by hand, and through `sdtv3dParseGlb` on whole GLB files. The library comparisons encode
 * generated data, decode it with the project's functions and compare the results; they are
 * compiled only when `SDTV_HAVE_MESHOPT` is defined. The hand-written streams need no encoder, so
 * the error codes and edge values are tested in either build. The last test runs the external
 * `gltfpack` tool when it is installed and compares the packed model with its source.
 */
#include "orvane_sales_design_tv/glb/glb_reader.h"
#include "orvane_sales_design_tv/glb/meshopt_decode.h"
#include "orvane_sales_design_tv/glb/tests/glb_writer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef SDTV_HAVE_MESHOPT
#include <meshoptimizer.h>
#endif

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>

using namespace orvane_sales_design_tv;
using namespace orvane_sales_design_tv::testing;

namespace {

// Turns a decoder's result into a string that a table can compare: empty when `f` returns, the
// error's code when it throws `Sdtv3dError`. Another exception type is not caught here and fails
// the calling test.
std::string decodeOutcome(const std::function<void()> &f) {
    try {
        f();
        return "";
    } catch (const Sdtv3dError &e) {
        return e.code();
    }
}

// Wraps the vector's own pointer and size, so the vector must outlive the decode call that reads
// them.
MeshoptSource sourceOf(const std::vector<std::uint8_t> &v) { return {v.data(), v.size()}; }

// Bytes that vary smoothly along each lane, with jumps now and then, so every group mode occurs.
std::vector<std::uint8_t> vertexData(std::size_t count, std::size_t size, std::uint32_t seed) {
    std::vector<std::uint8_t> out(count * size);
    std::uint32_t s = seed;
    for (std::size_t i = 0; i < count; ++i)
        for (std::size_t k = 0; k < size; ++k) {
            s = s * 1664525u + 1013904223u;
            // Unsigned arithmetic wraps, so the sequence is the same on each run for a given seed.
            // A top byte below 20 (about 8% of steps) gives a jump of 0 to 255; otherwise the jump
            // is 0 to 2, which keeps neighbouring deltas small.
            const std::uint32_t jump = (s >> 24) < 20 ? (s >> 8) & 0xFF : (s >> 28) % 3;
            // The slope depends on the lane: with k = 6 and i = 14 the value is 14 * 1 + jump + 14
            // / 7 = 16 + jump. Lanes where k is a multiple of 5 have slope 0, and the cast wraps
            // sums above 255.
            out[i * size + k] = static_cast<std::uint8_t>(i * (k % 5) + jump + (k % 3 == 0 ? i / 7 : 0));
        }
    return out;
}

} // namespace

#ifdef SDTV_HAVE_MESHOPT

// Encodes with the library, decodes with `meshoptDecodeVertexBuffer` and expects the input back
// byte for byte.
TEST(MeshoptDecode, VertexStreamsRoundTripAroundBlockLimits) {
    for (std::size_t size : {4u, 8u, 12u, 16u, 20u, 32u, 48u, 64u, 128u, 256u}) {
        const std::size_t block = _vertexBlockSize(size);
        // The codec works in groups of 16 vertices inside blocks, so the counts sit on both sides
        // of each limit. 2 * block + 5 makes two full blocks and a last one with an incomplete
        // group; 0 leaves only the header and the tail.
        for (std::size_t count : {std::size_t(0), std::size_t(1), std::size_t(15), std::size_t(16), std::size_t(17),
                                  block - 1, block, block + 1, 2 * block + 5, std::size_t(1000)}) {
            const std::vector<std::uint8_t> data = vertexData(count, size, static_cast<std::uint32_t>(size * 31 + count));
            std::vector<std::uint8_t> encoded(meshopt_encodeVertexBufferBound(count, size));
            // The encoder needs a buffer of the worst-case size and returns the bytes it really
            // used. The resize matters because the decoder finds the tail from the end of the
            // stream. A result of 0 means the encoder failed, which the next check catches.
            encoded.resize(meshopt_encodeVertexBuffer(encoded.data(), encoded.size(), data.data(), count, size));
            ASSERT_FALSE(encoded.empty());
            // Filled with a value other than zero, so that bytes the decoder leaves unwritten do
            // not pass for decoded zeros.
            std::vector<std::uint8_t> out(count * size, 0xCD);
            meshoptDecodeVertexBuffer(out.data(), count, size, sourceOf(encoded));
            EXPECT_EQ(out, data) << "size " << size << " count " << count;
        }
    }
    // A block holds at most 8192 bytes and 256 vertices, in multiples of 16. For 12 bytes 8192 /
    // 12 = 682 is capped at 256; for 48 bytes 170 is rounded down to 160; for 256 bytes it is
    // exactly 32.
    EXPECT_EQ(_vertexBlockSize(12), 256u);
    EXPECT_EQ(_vertexBlockSize(48), 160u);
    EXPECT_EQ(_vertexBlockSize(256), 32u);
}

TEST(MeshoptDecode, IndexStreamsRoundTripInBothVersionsAndSizes) {
    // A grid of quads (shared edges and vertices, as the codec expects), then a scrambled tail.
    auto triangles = [](std::size_t quads) {
        std::vector<unsigned> out;
        const std::size_t w = 17;
        for (std::size_t q = 0; q < quads; ++q) {
            // Rows have 17 vertices but 16 quads, so the last vertex of a row starts no quad: q =
            // 15 gives a = 15, and q = 16 gives a = 17, the first vertex of the next row.
            const unsigned a = static_cast<unsigned>(q / (w - 1) * w + q % (w - 1));
            out.insert(out.end(), {a, a + 1, a + unsigned(w), a + 1, a + unsigned(w) + 1, a + unsigned(w)});
        }
        std::uint32_t s = 7;
        for (int t = 0; t < 40; ++t) {
            for (int j = 0; j < 3; ++j) {
                s = s * 1664525u + 1013904223u;
                // Values up to 69999 go beyond 16 bits, so the 2-byte output also has indices to
                // truncate. They jump far from one another, unlike the grid's.
                out.push_back((s >> 8) % 70000);
            }
            // Keeps the last two corners of a triangle different. The result is at most 70000,
            // still below the 80000 vertices given to the bound functions.
            if (out[out.size() - 1] == out[out.size() - 2]) out.back() += 1;
        }
        return out;
    };
    for (int version : {0, 1}) {
        // The version is a global setting of the library and applies to both index encoders called
        // below.
        meshopt_encodeIndexVersion(version);
        for (std::size_t quads : {std::size_t(0), std::size_t(1), std::size_t(7), std::size_t(300)}) {
            const std::vector<unsigned> indices = triangles(quads);
            std::vector<std::uint8_t> enc(meshopt_encodeIndexBufferBound(indices.size(), 80000));
            enc.resize(meshopt_encodeIndexBuffer(enc.data(), enc.size(), indices.data(), indices.size()));
            std::vector<std::uint8_t> seq(meshopt_encodeIndexSequenceBound(indices.size(), 80000));
            seq.resize(meshopt_encodeIndexSequence(seq.data(), seq.size(), indices.data(), indices.size()));
            // The first byte carries the codec in its high half and the version in its low half,
            // so this proves that the setting above took effect.
            ASSERT_EQ(enc[0], 0xE0 | version);
            // The triangle codec may rotate a triangle's corners: the library's own decoder is the reference.
            std::vector<unsigned> rotated(indices.size());
            ASSERT_EQ(meshopt_decodeIndexBuffer(rotated.data(), indices.size(), 4, enc.data(), enc.size()), 0);
            for (std::size_t t = 0; t < indices.size(); t += 3) {
                // Checks the reference before it is used: sorting the corners hides a rotation, so
                // each triangle must still name the same three vertices at the same place in the
                // list.
                std::array<unsigned, 3> x{indices[t], indices[t + 1], indices[t + 2]}, y{rotated[t], rotated[t + 1], rotated[t + 2]};
                std::sort(x.begin(), x.end());
                std::sort(y.begin(), y.end());
                ASSERT_EQ(x, y) << t;
            }
            for (std::size_t indexSize : {2u, 4u}) {
                std::vector<std::uint8_t> a(indices.size() * indexSize), b(indices.size() * indexSize);
                meshoptDecodeIndexBuffer(a.data(), indices.size(), indexSize, sourceOf(enc));
                meshoptDecodeIndexSequence(b.data(), indices.size(), indexSize, sourceOf(seq));
                for (std::size_t i = 0; i < indices.size(); ++i) {
                    // Starts at zero because a 2-byte copy fills only the low half on a
                    // little-endian machine.
                    std::uint32_t va = 0, vb = 0;
                    std::memcpy(&va, a.data() + i * indexSize, indexSize);
                    std::memcpy(&vb, b.data() + i * indexSize, indexSize);
                    // Two-byte output keeps the low 16 bits, so 69999 is expected as 69999 - 65536
                    // = 4463. The triangle stream is compared with the library's rotated order,
                    // the sequence stream with the input itself, as that codec keeps the order of
                    // its indices.
                    const std::uint32_t want = indexSize == 2 ? (rotated[i] & 0xFFFF) : rotated[i];
                    const std::uint32_t wantSeq = indexSize == 2 ? (indices[i] & 0xFFFF) : indices[i];
                    ASSERT_EQ(va, want) << "triangles v" << version << " size " << indexSize << " at " << i;
                    ASSERT_EQ(vb, wantSeq) << "sequence v" << version << " size " << indexSize << " at " << i;
                }
            }
        }
    }
    // Puts the library's global setting at version 1 for encoders that run later in the same
    // process.
    meshopt_encodeIndexVersion(1);
}

TEST(MeshoptDecode, FiltersMatchTheLibrary) {
    std::vector<float> vectors;
    for (int i = 0; i < 257; ++i) {
        const double a = i * 0.37, b = i * 0.11 - 1.3;
        // A point on the unit sphere, with a constant fourth component, which the filter must
        // carry through. The two vectors added after the loop are the poles -z and +z, with 1 and
        // 0 in the fourth place.
        vectors.insert(vectors.end(), {float(std::cos(a) * std::cos(b)), float(std::sin(b)), float(std::sin(a) * std::cos(b)), 0.25f});
    }
    vectors.insert(vectors.end(), {0, 0, -1, 1, 0, 0, 1, 0});
    const std::size_t count = vectors.size() / 4;
    // Stride 4 stores four 8-bit parts and stride 8 four 16-bit parts. The 12-bit case uses 16-bit
    // storage with fewer significant bits, so the decoder has to take the scale from the data and
    // not from the storage size.
    for (auto [stride, bits] : {std::pair<std::size_t, int>{4, 8}, {8, 16}, {8, 12}}) {
        std::vector<std::uint8_t> ours(count * stride);
        meshopt_encodeFilterOct(ours.data(), count, stride, bits, vectors.data());
        // Both decoders work in place, so the encoded bytes are copied before either of them runs.
        std::vector<std::uint8_t> theirs = ours;
        meshoptDecodeFilterOct(ours.data(), count, stride);
        meshopt_decodeFilterOct(theirs.data(), count, stride);
        // The step is the size of one component, 1 or 2 bytes, so the fourth component is compared
        // as well. Two-byte parts are put together low byte first and then read as signed.
        for (std::size_t i = 0; i < count * stride; i += stride / 4) {
            const int x = stride == 4 ? int(std::int8_t(ours[i])) : int(std::int16_t(ours[i] | ours[i + 1] << 8));
            const int y = stride == 4 ? int(std::int8_t(theirs[i])) : int(std::int16_t(theirs[i] | theirs[i + 1] << 8));
            ASSERT_LE(std::abs(x - y), 1) << "stride " << stride << " byte " << i;  // double vs float rounding
        }
    }
    std::vector<float> values;
    // The negative base alternates the sign while the power grows through 40 steps and starts
    // again, so the values run from 0.001 to beyond 1e8 in size and cover many exponents.
    for (int i = 0; i < 300; ++i) values.push_back(float(std::pow(-1.7, i % 40) * (i + 1) * 0.001));
    for (int bits : {8, 15, 24}) {
        std::vector<std::uint8_t> ours(values.size() * 4);
        meshopt_encodeFilterExp(ours.data(), values.size() / 3, 12, bits, values.data());
        std::vector<std::uint8_t> theirs = ours;
        meshoptDecodeFilterExp(ours.data(), values.size() / 3, 12);
        meshopt_decodeFilterExp(theirs.data(), values.size() / 3, 12);
        // Exact equality is possible here: each value is a whole mantissa scaled by a power of
        // two, with no square root to round as in the octahedral filter.
        EXPECT_EQ(ours, theirs) << bits;
    }
}

TEST(MeshoptDecode, CompressedViewsReadThroughTheReader) {
    // A grid mesh whose positions, normals and indices are compressed with every mode and filter.
    std::vector<float> positions;
    // Four bytes per normal although only three are used, because the vertex codec accepts only
    // element sizes that are a multiple of 4.
    std::vector<std::int8_t> normals;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            positions.insert(positions.end(), {float(x), float(y), 0});
            normals.insert(normals.end(), {0, 0, 127, 0});
        }
    // Two far, unused corners keep the grid's edges short against the diagonal.
    positions.insert(positions.end(), {-100, -100, 0, 100, 100, 0});
    // One normal for each of the two extra corners, so that both attributes have 64 + 2 = 66
    // elements.
    normals.insert(normals.end(), {0, 0, 127, 0, 0, 0, 127, 0});
    std::vector<unsigned> indices;
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 7; ++x) {
            const unsigned a = unsigned(y * 8 + x);
            indices.insert(indices.end(), {a, a + 1, a + 8, a + 1, a + 9, a + 8});
        }
    // Appends encoded bytes as an ordinary view, then rewrites that view so that the location of
    // the bytes is found only in the extension. The index returned by `addView` stays valid, as
    // the view is replaced in place.
    auto compressed = [](GlbBuilder &b, const std::vector<std::uint8_t> &enc, std::size_t count, int stride,
                         const char *mode, const char *filter) {
        const int view = b.addView(QByteArray(reinterpret_cast<const char *>(enc.data()), qsizetype(enc.size())));
        GlbDoc &v = b.doc["bufferViews"][view];
        // Must be built before `v` is overwritten, because it copies the offset that `addView`
        // worked out. `byteLength` is the compressed size; the decoded size is count * stride.
        GlbDoc ext{{"buffer", 0}, {"byteOffset", v["byteOffset"]}, {"byteLength", enc.size()}, {"count", count},
                   {"byteStride", stride}, {"mode", mode}};
        if (filter) ext["filter"] = filter;
        // The fallback points nowhere useful: it must not be read.
        v = {{"buffer", 3}, {"byteLength", 1}, {"extensions", {{"EXT_meshopt_compression", ext}}}};
        return view;
    };
    const std::size_t n = positions.size() / 3;
    // Positions padded to 16 bytes per vertex (x, y, z, 0), exponential filter.
    std::vector<float> padded;
    for (std::size_t i = 0; i < n; ++i) padded.insert(padded.end(), {positions[3 * i], positions[3 * i + 1], positions[3 * i + 2], 0});
    std::vector<std::uint8_t> expPos(n * 16);
    // The filter is encoded before the vertex codec, since a reader undoes them in the opposite
    // order. 24 bits hold these whole numbers up to 100 exactly, which is why the positions can
    // later be compared for equality.
    meshopt_encodeFilterExp(expPos.data(), n, 16, 24, padded.data());
    std::vector<std::uint8_t> posEnc(meshopt_encodeVertexBufferBound(n, 16));
    posEnc.resize(meshopt_encodeVertexBuffer(posEnc.data(), posEnc.size(), expPos.data(), n, 16));
    // No filter encoder is needed for the normals: the bytes 0, 0, 127 already are the octahedral
    // form of +z.
    std::vector<std::uint8_t> norEnc(meshopt_encodeVertexBufferBound(n, 4));
    norEnc.resize(meshopt_encodeVertexBuffer(norEnc.data(), norEnc.size(), normals.data(), n, 4));
    std::vector<std::uint8_t> idxEnc(meshopt_encodeIndexBufferBound(indices.size(), n));
    idxEnc.resize(meshopt_encodeIndexBuffer(idxEnc.data(), idxEnc.size(), indices.data(), indices.size()));
    std::vector<std::uint8_t> seqEnc(meshopt_encodeIndexSequenceBound(indices.size(), n));
    seqEnc.resize(meshopt_encodeIndexSequence(seqEnc.data(), seqEnc.size(), indices.data(), indices.size()));

    for (const char *indexMode : {"TRIANGLES", "INDICES"}) {
        GlbBuilder b;
        const int pv = compressed(b, posEnc, n, 16, "ATTRIBUTES", "EXPONENTIAL");
        const int nv = compressed(b, norEnc, n, 4, "ATTRIBUTES", "OCTAHEDRAL");
        // The two passes differ in more than the codec: triangles decode to 4-byte indices with no
        // filter key, the sequence to 2-byte indices with the filter "NONE" written out. The
        // component type of the index accessor below has to follow the same choice.
        const int iv = std::string(indexMode) == "TRIANGLES" ? compressed(b, idxEnc, indices.size(), 4, indexMode, nullptr)
                                                             : compressed(b, seqEnc, indices.size(), 2, indexMode, "NONE");
        // Three floats are read from each 16-byte element, so the reader must step by the
        // extension's stride; the view itself has none.
        const int pa = b.addAccessor({{"bufferView", pv}, {"componentType", 5126}, {"count", n}, {"type", "VEC3"}});
        const int na = b.addAccessor({{"bufferView", nv}, {"componentType", 5120}, {"normalized", true}, {"count", n}, {"type", "VEC3"}});
        const int ia = b.addAccessor({{"bufferView", iv}, {"componentType", std::string(indexMode) == "TRIANGLES" ? 5125 : 5123},
                                      {"count", indices.size()}, {"type", "SCALAR"}});
        // The file names no scene, so the test also needs the reader to draw the nodes of such a
        // file.
        b.doc["nodes"] = GlbDoc::array({{{"mesh", b.addMesh(GlbDoc::array({{{"attributes", {{"POSITION", pa}, {"NORMAL", na}}}, {"indices", ia}}}))}}});
        const Sdtv3dModel m = sdtv3dParseGlb(b.file());
        EXPECT_EQ(m.triangleCount(), indices.size() / 3) << indexMode;
        // The sequence codec gives the indices back as they were. For the triangle codec the
        // library's decoded order replaces them, since corners may be rotated.
        std::vector<unsigned> want = indices;
        if (std::string(indexMode) == "TRIANGLES")
            meshopt_decodeIndexBuffer(want.data(), want.size(), 4, idxEnc.data(), idxEnc.size());
        EXPECT_EQ(std::vector<std::uint32_t>(m.indices.begin(), m.indices.end()),
                  std::vector<std::uint32_t>(want.begin(), want.end())) << indexMode;
        EXPECT_EQ(std::vector<float>(m.positions.begin(), m.positions.end()), positions) << indexMode;
        EXPECT_NEAR(m.normals[2], 1.0f, 1e-6) << indexMode;
        // 100 comes from a corner that no triangle uses, so unused vertices count in the bounds.
        EXPECT_EQ(m.boundsMax[0], 100.0);
    }
}

#endif // SDTV_HAVE_MESHOPT

// Feeds small streams with one thing wrong at a time to each decoder and compares the error codes,
// with valid neighbours in between that must give no error.
TEST(MeshoptDecode, CodedErrors) {
    std::vector<std::uint8_t> out(4096);
    auto vertex = [&](std::vector<std::uint8_t> src, std::size_t count, std::size_t size) {
        return decodeOutcome([&] { meshoptDecodeVertexBuffer(out.data(), count, size, sourceOf(src)); });
    };
    auto tri = [&](std::vector<std::uint8_t> src, std::size_t count, std::size_t size) {
        return decodeOutcome([&] { meshoptDecodeIndexBuffer(out.data(), count, size, sourceOf(src)); });
    };
    auto seq = [&](std::vector<std::uint8_t> src, std::size_t count, std::size_t size) {
        return decodeOutcome([&] { meshoptDecodeIndexSequence(out.data(), count, size, sourceOf(src)); });
    };
    // The filter over a buffer of exactly count * stride bytes.
    auto oct = [](std::size_t count, std::size_t stride) {
        // The exact size lets a memory checker notice a filter that touches bytes past the last
        // element. Stride 6 is the case to watch: it holds three 16-bit parts and no fourth.
        std::vector<std::uint8_t> data(count * stride, 1);
        return decodeOutcome([&] { meshoptDecodeFilterOct(data.data(), count, stride); });
    };
    // A header byte followed by `tail` zeros. For 12-byte vertices and count 0 a valid stream is
    // the header and a 32-byte tail, so 31 and 33 zeros must both be refused.
    auto with = [](std::uint8_t head, std::size_t tail) {
        std::vector<std::uint8_t> v(1 + tail, 0);
        v[0] = head;
        return v;
    };
    // One triangle with a fresh-vertex table code, and its 16-byte table.
    std::vector<std::uint8_t> oneTri = with(0xE1, 1 + 16);
    oneTri[1] = 0xF0;
    // Four sequence indices 0, 1, 2, 3 (deltas of +1 on baseline 0) and the 4-byte tail.
    std::vector<std::uint8_t> fourSeq{0xD1, 0, 4, 4, 4, 0, 0, 0, 0};

    struct Case {
        const char *name;
        std::string got;
        // Expected code; empty means that the decode must succeed.
        std::string code;
    } cases[] = {
        {"empty attribute stream", vertex(with(0xA0, 32), 0, 12), ""},
        {"one byte too many", vertex(with(0xA0, 33), 0, 12), "meshopt_vertex_tail"},
        {"tail too short", vertex(with(0xA0, 31), 0, 12), "meshopt_vertex_tail"},
        {"size 6", vertex(with(0xA0, 32), 0, 6), "meshopt_vertex_size"},
        {"size 260", vertex(with(0xA0, 300), 0, 260), "meshopt_vertex_size"},
        {"size 0", vertex(with(0xA0, 32), 0, 0), "meshopt_vertex_size"},
        {"attribute source shorter than size + 1", vertex(with(0xA0, 15), 0, 16), "meshopt_short"},
        {"attribute version 1", vertex(with(0xA1, 32), 0, 12), "meshopt_vertex_version"},
        {"attribute header 0xB0", vertex(with(0xB0, 32), 0, 12), "meshopt_vertex_header"},
        {"attribute group past the end", vertex(with(0xA0, 20), 16, 4), "meshopt_short"},
        {"one triangle, version 1", tri(oneTri, 3, 4), ""},
        {"triangle version 2", tri([&] { auto v = oneTri; v[0] = 0xE2; return v; }(), 3, 4), "meshopt_index_version"},
        {"triangle header", tri([&] { auto v = oneTri; v[0] = 0xD0; return v; }(), 3, 4), "meshopt_index_header"},
        {"triangle count 4", tri(oneTri, 4, 4), "meshopt_index_size"},
        {"triangle index size 3", tri(oneTri, 3, 3), "meshopt_index_size"},
        {"triangle stream short", tri(with(0xE1, 10), 3, 4), "meshopt_short"},
        {"triangle data left over", tri(with(0xE1, 1 + 1 + 16), 3, 4), "meshopt_index_tail"},
        {"triangle data past the table", tri([&] { auto v = with(0xE1, 1 + 16); v[1] = 0xFE; return v; }(), 3, 4), "meshopt_index_tail"},
        {"sequence of 4", seq(fourSeq, 4, 4), ""},
        {"sequence version 2", seq([&] { auto v = fourSeq; v[0] = 0xD2; return v; }(), 4, 4), "meshopt_seq_version"},
        {"sequence header", seq([&] { auto v = fourSeq; v[0] = 0xE0; return v; }(), 4, 4), "meshopt_seq_header"},
        {"sequence index size 1", seq(fourSeq, 4, 1), "meshopt_index_size"},
        {"sequence short", seq(fourSeq, 5, 4), "meshopt_short"},
        {"sequence left over", seq(fourSeq, 3, 4), "meshopt_seq_tail"},
        {"sequence runs into the tail", seq({0xD0, 0x80, 0x80, 0x80, 0x80, 0, 0, 0, 0}, 1, 4), "meshopt_seq_tail"},
        {"octahedral stride 2", oct(3, 2), "meshopt_oct_stride"},
        {"octahedral stride 5", oct(3, 5), "meshopt_oct_stride"},
        {"octahedral stride 6", oct(3, 6), ""},
    };
    // The decodes have already run by now, while the array was being initialised; this loop only
    // compares, so one mismatch does not hide the others.
    for (const Case &c : cases) EXPECT_EQ(c.got, c.code) << c.name;

    // The decoded sequence and the 16-bit triangle output.
    seq(fourSeq, 4, 4);
    // The cases share `out`, so the sequence is decoded once more just before its values are read.
    std::uint32_t v[4];
    std::memcpy(v, out.data(), 16);
    EXPECT_EQ(v[0], 0u);
    EXPECT_EQ(v[1], 1u);  // 4 = zigzag(+1) << 1 on baseline 0
    EXPECT_EQ(v[3], 3u);
}

TEST(MeshoptDecode, FilterEdgeValues) {
    // Exponential: top byte 0xFF with mantissa 1 is 0.5; top byte 0 with all mantissa bits set is -1.
    std::uint8_t words[8] = {1, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0};
    // Little-endian words, with a signed exponent in the top byte and a signed 24-bit mantissa
    // below it: 0xFF000001 is 1 * 2^-1, and 0x00FFFFFF is -1 * 2^0.
    meshoptDecodeFilterExp(words, 2, 4);
    float f[2];
    std::memcpy(f, words, 8);
    EXPECT_EQ(f[0], 0.5f);
    EXPECT_EQ(f[1], -1.0f);
    // Octahedral: a zero vector stays zero and keeps its fourth component.
    std::uint8_t oct[8] = {0, 0, 0, 77, 0, 0, 0, 0};
    // The filter scales to unit length, so a zero vector must not lead to a division by its
    // length. Only the first four bytes are decoded, as the count is 1.
    meshoptDecodeFilterOct(oct, 1, 4);
    EXPECT_EQ(oct[0], 0);
    EXPECT_EQ(oct[2], 0);
    EXPECT_EQ(oct[3], 77);
    // (0, 0, 127) stays the unit +z at 8 bits; at 16 bits (0, 0, 32767).
    std::uint8_t z8[4] = {0, 0, 127, 9};
    meshoptDecodeFilterOct(z8, 1, 4);
    EXPECT_EQ(z8[2], 127);
    // The third part is 0x7FFF stored low byte first; the last two bytes are the fourth part,
    // which must come through unchanged.
    std::uint8_t z16[8] = {0, 0, 0, 0, 0xFF, 0x7F, 5, 6};
    meshoptDecodeFilterOct(z16, 1, 8);
    EXPECT_EQ(z16[4] | z16[5] << 8, 32767);
    EXPECT_EQ(z16[6], 5);
}

TEST(MeshoptDecode, ExtensionKeysInTheReader) {
    // A valid stream of three zero vertices of 12 bytes: header, one mode byte per lane, 32-byte tail.
    QByteArray zeroVertices(64, '\0');
    zeroVertices[0] = char(0xA0);
    // Parses a file of one mesh whose only view carries `ext`, and returns the error code,
    // "general" for any other standard exception, or an empty string. The BIN buffer is set
    // directly, so the stream starts at offset 0. Without indices the three vertices form one
    // triangle.
    auto outcome = [&](GlbDoc ext, const QByteArray &bin = {}) {
        GlbBuilder b;
        b.bin = bin.isEmpty() ? zeroVertices : bin;
        b.doc["bufferViews"] = GlbDoc::array({{{"buffer", 0}, {"byteLength", 64}, {"extensions", {{"EXT_meshopt_compression", ext}}}}});
        b.addAccessor({{"bufferView", 0}, {"componentType", 5126}, {"count", 3}, {"type", "VEC3"}});
        b.doc["nodes"] = GlbDoc::array({{{"mesh", b.addMesh(GlbDoc::array({{{"attributes", {{"POSITION", 0}}}}}))}}});
        try {
            sdtv3dParseGlb(b.file());
            return std::string();
        } catch (const Sdtv3dError &e) {
            return e.code();
        } catch (const std::exception &) {
            return std::string("general");
        }
    };
    // 45 = 1 header byte + 12 lane bytes + 32 tail bytes; the rest of the 64 bytes is spare.
    // `buffer` and `byteOffset` are left out, and the plain `base` case below shows that both are
    // optional.
    const GlbDoc base{{"byteLength", 45}, {"count", 3}, {"byteStride", 12}, {"mode", "ATTRIBUTES"}};
    auto edited = [&](const char *key, GlbDoc value) {
        GlbDoc e = base;
        // A discarded value serves as the request to remove the key, which keeps JSON null free to
        // be set as a real value.
        if (value.is_discarded()) e.erase(key);
        else e[key] = value;
        return e;
    };
    const GlbDoc gone(GlbDoc::value_t::discarded);
    EXPECT_EQ(outcome(edited("buffer", 1)), "external_buffer");
    // 32 + 45 = 77 runs past the 64 bytes. Offset 1, tested further down, stays inside the buffer
    // but starts at a zero byte, so there the decoder refuses the header instead.
    EXPECT_EQ(outcome(edited("byteOffset", 32)), "truncated");
    EXPECT_EQ(outcome(edited("mode", gone)), "meshopt_mode_null");
    EXPECT_EQ(outcome(edited("mode", "POINTS")), "meshopt_mode_POINTS");
    EXPECT_EQ(outcome(edited("count", gone)), "general");
    EXPECT_EQ(outcome(edited("byteStride", 6)), "meshopt_vertex_size");
    EXPECT_EQ(outcome(edited("filter", "QUATERNION")), "meshopt_filter_QUATERNION");
    EXPECT_EQ(outcome(base), "");
    EXPECT_EQ(outcome(edited("filter", "EXPONENTIAL")), "");
    EXPECT_EQ(outcome(edited("byteOffset", 1)), "meshopt_vertex_header");
    EXPECT_EQ(outcome(edited("mode", "TRIANGLES")), "meshopt_index_size");  // stride 12

    // Three valid 16-bit indices from either index stream, then the octahedral
    // filter: 2 bytes an element cannot hold its three 16-bit parts.
    const QByteArray triangle("\xE1\xF0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 18);
    // The length is given because the literal contains zero bytes, at which a plain C string would
    // end. The stream holds the indices 0, 1, 2.
    const QByteArray sequence("\xD1\x00\x04\x04\x00\x00\x00\x00", 8);
    for (const auto &[mode, stream] : {std::pair{"TRIANGLES", triangle}, std::pair{"INDICES", sequence}}) {
        // Three 2-byte elements decode to 6 bytes, while three float positions need 36.
        const GlbDoc ext{{"byteLength", stream.size()}, {"count", 3}, {"byteStride", 2}, {"mode", mode}};
        EXPECT_EQ(outcome(ext, stream), "accessor_range") << mode << ": decodes, too short for the positions";
        GlbDoc filtered = ext;
        filtered["filter"] = "OCTAHEDRAL";
        // The same stream now fails earlier: the filter's stride is checked before the accessor is
        // compared with the decoded size.
        EXPECT_EQ(outcome(filtered, stream), "meshopt_oct_stride") << mode;
    }
}

TEST(MeshoptDecode, FilesCompressedByGltfpackReadLikeTheirSource) {
    const QString gltfpack = QStandardPaths::findExecutable(QStringLiteral("gltfpack"));
    if (gltfpack.isEmpty()) GTEST_SKIP() << "gltfpack is not installed";
    // A torus fine enough that refinement leaves it whole, with normals.
    std::vector<float> p, n;
    std::vector<std::uint32_t> idx;
    const int rings = 80, sides = 24;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            // The ring has radius 1 around the y axis and the tube radius 0.3; u runs along the
            // ring and v around the tube.
            const double u = 2 * M_PI * i / rings, v = 2 * M_PI * j / sides, r = 1 + 0.3 * std::cos(v);
            p.insert(p.end(), {float(r * std::cos(u)), float(0.3 * std::sin(v)), float(r * std::sin(u))});
            n.insert(n.end(), {float(std::cos(v) * std::cos(u)), float(std::sin(v)), float(std::cos(v) * std::sin(u))});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            // The modulo closes both seams without repeating vertices: for i = 79 and j = 23 the
            // corners are a = 1919, b = 23, c = 0 and d = 1896. Both triangles are wound to face
            // outwards.
            const auto a = std::uint32_t(i * sides + j), b = std::uint32_t(((i + 1) % rings) * sides + j);
            const auto c = std::uint32_t(((i + 1) % rings) * sides + (j + 1) % sides), d = std::uint32_t(i * sides + (j + 1) % sides);
            idx.insert(idx.end(), {a, d, c, a, c, b});
        }
    GlbBuilder b = glbMesh(p, idx);
    b.doc["meshes"][0]["primitives"][0]["attributes"]["NORMAL"] = b.addFloats(n);
    b.doc["asset"] = {{"version", "2.0"}};
    // The builder writes neither `asset` nor `buffers`, which an outside glTF tool expects. The
    // length is taken after the normals were added, because `addFloats` makes the buffer grow.
    b.doc["buffers"] = GlbDoc::array({{{"byteLength", b.bin.size()}}});
    const Sdtv3dModel source = sdtv3dParseGlb(b.file());
    ASSERT_EQ(source.triangleCount(), idx.size() / 3);

    QTemporaryDir dir;
    QFile in(dir.filePath(QStringLiteral("torus.glb")));
    ASSERT_TRUE(in.open(QIODevice::WriteOnly));
    in.write(b.file());
    // Closing flushes the file before the other process opens it.
    in.close();
    for (const char *level : {"-c", "-cc"}) {
        const QString out = dir.filePath(QStringLiteral("packed") + QLatin1String(level) + QStringLiteral(".glb"));
        QProcess pack;
        pack.start(gltfpack, {QStringLiteral("-i"), in.fileName(), QStringLiteral("-o"), out, QLatin1String(level)});
        ASSERT_TRUE(pack.waitForFinished(120000)) << level;
        ASSERT_EQ(pack.exitCode(), 0) << level << pack.readAllStandardError().toStdString();
        QFile packedFile(out);
        ASSERT_TRUE(packedFile.open(QIODevice::ReadOnly));
        const QByteArray packed = packedFile.readAll();
        // Without this check a tool that left the data uncompressed would let the test pass
        // without running the decoders.
        ASSERT_TRUE(packed.contains("EXT_meshopt_compression")) << level;
        const Sdtv3dModel m = sdtv3dParseGlb(packed);
        EXPECT_EQ(m.triangleCount(), source.triangleCount()) << level;
        EXPECT_EQ(m.vertexCount(), source.vertexCount()) << level;
        for (int k = 0; k < 3; ++k) {
            // Packing rounds the positions to a coarser grid, so the bounds agree only within a
            // tolerance; the torus is 2.6 wide.
            EXPECT_NEAR(m.boundsMin[k], source.boundsMin[k], 2e-3) << level;
            EXPECT_NEAR(m.boundsMax[k], source.boundsMax[k], 2e-3) << level;
        }
        // Normals come back as unit vectors pointing away from the ring's core.
        for (std::size_t v = 0; v < m.vertexCount(); ++v) {
            // Packing may reorder vertices, so they are not matched with the source by index. Each
            // is checked by geometry alone.
            const float *q = &m.positions[3 * v], *nn = &m.normals[3 * v];
            const double len = std::sqrt(double(nn[0]) * nn[0] + double(nn[1]) * nn[1] + double(nn[2]) * nn[2]);
            ASSERT_NEAR(len, 1.0, 1e-3) << level << " " << v;
            const double ringR = std::sqrt(double(q[0]) * q[0] + double(q[2]) * q[2]);
            // The nearest point on the circle of radius 1 in the middle of the tube. For q = (1.3,
            // 0, 0) it is (1, 0, 0), the outward vector is (0.3, 0, 0), and its product with the
            // normal (1, 0, 0) is 0.3. `ringR` stays near 0.7 or above, so the division is well
            // defined.
            const double core[3] = {q[0] / ringR, 0, q[2] / ringR};
            const double out3[3] = {q[0] - core[0], q[1] - core[1], q[2] - core[2]};
            ASSERT_GT(out3[0] * nn[0] + out3[1] * nn[1] + out3[2] * nn[2], 0.0) << level << " " << v;
        }
    }
}
