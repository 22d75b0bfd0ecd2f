/*
 * Holds the editing state behind the story editor: the list of items, the current one, the open
 * tool, the selected overlay and the stroke being drawn. Actions change an item or the shared
 * settings and then emit changed(); switching items emits currentChanged() first. A gesture runs
 * as scaleStart, scaleUpdate and scaleEnd, and the start decides whether the updates extend a
 * stroke or move the selected overlay. At the end sendCheck gates takeDrafts, which turns the
 * items into drafts once.
 */
#include "zelto/screens/stories/story_editor_state.h"

#include <algorithm>
#include <numbers>

namespace zelto::detail {

StoryEditorState::StoryEditorState(QList<StoryPick> picks, QObject *parent) : QObject(parent) {
    for (StoryPick &pick : picks) items_ << std::make_shared<Item>(std::move(pick));
}

// Null only when the list is empty; otherwise the index is clamped, so a stale index still yields
// an item.
ItemPtr StoryEditorState::current() const {
    if (items_.isEmpty()) return nullptr;
    return items_[std::clamp(index_, 0, int(items_.size()) - 1)];
}

// The gate for photo edits: null for a video and for a photo without a decoded picture, so callers
// need just one null check.
ItemPtr StoryEditorState::editable() const {
    ItemPtr it = current();
    return it && !it->isVideo() && it->decoded() ? it : nullptr;
}

// Choosing the open tool again closes it. Text never stays open as a tool: it closes whatever was
// open and returns true, which tells the caller to ask for the text. Any other choice returns
// false, as does a refusal when nothing is editable.
bool StoryEditorState::setTool(Tool tool) {
    if (!editable()) return false;
    tool_ = tool_ == tool ? Tool::none : tool;
    clearSelection();
    const bool text = tool_ == Tool::text;
    if (text) tool_ = Tool::none;
    emit changed();
    return text;
}

// One flag serves the whole editor and goes into every draft, though it can be switched only while
// a photo is current.
void StoryEditorState::toggleHd() {
    if (!current() || current()->isVideo()) return;
    hd_ = !hd_;
    emit changed();
}

void StoryEditorState::setDrawColor(QRgb color) {
    drawColor_ = color;
    emit changed();
}

void StoryEditorState::setPenWidth(double width) {
    penWidth_ = width;
    emit changed();
}

void StoryEditorState::setMosaicWidth(double width) {
    mosaicWidth_ = width;
    emit changed();
}

void StoryEditorState::setShape(const QString &shape) {
    shape_ = shape;
    emit changed();
}

void StoryEditorState::setFilter(const QString &filter) {
    if (ItemPtr it = editable()) {
        it->filter = filter;
        emit changed();
    }
}

void StoryEditorState::setMuted(bool muted) {
    muted_ = muted;
    emit changed();
}

void StoryEditorState::turn() {
    if (ItemPtr it = editable()) {
        it->turn();
        emit changed();
    }
}

// Crops are fractions of the picture, so the unit rectangle means no crop.
void StoryEditorState::resetCrop() { setCrop(QRectF(0, 0, 1, 1)); }

void StoryEditorState::setCrop(QRectF crop) {
    if (ItemPtr it = editable()) {
        it->crop = crop;
        emit changed();
    }
}

// Returns false when there was no tool or selection to cancel, so the caller can tell a used key
// press from an unused one.
bool StoryEditorState::escape() {
    if (tool_ == Tool::none && !selected_) return false;
    tool_ = Tool::none;
    clearSelection();
    emit changed();
    return true;
}

bool StoryEditorState::canUndo() const {
    const ItemPtr it = current();
    return selected_ || (it && (!it->strokes.isEmpty() || !it->overlays.isEmpty()));
}

void StoryEditorState::undo() {
    ItemPtr it = current();
    if (!it) return;
    it->undo(selected_);
    emit changed();
}

void StoryEditorState::removeSelected() {
    if (selected_) undo();
}

// The upper limit depends on the selection, so it has to be read again whenever the selection
// changes.
double StoryEditorState::sliderMax() const { return selected_ && selected_->kind == u"sticker" ? 1.2 : 0.6; }

void StoryEditorState::setSelectedSize(double size) {
    if (!selected_) return;
    selected_->size = std::clamp(size, Overlay::kMinSize, sliderMax());
    emit changed();
}

void StoryEditorState::turnSelected() {
    if (!selected_) return;
    // One step is 15 degrees; 24 steps make a full circle, and the angle is not wrapped back to
    // zero.
    selected_->angle += std::numbers::pi / 12;
    emit changed();
}

// Puts the new overlay in the middle of the visible part and selects it, so the next drag, wheel
// or slider change acts on it. Kinds other than emoji and sticker start at the text size, 0.075.
OverlayPtr StoryEditorState::addOverlay(const QString &kind, const QString &text, QRgb color, bool background) {
    ItemPtr it = current();
    if (!it) return nullptr;
    auto o = std::make_shared<Overlay>();
    o->kind = kind;
    o->text = text;
    o->color = color;
    o->background = background;
    o->pos = it->visibleCenter();
    o->size = kind == u"emoji" ? 0.16 : kind == u"sticker" ? 0.34 : 0.075;
    it->overlays << o;
    selected_ = o;
    emit changed();
    return o;
}

// Without an overlay this makes a new text, and blank input makes none. With one, blank input
// deletes it and other input overwrites its text and colours, leaving position, size and angle
// alone.
void StoryEditorState::applyText(const OverlayPtr &overlay, const TextResult &result) {
    const bool blank = result.text.trimmed().isEmpty();
    if (!overlay) {
        if (!blank) addOverlay(QStringLiteral("text"), result.text, result.color, result.background);
        return;
    }
    if (blank) {
        dropOverlay(overlay);
        return;
    }
    overlay->text = result.text;
    overlay->color = result.color;
    overlay->background = result.background;
    emit changed();
}

void StoryEditorState::dropOverlay(const OverlayPtr &overlay) {
    // Searches every item, because the overlay need not belong to the current one.
    for (const ItemPtr &it : items_) it->overlays.removeAll(overlay);
    if (selected_ == overlay) clearSelection();
    emit changed();
}

void StoryEditorState::select(int index) {
    if (index == index_ || index < 0 || index >= items_.size()) return;
    index_ = index;
    tool_ = Tool::none;
    clearSelection();
    // The stroke index counts within one item's strokes, so it must not carry over to another
    // item.
    stroke_ = -1;
    emit currentChanged();
    emit changed();
}

// Returns whether any items remain. Removing the last one emits only changed(), since there is no
// new current item to announce.
bool StoryEditorState::remove(int index) {
    if (index < 0 || index >= items_.size()) return !items_.isEmpty();
    ItemPtr gone = items_.takeAt(index);
    gone->release();
    if (items_.isEmpty()) {
        emit changed();
        return false;
    }
    index_ = std::min(index_, int(items_.size()) - 1);
    clearSelection();
    tool_ = Tool::none;
    stroke_ = -1;
    emit currentChanged();
    emit changed();
    return true;
}

// Takes as many picks as fit and returns just the new items. If the limit is 10, adding 5 picks to
// 8 items takes the first 2 and sets tooMany, which is also written when nothing fits.
QList<ItemPtr> StoryEditorState::add(const QList<StoryPick> &picks, bool *tooMany) {
    const int room = kMaxItems - int(items_.size());
    if (tooMany) *tooMany = picks.size() > room;
    QList<ItemPtr> added;
    for (int i = 0; i < std::min<int>(room, int(picks.size())); ++i) added << std::make_shared<Item>(picks[i]);
    if (added.isEmpty()) return added;
    const int first = int(items_.size());
    items_ << added;
    select(first);
    emit changed();
    return added;
}

void StoryEditorState::releaseAll() {
    for (const ItemPtr &it : items_) it->release();
}

Geo StoryEditorState::geometry() const {
    const ItemPtr it = editable();
    if (!it) return {};
    return Geo::of(*it, canvasSize_, tool_ == Tool::crop);
}

OverlayPtr StoryEditorState::hitOverlay(QPointF at) const {
    const ItemPtr it = current();
    if (!it) return nullptr;
    // Goes from the newest overlay to the oldest, so where two overlap the later one is hit.
    // Overlays with an empty hit box are skipped.
    for (qsizetype i = it->overlays.size() - 1; i >= 0; --i) {
        const QRectF &box = it->overlays[i]->hitBox;
        if (box.isEmpty()) continue;
        if (at.x() >= box.left() && at.x() < box.right() && at.y() >= box.top() && at.y() < box.bottom()) return it->overlays[i];
    }
    return nullptr;
}

void StoryEditorState::scaleStart(QPointF focal, int pointers) {
    ItemPtr it = editable();
    if (!it) return;
    const Geo geo = Geo::of(*it, canvasSize_, false);
    const QPointF start = geo.toNorm(focal);
    const bool drawingTool = tool_ == Tool::draw || tool_ == Tool::mosaic || tool_ == Tool::shape;
    // Drawing takes exactly one pointer; with two, the gesture goes on to the overlay code even
    // while a drawing tool is open.
    if (drawingTool && pointers == 1) {
        Stroke s;
        if (tool_ == Tool::draw) {
            s.kind = QStringLiteral("pen");
            s.color = drawColor_;
            s.width = penWidth_;
            s.points = {start};
        } else if (tool_ == Tool::mosaic) {
            s.kind = QStringLiteral("mosaic");
            s.color = 0xFF000000;
            s.width = mosaicWidth_;
            s.points = {start};
        } else {
            s.kind = shape_;
            s.color = drawColor_;
            s.width = 0.7 * penWidth_;
            // A shape is held as two points that start out equal; dragging moves only the second.
            s.points = {start, start};
        }
        it->strokes << s;
        stroke_ = int(it->strokes.size()) - 1;
        emit changed();
        return;
    }
    if (OverlayPtr hit = hitOverlay(focal)) selected_ = hit;
    else if (pointers < 2) clearSelection();
    if (selected_) {
        // Updates are worked out from these starting values rather than added to the last result,
        // so repeated events don't build up error.
        startFocal_ = focal;
        startPos_ = selected_->pos;
        startSize_ = selected_->size;
        startAngle_ = selected_->angle;
    }
    emit changed();
}

void StoryEditorState::scaleUpdate(QPointF focal, double scale, double rotation, int pointers) {
    ItemPtr it = editable();
    if (!it) return;
    const Geo geo = Geo::of(*it, canvasSize_, false);
    if (stroke_ >= 0 && stroke_ < it->strokes.size()) {
        Stroke &s = it->strokes[stroke_];
        const QPointF p = geo.toNorm(focal);
        if (s.kind == u"pen" || s.kind == u"mosaic") s.points << p;
        else if (s.points.size() >= 2) s.points[1] = p;
        emit changed();
        return;
    }
    if (!selected_ || geo.full.width() <= 0 || geo.full.height() <= 0) return;
    const QPointF moved = focal - startFocal_;
    // Canvas distance becomes a fraction of the full picture: a 40 px drag across a picture 400 px
    // wide moves the overlay by 0.1. The size check above prevents division by zero.
    selected_->pos = startPos_ + QPointF(moved.x() / geo.full.width(), moved.y() / geo.full.height());
    if (pointers >= 2) {
        selected_->size = Overlay::clampSize(startSize_ * scale);
        selected_->angle = startAngle_ + rotation;
    }
    emit changed();
}

void StoryEditorState::scaleEnd() { stroke_ = -1; }

void StoryEditorState::tap(QPointF at) {
    selected_ = hitOverlay(at);
    emit changed();
}

void StoryEditorState::wheel(double dy) {
    if (!selected_) return;
    // A positive dy shrinks and a negative one enlarges: 60 gives a factor of 0.9, -60 gives 1.1.
    selected_->size = Overlay::clampSize(selected_->size * (1 - dy / 600));
    emit changed();
}

// The pointer leads into the item's stroke list, so use it at once and don't keep it across a
// change to that list.
const Stroke *StoryEditorState::drawing() const {
    const ItemPtr it = current();
    return it && stroke_ >= 0 && stroke_ < it->strokes.size() ? &it->strokes[stroke_] : nullptr;
}

StoryEditorState::SendCheck StoryEditorState::sendCheck() const {
    if (items_.isEmpty() || sending_) return SendCheck::nothing;
    // One item still decoding holds back the whole send, even if it isn't the current one.
    if (std::any_of(items_.begin(), items_.end(), [](const ItemPtr &it) { return it->decoding(); })) return SendCheck::stillDecoding;
    return SendCheck::ready;
}

QList<StoryDraft> StoryEditorState::takeDrafts(std::optional<qint64> currentVideoMs) {
    QList<StoryDraft> drafts;
    if (sendCheck() != SendCheck::ready) return drafts;
    const ItemPtr now = current();
    for (const ItemPtr &it : items_)
        drafts << storyDraftOf(it, hd_, it == now && it->isVideo() ? currentVideoMs : std::nullopt);
    // From here sendCheck answers nothing, so a second call returns no drafts and the items can't
    // be sent twice.
    sending_ = true;
    return drafts;
}

} // namespace zelto::detail
