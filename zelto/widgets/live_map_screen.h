#pragma once
// The live map of one conversation, opened from a location card: one pin per
// person who shares (each person's newest active share, and the card's own
// share while its owner has no active one) on an interactive map, and a list
// of them with their state and Directions. It loads the conversation's shares
// once, then follows the location store and redraws every 5 seconds.
//
// Object names for widget tests: "live-map", "live-map-spinner",
// "live-map-empty", "live-map-list", rows "live-map-row", their
// "live-map-row-title", "live-map-row-subtitle", "live-map-directions".

#include "zelto/core/location.h"
#include "zelto/widgets/map_scene.h"

#include "framework/clock.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace zelto {

class ZeltoMap;

// Who the page shows, in order: the newest active share of each person, then
// the share `shareId` unless its owner is already shown. Shares without a
// position are left out.
QList<LiveShare> liveMapPeople(const QList<LiveShare> &shares, qint64 shareId);
MapPin liveMapPin(const LiveShare &share);
// The grey line under a person's name.
QString liveMapSubtitle(const LiveShare &share);

class LiveMapScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr framework::Duration kRedraw{5000};

    LiveMapScreen(qint64 conversationId, qint64 shareId, std::optional<MapPin> pin, QWidget *parent = nullptr);
    ~LiveMapScreen() override;

    bool loaded() const { return loaded_; }
    ZeltoMap *mapView() const { return map_; }
    // Builds the page again from the store (also what the timer and the store do).
    void redraw();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> load();

    qint64 conversationId_;
    qint64 shareId_;
    std::optional<MapPin> pin_;
    bool loaded_ = false;
    bool started_ = false;
    QWidget *mapArea_ = nullptr;
    QVBoxLayout *mapLayout_ = nullptr;
    ZeltoMap *map_ = nullptr;
    QWidget *spinner_ = nullptr;
    QLabel *empty_ = nullptr;
    QScrollArea *list_ = nullptr;
    framework::Timer timer_;
};

} // namespace zelto
