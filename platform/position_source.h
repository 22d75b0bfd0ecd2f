#pragma once
// The device's position: a stream of fixes, one fix within a time limit and
// the last known fix, over Qt Positioning (geoclue2 on Linux, the system's
// location service on Windows). For development the environment variable
// ZELTO_NMEA_LOG names an NMEA log that the NMEA plugin replays instead; its
// fixes are stamped with the time they are replayed at. Tests install a
// scripted source (testing/fake_position_source.h).

#include "framework/clock.h"

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace platform {

// One position fix as the facility delivers it.
struct PositionFix {
    double lat = 0;       // degrees
    double lng = 0;       // degrees
    QDateTime timestamp;  // when the fix was taken
    double accuracy = 0;  // horizontal accuracy in metres; 0 or less when unknown
    std::optional<double> heading;  // degrees, when the facility gives one
    std::optional<double> speed;    // metres per second, when the facility gives one
    bool operator==(const PositionFix &) const = default;
};

enum class PositionAccuracy { Best, High, Medium };

struct PositionStreamSettings {
    PositionAccuracy accuracy = PositionAccuracy::High;
    double distanceFilterM = 0;  // fixes closer than this to the last one are not delivered
};

// A running subscription; destroying it cancels the stream.
class PositionStream {
public:
    virtual ~PositionStream() = default;
};

class PositionSource {
public:
    using OnFix = std::function<void(const PositionFix &)>;
    using OnError = std::function<void(const QString &message)>;

    virtual ~PositionSource() = default;

    // The source in force: the system's unless a test installed another.
    static PositionSource &I();
    // Installs `source` process-wide; nullptr restores the system's. The
    // caller keeps ownership and uninstalls before destroying it.
    static void install(PositionSource *source);

    // Starts a stream: every fix goes to `onFix`; an error goes to `onError`,
    // after which the stream delivers nothing more. The callbacks never run
    // after the returned handle is destroyed.
    virtual std::unique_ptr<PositionStream> listen(const PositionStreamSettings &settings, OnFix onFix,
                                                   OnError onError) = 0;
    // One fix within `timeLimit`; none when the facility failed or the time ran out.
    virtual QCoro::Task<std::optional<PositionFix>> current(PositionAccuracy accuracy, framework::Duration timeLimit) = 0;
    // The last fix the facility knows, or none.
    virtual std::optional<PositionFix> lastKnown() = 0;
    // True when the system allows only approximate positions for this program.
    virtual bool reducedAccuracy() = 0;
};

// The great-circle distance in metres between two points (degrees).
double distanceMeters(double lat1, double lng1, double lat2, double lng2);

// The replayed NMEA log of development runs, or empty.
QString nmeaReplayLog();

} // namespace platform
