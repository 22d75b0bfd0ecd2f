/*
 * Builds a scrolling list of reports under a header with a search box, folder chips and two filter
 * menus. User choices go to one shared ReportCenterState, and the widgets follow its signals: the
 * row signals fill the list, while the general change signal redraws the title, footer, visible
 * page and filters. Folder and filter widgets are thrown away and rebuilt from the page data, so
 * the chosen values live in the state and not in them. Opening a report pushes its own screen, and
 * the list is loaded again afterwards. The constructor must create the state and the whole widget
 * tree before the first refresh, which touches nearly all of it.
 */
#include "zelto/api/ziziza_api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/reports/report_center_screen.h"
#include "zelto/screens/reports/report_fields.h"
#include "zelto/screens/reports/report_parts.h"
#include "zelto/screens/reports/report_view_screen.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/screens/ziziza/gy_search.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"
#include "zelto/widgets/retained_stack.h"


#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

using namespace report_ui;

namespace {

const QColor kPendingAccent(0xFFF97316);
const QColor kConfirmGreen(0xFF16A34A);


// A row: a white block with a status-coloured left border; a tap opens the report.
class ReportRow : public QWidget {
public:
    ReportRow(QColor bar, std::function<void()> onTap) : bar_(bar), onTap_(std::move(onTap)) {
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    // Painted by hand over the full rect. The bottom hairline is drawn last, so it also crosses
    // the 3 px status bar at the left.
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
        p.fillRect(QRect(0, 0, 3, height()), bar_);
        p.fillRect(QRect(0, height() - 1, width(), 1), QColor(0xFFE2E8F0));
    }
    // Qt delivers the release to the widget that was pressed even if the pointer has left it, so
    // the rect test lets a user cancel a tap by dragging off the row. An empty callback makes the
    // tap do nothing.
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    QColor bar_;
    std::function<void()> onTap_;
};

// The two tones come from the raw type key, while the visible text is the separate label, so a
// translated label does not affect the colours.
QLabel *typeBadge(const QString &label, const QString &type) {
    const auto [fg, bg] = reportTypeTone(type);
    auto *badge = new QLabel(label);
    badge->setObjectName(QStringLiteral("report-type-badge"));
    badge->setStyleSheet(QStringLiteral("QLabel{color:%1;background:%2;border-radius:6px;padding:1px 6px;font-size:11px;font-weight:600;}")
                             .arg(fg.name(), bg.name()));
    return badge;
}

} // namespace

// Gives code outside this file access to the badge helper, which is otherwise local to it.
QWidget *reportTypeBadge(const QString &label, const QString &type) { return typeBadge(label, type); }

// An empty current value means that no filter is set: the pill is grey and shows the bare label.
// Otherwise it is blue and adds the chosen entry, so label "Type" with an entry labelled "Bug"
// reads "Type: Bug". The button never changes its own look after a pick; a new choice shows when a
// new menu is built with another current value.
ReportFilterMenu::ReportFilterMenu(const QString &label, const QList<Json> &entries, const QString &current,
                                   std::function<void(const QString &)> onPick, QWidget *parent)
    : QToolButton(parent) {
    active_ = !current.isEmpty();
    QString shown = label;
    if (active_) {
        QString chosen;
        // The namespace is spelled out because QToolButton has its own text() member, which would
        // hide the free function here. If several entries share the value, the last one gives the
        // label.
        for (const Json &e : entries)
            if (report_ui::text(e, "value") == current) chosen = report_ui::text(e, "label");
        shown = label + QStringLiteral(": ") + chosen;
    }
    // The text can grow with the chosen entry, so the tooltip keeps the plain filter name.
    setText(shown);
    setToolTip(label);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setIcon(lucideIcon(kFunnelGlyph, active_ ? QColor(0xFF0A58CA) : kSlate, 14));
    setPopupMode(QToolButton::InstantPopup);
    // The menu's chevron sits inside the pill, after the text (the style's own
    // mark hangs off its lower right corner).
    const QString indicator = QStringLiteral(
        "QToolButton::menu-indicator{image:url(:/assets/icons/combo-arrow.svg);width:10px;height:10px;"
        "subcontrol-origin:padding;subcontrol-position:center right;right:8px;}");
    // The chips of its row keep their gap after them inside themselves; the
    // menu keeps the same as a margin, so two menus do not touch.
    const QString box = QStringLiteral("border-radius:14px;padding:4px 24px 4px 10px;margin-right:%1px;").arg(GyChip::kGap);
    // The 24 px right padding makes room for the chevron: 8 px to the edge, 10 px of arrow and 6
    // px before the text. The indicator rule is joined on after the box has been filled in, since
    // it is a separate selector and not part of the QToolButton block.
    setStyleSheet((active_ ? QStringLiteral("QToolButton{color:#0A58CA;background:#EFF6FF;border:1px solid #BFDBFE;%1}")
                           : QStringLiteral("QToolButton{color:#64748B;background:white;border:1px solid #E2E8F0;%1}")).arg(box) +
                  indicator);
    auto *menu = new QMenu(this);
    menu->setStyleSheet(QStringLiteral("QMenu::item{min-height:36px;padding:0 16px 0 28px;}"));
    for (const Json &e : entries) {
        const QString value = report_ui::text(e, "value");
        QAction *action = menu->addAction(report_ui::text(e, "label"));
        action->setCheckable(true);
        // With no filter set, current is empty, so an entry with an empty value is the one that
        // gets the mark.
        action->setChecked(value == current);
        if (value == current) action->setIcon(lucideIcon(kCheckGlyph, QColor(0xFF0A58CA), 14));
        // Callback and value are captured by copy because the entries and the loop variable are
        // gone by the time the user picks something.
        connect(action, &QAction::triggered, this, [onPick, value] { onPick(value); });
    }
    setMenu(menu);
}

ReportCenterScreen::ReportCenterScreen(const QString &label, QWidget *parent) : QWidget(parent), label_(label) {
    setObjectName(QStringLiteral("report-center"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#report-center{background:#F8FAFC;}"));
    state_ = new ReportCenterState(this);

    search_ = new GySearch(QStringLiteral("reports"), [this](const QString &t, bool now) { state_->setSearch(t, now); }, this);
    // Inside a QObject class a bare tr would find QObject::tr, so the project's three-language
    // function needs its namespace.
    auto *refresh = new IconBtn(kRefreshGlyph, [this] { framework::detach(state_->load()); }, zelto::tr("Atualizar", "更新", "Refresh"));
    refresh->setObjectName(QStringLiteral("reports-refresh"));
    // The address is read from the page data at click time, so a reload that changes it needs no
    // new button.
    webBtn_ = new IconBtn(kExternalGlyph, [this] {
        if (const auto &page = state_->pageData()) framework::detach(Nav::openExternal(text(*page, "web_url")));
    }, zelto::tr("Abrir no web", "Webで開く", "Open on the web"));
    webBtn_->setObjectName(QStringLiteral("reports-web"));
    appBar_ = new QAppBar(QString(), {search_->button(), refresh, webBtn_});

    auto *savedWarning = new SavedDataWarning([this] { framework::detach(state_->load()); });
    savedWarning->setObjectName(QStringLiteral("reports-saved-warning"));
    warning_ = savedWarning;

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("reports-header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#reports-header{background:white;}"));
    auto *headCol = new QVBoxLayout(header);
    headCol->setContentsMargins(0, 0, 0, 0);
    headCol->setSpacing(0);
    headCol->addWidget(search_->box());
    auto *filtersBox = new QWidget;
    filters_ = new QVBoxLayout(filtersBox);
    filters_->setContentsMargins(0, 0, 0, 0);
    filters_->setSpacing(0);
    headCol->addWidget(filtersBox);

    body_ = new QStackedWidget;
    // The spinner must be added first: refreshChrome selects it by index 0, while the list is
    // selected by pointer.
    body_->addWidget(reportSpinnerPage(QStringLiteral("reports-spinner")));

    list_ = new QScrollArea;
    list_->setObjectName(QStringLiteral("reports-list"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("reports-list-content"));
    content->setAttribute(Qt::WA_StyledBackground);
    content->setStyleSheet(QStringLiteral("#reports-list-content{background:#F8FAFC;}"));
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(0, 0, 0, 40);
    rows_->setSpacing(0);
    footer_ = new QWidget;
    auto *footLine = new QHBoxLayout(footer_);
    footLine->setContentsMargins(12, 10, 12, 0);
    // Footer and stretch stay the last two items of this layout. addRows counts on that both when
    // it clears the rows and when it inserts new ones.
    rows_->addWidget(footer_);
    rows_->addStretch(1);
    list_->setWidget(content);
    body_->addWidget(list_);
    // A list too short to scroll moves no scroll bar, so the callable returned here is also run by
    // both row handlers once their rows are in place.
    const auto pageIn = loadNearTheEnd(list_, kNearEnd, [this] { state_->loadMoreIfAny(); });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(appBar_);
    col->addWidget(warning_);
    col->addWidget(header);
    col->addWidget(body_, 1);

    connect(state_, &ReportCenterState::rowsReplaced, this, [this, pageIn] {
        addRows(0);
        pageIn();
    });
    // The argument is the index of the first new row; the rows before it are already laid out and
    // keep their widgets.
    connect(state_, &ReportCenterState::rowsAppended, this, [this, pageIn](int first) {
        addRows(first);
        pageIn();
    });
    // Leaves the rows alone, so a change of filter look or loading state does not rebuild the
    // list.
    connect(state_, &ReportCenterState::changed, this, [this] {
        refreshChrome();
        rebuildFilters();
    });
    QPointer<ReportCenterScreen> self(this);
    // The guarded pointer covers a refresh that comes after the screen is gone. It is read before
    // the co_await and not after it, so nothing here depends on the screen surviving the load.
    refresh_ = new RetainedRefresh(this, [self]() -> QCoro::Task<void> {
        if (!self) co_return;
        auto reload = self->state_->load();
        co_await std::move(reload);
    });
    // Sets title, footer and page once by hand, since no signal has arrived yet; later updates
    // come through the changed handler.
    refreshChrome();
    framework::detach(state_->load());
}

// Pushes the report and, when the awaited push has finished, loads the list again so that changes
// made in the report can show up. The screen may be destroyed in the meantime, hence the check
// before the reload.
void ReportCenterScreen::open(qint64 reportId) {
    QPointer<ReportCenterScreen> self(this);
    // Pointer and id are passed as parameters, not captured. Parameters are copied into the
    // coroutine frame, but captures live in the lambda object, which is a temporary here and dies
    // while the coroutine is still suspended.
    framework::detach([](QPointer<ReportCenterScreen> self, qint64 id) -> QCoro::Task<void> {
        auto shown = Nav::push(self, new ReportViewScreen(id), QStringLiteral("report/%1").arg(id));
        co_await std::move(shown);
        if (self) framework::detach(self->state_->load());
    }(self, reportId));
}

void ReportCenterScreen::refreshChrome() {
    const auto &page = state_->pageData();
    // The title falls back in order: the label given by the caller, then the page's own title,
    // then the built-in text. A label of only spaces counts as empty.
    QString title = label_.trimmed();
    if (title.isEmpty() && page) title = text(*page, "title");
    if (title.isEmpty()) title = s(QStringLiteral("module_reports_title"));
    appBar_->setTitle(title);
    appBar_->setSubtitle(page ? text(*page, "intro") : QString());
    webBtn_->setVisible(page && !text(*page, "web_url").isEmpty());
    search_->button()->setToolTip(state_->label("search", zelto::tr("Buscar", "検索", "Search"), true));
    // The button stays highlighted with the box closed as long as a query is still narrowing the
    // list.
    search_->button()->setActive(search_->open() || !state_->search().isEmpty());
    search_->field()->setPlaceholderText(state_->label("search_placeholder", zelto::tr("Buscar", "検索", "Search"), true));
    // Shown when a load failed but earlier data is still there. A failure without any page gets
    // the full error block further down instead, so the two never appear together.
    warning_->setVisible(state_->error() && page);

    // The footer: a small spinner while the next page loads, else "shown / total".
    auto *footLine = static_cast<QHBoxLayout *>(footer_->layout());
    clearLayout(footLine);
    if (state_->loadingMore()) {
        footLine->addWidget(new Spinner(16), 0, Qt::AlignCenter);
    } else {
        // With 20 rows loaded out of 57 this reads "20 / 57".
        auto *count = new QLabel(QStringLiteral("%1 / %2").arg(state_->rows().size()).arg(state_->total()));
        count->setObjectName(QStringLiteral("reports-footer"));
        count->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;"));
        footLine->addWidget(count, 0, Qt::AlignCenter);
    }

    // The status page is reset first because the spinner and list branches return early and set
    // none of their own.
    swapStatusPage(body_, status_, nullptr);
    // Loading wins over everything else, including rows that are already present. After it come an
    // error without a page, then an empty list, then the rows.
    if (state_->loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    QWidget *next = nullptr;
    if (state_->error() && !page) {
        // The retry runs the same load as the refresh button.
        next = reportErrorBlock(QStringLiteral("reports-error"), state_->error(), [this] { framework::detach(state_->load()); });
    } else if (state_->rows().isEmpty()) {
        // Also reached when a load failed but an earlier page exists and has no rows; the warning
        // strip then tells of the failure. Without page data the hint stays blank.
        auto *wrap = new QWidget;
        auto *wrapCol = new QVBoxLayout(wrap);
        wrapCol->setContentsMargins(0, 60, 0, 0);
        auto *empty = new StatusBlock(StatusBlock::kEmptyIcon, state_->label("empty", s(QStringLiteral("module_empty"))),
                                      page ? text(*page, "folders_hint") : QString());
        empty->setObjectName(QStringLiteral("reports-empty"));
        wrapCol->addWidget(empty, 1);
        next = wrap;
    } else {
        body_->setCurrentWidget(list_);
        return;
    }
    swapStatusPage(body_, status_, next);
}

// Starts from an empty layout each time, so repeated change signals do not stack up chip rows.
// Until there is page data the header has no filters at all.
void ReportCenterScreen::rebuildFilters() {
    clearLayout(filters_);
    const auto &page = state_->pageData();
    if (!page) return;
    QList<QWidget *> chips;
    for (const Json &f : gyList(field(*page, "folders"))) {
        const QString key = text(f, "key");
        const qint64 count = asInt(field(f, "count"));
        std::optional<QColor> accent;
        // The accent depends on the folder key and not on its translated label. A "pending" folder
        // with 3 reports is marked orange; with 0 it looks like the others.
        if (key == u"pending" && count >= 1) accent = kPendingAccent;
        auto *chip = new GyChip({text(f, "label"), count, accent, reportFolderIcon(text(f, "icon")), key == state_->folder(),
                                 [this, key] { state_->setFolder(key); }});
        chip->setObjectName(QStringLiteral("reports-folder-") + key);
        chips << chip;
    }
    chips << new GyChipSep;
    const Json &filters = field(*page, "filters");
    // The current choice goes in through the constructor, which is why a new menu is made at each
    // rebuild.
    auto *type = new ReportFilterMenu(state_->label("type", zelto::tr("Tipo", "種別", "Type"), true), gyList(field(filters, "types")),
                                      state_->type(), [this](const QString &v) { state_->setType(v); });
    type->setObjectName(QStringLiteral("reports-type-menu"));
    chips << type;
    auto *status = new ReportFilterMenu(state_->label("status", zelto::tr("Status", "ステータス", "Status"), true),
                                        gyList(field(filters, "statuses")), state_->status(),
                                        [this](const QString &v) { state_->setStatus(v); });
    status->setObjectName(QStringLiteral("reports-status-menu"));
    chips << status;
    // Looks at type and status alone; a chosen folder or a search text does not bring up the clear
    // button.
    if (!state_->type().isEmpty() || !state_->status().isEmpty()) {
        auto *clear = new QPushButton(state_->label("clear", zelto::tr("Limpar", "クリア", "Clear"), true));
        clear->setObjectName(QStringLiteral("reports-clear"));
        clear->setFlat(true);
        clear->setStyleSheet(QStringLiteral("QPushButton{color:#0A58CA;border:none;padding:4px 8px;}"));
        connect(clear, &QPushButton::clicked, this, [this] { state_->clearFilters(); });
        chips << clear;
    }
    auto *row = new GyChipRow(chips);
    row->setObjectName(QStringLiteral("reports-chips"));
    filters_->addWidget(row);
}

// Lays out the state's rows from the given index on. Zero means a full replacement and first
// removes the old rows; any other value expects the rows before it to be in place already.
void ReportCenterScreen::addRows(int first) {
    if (first == 0) {
        // Everything above the footer goes.
        while (rows_->count() > 2) {
            QLayoutItem *item = rows_->takeAt(0);
            if (item->widget()) retireWidget(item->widget());
            delete item;
        }
    }
    const QList<Json> &all = state_->rows();
    // Inserting at count minus 2 lands just above the footer and keeps the order: in an emptied
    // list the first row goes to index 0, the next to index 1.
    for (int i = first; i < all.size(); ++i) rows_->insertWidget(rows_->count() - 2, row(all.at(i)));
}

QWidget *ReportCenterScreen::row(const Json &entry) {
    const qint64 id = asInt(field(entry, "id"));
    // One colour serves both the left bar and the status pill, with slate as the fallback.
    const QColor statusColor = gyColor(field(entry, "status_color"), kSlate);
    auto *w = new ReportRow(statusColor, [this, id] { open(id); });
    w->setObjectName(QStringLiteral("report-row-%1").arg(id));
    auto *col = new QVBoxLayout(w);
    // The left margin is the 3 px bar plus 12, so the content has the same 12 px of air on both
    // sides.
    col->setContentsMargins(15, 10, 12, 10);
    col->setSpacing(6);

    auto *first = new QHBoxLayout;
    first->setSpacing(8);
    auto *number = new QLabel(QStringLiteral("#%1").arg(id));
    QFont tabular = number->font();
    tabular.setWeight(QFont::DemiBold);
    number->setFont(tabular);
    number->setStyleSheet(QStringLiteral("color:#64748B;"));
    first->addWidget(number);
    auto *subject = new ElidedLabel(text(entry, "subject"));
    subject->setObjectName(QStringLiteral("report-row-subject"));
    subject->setStyleSheet(QStringLiteral("color:#0F172A;font-weight:600;"));
    // The stretch gives the subject the spare width and keeps the pill at the right edge.
    first->addWidget(subject, 1);
    if (const QString status = text(entry, "status_label"); !status.isEmpty()) first->addWidget(new GyPill(status, statusColor));
    col->addLayout(first);

    auto *second = new QHBoxLayout;
    second->setSpacing(8);
    if (const QString type = text(entry, "type_label"); !type.isEmpty()) second->addWidget(typeBadge(type, text(entry, "type")));
    QStringList parts;
    // Empty parts are skipped so that no stray separator remains: no excerpt, origin "Web" and
    // date "3 May" give "Web · 3 May".
    for (const char *key : {"excerpt", "origin", "date"})
        if (const QString t = text(entry, key); !t.isEmpty()) parts << t;
    auto *meta = new ElidedLabel(parts.join(QStringLiteral(" · ")));
    meta->setStyleSheet(QStringLiteral("color:#64748B;font-size:12px;"));
    // Added even when it has no text, because its stretch is what pushes the name and the button
    // to the right.
    second->addWidget(meta, 1);
    if (const QString name = text(entry, "final_name"); !name.isEmpty()) {
        Avatar::Fields fields;
        fields.url = text(entry, "final_photo");
        fields.name = name;
        fields.dimension = 16;
        second->addWidget(new Avatar(fields));
        auto *who = new QLabel(name);
        who->setStyleSheet(QStringLiteral("color:#334155;font-size:12px;"));
        second->addWidget(who);
    }
    if (asBool(field(entry, "can_confirm"))) {
        // The button handles its own mouse events, so a click on it does not reach the row's
        // handler as well and the report opens once.
        auto *confirm = new QPushButton(state_->label("confirm", zelto::tr("Confirmar resolução", "解決を確認", "Confirm resolution")));
        confirm->setObjectName(QStringLiteral("report-row-confirm"));
        confirm->setCursor(Qt::PointingHandCursor);
        confirm->setStyleSheet(QStringLiteral("QPushButton{color:white;background:%1;border:none;border-radius:6px;padding:3px 10px;font-size:12px;}")
                                   .arg(kConfirmGreen.name()));
        // The confirmation itself is made in the report.
        connect(confirm, &QPushButton::clicked, this, [this, id] { open(id); });
        second->addWidget(confirm);
    }
    col->addLayout(second);
    return w;
}

} // namespace zelto
