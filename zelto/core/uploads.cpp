/*
 * Turns the server's offset into a number and ends an upload when that number stops growing.
 */
#include "zelto/core/uploads.h"

#include <cmath>
#include <limits>

namespace zelto {

qint64 readOffset(const Json &value, qint64 fallback) {
    if (value.is_number_integer()) return value.get<qint64>();
    if (value.is_number_unsigned()) return static_cast<qint64>(std::min<std::uint64_t>(value.get<std::uint64_t>(), std::numeric_limits<qint64>::max()));
    if (value.is_number_float()) {
        const double d = value.get<double>();
        // The bound of 9e18 lies just under the qint64 limit of about 9.22e18, beyond which the
        // cast would be undefined.
        if (!std::isfinite(d) || std::fabs(d) > 9e18) return fallback;
        return static_cast<qint64>(std::trunc(d));
    }
    if (value.is_string()) {
        bool ok = false;
        const qint64 v = QString::fromStdString(value.get<std::string>()).trimmed().toLongLong(&ok);
        return ok ? v : fallback;
    }
    return fallback;
}

void ChunkProgressGuard::after(qint64 offset) {
    if (offset > furthest_) {
        furthest_ = offset;
        stalled_ = 0;
        return;
    }
    // With a start of 100, the third round in a row that ends at 100 or below throws; a round that
    // ends at 101 sets the count back to 0.
    if (++stalled_ >= kMaxStalledRounds)
        throw UploadStalled("the server does not advance the upload (offset " + std::to_string(offset) + ")");
}

} // namespace zelto
