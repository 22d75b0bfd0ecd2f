// The GLB reader over arbitrary bytes: a coded failure or a general failure
// is fine; a crash, a hang or a model that breaks its own rules is not.

#include "orvane_sales_design_tv/glb/glb_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

using orvane_sales_design_tv::Sdtv3dModel;

namespace {

[[noreturn]] void fail(const char *what) {
    std::fprintf(stderr, "glb_fuzz: %s\n", what);
    std::abort();
}

void check(const Sdtv3dModel &m) {
    const std::size_t vertices = m.positions.size() / 3;
    if (m.positions.size() % 3 || m.normals.size() != m.positions.size() || m.colors.size() != m.positions.size())
        fail("vertex lists differ");
    if (m.indices.empty() || m.indices.size() % 3) fail("no whole triangles");
    if (m.doubleSided.size() != m.indices.size() / 3) fail("one flag per triangle");
    for (std::uint32_t i : m.indices)
        if (i >= vertices) fail("index past the vertices");
    for (float c : m.colors)
        if (!(c >= 0 && c <= 1)) fail("colour outside 0..1");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    try {
        check(orvane_sales_design_tv::sdtv3dParseGlb(bytes));
    } catch (const std::exception &) {
    }
    return 0;
}
