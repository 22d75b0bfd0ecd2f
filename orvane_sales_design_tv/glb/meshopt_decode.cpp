/*
 * Expands compressed vertex and index streams into plain arrays and undoes two value filters in
 * place. A vertex stream goes block by block: _decodeBytes unpacks one lane for each byte of the
 * element, then sumBlock adds up the deltas and interleaves the lanes. The last element of a block
 * is the start of the next, so blocks must be decoded in order. The index decoders instead keep
 * short histories of edges, vertices or baselines that later codes refer to. A stream that fails a
 * check throws an Sdtv3dError, possibly after part of the output has been written.
 */
#include "orvane_sales_design_tv/glb/meshopt_decode.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
#include <emmintrin.h>
// Selects which of the two sumBlock bodies is built; both must give the same bytes for the same
// deltas.
#define SDTV_MESHOPT_SSE2 1
#endif

namespace orvane_sales_design_tv {

namespace {

constexpr std::size_t kByteGroupSize = 16;
// The most one group can read: sixteen 4-bit values take 8 bytes and, if all are escapes, 16 more.
// One check per group thus covers every mode. It also applies to groups that read nothing, which a
// complete stream passes because at least 32 tail bytes follow its last group.
constexpr std::size_t kByteGroupDecodeLimit = 24;
constexpr std::size_t kVertexBlockSizeBytes = 8192;
constexpr std::size_t kVertexBlockMaxSize = 256;
constexpr std::size_t kVertexTailMinSize = 32;

[[noreturn]] void fail(const char *code) { throw Sdtv3dError(code); }

// The values one group byte holds, highest bits first, and whether any is an escape.
struct ByteValues {
    std::uint8_t values[4];
    bool escapes;
};

// Splits every possible byte ahead of time. With 2 bits, 0x1B is 00 01 10 11 and gives 0, 1, 2, 3
// with escapes set, as 3 is the all-ones mask; with 4 bits, 0x2F gives 2 and 15, and the last two
// entries of values stay zero.
template <unsigned Bits>
constexpr std::array<ByteValues, 256> byteValueTable() {
    std::array<ByteValues, 256> t{};
    constexpr unsigned perByte = 8 / Bits, mask = (1u << Bits) - 1;
    for (unsigned b = 0; b < 256; ++b) {
        t[b].escapes = false;
        for (unsigned v = 0; v < perByte; ++v) {
            const auto value = static_cast<std::uint8_t>((b >> (8 - Bits * (v + 1))) & mask);
            t[b].values[v] = value;
            t[b].escapes = t[b].escapes || value == mask;
        }
    }
    return t;
}

constexpr std::array<ByteValues, 256> kTwoBitValues = byteValueTable<2>();
constexpr std::array<ByteValues, 256> kFourBitValues = byteValueTable<4>();

// The low bit is the sign: 0, 1, 2, 3 become 0, -1, 1, -2, held modulo 2^32 so that adding the
// result to an index wraps like a signed step.
inline std::uint32_t unzigzag32(std::uint32_t v) { return (v >> 1) ^ (0u - (v & 1)); }

// A base-128 integer of up to five bytes; the caller has checked that five bytes can be read.
inline std::uint32_t readVarint(const std::uint8_t *data, std::size_t &pos) {
    std::uint8_t lead = data[pos++];
    if (lead < 128) return lead;
    std::uint32_t result = lead & 127;
    unsigned shift = 7;
    // Stops after the fifth byte even if its high bit is set, which the callers' length checks
    // rely on. The bytes 0x85 0x01 give 5 + (1 << 7) = 133.
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t group = data[pos++];
        result |= std::uint32_t(group & 127) << shift;
        shift += 7;
        if (group < 128) break;
    }
    return result;
}

// Stores the low byte first whatever the machine's byte order. A width of 2 keeps the low 16 bits
// and any other width writes 4 bytes, so the decoders check indexSize beforehand.
inline void writeIndex(std::uint8_t *out, std::size_t i, std::size_t indexSize, std::uint32_t v) {
    if (indexSize == 2) {
        out[i * 2] = std::uint8_t(v);
        out[i * 2 + 1] = std::uint8_t(v >> 8);
    } else {
        out[i * 4] = std::uint8_t(v);
        out[i * 4 + 1] = std::uint8_t(v >> 8);
        out[i * 4 + 2] = std::uint8_t(v >> 16);
        out[i * 4 + 3] = std::uint8_t(v >> 24);
    }
}

} // namespace

// Size 12 gives 682, rounded down to 672 and capped at 256; size 100 gives 81, then 80. The
// rounding to whole groups keeps a padded block within kVertexBlockSizeBytes. The size must not be
// zero, and for sizes up to 256 the result is at least 32.
std::size_t _vertexBlockSize(std::size_t size) {
    std::size_t result = kVertexBlockSizeBytes / size;
    result &= ~(kByteGroupSize - 1);
    return std::min(result, kVertexBlockMaxSize);
}

// Reads a header of 2-bit modes, then the data of each 16-byte group in turn: zeros, 2-bit values,
// 4-bit values or raw bytes. The position must not lie past end, because the remaining length is
// an unsigned difference.
std::size_t _decodeBytes(const std::uint8_t *source, std::size_t position, std::size_t end, std::uint8_t *buffer,
                         std::size_t length) {
    // Four groups share a header byte, rounded up: length 256 is 16 groups and 4 bytes, length 16
    // is one group and 1 byte.
    const std::size_t headerSize = (length / kByteGroupSize + 3) / 4;
    if (end - position < headerSize) fail("meshopt_short");
    const std::uint8_t *header = source + position;
    std::size_t pos = position + headerSize;
    for (std::size_t i = 0; i < length; i += kByteGroupSize) {
        if (end - pos < kByteGroupDecodeLimit) fail("meshopt_short");
        const std::size_t g = i / kByteGroupSize;
        // The lowest two bits belong to the first group: header byte 0x24 gives modes 0, 1, 2, 0.
        const int mode = (header[g / 4] >> ((g % 4) * 2)) & 3;
        std::uint8_t *group = buffer + i;
        switch (mode) {
        case 0:
            std::memset(group, 0, kByteGroupSize);
            break;
        case 1: {
            // Four values a byte; a byte without an escape (3) is one table look-up.
            const std::uint8_t *bits = source + pos;
            // Escape bytes follow the four packed bytes in value order. The pointer moves only
            // when a 3 is replaced, so it ends at the next group's data, 4 to 20 bytes on.
            const std::uint8_t *escape = source + pos + 4;
            for (std::size_t b = 0; b < 4; ++b) {
                const ByteValues &e = kTwoBitValues[bits[b]];
                std::memcpy(group + b * 4, e.values, 4);
                if (e.escapes) {
                    for (unsigned v = 0; v < 4; ++v)
                        if (group[b * 4 + v] == 3) group[b * 4 + v] = *escape++;
                }
            }
            pos = static_cast<std::size_t>(escape - source);
            break;
        }
        case 2: {
            const std::uint8_t *bits = source + pos;
            // Here 15 is the escape, so a real 15 must also come as a full byte after the 8 packed
            // ones.
            const std::uint8_t *escape = source + pos + 8;
            for (std::size_t b = 0; b < 8; ++b) {
                const ByteValues &e = kFourBitValues[bits[b]];
                std::memcpy(group + b * 2, e.values, 2);
                if (e.escapes) {
                    for (unsigned v = 0; v < 2; ++v)
                        if (group[b * 2 + v] == 15) group[b * 2 + v] = *escape++;
                }
            }
            pos = static_cast<std::size_t>(escape - source);
            break;
        }
        default:
            std::memcpy(group, source + pos, kByteGroupSize);
            pos += kByteGroupSize;
            break;
        }
    }
    return pos;
}

namespace {

#if defined(SDTV_MESHOPT_SSE2)

// Sixteen zigzag deltas a byte turned into signed deltas.
inline __m128i unzigzagBytes(__m128i x) {
    // SSE2 has no byte-wise shift; the 16-bit shift drags a bit of the upper byte into the lower
    // one, and the 0x7F mask clears it.
    const __m128i half = _mm_and_si128(_mm_srli_epi16(x, 1), _mm_set1_epi8(0x7F));
    const __m128i sign = _mm_sub_epi8(_mm_setzero_si128(), _mm_and_si128(x, _mm_set1_epi8(1)));
    return _mm_xor_si128(half, sign);
}

// Four vertices' words of four lanes: running byte sums from `last` (its top
// word), which becomes the last of the four.
inline __m128i runningWords(__m128i r, __m128i &last) {
    // Two shifted additions make prefix sums: words d0, d1, d2, d3 become d0, d0+d1, d1+d2, d2+d3,
    // and then the full sums. The additions are per byte, so each lane wraps modulo 256 without
    // carrying into its neighbour.
    r = _mm_add_epi8(r, _mm_slli_si128(r, 4));
    r = _mm_add_epi8(r, _mm_slli_si128(r, 8));
    r = _mm_add_epi8(r, _mm_shuffle_epi32(last, 0xFF));
    last = r;
    return r;
}

// Writes the lowest word, then shifts the next one down. A count below four leaves out the padding
// elements, so nothing is written past the last real one.
inline void storeWords(std::uint8_t *dst, std::size_t stride, std::size_t count, __m128i r) {
    for (std::size_t v = 0; v < count; ++v) {
        const auto word = static_cast<std::uint32_t>(_mm_cvtsi128_si32(r));
        std::memcpy(dst + v * stride, &word, 4);
        r = _mm_srli_si128(r, 4);
    }
}

// The deltas of one block (lane k's `aligned` bytes at lanes + k * aligned)
// summed from `previous` into `n` elements of `size` bytes at `dst`; four
// lanes and sixteen elements at a time.
void sumBlock(const std::uint8_t *lanes, std::size_t aligned, std::size_t n, std::size_t size,
              const std::uint8_t *previous, std::uint8_t *dst) {
    for (std::size_t k = 0; k < size; k += 4) {
        std::uint32_t start;
        std::memcpy(&start, previous + k, 4);
        // Copied to all four words because runningWords takes its start from the top one.
        __m128i last = _mm_shuffle_epi32(_mm_cvtsi32_si128(static_cast<int>(start)), 0);
        const std::uint8_t *l0 = lanes + k * aligned;
        for (std::size_t j = 0; j < n; j += 16) {
            const __m128i a0 = unzigzagBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(l0 + j)));
            const __m128i a1 = unzigzagBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(l0 + aligned + j)));
            const __m128i a2 = unzigzagBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(l0 + 2 * aligned + j)));
            const __m128i a3 = unzigzagBytes(_mm_loadu_si128(reinterpret_cast<const __m128i *>(l0 + 3 * aligned + j)));
            // Lanes side by side: one 4-byte word per element.
            const __m128i t0 = _mm_unpacklo_epi8(a0, a1), t1 = _mm_unpackhi_epi8(a0, a1);
            const __m128i t2 = _mm_unpacklo_epi8(a2, a3), t3 = _mm_unpackhi_epi8(a2, a3);
            // The words come out in element order: w[0] holds elements 0 to 3, w[3] holds 12 to
            // 15.
            const __m128i w[4] = {_mm_unpacklo_epi16(t0, t2), _mm_unpackhi_epi16(t0, t2), _mm_unpacklo_epi16(t1, t3),
                                  _mm_unpackhi_epi16(t1, t3)};
            // With n = 5 the first word group stores four elements, the second stores one, and the
            // loop ends.
            for (std::size_t q = 0; q < 4 && j + 4 * q < n; ++q)
                storeWords(dst + (j + 4 * q) * size + k, size, std::min<std::size_t>(4, n - j - 4 * q),
                           runningWords(w[q], last));
        }
    }
}

#else

// Adding only the low seven bits keeps carries inside each byte, and the top bits are put back by
// exclusive or: for 0xFF + 0x01, 0x7F + 0x01 is 0x80, and flipping the top bit gives 0x00.
constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7FULL, kHigh = 0x8080808080808080ULL, kOnes = 0x0101010101010101ULL;

// Eight byte-wise additions modulo 256 in one word.
inline std::uint64_t add8(std::uint64_t a, std::uint64_t b) { return ((a & kLow7) + (b & kLow7)) ^ ((a ^ b) & kHigh); }

// The eight zigzag deltas in `x` (lowest byte first) turned into running sums from `start`.
inline std::uint64_t laneSums(std::uint64_t x, std::uint8_t start) {
    // Multiplying the sign bits by 0xFF fills each odd byte with ones, which inverts its halved
    // value.
    const std::uint64_t d = ((x >> 1) & kLow7) ^ ((x & kOnes) * 0xFF);
    // Shifts of 1, 2 and 4 bytes double the reach each time, so byte i ends as the sum of deltas 0
    // to i.
    std::uint64_t s = add8(d, d << 8);
    s = add8(s, s << 16);
    s = add8(s, s << 32);
    return add8(s, start * kOnes);
}

// The same sums eight bytes at a time (each lane is padded to 16).
void sumBlock(const std::uint8_t *lanes, std::size_t aligned, std::size_t n, std::size_t size,
              const std::uint8_t *previous, std::uint8_t *dst) {
    for (std::size_t k = 0; k < size; ++k) {
        const std::uint8_t *lane = lanes + k * aligned;
        std::uint8_t p = previous[k];
        for (std::size_t j = 0; j < n; j += 8) {
            std::uint64_t x;
            std::memcpy(&x, lane + j, 8);
            const std::uint64_t sums = laneSums(x, p);
            const std::size_t m = std::min<std::size_t>(8, n - j);
            for (std::size_t i = 0; i < m; ++i) dst[(j + i) * size + k] = static_cast<std::uint8_t>(sums >> (8 * i));
            // Carries on from the last real element; after a full word that is byte 7.
            p = static_cast<std::uint8_t>(sums >> (8 * (m - 1)));
        }
    }
}

#endif

} // namespace

// Checks the header, then decodes each block lane by lane into a buffer and sums it into out. A
// count of zero still needs a header and a full tail.
void meshoptDecodeVertexBuffer(std::uint8_t *out, std::size_t count, std::size_t size, MeshoptSource source) {
    if (size < 1 || size > 256 || size % 4 != 0) fail("meshopt_vertex_size");
    if (source.size < size + 1) fail("meshopt_short");
    const std::uint8_t header = source.data[0];
    if ((header & 0xF0) != 0xA0) fail("meshopt_vertex_header");
    if ((header & 0x0F) != 0) fail("meshopt_vertex_version");

    std::uint8_t previous[256];
    // The stream's last bytes hold the element that the first deltas are added to.
    std::memcpy(previous, source.data + source.size - size, size);
    // Every lane of a block, one after another: size * aligned <= the block's bytes.
    alignas(16) std::uint8_t lanes[kVertexBlockSizeBytes];

    const std::size_t blockSize = _vertexBlockSize(size);
    std::size_t pos = 1;
    for (std::size_t first = 0; first < count; first += blockSize) {
        const std::size_t n = std::min(blockSize, count - first);
        // Lanes are coded in whole groups, so a last block of 10 elements still has 16 bytes per
        // lane. Full blocks are already multiples of 16.
        const std::size_t aligned = (n + kByteGroupSize - 1) & ~(kByteGroupSize - 1);
        for (std::size_t k = 0; k < size; ++k) pos = _decodeBytes(source.data, pos, source.size, lanes + k * aligned, aligned);
        std::uint8_t *dst = out + first * size;
        sumBlock(lanes, aligned, n, size, previous, dst);
        // Read back from the output, so it must follow sumBlock; n is at least 1 here.
        std::memcpy(previous, dst + (n - 1) * size, size);
    }
    // What remains must be exactly the tail: 32 bytes for size 12, or size bytes once that exceeds
    // 32. Unread data therefore fails as well.
    if (source.size - pos != std::max(size, kVertexTailMinSize)) fail("meshopt_vertex_tail");
}

// The stream is a header, one code byte per triangle, extra data, and a 16-byte table. Each code
// names a recent edge plus a third vertex, or three vertices, and both histories must be updated
// exactly as coded or later references shift.
void meshoptDecodeIndexBuffer(std::uint8_t *out, std::size_t count, std::size_t indexSize, MeshoptSource source) {
    if (count % 3 != 0 || (indexSize != 2 && indexSize != 4)) fail("meshopt_index_size");
    if (source.size < 1 + count / 3 + 16) fail("meshopt_short");
    const std::uint8_t header = source.data[0];
    if ((header & 0xF0) != 0xE0) fail("meshopt_index_header");
    const int version = header & 0x0F;
    if (version > 1) fail("meshopt_index_version");

    std::uint32_t edges[16][2];
    std::uint32_t verts[16];
    // References to slots not yet filled thus give 0xFFFFFFFF, not an indeterminate value.
    std::memset(edges, 0xFF, sizeof edges);
    std::memset(verts, 0xFF, sizeof verts);
    unsigned edgeOffset = 0, vertOffset = 0;
    std::uint32_t next = 0, last = 0;
    // In version 1 the codes 13 and 14 mean one below and one above the last explicit index; in
    // version 0 they still point into the vertex history.
    const int limit = version >= 1 ? 13 : 15;

    const std::uint8_t *data = source.data;
    std::size_t code = 1;
    std::size_t pos = 1 + count / 3;
    // The table doubles as reading margin: a triangle takes at most one extra byte and three
    // 5-byte integers, 16 in all, so one check per triangle is enough.
    const std::size_t safeEnd = source.size - 16;
    const std::uint8_t *aux = data + safeEnd;

    auto pushEdge = [&](std::uint32_t a, std::uint32_t b) {
        edges[edgeOffset][0] = a;
        edges[edgeOffset][1] = b;
        edgeOffset = (edgeOffset + 1) & 15;
    };
    // Without advance the slot is written but stays free, so a vertex already in the history does
    // not take a second place.
    auto pushVert = [&](std::uint32_t v, bool advance = true) {
        verts[vertOffset] = v;
        vertOffset = (vertOffset + (advance ? 1 : 0)) & 15;
    };
    auto readIndex = [&]() {
        last += unzigzag32(readVarint(data, pos));
        return last;
    };

    for (std::size_t i = 0; i < count; i += 3) {
        if (pos > safeEnd) fail("meshopt_short");
        const std::uint8_t tri = data[code++];
        std::uint32_t a, b, c;
        if (tri < 0xF0) {
            const unsigned fe = tri >> 4;
            // An fe of 0 is the newest edge; unsigned wrap-around and the mask keep the slot
            // within 0 to 15.
            a = edges[(edgeOffset - 1 - fe) & 15][0];
            b = edges[(edgeOffset - 1 - fe) & 15][1];
            const int fec = tri & 15;
            if (fec < limit) {
                const bool fresh = fec == 0;
                c = fresh ? next : verts[(vertOffset - 1 - unsigned(fec)) & 15];
                if (fresh) ++next;
                pushVert(c, fresh);
            } else {
                if (fec == 15) {
                    c = readIndex();
                } else {
                    last += fec == 13 ? std::uint32_t(-1) : 1u;
                    c = last;
                }
                pushVert(c);
            }
            // Edges are stored reversed, since a neighbour with the same winding runs along them
            // the other way. The edge a-b came from the history and is not pushed again.
            pushEdge(c, b);
            pushEdge(a, c);
        } else if (tri < 0xFE) {
            // Codes 0xF0 to 0xFD pick table entries 0 to 13. A zero nibble means a new vertex,
            // otherwise it counts back from the newest: with next = 7, entry 0x00 gives 7, 8, 9,
            // while 0x10 gives 7, the newest vertex, 8. Lookups come before the pushes, which
            // would move the offset.
            const std::uint8_t codeaux = aux[tri & 15];
            const unsigned feb = codeaux >> 4, fec = codeaux & 15;
            a = next++;
            b = feb == 0 ? next : verts[(vertOffset - feb) & 15];
            if (feb == 0) ++next;
            c = fec == 0 ? next : verts[(vertOffset - fec) & 15];
            if (fec == 0) ++next;
            pushVert(a);
            pushVert(b, feb == 0);
            pushVert(c, fec == 0);
            pushEdge(b, a);
            pushEdge(c, b);
            pushEdge(a, c);
        } else {
            const std::uint8_t codeaux = data[pos++];
            const unsigned fea = tri == 0xFE ? 0 : 15;
            const unsigned feb = codeaux >> 4, fec = codeaux & 15;
            // An all-zero byte restarts the numbering of new vertices, before any of them is
            // taken.
            if (codeaux == 0) next = 0;
            a = fea == 0 ? next++ : 0;
            b = feb == 0 ? next++ : verts[(vertOffset - feb) & 15];
            c = fec == 0 ? next++ : verts[(vertOffset - fec) & 15];
            // Explicit indices are read in the order a, b, c, as each is a delta from the one
            // before; they replace the placeholder or history value taken above.
            if (fea == 15) a = readIndex();
            if (feb == 15) b = readIndex();
            if (fec == 15) c = readIndex();
            pushVert(a);
            pushVert(b, feb == 0 || feb == 15);
            pushVert(c, fec == 0 || fec == 15);
            pushEdge(b, a);
            pushEdge(c, b);
            pushEdge(a, c);
        }
        writeIndex(out, i, indexSize, a);
        writeIndex(out, i + 1, indexSize, b);
        writeIndex(out, i + 2, indexSize, c);
    }
    // Extra data must end exactly where the table starts.
    if (pos != safeEnd) fail("meshopt_index_tail");
}

// Each integer carries a baseline choice in its low bit and a zigzag delta above it: 9 selects
// baseline 1 and adds 2. Two baselines let the sequence alternate between distant ranges with
// small deltas.
void meshoptDecodeIndexSequence(std::uint8_t *out, std::size_t count, std::size_t indexSize, MeshoptSource source) {
    if (indexSize != 2 && indexSize != 4) fail("meshopt_index_size");
    if (source.size < count + 5) fail("meshopt_short");
    const std::uint8_t header = source.data[0];
    if ((header & 0xF0) != 0xD0) fail("meshopt_seq_header");
    if ((header & 0x0F) > 1) fail("meshopt_seq_version");

    const std::size_t safeEnd = source.size - 4;
    std::uint32_t baseline[2] = {0, 0};
    std::size_t pos = 1;
    for (std::size_t i = 0; i < count; ++i) {
        // Being below safeEnd leaves at least five readable bytes, the longest integer readVarint
        // takes.
        if (pos >= safeEnd) fail("meshopt_short");
        const std::uint32_t v = readVarint(source.data, pos);
        const unsigned b = v & 1;
        const std::uint32_t index = baseline[b] + unzigzag32(v >> 1);
        baseline[b] = index;
        writeIndex(out, i, indexSize, index);
    }
    if (pos != safeEnd) fail("meshopt_seq_tail");
}

bool meshoptOctStrideFits(std::size_t stride) { return stride == 4 || stride >= 6; }

// Unfolds an octahedral vector and scales it to full length. For bytes 127, 127, 127, z becomes
// -127 and the fold takes x and y to 0, giving 0, 0, -127. Bytes after the third part are left
// alone.
void meshoptDecodeFilterOct(std::uint8_t *data, std::size_t count, std::size_t stride) {
    if (!meshoptOctStrideFits(stride)) fail("meshopt_oct_stride");
    const bool bytes = stride == 4;
    const double limit = bytes ? 127.0 : 32767.0;
    auto read = [&](const std::uint8_t *e, int j) -> double {
        if (bytes) return double(static_cast<std::int8_t>(e[j]));
        return double(static_cast<std::int16_t>(std::uint16_t(e[2 * j] | (e[2 * j + 1] << 8))));
    };
    auto write = [&](std::uint8_t *e, int j, double v) {
        // The cast cuts towards zero, so adding or subtracting a half first rounds to nearest,
        // with halves going away from zero.
        const auto q = static_cast<std::int64_t>(v >= 0 ? v + 0.5 : v - 0.5);
        if (bytes) {
            e[j] = std::uint8_t(q);
        } else {
            e[2 * j] = std::uint8_t(q);
            e[2 * j + 1] = std::uint8_t(q >> 8);
        }
    };
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t *e = data + i * stride;
        double x = read(e, 0), y = read(e, 1), z = read(e, 2);
        z = z - std::fabs(x) - std::fabs(y);
        const double t = z < 0 ? z : 0;
        x = x >= 0 ? x + t : x - t;
        y = y >= 0 ? y + t : y - t;
        const double l = std::sqrt(x * x + y * y + z * z);
        // A zero vector stays zero instead of dividing by its length.
        const double s = l > 0 ? limit / l : 0;
        write(e, 0, x * s);
        write(e, 1, y * s);
        write(e, 2, z * s);
    }
}

// Each word holds a signed 24-bit mantissa below a signed 8-bit exponent of two and is replaced by
// the bits of a float: 0xFF000003 is 3 * 2^-1 = 1.5, stored as 0x3FC00000.
void meshoptDecodeFilterExp(std::uint8_t *data, std::size_t count, std::size_t stride) {
    const std::size_t words = count * stride / 4;
    for (std::size_t i = 0; i < words; ++i) {
        std::uint8_t *w = data + i * 4;
        const std::uint32_t v = std::uint32_t(w[0]) | std::uint32_t(w[1]) << 8 | std::uint32_t(w[2]) << 16 |
                                std::uint32_t(w[3]) << 24;
        // Shifting up and back down copies the mantissa's sign bit into the top byte.
        const std::int32_t m = static_cast<std::int32_t>(v << 8) >> 8;
        const std::int32_t e = static_cast<std::int32_t>(v) >> 24;
        const float f = static_cast<float>(std::ldexp(double(m), e));
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        w[0] = std::uint8_t(bits);
        w[1] = std::uint8_t(bits >> 8);
        w[2] = std::uint8_t(bits >> 16);
        w[3] = std::uint8_t(bits >> 24);
    }
}

} // namespace orvane_sales_design_tv
