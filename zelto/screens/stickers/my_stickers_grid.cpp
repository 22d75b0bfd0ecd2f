/*
 * Shows the user's own stickers as a grid to send from, and as a list in which they are dragged
 * into order or deleted. MyStickersStore holds the shared state: both widgets listen to its items
 * and redraw from them, so a reorder or a delete goes to the store and the screen follows its
 * notification. Each widget keeps the list it last drew in shown_, next to the widgets built from
 * it. Sending goes through ChatController and then closes the surrounding panel by the callback
 * the grid was given. Work that waits runs in coroutines, and those that touch the grid after
 * waiting are guarded, because the grid may be gone by then.
 */
#include "zelto/screens/stickers/my_stickers_grid.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/sticker_store.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/stickers/sticker_editor.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {
namespace {

namespace grid_glyph {
// Private-use code points, which give a picture only when drawn in the icon font.
constexpr char32_t kPlus = 0xe13d, kOrganize = 0xe1d1, kSend = 0xe152, kFront = 0xe45b, kTrash = 0xe18e;
}

const QColor kGridBlue(0x0D, 0x6E, 0xFD);
const QColor kGridGrey(0x94, 0xA3, 0xB8);
const QColor kGridTileBack(0xF1, 0xF5, 0xF9);
const QColor kGridError(0xDC, 0x26, 0x26);

QString stickerFallbackLabel() { return zelto::tr("Figurinha", "スタンプ", "Sticker"); }

// The small preview is preferred, and the full image stands in where a sticker has none.
QString imageOf(const MediaItem &m) { return m.previewUrl.isEmpty() ? m.url : m.previewUrl; }

// A store operation whose MyStickerError is said in a toast; other failures pass on.
QCoro::Task<void> toastStickerError(QCoro::Task<void> operation) {
    // The operation is taken by value, so this coroutine's frame owns it for as long as it is
    // waited for.
    try {
        co_await std::move(operation);
    } catch (const MyStickerError &e) {
        toast(e.message());
    }
}

// The tiles' area: lays its children out as a grid at every resize.
class TileFlow : public QWidget {
public:
    using QWidget::QWidget;
    // The scroll area can change this widget's width while the grid's own size stays the same, as
    // when a scroll bar appears, so the tiles are placed again from here too.
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        if (onResize) onResize();
    }
};

} // namespace

// ---- a tile

MyStickerTile::MyStickerTile(QWidget *parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    longPress_.setCallback([this] {
        // Set before the menu opens: the button is still down, and the release that follows must
        // not count as a tap as well.
        longPressed_ = true;
        if (onMenu) onMenu();
    });
}

// A sticker tile paints only its rounded back; the picture is a child widget on top. The create
// tile has no children and draws its frame, plus sign and label here.
void MyStickerTile::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in on each side keeps the smoothed edge from being cut off at the widget's
    // border.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (!createTile) {
        p.setPen(Qt::NoPen);
        p.setBrush(kGridTileBack);
        p.drawRoundedRect(r, 12, 12);
        return;
    }
    const QColor c = isEnabled() ? kGridBlue : kGridGrey;
    QColor fill = c;
    fill.setAlpha(22);
    p.setPen(QPen(c, 1.2, Qt::DashLine));
    p.setBrush(fill);
    p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 12, 12);
    p.setPen(c);
    p.setFont(lucideFont(24));
    // The plus sits at the bottom of the upper 62 % and the label starts at 64 %, so the two keep
    // together at any size. On a tile of 80 px the glyph ends at about 50 and the label begins at
    // about 51.
    p.drawText(QRectF(0, 0, width(), height() * 0.62), Qt::AlignHCenter | Qt::AlignBottom, lucideGlyph(grid_glyph::kPlus));
    p.setFont(kitFont(12, QFont::DemiBold));
    p.drawText(QRectF(0, height() * 0.64, width(), height() * 0.3), Qt::AlignHCenter | Qt::AlignTop,
               zelto::tr("Criar", "作成", "Create"));
}

void MyStickerTile::mousePressEvent(QMouseEvent *event) {
    // Cleared at each press, or a tile once held long would ignore later taps.
    longPressed_ = false;
    if (event->button() == Qt::RightButton) {
        // The right button opens the menu and is not passed to the base class, so the tile never
        // goes into its pressed state for it.
        event->accept();
        if (onMenu) onMenu();
        return;
    }
    // A tile without a menu, such as the create tile, starts no timer: however long it is held,
    // the release still counts as a tap.
    if (event->button() == Qt::LeftButton && onMenu) longPress_.start(kLongPress);
    QAbstractButton::mousePressEvent(event);
}

void MyStickerTile::mouseReleaseEvent(QMouseEvent *event) {
    // Stopped before anything else, so a short press cannot open the menu after the finger is up.
    longPress_.stop();
    if (event->button() != Qt::LeftButton) return;
    // Both facts are taken before the base class handles the release. A release outside the tile
    // cancels the tap, as with ordinary buttons.
    const bool wasLong = longPressed_;
    const bool inside = rect().contains(event->position().toPoint());
    QAbstractButton::mouseReleaseEvent(event);
    // Last on purpose: a tap can send the sticker and close the panel this tile lies in, so
    // nothing may use the tile afterwards.
    if (!wasLong && inside && onTap) onTap();
}

// ---- the grid

MyStickersGrid::MyStickersGrid(qint64 conversationId, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("my-stickers-grid"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(12, 10, 12, 8);
    column->setSpacing(8);

    auto *header = new QHBoxLayout;
    header->setSpacing(8);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("my-stickers-status"));
    status_->setWordWrap(true);
    status_->setFont(kitFont(12));
    // Room for two lines, so a long error cannot push the tiles down. With a line spacing of 15 px
    // the limit is 32.
    status_->setMaximumHeight(QFontMetrics(status_->font()).lineSpacing() * 2 + 2);
    header->addWidget(status_, 1);
    spinner_ = new Spinner(14, {}, this);
    header->addWidget(spinner_);
    manage_ = new QPushButton(lucideIcon(grid_glyph::kOrganize, kGridBlue, 14), zelto::tr("Organizar", "並べ替え", "Organize"), this);
    manage_->setObjectName(QStringLiteral("my-stickers-manage"));
    manage_->setFlat(true);
    manage_->setCursor(Qt::PointingHandCursor);
    manage_->setStyleSheet(QStringLiteral("QPushButton { color: #0D6EFD; background: transparent; border: none; padding: 2px 6px; font-weight: 600; }"));
    connect(manage_, &QPushButton::clicked, this, [this] { framework::detach(showMyStickersManager(this), QStringLiteral("my stickers")); });
    header->addWidget(manage_);
    column->addLayout(header);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // This widget has no layout; placeTiles() sets the geometry of the tiles. The scroll area fits
    // its width to the view, and its minimum height decides whether there is something to scroll.
    // The callback and tiles_ are set before it goes into the scroll area, so its first resize
    // there finds both.
    auto *flow = new TileFlow;
    flow->onResize = [this] { placeTiles(); };
    tiles_ = flow;
    scroll->setWidget(tiles_);
    column->addWidget(scroll, 1);

    MyStickersStore &store = MyStickersStore::I();
    store.items.listen(this, [this](const QList<MediaItem> &) { rebuild(); });
    store.error.listen(this, [this](const std::optional<MyStickerError> &) { rebuild(); });
    store.loading.listen(this, [this](const bool &) { rebuild(); });
    // Draws what the store holds already; showEvent asks for a fresh load only when the grid comes
    // into view.
    rebuild();
}

void MyStickersGrid::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Asked for at every show, so a panel opened again also picks up changes. The result arrives
    // through the listeners.
    framework::detach(MyStickersStore::I().load(), QStringLiteral("my stickers"));
}

void MyStickersGrid::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeTiles();
}

bool MyStickersGrid::createEnabled() const {
    const MyStickersStore &store = MyStickersStore::I();
    const auto &error = store.error.value();
    // Only two things block creating: a store error saying the feature is unsupported, and a full
    // collection. After any other error the tile stays usable.
    return !(error && error->code == u"unsupported") && !store.atCountLimit();
}

void MyStickersGrid::rebuild() {
    const MyStickersStore &store = MyStickersStore::I();
    const auto &error = store.error.value();
    // An error takes the place of the count, and the count returns with the first rebuild after
    // the error is cleared. Twelve stickers under a maximum of 50 read "12 / 50".
    if (error) {
        status_->setText(error->message());
        status_->setStyleSheet(QStringLiteral("color: %1;").arg(kGridError.name()));
    } else {
        status_->setText(QStringLiteral("%1 / %2").arg(store.items.value().size()).arg(store.limits.maxCount));
        status_->setStyleSheet(QStringLiteral("color: %1;").arg(kGridGrey.name()));
    }
    spinner_->setVisible(store.loading.value());
    // There is nothing to put in order with fewer than two stickers.
    manage_->setVisible(store.items.value().size() > 1);

    // The tiles again only when the stickers changed; the create tile's state always.
    const QList<MediaItem> &items = store.items.value();
    // builtOnce_ matters for an empty collection: it equals the initial shown_, and without the
    // flag the create tile would never be made.
    if (!builtOnce_ || items != shown_) {
        builtOnce_ = true;
        shown_ = items;
        for (MyStickerTile *t : tileList_) retireWidget(t);
        // Emptied along with retiring the tiles, so placeTiles() never touches an old one.
        tileList_.clear();
        auto *createTile = new MyStickerTile(tiles_);
        createTile->setObjectName(QStringLiteral("my-stickers-create"));
        createTile->createTile = true;
        createTile->onTap = [this] { framework::detach(create(), QStringLiteral("create sticker")); };
        // The create tile has to stay first: the code below takes the front of the list for it.
        tileList_ << createTile;
        for (const MediaItem &item : items) {
            auto *tile = new MyStickerTile(tiles_);
            // openMenu() finds the tile again by this name to anchor its menu.
            tile->setObjectName(QStringLiteral("my-sticker-") + item.id);
            tile->setAccessibleName(item.alt.isEmpty() ? stickerFallbackLabel() : item.alt);
            tile->setAccessibleDescription(QStringLiteral("image"));
            if (!item.alt.isEmpty()) tile->setToolTip(item.alt);
            auto *inner = new QVBoxLayout(tile);
            inner->setContentsMargins(6, 6, 6, 6);
            auto *image = new NetImage(tile);
            image->setFit(ImageFit::Contain);
            image->setCacheWidth(96);
            // Lets presses through to the tile below, which would otherwise get no taps or long
            // presses where the picture covers it.
            image->setAttribute(Qt::WA_TransparentForMouseEvents);
            image->setUrl(imageOf(item));
            inner->addWidget(image);
            // The sticker is captured by value, so the handler does not depend on shown_ or on the
            // store's list, both of which can change.
            tile->onTap = [this, item] { send(item); };
            tile->onMenu = [this, item] { framework::detach(openMenu(item), QStringLiteral("sticker menu")); };
            // Qt does not show children added to a parent that is already visible, so a later
            // rebuild needs this call.
            tile->show();
            tileList_ << tile;
        }
        createTile->show();
        placeTiles();
    }
    MyStickerTile *createTile = tileList_.isEmpty() ? nullptr : tileList_.front();
    if (createTile) {
        // Done on every call, because an error or the limit can change while the list of stickers
        // stays the same.
        createTile->setEnabled(createEnabled());
        createTile->setToolTip(store.atCountLimit() ? MyStickerError(QStringLiteral("limit_count")).message()
                                                    : zelto::tr("Criar figurinha com uma foto", "写真からスタンプを作成",
                                                                "Create a sticker from a photo"));
        createTile->update();
    }
}

void MyStickersGrid::placeTiles() {
    if (!tiles_) return;
    const int w = std::max(1, tiles_->width());
    // Rounded up, so tiles shrink to fill the width and never exceed kMaxTile. Were kMaxTile 88
    // and the gap 8, a width of 300 would give 308 / 96 = 3.2, so 4 columns, and a side of (300 -
    // 24) / 4 = 69.
    const int cols = std::max(1, int(std::ceil(double(w + kTileGap) / (kMaxTile + kTileGap))));
    const int side = std::max(1, std::min(kMaxTile, (w - (cols - 1) * kTileGap) / cols));
    for (int i = 0; i < tileList_.size(); ++i) {
        const int row = i / cols, col = i % cols;
        tileList_[i]->setGeometry(col * (side + kTileGap), row * (side + kTileGap), side, side);
    }
    // Division rounded up: 9 tiles in 4 columns need 3 rows. The height leaves out the gap after
    // the last row, so with a side of 69 and a gap of 8 it is 3 * 77 - 8 = 223.
    const int rows = (int(tileList_.size()) + cols - 1) / cols;
    tiles_->setMinimumHeight(std::max(0, rows * (side + kTileGap) - kTileGap));
}

void MyStickersGrid::send(const MediaItem &sticker) {
    // Sent before closing, since the callback may take the grid down with its panel.
    ChatController::I().sendMedia(conversationId_, sticker);
    if (onClose_) onClose_();
}

QCoro::Task<void> MyStickersGrid::create() {
    // Asked again at the tap, as the store may have changed since the tile was last updated.
    if (!createEnabled()) co_return;
    // The panel the grid lies in closes as the editor opens.
    auto creating = framework::guarded(this, openStickerCreator(this, conversationId_, [this] {
                                           if (onClose_) onClose_();
                                       }));
    // The outer optional comes from the guard on the grid, the inner one from the creator. Only
    // when both hold a value is there a new sticker and a grid left to redraw.
    const std::optional<std::optional<MediaItem>> made = co_await std::move(creating);
    if (made && *made) rebuild();
}

// The sticker is passed by value: the tile that opened the menu can be replaced while the menu is
// up, and a reference into its handler would then dangle.
QCoro::Task<void> MyStickersGrid::openMenu(MediaItem sticker) {
    QList<MenuEntry> entries;
    MenuEntry sendEntry;
    sendEntry.value = QStringLiteral("send");
    sendEntry.label = zelto::tr("Enviar", "送信", "Send");
    sendEntry.icon = grid_glyph::kSend;
    MenuEntry firstEntry;
    firstEntry.value = QStringLiteral("first");
    firstEntry.label = zelto::tr("Mover para o início", "先頭に移動", "Move to front");
    firstEntry.icon = grid_glyph::kFront;
    MenuEntry deleteEntry;
    deleteEntry.value = QStringLiteral("delete");
    deleteEntry.label = zelto::tr("Apagar das minhas figurinhas", "マイスタンプから削除", "Delete from my stickers");
    deleteEntry.icon = grid_glyph::kTrash;
    deleteEntry.danger = true;
    deleteEntry.separator = true;
    entries << sendEntry << firstEntry << deleteEntry;
    MenuOptions options;
    options.title = stickerFallbackLabel();
    options.subtitle = sticker.alt;
    options.anchor = findChild<QWidget *>(QStringLiteral("my-sticker-") + sticker.id);
    auto asking = framework::guarded(this, showAdaptiveMenu(this, entries, options));
    const std::optional<std::optional<QString>> chosen = co_await std::move(asking);
    // Either the grid is gone or the menu was closed without a choice; in both cases nothing of
    // the grid may be touched.
    if (!chosen || !*chosen) co_return;
    const QString id = **chosen;
    MyStickersStore &store = MyStickersStore::I();
    if (id == u"send") {
        send(sticker);
    } else if (id == u"first") {
        // The chosen sticker first, then the others in the order the store has now, not the one
        // from when the menu opened. For A, B, C a choice of C stores C, A, B.
        QList<MediaItem> order{sticker};
        for (const MediaItem &x : store.items.value())
            if (x.id != sticker.id) order << x;
        auto moving = toastStickerError(store.reorder(order));
        co_await std::move(moving);
    } else if (id == u"delete") {
        // toastStickerError() is not used here because it swallows the failure, and the message of
        // success must appear only when the delete went through.
        try {
            auto deleting = store.deleteSticker(sticker);
            co_await std::move(deleting);
            toast(zelto::tr("Figurinha apagada", "スタンプを削除しました", "Sticker deleted"));
        } catch (const MyStickerError &e) {
            toast(e.message());
        }
    }
}

// ---- the manager

QCoro::Task<void> showMyStickersManager(QWidget *context) {
    auto showing = showAdaptiveSheet(context, [] { return new MyStickersManager; }, 460);
    co_await std::move(showing);
}

MyStickersManager::MyStickersManager(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("my-stickers-manager"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto *header = new QHBoxLayout;
    auto *title = new QLabel(zelto::tr("Minhas figurinhas", "マイスタンプ", "My stickers"), this);
    title->setFont(kitFont(17, QFont::DemiBold));
    header->addWidget(title, 1);
    auto *close = new IconBtn(0xe1b2, [this] { closeDialog(this); }, zelto::tr("Fechar", "閉じる", "Close"), 34, 18, false, {}, this);
    close->setObjectName(QStringLiteral("my-stickers-manager-close"));
    header->addWidget(close);
    column->addLayout(header);
    auto *hint = new QLabel(zelto::tr("Arraste para mudar a ordem. A ordem vale em todos os seus aparelhos.",
                                      "ドラッグで並べ替えできます。順番はすべての端末に反映されます。",
                                      "Drag to change the order. It applies on all your devices."),
                            this);
    hint->setWordWrap(true);
    hint->setFont(kitFont(12));
    hint->setStyleSheet(QStringLiteral("color: #64748B;"));
    column->addWidget(hint);

    auto *scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_ = new QWidget;
    rows_ = new QVBoxLayout(list_);
    rows_->setContentsMargins(0, 0, 0, 0);
    rows_->setSpacing(2);
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);
    // A child of the list but not in its layout, so it takes up no room and can be laid freely
    // between two rows.
    dropMarker_ = new QWidget(list_);
    dropMarker_->setStyleSheet(QStringLiteral("background: #0D6EFD;"));
    dropMarker_->hide();

    // Called at once as well, by the last argument; the constructor has no other call that fills
    // the list.
    MyStickersStore::I().items.listen(this, [this, scroll](const QList<MediaItem> &) {
        rebuild();
        // Only as tall as the rows, at most 75 % of the screen with the header.
        const QScreen *screen = this->screen();
        const int screenHeight = screen ? screen->availableGeometry().height() : 800;
        // The rows are built first because the height is measured from them. On a screen of 1000
        // px the limit is 750 - 110 = 640: five rows need 5 * 60 + 4 * 2 + 2 = 310 and get it,
        // twelve would need 744 and scroll within 640. On very low screens the limit does not fall
        // below 120.
        scroll->setFixedHeight(std::min(list_->sizeHint().height() + 2, std::max(120, int(screenHeight * 0.75) - 110)));
    }, true);
}

void MyStickersManager::rebuild() {
    // shown_ and rowWidgets_ must stay in the same order, since a drag works out positions from
    // the widgets and drop() uses them as indexes into shown_.
    shown_ = MyStickersStore::I().items.value();
    for (QWidget *row : rowWidgets_) {
        // Taken out of the layout right away, so a retired row cannot hold space among the new
        // ones.
        rows_->removeWidget(row);
        retireWidget(row);
    }
    rowWidgets_.clear();
    for (const MediaItem &item : shown_) {
        auto *row = new QWidget(list_);
        row->setObjectName(QStringLiteral("my-sticker-row-") + item.id);
        row->setFixedHeight(60);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(4, 6, 4, 6);
        line->setSpacing(10);
        auto *image = new NetImage(row);
        image->setFixedSize(48, 48);
        image->setFit(ImageFit::Contain);
        image->setCacheWidth(48);
        image->setUrl(imageOf(item));
        line->addWidget(image);
        auto *label = new ElidedLabel(item.alt.isEmpty() ? stickerFallbackLabel() : item.alt, row);
        label->setFont(kitFont(14));
        line->addWidget(label, 1);
        auto *del = new IconBtn(grid_glyph::kTrash, {}, zelto::tr("Apagar", "削除", "Delete"), 34, 18, false, kGridError, row);
        del->setObjectName(QStringLiteral("my-sticker-delete-") + item.id);
        connect(del, &QAbstractButton::clicked, this, [this, item] { framework::detach(remove(item), QStringLiteral("my stickers")); });
        line->addWidget(del);
        auto *handle = new QLabel(lucideGlyph(0xe0eb), row);
        handle->setObjectName(QStringLiteral("my-sticker-handle-") + item.id);
        handle->setFont(lucideFont(20));
        handle->setStyleSheet(QStringLiteral("color: #94A3B8;"));
        handle->setFixedSize(28, 40);
        handle->setAlignment(Qt::AlignCenter);
        handle->setCursor(Qt::OpenHandCursor);
        // Only the handles are watched, so a drag can start there and nowhere else in the row.
        handle->installEventFilter(this);
        line->addWidget(handle);
        rows_->addWidget(row);
        rowWidgets_ << row;
    }
    // New rows are stacked above older siblings and would hide the marker.
    dropMarker_->raise();
}

int MyStickersManager::rowAt(int y) const {
    // The insertion point among all rows: how many row centres lie above y.
    int i = 0;
    // With rows 60 px high and 2 px apart the centres lie near 30, 92 and 154, so y = 100 gives 2,
    // the place before the third row. The result runs from 0 to the number of rows.
    for (QWidget *row : rowWidgets_)
        if (row->geometry().center().y() < y) ++i;
    return i;
}

bool MyStickersManager::eventFilter(QObject *watched, QEvent *event) {
    auto *handle = qobject_cast<QWidget *>(watched);
    if (!handle) return false;
    // The handle's parent is its row, whose index names the sticker. Anything that is not a handle
    // of a current row is left to its normal handling.
    const int index = int(rowWidgets_.indexOf(handle->parentWidget()));
    if (index < 0) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto *e = static_cast<QMouseEvent *>(event);
        if (e->button() != Qt::LeftButton) return false;
        dragFrom_ = index;
        // Turned into the list's coordinates, where the rows have their geometry, because the
        // handle's own start anew in every row.
        dragStartY_ = handle->mapTo(list_, e->position().toPoint()).y();
        dropAt_ = -1;
        handle->setCursor(Qt::ClosedHandCursor);
        // Taken here so the press does not travel on to the parents. Qt keeps sending the moves to
        // the pressed handle, even when the pointer is over other rows.
        return true;
    }
    case QEvent::MouseMove: {
        if (dragFrom_ < 0) return false;
        auto *e = static_cast<QMouseEvent *>(event);
        const int y = handle->mapTo(list_, e->position().toPoint()).y();
        dropAt_ = rowAt(y);
        // The marker fills the 2 px gap above the row it would insert before. Past the last row it
        // goes just below that one, and above the first row -2 is raised to 0.
        const int markY = dropAt_ < rowWidgets_.size() ? rowWidgets_[dropAt_]->geometry().top() - 2
                                                       : rowWidgets_.back()->geometry().bottom() + 1;
        dropMarker_->setGeometry(0, std::max(0, markY), list_->width(), 2);
        dropMarker_->show();
        dropMarker_->raise();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (dragFrom_ < 0) return false;
        auto *e = static_cast<QMouseEvent *>(event);
        const int y = handle->mapTo(list_, e->position().toPoint()).y();
        // Kept in a local, as the field is reset before the new place is worked out.
        const int from = dragFrom_;
        const int at = rowAt(y);
        dragFrom_ = -1;
        dropMarker_->hide();
        handle->setCursor(Qt::OpenHandCursor);
        // Movement under 4 px counts as a click on the handle and changes nothing.
        if (std::abs(y - dragStartY_) < 4) return true;
        // Counted in the list without the dragged row.
        const int to = at > from ? at - 1 : at;
        framework::detach(drop(from, to), QStringLiteral("my stickers"));
        return true;
    }
    default:
        return false;
    }
}

QCoro::Task<void> MyStickersManager::drop(int from, int to) {
    // Works on a copy: shown_ and the rows stay as they are until the store announces a new order,
    // so a refused one leaves only the toast.
    QList<MediaItem> order = shown_;
    if (from < 0 || from >= order.size()) co_return;
    const MediaItem moved = order.takeAt(from);
    // The size is already one less here, so the highest allowed index puts the sticker at the end.
    order.insert(std::clamp<qsizetype>(to, 0, order.size()), moved);
    auto storing = toastStickerError(MyStickersStore::I().reorder(order));
    co_await std::move(storing);
}

QCoro::Task<void> MyStickersManager::remove(MediaItem sticker) {
    // The row is not removed here; it goes when the store's items change. Unlike the grid's menu,
    // a delete from this list says nothing on success.
    auto deleting = toastStickerError(MyStickersStore::I().deleteSticker(std::move(sticker)));
    co_await std::move(deleting);
}

} // namespace zelto
