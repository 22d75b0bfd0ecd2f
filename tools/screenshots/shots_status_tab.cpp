// The status tab: the list alone (narrow), the list beside the invitation
// pane and beside the embedded viewer (wide), and an empty feed.

#include "tools/screenshots/shots.h"

#include "zelto/api/stories_store.h"
#include "zelto/screens/home/status_desktop_pane.h"
#include "zelto/screens/stories/status_list_pane.h"
#include "zelto/screens/stories/status_pane.h"
#include "zelto/screens/stories/story_viewer_screen.h"

#include <QBuffer>
#include <QHBoxLayout>
#include <QPainter>

namespace shots {

namespace {

// Paints a small portrait picture and returns it as a base64 JPEG data URL, so the feed needs no
// image from a server. The hue, from 0 to 359, sets all the colours.
std::string statusShotThumb(int hue) {
    QImage img(54, 96, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, 96);
    sky.setColorAt(0, QColor::fromHsv(hue, 110, 250));
    // The remainder keeps the shifted hue in the range fromHsv accepts: 330 + 40 becomes 10.
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 190, 170));
    p.fillRect(img.rect(), sky);
    p.setBrush(QColor::fromHsv((hue + 120) % 360, 160, 110));
    p.setPen(Qt::NoPen);
    // The ellipse is wider than the image and runs past its bottom edge, so only its upper part
    // shows, as a hill starting at y = 58.
    p.drawEllipse(QRect(-27, 58, 108, 96));
    // Painting has to be finished before the image is read for saving.
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "JPG", 70);
    return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

// Builds the JSON of one story, with times counted back from now so that the shots do not age. A
// story expires 24 hours after its creation: hoursAgo 5 leaves 19 hours, while 30 puts expires_at
// 6 hours in the past.
zelto::Json statusShotStory(qint64 id, const char *kind, int hoursAgo, bool seen, zelto::Json extra = zelto::Json::object()) {
    const QDateTime created = QDateTime::currentDateTime().addSecs(-3600 * hoursAgo);
    zelto::Json s{{"id", id},
                  {"kind", kind},
                  {"status", "ready"},
                  {"seen", seen},
                  {"created_at", created.toString(Qt::ISODate).toStdString()},
                  {"expires_at", created.addSecs(24 * 3600).toString(Qt::ISODate).toStdString()},
                  {"audience", "all"}};
    // Extra keys are written last, so they add to the defaults or replace them.
    for (auto it = extra.begin(); it != extra.end(); ++it) s[it.key()] = it.value();
    return s;
}

// The list, with the pane beside it in the wide size.
QWidget *statusShotBody(QWidget &window, const Size &size) {
    // The caller owns the window and must keep it alive while using the returned page, which
    // serves to search for widgets inside it.
    auto *nav = rootNavigator(window, size);
    auto *page = new QWidget;
    auto *row = new QHBoxLayout(page);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    auto *list = new zelto::StatusListPane(page);
    const bool wide = size.width >= 820;
    list->setWide(wide);
    if (wide) {
        list->setFixedWidth(360);
        row->addWidget(list);
        // The list keeps its 360 pixels and the stretch of 1 gives the pane the rest, so a window
        // 1200 wide leaves it 840.
        row->addWidget(new zelto::StatusDesktopPane(page), 1);
    } else {
        row->addWidget(list, 1);
    }
    framework::detach(nav->push(page, QStringLiteral("home")));
    window.show();
    pumpUntil([] { return false; }, 300ms);
    return page;
}

} // namespace

void shootStatusTab(Shooter &shots) {
    zelto::loadIconFonts();
    auto &store = zelto::StoriesStore::I();
    // The store and the pane are shared singletons, so anything left from earlier shots is cleared
    // before the demo feed goes in.
    zelto::StatusPane::I().resetForTesting();
    // The authors cover different cases: the own entry, one with seen and unseen stories mixed,
    // one with only an unseen story and one with only a seen story.
    const zelto::Json feed{
        {"enabled", true},
        {"authors",
         zelto::Json::array(
             {zelto::Json{{"user_id", 1}, {"name", "Me"}, {"mine", true},
                          {"stories", zelto::Json::array({statusShotStory(11, "text", 2, true, {{"text", "Trade fair day!"}, {"bg", "ocean"}, {"mine", true}})})}},
              zelto::Json{{"user_id", 2}, {"name", "Aiko Tanaka"},
                          {"stories", zelto::Json::array({statusShotStory(21, "text", 3, true, {{"text", "Good morning from Osaka"}, {"bg", "sunset"}}),
                                                          statusShotStory(22, "image", 1, false, {{"thumb", statusShotThumb(200)}}),
                                                          statusShotStory(23, "text", 0, false, {{"text", "Booth is ready"}, {"bg", "grape"}})})}},
              zelto::Json{{"user_id", 3}, {"name", "Bruno Silva"},
                          {"stories", zelto::Json::array({statusShotStory(31, "image", 5, false, {{"thumb", statusShotThumb(20)}})})}},
              zelto::Json{{"user_id", 5}, {"name", "Daichi Mori"},
                          {"stories", zelto::Json::array({statusShotStory(51, "text", 30, true, {{"text", "Team lunch"}, {"bg", "forest"}})})}}})}};
    store.applyFeedForTesting(feed);
    store.audience = QStringLiteral("except");
    // User 3 is Bruno Silva in the feed above.
    store.audienceIds = {3};
    // An own story still being sent, held at 45 percent. It goes into the queue and not the feed,
    // with a local key beside the id of 0.
    auto sending = std::make_shared<zelto::StoryItem>(zelto::Json{{"id", 0}, {"kind", "text"}, {"status", "sending"}, {"text", "On my way"}});
    sending->localKey = QStringLiteral("l1");
    sending->progress = 0.45;
    store.addToQueueForTesting(sending);

    for (const Size &size : kSizes) {
        QWidget window;
        statusShotBody(window, size);
        shots.shoot(&window, size, QStringLiteral("status-tab"));
    }

    // Wide, with Aiko's stories in the pane.
    {
        // Relies on the order of kSizes: index 1 is used as the wide size here, and index 0 for
        // the empty feed below.
        const Size &wide = kSizes[1];
        QWidget window;
        QWidget *page = statusShotBody(window, wide);
        const zelto::StoryAuthorList order = store.viewerOrder();
        int index = 0;
        // The viewer is opened by position, so the author is looked up by id in the viewer's own
        // order, which need not match the feed's.
        for (int i = 0; i < order.size(); ++i)
            if (order[i]->userId == 2) index = i;
        zelto::StatusPane::I().open(order, index);
        pumpUntil([] { return false; }, 300ms);
        // Paused so that the story does not play on during the wait before the shot. Searching
        // under the page also checks that the viewer is embedded there.
        if (auto *viewer = page->findChild<zelto::StoryViewerScreen *>()) viewer->playback().pause();
        else shots.fail(QStringLiteral("no embedded story viewer in the status pane"));
        pumpUntil([] { return false; }, 300ms);
        shots.shoot(&window, wide, QStringLiteral("status-tab-viewer"));
        // Closed while the window still exists, because the singleton outlives this block's local
        // window.
        zelto::StatusPane::I().close();
        pumpEvents();
    }

    // Nobody posted, nothing of mine.
    store.clear();
    // The feed stays enabled but has no authors, and the clear before it also has to remove the
    // demo stories.
    store.applyFeedForTesting(zelto::Json{{"enabled", true}, {"authors", zelto::Json::array()}});
    {
        QWidget window;
        statusShotBody(window, kSizes[0]);
        shots.shoot(&window, kSizes[0], QStringLiteral("status-tab-empty"));
    }
    // Leaves no demo data in the shared store and pane for shots taken later in the same process.
    store.clear();
    zelto::StatusPane::I().resetForTesting();
    pumpEvents();
}

} // namespace shots
