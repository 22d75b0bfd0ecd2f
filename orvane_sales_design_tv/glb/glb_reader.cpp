/*
 * Turns the bytes of a binary glTF file into one flat triangle mesh with a normal and a colour per
 * vertex, and throws on input it cannot use. sdtv3dParseGlb splits the file into chunks and gives
 * them to a Gltf, whose build() works in two passes: walk() counts and records the placed meshes,
 * then the output is sized once and filled. Counting first lets the caps stop an oversized file
 * before those arrays are allocated. Last, _refine cuts up triangles with long edges. Binary
 * ranges point into the caller's bytes, which must stay alive during the parse.
 */
#include "orvane_sales_design_tv/glb/glb_reader.h"

#include "framework/json_parse.h"
#include "orvane_sales_design_tv/glb/meshopt_decode.h"

#include <QStringDecoder>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <stdexcept>
#include <unordered_map>

namespace orvane_sales_design_tv {

namespace {

using GlbJson = nlohmann::ordered_json;
using Mat4 = std::array<double, 16>;

// These three are compared with what le32 reads, lowest byte first, so a file starts with the
// bytes 67 6C 54 46.
constexpr std::uint32_t kMagicGltf = 0x46546C67;
constexpr std::uint32_t kChunkJson = 0x4E4F534A;
constexpr std::uint32_t kChunkBin = 0x004E4942;
// Nodes below this depth are skipped without an error. It also ends the descent when a node is
// listed among its own descendants.
constexpr int kMaxWalkDepth = 64;
// Matrices are stored by column: row r of column c is at c * 4 + r, which puts the translation at
// 12, 13 and 14.
constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// For documents that break the format: the text says what is wrong. failCode below throws the type
// that carries a short code instead, used for limits, unsupported features and ranges that do not
// fit.
[[noreturn]] void refuse(const std::string &what) { throw std::runtime_error("glb: " + what); }
[[noreturn]] void failCode(const char *code) { throw Sdtv3dError(code); }

// Built byte by byte, so neither the alignment of `p` nor the machine's byte order matters. The
// casts come before the shifts because a byte shifted by 24 as a plain int could run into the sign
// bit.
std::uint32_t le32(const std::uint8_t *p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

// A borrowed range: it points into the input bytes or into a buffer kept in owned_, and frees
// nothing.
struct ByteRange {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
};

// A JSON number as an integer (a real is cut to its integer part).
std::int64_t integerOf(const GlbJson &v, const char *what) {
    if (!v.is_number()) refuse(std::string(what) + " is not a number");
    if (v.is_number_integer()) {
        // Checked while still unsigned, since a signed read would turn 2^64 - 1 into -1.
        if (v.is_number_unsigned() && v.get<std::uint64_t>() > std::uint64_t(1) << 62) refuse(std::string(what) + " out of range");
        return v.get<std::int64_t>();
    }
    const double d = std::trunc(v.get<double>());
    // Written as a negated comparison so that NaN is refused too. The bound lies below 2^63, about
    // 9.2e18, which keeps the cast defined; 3.9 has become 3 by now.
    if (!(std::fabs(d) <= 4.6e18)) refuse(std::string(what) + " out of range");
    return static_cast<std::int64_t>(d);
}

// Null means the key is absent. A key holding JSON null still gives a pointer, so callers check
// the type themselves.
const GlbJson *member(const GlbJson &obj, const char *key) {
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

// The fallback covers an absent key alone; a present value of the wrong type is refused.
std::int64_t intOr(const GlbJson &obj, const char *key, std::int64_t fallback) {
    const GlbJson *v = member(obj, key);
    return v ? integerOf(*v, key) : fallback;
}

std::int64_t required(const GlbJson &obj, const char *key) {
    const GlbJson *v = member(obj, key);
    if (!v) refuse(std::string("missing \"") + key + "\"");
    return integerOf(*v, key);
}

std::size_t nonNegative(std::int64_t v, const char *what) {
    if (v < 0) refuse(std::string("negative ") + what);
    return static_cast<std::size_t>(v);
}

std::size_t indexInto(std::int64_t v, std::size_t size, const char *what) {
    if (v < 0 || static_cast<std::uint64_t>(v) >= size) refuse(std::string(what) + " index out of range");
    return static_cast<std::size_t>(v);
}

// Entries beyond the ones asked for are ignored, so a list may be longer than needed.
double numberAt(const GlbJson &list, std::size_t i, const char *what) {
    if (!list.is_array() || list.size() <= i) refuse(std::string("\"") + what + "\" has too few entries");
    if (!list[i].is_number()) refuse(std::string("\"") + what + "\" holds a non-number");
    return list[i].get<double>();
}

// The product applies `b` first and `a` second. With a parent that moves by 1 and a child that
// scales by 2, the point 3 becomes 3 * 2 + 1 = 7.
Mat4 mul(const Mat4 &a, const Mat4 &b) {
    Mat4 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row) {
            double s = 0;
            for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
            r[c * 4 + row] = s;
        }
    return r;
}

// A matrix of 16 numbers wins. With any other "matrix" the node falls back to translation,
// rotation and scale, where a missing part leaves the point unchanged.
Mat4 localOf(const GlbJson &node) {
    if (const GlbJson *m = member(node, "matrix"); m && m->is_array() && m->size() == 16) {
        bool numbers = true;
        for (const auto &e : *m) numbers = numbers && e.is_number();
        if (numbers) {
            Mat4 r{};
            for (int i = 0; i < 16; ++i) r[i] = (*m)[i].get<double>();
            return r;
        }
    }
    double t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
    if (const GlbJson *v = member(node, "translation"))
        for (int i = 0; i < 3; ++i) t[i] = numberAt(*v, i, "translation");
    if (const GlbJson *v = member(node, "rotation"))
        for (int i = 0; i < 4; ++i) q[i] = numberAt(*v, i, "rotation");
    if (const GlbJson *v = member(node, "scale"))
        for (int i = 0; i < 3; ++i) s[i] = numberAt(*v, i, "scale");
    const double x = q[0], y = q[1], z = q[2], w = q[3];
    // Each of the first three columns is a rotated axis times its scale, for a unit quaternion in
    // the order x, y, z, w. A quarter turn about z has z * w = z * z = 0.5, so the first column is
    // s[0] * (0, 1, 0): x turns into y.
    return Mat4{s[0] * (1 - 2 * (y * y + z * z)), s[0] * 2 * (x * y + z * w), s[0] * 2 * (x * z - y * w), 0,
                s[1] * 2 * (x * y - z * w), s[1] * (1 - 2 * (z * z + x * x)), s[1] * 2 * (y * z + x * w), 0,
                s[2] * 2 * (x * z + y * w), s[2] * 2 * (y * z - x * w), s[2] * (1 - 2 * (x * x + y * y)), 0,
                t[0], t[1], t[2], 1};
}

// Bytes per component. Types not listed count as 4 bytes, which matches how floats() and
// readIndices() read them.
std::size_t componentSize(std::int64_t type) {
    switch (type) {
    case 5120:
    case 5121:
        return 1;
    case 5122:
    case 5123:
        return 2;
    default:
        return 4;
    }
}

// Used for the default spacing of elements when a view gives no stride; a name not listed counts
// as one component.
std::size_t componentsOf(const std::string &type) {
    if (type == "VEC2") return 2;
    if (type == "VEC3") return 3;
    if (type == "VEC4") return 4;
    if (type == "MAT4") return 16;
    return 1;
}

// Whether offset + stride * (count - 1) + tail runs past `length` (no overflow).
bool pastEnd(std::size_t count, std::size_t stride, std::size_t offset, std::size_t tail, std::size_t length) {
    if (count == 0) return false;
    // The last element needs its own bytes and not a whole stride: 3 elements at stride 24 with a
    // tail of 12 end at 24 * 2 + 12 = 60, not 72. The sum is made in 128 bits because the product
    // of two sizes from the file can exceed 64.
    const unsigned __int128 end = static_cast<unsigned __int128>(stride) * (count - 1) + offset + tail;
    return end > length;
}

// One placement of a mesh. A mesh reached from several nodes has one for each visit, with its own
// matrix.
struct Draw {
    std::size_t mesh;
    Mat4 world;
};

// Vertices and indices cover the primitives that are drawn, with indices cut to whole triangles.
struct Counts {
    std::size_t vertices = 0;
    std::size_t indices = 0;
    std::size_t primitives = 0; // every entry, also those that draw nothing
};

// The working state of one parse.
class Gltf {
public:
    Gltf(GlbJson document, ByteRange bin, std::size_t decodedBudget)
        : doc_(std::move(document)), bin_(bin), decodedBudget_(decodedBudget) {}

    // Meant for one call per object, as the draws and totals collected by walk() are not reset.
    Sdtv3dModel build();

private:
    const std::vector<const GlbJson *> &list(const char *key, std::vector<const GlbJson *> &slot, bool &read);
    const std::vector<const GlbJson *> &views() { return list("bufferViews", views_, viewsRead_); }
    const std::vector<const GlbJson *> &accessors() { return list("accessors", accessors_, accessorsRead_); }
    const std::vector<const GlbJson *> &meshes() { return list("meshes", meshes_, meshesRead_); }
    const std::vector<const GlbJson *> &nodes() { return list("nodes", nodes_, nodesRead_); }
    const std::vector<const GlbJson *> &materials() { return list("materials", materials_, materialsRead_); }

    void walk(std::int64_t node, const Mat4 &parent, int depth);
    Counts meshCounts(std::size_t mesh);
    static bool counts(const GlbJson &primitive);
    const GlbJson &accessor(const GlbJson &value);
    ByteRange view(std::int64_t index);
    ByteRange decodeCompressed(std::size_t index, const GlbJson &ext);
    std::size_t stride(std::int64_t index, std::size_t fallback);
    // At most `limit` elements (the rest of the accessor is still range-checked).
    std::vector<float> floats(std::int64_t a, std::size_t limit = std::numeric_limits<std::size_t>::max());
    std::vector<std::uint32_t> readIndices(std::int64_t a);
    std::array<float, 3> color(const GlbJson &primitive);
    bool isDoubleSided(const GlbJson &primitive);

    // Must not change or move once a list has been read, because the vectors below point at its
    // elements.
    GlbJson doc_;
    ByteRange bin_;
    std::vector<const GlbJson *> views_, accessors_, meshes_, nodes_, materials_;
    // Tell a list that was read and found empty or missing from one not read yet.
    bool viewsRead_ = false, accessorsRead_ = false, meshesRead_ = false, nodesRead_ = false, materialsRead_ = false;
    // Ranges by view index, for plain and compressed views alike. The bytes of the compressed ones
    // live in owned_, whose buffers stay in place as more are added.
    std::map<std::size_t, ByteRange> decoded_;
    std::map<std::size_t, std::vector<std::uint8_t>> owned_;
    // Every decoded view stays until the parse ends: many views over one
    // compressed range must not add up past the budget.
    std::size_t decodedBudget_;
    std::size_t decodedBytes_ = 0;
    std::vector<Draw> draws_;
    // Counts by mesh index, so that placing a mesh again does not go through its primitives again.
    std::unordered_map<std::size_t, Counts> meshCounts_;
    std::size_t walkCalls_ = 0;
    std::size_t totalVertices_ = 0;
    std::size_t totalIndices_ = 0;
    std::size_t totalPrimitives_ = 0;
};

// Reads a top-level list on first use and checks that its entries are objects, so later code can
// look up members directly. A missing list counts as empty.
const std::vector<const GlbJson *> &Gltf::list(const char *key, std::vector<const GlbJson *> &slot, bool &read) {
    if (read) return slot;
    read = true;
    if (const GlbJson *v = member(doc_, key)) {
        if (!v->is_array()) refuse(std::string("\"") + key + "\" is not a list");
        slot.reserve(v->size());
        for (const auto &e : *v) {
            if (!e.is_object()) refuse(std::string("an entry of \"") + key + "\" is not an object");
            slot.push_back(&e);
        }
    }
    return slot;
}

// Decides whether a primitive is drawn: a triangle list, mode 4 or no mode, with a numbered
// POSITION. Both the counting and the filling pass ask this, and they must agree or the arrays
// would have the wrong size.
bool Gltf::counts(const GlbJson &primitive) {
    if (intOr(primitive, "mode", 4) != 4) return false;
    const GlbJson *attributes = member(primitive, "attributes");
    if (!attributes || !attributes->is_object()) return false;
    const GlbJson *position = member(*attributes, "POSITION");
    return position && position->is_number();
}

const GlbJson &Gltf::accessor(const GlbJson &value) {
    return *accessors()[indexInto(integerOf(value, "accessor"), accessors().size(), "accessor")];
}

// Adds up what one placement of the mesh will write, from the accessors' counts alone, without
// reading any vertex data.
Counts Gltf::meshCounts(std::size_t mesh) {
    if (auto it = meshCounts_.find(mesh); it != meshCounts_.end()) return it->second;
    Counts c;
    const GlbJson *primitives = member(*meshes()[mesh], "primitives");
    if (primitives) {
        if (!primitives->is_array()) refuse("\"primitives\" is not a list");
        c.primitives = primitives->size();
        for (const auto &p : *primitives) {
            if (!p.is_object()) refuse("a primitive is not an object");
            if (!counts(p)) continue;
            const std::size_t v = nonNegative(required(accessor(p["attributes"]["POSITION"]), "count"), "count");
            // Without indices the vertices themselves are taken three at a time, so their count
            // stands in.
            std::size_t n = v;
            if (const GlbJson *ix = member(p, "indices"); ix && ix->is_number())
                n = nonNegative(required(accessor(*ix), "count"), "count");
            c.vertices += v;
            // Leftover indices draw nothing: 10 count as 9.
            c.indices += n - n % 3;
            // Sums stay far from overflow: each term is checked against the caps below.
            if (c.vertices > kSdtv3dMaxVertices || c.indices / 3 > kSdtv3dMaxTriangles) failCode("too_big");
        }
    }
    meshCounts_[mesh] = c;
    return c;
}

// Visits a node and its children depth first, multiplying matrices on the way down, and records a
// draw for each mesh it meets.
void Gltf::walk(std::int64_t node, const Mat4 &parent, int depth) {
    // A node reached along many paths is placed once per path: a tiny file can
    // name exponentially many, so the walk itself is bounded. A call that is
    // skipped counts too: a node reached that often may list as many bad
    // children as the file holds.
    if (++walkCalls_ > kSdtv3dMaxWalkCalls) failCode("too_big");
    // A child index that points nowhere is passed over quietly, whereas a bad mesh index below is
    // refused.
    if (node < 0 || static_cast<std::uint64_t>(node) >= nodes().size() || depth > kMaxWalkDepth) return;
    const GlbJson &n = *nodes()[static_cast<std::size_t>(node)];
    const Mat4 world = mul(parent, localOf(n));
    if (const GlbJson *mesh = member(n, "mesh"); mesh && mesh->is_number()) {
        const std::size_t m = indexInto(integerOf(*mesh, "mesh"), meshes().size(), "mesh");
        const Counts c = meshCounts(m);
        // Added for each placement because each one writes its own transformed vertices: a mesh of
        // 100 vertices placed three times takes 300.
        totalVertices_ += c.vertices;
        totalIndices_ += c.indices;
        // Every placement of the mesh goes through all its primitives again.
        totalPrimitives_ += c.primitives;
        if (totalIndices_ / 3 > kSdtv3dMaxTriangles || totalVertices_ > kSdtv3dMaxVertices ||
            totalPrimitives_ > kSdtv3dMaxPlacedPrimitives)
            failCode("too_big");
        draws_.push_back({m, world});
    }
    if (const GlbJson *children = member(n, "children")) {
        if (!children->is_array()) refuse("\"children\" is not a list");
        for (const auto &child : *children) walk(integerOf(child, "child"), world, depth + 1);
    }
}

// Bytes from one element to the next. For a compressed view the extension's stride applies, as it
// describes the decoded bytes. A missing or zero stride means tightly packed, which the caller
// passes as `fallback`.
std::size_t Gltf::stride(std::int64_t index, std::size_t fallback) {
    const GlbJson &v = *views()[indexInto(index, views().size(), "bufferView")];
    std::int64_t s = 0;
    const GlbJson *ext = member(v, "extensions");
    const GlbJson *mo = ext && ext->is_object() ? member(*ext, "EXT_meshopt_compression") : nullptr;
    if (mo && mo->is_object()) {
        s = intOr(*mo, "byteStride", 0);
    } else {
        s = intOr(v, "byteStride", 0);
    }
    return s < 1 ? fallback : static_cast<std::size_t>(s);
}

// Gives the bytes of a view, decompressing at most once per view, and keeps the range for later
// accessors.
ByteRange Gltf::view(std::int64_t index) {
    const std::size_t i = indexInto(index, views().size(), "bufferView");
    if (auto it = decoded_.find(i); it != decoded_.end()) return it->second;
    const GlbJson &v = *views()[i];
    const GlbJson *ext = member(v, "extensions");
    const GlbJson *mo = ext && ext->is_object() ? member(*ext, "EXT_meshopt_compression") : nullptr;
    ByteRange r;
    if (mo && mo->is_object()) {
        r = decodeCompressed(i, *mo);
    } else {
        // The binary chunk is the one buffer at hand, and it is buffer 0.
        if (intOr(v, "buffer", 0) != 0) failCode("external_buffer");
        const std::size_t offset = nonNegative(intOr(v, "byteOffset", 0), "byteOffset");
        const std::size_t length = nonNegative(required(v, "byteLength"), "byteLength");
        // The offset is tested first, so the subtraction cannot wrap. With 100 bytes, offset 90
        // and length 20, 20 > 10 is caught without ever forming a sum that might overflow.
        if (offset > bin_.size || length > bin_.size - offset) failCode("truncated");
        r = {bin_.data + offset, length};
    }
    decoded_[i] = r;
    return r;
}

// Unpacks a view into a buffer of its own. The checks come before the allocation because count and
// stride are the file's claims and may have little to do with its real size.
ByteRange Gltf::decodeCompressed(std::size_t index, const GlbJson &ext) {
    if (intOr(ext, "buffer", 0) != 0) failCode("external_buffer");
    const std::size_t offset = nonNegative(intOr(ext, "byteOffset", 0), "byteOffset");
    const std::size_t length = nonNegative(required(ext, "byteLength"), "byteLength");
    const std::size_t count = nonNegative(required(ext, "count"), "count");
    const std::size_t byteStride = nonNegative(required(ext, "byteStride"), "byteStride");
    if (offset > bin_.size || length > bin_.size - offset) failCode("truncated");
    const MeshoptSource source{bin_.data + offset, length};

    // A missing mode becomes the text null and a mode that is no string its JSON text, so the
    // failure code below still names what was found.
    std::string mode = "null";
    if (const GlbJson *m = member(ext, "mode")) mode = m->is_string() ? m->get<std::string>() : m->dump();
    std::string filter = "NONE";
    if (const GlbJson *f = member(ext, "filter")) filter = f->is_string() ? f->get<std::string>() : f->dump();
    if (mode != "ATTRIBUTES" && mode != "TRIANGLES" && mode != "INDICES") failCode(("meshopt_mode_" + mode).c_str());

    // The output is sized by the file: refuse what the source cannot hold
    // before allocating, and cap the rest.
    if (mode == "ATTRIBUTES" && (byteStride < 1 || byteStride > 256 || byteStride % 4 != 0))
        failCode("meshopt_vertex_size");
    // Both index modes write 16-bit or 32-bit indices.
    if (mode != "ATTRIBUTES" && byteStride != 2 && byteStride != 4) failCode("meshopt_index_size");
    if (mode == "TRIANGLES" && count % 3 != 0) failCode("meshopt_index_size");
    // A triangle needs at least one byte of source beside the fixed 17: 300 indices need 1 + 100 +
    // 16 = 117 bytes.
    if (mode == "TRIANGLES" && length < 1 + count / 3 + 16) failCode("meshopt_short");
    // Here each index needs at least a byte, plus 5 more. Testing count against length first keeps
    // count + 5 from overflowing.
    if (mode == "INDICES" && (count > length || length < count + 5)) failCode("meshopt_short");
    // 16-bit indices are too narrow for the filter's 16-bit parts.
    if (filter == "OCTAHEDRAL" && !meshoptOctStrideFits(byteStride)) failCode("meshopt_oct_stride");
    // Dividing the cap avoids a product that could overflow, and an empty view skips the division
    // by zero. After this line count * byteStride can be computed as it stands.
    if (count != 0 && byteStride > kSdtv3dMaxDecodedView / count) failCode("too_big");
    // The running total stays within the budget, so the difference does not wrap. With a budget of
    // 100 and 70 used, a view of 40 is refused.
    if (count * byteStride > decodedBudget_ - decodedBytes_) failCode("too_big");
    decodedBytes_ += count * byteStride;

    std::vector<std::uint8_t> out(count * byteStride);
    if (mode == "ATTRIBUTES")
        meshoptDecodeVertexBuffer(out.data(), count, byteStride, source);
    else if (mode == "TRIANGLES")
        meshoptDecodeIndexBuffer(out.data(), count, byteStride, source);
    else
        meshoptDecodeIndexSequence(out.data(), count, byteStride, source);

    // Filters rewrite the decoded bytes in place, so they follow the decoder. An unknown filter is
    // refused, since its values would otherwise be taken for plain ones.
    if (filter == "OCTAHEDRAL")
        meshoptDecodeFilterOct(out.data(), count, byteStride);
    else if (filter == "EXPONENTIAL")
        meshoptDecodeFilterExp(out.data(), count, byteStride);
    else if (filter != "NONE")
        failCode(("meshopt_filter_" + filter).c_str());

    // Stored before the range is returned: the range points into this buffer and relies on owned_
    // to keep it.
    auto &slot = owned_[index] = std::move(out);
    return {slot.data(), slot.size()};
}

// Reads the first three components of each element as floats, so a result holds 3 * elements
// values. It serves both positions and normals.
std::vector<float> Gltf::floats(std::int64_t a, std::size_t limit) {
    const GlbJson &acc = *accessors()[indexInto(a, accessors().size(), "accessor")];
    const std::size_t count = nonNegative(required(acc, "count"), "count");
    if (count == 0) return {};
    const GlbJson *bv = member(acc, "bufferView");
    // An accessor without a view stands for zeros. No bytes back its count, so the vertex cap has
    // to bound the allocation.
    if (!bv) {
        if (count > kSdtv3dMaxVertices) failCode("too_big");
        return std::vector<float>(3 * std::min(count, limit), 0.0f);
    }
    const std::int64_t viewIndex = integerOf(*bv, "bufferView");
    const ByteRange bytes = view(viewIndex);
    const std::int64_t type = required(acc, "componentType");
    const std::size_t size = componentSize(type);
    const GlbJson *typeName = member(acc, "type");
    if (!typeName) refuse("missing \"type\"");
    if (!typeName->is_string()) refuse("\"type\" is not a text");
    const std::size_t step = stride(viewIndex, size * componentsOf(typeName->get<std::string>()));
    const std::size_t offset = nonNegative(intOr(acc, "byteOffset", 0), "byteOffset");
    const GlbJson *norm = member(acc, "normalized");
    const bool normalized = norm && norm->is_boolean() && norm->get<bool>();
    // Checked over the full count, even when `limit` asks for less.
    if (pastEnd(count, step, offset, 3 * size, bytes.size)) failCode("accessor_range");

    const std::size_t read = std::min(count, limit);
    std::vector<float> out(3 * read);
    const std::uint8_t *base = bytes.data + offset;
    for (std::size_t i = 0; i < read; ++i) {
        const std::uint8_t *e = base + step * i;
        for (std::size_t j = 0; j < 3; ++j) {
            const std::uint8_t *p = e + size * j;
            double v;
            switch (type) {
            case 5120: {
                const double s = static_cast<std::int8_t>(p[0]);
                // The signed range is lopsided: -128 / 127 is about -1.008, so it is cut to -1.
                // The 16-bit case below does the same for -32768.
                v = normalized ? std::max(s / 127.0, -1.0) : s;
                break;
            }
            case 5121:
                v = normalized ? p[0] / 255.0 : p[0];
                break;
            case 5122: {
                // The bytes are joined as unsigned and then taken as signed: 00 80 gives 0x8000,
                // which is -32768.
                const double s = static_cast<std::int16_t>(std::uint16_t(p[0] | p[1] << 8));
                v = normalized ? std::max(s / 32767.0, -1.0) : s;
                break;
            }
            case 5123: {
                const double s = std::uint16_t(p[0] | p[1] << 8);
                v = normalized ? s / 65535.0 : s;
                break;
            }
            case 5126: {
                float f;
                const std::uint32_t bits = le32(p);
                // Copies the bit pattern; a cast of `bits` would convert its integer value
                // instead.
                std::memcpy(&f, &bits, 4);
                v = f;
                break;
            }
            default:
                v = le32(p);
                break;
            }
            out[3 * i + j] = static_cast<float>(v);
        }
    }
    return out;
}

// Unlike floats(), this requires a view even for an empty accessor. The values are not compared
// with the number of vertices here; build() does that per primitive.
std::vector<std::uint32_t> Gltf::readIndices(std::int64_t a) {
    const GlbJson &acc = *accessors()[indexInto(a, accessors().size(), "accessor")];
    const std::size_t count = nonNegative(required(acc, "count"), "count");
    const std::size_t size = componentSize(required(acc, "componentType"));
    const std::int64_t viewIndex = required(acc, "bufferView");
    if (count == 0) return {};
    const ByteRange bytes = view(viewIndex);
    const std::size_t step = stride(viewIndex, size);
    const std::size_t offset = nonNegative(intOr(acc, "byteOffset", 0), "byteOffset");
    if (pastEnd(count, step, offset, size, bytes.size)) failCode("accessor_range");
    std::vector<std::uint32_t> out(count);
    const std::uint8_t *base = bytes.data + offset;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint8_t *p = base + step * i;
        // The width alone decides how an index is read, and it is taken as unsigned.
        out[i] = size == 1 ? p[0] : size == 2 ? std::uint32_t(p[0] | p[1] << 8) : le32(p);
    }
    return out;
}

// The material's base colour, or grey when any link on the way to it is missing. A negative index
// is refused, while one past the end of the list gives grey. A fourth component is ignored.
std::array<float, 3> Gltf::color(const GlbJson &primitive) {
    std::array<float, 3> grey{0.8f, 0.8f, 0.8f};
    const GlbJson *m = member(primitive, "material");
    if (!m || !m->is_number()) return grey;
    const std::int64_t i = integerOf(*m, "material");
    if (i < 0) refuse("negative material index");
    if (static_cast<std::uint64_t>(i) >= materials().size()) return grey;
    const GlbJson &mat = *materials()[static_cast<std::size_t>(i)];
    const GlbJson *pbr = member(mat, "pbrMetallicRoughness");
    if (!pbr || !pbr->is_object()) return grey;
    const GlbJson *f = member(*pbr, "baseColorFactor");
    if (!f || !f->is_array() || f->size() < 3) return grey;
    std::array<float, 3> c{};
    // Factors are held to 0 to 1, so 1.5 becomes 1.
    for (std::size_t k = 0; k < 3; ++k) c[k] = static_cast<float>(std::clamp(numberAt(*f, k, "baseColorFactor"), 0.0, 1.0));
    return c;
}

// False unless the material says true outright. build() calls color() first, so a negative
// material index has been refused by then.
bool Gltf::isDoubleSided(const GlbJson &primitive) {
    const GlbJson *m = member(primitive, "material");
    if (!m || !m->is_number()) return false;
    const std::int64_t i = integerOf(*m, "material");
    if (i < 0 || static_cast<std::uint64_t>(i) >= materials().size()) return false;
    const GlbJson *d = member(*materials()[static_cast<std::size_t>(i)], "doubleSided");
    return d && d->is_boolean() && d->get<bool>();
}

// Finds the root nodes, walks them to size the output, then fills it placement by placement.
// Vertices are written in world space, so the result has no node tree left.
Sdtv3dModel Gltf::build() {
    // Roots.
    std::vector<std::int64_t> roots;
    const GlbJson *scenes = member(doc_, "scenes");
    if (scenes && !scenes->is_array()) refuse("\"scenes\" is not a list");
    const std::int64_t scene = intOr(doc_, "scene", 0);
    if (scene < 0) refuse("negative scene index");
    // A scene index past the end is not an error: like a file without scenes, it goes to the
    // search for roots below.
    if (scenes && !scenes->empty() && static_cast<std::uint64_t>(scene) < scenes->size()) {
        const GlbJson &s = (*scenes)[static_cast<std::size_t>(scene)];
        if (!s.is_object()) refuse("a scene is not an object");
        if (const GlbJson *list = member(s, "nodes")) {
            if (!list->is_array()) refuse("\"nodes\" of a scene is not a list");
            for (const auto &n : *list) roots.push_back(integerOf(n, "node"));
        }
    } else {
        // Without a usable scene, the roots are the nodes that no other node lists as a child. If
        // nodes 0 and 1 exist and 0 lists 1, only 0 is walked.
        std::vector<bool> isChild(nodes().size(), false);
        for (const GlbJson *n : nodes())
            if (const GlbJson *children = member(*n, "children")) {
                if (!children->is_array()) refuse("\"children\" is not a list");
                for (const auto &c : *children) {
                    const std::int64_t k = integerOf(c, "child");
                    if (k >= 0 && static_cast<std::uint64_t>(k) < isChild.size()) isChild[static_cast<std::size_t>(k)] = true;
                }
            }
        for (std::size_t i = 0; i < isChild.size(); ++i)
            if (!isChild[i]) roots.push_back(static_cast<std::int64_t>(i));
    }
    for (std::int64_t r : roots) walk(r, kIdentity, 0);

    // Tested before the allocation; it covers a file with no placed mesh as well as one whose
    // primitives hold less than a triangle.
    if (totalIndices_ == 0) failCode("empty");

    Sdtv3dModel model;
    model.positions.assign(3 * totalVertices_, 0.0f);
    // The zeros matter: where the file gives no normals, the faces' normals are added onto them.
    model.normals.assign(3 * totalVertices_, 0.0f);
    model.colors.assign(3 * totalVertices_, 0.0f);
    model.indices.assign(totalIndices_, 0);
    model.doubleSided.assign(totalIndices_ / 3, 0);
    const double inf = std::numeric_limits<double>::infinity();
    // Starts inside out, so the first vertex sets both ends.
    model.boundsMin = {inf, inf, inf};
    model.boundsMax = {-inf, -inf, -inf};

    // Keyed by accessor index, so primitives and placements that share data read it once. Adding
    // entries to these maps does not move the stored vectors, which keeps the references taken
    // below valid.
    std::unordered_map<std::int64_t, std::vector<float>> positionCache, normalCache;
    std::unordered_map<std::int64_t, std::vector<std::uint32_t>> indexCache;
    // `base` is the first output vertex of the current primitive and `k` the next free slot among
    // the indices.
    std::size_t base = 0, k = 0;
    float *pos = model.positions.data();
    float *nor = model.normals.data();
    float *col = model.colors.data();

    for (const Draw &draw : draws_) {
        const Mat4 &W = draw.world;
        // Upper-left 3x3 (m[r][c] = W[c * 4 + r]), its determinant and the inverse transpose.
        auto m = [&](int r, int c) { return W[c * 4 + r]; };
        // A negative determinant means the placement mirrors the mesh, which turns the triangles'
        // winding round.
        const double D = m(0, 0) * (m(1, 1) * m(2, 2) - m(1, 2) * m(2, 1)) -
                         m(0, 1) * (m(1, 0) * m(2, 2) - m(1, 2) * m(2, 0)) +
                         m(0, 2) * (m(1, 0) * m(2, 1) - m(1, 1) * m(2, 0));
        double N[3][3] = {};
        // A flattened matrix has no inverse; N then stays zero and so do the normals made with it.
        if (std::fabs(D) >= 1e-30) {
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c) {
                    const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                    // The cyclic row and column numbers give the cofactors their signs. Scaling x
                    // by 2 gives D = 2, N[0][0] = 1 / 2 and N[1][1] = 2 / 2, so the normal (1, 1,
                    // 0) leans to (0.5, 1, 0), as a stretched surface needs.
                    N[r][c] = (m(r1, c1) * m(r2, c2) - m(r1, c2) * m(r2, c1)) / D;
                }
        }
        const GlbJson *primitives = member(*meshes()[draw.mesh], "primitives");
        if (!primitives) continue;
        for (const auto &p : *primitives) {
            if (!counts(p)) continue;
            const GlbJson &attributes = p["attributes"];
            const std::int64_t pa = integerOf(attributes["POSITION"], "POSITION");
            auto pit = positionCache.find(pa);
            if (pit == positionCache.end()) pit = positionCache.emplace(pa, floats(pa)).first;
            const std::vector<float> &P = pit->second;
            const std::size_t n = P.size() / 3;
            // Null means that the file gives no normals and they are worked out from the
            // triangles.
            const std::vector<float> *S = nullptr;
            if (const GlbJson *na = member(attributes, "NORMAL"); na && na->is_number()) {
                const std::int64_t ni = integerOf(*na, "NORMAL");
                // Extra normals are never used: only as many as there are
                // positions are read, again when a later primitive has more.
                auto nit = normalCache.find(ni);
                if (nit == normalCache.end() || nit->second.size() < P.size())
                    nit = normalCache.insert_or_assign(ni, floats(ni, n)).first;
                if (nit->second.size() < P.size()) refuse("\"NORMAL\" has fewer elements than \"POSITION\"");
                S = &nit->second;
            }
            const std::array<float, 3> rgb = color(p);
            const bool twoSided = isDoubleSided(p);
            // The arrays were sized by the counting pass; this stops a write past their end should
            // the two passes differ.
            if (base + n > totalVertices_) refuse("vertex count changed while reading");

            for (std::size_t l = 0; l < n; ++l) {
                const double x = P[3 * l], y = P[3 * l + 1], z = P[3 * l + 2];
                // Points take the translation in W[12] to W[14]; normals go through N, which has
                // none.
                const double q[3] = {W[0] * x + W[4] * y + W[8] * z + W[12], W[1] * x + W[5] * y + W[9] * z + W[13],
                                     W[2] * x + W[6] * y + W[10] * z + W[14]};
                float *dst = pos + 3 * (base + l);
                for (int c = 0; c < 3; ++c) {
                    dst[c] = static_cast<float>(q[c]);
                    model.boundsMin[c] = std::min(model.boundsMin[c], q[c]);
                    model.boundsMax[c] = std::max(model.boundsMax[c], q[c]);
                }
                if (S) {
                    const double s[3] = {(*S)[3 * l], (*S)[3 * l + 1], (*S)[3 * l + 2]};
                    double v[3];
                    for (int r = 0; r < 3; ++r) v[r] = N[r][0] * s[0] + N[r][1] * s[1] + N[r][2] * s[2];
                    const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
                    // A vector of almost no length has no direction, so it is left as it is and
                    // not divided.
                    if (len > 1e-12)
                        for (double &e : v) e /= len;
                    for (int r = 0; r < 3; ++r) nor[3 * (base + l) + r] = static_cast<float>(v[r]);
                }
                for (int c = 0; c < 3; ++c) col[3 * (base + l) + c] = rgb[c];
            }

            const std::vector<std::uint32_t> *I = nullptr;
            // Without indices, vertices left over after the last whole triangle are not used: 10
            // give 3 triangles.
            std::size_t triangles = n / 3;
            if (const GlbJson *ix = member(p, "indices"); ix && ix->is_number()) {
                const std::int64_t ii = integerOf(*ix, "indices");
                auto iit = indexCache.find(ii);
                if (iit == indexCache.end()) iit = indexCache.emplace(ii, readIndices(ii)).first;
                I = &iit->second;
                triangles = I->size() / 3;
            }
            for (std::size_t t = 0; t < triangles; ++t) {
                std::uint32_t a, b, c;
                if (I) {
                    a = (*I)[3 * t];
                    b = (*I)[3 * t + 1];
                    c = (*I)[3 * t + 2];
                } else {
                    a = static_cast<std::uint32_t>(3 * t);
                    b = a + 1;
                    c = a + 2;
                }
                // Indices count from the primitive's own first vertex, so they are checked against
                // `n` before `base` is added. A larger one could otherwise land on another
                // primitive's vertices.
                if (a >= n || b >= n || c >= n) failCode("index_range");
                // Undoes the turned winding of a mirrored placement. It comes before the face
                // normal is worked out, so that normal points to the right side too.
                if (D < 0) std::swap(a, b);
                if (k + 3 > model.indices.size()) refuse("index count changed while reading");
                model.indices[k] = static_cast<std::uint32_t>(a + base);
                model.indices[k + 1] = static_cast<std::uint32_t>(b + base);
                model.indices[k + 2] = static_cast<std::uint32_t>(c + base);
                if (twoSided) model.doubleSided[k / 3] = 1;
                if (!S) {
                    // These positions are already in world space, so the resulting normal needs no
                    // matrix.
                    const float *pa3 = pos + 3 * (base + a), *pb3 = pos + 3 * (base + b), *pc3 = pos + 3 * (base + c);
                    const float e1[3] = {pb3[0] - pa3[0], pb3[1] - pa3[1], pb3[2] - pa3[2]};
                    const float e2[3] = {pc3[0] - pa3[0], pc3[1] - pa3[1], pc3[2] - pa3[2]};
                    // The cross product is twice the triangle's area long, so at a shared vertex
                    // large triangles weigh more. Edges (1, 0, 0) and (0, 1, 0) give (0, 0, 1).
                    const float f[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                        e1[0] * e2[1] - e1[1] * e2[0]};
                    for (std::uint32_t v : {a, b, c})
                        for (int r = 0; r < 3; ++r) nor[3 * (base + v) + r] += f[r];
                }
                k += 3;
            }
            if (!S) {
                // Waits until all triangles of the primitive have been added, since scaling
                // earlier would upset the weights.
                for (std::size_t l = 0; l < n; ++l) {
                    float *v = nor + 3 * (base + l);
                    const double len = std::sqrt(double(v[0]) * v[0] + double(v[1]) * v[1] + double(v[2]) * v[2]);
                    if (len > 1e-20)
                        for (int r = 0; r < 3; ++r) v[r] = static_cast<float>(v[r] / len);
                }
            }
            // The next primitive's vertices follow directly: after one of 24 vertices, its index 0
            // becomes 24.
            base += n;
        }
    }
    if (k < model.indices.size()) {
        // Both lists are cut together to keep one flag for three indices.
        model.indices.resize(k);
        model.doubleSided.resize(k / 3);
    }
    return _refine(std::move(model));
}

} // namespace

// Splits triangles until their edges are at most 4% of the bounding box's diagonal, or a limit is
// met. Existing vertices keep their numbers and new ones are added at the end.
Sdtv3dModel _refine(Sdtv3dModel model) {
    const double d[3] = {model.boundsMax[0] - model.boundsMin[0], model.boundsMax[1] - model.boundsMin[1],
                         model.boundsMax[2] - model.boundsMin[2]};
    const double diag = 0.04 * std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
    // Lengths are compared squared, which saves a root per edge. A box of 3 by 4 by 0 has the
    // diagonal 5, so the longest edge allowed is 0.2 and T is 0.04.
    const double T = diag * diag;
    const float *P = model.positions.data();
    auto len2 = [](const double *p, const double *q) {
        const double x = p[0] - q[0], y = p[1] - q[1], z = p[2] - q[2];
        return x * x + y * y + z * z;
    };
    bool any = false;
    for (std::size_t t = 0; t + 2 < model.indices.size() && !any; t += 3) {
        const std::uint32_t v[3] = {model.indices[t], model.indices[t + 1], model.indices[t + 2]};
        for (int e = 0; e < 3 && !any; ++e) {
            const float *p = P + 3 * v[e], *q = P + 3 * v[(e + 1) % 3];
            const double a[3] = {p[0], p[1], p[2]}, b[3] = {q[0], q[1], q[2]};
            any = len2(a, b) > T;
        }
    }
    // With no long edge the model goes back as it came, without the copies below.
    if (!any) return model;

    // Worked on as doubles, so midpoints of midpoints are not rounded to float at each step.
    std::vector<double> pos(model.positions.begin(), model.positions.end());
    std::vector<double> nor(model.normals.begin(), model.normals.end());
    std::vector<double> col(model.colors.begin(), model.colors.end());
    std::vector<std::uint32_t> indices;
    std::vector<std::uint8_t> flags;
    indices.reserve(model.indices.size());
    flags.reserve(model.doubleSided.size());
    std::unordered_map<std::uint64_t, std::uint32_t> midpoints;

    auto midpoint = [&](std::uint32_t p, std::uint32_t q) -> std::uint32_t {
        const std::uint64_t lo = std::min(p, q), hi = std::max(p, q);
        // The smaller number goes in the upper half, so an edge has the same key from either end:
        // (7, 3) and (3, 7) both give 7 + (3 << 32). Two triangles that split a common edge thus
        // share the new vertex.
        const std::uint64_t key = hi + (lo << 32);
        if (auto it = midpoints.find(key); it != midpoints.end()) return it->second;
        // Taken before anything is added, so it is the number the new vertex gets.
        const auto m = static_cast<std::uint32_t>(pos.size() / 3);
        for (int c = 0; c < 3; ++c) pos.push_back((pos[3 * p + c] + pos[3 * q + c]) / 2);
        for (int c = 0; c < 3; ++c) col.push_back((col[3 * p + c] + col[3 * q + c]) / 2);
        double n[3] = {nor[3 * p] + nor[3 * q], nor[3 * p + 1] + nor[3 * q + 1], nor[3 * p + 2] + nor[3 * q + 2]};
        const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        // Opposite normals cancel out; their sum is then kept without scaling.
        if (l > 1e-12)
            for (double &e : n) e /= l;
        for (double e : n) nor.push_back(e);
        midpoints.emplace(key, m);
        return m;
    };

    struct Entry {
        std::uint32_t a, b, c;
        int depth;
    };
    // A stack in place of recursion. It is emptied for one input triangle before the next is
    // pushed, so the output follows the input's order by triangle.
    std::vector<Entry> stack;
    for (std::size_t t = 0; t + 2 < model.indices.size(); t += 3) {
        const std::uint8_t flag = model.doubleSided[t / 3];
        stack.push_back({model.indices[t], model.indices[t + 1], model.indices[t + 2], 0});
        while (!stack.empty()) {
            const Entry e = stack.back();
            stack.pop_back();
            const double ab = len2(&pos[3 * e.a], &pos[3 * e.b]);
            const double bc = len2(&pos[3 * e.b], &pos[3 * e.c]);
            const double ca = len2(&pos[3 * e.c], &pos[3 * e.a]);
            const double L = std::max({ab, bc, ca});
            // Twelve halvings give at most 4096 pieces of one triangle. Once the output has passed
            // the index budget, what remains is still written, only uncut, so the surface keeps
            // all its parts.
            if (L > T && e.depth < 12 && indices.size() <= kSdtv3dRefineIndexBudget) {
                // An exact comparison works because L is a copy of one of the three. Halving the
                // longest edge keeps the pieces from becoming slivers, and both halves list their
                // corners in the parent's winding.
                if (ab == L) {
                    const std::uint32_t m = midpoint(e.a, e.b);
                    stack.push_back({e.a, m, e.c, e.depth + 1});
                    stack.push_back({m, e.b, e.c, e.depth + 1});
                } else if (bc == L) {
                    const std::uint32_t m = midpoint(e.b, e.c);
                    stack.push_back({e.a, e.b, m, e.depth + 1});
                    stack.push_back({e.a, m, e.c, e.depth + 1});
                } else {
                    const std::uint32_t m = midpoint(e.c, e.a);
                    stack.push_back({e.a, e.b, m, e.depth + 1});
                    stack.push_back({m, e.b, e.c, e.depth + 1});
                }
            } else {
                indices.insert(indices.end(), {e.a, e.b, e.c});
                // Pieces inherit the flag of the triangle they were cut from.
                flags.push_back(flag);
            }
        }
    }
    Sdtv3dModel out;
    out.positions.assign(pos.begin(), pos.end());
    out.normals.assign(nor.begin(), nor.end());
    out.colors.assign(col.begin(), col.end());
    out.indices = std::move(indices);
    out.doubleSided = std::move(flags);
    // Midpoints lie between existing vertices, so the box does not grow.
    out.boundsMin = model.boundsMin;
    out.boundsMax = model.boundsMax;
    return out;
}

// Reads the header and the chunks, then lets a Gltf do the rest. `decodedBudget` bounds the bytes
// all compressed views together may unpack to.
Sdtv3dModel sdtv3dParseGlb(const QByteArray &bytes, std::size_t decodedBudget) {
    const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
    const std::size_t size = static_cast<std::size_t>(bytes.size());
    // 20 bytes are the 12 of the header and the 8 that open the first chunk, so the reads at 8 and
    // in the first round of the loop stay inside.
    if (size < 20 || le32(data) != kMagicGltf) failCode("not_glb");
    // The smaller of the declared and the real length, so bytes after the declared end are ignored
    // and a declared length that is too large does no harm.
    const std::size_t end = std::min<std::size_t>(size, le32(data + 8));

    std::optional<GlbJson> document;
    std::optional<ByteRange> bin;
    std::size_t at = 12;
    while (at + 8 <= end) {
        const std::size_t length = le32(data + at);
        const std::uint32_t type = le32(data + at + 4);
        const std::size_t start = at + 8;
        // `start` is at most `end` here, so the subtraction cannot wrap.
        if (length > end - start) failCode("truncated");
        if (type == kChunkJson) {
            QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            // Decoded just to find invalid UTF-8; the parser below works on the raw bytes.
            const QString text = utf8.decode(QByteArrayView(data + start, static_cast<qsizetype>(length)));
            if (utf8.hasError()) refuse("the JSON chunk is not UTF-8");
            Q_UNUSED(text);
            framework::JsonParseFailure failure = framework::JsonParseFailure::None;
            GlbJson parsed = framework::parseOutsideJson<GlbJson>(
                reinterpret_cast<const char *>(data + start), reinterpret_cast<const char *>(data + start + length),
                &failure);
            if (failure != framework::JsonParseFailure::None) refuse("the JSON chunk is not JSON");
            if (!parsed.is_object()) refuse("the JSON chunk is not an object");
            // A later JSON chunk replaces an earlier one, while for binary chunks the first is
            // kept. Chunks of other types are passed over.
            document = std::move(parsed);
        } else if (type == kChunkBin) {
            if (!bin) bin = ByteRange{data + start, length};
        }
        // Chunks start at multiples of 4, so a length of 5 moves on by 8. Running past `end` this
        // way just ends the loop.
        at = start + ((length + 3) & ~std::size_t(3));
    }
    if (!document) failCode("no_json");
    // Without a binary chunk the range is empty, and a plain view that asks for bytes fails as
    // truncated.
    Gltf gltf(std::move(*document), bin.value_or(ByteRange{}), decodedBudget);
    return gltf.build();
}

} // namespace orvane_sales_design_tv
