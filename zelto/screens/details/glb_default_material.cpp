/*
 * Rewrites the JSON chunk of a GLB in memory and leaves the bytes after it alone. The parsed
 * document keeps its key order, gets one more material, and is written back with both length
 * fields computed anew. Input that does not fit the expected layout comes back as it was.
 */
#include "zelto/screens/details/glb_default_material.h"

#include "framework/json_parse.h"

#include <QtEndian>

#include <nlohmann/json.hpp>

namespace zelto {

namespace {

using GlbJsonDoc = nlohmann::ordered_json;

void appendLe32(QByteArray &out, quint32 v) {
    char b[4];
    qToLittleEndian(v, b);
    out.append(b, 4);
}

} // namespace

QByteArray glbWithDefaultMaterial(const QByteArray &glb) {
    try {
        // Twenty bytes are the 12-byte file header plus the length and type of the first chunk.
        if (glb.size() < 20 || !glb.startsWith("glTF") || glb.mid(16, 4) != "JSON") return glb;
        const quint32 jsonLength = qFromLittleEndian<quint32>(glb.constData() + 12);
        // Checked before the parser gets its end pointer: a file of 100 bytes allows a chunk of 80
        // at most.
        if (jsonLength > static_cast<quint64>(glb.size()) - 20) return glb;
        GlbJsonDoc doc = framework::parseOutsideJson<GlbJsonDoc>(glb.constData() + 20, glb.constData() + 20 + jsonLength);
        if (doc.is_discarded() || !doc.is_object()) return glb;
        auto meshes = doc.find("meshes");
        if (meshes == doc.end() || !meshes->is_array()) return glb;
        std::vector<GlbJsonDoc *> bare;
        for (auto &mesh : *meshes) {
            if (!mesh.is_object()) continue;
            auto primitives = mesh.find("primitives");
            if (primitives == mesh.end() || !primitives->is_array()) continue;
            for (auto &p : *primitives)
                if (p.is_object() && !p.contains("material")) bare.push_back(&p);
        }
        if (bare.empty()) return glb;
        GlbJsonDoc &materials = doc["materials"];
        if (materials.is_null()) materials = GlbJsonDoc::array();
        if (!materials.is_array()) return glb;
        materials.push_back({{"name", "zelto-default"},
                             {"pbrMetallicRoughness",
                              {{"baseColorFactor", {0.922, 0.451, 0.069, 1.0}}, {"metallicFactor", 0}, {"roughnessFactor", 1}}}});
        const std::size_t index = materials.size() - 1;
        for (GlbJsonDoc *p : bare) (*p)["material"] = index;

        // GLB chunks must end on a multiple of 4, and JSON is padded with spaces: 41 bytes become
        // 44.
        QByteArray json = QByteArray::fromStdString(doc.dump());
        while (json.size() % 4 != 0) json.append(' ');
        const QByteArray rest = glb.mid(20 + static_cast<qsizetype>(jsonLength));
        QByteArray out("glTF");
        out.append(glb.mid(4, 4));
        // The total covers both headers: 44 bytes of JSON and 1000 after it give 1064.
        appendLe32(out, static_cast<quint32>(20 + json.size() + rest.size()));
        appendLe32(out, static_cast<quint32>(json.size()));
        out.append("JSON");
        out.append(json);
        out.append(rest);
        return out;
    } catch (const std::exception &) {
        return glb;
    }
}

} // namespace zelto
