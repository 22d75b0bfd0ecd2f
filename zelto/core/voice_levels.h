#pragma once
// Input levels and waveforms of voice notes: a dBFS reading as a level 0..1,
// the recorded levels reduced to the 64 bars sent with a note, the bars a
// box of a given width holds, and the m:ss time text.

#include "framework/clock.h"

#include <QList>
#include <QString>

#include <vector>

namespace zelto {

inline constexpr int kWaveformBars = 64;
inline constexpr double kUnboundedWaveWidth = 160;  // px, when a box has no width of its own
inline constexpr double kLiveMinLevel = 0.04;
inline constexpr double kNoBarsLevel = 0.18;

// (db + 50) / 50 clamped to 0..1; NaN and infinities give 0.
double levelFromDb(double db);

// 64 slice peaks scaled to 4..100 (the square root of each peak over the
// highest); an empty list for no levels, 64 fours when every peak is 0.
QList<int> waveformFromLevels(const std::vector<double> &levels);

// Bars 3 px wide at a 5 px pitch: max(8, floor((width + 2) / 5)).
int waveformBarCount(double width);

// Bars 0..100 resampled to `count` levels 0..1: level i is the stored bar at
// floor(i × n / count), over 100; no bars give `count` of 0.18, a count
// below 1 gives none.
std::vector<double> resampleWave(const QList<int> &bars, int count);

// The last `count` levels, with 0.04 bars in front when there are fewer.
std::vector<double> liveWaveformLevels(const std::vector<double> &levels, int count);

// Whole minutes, ":", seconds within the minute on two digits (0:07, 61:00).
QString fmtVoice(framework::Duration d);

} // namespace zelto
