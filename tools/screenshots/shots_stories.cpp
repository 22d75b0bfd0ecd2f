// Stories: thumbnails inside rings, the story emoji picker, and the viewer
// in its states (text with caption, photo with the public viewers pill,
// preparing, a video that cannot play, my own story, a failed upload) with
// its viewers sheet, report sheet and delete question.

#include "tools/screenshots/shots.h"

#include "zelto/api/stories_store.h"
#include "zelto/screens/stories/story_emoji_picker.h"
#include "zelto/screens/stories/story_thumb.h"
#include "zelto/screens/stories/story_viewer_screen.h"
#include "zelto/widgets/ring_paint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>

namespace shots {

namespace {

// Paints a stand-alone picture from a size and one hue, so two calls give photos that are easy to
// tell apart. The other hues are turned around the colour wheel and wrapped with % 360: hue 200
// gives 240 at the bottom of the sky and 320 for the hill. The passed hue itself is not wrapped,
// so it must lie in 0 to 359.
QImage hills(QSize size, int hue) {
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, 0, size.height());
    sky.setColorAt(0, QColor::fromHsv(hue, 110, 250));
    sky.setColorAt(1, QColor::fromHsv((hue + 40) % 360, 190, 170));
    p.fillRect(img.rect(), sky);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 240, 180));
    p.drawEllipse(QPoint(size.width() * 2 / 3, size.height() / 4), size.width() / 6, size.width() / 6);
    p.setBrush(QColor::fromHsv((hue + 120) % 360, 160, 110));
    // The ellipse starts left of the image and runs past its bottom edge, so only its upper right
    // part shows as a slope. At 1080 x 1920 it begins at x -540, y 1152 and is 1620 wide.
    p.drawEllipse(QRect(-size.width() / 2, size.height() * 3 / 5, size.width() * 3 / 2, size.height()));
    return img;
}

// Encodes the picture in memory and returns it as a data URL, so a story can carry its thumbnail
// inside the JSON with no file or request. The scaling ignores the aspect ratio; it does not
// distort here because the sources are 1080 x 1920, and both sides shrink by 20 to 54 x 96.
std::string thumbOf(const QImage &img) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.scaled(54, 96).save(&buffer, "JPG", 70);
    return "data:image/jpeg;base64," + bytes.toBase64().toStdString();
}

// Builds one story as the feed would carry it. The times are relative to now: created an hour ago
// and expiring 24 hours after that, which leaves 23 hours however late the tool is run.
zelto::Json story(qint64 id, const char *kind, const char *text = "", zelto::Json extra = zelto::Json::object()) {
    const QDateTime created = QDateTime::currentDateTime().addSecs(-3600);
    zelto::Json s{{"id", id},
                  {"kind", kind},
                  {"status", "ready"},
                  {"text", text},
                  {"created_at", created.toString(Qt::ISODate).toStdString()},
                  {"expires_at", created.addSecs(24 * 3600).toString(Qt::ISODate).toStdString()},
                  {"audience", "all"},
                  {"views", 0}};
    // Merged last, so a key in extra replaces the default of the same name. Story 12 passes status
    // "processing" this way and loses "ready"; keys without a default, such as thumb, are added.
    for (auto &[k, v] : extra.items()) s[k] = v;
    return s;
}

// A thumbnail inside a story ring.
class RingedThumb : public QWidget {
public:
    RingedThumb(zelto::StoryItemPtr item, bool seen, QWidget *parent) : QWidget(parent), seen_(seen) {
        setFixedSize(72, 72);
        auto *thumb = new zelto::StoryThumb(std::move(item), QStringLiteral("Chloe Martin"), QString(), 4, this);
        // Inset by 7 on each side (7 + 58 + 7 = 72), which leaves a free margin for the ring. A
        // child is drawn over its parent, so a larger thumbnail would cover what paintEvent draws.
        thumb->setGeometry(7, 7, 58, 58);
        // round the thumbnail
        thumb->setMask(QRegion(0, 0, 58, 58, QRegion::Ellipse));
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        zelto::ring_paint::storyRing(p, QRectF(rect()), {seen_}, 4);
    }

private:
    bool seen_;
};

} // namespace

// Fills the shared stories store with a made-up feed and a failed upload, then photographs the
// screens that read it. The temporary directory has to live to the end of the function, because
// items refer to the photo by path.
void shootStories(Shooter &shots) {
    zelto::loadIconFonts();
    QTemporaryDir dir;
    const QString photoPath = dir.filePath(QStringLiteral("photo.jpg"));
    const QImage photo = hills(QSize(1080, 1920), 200);
    photo.save(photoPath, "JPG", 85);
    // Not written to disk: it reaches the stories only as an inline thumbnail.
    const QImage second = hills(QSize(1080, 1920), 20);

    // Thumbnails: text, the inline picture, a local photo, the fallback.
    {
        QWidget gallery;
        gallery.resize(420, 120);
        gallery.setStyleSheet(QStringLiteral("background: white;"));
        auto *row = new QHBoxLayout(&gallery);
        auto text = std::make_shared<zelto::StoryItem>(story(1, "text", "Good morning from Osaka!", {{"bg", "sunset"}, {"font", "serif"}}));
        auto inline_ = std::make_shared<zelto::StoryItem>(story(2, "image", "", {{"thumb", thumbOf(second)}}));
        auto local = std::make_shared<zelto::StoryItem>(story(3, "image"));
        // This item has no inline thumbnail, so the file is its only picture. The fallback item
        // below has neither.
        local->localPath = photoPath;
        auto fallback = std::make_shared<zelto::StoryItem>(story(4, "video"));
        row->addWidget(new RingedThumb(text, false, &gallery));
        row->addWidget(new RingedThumb(inline_, false, &gallery));
        row->addWidget(new RingedThumb(local, true, &gallery));
        row->addWidget(new RingedThumb(fallback, true, &gallery));
        gallery.show();
        shots.shoot(&gallery, kSizes[0], QStringLiteral("story-thumbs"));
    }

    auto &store = zelto::StoriesStore::I();
    // Three people, to agree with the views count of 3 on story 22.
    zelto::Json pill = zelto::Json::array({zelto::Json{{"user_id", 2}, {"name", "Aiko Tanaka"}}, zelto::Json{{"user_id", 3}, {"name", "Bruno Silva"}},
                                           zelto::Json{{"user_id", 5}, {"name", "Daichi Mori"}}});
    // The order matters: the state table below addresses authors and stories by position, with my
    // own entry as author 0 and Aiko as author 1.
    const zelto::Json feed{
        {"enabled", true},
        {"authors",
         zelto::Json::array(
             {zelto::Json{{"user_id", 1}, {"name", "Me"}, {"mine", true},
                          {"stories", zelto::Json::array({story(11, "image", "", {{"views", 2}, {"thumb", thumbOf(photo)}, {"mine", true}}),
                                                          story(12, "image", "", {{"status", "processing"}, {"thumb", thumbOf(second)}, {"mine", true}})})}},
              zelto::Json{{"user_id", 2}, {"name", "Aiko Tanaka"},
                          {"stories", zelto::Json::array({story(21, "text", "Good morning from the Osaka office!", {{"bg", "grape"}, {"text_lang", "pt"}}),
                                                          story(22, "image", "New booth for the fair",
                                                                {{"thumb", thumbOf(photo)}, {"viewers_public", true}, {"views", 3}, {"viewers_preview", pill}}),
                                                          story(23, "video", "", {{"thumb", thumbOf(second)}})})}}})}};
    store.applyFeedForTesting(feed);
    // The photos come from local files, as an upload of this device does.
    for (const zelto::StoryAuthorPtr &a : store.authors())
        for (const zelto::StoryItemPtr &s : a->stories)
            if (s->id() == 11 || s->id() == 22) s->localPath = photoPath;
    // An upload that never got a server id, so it is known by its local key. The state table
    // reaches it as story 2 of author 0, behind the two stories from the feed.
    auto failed = std::make_shared<zelto::StoryItem>(zelto::Json{{"id", 0}, {"kind", "image"}, {"status", "sending"}});
    failed->localKey = QStringLiteral("l1");
    failed->localPath = photoPath;
    failed->failed = true;
    store.addToQueueForTesting(failed);

    struct State {
        const char *name;
        // Positions, not ids: author is handed to the viewer as its starting point, and story is
        // the number of steps forward from that author's first story.
        int author, story;
        const char *action;  // a header or footer button to press, or null
    };
    // Author 0, story 0 appears three times: plain, with the viewers sheet, and with the delete
    // question. Each state gets a new window, so an open sheet cannot leak into the next shot.
    const State states[] = {{"story-viewer-text", 1, 0, nullptr},        {"story-viewer-photo", 1, 1, nullptr},
                            {"story-viewer-video-error", 1, 2, nullptr}, {"story-viewer-mine", 0, 0, nullptr},
                            {"story-viewer-preparing", 0, 1, nullptr},   {"story-viewer-failed-upload", 0, 2, nullptr},
                            {"story-viewer-viewers", 0, 0, "story-seen-by"}, {"story-viewer-report", 1, 1, "story-report"},
                            {"story-viewer-delete", 0, 0, "story-delete"}};
    for (const Size &size : kSizes)
        for (const State &st : states) {
            QWidget window;
            auto *nav = rootNavigator(window, size);
            auto *viewer = new zelto::StoryViewerScreen(store.viewerOrder(), st.author);
            framework::detach(nav->push(viewer, QStringLiteral("story_viewer")));
            window.show();
            pumpEvents();
            // The viewer opens at an author, so a later story is reached by stepping: the video at
            // {1, 2} takes two calls. Pausing comes after the steps, to keep playback from moving
            // on during the waits below.
            for (int i = 0; i < st.story; ++i) viewer->playback().next();
            viewer->playback().pause();
            // The condition is never true, so this runs the event loop for the full 300 ms and
            // lets loading and animation go on.
            pumpUntil([] { return false; }, 300ms);
            if (st.action) {
                // Looked up by object name through the common base class, so push buttons and tool
                // buttons both match. A missing button is recorded as a failure, and the shot is
                // still taken.
                if (auto *b = window.findChild<QAbstractButton *>(QString::fromLatin1(st.action))) b->click();
                else shots.fail(QStringLiteral("no %1 in the story viewer").arg(QLatin1String(st.action)));
                pumpUntil([] { return false; }, 600ms);
            }
            shots.shoot(&window, size, QString::fromLatin1(st.name));
            nav->popToFirst();
            pumpEvents();
        }

    // The emoji picker.
    for (const Size &size : kSizes) {
        QWidget window;
        auto *nav = rootNavigator(window, size);
        auto *page = new QWidget;
        framework::detach(nav->push(page, QStringLiteral("editor")));
        window.show();
        // The page is a parameter and not a capture on purpose: parameters are copied into the
        // coroutine's frame, while captures would die with the temporary lambda at the end of this
        // statement, with the picker still open.
        framework::detach([](QWidget *page) -> QCoro::Task<void> { co_await zelto::showStoryEmojiPicker(page); }(page));
        pumpUntil([] { return false; }, 400ms);
        shots.shoot(&window, size, QStringLiteral("story-emoji-picker"));
        nav->popToFirst();
        pumpEvents();
    }
    // The store is shared by the whole process, so the invented feed and the failed upload must
    // not stay behind for later shots.
    store.clear();
    pumpEvents();
}

} // namespace shots
