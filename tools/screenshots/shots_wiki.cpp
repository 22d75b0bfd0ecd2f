// The help wiki against the demo's guide: each tab of the index, a filter,
// a search, the offline copy with the wiki switched down, and a topic with
// its pictures, in English (with the notice of a topic shown in Japanese).

#include "tools/screenshots/shots.h"

#include "orvane_wiki/ui.h"
#include "tools/devserver/demo_wiki.h"
#include "zelto/core/kit_instances.h"

namespace shots {

void shootWiki(Shooter &shots) {
    zelto::loadIconFonts();
    // The app's wiki, read in English: one topic of the demo guide is not, so the notice shows.
    orvane_wiki::Config config = zelto::wiki().config();
    config.language = [] { return std::optional<QString>(QStringLiteral("en")); };
    const orvane_wiki::OrvaneWiki wiki(config);
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        framework::detach(nav->push(page, QStringLiteral("settings")));
        window.show();

        // A topic with its pictures, while the server is up.
        orvane_wiki::WikiTopicCard card;
        card.title = QStringLiteral("First steps");
        framework::detach(orvane_wiki::OrvaneWikiNav::openTopic(wiki, page, QStringLiteral("first-steps"), card));
        auto *topic = qobject_cast<orvane_wiki::OrvaneWikiTopicScreen *>(nav->currentPage());
        if (!topic || !pumpUntil([topic] { return !topic->loading(); }, 10s)) shots.fail(QStringLiteral("wiki topic"));
        pumpUntil([] { return false; }, 600ms);
        shots.shoot(&window, size, QStringLiteral("wiki-topic"));
        nav->pop();

        framework::detach(orvane_wiki::OrvaneWikiNav::open(wiki, page));
        auto *screen = qobject_cast<orvane_wiki::OrvaneWikiScreen *>(nav->currentPage());
        if (!screen || !pumpUntil([screen] { return screen->index().has_value(); }, 10s)) {
            shots.fail(QStringLiteral("wiki index"));
            continue;
        }
        for (const QString &tab : orvane_wiki::wikiTabs()) {
            screen->setCurrentTab(tab);
            pumpUntil([] { return false; }, 200ms);
            shots.shoot(&window, size, QStringLiteral("wiki-") + tab);
        }
        screen->setCurrentTab(QStringLiteral("screens"));
        screen->setFilter(QStringLiteral("platform"), QStringLiteral("desktop"));
        screen->setFilter(QStringLiteral("role"), QStringLiteral("operator"));
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("wiki-filtered"));
        screen->clearFilters();

        auto *field = screen->findChild<QLineEdit *>(QStringLiteral("orvane_wiki_search"));
        field->setText(QStringLiteral("sign"));
        emit field->returnPressed();
        pumpUntil([screen] { return screen->results().has_value(); }, 10s);
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("wiki-search"));
        field->clear();

        devserver::DemoWiki::setDown(true);
        screen->refresh();
        pumpUntil([screen] { return screen->offline(); }, 10s);
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(&window, size, QStringLiteral("wiki-offline"));
        devserver::DemoWiki::setDown(false);
        nav->popToFirst();
        pumpEvents();
    }
}

} // namespace shots
