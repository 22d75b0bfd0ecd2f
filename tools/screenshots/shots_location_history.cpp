// Connection location: the company's notice, the own location page with its
// three tabs (status and policy, the history closed, opened and empty, the
// team), a colleague's location page and the team page as the module opens
// it. The data comes from the demo server's policy, history and team.

#include "tools/screenshots/shots.h"

#include "tools/devserver/demo_location_history.h"
#include "zelto/core/api.h"
#include "zelto/core/location.h"
#include "zelto/screens/location/location_settings_screen.h"
#include "zelto/screens/location/team_location_screen.h"
#include "zelto/widgets/location_dialogs.h"
#include "zelto/widgets/location_history.h"
#include "zelto/widgets/map_engine.h"

#include "orvane_settings/settings_tabs.h"

namespace shots {

namespace {

using namespace std::chrono_literals;

// Lets the maps' tiles arrive from the demo server and paint.
void settleMaps(QWidget *w) {
    // Each round paints first, because painting can ask for further tiles: a loading count of zero
    // before the paint proves nothing. With 20 rounds of at most 200 ms the waits add up to about
    // 4 seconds at worst, and a tile that never comes delays the shot but does not stop it.
    for (int i = 0; i < 20; ++i) {
        w->repaint();
        pumpUntil([] { return zelto::map::TileCache::I().loadingCount() == 0; }, 200ms);
    }
    pumpEvents();
}

// Takes null as not ready, so callers can poll for a view that has not been built yet.
bool historyReady(zelto::LocationHistoryView *h) { return h && h->loaded() && !h->loading(); }

} // namespace

void shootConnectionLocation(Shooter &shots, const QString &email, const QString &password) {
    zelto::loadIconFonts();
    // Remembers whether the session was opened here: only then is it logged out at the end, and a
    // session that was already there is left alone.
    const bool signedInHere = signInWithoutEngine(email, password);
    for (const Size &size : kSizes) {
        // The notice, over a plain page.
        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *page = new QWidget;
            page->setStyleSheet(QStringLiteral("background: #F8FAFC;"));
            framework::detach(nav->push(page, QStringLiteral("home")));
            window.show();
            pumpEvents();
            framework::detach(zelto::showConnectionLocationNotice(page, 15, 45));
            // Waits for the notice by its object name, then a further 300 ms before the shot, so
            // it is not taken in the very moment the widget appears.
            if (!pumpUntil([&] { return window.findChild<QWidget *>(QStringLiteral("loc-notice")) != nullptr; }, 5s))
                shots.fail(QStringLiteral("location-notice: did not open"));
            pumpUntil([] { return false; }, 300ms);
            shots.shoot(&window, size, QStringLiteral("location-notice"));
            // Closes the notice through its own button and runs the events that follow while the
            // window and page still exist.
            if (auto *ok = window.findChild<QAbstractButton *>(QStringLiteral("loc-notice-ok"))) ok->click();
            pumpEvents();
        }
        // The own location page and its tabs.
        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *screen = new zelto::LocationSettingsScreen();
            framework::detach(nav->push(screen, QStringLiteral("location_settings")));
            window.show();
            // Both parts matter: the policy fills the page, and the steps below choose their tabs
            // through tabs().
            if (!pumpUntil([&] { return screen->prefs().has_value() && screen->tabs(); }, 10s))
                shots.fail(QStringLiteral("location-settings: the policy did not load"));
            settleMaps(&window);
            shots.shoot(&window, size, QStringLiteral("location-settings-status"));

            screen->tabs()->select(QStringLiteral("history"));
            // Asks the screen for its history view again on each poll, so it does not matter
            // whether the view exists before the tab is chosen.
            if (!pumpUntil([&] { return historyReady(screen->history()); }, 10s))
                shots.fail(QStringLiteral("location-settings-history: the history did not load"));
            settleMaps(&window);
            shots.shoot(&window, size, QStringLiteral("location-settings-history"));
            zelto::LocationHistoryView *history = screen->history();
            if (history) {
                // The first group of several records, opened.
                for (const QString &key : history->rowKeys()) {
                    // Row keys carry their kind in front. "group:" is six characters long, so
                    // mid(6) turns "group:abc" into "abc", the form that tapGroup takes.
                    if (!key.startsWith(u"group:")) continue;
                    history->tapGroup(key.mid(6));
                    // Stops at the first tap that really opened something. A tap that leaves
                    // expanded() empty moves on to the next group, so the shot shows one group
                    // open, not several.
                    if (!history->expanded().isEmpty()) break;
                }
                settleMaps(&window);
                shots.shoot(&window, size, QStringLiteral("location-history-open"));
                // A device the period has no record of: the empty state, the device row still shown.
                history->_set(QStringLiteral("today"), QStringLiteral("ios"));
                // historyReady alone could still be true for the old list right after the filter
                // changed, so the wait also asks for a list with no days.
                if (!pumpUntil([&] { return historyReady(history) && history->days().empty(); }, 10s))
                    shots.fail(QStringLiteral("location-history-empty: the list did not empty"));
                shots.shoot(&window, size, QStringLiteral("location-history-empty"));
            }

            screen->tabs()->select(QStringLiteral("team"));
            // Looked up once, straight after the tab is chosen: the team screen has to exist by
            // the time select() returns. If it does not, the wait runs its 10 seconds and reports
            // the failure.
            auto *team = window.findChild<zelto::TeamLocationScreen *>();
            if (!pumpUntil([&] { return team && team->people().has_value(); }, 10s))
                shots.fail(QStringLiteral("location-settings-team: the team did not load"));
            settleMaps(&window);
            shots.shoot(&window, size, QStringLiteral("location-settings-team"));
            nav->popToFirst();
            pumpEvents();
        }
        // A colleague's page, and the team page as the module opens it.
        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *user = new zelto::TeamLocationScreen::UserLocationScreen(2, QStringLiteral("Aiko Tanaka"));
            framework::detach(nav->push(user, QStringLiteral("user_location")));
            window.show();
            // The map and the history are two separate conditions, and the shot needs both, so
            // having one of them does not end the wait.
            if (!pumpUntil([&] { return user->hasLastMap() && historyReady(user->history()); }, 10s))
                shots.fail(QStringLiteral("location-user: the page did not load"));
            settleMaps(&window);
            shots.shoot(&window, size, QStringLiteral("location-user"));
            nav->popToFirst();
            pumpEvents();
        }
        {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            // The same screen type as in the team tab above, here pushed as a page of its own with
            // a title.
            auto *team = new zelto::TeamLocationScreen(false, QStringLiteral("Team location"));
            framework::detach(nav->push(team, QStringLiteral("team_location")));
            window.show();
            if (!pumpUntil([&] { return team->people().has_value(); }, 10s))
                shots.fail(QStringLiteral("location-team: the team did not load"));
            settleMaps(&window);
            shots.shoot(&window, size, QStringLiteral("location-team"));
            nav->popToFirst();
            pumpEvents();
        }
    }
    // Waits for the logout to finish, so the caller does not go on with a session that is half
    // closed.
    if (signedInHere) testing_support::await(zelto::Session::I().logout());
}

} // namespace shots
