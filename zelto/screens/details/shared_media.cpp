/*
 * Turns an answer's "items" into lists of JSON objects and shows them as a picture grid or as rows
 * of files or links, with a tab strip to switch views and a sheet for one link. Both views keep
 * their items in a SharedItemsModel, and their delegates read the items or cell state back from
 * the view instead of through model roles. The grid loads lazily: painting a cell asks for its
 * picture, a miss starts a fetch, and the finished fetch records the result and repaints that
 * cell. Row numbers tie items, cells and loaded pictures together, so the item order must stay
 * fixed while a view lives.
 */
#include "zelto/screens/details/shared_media.h"

#include "framework/task.h"
#include "zelto/core/format.h"
#include "zelto/core/models/message.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/contacts/contact_widgets.h"
#include "zelto/screens/details/detail_helpers.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

namespace zelto {

using json_fields::at;

namespace {

constexpr char32_t kSharedVideoIcon = 0xe1a5;
constexpr char32_t kSharedImageIcon = 0xe0f6;
constexpr char32_t kSharedFileIcon = 0xe0c0;
constexpr char32_t kSharedLinkIcon = 0xe102;
const QColor kSharedCellGround{0xF1, 0xF5, 0xF9};
const QColor kSharedLinkTint{0xEF, 0xF6, 0xFF};
const QColor kSharedLinkBlue{0x0A, 0x58, 0xCA};

// Drops entries that are not JSON objects, so the field lookups done later on each item have an
// object to work on.
QList<Json> mapEntries(const Json &answer) {
    QList<Json> out;
    for (const Json &entry : asList(at(answer, "items")))
        if (entry.is_object()) out << entry;
    return out;
}

// Leaves its font and pen set on the painter. The callers wrap their painting in save and restore,
// and the row delegate sets both again before each line of text.
void drawGlyph(QPainter &p, const QRectF &box, char32_t glyph, const QColor &color, int size) {
    p.setFont(lucideFont(size));
    p.setPen(color);
    p.drawText(box, Qt::AlignCenter, lucideGlyph(glyph));
}

// Paints a cell in one of four states: video icon, picture, failure icon, or bare ground while the
// picture is still loading. Painting has a side effect, because grid_->picture() starts the load
// on the first request for a row. The grid is also the delegate's parent, so the raw pointer does
// not outlive it.
class SharedCellDelegate : public QStyledItemDelegate {
public:
    explicit SharedCellDelegate(SharedMediaGrid *grid) : QStyledItemDelegate(grid), grid_(grid) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        // Each cell's rectangle is one kGap larger than the picture. Taking half a gap off every
        // edge leaves a full gap between neighbours.
        const qreal half = SharedMediaGrid::kGap / 2.0;
        const QRectF box = QRectF(option.rect).adjusted(half, half, -half, -half);
        // The rounded clip set below must not leak into the next cell, which is painted with the
        // same painter.
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(box, 4, 4);
        p->setClipPath(clip);
        p->fillRect(box, kSharedCellGround);
        const int row = index.row();
        if (grid_->isVideo(row)) {
            drawGlyph(*p, box, kSharedVideoIcon, palette::kSlateLight, 24);
        } else if (const QImage *image = grid_->picture(row)) {
            // Cover the cell: the middle of the picture at the cell's aspect.
            const QSizeF size = image->size();
            // The larger ratio makes the picture fill the box both ways, and the excess is cut
            // evenly from both ends. A 400x200 picture in a 100x100 box gives max(0.25, 0.5) =
            // 0.5, so 200x200 source pixels are shown, starting at x = 100, y = 0. The sizes are
            // not zero, since fetch stores only non-null images.
            const qreal scale = std::max(box.width() / size.width(), box.height() / size.height());
            const QSizeF shown(box.width() / scale, box.height() / scale);
            const QRectF source((size.width() - shown.width()) / 2, (size.height() - shown.height()) / 2, shown.width(),
                                shown.height());
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(box, *image, source);
        } else if (grid_->failed(row)) {
            // Checked after picture(), so a row that is neither loaded nor failed falls through
            // and keeps the plain ground colour.
            drawGlyph(*p, box, kSharedImageIcon, palette::kMuted, 22);
        }
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        // Must stay equal to the grid size set in layoutCells, gap included.
        const int side = grid_->cellSide() + SharedMediaGrid::kGap;
        return {side, side};
    }

private:
    SharedMediaGrid *grid_;
};

// Paints a file or link row: an icon square on the left and a block of text lines centred
// vertically beside it. The list's kind picks the icon, colours and lines for the whole row.
class SharedRowDelegate : public QStyledItemDelegate {
public:
    SharedRowDelegate(SharedRowList *list) : QStyledItemDelegate(list), list_(list) {}

    void paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const override {
        const Json &item = list_->item(index.row());
        const QRect r = option.rect;
        p->save();
        p->setRenderHint(QPainter::Antialiasing);
        if (option.state & QStyle::State_MouseOver) p->fillRect(r, QColor(0xF8, 0xFA, 0xFC));
        const bool links = list_->kind() == SharedRowList::Kind::Links;
        const int icon = links ? 36 : 40;
        const QRectF square(r.left() + 16, r.top() + (r.height() - icon) / 2.0, icon, icon);
        p->setPen(Qt::NoPen);
        p->setBrush(links ? kSharedLinkTint : kSharedCellGround);
        p->drawRoundedRect(square, 8, 8);
        drawGlyph(*p, square, links ? kSharedLinkIcon : kSharedFileIcon, links ? kSharedLinkBlue : palette::kSlateLight, 18);
        // For a file row starting at x = 0 this is 16 + 40 + 12 = 68, and for a link row 16 + 36 +
        // 12 = 64.
        const int textLeft = int(square.right()) + 12;
        const int textWidth = std::max(0, r.right() - 16 - textLeft);
        // The three lists are read with the same index, so each line added needs exactly one font
        // and one colour.
        QStringList lines;
        QList<QFont> fonts;
        QList<QColor> colours;
        if (links) {
            const QString url = asStr(at(item, "url"));
            lines << linkTitle(url) << url << shortDate(at(item, "created_at"));
            fonts << kitFont(14, QFont::Bold) << kitFont(12) << kitFont(11);
            colours << palette::kInk << kSharedLinkBlue << palette::kMuted;
        } else {
            lines << asStr(at(item, "attachment_name"), QStringLiteral("...")) << fileDetail(item);
            fonts << kitFont(14, QFont::Medium) << kitFont(12);
            colours << palette::kInk << palette::kSlateLight;
        }
        // Empty lines take no height, here and in the drawing loop, so a file without size and
        // date still has its name centred. With line heights of 17 and 15 the total is 36, and in
        // a 60 pixel row the text starts at 12.
        int total = 0;
        for (int i = 0; i < lines.size(); ++i)
            if (!lines[i].isEmpty()) total += QFontMetrics(fonts[i]).height() + 2;
        int y = r.top() + (r.height() - total) / 2;
        for (int i = 0; i < lines.size(); ++i) {
            if (lines[i].isEmpty()) continue;
            const QFontMetrics fm(fonts[i]);
            p->setFont(fonts[i]);
            p->setPen(colours[i]);
            p->drawText(QRect(textLeft, y, textWidth, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                        fm.elidedText(lines[i], Qt::ElideRight, textWidth));
            y += fm.height() + 2;
        }
        // QRect::bottom() is the last pixel row inside the rectangle, so the separator stays
        // within this item and the next row does not paint over it.
        p->fillRect(QRect(r.left(), r.bottom(), r.width(), 1), palette::kBorder);
        p->restore();
    }

    QSize sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const override {
        // The height depends only on the kind, which all rows of a list share. setUniformItemSizes
        // relies on that.
        return {200, list_->kind() == SharedRowList::Kind::Links ? 68 : 60};
    }

private:
    SharedRowList *list_;
};

} // namespace

// Keeps the entries that isPackMediaRef does not recognise. mapEntries returns its own copies, so
// moving them out leaves the answer untouched.
QList<Json> sharedItemsOf(const Json &answer) {
    QList<Json> out;
    for (Json &entry : mapEntries(answer))
        if (!isPackMediaRef(asStr(at(entry, "media_type")), asStr(at(entry, "attachment_url")))) out << std::move(entry);
    return out;
}

QList<Json> sharedLinksOf(const Json &answer) { return mapEntries(answer); }

// Matches the start of the kind in any case, so "image", "IMAGE" and "image/png" all count.
bool isVisualItem(const Json &item) {
    const QString kind = asStr(at(item, "attachment_kind")).toLower();
    return kind.startsWith(QLatin1String("image")) || kind.startsWith(QLatin1String("video"));
}

QString linkTitle(const QString &url) {
    const QUrl parsed(url, QUrl::StrictMode);
    QString host = parsed.isValid() ? parsed.host() : QString();
    if (host.isEmpty()) return url;
    if (host.startsWith(QLatin1String("www."))) host = host.mid(4);
    return host;
}

// Joins only the parts that exist, so no stray separator appears when the size is zero or the date
// is empty. With neither, the result is empty and the row painter skips the line.
QString fileDetail(const Json &item) {
    QStringList parts;
    const qint64 size = asInt(at(item, "attachment_size_bytes"));
    if (size > 0) parts << formatBytes(size);
    const QString date = shortDate(at(item, "created_at"));
    if (!date.isEmpty()) parts << date;
    return parts.join(QStringLiteral(" · "));
}

// Only a null download address falls back to attachment_url. An empty string there counts as
// present and is used.
QString attachmentAddress(const Json &item, bool download) {
    const Json &dl = at(item, "attachment_download_url");
    if (download && !dl.is_null()) return asStr(dl);
    return asStr(at(item, "attachment_url"));
}

// ---- tabs

UnderlineTabs::UnderlineTabs(QStringList labels, int selected, std::function<void(int)> onTap, QWidget *parent)
    : QWidget(parent), labels_(std::move(labels)), selected_(selected), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("underline-tabs"));
    setFixedHeight(kHeight);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
}

// The strip does not call this on a tap: mouseReleaseEvent only reports the index, and the
// highlight moves once the owner selects it here.
void UnderlineTabs::setSelected(int index) {
    if (index == selected_) return;
    selected_ = index;
    update();
}

void UnderlineTabs::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    const int n = int(labels_.size());
    if (n == 0) return;
    const QFont font = kitFont(12, QFont::DemiBold, 0.5);
    const QFontMetrics fm(font);
    p.setFont(font);
    for (int i = 0; i < n; ++i) {
        // A tab's right edge uses the same formula as the next tab's left edge, so rounding leaves
        // no gaps. A width of 100 with 3 tabs gives 0-33, 33-66 and 66-100.
        const int left = width() * i / n, right = width() * (i + 1) / n;
        const QRect cell(left, 0, right - left, height());
        const bool on = i == selected_;
        p.setPen(on ? palette::kPrimary : palette::kSlateLight);
        // The 8 pixels taken from the width match the 4 pixel inset on each side.
        p.drawText(cell.adjusted(4, 0, -4, 0), Qt::AlignCenter, fm.elidedText(labels_[i].toUpper(), Qt::ElideRight, cell.width() - 8));
        if (on) p.fillRect(QRect(cell.left(), height() - 2, cell.width(), 2), palette::kPrimary);
    }
    p.fillRect(QRect(0, height() - 1, width(), 1), QColor(palette::kBorder));
    // The border just drawn covers the lower pixel of the selected tab's bar, so the bar is
    // painted once more on top. An index outside the labels draws no bar.
    if (selected_ >= 0 && selected_ < n)
        p.fillRect(QRect(width() * selected_ / n, height() - 2, width() * (selected_ + 1) / n - width() * selected_ / n, 2),
                   palette::kPrimary);
}

void UnderlineTabs::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton || labels_.isEmpty() || !rect().contains(event->position().toPoint())) return;
    // Maps the position to a tab: x = 70 in a width of 100 with 3 tabs gives 2.1, so index 2. The
    // clamp keeps the index valid at the edges, and the maximum with 1 avoids dividing by zero.
    const int index = std::clamp(int(event->position().x() * labels_.size() / std::max(1, width())), 0,
                                 int(labels_.size()) - 1);
    if (onTap_) onTap_(index);
}

// ---- model

SharedItemsModel::SharedItemsModel(QList<Json> items, QObject *parent) : QAbstractListModel(parent), items_(std::move(items)) {}

// The list is flat, so a valid parent, which would be one of the rows, has no children.
int SharedItemsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(items_.size()); }

QVariant SharedItemsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= items_.size()) return {};
    const Json &item = items_[index.row()];
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return asStr(at(item, "attachment_name"), asStr(at(item, "url")));
    return {};
}

// ---- grid

SharedMediaGrid::SharedMediaGrid(QList<Json> items, std::function<void(const Json &)> onOpen, QWidget *parent)
    : QListView(parent), model_(new SharedItemsModel(std::move(items), this)) {
    setObjectName(QStringLiteral("shared-media-grid"));
    // One Cell per row, built before the model and delegate are set, because isVideo and picture
    // look cells up by row number.
    for (int row = 0; row < model_->rowCount(); ++row) {
        const Json &item = model_->item(row);
        Cell cell;
        cell.video = asStr(at(item, "attachment_kind")).startsWith(QLatin1String("video"), Qt::CaseInsensitive);
        cells_ << cell;
    }
    setViewMode(QListView::IconMode);
    // Icon mode by default lets the user drag items around; Static pins them to the grid.
    setMovement(QListView::Static);
    setResizeMode(QListView::Adjust);
    setWrapping(true);
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    // Half a gap here plus the half gap inside each cell makes the space at the left and top edges
    // match the space between cells, given an even kGap.
    setViewportMargins(SharedMediaGrid::kGap / 2, SharedMediaGrid::kGap / 2, SharedMediaGrid::kGap / 2, 0);
    setItemDelegate(new SharedCellDelegate(this));
    setModel(model_);
    layoutCells();
    connect(this, &QListView::clicked, this, [this, onOpen = std::move(onOpen)](const QModelIndex &index) {
        if (index.isValid() && onOpen) onOpen(model_->item(index.row()));
    });
}

// Every column takes its side plus one gap. With, say, 3 columns and a gap of 2, a 306 pixel
// viewport gives (306 - 6) / 3 = 100. The floor of 24 keeps the size positive before layout or in
// a very narrow view.
int SharedMediaGrid::cellSide() const {
    const int usable = viewport()->width() - kGap * kColumns;
    return std::max(24, usable / kColumns);
}

void SharedMediaGrid::layoutCells() {
    const int side = cellSide() + kGap;
    setGridSize(QSize(side, side));
}

// Pictures already loaded are kept at the width they were requested with, and the delegate scales
// them into the new cell size.
void SharedMediaGrid::resizeEvent(QResizeEvent *event) {
    QListView::resizeEvent(event);
    layoutCells();
}

bool SharedMediaGrid::isVideo(int row) const { return row >= 0 && row < cells_.size() && cells_[row].video; }

// Returns a loaded picture, or null after starting a load if one is due. Pending, failed and video
// rows start nothing, so a failed row is not retried by later paints. The pointer leads into
// pictures_, so use it at once and do not keep it past a change to that container.
const QImage *SharedMediaGrid::picture(int row) {
    if (auto it = pictures_.constFind(row); it != pictures_.constEnd()) return &*it;
    if (row < 0 || row >= cells_.size() || pending_.contains(row) || failed_.contains(row) || cells_[row].video)
        return nullptr;
    Cell &cell = cells_[row];
    // Building a Message to find the preview address waits until the cell is first painted, so
    // rows that never come into view skip that work.
    if (!cell.resolved) {
        const Json &item = model_->item(row);
        cell.full = absAttachmentUrl(asStr(at(item, "attachment_url")));
        cell.preview = absAttachmentUrl(Message::fromJson(item).attachmentPreviewUrl());
        cell.resolved = true;
    }
    // Must come before fetch is called. A QCoro task starts running at once, and if it finished
    // without suspending, a later insert would leave the row pending for good.
    pending_.insert(row);
    // The width is in device pixels: a cell of 100 at a ratio of 1.5 asks for 150.
    const int width = int(std::round(cellSide() * devicePixelRatioF()));
    framework::detach(fetch(row, cells_[row], width), QStringLiteral("shared media cell"));
    return nullptr;
}

// Takes the cell by value, because the coroutine continues after picture() has returned. The grid
// may be destroyed during a wait, so members are touched only after self is checked again.
QCoro::Task<void> SharedMediaGrid::fetch(int row, Cell cell, int width) {
    QPointer<SharedMediaGrid> self(this);
    auto first = NetImage::thumbnail(cell.preview, isOwnHost(cell.preview), width);
    QImage image = co_await std::move(first);
    if (image.isNull() && !cell.full.isEmpty() && cell.full != cell.preview) {
        // The preview is missing: the full picture stands in for it.
        if (!self) co_return;
        auto second = NetImage::thumbnail(cell.full, isOwnHost(cell.full), width);
        image = co_await std::move(second);
    }
    if (!self) co_return;
    pending_.remove(row);
    if (image.isNull()) failed_.insert(row);
    else pictures_.insert(row, image);
    // The repaint calls picture() again, which now finds the stored image, or finds the row in
    // failed_ so that the delegate draws the failure icon.
    viewport()->update(visualRect(model_->index(row)));
}

// ---- rows

SharedRowList::SharedRowList(Kind kind, QList<Json> items, std::function<void(const Json &)> onTap,
                             std::function<void(const Json &)> onLongPress, QWidget *parent)
    : QListView(parent), kind_(kind), model_(new SharedItemsModel(std::move(items), this)),
      onLongPress_(std::move(onLongPress)) {
    setObjectName(kind == Kind::Files ? QStringLiteral("shared-files-list") : QStringLiteral("shared-links-list"));
    setUniformItemSizes(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setItemDelegate(new SharedRowDelegate(this));
    setModel(model_);
    connect(this, &QListView::clicked, this, [this, onTap = std::move(onTap)](const QModelIndex &index) {
        // Releasing the button after a long press still emits clicked, so the flag stops the tap
        // action from running as well.
        if (longPressed_) return;
        if (index.isValid() && onTap) onTap(model_->item(index.row()));
    });
    press_.setCallback([this] {
        if (pressedRow_ < 0 || !onLongPress_) return;
        longPressed_ = true;
        onLongPress_(model_->item(pressedRow_));
    });
    // customContextMenuRequested is emitted only under this policy, so without a long-press
    // handler the default context menu handling stays. With one, a right click runs the same
    // action as a long press.
    if (onLongPress_) setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = indexAt(at);
        if (index.isValid() && onLongPress_) onLongPress_(model_->item(index.row()));
    });
}

// Times the long press before the base class sees the event. A release after 300 ms stops the
// timer and the click goes through as a tap; at 500 ms the long-press action runs and the click
// that follows is ignored.
bool SharedRowList::viewportEvent(QEvent *event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto *e = static_cast<QMouseEvent *>(event);
        // Cleared on the next press and not on release, because clicked is emitted while the base
        // class handles the release and still needs the flag.
        longPressed_ = false;
        const QModelIndex index = indexAt(e->position().toPoint());
        // -1 marks a press with another button or on empty space, which must not start a long
        // press.
        pressedRow_ = e->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
        if (pressedRow_ >= 0 && onLongPress_) press_.start(framework::Duration{500});
    } else if (event->type() == QEvent::MouseButtonRelease || event->type() == QEvent::Leave) {
        press_.stop();
    }
    return QListView::viewportEvent(event);
}

// ---- link sheet

QCoro::Task<void> showLinkSheet(QWidget *context, QString url) {
    QPointer<QWidget> guard(context);
    auto sheet = showAdaptiveSheet(context, [url]() -> QWidget * {
        auto *box = new QWidget;
        box->setObjectName(QStringLiteral("link-sheet"));
        auto *v = new QVBoxLayout(box);
        v->setContentsMargins(16, 16, 16, 16);
        v->setSpacing(8);
        auto *address = new QLabel(url);
        // Plain text keeps QLabel from interpreting markup inside the address.
        address->setTextFormat(Qt::PlainText);
        address->setWordWrap(true);
        address->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
        // Caps the label at three lines plus 4 pixels, so a line spacing of 15 allows 49 and a
        // long address cannot push the buttons down.
        address->setMaximumHeight(address->fontMetrics().lineSpacing() * 3 + 4);
        v->addWidget(address);
        auto *open = contact_ui::button(zelto::tr("Abrir link", "リンクを開く", "Open link"), QStringLiteral("link-sheet-open"),
                                        contact_ui::ButtonKind::Text, 0xe0b9);
        auto *copy = contact_ui::button(zelto::tr("Copiar link", "リンクをコピー", "Copy link"),
                                        QStringLiteral("link-sheet-copy"), contact_ui::ButtonKind::Text, 0xe09e);
        // The buttons only close the sheet with a key. The action itself runs below, after the
        // awaited sheet has returned that key.
        QObject::connect(open, &QPushButton::clicked, box, [box] { closeDialog(box, QStringLiteral("open")); });
        QObject::connect(copy, &QPushButton::clicked, box, [box] { closeDialog(box, QStringLiteral("copy")); });
        v->addWidget(open, 0, Qt::AlignLeft);
        v->addWidget(copy, 0, Qt::AlignLeft);
        return box;
    });
    const QVariant chosen = co_await std::move(sheet);
    // Any result other than the two keys does nothing. An invalid QVariant, for one, converts to
    // an empty string and matches neither.
    if (chosen.toString() == QLatin1String("open")) {
        auto opening = Nav::openExternal(url);
        co_await std::move(opening);
    } else if (chosen.toString() == QLatin1String("copy")) {
        copyText(url);
    }
}

} // namespace zelto
