/*
 * Works out and shows the home screen's conversation lists for the chats, website and group tabs,
 * and hands out the context tab from the same factory. The row functions choose and order
 * conversations with the help of cached keys, tileFor() turns each into the data its row is
 * painted from, and ConversationListBody::rebuild() feeds the model and picks the page to show.
 * Changes in the engine, the desktop pane and the stories ask for one gathered rebuild. Mouse
 * events pass the pull-to-refresh filter before the list view sorts them into tap, long press and
 * drag, so a claimed pull has to cancel the view's own press.
 */
#include "zelto/screens/home/conversation_lists.h"

#include "zelto/l10n/app_lang.h"
#include "zelto/core/avatar_ring.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/format.h"
#include "zelto/core/previews.h"
#include "zelto/core/text_scale.h"
#include "zelto/api/stories_store.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/l10n/presence_strings.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/home/context_tab.h"
#include "zelto/screens/home/external_queue_section.h"
#include "zelto/screens/home/home_shell.h"
#include "zelto/screens/home/site_status_group.h"
#include "zelto/screens/routes.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/story_aware_avatar.h"

#include "framework/clock.h"
#include "framework/task.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <algorithm>

namespace zelto {

namespace {

constexpr char32_t kListChatGlyph = 0xe116;     // message-circle
constexpr char32_t kListGlobeGlyph = 0xe0e8;    // globe
constexpr char32_t kListContactsGlyph = 0xe1a4; // users
constexpr char32_t kListGroupGlyph = 0xe1a2;    // user-plus: the new-group button

// The form the matching functions expect a query in: they compare it as it is with lower-cased
// names and previews.
QString lowerTrimmed(const QString &s) { return s.trimmed().toLower(); }

QString tabName(HomeTab tab) { return homeTabName(tab); }

// The relative time of a last message, worked out once a minute per time text.
QString tileTime(const QString &at) {
    if (at.isEmpty()) return {};
    // Keyed by the time text, so conversations with the same time share an entry. It is never
    // destroyed, so painting late during shutdown cannot meet a dead cache.
    static auto *cache = new QHash<QString, QPair<qint64, QString>>;
    // Whole minutes since the clock's zero: 119 seconds give 1 and 120 give 2, so a text made at
    // 119 is worked out again one second later.
    const qint64 minute = framework::Clock::I().wallMicros() / 60'000'000;
    const auto it = cache->constFind(at);
    if (it != cache->constEnd() && it->first == minute) return it->second;
    // Old time texts would pile up as new messages come in. Dropping them all is cheap, as the
    // rows still shown refill the cache.
    if (cache->size() > 20000) cache->clear();
    QString text = relTime(Json(at.toStdString()));
    cache->insert(at, {minute, text});
    return text;
}

} // namespace

// ---- what the lists compute

namespace {

// Compares what makeKeys() reads, not what it produces, so an unchanged conversation costs no
// formatting. Any further field read there must be compared here too, or the row keeps its old
// text. Without an other user the name needs no test, because the id comparison already demands 0.
bool keysCurrent(const RowKeys &k, const Conversation &c) {
    const qint64 otherId = c.otherUser ? c.otherUser->id : 0;
    const bool otherBot = c.otherUser && c.otherUser->isBot;
    return k.raw == c.raw && k.otherId == otherId && k.otherBot == otherBot && k.assignedUserId == c.assignedUserId &&
           k.type == c.type && k.name == c.name && k.preview == c.lastMessagePreview && k.siteStatus == c.siteStatus &&
           k.assignedUserName == c.assignedUserName && (!c.otherUser || k.otherName == c.otherUser->name);
}

// Fills two halves: copies of the inputs, which keysCurrent() compares later, and the values
// derived from them. Things that change without the conversation, such as the time, the marks and
// typing, do not belong here; tileFor() adds them.
RowKeys makeKeys(const Conversation &c) {
    RowKeys k;
    k.raw = c.raw;
    k.type = c.type;
    k.name = c.name;
    k.preview = c.lastMessagePreview;
    k.siteStatus = c.siteStatus;
    k.assignedUserId = c.assignedUserId;
    k.assignedUserName = c.assignedUserName;
    if (c.otherUser) {
        k.otherId = c.otherUser->id;
        k.otherName = c.otherUser->name;
        k.otherBot = c.otherUser->isBot;
    }
    k.tab = c.listTab();
    k.self = c.isSelf();
    ConversationTileData &t = k.tile;
    t.id = c.id;
    t.name = c.displayName();
    // Folded once here, so a search over many rows does not lower-case each name and preview again
    // at every letter typed.
    k.foldedName = t.name.toLower();
    // The first match wins: the user's own memo, then a portal, then a website visitor. Other
    // conversations get no chip.
    if (k.self) t.chip = selfMemoBadge();
    else if (c.isPortal()) t.chip = externalKindLabel(c.externalKind());
    else if (c.isSite()) t.chip = zelto::tr("Site", "サイト", "Website");
    t.preview = conversationPreview(c);
    k.foldedPreview = t.preview.toLower();
    k.bucket = c.flowBucket();
    // An empty avatar name falls back to the shown name and a seed of 0 to the conversation's id,
    // so the avatar has something to be drawn from in either case.
    t.avatarName = c.avatarName().isEmpty() ? t.name : c.avatarName();
    t.avatarSeed = c.avatarSeed() ? c.avatarSeed() : c.id;
    // Stories belong to people, so only a one-to-one chat with a human gets an id; 0 means no
    // story ring. showsStoryRing() applies the same conditions and must change together with this
    // one.
    if (!c.isGroup() && !c.isSite() && !k.self && c.otherUser && !c.otherUser->isBot) k.storyUserId = c.otherUser->id;
    return k;
}

// The self memo's badge, lower-cased, for the current language.
const QString &foldedMemoBadge() {
    static QString lang, folded;
    // The badge is translated text, so it is folded again when the language changes.
    if (const QString now = AppLang::current(); now != lang || folded.isEmpty()) {
        lang = now;
        folded = selfMemoBadge().toLower();
    }
    return folded;
}

// The query must be trimmed and lower-cased already. The user's own memo is also found by its
// badge, since that word stands on the row but is not part of the name.
bool keysMatch(const RowKeys &k, const QString &query) {
    if (query.isEmpty()) return true;
    if (k.foldedName.contains(query)) return true;
    if (k.self && foldedMemoBadge().contains(query)) return true;
    return k.foldedPreview.contains(query);
}

} // namespace

// The reference points into the cache. A later call may insert or clear entries, so use it before
// asking for the next conversation and do not keep it.
const RowKeys &RowKeyCache::of(const Conversation &c) {
    // Names, chips and previews may hold translated words, so no entry outlives a change of
    // language.
    if (const QString lang = AppLang::current(); lang != lang_) {
        entries_.clear();
        lang_ = lang;
    }
    auto it = entries_.find(c.id);
    // An entry is made when missing and replaced in place when its inputs changed; otherwise the
    // stored one is returned as it is.
    if (it == entries_.end()) it = entries_.insert(c.id, makeKeys(c));
    else if (!keysCurrent(*it, c)) *it = makeKeys(c);
    return *it;
}

// Conversations that vanished leave their entries behind. With 100 listed, up to 456 entries are
// kept; beyond that all go and the next pass makes the needed ones again. Call it only when no
// reference from of() is in use.
void RowKeyCache::trim(qsizetype listed) {
    if (entries_.size() > 2 * listed + 256) entries_.clear();
}

bool conversationMatches(const Conversation &c, const QString &query, RowKeyCache &keys) {
    return keysMatch(keys.of(c), query);
}

// Returns pointers into `all`, which spares copying whole conversations. They hold only while that
// list lives and is not changed.
QList<const Conversation *> chatsTabRowRefs(const QList<Conversation> &all, const QSet<qint64> &pinned,
                                            const QString &query, RowKeyCache &keys) {
    struct Row {
        const Conversation *c;
        bool self;
        bool pinned;
    };
    std::vector<Row> rows;
    // Without a query nearly everything may be kept; with one usually few rows are, so a small
    // start is enough.
    rows.reserve(static_cast<size_t>(query.isEmpty() ? all.size() : 64));
    for (const Conversation &c : all) {
        const RowKeys &k = keys.of(c);
        // Groups are listed among the chats as well as in their own tab; website conversations are
        // not.
        if (k.tab != QLatin1String("chats") && k.tab != QLatin1String("groups")) continue;
        if (keysMatch(k, query)) rows.push_back({&c, k.self, pinned.contains(c.id)});
    }
    // The rows hold plain copies of the flags and no keys, so the cache may be cleared here.
    keys.trim(all.size());
    // The own memo comes first, then the pinned rows, then the newest message, so a pinned chat
    // from last week stands above an unpinned one from today. Being stable, the sort leaves rows
    // with equal times in the engine's order instead of letting them swap between rebuilds.
    std::stable_sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) {
        if (a.self != b.self) return a.self;
        if (a.pinned != b.pinned) return a.pinned;
        return a.c->lastMessageAt > b.c->lastMessageAt;
    });
    QList<const Conversation *> out;
    out.reserve(static_cast<qsizetype>(rows.size()));
    for (const Row &r : rows) out << r.c;
    return out;
}

// The same rows as copies, for callers that keep them longer than `all`.
QList<Conversation> chatsTabRows(const QList<Conversation> &all, const QSet<qint64> &pinned, const QString &query,
                                 RowKeyCache &keys) {
    QList<Conversation> out;
    for (const Conversation *c : chatsTabRowRefs(all, pinned, query, keys)) out << *c;
    return out;
}

// Counts first, filters second. The buckets are counted over all website rows and waiting visitors
// before the query is looked at, so the numbers in the status group stay put while the user types.
SiteTabRows siteTabRows(const QList<Conversation> &all, const std::optional<ExternalQueue> &queue,
                        const QString &query, RowKeyCache &keys) {
    SiteTabRows out;
    QList<const Conversation *> tabRows;
    for (const Conversation &c : all)
        if (keys.of(c).tab == QLatin1String("site")) tabRows << &c;
    keys.trim(all.size());
    const QList<ExternalQueueItem> waiting = waitingSiteItems(queue, all);
    QStringList buckets;
    buckets.reserve(tabRows.size() + waiting.size());
    for (const Conversation *c : tabRows) buckets << keys.of(*c).bucket;
    for (const ExternalQueueItem &item : waiting) buckets << item.flowBucket();
    out.counts = countSiteBuckets(buckets);
    // The stored choice is weighed against the counts, so the filter in use may differ from the
    // saved one; the caller must show `out.filter`.
    out.filter = siteFilterEffective(QStringLiteral("site"), out.counts);
    const bool all_ = out.filter == QLatin1String("all");
    for (const Conversation *c : tabRows) {
        const RowKeys &k = keys.of(*c);
        if ((all_ || k.bucket == out.filter) && keysMatch(k, query)) out.rows << *c;
    }
    // Waiting visitors are not searched: any query hides them, and only the listed conversations
    // are matched.
    if (query.isEmpty())
        for (const ExternalQueueItem &item : waiting)
            if (all_ || item.flowBucket() == out.filter) out.waiting << item;
    return out;
}

// Merges two sources. The group list gives the order, and groups known only to the engine follow
// at the end. The query must be lower-cased and is matched with names only, not with previews.
QList<Conversation> groupsTabRows(const QList<GroupItem> &groups, const QList<Conversation> &all, const QString &query) {
    QHash<qint64, int> engineIndex;
    // Index by id, so each group finds its conversation without a scan. With a duplicate id the
    // first one counts.
    for (int i = 0; i < all.size(); ++i)
        if (!engineIndex.contains(all[i].id)) engineIndex.insert(all[i].id, i);
    QList<Conversation> out;
    QSet<qint64> kept;
    for (const GroupItem &g : groups) {
        if (!query.isEmpty() && !g.name().toLower().contains(query)) continue;
        const qint64 id = g.id();
        if (kept.contains(id)) continue;
        kept.insert(id);
        const auto at = engineIndex.constFind(id);
        // The engine's conversation is preferred, as it is the one other tabs show; a group the
        // engine does not hold gets a conversation made from the group itself.
        out << (at != engineIndex.constEnd() ? all[*at] : g.toConversation());
    }
    for (const Conversation &c : all) {
        // `kept` holds the ids already listed, so a group present in both sources stands only
        // once.
        if (c.listTab() != QLatin1String("groups") || kept.contains(c.id)) continue;
        if (!query.isEmpty() && !c.displayName().toLower().contains(query)) continue;
        kept.insert(c.id);
        out << c;
    }
    return out;
}

// Grows with the text scale but never falls below the base. At scale 1.5 a website row is 84 + 28
// = 112 high and a chat row 64 + 19 = 83; at 0.8 the extra is clamped to 0 and they stay at 84 and
// 64.
int conversationRowHeight(bool website, double scale) {
    const double base = website ? 84 : 64;
    const double k = website ? 56 : 38;
    return static_cast<int>(std::round(base + std::clamp(k * (scale - 1), 0.0, 200.0)));
}

bool showsStoryRing(const Conversation &c) {
    if (c.isGroup() || c.isSite() || c.isSelf() || !c.otherUser || c.otherUser->isBot) return false;
    return StoriesStore::I().authorOf(c.otherUser->id) != nullptr;
}

// An activity that ended, or that has a text of its own, is not typing. A blank name becomes "…"
// so the person still counts. Four people typing give the first two names and a remainder of 2.
QString typingLine(const QList<Activity> &activity) {
    QStringList names;
    for (const Activity &a : activity)
        if (!a.ended && a.text.isEmpty()) names << (a.userName.trimmed().isEmpty() ? QStringLiteral("…") : a.userName.trimmed());
    if (names.isEmpty()) return {};
    if (names.size() == 1) return s(QStringLiteral("activity_typing"), {names[0]});
    if (names.size() == 2) return typingTwoText(names[0], names[1]);
    return typingMoreText(names[0], names[1], static_cast<int>(names.size() - 2));
}

// Starts from the cached tile and adds what may change while the conversation itself does not.
// `keys` must belong to `c`, or one row would carry another's name and preview.
ConversationTileData tileFor(const Conversation &c, const RowKeys &keys, const RowMarks &marks, bool pinned,
                             bool muted, const QList<Activity> &activity, bool website) {
    ConversationTileData t = keys.tile;
    if (!activity.isEmpty()) {
        // Activities without anyone typing give an empty line, and the message preview stays.
        if (QString typing = typingLine(activity); !typing.isEmpty()) {
            t.typing = true;
            t.preview = std::move(typing);
        }
    }
    t.time = tileTime(c.lastMessageAt);
    // A negative count from the data would make no sense on a badge, so it shows as none.
    t.unread = std::max<qint64>(0, c.unreadCount);
    t.mention = ChatController::I().mentionUnreadIds.value().contains(c.id);
    t.pinned = pinned;
    t.muted = muted;
    t.selected = marks.selected(c.id);
    t.open = marks.open(c.id);
    t.attention = marks.attentionOf(c.id);
    t.website = website;
    if (website) {
        t.statusLabel = siteFilterLabel(keys.bucket);
        t.assignee = c.assignedUserName.trimmed().isEmpty() ? zelto::tr("Sem responsável", "担当者なし", "No assignee")
                                                            : c.assignedUserName.trimmed();
    }
    // The painted row follows the same rule as a story-aware avatar.
    if (const StoryAuthorPtr author = keys.storyUserId ? StoriesStore::I().authorOf(keys.storyUserId) : nullptr) {
        t.storyRing = true;
        // One entry for each story, in the author's order, saying whether it was seen.
        for (const StoryItemPtr &story : author->stories) t.storySeen << story->seen;
    }
    // conversation tiles: presence, kind pill, AI marker, activity and website lines
    fillConversationTile(t, c, activity);
    return t;
}

// For callers without a cache: the keys are worked out anew on each call, so long lists should use
// the version above.
ConversationTileData tileFor(const Conversation &c, const RowMarks &marks, bool pinned, bool muted,
                             const QList<Activity> &activity, bool website) {
    return tileFor(c, makeKeys(c), marks, pinned, muted, activity, website);
}

// Ctrl opens the conversation beside the current one, which needs room for a second panel. In a
// narrow window Ctrl is ignored and the tap opens as usual.
void tapConversation(HomeShell *shell, qint64 id, Qt::KeyboardModifiers modifiers) {
    if (!shell) return;
    if ((modifiers & Qt::ControlModifier) && DesktopPane::I().wide()) {
        Routes::openConversationBeside(shell, id);
        return;
    }
    shell->openConversation(id);
}

// Does nothing when the view has another kind of model or the id is not listed, so callers need
// not check first.
void selectConversationRow(QListView *list, qint64 id) {
    if (!list || !list->model()) return;
    auto *model = dynamic_cast<ConversationListModel *>(list->model());
    if (!model) return;
    if (const int row = model->rowOf(id); row >= 0) list->setCurrentIndex(model->index(row));
}

// ---- model

ConversationListModel::ConversationListModel(QObject *parent)
    : KeyedListModel([](const ConversationTileData &t) { return t.id; }, {}, parent) {}

// Qt starts no drag from a row without this flag, whatever the view's own drag settings say.
Qt::ItemFlags ConversationListModel::flags(const QModelIndex &index) const {
    return KeyedListModel::flags(index) | Qt::ItemIsDragEnabled;
}

QVariant ConversationListModel::rowData(const ConversationTileData &row, int role) const {
    switch (role) {
    case Qt::DisplayRole: return row.name;
    case ConversationTileData::IdRole: return row.id;
    case ConversationTileData::PreviewRole: return row.preview;
    case ConversationTileData::UnreadRole: return row.unread;
    case ConversationTileData::TileRole: return QVariant::fromValue(row);
    default: return {};
    }
}

// ---- list view

ConversationListView::ConversationListView(QPointer<HomeShell> shell, QWidget *parent)
    : QListView(parent), shell_(std::move(shell)) {
    // Lets the view measure one row and assume the rest are alike. dataChanged() below relies on
    // it, and the groups list turns it off again.
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragOnly);
    setViewportMargins(0, 0, 0, 24);
}

void ConversationListView::mousePressEvent(QMouseEvent *event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // 0 stands for no press, so it covers a press beside the rows and one with another button.
    pressed_ = index.isValid() && event->button() == Qt::LeftButton ? index.data(ConversationTileData::IdRole).toLongLong() : 0;
    longPressed_ = false;
    if (pressed_) {
        QPointer<ConversationListView> self(this);
        const qint64 id = pressed_;
        // Runs only if the same row is still pressed. Setting `longPressed_` keeps the release
        // that follows from also opening the conversation behind the menu.
        longPress_.setCallback([self, id] {
            if (!self || self->pressed_ != id) return;
            self->longPressed_ = true;
            framework::detach(HomeShell::conversationMenu(self->shell_, id), QStringLiteral("conversation menu"));
        });
        longPress_.start(SlimRow::kLongPress);
    }
    // The base view still needs the press for its selection and for noticing the start of a drag.
    QListView::mousePressEvent(event);
}

void ConversationListView::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight, const QList<int> &roles) {
    // With rows of equal height new data cannot move anything, so the list's own handling, which
    // lays out again, is passed over. The base view is told row by row, as a range of one row lets
    // it repaint that row alone. Lists with mixed heights need the full handling.
    if (!uniformItemSizes() || !topLeft.isValid() || !bottomRight.isValid()) {
        QListView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        const QModelIndex index = model()->index(row, 0, rootIndex());
        QAbstractItemView::dataChanged(index, index, roles);
    }
}

// For when something else claims the gesture, such as a pull: no menu opens later and the release
// is no longer a tap.
void ConversationListView::forgetPress() {
    longPress_.stop();
    pressed_ = 0;
}

void ConversationListView::mouseReleaseEvent(QMouseEvent *event) {
    longPress_.stop();
    const QModelIndex index = indexAt(event->position().toPoint());
    const qint64 id = index.isValid() ? index.data(ConversationTileData::IdRole).toLongLong() : 0;
    // A tap begins and ends on the same row with the left button and without a long press. It is
    // decided before `pressed_` is cleared, as the comparison needs it.
    const bool tap = event->button() == Qt::LeftButton && pressed_ && id == pressed_ && !longPressed_;
    pressed_ = 0;
    QListView::mouseReleaseEvent(event);
    if (!tap) return;
    // A ringed avatar offers the story first.
    const auto tile = index.data(ConversationTileData::TileRole).value<ConversationTileData>();
    // Looked up only for a ringed tile, and 0 when there is nobody to show, so the row then opens
    // as usual.
    const qint64 person = tile.storyRing && storyUserOf ? storyUserOf(id) : 0;
    if (person > 0 && onAvatar(visualRect(index), event->position().toPoint())) {
        QPointer<HomeShell> shell = shell_;
        framework::detach(storyAvatarTap(this, person, tile.name, [shell, person] {
            if (shell) Routes::openUser(shell, person);
        }), QStringLiteral("story avatar"));
        return;
    }
    tapConversation(shell_, id, event->modifiers());
}

// A click beside the rows opens no menu; on a row it is the menu a long press gives.
void ConversationListView::contextMenuEvent(QContextMenuEvent *event) {
    const QModelIndex index = indexAt(event->pos());
    if (!index.isValid()) return;
    framework::detach(HomeShell::conversationMenu(shell_, index.data(ConversationTileData::IdRole).toLongLong()),
                      QStringLiteral("conversation menu"));
}

void ConversationListView::mouseDoubleClickEvent(QMouseEvent *event) {
    // A double click is two taps; the second press starts nothing more.
    mousePressEvent(event);
}

// The width is the name's plus 76 for the avatar and margins, at most 260. A name 100 wide gives a
// card of 176, whose face runs from 6 to 170; the text starts at 52 and has 110 to stand in. On
// the widest card it has 194, and a longer name is cut with an ellipsis.
QPixmap ConversationListView::dragCard(const ConversationTileData &tile, TileImages *images) {
    const QFont font = kitFont(13, QFont::DemiBold);
    const int textW = QFontMetrics(font).horizontalAdvance(tile.name);
    const int w = std::min(260, 12 + 28 + 10 + textW + 14 + 12);
    const int h = 28 + 16 + 12;
    QPixmap pm(w, h);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The raised card: a soft shadow, then the white face.
    for (int i = 6; i > 0; --i) {
        // Six faint shapes, the largest first, lie on one another. They overlap most near the
        // face, so the shadow fades outwards.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(15, 23, 42, 6));
        p.drawRoundedRect(QRectF(6 - i / 2.0, 6 - i / 3.0, w - 12 + i, h - 12 + i), 10, 10);
    }
    const QRectF face(6, 4, w - 12, h - 12);
    p.setBrush(Qt::white);
    p.drawRoundedRect(face, 10, 10);
    const QRectF avatar(face.left() + 8, face.center().y() - 14, 28, 28);
    paintTileAvatar(p, avatar, tile.avatarUrl, tile.name, tile.id, images, kitFont(11, QFont::DemiBold));
    p.setPen(palette::kInk);
    p.setFont(font);
    const QRectF text(avatar.right() + 10, face.top(), face.right() - avatar.right() - 18, face.height());
    p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(font).elidedText(tile.name, Qt::ElideRight, static_cast<int>(text.width())));
    return pm;
}

// A row can be dragged only into the panels of a wide window; elsewhere the gesture ends here.
void ConversationListView::startDrag(Qt::DropActions) {
    if (!DesktopPane::I().wide()) return;
    const QModelIndex index = currentIndex().isValid() ? currentIndex() : indexAt(mapFromGlobal(QCursor::pos()));
    if (!index.isValid()) return;
    // The release that ends the drag does not come to this view, so the press is dropped now.
    // Otherwise the menu could open in the middle of the drag.
    longPress_.stop();
    pressed_ = 0;
    const auto tile = index.data(ConversationTileData::TileRole).value<ConversationTileData>();
    auto *drag = new QDrag(this);
    drag->setMimeData(PanelDragData{tile.id}.toMime());
    const QPixmap card = dragCard(tile, images_);
    drag->setPixmap(card);
    drag->setHotSpot(QPoint(0, 0));
    // Read by the delegate, which fades this row. exec() returns only when the drag is over, so
    // the id is set before it and cleared after it, each time with a repaint.
    dragging_ = tile.id;
    viewport()->update();
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    dragging_ = 0;
    viewport()->update();
}

// ---- going on past the top

namespace {

// The round mark at the top of a list being pulled: an arc that closes as
// the pull goes on, with the refresh glyph once it is far enough.
class PullMark : public QWidget {
public:
    static constexpr int kSize = 32;
    explicit PullMark(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("home-list-pull"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFixedSize(kSize, kSize);
        hide();
    }
    void setProgress(double p) {
        progress_ = p;
        // Centred in the host, the mark slides from 8 to 20 pixels below the top: halfway through
        // the pull it stands at 14.
        if (QWidget *host = parentWidget()) move((host->width() - width()) / 2, 8 + int(12 * p));
        setVisible(p > 0);
        // The pages of the host are its siblings and would otherwise cover it.
        raise();
        update();
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(palette::kBorder, 1));
        p.setBrush(Qt::white);
        p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        const QRectF arc = QRectF(rect()).adjusted(8, 8, -8, -8);
        p.setPen(QPen(palette::kPrimaryBright, 2.2, Qt::SolidLine, Qt::RoundCap));
        // Qt counts arcs in sixteenths of a degree, from three o'clock and against the clock. The
        // arc so starts at the top and, with a negative span, closes clockwise: a progress of 0.25
        // draws a quarter turn.
        p.drawArc(arc, 90 * 16, -int(360 * 16 * std::min(1.0, progress_)));
    }

private:
    double progress_ = 0;
};

} // namespace

TopPullRefresh::TopPullRefresh(QWidget *indicatorHost, Refresh refresh, QObject *parent)
    : QObject(parent), refresh_(std::move(refresh)), mark_(new PullMark(indicatorHost)) {}

// `scrolled` may be null for a view that does not scroll, which then counts as standing at its
// top. `claimed` runs once a mouse pull is recognised. A second call for the same target changes
// nothing.
void TopPullRefresh::watch(QWidget *target, QAbstractScrollArea *scrolled, std::function<void()> claimed) {
    if (targets_.contains(target)) return;
    targets_.insert(target, Target{scrolled, std::move(claimed)});
    target->installEventFilter(this);
    // The target is already half destroyed at this point, so its pointer serves only as a key.
    connect(target, &QObject::destroyed, this, [this, target] { targets_.remove(target); });
}

bool TopPullRefresh::atTop(const Target &t) const {
    return !t.scrolled || t.scrolled->verticalScrollBar()->value() <= t.scrolled->verticalScrollBar()->minimum();
}

// During a refresh the mark stays full whatever is asked, so further scrolling cannot hide it
// before the answer is there.
void TopPullRefresh::setProgress(double p) {
    progress_ = busy_ ? 1.0 : std::clamp(p, 0.0, 1.0);
    static_cast<PullMark *>(mark_)->setProgress(progress_);
}

// One refresh at a time: while one runs, further pulls are ignored until run() clears `busy_`.
void TopPullRefresh::fire() {
    if (busy_ || !refresh_) return;
    busy_ = true;
    setProgress(1);
    framework::detach(run(QPointer<TopPullRefresh>(this), refresh_()), QStringLiteral("pull to refresh"));
}

// Holds the object through a QPointer, because the list may be closed while the refresh runs; the
// refresh itself goes on to its end.
QCoro::Task<void> TopPullRefresh::run(QPointer<TopPullRefresh> self, QCoro::Task<void> refresh) {
    co_await std::move(refresh);
    if (!self) co_return;
    // Cleared first, because setProgress() would keep the mark full while it is set.
    self->busy_ = false;
    self->setProgress(0);
}

// Watches without taking anything away, except the mouse moves of a pull or of one not yet
// decided. Wheel turns, presses and releases go on to the view. Wheel and mouse keep separate
// state but share the mark and fire().
bool TopPullRefresh::eventFilter(QObject *watched, QEvent *event) {
    const auto found = targets_.constFind(watched);
    if (found == targets_.constEnd()) return QObject::eventFilter(watched, event);
    const Target &target = *found;
    switch (event->type()) {
    case QEvent::Wheel: {
        const auto *wheel = static_cast<QWheelEvent *>(event);
        const framework::TimePoint now = framework::Clock::I().steadyNow();
        // A pause starts a new gesture. Without this, small turns minutes apart would add up to a
        // refresh.
        if (now - lastWheel_ > kGesturePause) {
            wheel_ = 0;
            wheelFired_ = false;
        }
        lastWheel_ = now;
        // Some devices report no angle but only pixels, and those then count instead.
        const int up = wheel->angleDelta().y() != 0 ? wheel->angleDelta().y() : wheel->pixelDelta().y();
        // Only what comes while the list already stands at its top counts;
        // scrolling up to the top is not yet a pull.
        if (up <= 0 || !atTop(target)) {
            wheel_ = 0;
            wheelFired_ = false;
        } else if (!wheelFired_) {
            // Adds up until the distance is reached and then fires once. The rest of the same
            // gesture, such as the run-out of a touchpad, is ignored until a pause, a turn
            // downwards or the end of the scroll resets it.
            wheel_ += up;
            if (wheel_ >= kWheelDistance) {
                wheelFired_ = true;
                wheel_ = 0;
                fire();
            }
        }
        if (wheel->phase() == Qt::ScrollEnd) {
            wheel_ = 0;
            wheelFired_ = false;
        }
        // While the mouse is pulling, the mark follows the mouse and not the wheel.
        if (!dragging_) setProgress(double(wheel_) / kWheelDistance);
        break;
    }
    case QEvent::MouseButtonPress: {
        const auto *press = static_cast<QMouseEvent *>(event);
        dragging_ = false;
        pressAt_.reset();
        // Only a press made with the list at its top can become a pull; without a start point the
        // moves below are left to the list.
        if (press->button() == Qt::LeftButton && atTop(target)) pressAt_ = press->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        const auto *move = static_cast<QMouseEvent *>(event);
        if (!pressAt_ || !(move->buttons() & Qt::LeftButton)) break;
        const QPoint d = move->position().toPoint() - *pressAt_;
        if (!dragging_) {
            // Held back until the direction is clear, or the list would begin to select or drag a
            // row that turns out to be a pull.
            if (d.manhattanLength() < QApplication::startDragDistance()) return true;  // not yet decided
            // Mostly straight down: a pull; anything else is the list's (a row's drag, a selection).
            if (d.y() <= 0 || d.y() < 2 * std::abs(d.x())) {
                // Down must be at least twice the sideways part: a move of 5 across and 20 down is
                // a pull, 10 across and 15 down is not. Dropping the start point leaves the rest
                // of this gesture to the list.
                pressAt_.reset();
                break;
            }
            dragging_ = true;
            // The list has seen the press and may be waiting for a long press, so it is told to
            // forget it.
            if (target.claimed) target.claimed();
        }
        setProgress(double(d.y()) / kDragDistance);
        return true;  // the list neither scrolls, selects nor drags a row meanwhile
    }
    case QEvent::MouseButtonRelease: {
        // `dragging_` is set only with a start point present and both are cleared together, so
        // `pressAt_` can be read here. Where the button is let go decides: pulling far and going
        // back up again cancels.
        if (dragging_) {
            const auto *release = static_cast<QMouseEvent *>(event);
            const int down = release->position().toPoint().y() - pressAt_->y();
            dragging_ = false;
            pressAt_.reset();
            if (down >= kDragDistance) fire();
            else setProgress(0);
        }
        pressAt_.reset();
        break;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}

// ---- skeleton

SkeletonList::SkeletonList(QWidget *parent) : QWidget(parent) { setObjectName(QStringLiteral("home-list-skeleton")); }

// Five rows of 64, the height of a chat row at normal text scale, so little moves when the real
// rows come. In a width of 388 the bars have 300 to share and are 198 and 150 long.
void SkeletonList::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(palette::kTint);
    for (int i = 0; i < 5; ++i) {
        const int y = 12 + i * 64;
        p.drawEllipse(QRect(16, y, 44, 44));
        const int rest = width() - 16 - 44 - 12 - 16;
        p.drawRoundedRect(QRectF(16 + 44 + 12, y + 8, rest * 0.66, 12), 4, 4);
        p.drawRoundedRect(QRectF(16 + 44 + 12, y + 28, rest * 0.5, 10), 4, 4);
    }
}

// ---- body

namespace {

// Paints each tile; the row being dragged stays in place at half opacity.
class ListTileDelegate : public ConversationTile {
public:
    ListTileDelegate(int rowHeight, ConversationListView *view) : ConversationTile(rowHeight, view), view_(view) {}
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // 0 means no drag is going on and must not be compared with a row's id.
        const bool dragged = view_ && view_->draggingId() != 0 &&
                             index.data(ConversationTileData::IdRole).toLongLong() == view_->draggingId();
        // The painter is shared by all rows, so the opacity is put back after each one; otherwise
        // the rows below would fade too.
        painter->save();
        if (dragged) painter->setOpacity(0.5);
        ConversationTile::paint(painter, option, index);
        painter->restore();
    }

private:
    QPointer<ConversationListView> view_;
};

// Taken once for a whole rebuild, so all rows are judged by the same state of the pane.
RowMarks currentMarks() {
    const DesktopPane &pane = DesktopPane::I();
    RowMarks m;
    m.wide = pane.wide();
    m.focused = pane.focused();
    m.panels = pane.panels();
    m.attention = DesktopPane::I().attention().value();
    return m;
}

QString listName(HomeTab tab) {
    switch (tab) {
    case HomeTab::site: return QStringLiteral("site-conversations");
    case HomeTab::groups: return QStringLiteral("groups-conversations");
    default: return QStringLiteral("home-conversations");
    }
}

} // namespace

ConversationListBody::ConversationListBody(QPointer<HomeShell> shell, HomeTab tab, QLineEdit *search,
                                           VisibleIds visibleIds, QWidget *parent)
    : QWidget(parent), shell_(std::move(shell)), tab_(tab), search_(search), visibleIds_(std::move(visibleIds)) {
    setObjectName(QStringLiteral("home-list-") + tabName(tab));
    auto *box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(4);

    auto *bar = new QHBoxLayout;
    bar->setContentsMargins(0, 0, 0, 0);
    if (tab == HomeTab::chats) {
        count_ = new QLabel(this);
        count_->setObjectName(QStringLiteral("home-count"));
        count_->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 11px;"));
        bar->addWidget(count_, 1);
        // The shell may be gone, and then no tab is allowed and the button to the contacts is left
        // out.
        const QList<HomeTab> allowed = shell_ ? shell_->allowedTabs() : QList<HomeTab>{};
        if (allowed.contains(HomeTab::people)) {
            // The glyph comes from the icon font: in the label's own font the
            // same code point is another font's private glyph.
            auto *people = new QPushButton(w(QStringLiteral("tab_people")), this);
            people->setProperty("variant", QStringLiteral("text"));
            people->setIcon(lucideIcon(kListContactsGlyph, QColor::fromRgba(ThemeColors::link), 16));
            people->setIconSize(QSize(16, 16));
            people->setObjectName(QStringLiteral("chat-contacts"));
            people->setFlat(true);
            people->setCursor(Qt::PointingHandCursor);
            connect(people, &QPushButton::clicked, this, [this] {
                if (shell_) shell_->selectTab(HomeTab::people);
                framework::detach(ChatController::I().refreshPersonalContacts(), QStringLiteral("personal contacts"));
            });
            bar->addWidget(people);
        }
    } else if (tab == HomeTab::groups) {
        bar->addStretch(1);
        QPointer<ConversationListBody> self(this);
        auto *create = new IconBtn(kListGroupGlyph, [self] {
            if (self) framework::detach(Routes::openCreateGroup(self), QStringLiteral("create group"));
        }, w(QStringLiteral("group_new")), 32, 16, false, palette::kPrimary, this);
        create->setObjectName(QStringLiteral("groups-new"));
        bar->addWidget(create);
    }
    // The website tab puts nothing in this bar. An empty layout would still take its spacing, and
    // without a parent nobody else would delete it.
    if (bar->count()) box->addLayout(bar);
    else delete bar;

    if (tab == HomeTab::site) {
        // The tab's own compact bar: the one search text, the status group
        // with its counts and the footer in its panel; the shell's field hides.
        CompactFilterBar::Fields fields;
        fields.hint = search_ ? search_->placeholderText() : QString();
        fields.keyPrefix = QStringLiteral("site-filters");
        fields.footer = zelto::tr("Clientes que chegam pelo site e conversam pelo chat do site",
                                  "ウェブサイトから来て、サイトのチャットで話しているお客様",
                                  "Visitors who arrive through the website and talk in the website chat");
        // The bar's field and the shell's field mirror each other: this passes text one way and
        // the connection below the other. Both stop when the texts are equal, or they would call
        // each other without end.
        fields.onChanged = [this](const QString &t) {
            if (!search_ || search_->text() == t) return;
            search_->setText(t);
            // setText() does not send textEdited, so it is sent by hand.
            emit search_->textEdited(t);  // the shell keeps the one search text
        };
        siteBar_ = new CompactFilterBar(std::move(fields), this);
        siteBar_->searchField()->lineEdit()->setObjectName(QStringLiteral("site-filters-search"));
        if (search_) {
            siteBar_->searchField()->lineEdit()->setText(search_->text());
            search_->hide();
            connect(search_, &QLineEdit::textChanged, this, [this](const QString &t) {
                QLineEdit *own = siteBar_->searchField()->lineEdit();
                if (own->text() != t) own->setText(t);
            });
        }
        box->addWidget(siteBar_);
        queueBox_ = new QScrollArea(this);
        queueBox_->setObjectName(QStringLiteral("home-list-queue"));
        static_cast<QScrollArea *>(queueBox_)->setWidgetResizable(true);
        static_cast<QScrollArea *>(queueBox_)->setFrameShape(QFrame::NoFrame);
        // As tall as the cards, never more: the list below takes what is left.
        queueBox_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
        auto *inner = new QWidget;
        queueLayout_ = new QVBoxLayout(inner);
        queueLayout_->setContentsMargins(0, 0, 0, 0);
        static_cast<QScrollArea *>(queueBox_)->setWidget(inner);
        queueBox_->hide();
        box->addWidget(queueBox_);
    }

    // The pages are list, skeleton, empty text and a blank one, in that order. rebuild() calls the
    // last one by its index 3, so a new page belongs at the end.
    stack_ = new QStackedWidget(this);
    list_ = new ConversationListView(shell_, stack_);
    list_->setObjectName(listName(tab));
    model_ = new ConversationListModel(list_);
    list_->setModel(model_);
    const bool website = tab == HomeTab::site;
    delegate_ = new ListTileDelegate(conversationRowHeight(website, TextScale::value().value()), list_);
    images_ = new TileImages(this);
    delegate_->setImages(images_);
    list_->setImages(images_);
    list_->setItemDelegate(delegate_);
    if (tab == HomeTab::groups) list_->setUniformItemSizes(false);
    skeleton_ = new SkeletonList(stack_);
    emptyHolder_ = new QWidget(stack_);
    auto *emptyBox = new QVBoxLayout(emptyHolder_);
    emptyBox->addStretch(1);
    empty_ = new EmptyState(QString(), std::nullopt, nullptr, emptyHolder_);
    empty_->setObjectName(QStringLiteral("home-list-empty"));
    emptyBox->addWidget(empty_);
    emptyBox->addStretch(2);
    stack_->addWidget(list_);
    stack_->addWidget(skeleton_);
    stack_->addWidget(emptyHolder_);
    stack_->addWidget(new QWidget(stack_));  // nothing (only the queue shows)
    box->addWidget(stack_, 1);
    // The story's author is looked up at the moment of the tap from the current conversations; one
    // that has left the list gives 0 and opens as a plain tap.
    list_->storyUserOf = [this](qint64 id) {
        for (const Conversation &c : ChatController::I().conversations.value())
            if (c.id == id) return keys_.of(c).storyUserId;
        return qint64(0);
    };

    pull_ = new TopPullRefresh(stack_, [] { return ChatController::I().refreshWorkspace(true); }, this);
    // Mouse and wheel events arrive at the viewport and not at the list, so that is what is
    // watched. Once a pull is claimed the list's own press is dropped, so neither the menu nor the
    // conversation opens.
    pull_->watch(list_->viewport(), list_, [list = list_] { list->forgetPress(); });
    // The empty text's own view too: wheel events made by the program do not go on to the parent.
    pull_->watch(emptyHolder_, nullptr);
    pull_->watch(empty_, nullptr);

    if (search_) connect(search_, &QLineEdit::textChanged, this, [this] { rebuild(); });
    listen();
    rebuild();
}

// What the rows read from the engine, the pane and the stories is listened to here. All of it goes
// through scheduleRebuild(), so a burst of changes ends in one pass over the conversations.
void ConversationListBody::listen() {
    ChatController &engine = ChatController::I();
    auto later = [this](const auto &) { scheduleRebuild(); };
    engine.conversations.listen(this, later);
    engine.activities.listen(this, later);
    engine.pinnedIds.listen(this, later);
    engine.mutedIds.listen(this, later);
    engine.groups.listen(this, later);
    engine.externalQueue.listen(this, later);
    engine.workspaceLoading.listen(this, later);
    engine.mentionUnreadIds.listen(this, later);
    DesktopPane::I().focusedValue().listen(this, [this](const auto &) {
        revealFocused_ = true;  // a conversation opened from the keyboard, say, comes into view
        scheduleRebuild();
    });
    DesktopPane::I().attention().listen(this, later);
    connect(&DesktopPane::I(), &DesktopPane::changed, this, [this] { scheduleRebuild(); });
    StoriesStore::I().enabled().listen(this, later);
    // Photos and rings are read while painting: a change repaints the rows that show it.
    auto tileOf = [](const QModelIndex &index) { return index.data(ConversationTileData::TileRole).value<ConversationTileData>(); };
    TileRowRepaints::Keys keys;
    keys.url = [tileOf](const QModelIndex &index) { return tileOf(index).avatarUrl; };
    keys.ringUser = [tileOf](const QModelIndex &index) {
        const ConversationTileData t = tileOf(index);
        return t.storyRing ? qint64(0) : t.ringUserId;
    };
    keys.ringFace = [tileOf](const QModelIndex &index, const QRect &row) {
        return ConversationTileGeometry::of(row, tileOf(index)).avatar;
    };
    new TileRowRepaints(list_, images_, std::move(keys));
    // The row height depends on the scale and is given to the delegate first, so the rebuild that
    // follows lays out with it.
    TextScale::value().listen(this, [this](double s) {
        delegate_->setRowHeight(conversationRowHeight(tab_ == HomeTab::site, s));
        scheduleRebuild();
    });
}

void ConversationListBody::scheduleRebuild() {
    dirty_ = true;
    rebuildSoon_.request();
}

// Nothing in listen() follows the clock, so the relative times are also brought up to date here,
// when the tab comes into view.
void ConversationListBody::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    rebuild();
}

QString ConversationListBody::query() const { return search_ ? lowerTrimmed(search_->text()) : QString(); }

// Runs in a fixed order: choose the rows, turn them into tiles, fill the model, renew the waiting
// cards, pick the page and report the ids. It is called directly for a change of search text or
// status and otherwise through the gathered request.
void ConversationListBody::rebuild() {
    dirty_ = false;
    const ChatController &engine = ChatController::I();
    const QList<Conversation> &all = engine.conversations.value();
    const QString q = query();
    const bool website = tab_ == HomeTab::site;
    // Points either into the engine's list or into `owned` below; both must stay unchanged until
    // the tiles are made.
    QList<const Conversation *> rows;
    QList<Conversation> owned;  // rows not taken from the engine's list
    QList<ExternalQueueItem> waiting;
    if (tab_ == HomeTab::chats) {
        rows = chatsTabRowRefs(all, engine.pinnedIds.value(), q, keys_);
    } else if (website) {
        SiteTabRows site = siteTabRows(all, engine.externalQueue.value(), q, keys_);
        owned = std::move(site.rows);
        waiting = std::move(site.waiting);
        // The status group, with its counts.
        QPointer<ConversationListBody> self(this);
        // Saving comes first, because siteTabRows() reads the stored status again during the
        // rebuild.
        siteBar_->setGroups({siteStatusGroupSpec(site.counts, site.filter, [self](const QString &value) {
            siteFilterSave(QStringLiteral("site"), value);
            if (self) self->rebuild();
        })});
    } else {
        owned = groupsTabRows(engine.groups.value(), all, q);
    }
    // The addresses are taken only now that `owned` is complete, since adding to it could move its
    // elements. The const view keeps the loop from copying the list.
    if (!owned.isEmpty())
        for (const Conversation &c : std::as_const(owned)) rows << &c;

    const RowMarks marks = currentMarks();
    const QSet<qint64> &pinned = engine.pinnedIds.value();
    const auto &activity = engine.activities.value();
    QList<ConversationTileData> tiles;
    tiles.reserve(rows.size());
    shown_.clear();
    shown_.reserve(rows.size());
    // Stands in for a conversation without activity, so the call below can bind to a reference in
    // both cases without copying a list.
    static const QList<Activity> kNoActivity;
    for (const Conversation *c : rows) {
        // Pins order the chats list but not the groups list, so no pin is shown where it would
        // explain nothing.
        const bool isPinned = tab_ != HomeTab::groups && pinned.contains(c->id);
        const auto act = activity.constFind(c->id);
        tiles << tileFor(*c, keys_.of(*c), marks, isPinned, engine.isMuted(c->id),
                         act != activity.constEnd() ? *act : kNoActivity, website);
        shown_ << c->id;
    }
    model_->setItems(std::move(tiles));
    // Only after the model is filled, as the row number belongs to the new rows. The wish is
    // dropped even if the conversation is not listed here, so a later rebuild does not jump to it
    // unexpectedly.
    if (revealFocused_) {
        revealFocused_ = false;
        if (const std::optional<qint64> focused = DesktopPane::I().focused())
            if (const qsizetype at = shown_.indexOf(*focused); at >= 0)
                list_->scrollTo(model_->index(int(at), 0), QAbstractItemView::EnsureVisible);
    }
    // Counts all the engine's conversations, so a search does not change the number.
    if (count_) count_->setText(zelto::tr("%1 conversas", "%1 件のトーク", "%1 chats").arg(all.size()));

    // The waiting visitors above the list.
    if (queueBox_) {
        QList<Json> waitingMaps;
        for (const ExternalQueueItem &item : waiting) waitingMaps << *item.raw;
        const QString lang = AppLang::current();
        // The cards are made again only when their data, the language or their visibility changed.
        // This method runs at every typing notice, and new cards each time would flicker and lose
        // a press in progress.
        if (waitingMaps != waitingShown_ || lang != waitingLang_ || waiting.isEmpty() != queueBox_->isHidden()) {
            waitingShown_ = std::move(waitingMaps);
            waitingLang_ = lang;
            while (QLayoutItem *it = queueLayout_->takeAt(0)) {
                // A card's own handler may still be running, so its deletion waits for the event
                // loop.
                if (it->widget()) it->widget()->deleteLater();
                delete it;
            }
            if (!waiting.isEmpty()) {
                QPointer<HomeShell> shell = shell_;
                queueLayout_->addWidget(new ExternalQueueSection(waiting, queueDefaultTitle(), [shell](const ExternalQueueItem &item) {
                    framework::detach(openQueueItem(shell, item), QStringLiteral("queue item"));
                }), 0, Qt::AlignTop);
            }
            queueBox_->setVisible(!waiting.isEmpty());
        }
        const QScreen *screen = this->screen();
        const int screenH = screen ? screen->availableGeometry().height() : 800;
        // The scroll area keeps the height of the cards it first held: it is told the new one.
        const int cards = queueLayout_->parentWidget()->sizeHint().height();
        // The cards get at most 38 percent of the screen, so the list keeps its room: on a height
        // of 1000 that is 380, while cards 200 high take only 200. Beyond the limit they scroll.
        queueBox_->setMaximumHeight(std::min(static_cast<int>(screenH * 0.38), cards));
    }

    // What fills the rest: the placeholder, the list, the empty text or nothing.
    if (engine.workspaceLoading.value() && all.isEmpty() && tab_ != HomeTab::groups) {
        // Only for a first load with nothing to show; a later refresh keeps the rows on screen.
        stack_->setCurrentWidget(skeleton_);
    } else if (!rows.isEmpty()) {
        stack_->setCurrentWidget(list_);
    } else if (!waiting.isEmpty()) {
        // The cards above already say what there is, so the empty text would contradict them.
        stack_->setCurrentIndex(3);
    } else {
        QString text;
        if (!q.isEmpty()) text = w(QStringLiteral("no_results"));
        else if (website) text = w(QStringLiteral("site_empty_hint"));
        else if (tab_ == HomeTab::groups) text = w(QStringLiteral("no_groups"));
        else text = w(QStringLiteral("no_chats"));
        // The icon depends on the tab and is left out for a search without a result.
        auto *next = new EmptyState(text, q.isEmpty() ? std::optional<char32_t>(website ? kListGlobeGlyph : kListChatGlyph)
                                                      : std::nullopt, nullptr, emptyHolder_);
        next->setObjectName(QStringLiteral("home-list-empty"));
        if (pull_) pull_->watch(next, nullptr);
        // The new text takes the old one's place before the old one is deleted, so the layout
        // keeps its stretches around it. Deleting the old one also takes it off the pull's
        // targets.
        emptyHolder_->layout()->replaceWidget(empty_, next);
        delete empty_;
        empty_ = next;
        stack_->setCurrentWidget(emptyHolder_);
    }
    // Reported last, once the list shows them, and in the order shown.
    if (visibleIds_) visibleIds_(shown_);
}

// Gives null for a tab that has no list here, so the caller must be ready for that.
QWidget *homeListBody(HomeShell *shell, HomeTab tab, QLineEdit *search, ConversationListBody::VisibleIds visibleIds,
                      QWidget *parent) {
    switch (tab) {
    case HomeTab::chats:
    case HomeTab::site:
    case HomeTab::groups: return new ConversationListBody(shell, tab, search, std::move(visibleIds), parent);
    case HomeTab::context: {
        QPointer<HomeShell> self(shell);
        ContextTab::Actions actions;
        // The context tab passes on only an id, so the modifier keys are read at this moment. For
        // a record that had to be resolved first, that is when the answer arrived and not when the
        // row was tapped.
        actions.onOpen = [self](qint64 id) { tapConversation(self, id, QApplication::keyboardModifiers()); };
        actions.onMenu = [self](qint64 id) {
            framework::detach(HomeShell::conversationMenu(self, id), QStringLiteral("conversation menu"));
        };
        actions.onOpenQueue = [self](const ExternalQueueItem &item) {
            framework::detach(openQueueItem(self, item), QStringLiteral("queue item"));
        };
        return new ContextTab(std::move(actions), parent);
    }
    default: return nullptr;
    }
}

} // namespace zelto
