/*
 * Shows the folders as a list that can be reordered by dragging, with sheets and dialogs for the
 * other changes. The controller's `changed` leads to render(), which picks one of four stacked
 * pages and copies the folders into the model that the delegate paints from. A drop runs the other
 * way, from dropMimeData() through moveRows() to the controller's reorder(). A click opens a sheet
 * that closes with a string, and _actions() turns that string into the next dialog or request.
 * localise() has to build the pages before render() can show one.
 */
#include "ormail_kit/src/screens/folders_screen.h"

#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/kit_sheet.h"

#include "framework/task.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace ormail_kit {

namespace {

// Space kept free at the right end of a row for the `more` icon; the count and the unread badge
// are placed to the left of it.
constexpr int kFolderMoreWidth = 44;

// The action sheet closes with one of these ids and _actions() compares against them; they also
// end the object names of the rows. None may begin with kFolderColorPrefix, which is tested first.
const char *const kActionSub = "sub";
const char *const kActionRename = "rename";
const char *const kActionMove = "move";
const char *const kActionDelete = "delete";
const QString kFolderColorPrefix = QStringLiteral("color:");

// A small rounded square in the folder's colour.
class FolderDot : public QWidget {
public:
    // Same size and corner radius as the square FolderDelegate paints, so a folder looks alike in
    // the list and in the sheets.
    explicit FolderDot(QColor colour) : colour_(colour) { setFixedSize(12, 12); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawRoundedRect(QRectF(rect()), 3, 3);
    }

private:
    QColor colour_;
};

// A round swatch of the palette; the chosen one has a ring and a check mark.
class FolderSwatch : public QPushButton {
public:
    // `chosen` is fixed at construction and a click does not toggle it: the sheet closes on a pick
    // and is built anew the next time.
    FolderSwatch(QColor colour, QColor ring, bool chosen) : colour_(colour), ring_(ring), chosen_(chosen) {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setFlat(true);
        setCheckable(false);
        setProperty("chosen", chosen);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // In the 40 px box the disc is inset by 4 and so 32 px wide. The ring is a 2 px pen
        // centred 1 px from the edge, covering pixels 0 to 2, which leaves a 2 px gap between ring
        // and disc.
        const QRectF r = QRectF(rect()).adjusted(4, 4, -4, -4);
        if (chosen_) {
            p.setPen(QPen(ring_, 2));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        }
        p.setPen(Qt::NoPen);
        p.setBrush(colour_);
        p.drawEllipse(r);
        if (chosen_) p.drawImage(QPointF(r.center().x() - 9, r.center().y() - 9), iconImage(QStringLiteral("check"), 18, Qt::white));
    }

private:
    QColor colour_;
    QColor ring_;
    bool chosen_;
};

// A row of a sheet: an icon and a text, the whole width, as one button.
QPushButton *folderSheetRow(const QString &objectName, const QString &icon, const QString &text, const QColor &colour, int indent = 0,
                      QWidget *lead = nullptr, bool checked = false, const QColor &checkColour = {}) {
    auto *b = new QPushButton;
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(48);
    b->setStyleSheet(QStringLiteral("QPushButton { background: transparent; border: none; text-align: left; } QPushButton:hover { background: rgba(0,0,0,0.05); }"));
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(20 + indent, 0, 20, 0);
    row->setSpacing(14);
    // `lead` takes the place of the icon, so `icon` is ignored when one is given. The layout makes
    // it a child of the button, which then owns it.
    if (lead) row->addWidget(lead);
    else row->addWidget(new QIcon(icon, 20, colour));
    auto *label = new QLabel(text);
    // Folder names come through here; plain text keeps a name containing markup from being
    // rendered as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 15px;").arg(cssColor(colour)));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(label, 1);
    if (checked) row->addWidget(new QIcon(QStringLiteral("check"), 18, checkColour));
    // Children would otherwise take the mouse events and leave dead spots in the button. This has
    // to follow the last addWidget(), as findChildren() sees only what is already parented to the
    // button.
    for (QWidget *w : b->findChildren<QWidget *>()) w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return b;
}

// `content` scrolling along `direction` inside a sheet, over the sheet's own card.
QScrollArea *sheetScroll(QWidget *content, Qt::Orientation direction) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    // The scroll area takes ownership of `content` here and also switches its autoFillBackground
    // on, so the call that switches it off again must come later.
    scroll->setWidget(content);
    if (direction == Qt::Horizontal) scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    else scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    scroll->viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
    return scroll;
}

} // namespace

// ---- the list model

void FolderListModel::setFolders(const std::vector<MailFolder> &folders) {
    // The same paths in the same order count as an update in place, which keeps the selection and
    // scroll position; anything else resets the model. After a drag the controller reports the
    // order the model already has, so its `changed` does not reset the list under the user. Sizes
    // are compared first, which keeps folders_[i] in range.
    bool samePaths = folders.size() == folders_.size();
    for (size_t i = 0; samePaths && i < folders.size(); ++i) samePaths = folders[i].path == folders_[i].path;
    if (samePaths) {
        folders_ = folders;
        // With no rows, index(0) and index(-1) would be invalid, so an empty list that stays empty
        // emits nothing.
        if (!folders_.empty()) emit dataChanged(index(0), index(int(folders_.size()) - 1));
        return;
    }
    beginResetModel();
    folders_ = folders;
    endResetModel();
}

// A valid parent has no children: the list is flat, and nesting shows only through the indent the
// delegate adds.
int FolderListModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(folders_.size()); }

// Serves the view and assistive tools, while FolderDelegate reads the MailFolder directly. The
// accessible text adds the unread number only above zero: `Work` with 3 unread gives `Work, 3 `
// followed by the label.
QVariant FolderListModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= int(folders_.size())) return {};
    const MailFolder &f = folders_[size_t(index.row())];
    if (role == Qt::DisplayRole) return f.name;
    if (role == FolderRole) return f.path;
    if (role == Qt::AccessibleTextRole)
        return f.unread > 0 ? f.name + QStringLiteral(", ") + QString::number(f.unread) + QLatin1Char(' ') + unreadLabel_ : f.name;
    return {};
}

Qt::ItemFlags FolderListModel::flags(const QModelIndex &index) const {
    // Rows take no drops onto themselves: a drop lands between rows, as a move.
    if (!index.isValid()) return Qt::ItemIsDropEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
}

// Moves one top-level row, with `destinationChild` in Qt's sense: the row to insert before,
// counted while the source is still in place. It therefore ranges from 0 to n, n being the end of
// the list.
bool FolderListModel::moveRows(const QModelIndex &sourceParent, int sourceRow, int count, const QModelIndex &destinationParent,
                               int destinationChild) {
    const int n = int(folders_.size());
    if (sourceParent.isValid() || destinationParent.isValid() || count != 1 || sourceRow < 0 || sourceRow >= n ||
        destinationChild < 0 || destinationChild > n)
        return false;
    // Before itself or before its next neighbour is where the row already is. beginMoveRows()
    // refuses such a move too, so it must not be reached with one.
    if (destinationChild == sourceRow || destinationChild == sourceRow + 1) return false;
    // Removing the source shifts later rows up by one, so a downward move ends one lower than the
    // insertion point. With four rows, row 1 dropped before 4 ends at 3, while row 3 dropped
    // before 1 ends at 1.
    const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
    // Qt expects the insertion point from before the removal here, not the final index `to`.
    beginMoveRows({}, sourceRow, sourceRow, {}, destinationChild);
    MailFolder moved = folders_[size_t(sourceRow)];
    folders_.erase(folders_.begin() + sourceRow);
    folders_.insert(folders_.begin() + to, std::move(moved));
    endMoveRows();
    // Called only after endMoveRows(), because the listener reorders the controller's list and
    // that comes back into setFolders(). It gets the final index, which is what reorder() takes.
    if (onMoved_) onMoved_(sourceRow, to);
    return true;
}

namespace {
// Marks a drag as a folder row; dropMimeData() refuses data without it, such as dragged text or
// files.
const QString kFolderRowMime = QStringLiteral("application/x-ormail-folder-row");
}

QStringList FolderListModel::mimeTypes() const { return {kFolderRowMime}; }

QMimeData *FolderListModel::mimeData(const QModelIndexList &indexes) const {
    if (indexes.isEmpty() || !indexes.first().isValid()) return nullptr;
    auto *data = new QMimeData;
    // The drag carries the row number as decimal text, row 7 as `7`, and dropMimeData() parses it
    // back. Just the first index counts, in line with the list's single selection.
    data->setData(kFolderRowMime, QByteArray::number(indexes.first().row()));
    return data;
}

bool FolderListModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int, const QModelIndex &parent) {
    if (action != Qt::MoveAction || !data || !data->hasFormat(kFolderRowMime)) return false;
    bool ok = false;
    const int from = data->data(kFolderRowMime).toInt(&ok);
    if (!ok) return false;
    // A drop onto a row lands before it; below the last row, at the end.
    const int before = row >= 0 ? row : parent.isValid() ? parent.row() : rowCount();
    // Qt passes row -1 for a drop that is not between rows. With three rows, row 0 dropped on the
    // empty space below gives `before` 3 and ends at index 2. A source row out of range is turned
    // down by moveRows().
    return moveRows({}, from, 1, {}, before);
}

// ---- the row

QSize FolderDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return QSize(option.rect.width(), kRowHeight);
}

// Lays the row out from both ends: indent and colour square from the left, then the `more` icon,
// total count and unread badge from the right, each moving `right` inwards. The name gets what
// remains and is elided. A model of another type, such as a proxy, paints nothing, because the
// folder is read from FolderListModel itself.
void FolderDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const FolderListModel *>(index.model());
    if (!model || index.row() >= int(model->folders().size())) return;
    const MailFolder &f = model->folders()[size_t(index.row())];
    const QWidget *view = option.widget;
    const QTokens &t = QTokens::of(view);
    const QRect r = option.rect;
    // The view uses the same painter for the other rows, so font, pen, brush and render hints have
    // to be put back at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillRect(r, option.state & QStyle::State_MouseOver ? t.soft : t.surface);
    int x = r.x() + FoldersScreen::indentOf(f);
    p->setPen(Qt::NoPen);
    p->setBrush(FoldersScreen::dotColour(f.color, t.accent));
    p->drawRoundedRect(QRectF(x, r.center().y() - 6, 12, 12), 3, 3);
    // Steps past the 12 px square and a 14 px gap to where the name begins.
    x += 12 + 14;
    int right = r.right() - kFolderMoreWidth;
    // The icon is only painted and has no hit area of its own; a click anywhere on the row opens
    // the actions.
    p->drawImage(QPointF(right + (kFolderMoreWidth - 20) / 2.0, r.center().y() - 10), iconImage(QStringLiteral("more"), 20, t.muted));
    const QFont base = view ? view->font() : QFont();
    if (f.count > 0) {
        const QFont small = kitFont(base, 12.5, 400);
        const QString text = QString::number(f.count);
        const int w = QFontMetrics(small).horizontalAdvance(text);
        // With `right` at 315 and a text 20 px wide, `right` becomes 287 and the number is drawn
        // from there; without a badge the name then ends 10 px further left, at 277. A zero count
        // takes no space.
        right -= w + 8;
        p->setFont(small);
        p->setPen(t.muted);
        p->drawText(QRect(right, r.y(), w + 4, r.height()), Qt::AlignVCenter | Qt::AlignLeft, text);
    }
    if (f.unread > 0) {
        const QFont badge = kitFont(base, 11, 700);
        const QString text = QString::number(f.unread);
        const QSize size = countBadgeSize(badge, text);
        right -= size.width() + 8;
        paintCountBadge(*p, QRectF(right, r.center().y() - size.height() / 2.0, size.width(), size.height()), text, true, t, badge);
    }
    const QFont nameFont = kitFont(base, 14.5, f.unread > 0 ? 700 : 500);
    p->setFont(nameFont);
    p->setPen(t.ink);
    // A narrow window or a deep indent can leave less than nothing for the name; the width then
    // stops at 0.
    const QRect nameBox(x, r.y(), std::max(0, right - 10 - x), r.height());
    p->drawText(nameBox, Qt::AlignVCenter | Qt::AlignLeft, QFontMetrics(nameFont).elidedText(f.name, Qt::ElideRight, nameBox.width()));
    p->setPen(t.line);
    // The separator starts at the folder's indent, computed again because `x` has moved on to the
    // name.
    p->drawLine(r.left() + FoldersScreen::indentOf(f), r.bottom(), r.right(), r.bottom());
    p->restore();
}

// ---- the page

QColor FoldersScreen::dotColour(const QString &colour, const QColor &accent) {
    // A colour that hexColor() cannot read, for instance on a folder without one, falls back to
    // the accent.
    const std::optional<QColor> c = hexColor(colour);
    return c ? *c : accent;
}

// Sets up the controller, the model, an empty stack and the connections between them. Title, pages
// and the first load wait for localise(), which has the texts.
FoldersScreen::FoldersScreen(QWidget *parent)
    : KitPage(QStringLiteral("ormail-folders"), QString(), parent), c_(new FoldersController(this)),
      model_(new FolderListModel(this)) {
    stack_ = new QStackedWidget;
    body()->addWidget(stack_, 1);
    connect(c_, &FoldersController::changed, this, &FoldersScreen::render);
    connect(c_, &FoldersController::toastRequested, this,
            [this](const QString &text, bool error) { toast(this, text, std::nullopt, error); });
    QPointer<FoldersScreen> self(this);
    model_->setOnMoved([self](int from, int to) {
        if (self) framework::detach(self->c_->reorder(from, to), QStringLiteral("mail folders order"));
    });
}

// Builds the pages and starts the first load. It expects to run once: pages are appended to the
// stack and render() picks them by fixed index, 0 for the spinner, 1 for the error, 2 for the list
// and 3 for the empty state. Changing the order of the addWidget() calls means changing those
// numbers too.
void FoldersScreen::localise(const L &l) {
    const QTokens &t = QTokens::of(this);
    setTitle(l.t("tags_head"));
    QPointer<FoldersScreen> self(this);
    auto *plus = new QIconButton(QStringLiteral("plus"), [self] { framework::detach(_create(self, std::nullopt), QStringLiteral("mail folder new")); },
                                 l.t("folder_new"));
    plus->setObjectName(QStringLiteral("ormail-folders-new"));
    addBarAction(plus);

    auto *spinner = new QWidget;
    auto *spinRow = new QVBoxLayout(spinner);
    spinRow->addStretch(1);
    spinRow->addWidget(new QBusyRing(std::nullopt, 22), 0, Qt::AlignHCenter);
    spinRow->addStretch(1);
    stack_->addWidget(spinner);

    errorPage_ = new QWidget;
    errorPage_->setLayout(new QVBoxLayout);
    errorPage_->layout()->setContentsMargins(0, 0, 0, 0);
    stack_->addWidget(errorPage_);

    auto *listPage = new QWidget;
    auto *column = new QVBoxLayout(listPage);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *hint = new QLabel(l.t("app_folder_reorder_hint"));
    hint->setObjectName(QStringLiteral("ormail-folders-hint"));
    hint->setContentsMargins(18, 12, 18, 8);
    hint->setWordWrap(true);
    hint->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted)));
    column->addWidget(hint);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("ormail-folders-list"));
    list_->setModel(model_);
    // A view does not own its delegate, so the list is passed as parent to have it deleted along
    // with the list.
    list_->setItemDelegate(new FolderDelegate(list_));
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setDragEnabled(true);
    list_->setAcceptDrops(true);
    list_->setDropIndicatorShown(true);
    // Limits drags to this list and to moves, matching dropMimeData(), which accepts nothing but
    // MoveAction.
    list_->setDragDropMode(QAbstractItemView::InternalMove);
    list_->setDefaultDropAction(Qt::MoveAction);
    // Mouse tracking and the hover attribute make rows repaint as the pointer passes, so that the
    // delegate sees State_MouseOver without a button held down.
    list_->setMouseTracking(true);
    list_->viewport()->setAttribute(Qt::WA_Hover);
    connect(list_, &QListView::clicked, this, [self](const QModelIndex &index) {
        // The row comes from the model but the folder from the controller, two separate copies of
        // the list, hence the range check. _actions() receives its own MailFolder, so a reload
        // while the sheet is open does not change which folder is meant.
        if (!self || !index.isValid() || index.row() >= int(self->c_->folders().size())) return;
        framework::detach(_actions(self, self->c_->folders()[size_t(index.row())]), QStringLiteral("mail folder actions"));
    });
    column->addWidget(list_, 1);
    stack_->addWidget(listPage);

    auto *newButton = new QPushButton(l.t("folder_new"));
    newButton->setObjectName(QStringLiteral("ormail-folders-empty-new"));
    newButton->setProperty("ormailRole", QStringLiteral("elevated"));
    connect(newButton, &QPushButton::clicked, this,
            [self] { framework::detach(_create(self, std::nullopt), QStringLiteral("mail folder new")); });
    auto *empty = new QEmpty(QStringLiteral("tag"), l.t("app_folders_empty"), l.t("app_folders_empty_sub"), newButton);
    empty->setObjectName(QStringLiteral("ormail-folders-empty"));
    stack_->addWidget(empty);

    c_->setTexts(l);
    model_->setUnreadLabel(l.t("app_folder_unread"));
    // Until now render() returned at once, as there were no pages to show. The controller starts
    // out as loading with no folders, so the call below shows the spinner.
    ready_ = true;
    render();
    framework::detach(c_->load(), QStringLiteral("mail folders"));
}

// Folders already on screen win over both other states: a reload shows no spinner and a failed one
// no error page. Spinner and error appear only while the list is empty, and the empty state only
// when neither applies.
void FoldersScreen::render() {
    if (!ready_) return;
    const bool none = c_->folders().empty();
    if (c_->loading() && none) {
        stack_->setCurrentIndex(0);
    } else if (c_->error() && none) {
        // Each failure puts a new QError here, so the previous one is cleared first. takeAt()
        // hands over the layout item, which must be deleted separately from its widget;
        // deleteLater() lets the widget finish any event it is still handling.
        while (QLayoutItem *item = errorPage_->layout()->takeAt(0)) {
            if (QWidget *w = item->widget()) w->deleteLater();
            delete item;
        }
        QPointer<FoldersScreen> self(this);
        errorPage_->layout()->addWidget(new QError(c_->error(), [self] {
            if (self) framework::detach(self->c_->load(), QStringLiteral("mail folders"));
        }));
        stack_->setCurrentIndex(1);
    } else if (!none) {
        model_->setFolders(c_->folders());
        stack_->setCurrentIndex(2);
    } else {
        // Drops the old rows as well, so the hidden list does not keep folders that no longer
        // exist.
        model_->setFolders({});
        stack_->setCurrentIndex(3);
    }
}

// Builds the sheet a click on a row opens. Every control closes it with a string: a swatch with
// the prefix and its colour, such as `color:#188038`, an action row with its id.
QWidget *FoldersScreen::actionsSheet(const MailFolder &folder) {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *head = new QHBoxLayout;
    head->setContentsMargins(20, 4, 20, 4);
    head->setSpacing(12);
    head->addWidget(new FolderDot(dotColour(folder.color, t.accent)));
    auto *name = new QLabel(folder.name);
    name->setObjectName(QStringLiteral("ormail-folder-actions-name"));
    name->setTextFormat(Qt::PlainText);
    name->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(cssColor(t.ink)));
    head->addWidget(name, 1);
    column->addLayout(head);
    column->addWidget(new QSectionTitle(l.t("folder_color")));
    auto *swatches = new QWidget;
    auto *swatchRow = new QHBoxLayout(swatches);
    swatchRow->setContentsMargins(16, 0, 16, 8);
    swatchRow->setSpacing(6);
    const QStringList palette = c_->palette();
    for (int i = 0; i < palette.size(); ++i) {
        const QString colour = palette[i];
        // The comparison ignores case, so `#1A73E8` on the folder matches `#1a73e8` in the
        // palette. A folder colour outside the palette leaves all swatches without a ring.
        auto *swatch = new FolderSwatch(dotColour(colour, t.accent), t.ink, colour.compare(folder.color, Qt::CaseInsensitive) == 0);
        swatch->setObjectName(QStringLiteral("ormail-folder-swatch-%1").arg(i));
        swatch->setToolTip(colour);
        // Sends the palette's own string rather than the painted colour, which may be the accent
        // fallback.
        connect(swatch, &QPushButton::clicked, swatch, [swatch, colour] { closeKitSheet(swatch, kFolderColorPrefix + colour); });
        swatchRow->addWidget(swatch);
    }
    swatchRow->addStretch(1);
    auto *scroll = sheetScroll(swatches, Qt::Horizontal);
    // The strip is as high as its swatches: 40 px plus the 8 px bottom margin plus 6, 54 in all.
    // More colours than fit the width scroll sideways.
    scroll->setFixedHeight(swatches->sizeHint().height() + 6);
    column->addWidget(scroll);
    auto *rule = new QFrame;
    rule->setProperty("ormailRole", QStringLiteral("divider"));
    column->addWidget(rule);
    struct Action {
        const char *id;
        const char *icon;
        const char *text;
        bool danger;
    };
    // `text` is a key for l.t(), not the wording itself, and `danger` draws icon and text in the
    // warning colour.
    const Action actions[] = {{kActionSub, "plus", "folder_new_sub", false},
                              {kActionRename, "edit", "folder_rename", false},
                              {kActionMove, "forward", "app_folder_move_t", false},
                              {kActionDelete, "trash", "folder_del_tag", true}};
    for (const Action &a : actions) {
        const QColor colour = a.danger ? QColor::fromRgba(kDanger) : t.ink;
        auto *row = folderSheetRow(QStringLiteral("ormail-folder-action-") + QLatin1String(a.id), QString::fromLatin1(a.icon), l.t(a.text), colour);
        const QString id = QString::fromLatin1(a.id);
        connect(row, &QPushButton::clicked, row, [row, id] { closeKitSheet(row, id); });
        column->addWidget(row);
    }
    return sheet;
}

// Lists the places the folder can go, with a check mark on its present one. Picking that one is
// harmless, as the controller's move() returns without a request.
QWidget *FoldersScreen::moveSheet(const MailFolder &folder) {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    auto *sheet = new QWidget;
    auto *column = new QVBoxLayout(sheet);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto *title = new QLabel(l.t("app_folder_move_t"));
    title->setContentsMargins(20, 4, 20, 8);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: 600;").arg(cssColor(t.ink)));
    column->addWidget(title);
    auto *entries = new QWidget;
    auto *list = new QVBoxLayout(entries);
    list->setContentsMargins(0, 0, 0, 0);
    list->setSpacing(0);
    auto *root = folderSheetRow(QStringLiteral("ormail-folder-move-root"), QStringLiteral("inbox"), l.t("app_folder_root"), t.ink, 0,
                          nullptr, folder.depth == 0, t.accent);
    // The empty string means the top level. As a QVariant it is still valid, which is how _move()
    // tells it from a sheet that was dismissed.
    connect(root, &QPushButton::clicked, root, [root] { closeKitSheet(root, QString()); });
    list->addWidget(root);
    for (const MailFolder &f : FoldersController::moveCandidates(c_->folders(), folder)) {
        // Each level indents by 14 px on top of the row's 20 px margin, so a folder at depth 2
        // starts at 48. The icon name stays empty because the dot is passed as `lead`.
        auto *entry = folderSheetRow(QStringLiteral("ormail-folder-move-") + f.path, {}, f.name, t.ink, 14 * int(f.depth),
                               new FolderDot(dotColour(f.color, t.accent)), f.path == folder.parent, t.accent);
        const QString path = f.path;
        connect(entry, &QPushButton::clicked, entry, [entry, path] { closeKitSheet(entry, path); });
        list->addWidget(entry);
    }
    // As tall as it needs, scrolling within the window.
    auto *scroll = sheetScroll(entries, Qt::Vertical);
    // Entries needing 480 px in a page 600 px high get min(480, 440) = 440 and scroll. In a page
    // 200 px high the limit would be 40, so the floor of 120 applies.
    scroll->setMinimumHeight(std::min(entries->sizeHint().height(), std::max(120, height() - 160)));
    column->addWidget(scroll);
    return sheet;
}

// Like the dialogs below, takes the page as a QPointer, because the page can be destroyed while a
// sheet is open. After each co_await `self` must be tested again before use.
QCoro::Task<void> FoldersScreen::_actions(QPointer<FoldersScreen> self, MailFolder folder) {
    if (!self) co_return;
    auto showing = showKitSheet(self, self->actionsSheet(folder), QStringLiteral("ormail-folder-actions"));
    const QVariant picked = co_await std::move(showing);
    // An invalid value means the sheet closed without a choice.
    if (!self || !picked.isValid()) co_return;
    const QString choice = picked.toString();
    if (choice.startsWith(kFolderColorPrefix)) {
        // Cuts the prefix off again: `color:#d93025` becomes `#d93025`.
        co_await self->c_->setColor(folder, choice.mid(kFolderColorPrefix.size()));
    } else if (choice == QLatin1String(kActionSub)) {
        // Here the clicked folder is the parent of the new one.
        co_await _create(self, folder);
    } else if (choice == QLatin1String(kActionRename)) {
        co_await _rename(self, folder);
    } else if (choice == QLatin1String(kActionMove)) {
        co_await _move(self, folder);
    } else if (choice == QLatin1String(kActionDelete)) {
        co_await _delete(self, folder);
    }
}

// Without a parent the folder is created at the top level; the parent also decides between the two
// sets of texts.
QCoro::Task<void> FoldersScreen::_create(QPointer<FoldersScreen> self, std::optional<MailFolder> parent) {
    if (!self) co_return;
    const L l = L::of(self);
    auto asking = _promptName(self, l.t("folder_name_l"), l.t("create"), l.t(parent ? "folder_new_sub" : "folder_new"),
                              l.t(parent ? "folder_sub_ph" : "folder_name_ph"), QString());
    const std::optional<QString> name = co_await std::move(asking);
    // No value means cancelled, an empty one that the dialog was accepted blank; both end here
    // without a request.
    if (!self || !name || name->isEmpty()) co_return;
    co_await self->c_->create(*name, parent);
}

QCoro::Task<void> FoldersScreen::_rename(QPointer<FoldersScreen> self, MailFolder folder) {
    if (!self) co_return;
    const L l = L::of(self);
    // The field starts with the current name. Accepting it unchanged, or blank, is left to the
    // controller's rename(), which then does nothing.
    auto asking = _promptName(self, l.t("folder_newname_l"), l.t("folder_rename"), l.t("folder_rename"), QString(), folder.name);
    const std::optional<QString> name = co_await std::move(asking);
    if (!self || !name) co_return;
    co_await self->c_->rename(folder, *name);
}

QCoro::Task<void> FoldersScreen::_move(QPointer<FoldersScreen> self, MailFolder folder) {
    if (!self) co_return;
    auto showing = showKitSheet(self, self->moveSheet(folder), QStringLiteral("ormail-folder-move"));
    const QVariant picked = co_await std::move(showing);
    if (!self || !picked.isValid()) co_return;
    // An empty string is passed on as it is, since the controller's move() reads it as the top
    // level.
    co_await self->c_->move(folder, picked.toString());
}

QCoro::Task<void> FoldersScreen::_delete(QPointer<FoldersScreen> self, MailFolder folder) {
    if (!self) co_return;
    const L l = L::of(self);
    auto asking = confirm(self, l.t("folder_del_t"), l.t("folder_del_m_a") + folder.name + l.t("folder_del_m_b"), l.t("act_trash"), true);
    const bool confirmed = co_await std::move(asking);
    if (!self || !confirmed) co_return;
    co_await self->c_->remove(folder);
}

// Asks for a name and returns it trimmed, or nullopt when cancelled; a blank answer comes back as
// an empty string for the caller to judge. The strings are taken by value, so they live in the
// coroutine and do not depend on the caller's temporaries.
QCoro::Task<std::optional<QString>> FoldersScreen::_promptName(QPointer<FoldersScreen> self, QString label, QString confirmText,
                                                               QString title, QString hint, QString initial) {
    if (!self) co_return std::nullopt;
    const L l = L::of(self);
    const QTokens &t = QTokens::of(self);
    QDialog *dialog = kitDialog(self, title, QStringLiteral("ormail-folder-name"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(10);
    auto *head = new QLabel(title);
    head->setStyleSheet(QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(cssColor(t.ink)));
    layout->addWidget(head);
    auto *caption = new QLabel(label);
    caption->setStyleSheet(QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted)));
    layout->addWidget(caption);
    auto *field = new QLineEdit(initial);
    field->setObjectName(QStringLiteral("ormail-folder-name-field"));
    field->setProperty("ormailRole", QStringLiteral("input"));
    field->setPlaceholderText(hint);
    field->setMinimumWidth(300);
    layout->addWidget(field);
    QPushButton *ok = addDialogButtons(dialog, layout, l.t("cancel"), confirmText, QStringLiteral("ormail-folder-name")).ok;
    // The text is taken when the dialog is accepted, before it goes.
    auto answer = std::make_shared<QString>();
    // The button and the Return key each hold a copy of this lambda, and both copies write to the
    // one string behind `answer`. The coroutine shares that string, so it can read it after the
    // wait without touching the field.
    const auto accept = [dialog, field, answer] {
        *answer = field->text().trimmed();
        dialog->accept();
    };
    QObject::connect(ok, &QPushButton::clicked, dialog, accept);
    QObject::connect(field, &QLineEdit::returnPressed, dialog, accept);
    field->setFocus();
    auto running = runDialog(dialog);
    const bool accepted = co_await std::move(running);
    if (!accepted) co_return std::nullopt;
    co_return *answer;
}

} // namespace ormail_kit
