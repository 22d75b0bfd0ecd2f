/*
 * Paints the rows of a conversation list and repaints just those that a change shows in.
 * fillConversationTile turns a conversation into ConversationTileData, which the delegate reads
 * from the model index and draws in one pass. Photos come from TileImages, which answers at once
 * with what it has and loads the rest in the background. When a photo arrives or a ring or status
 * changes, TileRowRepaints updates the affected rows on screen, and their next paint picks up the
 * new state. Activity rows keep moving because each paint asks for the next one.
 */
#include "zelto/widgets/conversation_tile.h"

#include "framework/workers.h"
#include "zelto/core/activity_text.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/format.h"
#include "zelto/core/previews.h"
#include "zelto/core/text_scale.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/agent_name.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/mention_badge.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/profile_card.h"
#include "zelto/widgets/ring_clock.h"
#include "zelto/widgets/ring_paint.h"
#include "zelto/widgets/self_memo_badge.h"
#include "zelto/widgets/typing_dots.h"
#include "zelto/widgets/typing_faces.h"

#include "framework/image_cache.h"

#include <QAbstractItemView>
#include <QScrollBar>
#include <QFutureWatcher>
#include <QImageReader>
#include <QPaintDevice>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>
#include <map>

namespace zelto {

namespace {

constexpr int kTileAvatar = 44;
constexpr int kTileDot = 14;
constexpr char32_t kTilePinGlyph = 0xe259;
constexpr char32_t kTileMuteGlyph = 0xe05a;
const QColor kTileSelected{0xF1, 0xF5, 0xF9};
const QColor kTileOpen{0xF8, 0xFA, 0xFC};
const QColor kTileAttention{0x7F, 0xB8, 0xF0};
const QColor kTileAttentionInk{0x0B, 0x25, 0x45};
const QColor kTileUnreadPreview{0x33, 0x41, 0x55};
const QColor kTileActivity{0x0D, 0x6E, 0xFD};

// Fonts made once per text size (painting runs for every visible row of every
// frame); kept until the process ends so that none outlives the application's
// font database. The texts follow the user's text size; the avatar's initials
// and the marks keep theirs, as the avatar does.
struct TileFonts {
    explicit TileFonts(double s)
        : name(kitFont(px(14, s), QFont::DemiBold)), time(kitFont(px(11, s))), timeUnread(kitFont(px(11, s), QFont::DemiBold)),
          preview(kitFont(px(13, s))), previewUnread(kitFont(px(13, s), QFont::Medium)),
          activity(kitFont(px(13, s), QFont::Medium)), badge(kitFont(px(11, s), QFont::Bold)), site(kitFont(px(11, s))) {}
    QFont name, time, timeUnread, preview, previewUnread, activity, badge, site;
    QFont initials = kitFont(14, QFont::DemiBold), ringInitials = kitFont(13, QFont::DemiBold);
    QFont glyph = lucideFont(12);
    // Size 13 at scale 1.25 is 16.25 and becomes 16; the floor of 1 keeps a tiny scale from asking
    // for a font of size 0.
    static int px(int size, double scale) { return std::max(1, int(std::lround(size * scale))); }
    static const TileFonts &get() {
        static std::map<int, const TileFonts *> made;
        const double scale = TextScale::value().value();
        // Keyed by whole percent, 1.25 as 125, because doubles make poor map keys. `fonts` refers
        // to the map's own slot, so the assignment below stores the new set for the next paint.
        const TileFonts *&fonts = made[int(std::lround(scale * 100))];
        if (!fonts) fonts = new TileFonts(scale);
        return *fonts;
    }
};

QString tileBadgeText(qint64 n) { return n > 99 ? QStringLiteral("99+") : QString::number(n); }

// A fully rounded chip 18 high ending at `right`; answers its left edge.
int drawTileChip(QPainter *p, int right, int centreY, const QString &text, const QColor &fg, const QColor &bg,
                 const QFont &font) {
    const QFontMetrics fm(font);
    const int h = 18;
    // Six pixels of padding at each side, but at least as wide as high: a text 5 wide would give
    // 17 and gets 18, a circle. A text 20 wide gives 32, so with `right` at 300 the chip starts at
    // 268, which is the value returned.
    const int w = std::max(fm.horizontalAdvance(text) + 12, h);
    const QRect r(right - w, centreY - h / 2, w, h);
    p->setPen(Qt::NoPen);
    p->setBrush(bg);
    p->drawRoundedRect(r, h / 2.0, h / 2.0);
    p->setPen(fg);
    p->setFont(font);
    p->drawText(r, Qt::AlignCenter, text);
    return r.left();
}

// Repaints the activity rows of one view: the rows painted with dots on the
// next frame, those with an expected time 15 s later. Each paint asks again,
// so rows that scroll away or a hidden view stop it.
class TileActivityRepaint : public QObject {
public:
    // One helper per view, found again among the view's children on each paint. A widget that is
    // not an item view gets none, and its rows then do not repaint by themselves.
    static TileActivityRepaint *of(const QWidget *widget) {
        auto *view = qobject_cast<const QAbstractItemView *>(widget);
        if (!view) return nullptr;
        // No meta object of its own: findChild would take any child for it.
        for (QObject *child : view->children())
            if (auto *found = dynamic_cast<TileActivityRepaint *>(child)) return found;
        // Becomes a child of the view, which therefore deletes it. The cast is needed because a
        // style option hands out its widget as const.
        return new TileActivityRepaint(const_cast<QAbstractItemView *>(view));
    }
    // Called from paint. The rectangles of several rows gather in one region, and a timer that is
    // already running is left alone, so rows painted later join the same shot instead of pushing
    // it back. A row can be in both regions: a one-to-one activity with an expected time needs the
    // dots and the tick.
    void note(const QRect &rect, bool dots, bool eta) {
        if (dots) {
            frameRegion_ += rect;
            if (!frame_.isActive()) frame_.start(TypingDots::kFrame);
        }
        if (eta) {
            tickRegion_ += rect;
            if (!tick_.isActive()) tick_.start(framework::Duration{15000});
        }
    }

private:
    explicit TileActivityRepaint(QAbstractItemView *view) : QObject(view), view_(view) {
        frame_.setCallback([this] { flush(frameRegion_); });
        tick_.setCallback([this] { flush(tickRegion_); });
    }
    // `region` is one of the two members. It is emptied before the update, so the paint that
    // follows gathers into a fresh one; for a hidden view the rows are dropped and the cycle rests
    // until something paints them again.
    void flush(QRegion &region) {
        const QRegion r = region;
        region = QRegion();
        if (view_ && view_->isVisible()) view_->viewport()->update(r);
    }
    QPointer<QAbstractItemView> view_;
    QRegion frameRegion_, tickRegion_;
    framework::Timer frame_, tick_;
};

} // namespace

// ---- avatar photos

TileImages::TileImages(QObject *parent) : QObject(parent), holder_(std::make_unique<QWidget>()) {}

// Loaders still parented to holder_ go with it, and pending watchers go as children of this
// object. A worker that is still decoding does no harm, since roundFile is static and uses nothing
// of the instance.
TileImages::~TileImages() = default;

// Cuts the centre of the image to a circle. The shorter side is scaled to `side` and the overhang
// falls outside the canvas at both ends: 200x100 at side 44 becomes 88x44 and is drawn at x = -22.
// A null image or a side of 0 gives a null image, which finish() records as a failure.
QImage TileImages::round(const QImage &image, int side) {
    if (image.isNull() || side <= 0) return {};
    const QImage scaled = image.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    QImage out(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, and the corners outside the circle are not painted
    // below.
    out.fill(Qt::transparent);
    QPainter p(&out);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    QPainterPath clip;
    clip.addEllipse(QRectF(0, 0, side, side));
    p.setClipPath(clip);
    p.drawImage(QPointF((side - scaled.width()) / 2.0, (side - scaled.height()) / 2.0), scaled);
    return out;
}

QImage TileImages::roundFile(const QString &path, int side) {
    // Decoded at the width whose shorter side covers the circle.
    const QSize natural = QImageReader(path).size();
    // For side 88, a 400x300 photo is decoded 118 wide (88 * 400 / 300 rounded up), which leaves
    // its height at no less than 88; a 300x400 one is decoded 88 wide. When the header gives no
    // size the width stays empty and round() does all the scaling.
    std::optional<int> width;
    if (natural.isValid() && natural.height() > 0)
        width = natural.width() > natural.height()
                    ? int(std::ceil(double(side) * natural.width() / natural.height()))
                    : side;
    return round(NetImage::decodeFile(path, width), side);
}

// Called while painting, so it does not wait: it returns the entry's picture as it stands, and the
// first request for a key also starts the loading. The outcome is announced later through
// arrived(), upon which the caller paints again and asks again. An empty url or a diameter of 0
// fails at once without taking an entry.
TileImages::Picture TileImages::avatar(const QString &url, int diameter, qreal dpr) {
    if (url.isEmpty() || diameter <= 0) return {State::Failed, {}};
    // Device pixels: a 44 wide avatar at a ratio of 1.5 is made 66 wide. The side is part of the
    // key, so the same photo at another size or on a denser screen has its own entry.
    const int side = std::max(1, int(std::lround(diameter * dpr)));
    const QString key = url + u'|' + QString::number(side);
    // Entries that are loading or have failed are hits too. That keeps every repaint from starting
    // the same load again, and it means a failure stands until its entry is evicted.
    if (const auto it = entries_.constFind(key); it != entries_.constEnd()) return it->picture;

    // Evicts in the order of first request; a hit does not move its key back. order_ and entries_
    // hold the same keys and have to change together.
    while (static_cast<int>(order_.size()) >= kKept) {
        const auto gone = entries_.take(order_.front());
        if (gone.loader) gone.loader->deleteLater();
        order_.pop_front();
    }
    order_.push_back(key);
    Entry &entry = entries_[key];
    entry.url = url;
    // Decodes the cached file on a worker; the UI thread only paints the result.
    auto decode = [this, key, side, dpr](const QString &path) {
        auto *watcher = new QFutureWatcher<QImage>(this);
        // Runs on the UI thread, where result() no longer blocks because the job is done. It is
        // connected before setFuture, so a job that ends at once is reported as well.
        connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher, key, dpr] {
            finish(key, watcher->result(), dpr);
            watcher->deleteLater();
        });
        watcher->setFuture(QtConcurrent::run(framework::workers(), &TileImages::roundFile, path, side));
        return watcher;
    };
    const QString cacheKey = NetImage::cacheKey(url);
    auto &cache = framework::ImageCache::I();
    if (cache.contains(cacheKey)) {
        // The watcher takes the loader's place, so the entry counts as loading while the worker
        // decodes. The answer here is still the new entry's initial picture.
        entry.loader = decode(cache.pathFor(cacheKey));
        return entry.picture;
    }
    // Not on disk yet: a network image that is never shown fetches it into the cache.
    auto *loader = new NetImage(holder_.get());
    loader->setBox(diameter, diameter);
    loader->setCacheWidth(diameter);
    entry.loader = loader;
    // Second stage of a network fetch: once the loader has settled, the file it left in the cache
    // goes through the same decode as a photo that was on disk from the start. `decode` is
    // captured by copy because this handler outlives the call that made it.
    connect(loader, &NetImage::stateChanged, this, [this, loader, key, cacheKey, side, dpr, decode] {
        const NetImage::State state = loader->state();
        if (state == NetImage::State::Loading) return;
        const auto it = entries_.find(key);
        // The key may have been evicted meanwhile, or evicted and requested anew with another
        // loader; a loader that is no longer the entry's own must not decide its picture.
        if (it == entries_.end() || it->loader != loader) return;
        // Disconnected first, as the loader lives on until the event loop deletes it and a further
        // state change would run this handler again.
        loader->disconnect(this);
        loader->deleteLater();
        if (state != NetImage::State::Shown) return finish(key, {}, dpr);
        auto &cache = framework::ImageCache::I();
        if (cache.contains(cacheKey)) it->loader = decode(cache.pathFor(cacheKey));
        else finish(key, round(loader->pixmap().toImage(), side), dpr);  // a vector picture, drawn at the size
    });
    loader->setUrl(url);
    // Looked up again instead of read through `entry`: if setUrl reports a state before it
    // returns, finish() and the arrived() handlers have already run, and a hash that has changed
    // in between can leave the old reference dangling.
    const auto it = entries_.constFind(key);
    return it != entries_.constEnd() ? it->picture : Picture{State::Failed, {}};
}

// Where both stages end, for good or bad. Clearing the loader takes the entry out of loading(),
// and arrived() is emitted for a failure too, since the row then has to change from the
// placeholder to the initials. An entry evicted in the meantime is passed over.
void TileImages::finish(const QString &key, const QImage &image, qreal dpr) {
    const auto it = entries_.find(key);
    if (it == entries_.end()) return;
    it->loader = nullptr;
    if (image.isNull()) {
        it->picture = {State::Failed, {}};
    } else {
        QImage shown = image;
        // Gives the image its logical size: 66 pixels at a ratio of 1.5 count as 44.
        shown.setDevicePixelRatio(dpr);
        it->picture = {State::Shown, shown};
    }
    emit arrived(it->url);
}

// Counts the entries whose fetch or decode is still under way.
int TileImages::loading() const {
    int n = 0;
    for (const Entry &e : entries_) n += e.loader ? 1 : 0;
    return n;
}

// ---- repainting the rows a change shows in

namespace {

// The expiry counts as well, so a status that is merely prolonged is also a change.
bool sameStatus(const CustomStatus &a, const CustomStatus &b) {
    return a.emoji == b.emoji && a.text == b.text && a.expiresAt == b.expiresAt;
}

// The users whose entry differs between `before` and `after`.
template <typename V, typename Same>
QSet<qint64> changedUsers(const QHash<qint64, V> &before, const QHash<qint64, V> &after, Same same) {
    // The first pass finds new and altered entries, the second those that have gone. From {1:a,
    // 2:b} to {2:c, 3:d} the first gives 2 and 3 and the second adds 1.
    QSet<qint64> out;
    for (auto it = after.constBegin(); it != after.constEnd(); ++it) {
        const auto was = before.constFind(it.key());
        if (was == before.constEnd() || !same(*was, it.value())) out.insert(it.key());
    }
    for (auto it = before.constBegin(); it != before.constEnd(); ++it)
        if (!after.contains(it.key())) out.insert(it.key());
    return out;
}

} // namespace

namespace {

// Calls `each` with every row of a shown `view` that is on screen, and its rectangle.
void forRowsOnScreen(QAbstractItemView *view, const std::function<void(const QModelIndex &, const QRect &)> &each) {
    if (!view || !view->model() || !view->isVisible()) return;
    QAbstractItemModel *model = view->model();
    const QRect area = view->viewport()->rect();
    const QModelIndex first = view->indexAt(area.topLeft());
    const int rows = model->rowCount(view->rootIndex());
    // Starts at the row under the top left corner instead of walking the whole model. If no row
    // lies there, it starts from row 0 and the intersects() test skips what is above the viewport.
    for (int row = first.isValid() ? first.row() : 0; row < rows; ++row) {
        const QModelIndex index = model->index(row, 0, view->rootIndex());
        const QRect r = view->visualRect(index);
        // Relies on rows laid out from top to bottom: the first one below the viewport ends the
        // walk.
        if (r.top() > area.bottom()) break;
        if (r.intersects(area)) each(index, r);
    }
}

} // namespace

// The functions in `keys` tell which url and which users a row shows; a part whose function is
// missing is left out. The view's model has to be set before this object is made, because the
// connections at the end go to the model the view has at that moment.
TileRowRepaints::TileRowRepaints(QAbstractItemView *view, TileImages *images, Keys keys)
    : QObject(view), view_(view), keys_(std::move(keys)) {
    if (images && keys_.url)
        connect(images, &TileImages::arrived, this, [this](const QString &url) {
            // An empty url would match every row without a photo.
            if (url.isEmpty()) return;
            updateRows(view_, [this, &url](const QModelIndex &index) { return keys_.url(index) == url; });
        });
    AvatarRings &store = AvatarRings::I();
    // The stores hand over their whole table, so the last one is kept to work out who changed.
    // shownRings() reads this copy too, which is why it is replaced at each notice, even if no row
    // on screen is affected.
    rings_ = store.rings().value();
    store.rings().listen(this, [this](const QHash<qint64, QString> &now) {
        const QSet<qint64> users = changedUsers(rings_, now, std::equal_to<QString>());
        rings_ = now;
        updateUsers(users, keys_.ringUser);
    });
    if (keys_.statusUser) {
        statuses_ = store.statuses().value();
        store.statuses().listen(this, [this](const QHash<qint64, CustomStatus> &now) {
            const QSet<qint64> users = changedUsers(statuses_, now, sameStatus);
            statuses_ = now;
            updateUsers(users, keys_.statusUser);
        });
    }
    // Animating needs both the user and the face's rectangle. Without them rows still repaint when
    // a ring changes, but none is handed to PaintedRings.
    if (!keys_.ringFace || !keys_.ringUser) return;
    moving_ = new PaintedRings(view->viewport(), [this] { return shownRings(); });
    // Whether a moving ring is on screen changes with what the list shows and where it stands.
    auto changed = [this] {
        if (moving_) moving_->changed();
    };
    store.rings().listen(this, [changed](const QHash<qint64, QString> &) { changed(); });
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, changed);
    if (QAbstractItemModel *model = view->model()) {
        connect(model, &QAbstractItemModel::rowsInserted, this, changed);
        connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
        connect(model, &QAbstractItemModel::modelReset, this, changed);
        connect(model, &QAbstractItemModel::layoutChanged, this, changed);
        connect(model, &QAbstractItemModel::dataChanged, this, changed);
    }
}

// The callback handed to PaintedRings: it goes over the visible rows afresh at each call, so it
// follows scrolling and model changes without keeping a list. Rows without a user, a ring or a
// face rectangle are left out.
std::vector<PaintedRings::Shown> TileRowRepaints::shownRings() const {
    std::vector<PaintedRings::Shown> out;
    forRowsOnScreen(view_, [&](const QModelIndex &index, const QRect &row) {
        const qint64 user = keys_.ringUser(index);
        if (user <= 0) return;
        const QString ring = rings_.value(user);
        if (ring.isEmpty()) return;
        const QRect face = keys_.ringFace(index, row);
        if (!face.isEmpty()) out.push_back({face, ring});
    });
    return out;
}

// A user id of 0 or less means that the row has no such user, so it does not match even if the set
// held that id.
void TileRowRepaints::updateUsers(const QSet<qint64> &users, const std::function<qint64(const QModelIndex &)> &userOf) {
    if (users.isEmpty() || !userOf) return;
    updateRows(view_, [&](const QModelIndex &index) {
        const qint64 user = userOf(index);
        return user > 0 && users.contains(user);
    });
}

void TileRowRepaints::updateRows(QAbstractItemView *view, const std::function<bool(const QModelIndex &)> &shows) {
    forRowsOnScreen(view, [&](const QModelIndex &index, const QRect &row) {
        if (shows(index)) view->viewport()->update(row);
    });
}

// Asking TileImages for the photo is also what starts its loading, so only avatars that get
// painted are fetched here. Without a url or an image store the picture counts as failed, which
// draws the initials on the colour chosen by `seed`.
void paintTileAvatar(QPainter &p, const QRectF &box, const QString &url, const QString &name, qint64 seed,
                     TileImages *images, const QFont &initialsFont) {
    p.save();
    p.setPen(Qt::NoPen);
    // The ratio of the device being painted on, so that the photo is made for its real pixels.
    const qreal dpr = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    const TileImages::Picture pic = images && !url.isEmpty()
                                        ? images->avatar(url, int(std::lround(box.width())), dpr)
                                        : TileImages::Picture{TileImages::State::Failed, {}};
    switch (pic.state) {
    case TileImages::State::Shown:
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(box, pic.image);
        break;
    case TileImages::State::Loading:
        p.setBrush(palette::kBorder);
        p.drawEllipse(box);
        break;
    case TileImages::State::Failed:
        p.setBrush(Q::colorFor(seed));
        p.drawEllipse(box);
        p.setPen(Qt::white);
        p.setFont(initialsFont);
        p.drawText(box, Qt::AlignCenter, initials(name));
        break;
    }
    p.restore();
}

// A ring is a string that either names a decoration, when decorationSpec knows it, or stands for a
// colour. With the clock stopped or reduced motion on, the decoration is told not to move and the
// colour ring gets no time.
void paintTileRing(QPainter &p, const QRectF &avatar, qint64 ringUserId) {
    if (ringUserId <= 0) return;
    const QString ring = AvatarRings::I().rings().value().value(ringUserId);
    if (ring.isEmpty()) return;
    const RingClock &clock = RingClock::I();
    const bool moving = clock.running() && !RingClock::reduceMotion().value();
    const qint64 elapsed = clock.elapsedMs();
    if (const auto spec = decorationSpec(ring))
        ring_paint::decoration(p, avatar.center(), ring, *spec, avatar.width(), elapsed, moving);
    else
        ring_paint::colourRing(p, avatar.center(), avatar.width(), avatarRingColor(ring, false),
                               moving ? std::optional<qint64>(elapsed) : std::nullopt);
}

// Fills in what follows from the conversation and its activities. Name, time, unread count,
// selection, story ring and the pin and mute marks are not touched and have to come from the
// caller.
void fillConversationTile(ConversationTileData &t, const Conversation &c, const QList<Activity> &activities) {
    t.full = true;
    t.selfNotes = c.isSelf();
    t.group = c.isGroup();
    const bool site = c.isSite();
    const std::optional<ChatUser> other = c.otherUser;
    t.agent = !t.group && other && other->isAgent;
    // Presence belongs to a single other person: notes to oneself, groups, sites and bots have
    // none, nor has a conversation whose other user is unknown.
    if (t.selfNotes || t.group || site || !other || other->isBot) t.presence.reset();
    else t.presence = effectivePresence(other);
    if (t.selfNotes) t.kindPill = selfNotesPillLook();
    else if (c.isPortal()) t.kindPill = portalPillLook(c.externalKind());
    else if (site) t.kindPill = sitePillLook();
    else t.kindPill = {};
    t.chip.clear();
    t.activities = activities;
    t.typing = !activities.isEmpty();
    if (!t.typing) {
        std::optional<Message> last;
        auto &engine = ChatController::I();
        // The last message comes from a list the controller already holds; without one the preview
        // is made from the conversation alone.
        if (engine.hasMessageList(c.id)) {
            const QList<Message> &messages = engine.messagesFor(c.id)->value();
            if (!messages.isEmpty()) last = messages.last();
        }
        t.preview = conversationPreview(c, last);
        if (t.preview.isEmpty()) t.preview = QStringLiteral(" ");
    } else {
        t.preview = activityListText(activities, t.group);
    }
    t.avatarUrl = site ? QString() : c.avatarUrl();
    t.ringUserId = !t.group && !site && other ? other->id : 0;
    t.siteStatus = c.siteStatus;
    // Blank text counts as empty. A status with a blank assignee still gets the line, with "No
    // assignee" in it.
    t.siteLine = site && (!c.assignedUserName.trimmed().isEmpty() || !c.siteStatus.trimmed().isEmpty());
    if (t.siteLine) {
        t.website = true;
        t.assignee = c.assignedUserName.trimmed().isEmpty() ? zelto::tr("Sem responsável", "担当者なし", "No assignee")
                                                            : c.assignedUserName.trimmed();
    }
}

// For a rect of 300x64 at the origin the box spans x 4 to 295 and y 1 to 62, and the avatar starts
// at (14, 10), with 9 pixels free above and below. With attention the 3 pixel bar and a gap of 7
// add up to the same 10, so faces stay in one column whether or not a row has the bar.
ConversationTileGeometry ConversationTileGeometry::of(const QRect &rect, const ConversationTileData &t) {
    ConversationTileGeometry g;
    g.box = rect.adjusted(4, 1, -4, -1);
    const int left = t.attention > 0 ? 7 + 3 : 10;
    g.avatar = QRect(g.box.left() + left, g.box.center().y() - kTileAvatar / 2 + 1, kTileAvatar, kTileAvatar);
    if (t.attention > 0) g.bar = QRect(g.box.left(), g.box.top() + 8, 3, g.box.height() - 16);
    return g;
}

ConversationTile::ConversationTile(int rowHeight, QObject *parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

QSize ConversationTile::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const {
    return {240, rowHeight_};
}

void ConversationTile::paint(QPainter *painter, const QStyleOptionViewItem &option,
                                     const QModelIndex &index) const {
    const QVariant v = index.data(ConversationTileData::TileRole);
    // An index that carries no tile data paints nothing.
    if (!v.canConvert<ConversationTileData>()) return;
    const auto tile = v.value<ConversationTileData>();
    paintTile(painter, option.rect, tile, option.state & QStyle::State_MouseOver, images_);
    // Painting asks for the next repaint. The dots of a one-to-one row need the next frame; a
    // group shows faces instead and comes back only for an expected time.
    if (tile.full && !tile.activities.isEmpty())
        if (auto *repaint = TileActivityRepaint::of(option.widget))
            repaint->note(option.rect, !tile.group, activitiesHaveEta(tile.activities));
}

// The unnamed flag is the mouse-over state, which does not affect the drawing. The order matters:
// ground, bar, face, ring and presence lie on top of each other, and on each text line what stands
// at the right is measured first, so that the text knows its room.
void ConversationTile::paintTile(QPainter *p, const QRect &rect, const ConversationTileData &t, bool,
                                         TileImages *images) {
    const TileFonts &f = TileFonts::get();
    const bool unread = t.unread > 0;
    const ConversationTileGeometry g = ConversationTileGeometry::of(rect, t);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::TextAntialiasing);
    const QColor ground = t.selected ? kTileSelected : t.open ? kTileOpen : QColor(Qt::transparent);
    if (ground.alpha() > 0) {
        p->setPen(Qt::NoPen);
        p->setBrush(ground);
        p->drawRoundedRect(g.box, 8, 8);
    }
    if (!g.bar.isEmpty()) {
        p->setPen(Qt::NoPen);
        p->setBrush(kTileAttention);
        p->drawRoundedRect(g.bar, 1.5, 1.5);
    }

    // Avatar: the photo or the initials; the story ring around a smaller face,
    // else the person's avatar ring; the presence dot, the notes badge.
    const QRect avatar = g.avatar;
    QRectF face(avatar);
    if (t.storyRing) {
        // As the story-aware avatar lays it out: the face centred, inside the line and a gap.
        const double line = StoryAvatarRing::lineWidth(kTileAvatar);
        const int inner = int(std::lround(kTileAvatar - 2 * line - 3));
        const int inset = (kTileAvatar - inner) / 2;
        face = QRectF(avatar.left() + inset, avatar.top() + inset, inner, inner);
        // Without a list of seen stories the ring is drawn as one unseen segment.
        ring_paint::storyRing(*p, QRectF(avatar), t.storySeen.isEmpty() ? QList<bool>{false} : t.storySeen, line);
    }
    paintTileAvatar(*p, face, t.avatarUrl, t.avatarName, t.avatarSeed, images, t.storyRing ? f.ringInitials : f.initials);
    if (!t.storyRing) paintTileRing(*p, face, t.ringUserId);
    if (t.full && t.presence) {
        if (t.storyRing) {
            const double dot = 10, inset = 1;
            ring_paint::presence(*p, QRectF(face.right() - dot - inset, face.bottom() - dot - inset, dot, dot),
                                 *t.presence, Qt::white);
        } else {
            // QRect::right() is the last pixel inside, hence the + 1: an avatar from x 14 has
            // right() 57, and the dot runs from 44 to 58. The QRectF used with the story ring has
            // its true edge there and needs no correction.
            ring_paint::presence(*p, QRectF(avatar.right() + 1 - kTileDot, avatar.bottom() + 1 - kTileDot, kTileDot, kTileDot),
                                 *t.presence, Qt::white);
        }
    }
    if (t.selfNotes) SelfMemoAvatarBadge::paint(*p, QRectF(avatar), false);

    const int left = avatar.right() + 1 + 12;
    const int right = g.box.right() - 10;
    const int nameH = QFontMetrics(f.name).height();
    const int lineH = QFontMetrics(f.preview).height();
    const bool third = t.full ? t.siteLine : t.website;
    const int thirdH = third ? 3 + 18 : 0;
    // Centres the block of two or three lines. With a name 17 high and a preview 16 high the block
    // is 35, so around a centre of 31 it starts at 31 - 17 + 1 = 15; a third line adds 21 and
    // moves the start up to 4.
    const int nameY = g.box.center().y() - (nameH + 2 + lineH + thirdH) / 2 + 1;

    // First line, from the right: time; then from the left: name, pill, pin and mute marks.
    int timeLeft = right;
    if (!t.time.isEmpty()) {
        const QFont &tf = unread ? f.timeUnread : f.time;
        const int timeW = QFontMetrics(tf).horizontalAdvance(t.time);
        p->setFont(tf);
        p->setPen(unread ? palette::kPrimaryBright : palette::kMuted);
        p->drawText(QRect(right - timeW, nameY, timeW, nameH), Qt::AlignRight | Qt::AlignVCenter, t.time);
        timeLeft = right - timeW - 8;
    }
    const PillLook pill = t.full ? t.kindPill : PillLook{t.chip, palette::kPrimary, palette::kBlueTint, false};
    const int pillW = pill.text.isEmpty() ? 0 : pillSize(pill).width() + 6;
    const int marksW = (t.pinned ? 16 : 0) + (t.muted ? 16 : 0);
    // The pill and the marks are set aside before the name, so that a long name loses room instead
    // of pushing them into the time. From left 70 to timeLeft 247, a pill taking 46 and both marks
    // taking 32 leave 99.
    const int nameRoom = std::max(0, timeLeft - left - pillW - marksW);
    // The value returned is used as the width the name took, so the pill follows the name's end
    // and not the end of its room.
    int x = left + AgentName::paint(*p, QRect(left, nameY, nameRoom, nameH), t.name, t.agent, f.name, palette::kInk);
    if (pillW) x += 6 + paintPill(*p, x + 6, nameY + nameH / 2, pill);
    p->setFont(f.glyph);
    p->setPen(palette::kMuted);
    for (const auto &[on, glyph] : {std::pair{t.pinned, kTilePinGlyph}, std::pair{t.muted, kTileMuteGlyph}}) {
        if (!on) continue;
        p->drawText(QRect(x + 4, nameY, 12, nameH), Qt::AlignCenter, lucideGlyph(glyph));
        // 4 of gap and 12 of glyph, the same 16 that marksW set aside for each mark.
        x += 16;
    }

    // Second line: the preview or the activity line; the mention mark and the
    // unread badge, or the attention chip, at the right.
    const int lineY = nameY + nameH + 2;
    const int lineMid = lineY + lineH / 2;
    int lineRight = right;
    // lineRight moves left with each mark placed, and the text below ends there. Unread messages
    // take precedence over the attention chip, and the mention mark appears only beside an unread
    // badge.
    if (unread) {
        lineRight = drawTileChip(p, lineRight, lineMid, tileBadgeText(t.unread), Qt::white, palette::kPrimaryBright, f.badge) - 8;
        if (t.mention) {
            MentionBadge::paint(*p, QPointF(lineRight - MentionBadge::kSize, lineMid - MentionBadge::kSize / 2.0));
            lineRight -= MentionBadge::kSize + 8;
        }
    } else if (t.attention > 0) {
        lineRight = drawTileChip(p, lineRight, lineMid, QString::number(t.attention), kTileAttentionInk, kTileAttention,
                                 f.badge) - 8;
    }
    int textLeft = left;
    if (t.full && !t.activities.isEmpty()) {
        if (t.group) {
            const QSize faces = TypingFaces::sizeFor(static_cast<int>(std::min<qsizetype>(3, t.activities.size())), 16);
            TypingFaces::paint(*p, QPointF(left, lineMid - faces.height() / 2.0), t.activities, 16, Qt::white);
            textLeft += faces.width() + 6;
        } else {
            const QString phase = t.activities.first().phase;
            // The dots' phase comes from the steady clock and not from a counter, so a repaint
            // needs no state and rows painted in the same frame move together.
            TypingDots::paint(*p, QPointF(left, lineMid - TypingDots::kHeight / 2.0), phase,
                              TypingDots::valueAt(framework::Clock::I().steadyNow()));
            textLeft += TypingDots::pillSize(phase).width() + 6;
        }
        // Worked out at each paint instead of taken from t.preview, which dates from when the tile
        // was filled.
        const QString text = activityListText(t.activities, t.group);
        p->setFont(f.activity);
        p->setPen(kTileActivity);
        // On a very narrow row the marks can pass the text's start; the width is then 0 and not
        // negative.
        p->drawText(QRect(textLeft, lineY, std::max(0, lineRight - textLeft), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(f.activity).elidedText(text, Qt::ElideRight, std::max(0, lineRight - textLeft)));
    } else {
        const QFont &pf = unread ? f.previewUnread : f.preview;
        p->setFont(pf);
        p->setPen(t.typing ? kTileActivity : unread ? kTileUnreadPreview : palette::kSlateLight);
        p->drawText(QRect(left, lineY, std::max(0, lineRight - left), lineH), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(pf).elidedText(t.preview, Qt::ElideRight, std::max(0, lineRight - left)));
    }

    // Website rows: the status pill and the assignee.
    if (third) {
        // The 3 of gap and 18 of height match thirdH above. paintPill takes the pill's middle,
        // hence y + 9, and the width it returns places the assignee.
        const int y = lineY + lineH + 3;
        const PillLook status = t.full ? siteStatusLook(t.siteStatus)
                                       : PillLook{t.statusLabel, palette::kSlate, palette::kTint, false};
        const int w = paintPill(*p, left, y + 9, status);
        p->setFont(f.site);
        p->setPen(palette::kMuted);
        const QRect who(left + w + 6, y, std::max(0, right - left - w - 6), 18);
        p->drawText(who, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(f.site).elidedText(t.assignee, Qt::ElideRight, who.width()));
    }
    p->restore();
}

} // namespace zelto
