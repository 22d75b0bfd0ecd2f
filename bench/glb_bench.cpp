// Decoding meshopt streams with our decoders against the library's own
// (the floor, same streams, same run): one million vertices of 16 bytes and
// one million triangles. Also the parse of a one-million-triangle GLB.

#include "bench/bench_floor.h"
#include "orvane_sales_design_tv/glb/glb_reader.h"
#include "orvane_sales_design_tv/glb/meshopt_decode.h"
#include "orvane_sales_design_tv/glb/tests/glb_writer.h"

#include <meshoptimizer.h>

#include <cmath>
#include <cstring>

using namespace orvane_sales_design_tv;

namespace {

// Times the decoding of compressed mesh data and sets each of our decoders beside its
// meshoptimizer counterpart. A wavy grid is built and encoded once, on the first call of
// streams(), and the four buffer benchmarks decode those same bytes into buffers allocated before
// their loops, so neither encoding nor allocation is timed. The GLB benchmark parses one in-memory
// file made from the same positions and indices. After the run, main looks up the per-iteration
// times by benchmark name and turns each pair into a ratio.
constexpr int kGrid = 1000;  // one million vertices; the first million triangles of the grid

// Positions and indices stay beside the encoded streams because they feed the GLB file. The
// decoders are told vertexCount and indices.size(), so these must remain the counts the streams
// were encoded with.
struct Streams {
    std::vector<float> positions;           // x, y, z per vertex
    std::vector<std::uint8_t> vertices;     // 16 bytes per vertex: position and an 8-bit normal
    std::vector<unsigned> indices;
    std::vector<std::uint8_t> vertexStream, indexStream;
    std::size_t vertexCount = 0;
};

const Streams &streams() {
    static const Streams s = [] {
        Streams out;
        for (int y = 0; y < kGrid; ++y)
            for (int x = 0; x < kGrid; ++x) {
                const float h = float(std::sin(x * 0.05) * std::cos(y * 0.07));
                out.positions.insert(out.positions.end(), {float(x), h, float(y)});
                std::uint8_t v[16];
                const float p[3] = {float(x), h, float(y)};
                std::memcpy(v, p, 12);
                // The byte holds a signed value: h stays within -1 to 1, so h * 60 fits. For h =
                // 0.5 this stores 30, and v[14] gets -30, which is 226 as an unsigned byte.
                v[12] = std::uint8_t(int(h * 60));
                v[13] = 127;
                v[14] = std::uint8_t(int(-h * 60));
                v[15] = 0;
                out.vertices.insert(out.vertices.end(), v, v + 16);
            }
        // Each cell adds six indices, so the cap is met exactly after 500,000 cells: 500 full rows
        // of 999 and 500 cells of the next. The inner test stops within that row, the outer one
        // ends the walk.
        for (int y = 0; y + 1 < kGrid && out.indices.size() < 3000000; ++y)
            for (int x = 0; x + 1 < kGrid && out.indices.size() < 3000000; ++x) {
                // The two triangles share the diagonal from a + 1 to a + kGrid. The first cell
                // gives 0, 1000, 1 and 1, 1000, 1001.
                const unsigned a = unsigned(y * kGrid + x);
                out.indices.insert(out.indices.end(), {a, a + kGrid, a + 1, a + 1, a + kGrid, a + kGrid + 1});
            }
        out.vertexCount = out.positions.size() / 3;
        // The buffer takes the worst-case size first, then shrinks to the length the encoder
        // returns. The encoder runs before that second resize, so it still has the full space.
        out.vertexStream.resize(meshopt_encodeVertexBufferBound(out.vertexCount, 16));
        out.vertexStream.resize(meshopt_encodeVertexBuffer(out.vertexStream.data(), out.vertexStream.size(),
                                                           out.vertices.data(), out.vertexCount, 16));
        out.indexStream.resize(meshopt_encodeIndexBufferBound(out.indices.size(), out.vertexCount));
        out.indexStream.resize(meshopt_encodeIndexBuffer(out.indexStream.data(), out.indexStream.size(),
                                                         out.indices.data(), out.indices.size()));
        return out;
    }();
    return s;
}

const QByteArray &millionTriangleGlb() {
    static const QByteArray file = [] {
        const Streams &s = streams();
        testing::GlbBuilder b;
        b.doc["nodes"] = testing::GlbDoc::array({{{"mesh", b.addMesh(testing::GlbDoc::array(
                                                               {{{"attributes", {{"POSITION", b.addFloats(s.positions)}}},
                                                                 {"indices", b.addIndices(s.indices)}}}))}}});
        return b.file();
    }();
    return file;
}

void BM_OursVertexBuffer(benchmark::State &state) {
    const Streams &s = streams();
    std::vector<std::uint8_t> out(s.vertexCount * 16);
    for (auto _ : state) {
        meshoptDecodeVertexBuffer(out.data(), s.vertexCount, 16, {s.vertexStream.data(), s.vertexStream.size()});
        benchmark::DoNotOptimize(out.data());
    }
}
// main finds the result under this function's name; after a rename here alone, the ratio would
// silently drop out of the report.
BENCHMARK(BM_OursVertexBuffer)->Unit(benchmark::kMillisecond);

void BM_FloorVertexBuffer(benchmark::State &state) {
    const Streams &s = streams();
    std::vector<std::uint8_t> out(s.vertexCount * 16);
    for (auto _ : state) {
        meshopt_decodeVertexBuffer(out.data(), s.vertexCount, 16, s.vertexStream.data(), s.vertexStream.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FloorVertexBuffer)->Unit(benchmark::kMillisecond);

void BM_OursIndexBuffer(benchmark::State &state) {
    const Streams &s = streams();
    // Four bytes per index, matching the 4 passed to the decoder: 3,000,000 indices need 12 MB.
    std::vector<std::uint8_t> out(s.indices.size() * 4);
    for (auto _ : state) {
        meshoptDecodeIndexBuffer(out.data(), s.indices.size(), 4, {s.indexStream.data(), s.indexStream.size()});
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_OursIndexBuffer)->Unit(benchmark::kMillisecond);

void BM_FloorIndexBuffer(benchmark::State &state) {
    const Streams &s = streams();
    std::vector<std::uint8_t> out(s.indices.size() * 4);
    for (auto _ : state) {
        meshopt_decodeIndexBuffer(out.data(), s.indices.size(), 4, s.indexStream.data(), s.indexStream.size());
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_FloorIndexBuffer)->Unit(benchmark::kMillisecond);

void BM_ParseMillionTriangleGlb(benchmark::State &state) {
    const QByteArray &file = millionTriangleGlb();
    for (auto _ : state) benchmark::DoNotOptimize(sdtv3dParseGlb(file).indices.size());
}
BENCHMARK(BM_ParseMillionTriangleGlb)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv) {
    benchmark::Initialize(&argc, argv);
    bench_floor::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto &t = reporter.perIteration;
    // A benchmark filter can leave out one side of a pair. Without the count tests, operator[]
    // would insert a zero time and the ratio would be meaningless.
    if (t.count("BM_FloorVertexBuffer") && t.count("BM_OursVertexBuffer"))
        bench_floor::ratios()["vertex stream, ours / library"] = t["BM_OursVertexBuffer"] / t["BM_FloorVertexBuffer"];
    if (t.count("BM_FloorIndexBuffer") && t.count("BM_OursIndexBuffer"))
        bench_floor::ratios()["index stream, ours / library"] = t["BM_OursIndexBuffer"] / t["BM_FloorIndexBuffer"];
    std::printf("streams: %zu vertices, %zu triangles\n", streams().vertexCount, streams().indices.size() / 3);
    bench_floor::printRatios();
    return 0;
}
