#pragma once
// The one result of reading a GLB file: a flat, indexed triangle mesh whose
// node instances are already placed in world space, with a normal and a
// colour per vertex, the bounding box and a sidedness flag per triangle.
// Immutable once built; the reader's failures are Sdtv3dError values.

#include <array>
#include <cstdint>
#include <exception>
#include <string>
#include <vector>

namespace orvane_sales_design_tv {

struct Sdtv3dModel {
    std::vector<float> positions;       // x, y, z per vertex, world space
    std::vector<float> normals;         // unit (or near zero) vector per vertex
    std::vector<float> colors;          // r, g, b per vertex, 0..1
    std::vector<std::uint32_t> indices; // three per triangle, counter-clockwise front
    std::array<double, 3> boundsMin{};
    std::array<double, 3> boundsMax{};
    std::vector<std::uint8_t> doubleSided; // one per triangle: 1 when double-sided

    // The midpoint of the bounds.
    std::array<double, 3> center() const {
        return {(boundsMin[0] + boundsMax[0]) / 2, (boundsMin[1] + boundsMax[1]) / 2,
                (boundsMin[2] + boundsMax[2]) / 2};
    }
    std::size_t vertexCount() const { return positions.size() / 3; }
    std::size_t triangleCount() const { return indices.size() / 3; }
};

// A coded failure of the reader or of the meshopt decoders ("too_big",
// "truncated", "meshopt_short", ...). Prints as "Sdtv3dError: " + code.
class Sdtv3dError : public std::exception {
public:
    explicit Sdtv3dError(std::string code) : code_(std::move(code)), what_("Sdtv3dError: " + code_) {}
    const std::string &code() const { return code_; }
    const char *what() const noexcept override { return what_.c_str(); }

private:
    std::string code_;
    std::string what_;
};

} // namespace orvane_sales_design_tv
