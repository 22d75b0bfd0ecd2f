/*
 * Shows the cases with search, key figures and filter chips above them, and opens a case on click.
 * ZizizaCasesState holds the page, the rows and the filter choices; buttons, chips and scrolling
 * call into it, and the widgets follow its signals. rowsReplaced and rowsAppended bring the rows
 * into the list model, while changed redoes the app bar, footer, body and filters. The body is a
 * stack of a spinner, the list, and a status block made when there is nothing to list. The state
 * has to exist before the widgets, whose callbacks and labels use it.
 */
#include "zelto/api/ziziza_api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/ziziza/case_screen.h"
#include "zelto/screens/ziziza/cases_screen.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/screens/ziziza/gy_search.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"


#include "framework/task.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kCasesRefreshGlyph = 0xe145;
constexpr char32_t kCasesGlobeGlyph = 0xe0e8;
constexpr char32_t kCasesLayersGlyph = 0xe529;
constexpr char32_t kCasesTickedGlyph = 0xe559;
constexpr char32_t kCasesBoxGlyph = 0xe167;

// Returns a reference, so a miss needs an object that outlives the call: the static null. A map
// that is no object gives the same null, which lets lookups be nested without checks. A hit points
// into `map`, which must stay alive while the result is used.
const Json &casesField(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

QString casesText(const Json &map, const char *key) { return asStr(casesField(map, key)); }

} // namespace

ZizizaCasesScreen::ZizizaCasesScreen(const QString &label, QWidget *parent) : QWidget(parent), label_(label) {
    setObjectName(QStringLiteral("ziziza-cases"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ziziza-cases{background:#F8FAFC;}"));
    state_ = new ZizizaCasesState(this);

    search_ = new GySearch(QStringLiteral("cases"), [this](const QString &text, bool now) { state_->setSearch(text, now); }, this);
    auto *refresh = new IconBtn(kCasesRefreshGlyph, [this] { framework::detach(state_->load()); }, zelto::tr("Atualizar", "更新", "Refresh"));
    refresh->setObjectName(QStringLiteral("cases-refresh"));
    webBtn_ = new IconBtn(kCasesGlobeGlyph, [this] {
        if (const auto &page = state_->pageData()) framework::detach(Nav::openExternal(casesText(*page, "web_url")));
    }, zelto::tr("Abrir no web", "Webで開く", "Open on the web"));
    webBtn_->setObjectName(QStringLiteral("cases-web"));
    const QString title = label.trimmed().isEmpty() ? s(QStringLiteral("nav_cases")) : label;
    appBar_ = new QAppBar(title, {search_->button(), refresh, webBtn_});

    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("cases-header"));
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#cases-header{background:white;}"));
    auto *headCol = new QVBoxLayout(header);
    headCol->setContentsMargins(0, 0, 0, 0);
    headCol->setSpacing(0);
    headCol->addWidget(search_->box());
    filtersBox_ = new QWidget;
    filters_ = new QVBoxLayout(filtersBox_);
    filters_->setContentsMargins(0, 0, 0, 0);
    filters_->setSpacing(0);
    headCol->addWidget(filtersBox_);

    body_ = new QStackedWidget;
    auto *spinBox = new QWidget;
    auto *spinLine = new QVBoxLayout(spinBox);
    auto *spinner = new Spinner(28);
    spinner->setObjectName(QStringLiteral("cases-spinner"));
    spinLine->addWidget(spinner, 0, Qt::AlignCenter);
    // The spinner has to be the first page added, because refreshChrome selects it by index 0.
    body_->addWidget(spinBox);

    listBox_ = new QWidget;
    auto *listCol = new QVBoxLayout(listBox_);
    listCol->setContentsMargins(0, 0, 0, 0);
    listCol->setSpacing(0);
    head_ = new QWidget;
    head_->setObjectName(QStringLiteral("cases-table-head"));
    head_->setAttribute(Qt::WA_StyledBackground);
    head_->setStyleSheet(QStringLiteral("#cases-table-head{background:#F1F5F9;border-bottom:1px solid #E2E8F0;}"));
    head_->setFixedHeight(34);
    listCol->addWidget(head_);
    model_ = new ZizizaCasesModel(this);
    delegate_ = new ZizizaCaseRowDelegate(this);
    list_ = new QListView;
    list_->setObjectName(QStringLiteral("cases-rows"));
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    // Row heights differ: the footer is 80 px and a case 56 or 58, so the view must ask for each
    // size.
    list_->setUniformItemSizes(false);
    list_->setMouseTracking(true);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setStyleSheet(QStringLiteral("QListView{background:#F8FAFC;}"));
    listCol->addWidget(list_, 1);
    body_->addWidget(listBox_);
    connect(list_, &QListView::clicked, this, [this](const QModelIndex &index) {
        // The footer is clickable like a row, but its index lies past the last case, so it must
        // not reach row().
        if (!index.data(ZizizaCasesModel::FooterRole).toBool()) open(model_->row(index.row()));
    });
    // Both row handlers below keep a copy of pageIn, as this local is gone when they run. They
    // call it after the model has taken the rows, so that it works on the new list.
    const auto pageIn = loadNearTheEnd(list_, kNearEnd, [this] { state_->loadMoreIfAny(); });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(appBar_);
    col->addWidget(header);
    col->addWidget(body_, 1);

    connect(state_, &ZizizaCasesState::rowsReplaced, this, [this, pageIn] {
        model_->setRows(state_->rows());
        pageIn();
    });
    connect(state_, &ZizizaCasesState::rowsAppended, this, [this, pageIn](int first) {
        model_->appendRows(state_->rows(), first);
        pageIn();
    });
    connect(state_, &ZizizaCasesState::changed, this, [this] {
        refreshChrome();
        rebuildFilters();
    });
    refreshChrome();
    // Started last, once the signals are connected, so that nothing the state emits while loading
    // is missed.
    framework::detach(state_->load());
}

// Before the first page has arrived there is no label map and the fallback serves. An entry that
// is present but empty also gives the fallback, whereas CaseTabs::label is documented to keep it
// empty.
QString ZizizaCasesScreen::label(const char *key, const QString &fallback) const {
    if (!state_->pageData()) return fallback;
    const QString text = casesText(casesField(*state_->pageData(), "labels"), key);
    return text.isEmpty() ? fallback : text;
}

// The id goes both to the new screen and into the route, so id 42 is pushed as "ziziza_case/42".
// The clicked row goes along with it.
void ZizizaCasesScreen::open(const Json &row) {
    const qint64 id = asInt(casesField(row, "id"));
    framework::detach(Nav::push(this, new ZizizaCaseScreen(id, row, std::nullopt, Json::object()), QStringLiteral("ziziza_case/%1").arg(id)));
}

void ZizizaCasesScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = event->size().width() >= kTableFrom;
    // Acts only when the width crosses kTableFrom, not on every resize step. The flag must change
    // first: the new layout asks the delegate for heights (58 slim, 56 wide), and refreshChrome
    // reads it to show or hide the table head.
    if (wide != delegate_->wide()) {
        delegate_->setWide(wide);
        list_->doItemsLayout();
        refreshChrome();
    }
}

// Brings everything but the filters in line with the state, and can be called repeatedly. The
// order of the cases matters: loading shows the spinner even if rows are held, held rows win over
// an error, and the error or empty block appears when neither applies. The previous status block
// is taken out first, so the stack holds at most one.
void ZizizaCasesScreen::refreshChrome() {
    const auto &page = state_->pageData();
    appBar_->setSubtitle(page ? state_->countText() : QString());
    webBtn_->setVisible(page && !casesText(*page, "web_url").isEmpty());
    search_->field()->setPlaceholderText(label("search", zelto::tr("Buscar", "検索", "Search")));
    model_->setFooter(state_->countText(), state_->loadingMore());
    if (status_) {
        body_->removeWidget(status_);
        retireWidget(status_);
        status_ = nullptr;
    }
    if (state_->loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    if (!state_->rows().isEmpty()) {
        head_->setVisible(delegate_->wide());
        body_->setCurrentWidget(listBox_);
        // The head's layout is made once and refilled on each call, since the column titles may
        // come from a newly loaded page. takeAt hands over the layout item but not its widget, so
        // both need disposing of.
        auto *row = head_->layout() ? static_cast<QHBoxLayout *>(head_->layout()) : new QHBoxLayout(head_);
        while (QLayoutItem *item = row->takeAt(0)) {
            if (item->widget()) retireWidget(item->widget());
            delete item;
        }
        row->setContentsMargins(ZizizaCaseColumns::kBar + ZizizaCaseColumns::kPad, 0, ZizizaCaseColumns::kPad, 0);
        row->setSpacing(8);
        // Widths, the 8 px spacing and the 5:3:3 shares repeat ZizizaCaseColumns::at, which places
        // the painted cells below; change them together or titles and cells drift apart. A width
        // of 0 marks a column sized by its stretch.
        const struct {
            QString text;
            int width;
            int stretch;
        } heads[] = {
            {label("col_state", zelto::tr("Status", "状態", "Status")), 196, 0},
            {zelto::tr("Nº do caso", "案件番号", "Case no."), 104, 0},
            {zelto::tr("Produto", "製品番号", "Product"), 64, 0},
            {zelto::tr("Nome do caso", "案件名", "Case name"), 0, 5},
            {label("client", QString()), 0, 3},
            {label("end_user", QString()), 0, 3},
            {label("due", QString()), 92, 0},
        };
        for (const auto &h : heads) {
            auto *text = new GyHead(h.text);
            if (h.width) text->setFixedWidth(h.width);
            row->addWidget(text, h.stretch);
        }
        return;
    }
    QWidget *block = nullptr;
    if (state_->error()) {
        auto *error = new StatusBlock(StatusBlock::kErrorIcon, s(QStringLiteral("module_error_title")), apiErrorText(state_->error()),
                                      s(QStringLiteral("common_retry")), [this] { framework::detach(state_->load()); });
        error->setObjectName(QStringLiteral("cases-error"));
        block = error;
    } else {
        auto *wrap = new QWidget;
        auto *wrapCol = new QVBoxLayout(wrap);
        wrapCol->setContentsMargins(0, 60, 0, 0);
        auto *empty = new StatusBlock(StatusBlock::kEmptyIcon, label("empty", s(QStringLiteral("module_empty"))));
        empty->setObjectName(QStringLiteral("cases-empty"));
        wrapCol->addWidget(empty, 1);
        block = wrap;
    }
    status_ = block;
    body_->addWidget(block);
    body_->setCurrentWidget(block);
}

// Builds the key figures and chips afresh from the page and the current filters; without a page
// the area stays empty. A chip whose click changed a filter can be among those removed here, so do
// not replace retireWidget with a plain delete.
void ZizizaCasesScreen::rebuildFilters() {
    while (QLayoutItem *item = filters_->takeAt(0)) {
        if (item->widget()) retireWidget(item->widget());
        delete item;
    }
    const auto &page = state_->pageData();
    if (!page) return;
    QList<QWidget *> kpis;
    for (const Json &k : gyList(casesField(*page, "kpis"))) {
        const qint64 value = asInt(casesField(k, "value"));
        // An overdue count of 0 is good news, so it gets its own text in green instead of the
        // page's label and tone. A count of 3 takes the ordinary branch.
        if (casesText(k, "key") == u"overdue" && value == 0)
            kpis << new GyKpi(zelto::tr("Sem atrasos", "遅延なし", "On track"), QString::number(value), QColor(0x16, 0xA3, 0x4A));
        else
            kpis << new GyKpi(casesText(k, "label"), QString::number(value), gyKpiColor(casesText(k, "tone")));
    }
    if (!kpis.isEmpty()) {
        auto *row = new GyChipRow(kpis, QMargins(12, 8, 12, 0));
        row->setObjectName(QStringLiteral("cases-kpis"));
        filters_->addWidget(row);
    }
    QList<QWidget *> chips;
    const QString fstate = state_->fstate();
    QString allLabel = casesText(*page, "all_label");
    if (allLabel.isEmpty()) allLabel = zelto::tr("Todos", "全件", "All");
    chips << new GyChip({allLabel, asInt(casesField(*page, "flow_total")), std::nullopt, kCasesLayersGlyph, fstate == u"all",
                         [this] { state_->setFstate(QStringLiteral("all")); }});
    for (const Json &f : gyList(casesField(*page, "flow"))) {
        // Each entry outside the pipeline gets a separator before it: two pipeline entries and one
        // other give chip, chip, separator, chip.
        if (!asBool(casesField(f, "pipeline"))) chips << new GyChipSep;
        const QString key = casesText(f, "key");
        chips << new GyChip({casesText(f, "label"), asInt(casesField(f, "count")), gyColor(casesField(f, "color")),
                             gyFaIcon(casesText(f, "icon")), fstate == key, [this, key] {
                                 // Clicking the active chip again goes back to "all". The state is
                                 // read at click time, not when the chip was built; the section
                                 // chips work the same way.
                                 state_->setFstate(state_->fstate() == key ? QStringLiteral("all") : key);
                             }});
    }
    chips << new GyChipSep;
    for (const Json &sec : gyList(casesField(*page, "sections"))) {
        const QString value = casesText(sec, "value");
        // Sections get no "all" chip, because clicking the active one clears the choice.
        if (value == u"all") continue;
        chips << new GyChip({casesText(sec, "label"), std::nullopt, gyColor(casesField(sec, "color")), std::nullopt,
                             state_->section() == value, [this, value] {
                                 state_->setSection(state_->section() == value ? QStringLiteral("all") : value);
                             }});
    }
    const bool internal = state_->showInternal();
    chips << new GyChip({label("internal", zelto::tr("Mostrar casos internos", "社内案件も表示", "Show internal cases")), std::nullopt,
                         std::nullopt, internal ? kCasesTickedGlyph : kCasesBoxGlyph, internal,
                         [this] { state_->setShowInternal(!state_->showInternal()); }});
    auto *row = new GyChipRow(chips);
    row->setObjectName(QStringLiteral("cases-chips"));
    filters_->addWidget(row);
}

} // namespace zelto
