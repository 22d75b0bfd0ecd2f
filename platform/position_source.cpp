/*
 * Delivers device positions through Qt's positioning sources, or from an NMEA log when the
 * environment names one. Each stream, single request and last-known query makes its own source and
 * gives it up through dispose, so they share no source. Valid readings become PositionFix values
 * in toFix. A stream then thins them by distance before calling its listener, while a single
 * request ends at the first reading or error. An installed PositionSource replaces the whole
 * facility.
 */
#include "platform/position_source.h"
#include "platform/position_request.h"

#include <QGeoCoordinate>
#include <QGeoPositionInfo>
#include <QGeoPositionInfoSource>
#include <QNmeaPositionInfoSource>
#include <QPointer>
#include <QVariantMap>

#include <cmath>

namespace platform {

namespace {

PositionSource *installedSource = nullptr;

// The replayed log gives no accuracy of its own: its HDOP times this range error.
constexpr double kReplayRangeErrorM = 5.0;

// The result may be null when Qt has no matching plugin or no default source, so callers check it
// before use.
std::unique_ptr<QGeoPositionInfoSource> makeSource() {
    std::unique_ptr<QGeoPositionInfoSource> source;
    if (const QString log = nmeaReplayLog(); !log.isEmpty()) {
        source.reset(QGeoPositionInfoSource::createSource(QStringLiteral("nmea"),
                                                          QVariantMap{{QStringLiteral("nmea.source"), log}}, nullptr));
        // Only the NMEA source has this setting; the cast gives null for a missing source or one
        // of another type.
        if (auto *nmea = qobject_cast<QNmeaPositionInfoSource *>(source.get()))
            nmea->setUserEquivalentRangeError(kReplayRangeErrorM);
    } else {
        source.reset(QGeoPositionInfoSource::createDefaultSource(nullptr));
    }
    return source;
}

// Medium accuracy prefers methods without satellites; every other level allows all of them.
QGeoPositionInfoSource::PositioningMethods methodsFor(PositionAccuracy accuracy) {
    return accuracy == PositionAccuracy::Medium ? QGeoPositionInfoSource::NonSatellitePositioningMethods
                                                : QGeoPositionInfoSource::AllPositioningMethods;
}

PositionFix toFix(const QGeoPositionInfo &info, bool replayed) {
    PositionFix fix;
    fix.lat = info.coordinate().latitude();
    fix.lng = info.coordinate().longitude();
    // A replayed log carries the times of its recording, so the application clock stamps those
    // fixes as current.
    fix.timestamp = replayed ? framework::Clock::I().wallNow() : info.timestamp().toLocalTime();
    // Accuracy, heading and speed are set only when the source reports them, leaving the field's
    // default to mean not reported.
    if (info.hasAttribute(QGeoPositionInfo::HorizontalAccuracy))
        fix.accuracy = info.attribute(QGeoPositionInfo::HorizontalAccuracy);
    if (info.hasAttribute(QGeoPositionInfo::Direction)) fix.heading = info.attribute(QGeoPositionInfo::Direction);
    if (info.hasAttribute(QGeoPositionInfo::GroundSpeed)) fix.speed = info.attribute(QGeoPositionInfo::GroundSpeed);
    return fix;
}

QString errorText(QGeoPositionInfoSource::Error error) {
    switch (error) {
    case QGeoPositionInfoSource::AccessError: return QStringLiteral("location access refused");
    case QGeoPositionInfoSource::ClosedError: return QStringLiteral("location service closed");
    case QGeoPositionInfoSource::UpdateTimeoutError: return QStringLiteral("no position in time");
    default: return QStringLiteral("location service failed");
    }
}

// A Qt source deleted on a later turn: the stream may be cancelled from
// inside one of the source's own signals.
void dispose(std::unique_ptr<QGeoPositionInfoSource> &source) {
    if (!source) return;
    // Disconnected first, so that stopping cannot reach a listener any more. release() leaves the
    // caller's pointer null, which makes a second call do nothing, and the event loop then deletes
    // the source.
    source->disconnect();
    source->stopUpdates();
    source.release()->deleteLater();
}

// One running subscription: constructing it starts the updates and destroying it ends them. The
// listener may destroy it from inside either callback.
class QtStream final : public PositionStream {
public:
    QtStream(const PositionStreamSettings &settings, PositionSource::OnFix onFix, PositionSource::OnError onError)
        : source_(makeSource()), context_(new QObject) {
        const bool replayed = !nmeaReplayLog().isEmpty();
        if (!source_) {
            // Queued so that the caller already holds the stream when the error arrives. If the
            // stream is destroyed first, the context object goes with it and the call is dropped.
            QMetaObject::invokeMethod(context_.get(), [onError] { onError(QStringLiteral("no position source")); },
                                      Qt::QueuedConnection);
            return;
        }
        source_->setPreferredPositioningMethods(methodsFor(settings.accuracy));
        const double filter = settings.distanceFilterM;
        // The context object is the receiver, so the connection ends with the stream whose members
        // the lambda uses.
        QObject::connect(source_.get(), &QGeoPositionInfoSource::positionUpdated, context_.get(),
                         [this, filter, replayed, onFix](const QGeoPositionInfo &info) {
                             if (!info.isValid()) return;
                             const PositionFix fix = toFix(info, replayed);
                             // Measured from the last fix delivered, not the last one received, so
                             // slow movement adds up. With a 10 m filter and readings at 0, 6 and
                             // 12 m along a line, the first and third are delivered. A filter of 0
                             // or less lets every valid reading through.
                             if (last_ && filter > 0 && distanceMeters(last_->lat, last_->lng, fix.lat, fix.lng) < filter)
                                 return;
                             // Stored before the callback, because onFix may destroy this stream;
                             // no member is touched after it.
                             last_ = fix;
                             onFix(fix);
                         });
        QObject::connect(source_.get(), &QGeoPositionInfoSource::errorOccurred, context_.get(),
                         [this, onError](QGeoPositionInfoSource::Error error) {
                             // Only the first error is passed on. Fixes that arrive later are
                             // still delivered, since the source keeps running.
                             if (error == QGeoPositionInfoSource::NoError || failed_) return;
                             // Set before the callback for the same reason as last_ above.
                             failed_ = true;
                             onError(errorText(error));
                         });
        // Started after both connections are made, so an immediate fix or error is not lost.
        source_->startUpdates();
    }
    ~QtStream() override { dispose(source_); }

private:
    std::unique_ptr<QGeoPositionInfoSource> source_;
    std::unique_ptr<QObject> context_;
    std::optional<PositionFix> last_;
    bool failed_ = false;
};

class QtPositionSource final : public PositionSource {
public:
    std::unique_ptr<PositionStream> listen(const PositionStreamSettings &settings, OnFix onFix, OnError onError) override {
        return std::make_unique<QtStream>(settings, std::move(onFix), std::move(onError));
    }

    // Waits for one answer and gives no fix when there is no source, the reading is invalid, or an
    // error or timeout comes first.
    QCoro::Task<std::optional<PositionFix>> current(PositionAccuracy accuracy, framework::Duration timeLimit) override {
        auto source = makeSource();
        if (!source) co_return std::nullopt;
        const bool replayed = !nmeaReplayLog().isEmpty();
        source->setPreferredPositioningMethods(methodsFor(accuracy));
        auto request = std::make_shared<PositionRequest>();
        // Both signals end in finish(), which keeps the first answer and ignores the rest. The raw
        // pointer is usable because the request is also the receiver, so the connection ends with
        // it.
        QObject::connect(source.get(), &QGeoPositionInfoSource::positionUpdated, request.get(),
                         [r = request.get(), replayed](const QGeoPositionInfo &info) {
                             if (info.isValid()) r->finish(toFix(info, replayed));
                             else r->finish(std::nullopt);
                         });
        QObject::connect(source.get(), &QGeoPositionInfoSource::errorOccurred, request.get(),
                         [r = request.get()](QGeoPositionInfoSource::Error) { r->finish(std::nullopt); });
        // Qt takes the count as milliseconds and reports an expired limit through errorOccurred.
        source->requestUpdate(static_cast<int>(timeLimit.count()));
        // The answer may arrive while requestUpdate is still running. Waiting then for a signal
        // already raised would never end.
        if (!request->done) {
            auto finished = qCoro(request.get(), &PositionRequest::finished);
            co_await std::move(finished);
        }
        const std::optional<PositionFix> fix = request->fix;
        // The coroutine can resume from inside one of the source's signals, so the source must not
        // be deleted directly here.
        dispose(source);
        co_return fix;
    }

    // Asks for the position the source already holds and starts no update, so it returns at once,
    // with nothing if that position is invalid.
    std::optional<PositionFix> lastKnown() override {
        auto source = makeSource();
        if (!source) return std::nullopt;
        const QGeoPositionInfo info = source->lastKnownPosition();
        dispose(source);
        if (!info.isValid()) return std::nullopt;
        // Passing false keeps the source's own timestamp, since this position may be old.
        return toFix(info, false);
    }

    bool reducedAccuracy() override { return false; }  // Qt 6.4 reports no approximate-only mode
};

} // namespace

PositionSource &PositionSource::I() {
    static QtPositionSource system;
    return installedSource ? *installedSource : system;
}

void PositionSource::install(PositionSource *source) { installedSource = source; }

// Distance over the earth's surface in metres. Qt answers 0 for an invalid coordinate, such as a
// latitude beyond 90 degrees.
double distanceMeters(double lat1, double lng1, double lat2, double lng2) {
    return QGeoCoordinate(lat1, lng1).distanceTo(QGeoCoordinate(lat2, lng2));
}

// Read from the environment at each call; an unset variable and an empty one both mean no replay.
QString nmeaReplayLog() { return qEnvironmentVariable("ZELTO_NMEA_LOG"); }

} // namespace platform
