// The map and the shared locations: the map view in standard and precise
// mode (pins, accuracy circles, attribution open, full screen), location
// cards in a room (one-time, live, ended, mine, unreadable), the live map of
// a conversation, and the last-seen line. Tiles come from the demo servers.

#include "tools/screenshots/shots.h"

#include "zelto/core/location.h"
#include "zelto/screens/chat_room/chat_list_model.h"
#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/live_map_screen.h"
#include "zelto/widgets/location_card.h"
#include "zelto/widgets/zelto_map.h"

#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace shots {

namespace {

// Photographs maps and shared locations from fixed demo coordinates: maps alone, a card-sized map
// and its full-screen page, location messages in a chat list, and the live map of a conversation.
// A map is shown first and then passed to settleTiles, which alternates painting with waiting for
// the tile cache. The shares are written once as JSON; they go into the messages, and three of
// them later into the LocationStore, where the live map finds them. That store is shared by the
// process, so it is emptied before the cards and again at the end.
zelto::MapPin shotPin(const char *id, double lat, double lng, const char *name, bool active, bool mine, std::optional<qint64> acc,
                      bool place = false) {
    zelto::MapPin p;
    p.id = QString::fromLatin1(id);
    p.point = {lat, lng};
    p.name = QString::fromUtf8(name);
    p.active = active;
    p.isMine = mine;
    p.accuracyM = acc;
    p.isPlace = place;
    return p;
}

// Lets the map's tiles arrive from the demo server and paint.
void settleTiles(QWidget *w) {
    using namespace std::chrono_literals;
    // Painting is what asks for tiles, so every round paints before it looks at the cache; waiting
    // first would find nothing loading and end at once. A later paint shows what has arrived and
    // may ask for more. With 20 rounds of up to 200 ms the waits add up to 4 seconds at most, and
    // rounds with an idle cache pass without waiting.
    for (int i = 0; i < 20; ++i) {
        w->repaint();
        pumpUntil([] { return zelto::map::TileCache::I().loadingCount() == 0; }, 200ms);
    }
    pumpEvents();
}

// A UTC time that many seconds from now, negative for the past: -12 is twelve seconds ago and 3600
// an hour ahead. Times relative to the clock keep a live share live whenever the pictures are
// taken.
std::string shotIso(qint64 seconds) {
    return framework::Clock::I().wallNow().addSecs(seconds).toUTC().toString(Qt::ISODate).toStdString();
}

} // namespace

void shootMapAndLocations(Shooter &shots) {
    using namespace std::chrono_literals;
    zelto::loadIconFonts();
    // The set mixes the pin forms: one's own, another active one, an inactive one, and a place,
    // which has no accuracy and so no circle.
    const QList<zelto::MapPin> tokyo = {
        shotPin("1", 35.6595, 139.7005, "Demo User", true, true, 40),
        shotPin("2", 35.6620, 139.7040, "Ken Sato", true, false, 120),
        shotPin("3", 35.6570, 139.6975, "Mika Ito", false, false, 25),
        shotPin("office", 35.6605, 139.7060, "Shibuya office", true, false, std::nullopt, true),
    };
    const QList<zelto::MapPin> brazil = {shotPin("9", -23.5614, -46.6559, "Bruno Silva", true, false, 300)};
    for (const Size &size : kSizes) {
        struct MapShot {
            const char *name;
            QList<zelto::MapPin> pins;
            bool openCredit;
        };
        // Both maps are built with the same options, so apart from the opened credit they differ
        // only through their pins.
        for (const MapShot &m : {MapShot{"map-precise", tokyo, true}, MapShot{"map-standard", brazil, false}}) {
            QWidget window;
            window.resize(size.width, size.height);
            auto *col = new QVBoxLayout(&window);
            col->setContentsMargins(0, 0, 0, 0);
            auto *view = new zelto::ZeltoMap({m.pins, true, std::nullopt, QStringLiteral("Team"), std::nullopt});
            col->addWidget(view);
            window.show();
            pumpEvents();
            if (m.openCredit) {
                // The credit toggle is located by its rectangle and not as a child widget, so a
                // press is sent to the middle of it. The rectangle depends on the size of the
                // view, which is why the window is shown and laid out first.
                const QPointF at = zelto::map::attributionToggleRect(QSizeF(view->size())).center();
                QMouseEvent press(QEvent::MouseButtonPress, at, view->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
                QApplication::sendEvent(view, &press);
            }
            settleTiles(view);
            shots.shoot(&window, size, QString::fromLatin1(m.name));
        }
        // the full-screen page over a card-sized map
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        auto *col = new QVBoxLayout(page);
        auto *small = new zelto::ZeltoMap({tokyo, false, 200, QStringLiteral("Team locations"), std::nullopt});
        col->addWidget(small);
        // Takes the rest of the page, so the map keeps its card height at the top.
        col->addStretch(1);
        framework::detach(nav->push(page, QStringLiteral("room")));
        window.show();
        pumpEvents();
        settleTiles(small);
        shots.shoot(&window, size, QStringLiteral("map-card-size"));
        if (auto *full = small->findChild<QToolButton *>(QStringLiteral("map-fullscreen"))) full->click();
        pumpEvents();
        // The close button is the proof that the page opened; the click alone says nothing, since
        // the button may be missing.
        if (!window.findChild<QWidget *>(QStringLiteral("map-fullscreen-close"))) shots.fail(QStringLiteral("map-fullscreen: did not open"));
        // The full-screen page has a map of its own, whose tiles have to be loaded as well.
        if (auto *fs = window.findChild<zelto::FullscreenMap *>()) settleTiles(fs->map());
        shots.shoot(&window, size, QStringLiteral("map-fullscreen"));
        // Closes the full-screen page while the window and its navigator still exist.
        nav->popToFirst();
        pumpEvents();
    }

    // location cards in a room
    zelto::LocationStore::I().resetForTesting();
    // Builds a message from defaults and lets extra replace or add fields. The last digit of the
    // id becomes the last digit of the minute, so id 3 is sent at 09:13 and ids 1 to 6 come out in
    // order of time.
    auto message = [](qint64 id, bool mine, zelto::Json location, zelto::Json extra = zelto::Json::object()) {
        zelto::Json m{{"id", id}, {"conversation_id", 77}, {"sender_id", mine ? 1 : 7}, {"sender_name", mine ? "Demo User" : "Ken Sato"},
                      {"is_mine", mine}, {"created_at", "2026-12-14 09:1" + std::to_string(id % 10) + ":00"}, {"body", ""},
                      {"media_type", "location"}, {"location", location}};
        for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
        return zelto::Message::fromJson(m);
    };
    // Active, with a position twelve seconds old and an hour left to run.
    const zelto::Json live = {{"share_id", 801}, {"conversation_id", 77}, {"user_id", 7}, {"user_name", "Ken Sato"}, {"kind", "live"},
                              {"active", true}, {"lat", 35.6620}, {"lng", 139.7040}, {"accuracy_m", 12},
                              {"position_at", shotIso(-12)}, {"expires_at", shotIso(3600)}};
    // Switched off, with both its last position and its end half an hour ago.
    const zelto::Json ended = {{"share_id", 802}, {"conversation_id", 77}, {"user_id", 8}, {"user_name", "Mika Ito"}, {"kind", "live"},
                               {"active", false}, {"lat", 35.6570}, {"lng", 139.6975}, {"accuracy_m", 8},
                               {"position_at", shotIso(-1800)}, {"expires_at", shotIso(-1800)}};
    // A one-time location has no active flag, position time or end, unlike the live shares.
    const zelto::Json once = {{"share_id", 803}, {"conversation_id", 77}, {"user_id", 7}, {"user_name", "Ken Sato"}, {"kind", "static"},
                              {"lat", -23.5614}, {"lng", -46.6559}, {"accuracy_m", 15}};
    // One's own live share, with 5400 seconds, that is 90 minutes, left.
    const zelto::Json mine = {{"share_id", 804}, {"conversation_id", 77}, {"user_id", 1}, {"user_name", "Demo User"}, {"kind", "live"},
                              {"active", true}, {"lat", 35.6595}, {"lng", 139.7005}, {"accuracy_m", 40},
                              {"position_at", shotIso(-40)}, {"expires_at", shotIso(5400)}};
    // The last two messages carry an empty location. Number 5 still has an alternative text and a
    // map address in its body, number 6 has nothing to fall back on.
    const QList<zelto::Message> messages = {
        message(1, false, once),
        message(2, false, live),
        message(3, false, ended),
        message(4, true, mine),
        message(5, false, zelto::Json::object(), {{"media_alt", "Localização em tempo real"}, {"body", "https://maps.example/?query=35.68,139.76"}}),
        message(6, false, zelto::Json::object()),
    };
    {
        const Size size{"rows", 760, 1700};
        zelto::ChatListModel model;
        // Declared after the model, so the view is destroyed first and does not outlast the model
        // it shows.
        zelto::ChatListView view;
        view.resize(size.width, size.height);
        view.setModel(&model);
        model.setMessages(messages, false);
        view.show();
        pumpUntil([&] { return false; }, 300ms);
        settleTiles(view.viewport());
        // Scrolling to the end can bring in cards that were not painted before, so their tiles are
        // settled in a second pass.
        view.setOffset(view.maxOffset());
        settleTiles(view.viewport());
        shots.shoot(&view, size, QStringLiteral("location-cards"));
    }
    // the live map of the conversation
    for (const zelto::Json &s : {live, ended, mine}) zelto::LocationStore::I().apply(s);
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        // Conversation 77 matches the shares applied above, and 802 is the ended share of Mika
        // Ito.
        auto *page = new zelto::LiveMapScreen(77, 802, std::nullopt);
        framework::detach(nav->push(page, QStringLiteral("live_map")));
        window.show();
        pumpUntil([&] { return page->loaded(); }, 3s);
        // The page may have no map yet when the wait runs out; the picture is then taken of
        // whatever it shows.
        if (page->mapView()) settleTiles(page->mapView());
        shots.shoot(&window, size, QStringLiteral("live-map"));
    }
    // Empties the shared store so that these demo shares do not turn up in later scenes.
    zelto::LocationStore::I().resetForTesting();
}

} // namespace shots
