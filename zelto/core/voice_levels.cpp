/*
 * Converts loudness to bar heights and back: decibels become levels, levels become a fixed number
 * of bars to send, and stored bars become as many levels as a box has room for. The functions keep
 * no state and share only the header's constants.
 */
#include "zelto/core/voice_levels.h"

#include <algorithm>
#include <cmath>

namespace zelto {

double levelFromDb(double db) {
    if (!std::isfinite(db)) return 0;
    // -50 dB and below give 0, -25 dB gives 0.5, and 0 dB and above give 1.
    return std::clamp((db + 50) / 50, 0.0, 1.0);
}

QList<int> waveformFromLevels(const std::vector<double> &levels) {
    const std::size_t n = levels.size();
    if (n == 0) return {};
    std::vector<double> peaks(kWaveformBars, 0.0);
    double highest = 0;
    for (int i = 0; i < kWaveformBars; ++i) {
        std::size_t from = std::min(n - 1, i * n / kWaveformBars);
        // Each slice holds at least one level. With 32 levels, bars 0 and 1 both read level 0;
        // with 128 levels, each bar covers two.
        std::size_t to = std::min(n, std::max(from + 1, (i + 1) * n / kWaveformBars));
        double peak = 0;
        for (std::size_t k = from; k < to; ++k) peak = std::max(peak, levels[k]);
        peaks[i] = peak;
        highest = std::max(highest, peak);
    }
    QList<int> out;
    out.reserve(kWaveformBars);
    for (double p : peaks) {
        // Silence would lead to a division by 0 below, so each bar gets the lowest height.
        if (highest <= 0) {
            out.append(4);
            continue;
        }
        // The square root lifts quiet parts: a peak at a quarter of the highest gives 50, not 25.
        out.append(std::clamp(static_cast<int>(std::round(100 * std::sqrt(p / highest))), 4, 100));
    }
    return out;
}

int waveformBarCount(double width) {
    // Converting an infinite width to int would be undefined; the substitute of 160 gives
    // floor(162 / 5) = 32 bars.
    if (!std::isfinite(width)) width = kUnboundedWaveWidth;
    return std::max(8, static_cast<int>(std::floor((width + 2) / 5)));
}

std::vector<double> resampleWave(const QList<int> &bars, int count) {
    if (count < 1) return {};
    if (bars.isEmpty()) return std::vector<double>(count, kNoBarsLevel);
    const qsizetype n = bars.size();
    std::vector<double> out(count);
    for (int i = 0; i < count; ++i) {
        // With 64 bars and a count of 32, level 1 reads bar 2; with a count of 128, levels 0 and 1
        // both read bar 0.
        const qsizetype at = std::clamp<qsizetype>(qsizetype(i) * n / count, 0, n - 1);
        out[i] = bars[at] / 100.0;
    }
    return out;
}

std::vector<double> liveWaveformLevels(const std::vector<double> &levels, int count) {
    if (count <= 0) return {};
    const std::size_t n = static_cast<std::size_t>(count);
    std::vector<double> out;
    out.reserve(n);
    if (levels.size() >= n) {
        out.assign(levels.end() - static_cast<std::ptrdiff_t>(n), levels.end());
    } else {
        out.assign(n - levels.size(), kLiveMinLevel);
        out.insert(out.end(), levels.begin(), levels.end());
    }
    return out;
}

QString fmtVoice(framework::Duration d) {
    // Milliseconds are cut off, so 7999 reads 0:07; a negative duration reads 0:00.
    const qint64 seconds = std::max<qint64>(0, d.count() / 1000);
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

} // namespace zelto
