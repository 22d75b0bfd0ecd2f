#pragma once
// The office overlay's own state, beside the view's: the boot steps done so
// far, the camera preferences, the selection and the pointer, the applied map
// and art documents with their revisions, the control catalogue, the
// rebuild flag, the games' fireworks and the images the overlay caches.

#include "orvane_sales_design_tv/office/office_json.h"

#include "framework/clock.h"

#include <QImage>
#include <QPointF>
#include <QStringList>


#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QPainter;

namespace orvane_sales_design_tv {

struct OActor;
struct ORoom;
struct OWorld;

// The boot's steps in their order, as the loading screen counts them.
inline const QStringList kOfficeBootSteps{QStringLiteral("access"), QStringLiteral("world"), QStringLiteral("art"),
                                          QStringLiteral("agents"), QStringLiteral("queue")};

struct V3State {
    V3State();

    QStringList steps;  // finished boot steps, each once, in order
    QString camMode = QStringLiteral("floor");
    QString camPref = QStringLiteral("floor");
    QString roomKey;
    Json worldDoc = Json::object();
    QString floor = QStringLiteral("1");
    bool follow = false;
    std::shared_ptr<OActor> selActor;
    ORoom *selRoom = nullptr;
    std::int64_t selAt = 0;  // microseconds of `watch`
    std::vector<double> cardLat;
    std::vector<double> modalLat;
    bool showFps = false;
    std::optional<QPointF> downPos;
    std::int64_t downAt = 0;
    int pointers = 0;
    bool dragged = false;
    framework::TimePoint watchStart;  // `watch` started with the record
    std::optional<Json> floors;       // of the applied map document
    std::optional<Json> products;     // of the applied map document
    QString mapRev;
    QString artRev;
    std::map<QString, QString> docFrom;  // kind -> "cache" or "fetch"
    Json ctl = Json::object();
    bool rebuilding = false;
    std::map<QString, double> fireworksAt;
    std::optional<QImage> layerImage;
    std::optional<QImage> veilImage;
    double veilAt = -10;
    std::optional<QImage> lightImage;
    double lightAt = -10;
    // The image cache of `sprite`, least recently used first.
    std::vector<std::pair<QString, QImage>> sprites;
    static constexpr std::size_t kMaxSprites = 320;

    // Microseconds since the record was made.
    std::int64_t watchMicros() const;
    // Adds a finished step unless it is there already.
    void step(const QString &name);
    // The night veil for darkness `dark`, one pixel a tile (W x 72): the
    // veil colour over everything, lighter over lit rooms; made again at
    // most once a second of clock time `t`.
    const QImage &veil(const OWorld &world, double dark, double t);
    // The static light glows at a quarter of the world's size, drawn by
    // `draw` in world pixels; made again at most once a second.
    const QImage &lightmap(const OWorld &world, const std::function<void(QPainter &)> &draw, double t);
    // The image of `key` at `scale` (w by h logical pixels), drawn by `draw`
    // on a miss; the least recently used of kMaxSprites goes first.
    const QImage &sprite(const QString &key, double scale, double w, double h,
                         const std::function<void(QPainter &)> &draw);
    // Drops the cached images; they are made again on demand.
    void dispose();
};

} // namespace orvane_sales_design_tv
