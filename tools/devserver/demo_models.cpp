/*
 * Builds GLB files in memory: a coloured part, the same part without materials, a
 * meshopt-compressed torus and a model that is huge only by its counts. demoModel() picks one by
 * name; the mesh functions give plain positions and indices, which GlbBuilder turns into
 * accessors, primitives and a scene. The torus takes a longer way: attributeStream() and
 * sequenceStream() encode it first, and compressedView() describes the result. Nothing is cached,
 * so each call builds its file again.
 */
#include "tools/devserver/demo_models.h"

#include "orvane_sales_design_tv/glb/tests/glb_writer.h"

#include <cmath>

namespace devserver {
namespace {

using orvane_sales_design_tv::testing::GlbBuilder;
using orvane_sales_design_tv::testing::GlbDoc;

// Positions are x, y, z triples, so vertex n starts at positions[3n]; indices count vertices,
// three to a triangle.
struct ModelMesh {
    std::vector<float> positions;
    std::vector<std::uint32_t> indices;
};

// A box from (x0, y0, z0) to (x1, y1, z1), faces wound outwards.
ModelMesh boxMesh(float x0, float y0, float z0, float x1, float y1, float z1) {
    ModelMesh m;
    const float c[8][3] = {{x0, y0, z0}, {x1, y0, z0}, {x1, y1, z0}, {x0, y1, z0},
                           {x0, y0, z1}, {x1, y0, z1}, {x1, y1, z1}, {x0, y1, z1}};
    const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
    for (const auto &f : faces) {
        // Each face gets four vertices of its own, so a box has 24 vertices and 36 indices. The
        // second face starts at base 4 and adds the triangles 4, 5, 6 and 4, 6, 7.
        const auto base = static_cast<std::uint32_t>(m.positions.size() / 3);
        for (int v : f) m.positions.insert(m.positions.end(), {c[v][0], c[v][1], c[v][2]});
        m.indices.insert(m.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    return m;
}

// A torus around +y: `rings` x `sides` quads.
ModelMesh torusMesh(int rings, int sides, float major, float minor) {
    ModelMesh m;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            const double u = 2 * pi * i / rings, v = 2 * pi * j / sides;
            const double r = major + minor * std::cos(v);
            m.positions.insert(m.positions.end(), {float(r * std::cos(u)), float(minor * std::sin(v)), float(r * std::sin(u))});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < sides; ++j) {
            // The modulo joins the last ring and side to the first, so the seam needs no doubled
            // vertices. With 24 sides, i = 0 and j = 0 give a = 0, b = 24, c = 25 and d = 1; the
            // order a, d, c turns the triangle outwards.
            const auto a = std::uint32_t(i * sides + j), b = std::uint32_t(((i + 1) % rings) * sides + j);
            const auto c = std::uint32_t(((i + 1) % rings) * sides + (j + 1) % sides), d = std::uint32_t(i * sides + (j + 1) % sides);
            m.indices.insert(m.indices.end(), {a, d, c, a, c, b});
        }
    return m;
}

// The accessor numbers put into the primitive count within `b`, so the primitive is only good in a
// file written by the same builder.
GlbDoc primitiveOf(GlbBuilder &b, const ModelMesh &m) {
    return {{"attributes", {{"POSITION", b.addFloats(m.positions)}}}, {"indices", b.addIndices(m.indices)}};
}

// A small machine part in five colours.
QByteArray partModel(bool withMaterials) {
    GlbBuilder b;
    const struct {
        ModelMesh mesh;
        double rgb[3];
    } pieces[] = {
        {boxMesh(-1.2f, 0, -0.8f, 1.2f, 0.3f, 0.8f), {0.20, 0.25, 0.33}},
        {boxMesh(-0.9f, 0.3f, -0.5f, 0.9f, 0.9f, 0.5f), {0.92, 0.45, 0.07}},
        {boxMesh(-0.2f, 0.9f, -0.2f, 0.2f, 1.6f, 0.2f), {0.85, 0.87, 0.90}},
        {boxMesh(0.9f, 0.35f, -0.15f, 1.3f, 0.65f, 0.15f), {0.13, 0.55, 0.95}},
        {boxMesh(-1.3f, 0.35f, -0.15f, -0.9f, 0.65f, 0.15f), {0.13, 0.75, 0.40}},
    };
    GlbDoc primitives = GlbDoc::array();
    for (const auto &piece : pieces) {
        GlbDoc p = primitiveOf(b, piece.mesh);
        // Without this key the primitive names no material at all, which is the whole difference
        // between "part.glb" and "plain.glb".
        if (withMaterials)
            p["material"] = b.addMaterial(
                {{"pbrMetallicRoughness", {{"baseColorFactor", {piece.rgb[0], piece.rgb[1], piece.rgb[2], 1.0}}}}});
        primitives.push_back(p);
    }
    b.scene({b.addNode({{"mesh", b.addMesh(primitives)}})});
    b.doc["asset"] = {{"version", "2.0"}};
    return b.file();
}

void putByte(QByteArray &out, int v) { out.append(static_cast<char>(v & 0xFF)); }

// The attribute stream with every byte group stored as it stands (mode 3): simple, valid, not small.
QByteArray attributeStream(const QByteArray &data, std::size_t count, std::size_t size) {
    QByteArray out;
    putByte(out, 0xA0);
    // Vertices per block: what fits in 8192 bytes, rounded down to a multiple of 16, at most 256.
    // For 12-byte vertices 8192 / 12 = 682, then 672, then 256. The decoder works out the same
    // number from the stride, as the stream does not carry it.
    const std::size_t block = std::min<std::size_t>((8192 / size) & ~std::size_t(15), 256);
    std::vector<std::uint8_t> previous(size, 0);
    for (std::size_t first = 0; first < count; first += block) {
        const std::size_t n = std::min(block, count - first), aligned = (n + 15) & ~std::size_t(15);
        for (std::size_t k = 0; k < size; ++k) {
            // Two header bits for each group of 16 bytes, four groups to a byte, so 0xFF marks
            // four groups as stored whole. A block of 256 vertices has 16 groups and 4 header
            // bytes for each byte position of the vertex.
            for (std::size_t h = 0; h < (aligned / 16 + 3) / 4; ++h) putByte(out, 0xFF);
            std::uint8_t p = previous[k];
            for (std::size_t j = 0; j < aligned; ++j) {
                // Groups are written whole, so a short block is filled up with zeros: 20 vertices
                // are stored as 32 bytes, the last 12 of them padding.
                if (j >= n) {
                    putByte(out, 0);
                    continue;
                }
                const auto v = static_cast<std::uint8_t>(data[static_cast<qsizetype>((first + j) * size + k)]);
                // The difference wraps within a byte and is then zigzag-coded, so that small steps
                // either way give small numbers: from 7 to 5 is -2, written as 3.
                const auto d = static_cast<std::int8_t>(static_cast<std::uint8_t>(v - p));
                putByte(out, (d << 1) ^ (d >> 7));
                p = v;
            }
        }
        // The next block's deltas go on from this block's last real vertex, not from the padding.
        for (std::size_t k = 0; k < size; ++k)
            previous[k] = static_cast<std::uint8_t>(data[static_cast<qsizetype>((first + n - 1) * size + k)]);
    }
    out.append(QByteArray(static_cast<qsizetype>(std::max<std::size_t>(size, 32)), '\0'));  // the tail; zeros start the deltas
    return out;
}

// The index-sequence stream: each index as a delta from the one before.
QByteArray sequenceStream(const std::vector<std::uint32_t> &indices) {
    QByteArray out;
    putByte(out, 0xD1);
    std::uint32_t last = 0;
    for (std::uint32_t i : indices) {
        const auto d = static_cast<std::int32_t>(i - last);
        // Zigzag moves the sign to the lowest bit, and the second shift leaves a 0 bit below it
        // that names the first of the format's two running bases. As that bit stays 0, `last` is
        // the only base needed here.
        std::uint32_t v = (static_cast<std::uint32_t>((d << 1) ^ (d >> 31))) << 1;
        last = i;
        // Seven bits a byte, lowest first, with the top bit set while more follow. A delta of 32
        // becomes 64, then 128, and is written as 0x80 0x01; a delta of 0 still needs its one
        // byte, hence do-while.
        do {
            putByte(out, static_cast<int>((v & 127) | (v > 127 ? 128 : 0)));
            v >>= 7;
        } while (v);
    }
    out.append(QByteArray(4, '\0'));
    return out;
}

// Stores the stream as a buffer view and adds the extension that tells a reader how to unpack it:
// `count` elements of `stride` bytes. The byte length is that of the packed stream, not of the
// unpacked data.
int compressedView(GlbBuilder &b, const QByteArray &stream, std::size_t count, int stride, const char *mode) {
    const int view = b.addView(stream);
    GlbDoc &v = b.doc["bufferViews"][static_cast<std::size_t>(view)];
    v["extensions"]["EXT_meshopt_compression"] = {{"buffer", 0},     {"byteOffset", v["byteOffset"]}, {"byteLength", stream.size()},
                                                   {"count", count}, {"byteStride", stride},           {"mode", mode}};
    return view;
}

QByteArray packedModel() {
    const ModelMesh torus = torusMesh(48, 24, 1.0f, 0.35f);
    GlbBuilder b;
    const std::size_t n = torus.positions.size() / 3;
    const QByteArray raw(reinterpret_cast<const char *>(torus.positions.data()), static_cast<qsizetype>(n * 12));
    const int pv = compressedView(b, attributeStream(raw, n, 12), n, 12, "ATTRIBUTES");
    const int iv = compressedView(b, sequenceStream(torus.indices), torus.indices.size(), 4, "INDICES");
    // The accessors describe the unpacked values, so their counts are vertices and indices and
    // have to agree with those given to compressedView().
    const int pa = b.addAccessor({{"bufferView", pv}, {"componentType", 5126}, {"count", n}, {"type", "VEC3"}});
    const int ia = b.addAccessor({{"bufferView", iv}, {"componentType", 5125}, {"count", torus.indices.size()}, {"type", "SCALAR"}});
    const int mat = b.addMaterial({{"pbrMetallicRoughness", {{"baseColorFactor", {0.55, 0.36, 0.96, 1.0}}}}});
    b.scene({b.addNode({{"mesh", b.addMesh(GlbDoc::array({{{"attributes", {{"POSITION", pa}}}, {"indices", ia}, {"material", mat}}}))}})});
    b.doc["extensionsUsed"] = {"EXT_meshopt_compression"};
    return b.file();
}

// Two million triangles by their counts alone: the file itself stays tiny.
QByteArray hugeModel() {
    GlbBuilder b;
    // The accessor names no buffer view, so no positions are stored; glTF reads such an accessor
    // as zeros. Without indices, 6000000 vertices make 2000000 triangles.
    const int acc = b.addAccessor({{"componentType", 5126}, {"count", 6000000}, {"type", "VEC3"}});
    b.scene({b.addNode({{"mesh", b.addMesh(GlbDoc::array({{{"attributes", {{"POSITION", acc}}}}}))}})});
    return b.file();
}

} // namespace

std::optional<QByteArray> demoModel(const QString &name) {
    if (name == u"part.glb") return partModel(true);
    if (name == u"plain.glb") return partModel(false);
    if (name == u"packed.glb") return packedModel();
    if (name == u"huge.glb") return hugeModel();
    return std::nullopt;
}

} // namespace devserver
