#pragma once
// Reads a GLB file (glTF 2.0 in its single-file container) into one
// world-space triangle mesh. Handles the scene graph, triangle-list
// primitives with "POSITION" and "NORMAL", index accessors, plain and
// meshopt-compressed buffer views, and of materials the base colour factor
// and the double-sided flag. Long triangles are split afterwards.
//
// A pure function of the bytes, safe on any thread. Fails with a coded
// Sdtv3dError, or with a std::runtime_error for malformed documents; never
// returns a partial model. The file's size bounds the work: the scene walk,
// the placed primitives, the triangle count, the vertex count and the decoded
// views, each and in all, are capped.

#include "orvane_sales_design_tv/glb/sdtv3d_model.h"

#include <QByteArray>

#include <cstddef>

namespace orvane_sales_design_tv {

// Triangles a file may contribute (before refinement).
inline constexpr std::size_t kSdtv3dMaxTriangles = 1500000;
// Vertices a file may place in all, over every node instance.
inline constexpr std::size_t kSdtv3dMaxVertices = 4500000;
// Calls of the scene walk, also those that skip a node (a bad number, too deep).
inline constexpr std::size_t kSdtv3dMaxWalkCalls = 1000000;
// Primitives of the placed meshes in all, over every node instance, also those
// that draw nothing. One that draws holds a triangle or more, so only a file
// of many that draw nothing meets this before the triangle limit.
inline constexpr std::size_t kSdtv3dMaxPlacedPrimitives = kSdtv3dMaxTriangles;
// Bytes a compressed buffer view may decode to.
inline constexpr std::size_t kSdtv3dMaxDecodedView = 256u * 1024 * 1024;
// Bytes all the compressed buffer views of one file may decode to.
inline constexpr std::size_t kSdtv3dMaxDecoded = 512u * 1024 * 1024;
// Index entries beyond which refinement stops splitting.
inline constexpr std::size_t kSdtv3dRefineIndexBudget = 4500000;

// `decodedBudget`: the bytes the file's compressed views may decode to in all;
// past it the parse fails with "too_big".
Sdtv3dModel sdtv3dParseGlb(const QByteArray &bytes, std::size_t decodedBudget = kSdtv3dMaxDecoded);

// Splits triangles whose longest edge exceeds 4 % of the bounds' diagonal.
Sdtv3dModel _refine(Sdtv3dModel model);

} // namespace orvane_sales_design_tv
