#pragma once
// Decoders of the EXT_meshopt_compression bitstreams: the attribute stream
// (version 0), the triangle and index-sequence streams (versions 0 and 1),
// and the octahedral and exponential filters. Each writes into a buffer the
// caller sized and fails with a coded Sdtv3dError ("meshopt_short",
// "meshopt_vertex_tail", ...); every read stays inside the source.

#include "orvane_sales_design_tv/glb/sdtv3d_model.h"

#include <cstddef>
#include <cstdint>

namespace orvane_sales_design_tv {

struct MeshoptSource {
    const std::uint8_t *data = nullptr;
    std::size_t size = 0;
};

// `count` elements of `size` bytes into `out` (count * size bytes).
void meshoptDecodeVertexBuffer(std::uint8_t *out, std::size_t count, std::size_t size, MeshoptSource source);
// `count` indices (a multiple of 3) of `indexSize` bytes (2 or 4) into `out`.
void meshoptDecodeIndexBuffer(std::uint8_t *out, std::size_t count, std::size_t indexSize, MeshoptSource source);
// `count` indices of `indexSize` bytes (2 or 4) into `out`.
void meshoptDecodeIndexSequence(std::uint8_t *out, std::size_t count, std::size_t indexSize, MeshoptSource source);
// In place over `count` elements `stride` bytes apart (8-bit parts for stride 4, else 16-bit).
// A stride that cannot hold its three parts fails with "meshopt_oct_stride".
void meshoptDecodeFilterOct(std::uint8_t *data, std::size_t count, std::size_t stride);
// Whether elements `stride` bytes apart hold the octahedral filter's three parts.
bool meshoptOctStrideFits(std::size_t stride);
// In place over count * stride / 4 little-endian words.
void meshoptDecodeFilterExp(std::uint8_t *data, std::size_t count, std::size_t stride);

// One lane of one attribute block: `length` (a multiple of 16) bytes into
// `buffer`; returns the new read position.
std::size_t _decodeBytes(const std::uint8_t *source, std::size_t position, std::size_t end, std::uint8_t *buffer,
                         std::size_t length);
// Elements per attribute block for elements of `size` bytes.
std::size_t _vertexBlockSize(std::size_t size);

} // namespace orvane_sales_design_tv
