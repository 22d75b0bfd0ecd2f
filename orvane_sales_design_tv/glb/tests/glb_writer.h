#pragma once
// Builds GLB files in code for tests, the fuzz corpus and the demo server:
// any chunks with any lengths, and a small document builder that appends
// buffer views and accessors to one BIN buffer.

#include <QByteArray>
#include <QtEndian>

#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

namespace orvane_sales_design_tv::testing {

using GlbDoc = nlohmann::ordered_json;

inline constexpr std::uint32_t kGlbJsonChunk = 0x4E4F534A;
inline constexpr std::uint32_t kGlbBinChunk = 0x004E4942;

struct GlbChunk {
    std::uint32_t type = kGlbJsonChunk;
    QByteArray data;
    std::optional<std::uint32_t> length; // the written length field, when not the padded data's size
    char pad = ' ';                      // padding up to 4 bytes (none when 0)
    bool padded = true;
};

inline void putLe32(QByteArray &out, std::uint32_t v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

// A container: "glTF", version, total length (the real one unless given), then the chunks.
inline QByteArray glbFile(const std::vector<GlbChunk> &chunks, std::uint32_t version = 2,
                          std::optional<std::uint32_t> totalLength = std::nullopt) {
    QByteArray body;
    for (const GlbChunk &c : chunks) {
        QByteArray data = c.data;
        if (c.padded)
            while (data.size() % 4 != 0) data.append(c.pad);
        // The padding counts in the chunk's length, as in a well-formed file.
        putLe32(body, c.length.value_or(static_cast<std::uint32_t>(data.size())));
        putLe32(body, c.type);
        body.append(data);
    }
    QByteArray out("glTF");
    putLe32(out, version);
    putLe32(out, totalLength.value_or(static_cast<std::uint32_t>(12 + body.size())));
    out.append(body);
    return out;
}

inline GlbChunk jsonChunk(const GlbDoc &doc) {
    return GlbChunk{kGlbJsonChunk, QByteArray::fromStdString(doc.dump()), std::nullopt, ' ', true};
}
inline GlbChunk binChunk(const QByteArray &bin) { return GlbChunk{kGlbBinChunk, bin, std::nullopt, '\0', true}; }

// A file of one JSON chunk and, when `bin` is not empty, one BIN chunk.
inline QByteArray glbOf(const GlbDoc &doc, const QByteArray &bin = {}) {
    std::vector<GlbChunk> chunks{jsonChunk(doc)};
    if (!bin.isEmpty()) chunks.push_back(binChunk(bin));
    return glbFile(chunks);
}

// A document and its BIN buffer, grown by appending views and accessors.
struct GlbBuilder {
    GlbDoc doc = GlbDoc::object();
    QByteArray bin;

    int addView(const QByteArray &bytes, std::optional<int> stride = std::nullopt) {
        while (bin.size() % 4 != 0) bin.append('\0');
        GlbDoc v{{"buffer", 0}, {"byteOffset", bin.size()}, {"byteLength", bytes.size()}};
        if (stride) v["byteStride"] = *stride;
        bin.append(bytes);
        doc["bufferViews"].push_back(v);
        return static_cast<int>(doc["bufferViews"].size()) - 1;
    }
    int addAccessor(GlbDoc accessor) {
        doc["accessors"].push_back(std::move(accessor));
        return static_cast<int>(doc["accessors"].size()) - 1;
    }
    int addFloats(const std::vector<float> &values, const char *type = "VEC3") {
        QByteArray bytes(reinterpret_cast<const char *>(values.data()), static_cast<qsizetype>(values.size() * 4));
        const int comps = std::string(type) == "VEC2" ? 2 : std::string(type) == "VEC4" ? 4 : 3;
        const int view = addView(bytes);
        return addAccessor({{"bufferView", view}, {"componentType", 5126}, {"count", values.size() / comps}, {"type", type}});
    }
    int addIndices(const std::vector<std::uint32_t> &values, int componentType = 5125) {
        QByteArray bytes;
        for (std::uint32_t v : values) {
            if (componentType == 5121) bytes.append(char(v));
            else if (componentType == 5123) { bytes.append(char(v & 0xFF)); bytes.append(char(v >> 8)); }
            else putLe32(bytes, v);
        }
        const int view = addView(bytes);
        return addAccessor({{"bufferView", view}, {"componentType", componentType}, {"count", values.size()}, {"type", "SCALAR"}});
    }
    int addMesh(GlbDoc primitives) {
        doc["meshes"].push_back({{"primitives", std::move(primitives)}});
        return static_cast<int>(doc["meshes"].size()) - 1;
    }
    int addNode(GlbDoc node) {
        doc["nodes"].push_back(std::move(node));
        return static_cast<int>(doc["nodes"].size()) - 1;
    }
    int addMaterial(GlbDoc material) {
        doc["materials"].push_back(std::move(material));
        return static_cast<int>(doc["materials"].size()) - 1;
    }
    // One scene naming `roots`.
    void scene(const std::vector<int> &roots) {
        doc["scenes"] = GlbDoc::array({{{"nodes", roots}}});
        doc["scene"] = 0;
    }
    QByteArray file() const { return glbOf(doc, bin); }
};

// A mesh of one primitive over `positions` (and `indices` when given), placed by one root node.
inline GlbBuilder glbMesh(const std::vector<float> &positions, const std::vector<std::uint32_t> &indices = {},
                          GlbDoc node = GlbDoc::object(), GlbDoc primitiveExtra = GlbDoc::object()) {
    GlbBuilder b;
    GlbDoc prim{{"attributes", {{"POSITION", b.addFloats(positions)}}}};
    if (!indices.empty()) prim["indices"] = b.addIndices(indices);
    for (auto it = primitiveExtra.begin(); it != primitiveExtra.end(); ++it) prim[it.key()] = it.value();
    node["mesh"] = b.addMesh(GlbDoc::array({prim}));
    b.scene({b.addNode(node)});
    return b;
}

} // namespace orvane_sales_design_tv::testing
