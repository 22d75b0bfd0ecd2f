#include "zelto/screens/chat_room/chat_list_view.h"
#include "zelto/widgets/location_card.h"  // location messages

#include "zelto/widgets/rich_blocks/rich_blocks.h"  // rich messages
#include "zelto/widgets/social_post_card.h"  // social posts

#include "zelto/screens/memory/memory_refs.h"
#include "zelto/screens/chat_room/swipe_reply.h"
#include "zelto/screens/chat_room/attach_scan_dialog.h"  // media cards: the guarded download

#include "zelto/core/avatar_ring.h"
#include "zelto/widgets/link_media_card.h"  // media cards
#include "zelto/widgets/media_gate.h"
#include "zelto/widgets/upload_overlay.h"
#include "zelto/widgets/video_card.h"
#include "zelto/widgets/voice_player.h"

#include "framework/task.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QToolTip>

#include <algorithm>
#include <cmath>
#include <optional>

namespace zelto {
namespace {

constexpr qreal kDayRowHeight = 12 + 22 + 12;

QFont dayFont() {
    QFont f;
    f.setPixelSize(10);
    f.setWeight(QFont::DemiBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1);
    return f;
}

void paintDay(QPainter &p, const QRectF &row, const QString &label) {
    const QString text = label.toUpper();
    const QFontMetricsF fm(dayFont());
    const qreal pillW = fm.horizontalAdvance(text) + 24;
    const QRectF pill(row.center().x() - pillW / 2, row.top() + 12, pillW, 22);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0xE2, 0xE8, 0xF0), 1));
    const qreal y = pill.center().y();
    p.drawLine(QPointF(row.left(), y), QPointF(pill.left() - 10, y));
    p.drawLine(QPointF(pill.right() + 10, y), QPointF(row.right(), y));
    p.setBrush(Qt::white);
    p.drawRoundedRect(pill.adjusted(0.5, 0.5, -0.5, -0.5), 11, 11);
    p.setPen(QColor(0x64, 0x74, 0x8B));
    p.setFont(dayFont());
    p.drawText(pill, Qt::AlignCenter, text);
}

void paintSpinner(QPainter &p, const QPointF &c, qreal size) {
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x0D, 0x6E, 0xFD), 2, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(Qt::NoBrush);
    p.drawArc(QRectF(c.x() - size / 2, c.y() - size / 2, size, size), 90 * 16, 270 * 16);
}

// The list's scroll bar, drawn from a kept image while it stays as it was and
// the pointer is neither over it nor dragging it: the style fills its groove
// and handle with gradients line by line, on every frame of every list on
// screen, also when only another list moved. A bar that changes at every frame
// (a scroll) is painted directly, as before.
class StampedScrollBar : public QScrollBar {
public:
    using QScrollBar::QScrollBar;

protected:
    void paintEvent(QPaintEvent *event) override {
        if (underMouse() || isSliderDown() || QApplication::mouseButtons() != Qt::NoButton) {
            key_.clear();
            return QScrollBar::paintEvent(event);
        }
        QStyleOptionSlider opt;
        initStyleOption(&opt);
        opt.subControls = QStyle::SC_All;
        opt.activeSubControls = QStyle::SC_None;
        const qreal dpr = devicePixelRatioF();
        QByteArray key;
        const qint64 parts[] = {qint64(opt.state), opt.orientation, opt.minimum, opt.maximum, opt.sliderPosition, opt.sliderValue,
                                opt.pageStep, opt.singleStep, opt.upsideDown, opt.direction, qint64(opt.palette.cacheKey()),
                                qint64(reinterpret_cast<quintptr>(style())), opt.rect.width(), opt.rect.height(), qRound64(dpr * 64)};
        key.append(reinterpret_cast<const char *>(parts), sizeof parts);
        QPainter p(this);
        if (key != key_) {
            // Changed: painted directly; kept from the next paint on if it stays so.
            key_ = key;
            stamp_ = QImage();
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &p, this);
            return;
        }
        if (stamp_.isNull()) {
            stamp_ = QImage((QSizeF(size()) * dpr).toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
            stamp_.setDevicePixelRatio(dpr);
            stamp_.fill(Qt::transparent);
            QPainter sp(&stamp_);
            style()->drawComplexControl(QStyle::CC_ScrollBar, &opt, &sp, this);
        }
        p.drawImage(QPointF(0, 0), stamp_);
    }

private:
    QByteArray key_;
    QImage stamp_;
};

// media cards: the address a card opens or saves, once a file the scan marked
// was let through in the scan dialog (acknowledged when dangerous); none when
// the user declined.
QCoro::Task<std::optional<QString>> askedCardUrl(QPointer<QWidget> context, Message m, QString url, QString name) {
    const auto scan = AttachmentScan::fromJson(m.attachmentScanRaw);
    if (!scan || !scan->warns()) co_return url;
    if (!context) co_return std::nullopt;
    auto ask = showScanDialog(context, std::move(name), *scan);
    if (!co_await std::move(ask)) co_return std::nullopt;
    co_return scan->ackUrl(url);
}

} // namespace

ChatListView::ChatListView(QWidget *parent) : QAbstractScrollArea(parent), layouts_(1500) {
    setVerticalScrollBar(new StampedScrollBar(Qt::Vertical, this));
    // bubble accessories
    accessories_ = std::make_unique<BubbleAccessoryRows>([this](const QString &key) { invalidate(key); });
    setObjectName(QStringLiteral("chat-room-messages"));
    socialRows_ = new SocialPostRows(viewport());  // social posts
    // A card may change its height while this view paints it; the row's layout is
    // remade only after the paint, which still reads the old one.
    connect(socialRows_, &SocialPostRows::relayoutRequested, this, [this](const QString &key) {
        invalidate(key);
        viewport()->update();
    }, Qt::QueuedConnection);
    // location messages: the store, the live-sharing service and the stop state change cards; the
    // shared tick and arriving map tiles only repaint them
    connect(&LocationCardHub::I(), &LocationCardHub::relayoutRequested, this, [this] {
        if (!model_) return;
        for (int row = 0; row < model_->rowCount(); ++row)
            if (const ChatListItem *item = model_->itemAt(row); item && item->message.isLocation()) invalidate(item->key);
        viewport()->update();
    }, Qt::QueuedConnection);
    connect(&LocationCardHub::I(), &LocationCardHub::repaintRequested, viewport(), qOverload<>(&QWidget::update));
    richRows_ = new rich::RichRows(viewport());  // rich messages
    connect(richRows_, &rich::RichRows::relayoutRequested, this, [this](const QString &key) {
        invalidate(key);
        viewport()->update();
    });
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFocusPolicy(Qt::StrongFocus);
    viewport()->setMouseTracking(true);
    viewport()->setAutoFillBackground(false);
    // Every paint fills the whole view first, so the panels and windows under
    // it do not fill it too.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    verticalScrollBar()->setSingleStep(40);
    movingRings_ = new PaintedRings(viewport(), [this] { return shownRings_; });
    AvatarRings::I().rings().listen(this, [this](const QHash<qint64, QString> &) { viewport()->update(); });
    longPress_.setCallback([this] {
        longPressed_ = true;
        const Hit h = hitAt(pressPos_);
        if (!h.item || h.item->kind != ChatListItem::Kind::Message || h.hit.part == BubbleHit::Part::None ||
            h.hit.part == BubbleHit::Part::NoteToggle || h.hit.part == BubbleHit::Part::ReadStrip)  // bubble accessories
            return;
        // albums: the actions of the album's message under the press
        if (!h.item->album.isEmpty()) {
            emit actionsRequested(h.hit.albumIndex >= 0 && h.hit.albumIndex < h.item->album.size() ? h.item->album[h.hit.albumIndex] : h.item->message);
            return;
        }
        emit actionsRequested(h.item->message);
    });
}

ChatListView::~ChatListView() = default;

void ChatListView::setModel(ChatListModel *model) {
    if (model_) model_->disconnect(this);
    model_ = model;
    if (model_) {
        connect(model_, &QAbstractItemModel::rowsInserted, this, &ChatListView::onRowsInserted);
        connect(model_, &QAbstractItemModel::rowsRemoved, this, &ChatListView::onRowsRemoved);
        connect(model_, &QAbstractItemModel::rowsMoved, this, [this] { onRowsMoved(); });
        connect(model_, &QAbstractItemModel::dataChanged, this, &ChatListView::onDataChanged);
        connect(model_, &QAbstractItemModel::modelReset, this, &ChatListView::onReset);
        connect(model_, &QAbstractItemModel::rowsAboutToBeInserted, this, [this] { recordAnchor(); });
        connect(model_, &QAbstractItemModel::rowsAboutToBeRemoved, this, [this] { recordAnchor(); });
        connect(model_, &QAbstractItemModel::rowsAboutToBeMoved, this, [this] { recordAnchor(); });
    }
    onReset();
}

void ChatListView::setTextScale(qreal scale) {
    if (scale == textScale_) return;
    textScale_ = scale;
    invalidateAll();
}

void ChatListView::setLoadingOlder(bool on) {
    if (on == loadingOlder_) return;
    loadingOlder_ = on;
    syncScrollBar();
    viewport()->update();
}

qreal ChatListView::sidePadding(qreal width) { return std::clamp((width - kMaxContentWidth) / 2, 12.0, 4000.0); }

qreal ChatListView::itemWidth() const {
    const qreal w = viewport()->width();
    // swipe to reply and selection: the selection gutter
    const qreal gutter = rowGestures ? rowGestures->gutter() : 0;
    return std::max<qreal>(1, w - 2 * sidePadding(w) - gutter);
}

BubbleLayout *ChatListView::cachedLayout(const QString &itemKey) const {
    CachedLayout *cached = layouts_.object(itemKey);
    return cached && cached->width == itemWidth() && cached->scale == textScale_ ? &cached->layout : nullptr;
}

const BubbleLayout *ChatListView::layoutOf(int row) {
    const ChatListItem *item = model_ ? model_->itemAt(row) : nullptr;
    if (!item || item->kind != ChatListItem::Kind::Message) return nullptr;
    const qreal width = itemWidth();
    CachedLayout *made = layouts_.object(item->key);
    if (made && made->width == width && made->scale == textScale_) return &made->layout;
    if (made && made->scale == textScale_) {
        // Another width only: whatever changes the params drops the row's entry
        // (invalidate), so the kept params still hold.
        made->layout = MessageBubble::layout(made->params, width, window()->width(), textScale_, &made->kept);
        made->width = width;
    } else {
        BubbleParams params;
        if (paramsFor) params = paramsFor(*item);
        else params.message = item->message;
        accessories_->prepare(params.accessories, item->key);  // bubble accessories
        params.cadPreviewFailed = cadFailed_.contains(item->key);  // media cards
        params.richStates = richRows_->states();                    // rich messages
        params.socialStates = socialRows_->states();                // social posts
        made = new CachedLayout{width, textScale_, {}, std::move(params), {}};
        made->layout = MessageBubble::layout(made->params, width, window()->width(), textScale_, &made->kept);
        layouts_.insert(item->key, made);
    }
    accessories_->track(item->key, item->message, made->layout);  // bubble accessories
    ++layoutsMade_;
    // A message row has 10 px of space above when it starts a group, else 2.
    made->layout.size.rheight() += item->firstOfGroup ? 10 : 2;
    return &made->layout;
}

qreal ChatListView::measure(int row) {
    const ChatListItem *item = model_->itemAt(row);
    qreal h = kEstimatedRowHeight;
    if (item && item->kind == ChatListItem::Kind::Day) h = kDayRowHeight;
    else if (const BubbleLayout *l = layoutOf(row)) h = l->size.height();
    heights_.set(row, h, true);
    return h;
}

qreal ChatListView::heightOf(int row) const { return heights_.height(row); }

qreal ChatListView::estimateOf(int row) const {
    const ChatListItem *item = model_ ? model_->itemAt(row) : nullptr;
    return item && item->kind == ChatListItem::Kind::Day ? kDayRowHeight : kEstimatedRowHeight;
}

void ChatListView::forgetHeights() {
    heights_.reset(model_ ? model_->rowCount() : 0, [this](int row) { return estimateOf(row); });
}

int ChatListView::firstRowFrom(qreal distance) const {
    return std::clamp(heights_.rowAtDistance(std::max<qreal>(0, distance)), 0, std::max(0, heights_.size() - 1));
}

qreal ChatListView::rowBottom(int row) const { return kEdgePadding + heights_.below(row); }

qreal ChatListView::total() const {
    return 2 * kEdgePadding + heights_.total() + (loadingOlder_ ? kLoadingRowHeight : 0);
}

qreal ChatListView::maxOffset() const { return std::max<qreal>(0, total() - viewport()->height()); }

void ChatListView::ensureVisibleMeasured() {
    if (!model_) return;
    const int n = heights_.size();
    // Rows are measured from the newest end up; a measured row only moves the rows above it.
    const qreal top = offset_ + viewport()->height();
    for (int row = firstRowFrom(offset_ - kEdgePadding); row < n; ++row) {
        if (!heights_.measured(row)) measure(row);
        if (rowBottom(row) > top) break;
    }
}

void ChatListView::syncScrollBar() {
    settingBar_ = true;
    QScrollBar *bar = verticalScrollBar();
    const qreal maxOff = maxOffset();
    offset_ = std::clamp(offset_, 0.0, maxOff);
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qRound(maxOff));
    bar->setValue(qRound(maxOff - offset_));
    settingBar_ = false;
}

void ChatListView::applyOffset(qreal offset, bool fromBar) {
    const qreal before = offset_;
    offset_ = std::clamp(offset, 0.0, maxOffset());
    ensureVisibleMeasured();
    // Rows measured near the oldest end may make the list shorter than their
    // estimates did: the offset comes back within range and the rows that
    // brings into view are measured too, so that what is on screen now is
    // laid out with real heights (a later measurement would move it).
    for (int round = 0; round < 32 && offset_ > maxOffset(); ++round) {
        offset_ = maxOffset();
        ensureVisibleMeasured();
    }
    const bool changed = !qFuzzyCompare(offset_ + 1, before + 1);
    if (!fromBar) syncScrollBar();
    else {
        // Measuring may have changed the range; keep the bar in step.
        settingBar_ = true;
        verticalScrollBar()->setRange(0, qRound(maxOffset()));
        verticalScrollBar()->setValue(qRound(maxOffset() - offset_));
        settingBar_ = false;
    }
    viewport()->update();
    if (changed) emit offsetChanged(offset_);
}

void ChatListView::setOffset(qreal offset) { applyOffset(offset); }

void ChatListView::scrollContentsBy(int, int) {
    if (settingBar_) return;
    applyOffset(maxOffset() - verticalScrollBar()->value(), true);
}

void ChatListView::invalidate(const QString &key) {
    if (!model_) return;
    layouts_.remove(key);
    const int row = model_->rowOf(key);
    if (row < 0) return;
    recordAnchor();
    measure(row);
    restoreAnchor();
}

void ChatListView::invalidateAll() {
    layouts_.clear();
    recordAnchor();
    forgetHeights();
    restoreAnchor();
}

void ChatListView::recordAnchor() {
    anchorRow_ = -1;
    if (heights_.empty() || offset_ <= 0) return;
    const int row = firstRowFrom(offset_ - kEdgePadding);
    anchorRow_ = row;
    anchorDelta_ = rowBottom(row) - offset_;
}

void ChatListView::restoreAnchor() {
    if (anchorRow_ < 0 || anchorRow_ >= heights_.size()) {
        anchorRow_ = -1;
        applyOffset(offset_);
        return;
    }
    // Rows below the anchor are measured so that the anchor lands exactly.
    for (int i = 0; i < anchorRow_; ++i)
        if (!heights_.measured(i)) measure(i);
    const qreal next = rowBottom(anchorRow_) - anchorDelta_;
    anchorRow_ = -1;
    // One rebuilt list arrives as several row signals; a step in between (a
    // row removed above before the older rows are inserted) may be shorter
    // than the offset, so the offset is clamped only once they are all in.
    const bool changed = !qFuzzyCompare(next + 1, offset_ + 1);
    offset_ = std::max(0.0, next);
    ensureVisibleMeasured();
    settingBar_ = true;
    QScrollBar *bar = verticalScrollBar();
    const qreal range = std::max(maxOffset(), offset_);
    bar->setPageStep(viewport()->height());
    bar->setRange(0, qRound(range));
    bar->setValue(qRound(range - offset_));
    settingBar_ = false;
    viewport()->update();
    if (!clampQueued_) {
        clampQueued_ = true;
        QMetaObject::invokeMethod(this, [this] {
            clampQueued_ = false;
            applyOffset(offset_);
        }, Qt::QueuedConnection);
    }
    if (changed) emit offsetChanged(offset_);
}

void ChatListView::onRowsInserted(const QModelIndex &, int first, int last) {
    const int count = last - first + 1;
    // A key that comes back (a message that left the list and returned) is laid out afresh.
    for (int row = first; row <= last; ++row)
        if (const ChatListItem *item = model_->itemAt(row)) layouts_.remove(item->key);
    // Rows arriving below the rows in view are measured so that those stay in place (restoreAnchor).
    heights_.insert(first, count, [this](int row) { return estimateOf(row); });
    if (anchorRow_ >= 0 && first <= anchorRow_) anchorRow_ += count;
    restoreAnchor();
}

void ChatListView::onRowsRemoved(const QModelIndex &, int first, int last) {
    const int count = last - first + 1;
    heights_.remove(first, last);
    if (anchorRow_ > last) anchorRow_ -= count;
    else if (anchorRow_ >= first) {
        anchorRow_ = first;
        anchorDelta_ = 0;
    }
    restoreAnchor();
}

void ChatListView::onRowsMoved() {
    // Rare (a message taking another place): heights are looked up again by key.
    const int n = model_->rowCount();
    forgetHeights();
    for (int i = 0; i < n; ++i)
        if (const ChatListItem *item = model_->itemAt(i); item && cachedLayout(item->key)) measure(i);
    anchorRow_ = -1;
    applyOffset(offset_);
}

void ChatListView::onDataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight) {
    recordAnchor();
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        if (const ChatListItem *item = model_->itemAt(row)) layouts_.remove(item->key);
        if (row >= 0 && row < heights_.size() && heights_.measured(row)) measure(row);
    }
    restoreAnchor();
}

void ChatListView::onReset() {
    forgetHeights();
    anchorRow_ = -1;
    applyOffset(offset_);
}

void ChatListView::resizeEvent(QResizeEvent *event) {
    QAbstractScrollArea::resizeEvent(event);
    // Another width: every height is measured again, from the newest end up;
    // a shown list keeps its rows in view, one not shown yet keeps its offset.
    const bool keepRows = painted_;
    if (keepRows) recordAnchor();
    forgetHeights();
    if (keepRows) restoreAnchor();
    else applyOffset(offset_);
}

int ChatListView::rowAt(QPoint pos) const {
    if (heights_.empty()) return -1;
    const qreal c = offset_ + viewport()->height() - pos.y() - kEdgePadding;  // from the content's bottom
    if (c < 0 || c >= heights_.total()) return -1;
    return std::clamp(heights_.rowAtDistance(c), 0, heights_.size() - 1);
}

QRect ChatListView::rowRect(int row) const {
    if (row < 0 || row >= heights_.size()) return {};
    const qreal bottomY = viewport()->height() - (rowBottom(row) - offset_);
    const qreal h = heightOf(row);
    const qreal pad = sidePadding(viewport()->width());
    return QRectF(pad, bottomY - h, viewport()->width() - 2 * pad, h).toAlignedRect();
}

void ChatListView::paintEvent(QPaintEvent *event) {
    painted_ = true;
    // Rows outside what is repainted are only looked at (players, rings), not
    // painted. A row may paint a little beyond its rectangle (its sender's
    // ring), so rows next to the region paint too.
    constexpr qreal kRowOverhang = 16;
    const QRegion region = event->region();
    std::vector<PaintedRings::Shown> rings;
    const QHash<qint64, QString> &ringOf = AvatarRings::I().rings().value();
    QPainter p(viewport());
    p.fillRect(viewport()->rect(), QColor(0xF1, 0xF5, 0xF9));
    if (!model_) return;
    ensureVisibleMeasured();
    const int n = heights_.size();
    const qreal vh = viewport()->height();
    const qreal pad = sidePadding(viewport()->width());
    const qreal w = itemWidth();
    int row = rowAt(QPoint(0, static_cast<int>(vh) - 1));
    if (row < 0) row = offset_ + vh < kEdgePadding ? -1 : 0;
    QSet<QString> placed;  // voice player
    QStringList cadFailedNow;  // media cards
    bool videoPlaced = false;  // media cards
    QSet<QString> overlaysPlaced, downloadsPlaced;  // upload overlays and save buttons
    QSet<QString> richPlaced;  // rich messages
    QSet<QString> socialPlaced;  // social posts
    for (; row >= 0 && row < n; ++row) {
        const qreal bottomY = vh - (rowBottom(row) - offset_);
        const qreal h = heightOf(row);
        if (bottomY - h > vh) continue;
        if (bottomY < 0) break;
        const ChatListItem *item = model_->itemAt(row);
        if (!item) continue;
        const bool paints =
            region.intersects(QRectF(0, bottomY - h - kRowOverhang, viewport()->width(), h + 2 * kRowOverhang).toAlignedRect());
        p.save();
        p.translate(pad, bottomY - h);
        if (item->kind == ChatListItem::Kind::Day) {
            if (paints) paintDay(p, QRectF(0, 0, w, h), item->dayLabel);
        } else if (const BubbleLayout *l = layoutOf(row)) {
            // swipe to reply and selection: the dot and the arrow behind, the row shifted
            qreal shift = 0;
            if (rowGestures) {
                if (paints) rowGestures->paintBehind(p, *item, QRectF(0, 0, w + rowGestures->gutter(), h));
                shift = rowGestures->gutter() + rowGestures->shiftOf(item->key);
                p.translate(shift, 0);
            }
            const qreal gap = item->firstOfGroup ? 10 : 2;
            p.translate(0, gap);
            if (paints) {
                accessories_->paintHighlight(p, item->key, *l);  // bubble accessories
                MessageBubble::paint(p, *l, images_, true);
            }
            if (l->cadCard && !cadFailed_.contains(item->key) && MessageBubble::cadPreviewFailed(*l, images_))
                cadFailedNow << item->key;  // media cards
            if (l->card == BubbleLayout::Card::Audio) placePlayer(*item, *l, QPointF(pad + shift, bottomY - h + gap), placed);
            if (!l->overlay.isEmpty()) placeOverlay(*item, *l, QPointF(pad + shift, bottomY - h + gap), overlaysPlaced);
            if (!l->download.isEmpty()) placeDownload(*item, *l, QPointF(pad + shift, bottomY - h + gap), downloadsPlaced);
            if (l->richLook)  // rich messages
                richRows_->place(item->key, item->message, *l->richLook,
                                 l->richBox.translated(l->frame.topLeft() + QPointF(pad + shift, bottomY - h + gap)).toAlignedRect(),
                                 images_, richPlaced);
            if (!l->socialBox.isEmpty())  // social posts
                socialRows_->place(item->key, item->message,
                                   l->socialBox.translated(QPointF(pad + shift, bottomY - h + gap)).toAlignedRect(), socialPlaced);
            if (!l->acc.link.audio.isEmpty()) placeLinkPlayer(*item, *l, QPointF(pad + shift, bottomY - h + gap), placed);
            if (inlineVideo_ && (item->key == inlineVideoKey_ || item->key + QStringLiteral("#link") == inlineVideoKey_))
                placeInlineVideo(*item, *l, QPointF(pad + shift, bottomY - h + gap), videoPlaced);
            if (!l->avatar.isEmpty() && l->avatarUser > 0)
                if (const QString ring = ringOf.value(l->avatarUser); !ring.isEmpty())
                    rings.push_back({l->avatar.translated(pad + shift, bottomY - h + gap).toAlignedRect(), ring});
        }
        p.restore();
    }
    dropPlayersOutside(placed);
    richRows_->dropOutside(richPlaced);  // rich messages
    socialRows_->dropOutside(socialPlaced);  // social posts
    if (!cadFailedNow.isEmpty()) relayoutFailedCads(cadFailedNow);
    if (inlineVideo_ && !videoPlaced && !inlineVideo_->inFullScreen()) {
        // Its row left the view (or the list): the card goes and its player stops.
        inlineVideo_->hide();
        inlineVideo_->deleteLater();
        inlineVideo_ = nullptr;
        inlineVideoKey_.clear();
    }
    dropRowWidgetsOutside(overlaysPlaced, downloadsPlaced);
    if (rings.size() != shownRings_.size() ||
        !std::equal(rings.begin(), rings.end(), shownRings_.begin(),
                    [](const PaintedRings::Shown &a, const PaintedRings::Shown &b) { return a.face == b.face && a.ring == b.ring; })) {
        shownRings_ = std::move(rings);
        movingRings_->changed();
    }
    if (loadingOlder_) {
        const qreal y = vh - (kEdgePadding + heights_.total() - offset_) - kLoadingRowHeight / 2;
        if (y > -kLoadingRowHeight && y < vh + kLoadingRowHeight) paintSpinner(p, QPointF(viewport()->width() / 2.0, y), 16);
    }
}

ChatListView::Hit ChatListView::hitAt(QPoint pos) {
    Hit h;
    h.row = rowAt(pos);
    if (h.row < 0 || !model_) return h;
    h.item = model_->itemAt(h.row);
    const BubbleLayout *l = layoutOf(h.row);
    if (!l || !h.item) return h;
    const QRect r = rowRect(h.row);
    QPointF local = QPointF(pos) - QPointF(r.topLeft()) - QPointF(0, h.item->firstOfGroup ? 10 : 2);
    // swipe to reply and selection: the row as drawn
    if (rowGestures) local.rx() -= rowGestures->gutter() + rowGestures->shiftOf(h.item->key);
    h.hit = MessageBubble::hitAt(*l, local);
    return h;
}

void ChatListView::keyPressEvent(QKeyEvent *event) {
    const qreal page = viewport()->height() * 0.9;
    switch (event->key()) {
    case Qt::Key_Up: applyOffset(offset_ + 40); break;
    case Qt::Key_Down: applyOffset(offset_ - 40); break;
    case Qt::Key_PageUp: applyOffset(offset_ + page); break;
    case Qt::Key_PageDown: applyOffset(offset_ - page); break;
    case Qt::Key_Home: applyOffset(maxOffset()); break;
    case Qt::Key_End: applyOffset(0); break;
    default: return QAbstractScrollArea::keyPressEvent(event);
    }
    event->accept();
}

void ChatListView::mousePressEvent(QMouseEvent *event) {
    pressPos_ = event->position().toPoint();
    longPressed_ = false;
    if (event->button() == Qt::LeftButton) longPress_.start(kLongPress);
    // bubble accessories: the read strip's press highlight
    if (const Hit h = hitAt(pressPos_); accessories_->pointAt(h.item ? h.item->key : QString(), h.hit, event->button() == Qt::LeftButton))
        viewport()->update();
    // swipe to reply and selection
    if (rowGestures && event->button() == Qt::LeftButton) {
        const int row = rowAt(pressPos_);
        rowGestures->press(model_ && row >= 0 ? model_->itemAt(row) : nullptr, event->position());
    }
    event->accept();
}

void ChatListView::mouseMoveEvent(QMouseEvent *event) {
    // swipe to reply and selection: a sideways drag swipes the row, an upright one scrolls
    if (rowGestures && (event->buttons() & Qt::LeftButton)) {
        qreal dy = 0;
        if (rowGestures->move(event->position(), &dy) != RowGestures::Drag::None) {
            longPress_.stop();
            if (dy != 0) applyOffset(offset_ + dy);
            viewport()->update();
            event->accept();
            return;
        }
    }
    if (longPress_.isActive() && (event->position().toPoint() - pressPos_).manhattanLength() > 8) longPress_.stop();
    // The hand over what a click opens in a text.
    const Hit h = hitAt(event->position().toPoint());
    // bubble accessories: the read strip's hover highlight
    if (accessories_->pointAt(h.item ? h.item->key : QString(), h.hit, event->buttons().testFlag(Qt::LeftButton))) viewport()->update();
    // save buttons: the one under the pointer becomes a widget at the next paint
    const QString hovered = h.item && h.hit.part == BubbleHit::Part::Download ? h.item->key : QString();
    if (hovered != rowWidgets_.hovered) {
        rowWidgets_.hovered = hovered;
        viewport()->update();
    }
    switch (h.hit.part) {
    case BubbleHit::Part::Download:
    case BubbleHit::Part::UploadOverlay:
    case BubbleHit::Part::Placeholder:
    case BubbleHit::Part::Link:
    case BubbleHit::Part::Mention:
    case BubbleHit::Part::InlineImage:
    case BubbleHit::Part::VideoPlay:
    case BubbleHit::Part::DrawingButton:
    case BubbleHit::Part::LocationCard:
    case BubbleHit::Part::Translation: viewport()->setCursor(Qt::PointingHandCursor); break;
    default: viewport()->unsetCursor(); break;
    }
    QAbstractScrollArea::mouseMoveEvent(event);
}

void ChatListView::mouseReleaseEvent(QMouseEvent *event) {
    longPress_.stop();
    // bubble accessories: the press highlight ends
    if (const Hit h = hitAt(event->position().toPoint()); accessories_->pointAt(h.item ? h.item->key : QString(), h.hit, false))
        viewport()->update();
    // swipe to reply and selection: a drag swallows the click; while selecting a click toggles
    if (rowGestures) {
        const bool dragged = rowGestures->release();
        viewport()->update();
        if (dragged) return;
        if (!longPressed_ && event->button() == Qt::LeftButton) {
            const int row = rowAt(event->position().toPoint());
            if (rowGestures->tap(model_ && row >= 0 ? model_->itemAt(row) : nullptr)) return;
        }
    }
    if (longPressed_ || event->button() != Qt::LeftButton) return;
    const Hit h = hitAt(event->position().toPoint());
    if (!h.item || h.item->kind != ChatListItem::Kind::Message) return;
    // albums and cards
    if (!h.item->album.isEmpty() || !h.hit.albumAction.isEmpty()) {
        emit albumClicked(*h.item, h.hit);
        return;
    }
    const Message &m = h.item->message;
    if (accessories_->click(h.hit, h.item->key, m)) return;  // bubble accessories
    if (h.hit.part == BubbleHit::Part::MemoryRef) return openMemoryRefOf(this, m, h.hit.url);  // memory references
    switch (h.hit.part) {
    case BubbleHit::Part::Reaction: emit reactRequested(m, h.hit.emoji); break;
    case BubbleHit::Part::Retry: emit retryRequested(); break;
    case BubbleHit::Part::Image: emit openRequested(m, h.hit.url, h.hit.name); break;
    case BubbleHit::Part::Attachment: {
        // media cards: a file or drawing card the scan marked asks before it opens
        const BubbleLayout *l = layoutOf(h.row);
        const auto scan = AttachmentScan::fromJson(m.attachmentScanRaw);
        if (!l || !(l->fileCard || l->cadCard) || !scan || !scan->warns()) {
            emit openRequested(m, h.hit.url, h.hit.name);
            break;
        }
        framework::detach([](QPointer<ChatListView> self, Message m, QString url, QString name) -> QCoro::Task<void> {
            auto asking = askedCardUrl(self.data(), m, std::move(url), name);
            const std::optional<QString> go = co_await std::move(asking);
            if (go && self) emit self->openRequested(m, *go, name, true);
        }(this, m, h.hit.url, h.hit.name),
                          QStringLiteral("card open"));
        break;
    }
    case BubbleHit::Part::Placeholder: emit placeholderClicked(m); break;
    // Where the widgets are not placed yet: what they would do.
    case BubbleHit::Part::Download:
        // media cards: a file the scan marked asks first; a dangerous one downloads acknowledged
        framework::detach([](QPointer<ChatListView> self, Message m, QString url, QString name) -> QCoro::Task<void> {
            auto asking = askedCardUrl(self.data(), m, std::move(url), name);
            const std::optional<QString> go = co_await std::move(asking);
            if (go) co_await AttachmentDownload::download({*go, name, m.attachmentMime, false, m.id});
        }(this, m, h.hit.url, h.hit.name),
                          QStringLiteral("media download"));
        break;
    case BubbleHit::Part::VideoPlay:
        if (const BubbleLayout *l = layoutOf(h.row))
            playInline(*h.item, *l, h.hit.name.endsWith(QLatin1String("fullscreen")), h.hit.name.startsWith(QLatin1String("link-")));
        break;
    case BubbleHit::Part::UploadOverlay:
        if (m.isFailed()) emit retryRequested();
        else framework::detach(confirmCancelUpload(this, m), QStringLiteral("cancel upload"));
        break;
    case BubbleHit::Part::InlineImage: emit openRequested(m, h.hit.url, h.hit.name); break;
    case BubbleHit::Part::Link: emit linkRequested(h.hit.url); break;
    case BubbleHit::Part::Mention: emit mentionRequested(h.hit.userId); break;
    case BubbleHit::Part::DrawingButton: emit drawingBomRequested(h.hit.url); break;
    case BubbleHit::Part::Translation: emit translationRequested(m); break;
    case BubbleHit::Part::LocationCard: {
        using Action = LocationCardLook::Action;
        const QString &what = h.hit.name;
        LocationCard::activate(this, m, what == u"directions" ? Action::Directions : what == u"stop" ? Action::Stop : Action::ViewMap);
        break;
    }
    default: break;
    }
}

void ChatListView::mouseDoubleClickEvent(QMouseEvent *event) {
    longPress_.stop();
    const Hit h = hitAt(event->position().toPoint());
    if (!h.item || h.item->kind != ChatListItem::Kind::Message || h.hit.part == BubbleHit::Part::None) return;
    const Message &m = h.item->message;
    const BubbleLayout *l = layoutOf(h.row);
    if (!l || l->kind != MessageItemKind::BubbleRow || m.deleted || l->body == BubbleBody::Rich) return;
    // A text's link or mention lies in the body too.
    const auto part = h.hit.part;
    if (part == BubbleHit::Part::Body || part == BubbleHit::Part::Image || part == BubbleHit::Part::Link || part == BubbleHit::Part::Mention)
        emit reactRequested(m, QStringLiteral("👍"));
}

void ChatListView::contextMenuEvent(QContextMenuEvent *event) {
    const Hit h = hitAt(event->pos());
    if (!h.item || h.item->kind != ChatListItem::Kind::Message || h.hit.part == BubbleHit::Part::None) return;
    const BubbleLayout *l = layoutOf(h.row);
    if (!l || l->kind != MessageItemKind::BubbleRow) return;  // cards and lines have no actions gesture
    // albums: the actions of the album's message under the pointer
    if (!h.item->album.isEmpty()) {
        emit actionsRequested(h.hit.albumIndex >= 0 && h.hit.albumIndex < h.item->album.size() ? h.item->album[h.hit.albumIndex] : h.item->message);
        return;
    }
    emit actionsRequested(h.item->message);
}

bool ChatListView::viewportEvent(QEvent *event) {
    // bubble accessories: no highlight once the pointer has left
    if (event->type() == QEvent::Leave && accessories_->pointAt({}, {}, false)) viewport()->update();
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const Hit h = hitAt(help->pos());
        if (!h.hit.tooltip.isEmpty()) QToolTip::showText(help->globalPos(), h.hit.tooltip, viewport());
        else QToolTip::hideText();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

// voice player
void ChatListView::placePlayer(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, QSet<QString> &placed) {
    Player &pl = players_[item.key];
    QPointer<ChatListView> self(this);
    const Message message = item.message;
    auto onAllow = [self, message] {
        if (self) emit self->placeholderClicked(message);
    };
    if (!pl.bubble) {
        pl.bubble = new AudioBubble(audioBubbleParamsFor(message, onAllow), viewport());
        pl.message = message;
    } else if (!(pl.message == message)) {
        pl.bubble->setParams(audioBubbleParamsFor(message, onAllow));
        pl.message = message;
    }
    const QRect place = l.attachment.translated(rowTopLeft).toAlignedRect();
    if (pl.bubble->geometry() != place) pl.bubble->setGeometry(place);
    if (pl.bubble->isHidden()) pl.bubble->show();
    placed.insert(item.key);
}

void ChatListView::placeLinkPlayer(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft,
                                   QSet<QString> &placed) {
    const LinkPreviewCard &card = l.acc.link;
    const QString key = item.key + QStringLiteral("#link");
    Player &pl = players_[key];
    if (!pl.bubble) pl.bubble = new AudioBubble(card.audioParams, viewport());
    else if (pl.source != card.audioParams.url) pl.bubble->setParams(card.audioParams);
    pl.source = card.audioParams.url;
    pl.message = item.message;
    const QPointF at = rowTopLeft + l.frame.topLeft() + card.box.topLeft();
    const QRect place = card.audio.translated(at).toAlignedRect();
    if (pl.bubble->geometry() != place) pl.bubble->setGeometry(place);
    if (pl.bubble->isHidden()) pl.bubble->show();
    placed.insert(key);
}

void ChatListView::dropPlayersOutside(const QSet<QString> &placed) {
    for (auto it = players_.begin(); it != players_.end();) {
        if (placed.contains(it.key())) {
            ++it;
            continue;
        }
        AudioBubble *b = it->bubble;
        // Playing on: kept out of sight until its row comes back, while the row still is its voice note
        // (one taken back stops).
        const int row = model_ ? model_->rowOf(it.key()) : -1;
        const ChatListItem *item = row >= 0 ? model_->itemAt(row) : nullptr;
        if (b && b->playerState() == platform::AudioPlayerState::playing && item && !item->message.deleted &&
            item->message.isAudio()) {
            b->hide();
            ++it;
            continue;
        }
        // Hidden at once: until the event loop deletes it, it would still be painted at its old place.
        if (b) b->hide(), b->deleteLater();
        it = players_.erase(it);
    }
}

// media cards
void ChatListView::relayoutFailedCads(const QStringList &keys) {
    // From the next frame on, these rows show the file card: after this paint has finished.
    for (const QString &key : keys) cadFailed_.insert(key);
    framework::detach([](QPointer<ChatListView> self, QStringList keys) -> QCoro::Task<void> {
        co_await framework::sleepFor(framework::Duration(0));
        if (!self) co_return;
        for (const QString &key : keys) self->invalidate(key);
        self->viewport()->update();
    }(this, keys),
                      QStringLiteral("cad preview failed"));
}

void ChatListView::playInline(const ChatListItem &item, const BubbleLayout &l, bool fullscreen, bool link) {
    // A link's video card plays the link's media, without message.
    const QString key = link ? item.key + QStringLiteral("#link") : item.key;
    const LinkMediaLook *media = link ? l.acc.link.mediaLook.get() : nullptr;
    if (link && !media) return;
    if (!inlineVideo_ || inlineVideoKey_ != key) {
        if (inlineVideo_) inlineVideo_->deleteLater();
        VideoCardConfig config;
        if (media) {
            config.url = media->media.playUrl;
            config.posterUrl = media->media.thumbnailUrl;
            config.width = media->picture.width();
            config.hls = media->media.hls;
        } else {
            config.message = item.message;
            config.width = l.image.width();
        }
        inlineVideo_ = new VideoMessageCard(config, viewport());
        inlineVideoKey_ = key;
        viewport()->update();
    }
    if (fullscreen) inlineVideo_->openFullscreen();
    else framework::detach(inlineVideo_->start(), QStringLiteral("video start"));
}

void ChatListView::placeInlineVideo(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, bool &placed) {
    if (item.message.deleted) return;
    if (inlineVideoKey_ != item.key) {
        // a link's video card, over the link card's picture
        const LinkMediaLook *media = l.acc.link.mediaLook.get();
        if (!media || media->form != LinkMediaForm::Video || inlineVideo_->config().url != media->media.playUrl) return;
        const QRect place = media->picture.translated(rowTopLeft + l.frame.topLeft() + l.acc.link.box.topLeft()).toAlignedRect();
        if (inlineVideo_->geometry() != place) inlineVideo_->setGeometry(place);
        if (inlineVideo_->isHidden()) inlineVideo_->show();
        placed = true;
        return;
    }
    if (l.image.isEmpty()) return;
    VideoCardConfig config = inlineVideo_->config();
    if (!(config.message && *config.message == item.message)) {
        config.message = item.message;
        inlineVideo_->setConfig(config);
    }
    const QRect place = l.image.translated(rowTopLeft).toAlignedRect();
    if (inlineVideo_->geometry() != place) inlineVideo_->setGeometry(place);
    if (inlineVideo_->isHidden()) inlineVideo_->show();
    placed = true;
}

// upload overlays and save buttons
void ChatListView::placeOverlay(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, QSet<QString> &placed) {
    QPointer<UploadOverlay> &overlay = rowWidgets_.overlays[item.key];
    if (!overlay) overlay = new UploadOverlay(item.message, {}, l.overlay.width(), viewport());
    else overlay->setMessage(item.message);
    const QRect place = l.overlay.translated(rowTopLeft).toAlignedRect();
    if (overlay->geometry() != place) overlay->setGeometry(place);
    if (overlay->isHidden()) overlay->show();
    placed.insert(item.key);
}

void ChatListView::placeDownload(const ChatListItem &item, const BubbleLayout &l, QPointF rowTopLeft, QSet<QString> &placed) {
    QPointer<MediaDownloadButton> &button = rowWidgets_.downloads[item.key];
    if (!button) {
        if (rowWidgets_.hovered != item.key || l.openUrl.isEmpty()) {
            rowWidgets_.downloads.remove(item.key);
            return;
        }
        const Message &m = item.message;
        button = new MediaDownloadButton({l.openUrl, l.openName, m.attachmentMime, false, m.id}, l.download.width(),
                                         l.body == BubbleBody::Text && !l.mine, viewport());
    }
    const QRect place = l.download.translated(rowTopLeft).toAlignedRect();
    if (button->geometry() != place) button->setGeometry(place);
    if (button->isHidden()) button->show();
    placed.insert(item.key);
}

void ChatListView::dropRowWidgetsOutside(const QSet<QString> &overlays, const QSet<QString> &downloads) {
    for (auto it = rowWidgets_.overlays.begin(); it != rowWidgets_.overlays.end();) {
        if (overlays.contains(it.key()) && *it) {
            ++it;
            continue;
        }
        if (*it) (*it)->hide(), (*it)->deleteLater();
        it = rowWidgets_.overlays.erase(it);
    }
    // A button stays while it saves, out of sight when its row scrolled away.
    for (auto it = rowWidgets_.downloads.begin(); it != rowWidgets_.downloads.end();) {
        MediaDownloadButton *b = *it;
        if (b && b->busy()) {
            if (!downloads.contains(it.key())) b->hide();
            ++it;
            continue;
        }
        if (b && downloads.contains(it.key()) && (it.key() == rowWidgets_.hovered || b->underMouse())) {
            ++it;
            continue;
        }
        if (b) b->hide(), b->deleteLater();
        it = rowWidgets_.downloads.erase(it);
    }
}

UploadOverlay *ChatListView::overlayOf(const QString &key) const { return rowWidgets_.overlays.value(key).data(); }

MediaDownloadButton *ChatListView::downloadOf(const QString &key) const { return rowWidgets_.downloads.value(key).data(); }

AudioBubble *ChatListView::playerOf(const QString &key) const {
    const auto it = players_.constFind(key);
    return it == players_.cend() ? nullptr : it->bubble.data();
}

} // namespace zelto
