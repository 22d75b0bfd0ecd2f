/*
 * Shows purchases as a filterable, paged list beside a detail pane, or as a list alone when there
 * is little width. A state object holds tab, filters, page, rows and selection; the widgets only
 * call its setters and are redrawn from it. Its changed signal leads to one refresh that rewrites
 * texts, visibility, rows and side pane, so no widget keeps a second copy of the truth beyond what
 * it displays. Rows are painted by a delegate that reads the model's JSON directly and loads
 * photos when a row is first painted. Network work runs in detached coroutines, which must check
 * that their owner still exists after each wait.
 */
#include "zelto/screens/purchases/my_purchases_screen.h"

#include "zelto/core/nav.h"
#include "zelto/core/theme.h"
#include "zelto/desktop/desktop_pane.h"
#include "zelto/screens/home/conversation_lists.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/purchases/purchase_board_state.h"
#include "zelto/screens/purchases/purchase_detail.h"
#include "zelto/screens/purchases/purchase_format.h"
#include "zelto/screens/tasks/task_common.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/call_section_theme.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"
#include "zelto/widgets/net_image.h"

#include "framework/clock.h"
#include "framework/glyph_icons.h"
#include "framework/task.h"

#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

namespace {

using namespace purchase_ui;

QString cell(const Json &map, const char *key) { return purchaseStr(map, key); }

// The chips are checkable but belong to no exclusive button group, so a click alone does not
// uncheck the other one. refreshFilters() sets both from the state's tab.
QPushButton *chip(const QString &name, QWidget *parent) {
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCheckable(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(QStringLiteral(
        "QPushButton{border:1px solid #CBD5E1;border-radius:8px;padding:6px 12px;background:white;color:#334155;}"
        "QPushButton:checked{background:#EFF6FF;border-color:#0D6EFD;color:#0A58CA;font-weight:600;}"));
    return b;
}

// An icon of 0 means a button with text only, as the clear button uses it. Callers set the text
// themselves, since it can depend on labels held by the state.
QPushButton *outlined(const QString &name, QWidget *parent, char32_t icon = 0) {
    auto *b = new QPushButton(parent);
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    if (icon) b->setIcon(lucideIcon(icon, kMutedInk, 14));
    b->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #CBD5E1;border-radius:8px;padding:5px 10px;"
                                    "background:white;color:#334155;text-align:left;}"));
    return b;
}

} // namespace

// ---- rows

PurchaseRowsModel::PurchaseRowsModel(QObject *parent) : QAbstractListModel(parent) {}

// The reset invalidates every index and makes the view start over, so Board::refresh() calls this
// only when the rows really differ.
void PurchaseRowsModel::setRows(const QList<Json> &rows) {
    beginResetModel();
    rows_ = rows;
    endResetModel();
}

// Builds the same string that data() returns for KeyRole, so the two formats must change together:
// id 17 is found by "purchase-row-17". With duplicate ids the first row wins, and no match gives
// an invalid index.
QModelIndex PurchaseRowsModel::indexOfKey(const QString &key) const {
    for (int i = 0; i < rows_.size(); ++i)
        if (QStringLiteral("purchase-row-") + cell(rows_[i], "id") == key) return index(i);
    return {};
}

// The list is flat: only the invisible root has rows, so a valid parent reports none.
int PurchaseRowsModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

// Serves only the key and the text for display and accessibility. The delegate takes the rest of
// the row from rows(), so a new painted field needs no new role.
QVariant PurchaseRowsModel::data(const QModelIndex &index, int role) const {
    if (!index.isValid() || index.row() >= rows_.size()) return {};
    const Json &row = rows_[index.row()];
    if (role == KeyRole) return QStringLiteral("purchase-row-") + cell(row, "id");
    if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole)
        return u'#' + cell(row, "id") + QStringLiteral(" · ") + cell(row, "title");
    return {};
}

PurchaseRowDelegate::PurchaseRowDelegate(PurchaseBoardState *state, QObject *parent)
    : QStyledItemDelegate(parent), state_(state) {}

// The height is the same for every row, which is what setUniformItemSizes(true) on the list relies
// on. If heights ever vary by row, that setting has to go too.
QSize PurchaseRowDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const {
    return {option.rect.width(), kHeight};
}

// Called from paint(), possibly many times for one photo. The name is recorded in asked_ before
// the download starts, so repaints during the wait start no second one, and a failed photo is not
// requested again by later paints.
void PurchaseRowDelegate::fetch(const QString &photo) const {
    if (asked_.contains(photo)) return;
    asked_.insert(photo);
    const QString address = purchasePhotoUrl(photo);
    const bool auth = purchasePhotoUsesAuth(photo);
    // The values go in as coroutine parameters, not as lambda captures. Parameters are copied into
    // the coroutine frame, while captures would die with the temporary lambda at the first
    // suspension.
    QPointer<const PurchaseRowDelegate> self(this);
    framework::detach([](QPointer<const PurchaseRowDelegate> self, QString photo, QString address, bool auth) -> QCoro::Task<void> {
        // A photo that needs the app's headers may have joined the page's
        // precache, which goes without them: it is fetched once more.
        QImage image;
        // A photo with auth gets up to two attempts and any other gets one; the first non-null
        // image ends the loop.
        for (int attempt = 0; attempt < (auth ? 2 : 1) && image.isNull(); ++attempt) {
            // A failed download is swallowed and leaves the image null, so it counts as a used
            // attempt and the loop decides whether to go on.
            try {
                image = co_await NetImage::thumbnail(address, false, kPhoto * 2, auth ? address : QString());
            } catch (...) {
            }
            // The delegate may have been destroyed during the wait, so this check comes before the
            // next attempt and before any member is touched.
            if (!self) co_return;
        }
        // Null images are not stored, so the row keeps its tinted placeholder.
        if (image.isNull()) co_return;
        self->photos_.insert(photo, image);
        // fetch() is const because paint() is, but emitting needs a non-const object. The signal
        // makes the list repaint, and that paint finds the image in photos_.
        emit const_cast<PurchaseRowDelegate *>(self.data())->photoArrived();
    }(self, photo, address, auth));
}

// Draws from back to front: background, divider, photo or placeholder, two lines of text on the
// left, then stage and expected date on the right. It needs a PurchaseRowsModel as the direct
// model; with a proxy in between the cast fails and nothing is drawn.
void PurchaseRowDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const {
    const auto *model = qobject_cast<const PurchaseRowsModel *>(index.model());
    if (!model || index.row() >= model->rows().size()) return;
    const Json &row = model->rows()[index.row()];
    QPainter &p = *painter;
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const std::optional<Json> &selected = state_->selected();
    // The fallbacks differ on purpose of the comparison: if both records lack an id, -1 is
    // compared with -2 and the row is not marked as selected.
    const bool isSelected = selected && asInt(selected->value("id", Json()), -1) == asInt(row.value("id", Json()), -2);
    // Selection takes precedence over hover, so a selected row keeps its fill under the mouse.
    if (isSelected) p.fillRect(r, QColor(ThemeColors::selectedFill));
    else if (option.state & QStyle::State_MouseOver) p.fillRect(r, QColor(0xF8, 0xFA, 0xFC));
    p.setPen(QColor(ThemeColors::line));
    p.drawLine(r.bottomLeft() + QPoint(16, 0), r.bottomRight());

    const QColor stage = purchaseStageColor(cell(row, "stage_color"), QColor(ThemeColors::primary));
    const QRect photoBox(r.left() + 16, r.top() + (r.height() - kPhoto) / 2, kPhoto, kPhoto);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(photoBox), 8, 8);
    const QString photo = cell(row, "photo");
    const QImage image = photo.isEmpty() ? QImage() : photos_.value(photo);
    // Only rows that get painted ask for their photo, so rows never scrolled into view cost no
    // download. A null image here means not yet arrived or failed; fetch() tells repeats apart
    // through asked_.
    if (!photo.isEmpty() && image.isNull() && !purchasePhotoUrl(photo).isEmpty()) fetch(photo);
    if (!image.isNull()) {
        p.save();
        p.setClipPath(clip);
        // The image is scaled to cover the box and then centred, with the clip cutting off the
        // excess. For a 40 px box, a 200x100 photo becomes 80x40 and loses 20 px on each side.
        const QSize scaled = image.size().scaled(photoBox.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRect(photoBox.center() - QPoint(scaled.width() / 2, scaled.height() / 2), scaled), image);
        p.restore();
    } else {
        QColor tint = stage;
        // A row without a photo gets the stronger tint; the weaker one stands in while a photo is
        // awaited or after it failed.
        tint.setAlphaF(photo.isEmpty() ? 0.10 : 0.06);
        p.fillPath(clip, tint);
        p.setFont(lucideFont(18));
        p.setPen(stage);
        p.drawText(photoBox, Qt::AlignCenter, lucideGlyph(kShoppingBag));
    }

    const int textLeft = photoBox.right() + 12;
    // The right-hand block has a fixed width and the left text gets what remains, less an 8 px
    // gap. Both sides are elided to their own width, so long titles cannot run into the stage
    // label.
    const QRect trailing(r.right() - 16 - kTrailing, r.top(), kTrailing, r.height());
    const int textWidth = trailing.left() - 8 - textLeft;
    QFont title = kitFont(14, QFont::DemiBold);
    QFont small = kitFont(12);
    const QString line1 = u'#' + cell(row, "id") + QStringLiteral(" · ") + cell(row, "title");
    QString line2 = cell(row, "quantity") + u' ' + cell(row, "unit") + QStringLiteral(" · ") + cell(row, "requester");
    // The separator is added together with the case label, so a purchase without a case does not
    // end in a dangling dot.
    if (!cell(row, "case_label").isEmpty()) line2 += QStringLiteral(" · ") + cell(row, "case_label");
    p.setFont(title);
    p.setPen(palette::kInk);
    p.drawText(QRect(textLeft, r.top() + 10, textWidth, 20), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(title).elidedText(line1, Qt::ElideRight, textWidth));
    p.setFont(small);
    p.setPen(kMutedInk);
    p.drawText(QRect(textLeft, r.top() + 31, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(line2, Qt::ElideRight, textWidth));

    QFont stageFont = kitFont(12, QFont::DemiBold);
    p.setFont(stageFont);
    p.setPen(purchaseStageInk(stage, purchaseDarkPalette(option.palette)));
    p.drawText(QRect(trailing.left(), r.top() + 10, kTrailing, 20), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetrics(stageFont).elidedText(cell(row, "stage_label"), Qt::ElideRight, kTrailing));
    const QString expected = cell(row, "expected_at");
    const QString when = expected.isEmpty() ? QStringLiteral("—") : state_->label(QStringLiteral("expected")) + QStringLiteral(": ") + expected;
    p.setFont(small);
    p.setPen(kMutedInk);
    p.drawText(QRect(trailing.left(), r.top() + 31, kTrailing, 18), Qt::AlignRight | Qt::AlignVCenter,
               QFontMetrics(small).elidedText(when, Qt::ElideRight, kTrailing));
    p.restore();
}

// ---- the screen

MyPurchasesScreen::MyPurchasesScreen(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("purchases-screen"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    board_ = new Board;
    // The layout holds the theme wrapper, not the board itself, so the board's widgets sit inside
    // CallSectionTheme.
    layout->addWidget(new CallSectionTheme(board_, this));
}

// Builds every fixed widget once; texts, visibility and choices that depend on the state are
// filled in by refresh(). The state is created first because the title, the delegate and the
// handlers below use it. The closing refresh() needs all members set, so new widgets it touches
// must be created before that call.
MyPurchasesScreen::Board::Board(QWidget *parent) : QWidget(parent) {
    state_ = new PurchaseBoardState(this);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    refresh_ = new IconBtn(kRefresh, [this] { framework::detach(state_->load()); }, zelto::tr("Atualizar", "更新", "Refresh"));
    refresh_->setObjectName(QStringLiteral("purchases-refresh"));
    bar_ = new QAppBar(state_->label(QStringLiteral("title")), {refresh_}, this);
    back_ = new IconBtn(lucide::kArrowLeft, [] { DesktopPane::I().closePage(); }, zelto::tr("Voltar", "戻る", "Back"));
    back_->setObjectName(QStringLiteral("purchases-back"));
    bar_->setLeadingView(back_);
    outer->addWidget(bar_);

    // The order of the pages matters: the notice is added first and gets index 0, the split view
    // gets index 1, and refresh() switches between them by these numbers.
    body_ = new QStackedWidget(this);
    outer->addWidget(body_, 1);
    notice_ = new QLabel(purchaseBadgeNotice());
    notice_->setObjectName(QStringLiteral("purchases-badge-required"));
    notice_->setAlignment(Qt::AlignCenter);
    notice_->setWordWrap(true);
    notice_->setContentsMargins(24, 24, 24, 24);
    notice_->setFont(kitFont(15));
    body_->addWidget(notice_);

    auto *split = new QWidget;
    auto *row = new QHBoxLayout(split);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    body_->addWidget(split);

    column_ = new QWidget(split);
    column_->setObjectName(QStringLiteral("purchases-column"));
    auto *col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(8);
    row->addWidget(column_);
    rule_ = verticalDivider(split);
    row->addWidget(rule_);
    side_ = new QWidget(split);
    side_->setObjectName(QStringLiteral("purchases-side"));
    auto *sideLayout = new QVBoxLayout(side_);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch gives the side pane all the width left over once layoutPanes() has fixed the
    // column.
    row->addWidget(side_, 1);

    // Tabs.
    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(16, 0, 16, 0);
    tabs->setSpacing(8);
    mine_ = chip(QStringLiteral("purchases-mine"), column_);
    team_ = chip(QStringLiteral("purchases-team"), column_);
    connect(mine_, &QPushButton::clicked, this, [this] { state_->setTab(QStringLiteral("mine")); });
    connect(team_, &QPushButton::clicked, this, [this] { state_->setTab(QStringLiteral("team")); });
    tabs->addWidget(mine_);
    tabs->addWidget(team_);
    tabs->addStretch(1);
    col->addLayout(tabs);

    // Filters.
    auto *filters = new QVBoxLayout;
    filters->setContentsMargins(16, 0, 16, 0);
    filters->setSpacing(8);
    search_ = new QLineEdit(column_);
    search_->setObjectName(QStringLiteral("purchases-search"));
    search_->addAction(lucideIcon(kSearch, kMutedInk, 16), QLineEdit::LeadingPosition);
    search_->setClearButtonEnabled(true);
    // textEdited fires for typing but not for setText() or clear() called from code, so
    // refreshFilters() can empty the field without sending a new search to the state.
    connect(search_, &QLineEdit::textEdited, this, [this](const QString &text) { state_->setSearchText(text); });
    filters->addWidget(search_);
    auto *pickers = new QHBoxLayout;
    pickers->setSpacing(8);
    stage_ = new QComboBox(column_);
    case_ = new QComboBox(column_);
    for (QComboBox *box : {stage_, case_}) {
        // The size hint follows the minimum length of 8 characters instead of the longest entry,
        // so a long case label cannot widen the column.
        box->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        box->setMinimumContentsLength(8);
        pickers->addWidget(box, 1);
    }
    // activated reports only a choice made by the user. Refilling the boxes and calling
    // setCurrentIndex() in refreshFilters() therefore does not write back into the state. The item
    // data carries the key, with an empty string for "all".
    connect(stage_, &QComboBox::activated, this, [this](int i) { state_->setStage(stage_->itemData(i).toString()); });
    connect(case_, &QComboBox::activated, this, [this](int i) { state_->setCaseFilter(case_->itemData(i).toString()); });
    filters->addLayout(pickers);
    auto *dates = new QHBoxLayout;
    dates->setSpacing(8);
    from_ = outlined(QStringLiteral("purchases-from"), column_, kCalendar);
    to_ = outlined(QStringLiteral("purchases-to"), column_, kCalendar);
    clear_ = outlined(QStringLiteral("purchases-clear"), column_);
    connect(from_, &QPushButton::clicked, this, [this] { pickDate(true); });
    connect(to_, &QPushButton::clicked, this, [this] { pickDate(false); });
    connect(clear_, &QPushButton::clicked, this, [this] {
        // Clearing the field from code sends no textEdited, so the state is told separately by
        // clearFilters().
        search_->clear();
        state_->clearFilters();
    });
    dates->addWidget(from_);
    dates->addWidget(to_);
    dates->addStretch(1);
    dates->addWidget(clear_);
    filters->addLayout(dates);
    col->addLayout(filters);

    progress_ = new QProgressBar(column_);
    progress_->setObjectName(QStringLiteral("purchases-progress"));
    // A range of 0 to 0 makes the bar a busy indicator without a percentage.
    progress_->setRange(0, 0);
    progress_->setTextVisible(false);
    progress_->setFixedHeight(3);
    col->addWidget(progress_);

    errorBox_ = new QWidget(column_);
    errorBox_->setObjectName(QStringLiteral("purchases-error"));
    auto *errorCol = new QVBoxLayout(errorBox_);
    errorCol->setContentsMargins(16, 0, 16, 0);
    errorText_ = new QLabel(errorBox_);
    errorText_->setWordWrap(true);
    errorText_->setStyleSheet(QStringLiteral("color:#DC2626;"));
    errorCol->addWidget(errorText_);
    auto *retry = outlined(QStringLiteral("purchases-retry"), errorBox_, kRefresh);
    retry->setText(zelto::tr("Atualizar", "更新", "Refresh"));
    connect(retry, &QPushButton::clicked, this, [this] { framework::detach(state_->load()); });
    errorCol->addWidget(retry, 0, Qt::AlignLeft);
    col->addWidget(errorBox_);

    // The rows, or the empty text in their place; either can be pulled down to reload.
    auto *rows = new QWidget(column_);
    rows->setObjectName(QStringLiteral("purchases-rows"));
    auto *rowsLayout = new QVBoxLayout(rows);
    rowsLayout->setContentsMargins(0, 0, 0, 0);
    rowsLayout->setSpacing(0);
    model_ = new PurchaseRowsModel(this);
    delegate_ = new PurchaseRowDelegate(state_, this);
    list_ = new QListView(rows);
    list_->setObjectName(QStringLiteral("purchases-list"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setMouseTracking(true);
    list_->setUniformItemSizes(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The signal does not say which row the photo belongs to, so the whole viewport is repainted.
    // The viewport is also the context object, which ends the connection when it is destroyed.
    connect(delegate_, &PurchaseRowDelegate::photoArrived, list_->viewport(), [this] { list_->viewport()->update(); });
    // Each press clears the flag, a pull sets it through the callback given to watch(), and the
    // click handler then ignores the release. Without the reset, one pull would block every later
    // click.
    connect(list_, &QListView::pressed, this, [this] { pulled_ = false; });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
        if (pulled_) return;  // the press became a pull
        // Opening is left to the state: it gets the row's JSON and either the selection or the
        // pushDetail signal comes back to the board.
        if (index.isValid() && index.row() < model_->rows().size())
            framework::detach(state_->open(model_->rows()[index.row()]));
    });
    rowsLayout->addWidget(list_, 1);
    empty_ = new QLabel(rows);
    empty_->setObjectName(QStringLiteral("purchases-empty"));
    empty_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    empty_->setWordWrap(true);
    empty_->setContentsMargins(16, 24, 16, 24);
    empty_->setStyleSheet(QStringLiteral("color:#64748B;"));
    rowsLayout->addWidget(empty_, 1);
    col->addWidget(rows, 1);
    // The load task is returned rather than detached, which leaves it to the pull helper to run
    // it.
    pull_ = new TopPullRefresh(rows, [this] { return state_->load(); }, this);
    pull_->watch(list_->viewport(), list_, [this] { pulled_ = true; });
    // The empty text does not scroll and has no clicks to suppress, so it is watched without a
    // scroll view and without a callback.
    pull_->watch(empty_, nullptr);

    pager_ = new QWidget(column_);
    pager_->setObjectName(QStringLiteral("purchases-pager"));
    auto *pagerRow = new QHBoxLayout(pager_);
    pagerRow->setContentsMargins(16, 4, 16, 8);
    previous_ = new IconBtn(kChevronLeft, [this] { state_->previousPage(); }, zelto::tr("Página anterior", "前のページ", "Previous page"));
    previous_->setObjectName(QStringLiteral("purchases-previous"));
    next_ = new IconBtn(kChevronRight, [this] { state_->nextPage(); }, zelto::tr("Próxima página", "次のページ", "Next page"));
    next_->setObjectName(QStringLiteral("purchases-next"));
    pages_ = new QLabel(pager_);
    pages_->setObjectName(QStringLiteral("purchases-pages"));
    pages_->setAlignment(Qt::AlignCenter);
    pagerRow->addWidget(previous_);
    pagerRow->addWidget(pages_, 1);
    pagerRow->addWidget(next_);
    col->addWidget(pager_);

    connect(state_, &PurchaseBoardState::changed, this, &Board::refresh);
    connect(state_, &PurchaseBoardState::pushDetail, this, &Board::push);
    connect(&DesktopPane::I(), &DesktopPane::changed, this, [this] { back_->setVisible(!DesktopPane::I().wide()); });
    // The signal reports only later changes, so the first visibility has to be set by hand.
    back_->setVisible(!DesktopPane::I().wide());
    // Fills the widgets from the initial state before loading starts, so the screen is laid out
    // while the first answer is still pending.
    refresh();
    framework::detach(state_->load());
}

// Gives the detail shown beside the list, or null when the pane holds only the hint text. Only
// direct children are searched.
PurchaseDetail *MyPurchasesScreen::Board::sideDetail() const {
    return side_->findChild<PurchaseDetail *>(QString(), Qt::FindDirectChildrenOnly);
}

void MyPurchasesScreen::Board::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    layoutPanes();
}

// Decides by the board's own width, not the window's. It runs on every resize and at the end of
// refresh(), so setWide() must not emit changed when the value stays the same, or the two would
// call each other without end.
void MyPurchasesScreen::Board::layoutPanes() {
    const bool wide = width() >= kWideFrom;
    state_->setWide(wide);
    column_->setFixedWidth(wide ? kListWidth : QWIDGETSIZE_MAX);
    // setFixedWidth() sets the minimum as well as the maximum. With QWIDGETSIZE_MAX the column
    // would demand that enormous width, so the minimum goes back to 0 and the column can shrink
    // again.
    if (!wide) column_->setMinimumWidth(0);
    rule_->setVisible(wide);
    side_->setVisible(wide);
}

// The single place where state becomes visible, run for each changed signal. It must be cheap to
// repeat, which is why the rows and the side pane are compared before they are rebuilt.
void MyPurchasesScreen::Board::refresh() {
    bar_->setTitle(state_->label(QStringLiteral("title")));
    refresh_->setEnabled(!state_->loading());
    body_->setCurrentIndex(state_->requiresBadge() ? 0 : 1);
    refreshFilters();
    progress_->setVisible(state_->loading());
    errorBox_->setVisible(state_->error().has_value());
    errorText_->setText(state_->error().value_or(QString()));
    const QList<Json> rows = state_->items();
    // Skipping the reset for equal rows lets the view keep its scroll position when only the
    // selection, loading flag or labels changed.
    if (rows != model_->rows()) model_->setRows(rows);
    else list_->viewport()->update();  // the selection is painted
    list_->setVisible(!rows.isEmpty());
    empty_->setVisible(rows.isEmpty());
    empty_->setText(state_->label(QStringLiteral("empty")));
    pager_->setVisible(state_->total() > 0);
    previous_->setEnabled(state_->canGoBack());
    next_->setEnabled(state_->canGoOn());
    // Page 2 of 5 with 93 purchases in total reads "2 / 5 · 93".
    pages_->setText(QStringLiteral("%1 / %2 · %3").arg(state_->page()).arg(state_->pages()).arg(state_->total()));
    refreshSide();
    layoutPanes();
}

void MyPurchasesScreen::Board::refreshFilters() {
    filling_ = true;
    mine_->setText(state_->label(QStringLiteral("tab_mine")));
    mine_->setChecked(state_->tab() == QLatin1String("mine"));
    team_->setText(state_->label(QStringLiteral("tab_team")));
    team_->setChecked(state_->tab() == QLatin1String("team"));
    team_->setVisible(state_->team());
    for (QPushButton *b : {mine_, team_})  // room for the bold text of the chosen chip
        b->setMinimumWidth(QFontMetrics(kitFont(14, QFont::DemiBold)).horizontalAdvance(b->text()) + 34);
    search_->setPlaceholderText(state_->label(QStringLiteral("search")));
    // Only an emptied search is copied back into the field. If the state holds some other
    // non-empty text, the field is left as the user typed it.
    if (search_->text() != state_->searchText() && state_->searchText().isEmpty()) search_->clear();

    stage_->clear();
    stage_->setToolTip(state_->label(QStringLiteral("status")));
    stage_->addItem(state_->label(QStringLiteral("status")) + QStringLiteral(": ") + state_->label(QStringLiteral("all")), QString());
    int stageIndex = 0;
    for (const Json &s : state_->stages()) {
        const QString key = cell(s, "key");
        stage_->addItem(cell(s, "label") + QStringLiteral(" (%1)").arg(asInt(s.value("count", Json()))), key);
        // With stages a, b and c and "b" chosen, the entry just added is the third, so the index
        // becomes 2. The empty-key test keeps a stage without a key from displacing "all" when
        // nothing is chosen, and a chosen stage that is no longer listed falls back to index 0.
        if (key == state_->stage() && !key.isEmpty()) stageIndex = stage_->count() - 1;
    }
    stage_->setCurrentIndex(stageIndex);
    // The object name changes with the chosen stage, so code that looks the box up by name has to
    // include the current key. The case box works the same way.
    stage_->setObjectName(QStringLiteral("purchases-stage-") + state_->stage());

    case_->clear();
    case_->setToolTip(state_->label(QStringLiteral("case")));
    case_->addItem(state_->label(QStringLiteral("case")) + QStringLiteral(": ") + state_->label(QStringLiteral("all")), QString());
    case_->addItem(state_->label(QStringLiteral("no_case")), QStringLiteral("none"));
    // "All" is always entry 0 and "no case" entry 1, so listed cases begin at 2. Ids are compared
    // as decimal text, which can never equal "none".
    int caseIndex = state_->caseFilter() == QLatin1String("none") ? 1 : 0;
    for (const Json &c : state_->cases()) {
        const QString id = QString::number(asInt(c.value("id", Json())));
        case_->addItem(cell(c, "label"), id);
        if (id == state_->caseFilter()) caseIndex = case_->count() - 1;
    }
    case_->setCurrentIndex(caseIndex);
    case_->setObjectName(QStringLiteral("purchases-case-") + state_->caseFilter());

    from_->setText(dateText(true));
    to_->setText(dateText(false));
    clear_->setText(state_->label(QStringLiteral("clear")));
    // The field is checked as well as the state, so the button also appears for typed text that
    // the state does not count as a filter.
    clear_->setVisible(state_->anyFilter() || !search_->text().isEmpty());
    filling_ = false;
}

QString MyPurchasesScreen::Board::dateText(bool from) const {
    const QString value = from ? state_->from() : state_->to();
    return state_->label(from ? QStringLiteral("from") : QStringLiteral("to")) + QStringLiteral(": ") +
           (value.isEmpty() ? QStringLiteral("—") : value);
}

void MyPurchasesScreen::Board::refreshSide() {
    const std::optional<Json> &selected = state_->selected();
    // The key is the whole record as text, so a change in any field rebuilds the detail while an
    // identical record keeps the existing widget and what it shows.
    const QString key = selected ? QString::fromStdString(safeDump(*selected)) : QString();
    // With nothing selected the key is empty, just like the initial sideKey_. The layout check is
    // what lets the first call through to create the hint text.
    if (key == sideKey_ && !side_->layout()->isEmpty()) return;
    sideKey_ = key;
    discardLayoutItems(side_->layout());
    if (selected) {
        side_->layout()->addWidget(new PurchaseDetail(*selected, state_->labels(), side_));
    } else {
        auto *sub = new QLabel(state_->label(QStringLiteral("sub")), side_);
        sub->setObjectName(QStringLiteral("purchases-sub"));
        sub->setAlignment(Qt::AlignCenter);
        sub->setStyleSheet(QStringLiteral("color:#64748B;"));
        side_->layout()->addWidget(sub);
    }
}

// Builds the separate detail page for the layout without a side pane. The record and labels come
// with the signal, so the page shows what was opened even if the list changes later.
void MyPurchasesScreen::Board::push(const Json &item, const Json &labels) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("purchase-detail-page"));
    auto *col = new QVBoxLayout(page);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(new QAppBar(state_->label(QStringLiteral("item")), {}, page));
    col->addWidget(new PurchaseDetail(item, labels, page), 1);
    framework::detach(Nav::push(this, new CallSectionTheme(page), QStringLiteral("purchase_detail")));
}

// The board is passed as a QPointer because it can be destroyed while the picker is open.
// Dismissing the picker without a day leaves the filter as it was.
void MyPurchasesScreen::Board::pickDate(bool from) {
    QPointer<Board> self(this);
    framework::detach([](QPointer<Board> self, bool from) -> QCoro::Task<void> {
        auto picking = zelto::pickDate(self, from ? self->state_->from() : self->state_->to());
        const std::optional<QString> day = co_await std::move(picking);
        // Both conditions are checked before the state is touched, since self may have become null
        // during the wait.
        if (!self || !day) co_return;
        if (from) self->state_->setFrom(*day);
        else self->state_->setTo(*day);
    }(self, from));
}

} // namespace zelto
