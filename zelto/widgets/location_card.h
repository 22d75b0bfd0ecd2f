#pragma once
// How a location message looks in a conversation: a small map preview of the
// shared point, what kind of share it is (a one-time location, a live
// location still running, or one that ended), who shares it and how fresh it
// is, and the buttons Directions, Stop (the user's own live share) and View
// map (the conversation's live map).
//
// The chat list stays virtualised: LocationCard lays the card out, paints it
// and hit-tests it for the message bubble's location body, with the preview
// drawn by the map engine into a pixmap from the shared tile cache. The
// widget LocationMessageCard shows the same card on its own (previews, tests).
// LocationCardHub is the one place the cards share: the store feeding, the
// stop state, one 5-second tick for every visible live card, and the signals
// that make the list lay out or repaint them.

#include "zelto/core/location.h"
#include "zelto/core/models/message.h"
#include "zelto/widgets/map_scene.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

namespace zelto {

// The point of a location message's text form: the first "query=LAT,LNG".
std::optional<map::LatLng> locationFromBody(const QString &body);
// The public route planner's directions to a point (6 decimals each).
QString directionsUrl(double lat, double lng);
// Opens the directions in an external application, else through openExternal.
QCoro::Task<void> openDirections(double lat, double lng);

// What the card shows, derived from the message, the location store and the
// live-sharing service at the time it is made.
struct LocationCardModel {
    qint64 shareId = 0;
    std::optional<LiveShare> share;
    std::optional<map::LatLng> point;
    bool live = false;
    bool active = false;
    bool mine = false;
    bool runningHere = false;
    qint64 conversationId = 0;

    QString title;
    QString detail;
    QString deviceLine;  // empty: not shown
    std::optional<MapPin> pin;
    bool showDirections = false;
    bool showStop = false;

    static LocationCardModel of(const Message &m);
};

struct LocationCardLook {
    enum class Action { None, Preview, Directions, Stop, ViewMap };
    struct Button {
        Action action = Action::None;
        QString label;
        char32_t icon = 0;
        QColor background, foreground;
        QRectF rect;
    };
    LocationCardModel model;
    Message message;
    QString messageKey;
    QSizeF size;
    QRectF preview, badge, headerIcon, title, detail, device;
    QList<Button> buttons;
};

class LocationCard {
public:
    static constexpr qreal kWidth = 268;
    static constexpr qreal kPreviewHeight = 140;

    static LocationCardLook layout(const Message &m);
    // Paints the card with its top left corner at the painter's origin.
    static void paint(QPainter &p, const LocationCardLook &look);
    static LocationCardLook::Action hitAt(const LocationCardLook &look, QPointF pos);
    // Runs what a click on `action` does, on behalf of `context`.
    static void activate(QWidget *context, const Message &m, LocationCardLook::Action action);
    // The still map of a preview: the pin at zoom 15, tiles from the shared cache.
    static QPixmap renderPreview(const MapPin &pin, QSize size, qreal dpr);
};

class LocationCardHub : public QObject {
    Q_OBJECT
public:
    static constexpr framework::Duration kTick{5000};
    static LocationCardHub &I();

    // Hands a message's share map to the store on the next turn of the event
    // loop, once per distinct map text per message while the store keeps its
    // shares (after the store is cleared, again).
    void feed(const QString &messageKey, const Json &locationRaw);
    // A live card was painted: keeps the shared tick running.
    void notePainted(bool live);
    bool ticking() const { return tick_.isActive(); }
    bool busy(const QString &messageKey) const { return busy_.contains(messageKey); }
    // The card's Stop: confirmation, then LiveShareService::stop once.
    QCoro::Task<void> stop(QPointer<QWidget> context, QString messageKey, LiveShare share);
    void resetForTesting();

signals:
    // What a card shows may have changed its size (store, service, stop state).
    void relayoutRequested();
    // Texts or tiles changed: repaint the visible cards.
    void repaintRequested();

private:
    LocationCardHub();
    void onTick();

    QHash<QString, std::string> fed_;
    QSet<QString> busy_;
    framework::Timer tick_;
    const framework::Clock *tickClock_ = nullptr;
    bool paintedLive_ = false;
    std::optional<framework::Subscription> storeSub_, runningSub_;
};

// The card as a widget of its own.
class LocationMessageCard : public QWidget {
    Q_OBJECT
public:
    explicit LocationMessageCard(Message message, QWidget *parent = nullptr);
    const LocationCardLook &look() const { return look_; }
    void setMessage(Message message);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void refresh();
    Message message_;
    LocationCardLook look_;
};

} // namespace zelto
