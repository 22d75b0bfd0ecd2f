/*
 * Shows one case or quote as an app bar with tabs above two nested stacks: the outer one switches
 * between spinner, tab pages and error, the inner one holds a page per tab. The data lives in the
 * state object, whose changed signal rebuilds all the tabs while filesChanged swaps the spec page
 * alone. A native tab gets a CaseTabs page filled from a fresh CaseTabsInput, and another tab gets
 * a card with a button to the web. Tab index and page index have to stay equal, because a tab
 * change is passed straight on as a page index.
 */
#include "zelto/screens/ziziza/case_screen.h"

#include "zelto/api/ziziza_api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/ziziza/case_tabs.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kCaseRefreshGlyph = 0xe145;
constexpr char32_t kCaseGlobeGlyph = 0xe0e8;
constexpr char32_t kCaseMonitorGlyph = 0xe11d;

// The label is put in after tr has returned, so each translation has to keep its %1.
QString caseWebOpenText(const QString &label) {
    return zelto::tr("Abrir “%1” no web", "「%1」をWebで開く", "Open “%1” on the web").arg(label);
}

QString caseWebEditedText(const QString &label) {
    return zelto::tr("“%1” é editado no 業務管理 (web).", "「%1」は業務管理（Web）で編集します。", "“%1” is edited in 業務管理 (web).")
        .arg(label);
}

// Looks a key up without copying. A missing key or a map that is not an object gives the static
// null value, so the returned reference is valid in those cases too; otherwise it points into the
// map and lasts no longer than it does.
const Json &caseScreenField(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

} // namespace

// --- pieces ---------------------------------------------------------------

QWidget *ZizizaCaseScreen::webHint(const QString &label, const QString &url, bool big) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(big ? 12 : 0, big ? 24 : 0, big ? 12 : 0, big ? 24 : 0);
    col->setSpacing(12);
    const Qt::Alignment align = big ? Qt::AlignHCenter : Qt::AlignLeft;
    if (big) {
        auto *icon = new QLabel(lucideGlyph(kCaseMonitorGlyph));
        icon->setFont(lucideFont(44));
        icon->setStyleSheet(QStringLiteral("color:#CBD5E1;"));
        col->addWidget(icon, 0, align);
    }
    // The large card names the tab in its text. The small one has a fixed text about amounts, and
    // there the label appears on the button alone.
    auto *text = new QLabel(big ? caseWebEditedText(label)
                                : zelto::tr("Para editar valores, custos e prazos, use o editor do caso no web.",
                                            "金額・原価・納期の編集は Web の案件編集で行います。",
                                            "To edit amounts, costs and due dates, use the case editor on the web."));
    text->setObjectName(QStringLiteral("case-web-hint-text"));
    text->setWordWrap(true);
    // Markup characters in a label are shown as they are, instead of Qt guessing the format.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(big ? Qt::AlignCenter : Qt::AlignLeft);
    text->setFont(kitFont(13));
    text->setStyleSheet(QStringLiteral("color:#334155;"));
    col->addWidget(text);
    auto *open = new QPushButton(lucideIcon(lucide::kExternalLink, Qt::white, 16), caseWebOpenText(label));
    open->setObjectName(QStringLiteral("case-web-open"));
    // Without an address the button stays in place but greyed out, which the :disabled rule below
    // draws.
    open->setEnabled(!url.isEmpty());
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton{background:#0A58CA;color:white;border:none;border-radius:8px;"
                                       "padding:8px 14px;font-weight:600;}"
                                       "QPushButton:disabled{background:#CBD5E1;}"));
    // The address is captured by value because the click comes long after this function has
    // returned. The button is also the context object, so the connection ends with it.
    QObject::connect(open, &QPushButton::clicked, open, [url] { framework::detach(Nav::openExternal(url)); });
    col->addWidget(open, 0, align);
    auto *card = new QCard(body, QMargins(16, 16, 16, 16), QMargins(0, 0, 0, 12));
    card->setObjectName(QStringLiteral("case-web-hint"));
    return card;
}

// --- screen ---------------------------------------------------------------

ZizizaCaseScreen::ZizizaCaseScreen(qint64 caseId, std::optional<Json> listRow, std::optional<Json> quoteRow, Json labels,
                                   QWidget *parent)
    : QWidget(parent) {
    // The style sheet below selects by this object name, so the two have to change together.
    // WA_StyledBackground is what lets a QWidget subclass paint a style sheet background.
    setObjectName(QStringLiteral("ziziza-case"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ziziza-case{background:#F8FAFC;}"));
    // Has to exist before the title is read for the app bar and before the signals are connected
    // below.
    state_ = new ZizizaCaseState(caseId, std::move(listRow), std::move(quoteRow), std::move(labels), this);
    auto *refresh = new IconBtn(kCaseRefreshGlyph, [this] { framework::detach(state_->load()); },
                                zelto::tr("Atualizar", "更新", "Refresh"));
    refresh->setObjectName(QStringLiteral("case-refresh"));
    auto *web = new IconBtn(kCaseGlobeGlyph, [this] {
        // The optional is tested before it is dereferenced, since it stays empty until a first
        // load has succeeded.
        if (const auto &data = state_->caseData()) framework::detach(Nav::openExternal(asStr(caseScreenField(*data, "web_url"))));
    }, zelto::tr("Abrir no editor web", "Webの編集画面で開く", "Open in the web editor"));
    web->setObjectName(QStringLiteral("case-web-editor"));
    refresh_ = refresh;
    webEditor_ = web;
    appBar_ = new QAppBar(state_->title(), {refresh, web});
    tabs_ = new QTabBar;
    tabs_->setObjectName(QStringLiteral("case-tabs"));
    tabs_->setExpanding(false);
    tabs_->setUsesScrollButtons(true);
    tabs_->setDrawBase(false);
    appBar_->setBottom(tabs_);

    // The positions in this stack are fixed: 0 is the spinner, 1 the tab pages, and 2 an error
    // block that rebuild adds and removes. Another permanent page would shift the error away from
    // the index that rebuild looks at.
    body_ = new QStackedWidget;
    auto *spinnerBox = new QWidget;
    auto *spinLine = new QVBoxLayout(spinnerBox);
    auto *spinner = new Spinner(28);
    spinner->setObjectName(QStringLiteral("case-spinner"));
    spinLine->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(spinnerBox);
    pages_ = new QStackedWidget;
    body_->addWidget(pages_);
    // QTabBar reports -1 when it has no current tab, hence the range check.
    connect(tabs_, &QTabBar::currentChanged, pages_, [this](int i) {
        if (i >= 0 && i < pages_->count()) pages_->setCurrentIndex(i);
    });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(appBar_);
    col->addWidget(body_, 1);
    // A desktop window's pull-to-refresh: F5 reloads.
    auto *reload = new QShortcut(QKeySequence(QKeySequence::Refresh), this);
    // Limits the shortcut to moments when the focus is on this screen or one of its children.
    reload->setContext(Qt::WidgetWithChildrenShortcut);
    connect(reload, &QShortcut::activated, this, [this] { framework::detach(state_->load()); });
    connect(state_, &ZizizaCaseState::changed, this, &ZizizaCaseScreen::rebuild);
    connect(state_, &ZizizaCaseState::filesChanged, this, &ZizizaCaseScreen::refreshFiles);
    // The state starts out as loading, so this first call shows the spinner. The load comes last
    // because it emits changed before its first co_await, and the connections above must be there
    // to receive it.
    rebuild();
    framework::detach(state_->load());
}

// Goes by the key stored with the tab and not by its index, so the answer still means the same tab
// after the list of tabs has changed.
QString ZizizaCaseScreen::currentTab() const {
    const int i = tabs_->currentIndex();
    return i < 0 ? QString() : tabs_->tabData(i).toString();
}

// Ends in one of three views: spinner, error block or tabs. A refresh with a case already loaded
// does not count as loading, so the old tabs stay usable until the reply comes. If that refresh
// fails, the error replaces them although the state still holds the old case.
void ZizizaCaseScreen::rebuild() {
    appBar_->setTitle(state_->title());
    const bool ready = !state_->loading() && !state_->error() && state_->caseData();
    appBar_->setSubtitle(ready ? (state_->quoteMode() ? zelto::tr("Orçamento (見積)", "見積", "Quote (見積)")
                                                      : zelto::tr("Caso (案件)", "案件", "Case (案件)"))
                               : QString());
    refresh_->setVisible(ready);
    webEditor_->setVisible(ready);
    tabs_->setVisible(ready);
    // Clears the error block of the previous run, so there is at most one. Its retry button can
    // lead here while its own callback is still running, as load emits changed at once, so a plain
    // delete would destroy the widget in the middle of its handler.
    if (QWidget *old = body_->widget(2)) {
        body_->removeWidget(old);
        retireWidget(old);
    }
    if (state_->loading()) {
        body_->setCurrentIndex(0);
        return;
    }
    if (state_->error()) {
        auto *error = new StatusBlock(StatusBlock::kErrorIcon, s(QStringLiteral("module_error_title")),
                                      apiErrorText(state_->error()), s(QStringLiteral("common_retry")),
                                      [this] { framework::detach(state_->load()); });
        error->setObjectName(QStringLiteral("case-error"));
        body_->addWidget(error);
        body_->setCurrentWidget(error);
        return;
    }
    if (!ready) return;
    // The same tab stays chosen across a refresh.
    const QString keep = currentTab();
    // Removing and adding tabs would emit currentChanged and switch pages while the two lists
    // differ. The key to keep is read above, before the tabs that hold it are removed.
    const QSignalBlocker blockTabs(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    while (pages_->count() > 0) {
        QWidget *page = pages_->widget(0);
        pages_->removeWidget(page);
        retireWidget(page);
    }
    const QStringList keys = state_->tabKeys();
    // Stands unless the kept key turns up in the new list. With the default quote tabs and "money"
    // kept, the loop sets it to 2; on the first build nothing is kept and it stays 0.
    int chosen = state_->firstTab();
    for (int i = 0; i < keys.size(); ++i) {
        const QString &key = keys[i];
        const QString label = gyTabLabel(key);
        const int at = tabs_->addTab(label);
        tabs_->setTabData(at, key);
        if (!state_->isNative(key)) {
            auto *mark = new QLabel(lucideGlyph(lucide::kExternalLink));
            mark->setObjectName(QStringLiteral("case-tab-external"));
            mark->setFont(lucideFont(11));
            mark->setStyleSheet(QStringLiteral("color:#94A3B8;"));
            tabs_->setTabButton(at, QTabBar::RightSide, mark);
        }
        QWidget *page = tab(key);
        page->setObjectName(QStringLiteral("case-tab-%1").arg(key));
        pages_->addWidget(page);
        if (key == keep) chosen = i;
    }
    tabs_->setCurrentIndex(chosen);
    // The tab bar's signals are still blocked here, so the page does not follow by itself.
    pages_->setCurrentIndex(chosen);
    body_->setCurrentIndex(1);
}

// Leaving early loses nothing: the file lists stay in the state, and the next rebuild reads them
// when it fills the spec page.
void ZizizaCaseScreen::refreshFiles() {
    if (state_->loading() || state_->error() || !state_->caseData()) return;
    const QStringList keys = state_->tabKeys();
    for (int i = 0; i < keys.size() && i < pages_->count(); ++i) {
        if (keys[i] != u"spec") continue;
        QWidget *old = pages_->widget(i);
        QWidget *page = tab(keys[i]);
        page->setObjectName(QStringLiteral("case-tab-spec"));
        // Noted before the stack changes, because the insertion pushes the old page to i + 1 and
        // removing it makes the stack pick another current page. Setting the index again
        // afterwards keeps the user on the products.
        const bool shown = pages_->currentIndex() == i;
        pages_->insertWidget(i, page);
        pages_->removeWidget(old);
        retireWidget(old);
        if (shown) pages_->setCurrentIndex(i);
    }
}

// The web case is settled first, so the last line is reached by "money" in quote mode alone. A key
// newly accepted by isNative needs its own branch here, or it would show the quote amounts.
QWidget *ZizizaCaseScreen::tab(const QString &key) {
    if (!state_->isNative(key)) return CaseTabs::page({webHint(gyTabLabel(key), state_->tabUrl(key), true)});
    const CaseTabsInput in = tabsInput();
    if (key == u"board") return CaseTabs::board(in);
    if (key == u"basic") return CaseTabs::basic(in);
    if (key == u"spec") return CaseTabs::spec(in);
    return CaseTabs::quoteMoney(in);  // "money" in quote mode
}

CaseTabsInput ZizizaCaseScreen::tabsInput() const {
    CaseTabsInput in;
    // Dereferences the case, so it must be loaded; rebuild and refreshFiles both check that before
    // they ask for a page.
    in.caseData = asMap(*state_->caseData());
    in.ticket = state_->ticket();
    in.listRow = state_->listRow() ? asMap(*state_->listRow()) : Json::object();
    in.quoteRow = state_->quoteRow();
    in.labels = state_->labels();
    in.files = state_->productFiles();
    // Failures are turned into display text here, which leaves the page code with plain strings.
    for (auto it = state_->productFileErrors().begin(); it != state_->productFileErrors().end(); ++it)
        in.fileErrors.insert(it.key(), apiErrorText(it.value()));
    // A factory and not a finished widget, so pages that do not use the hint leave no parentless
    // card behind. The address is captured by value, and webHint is static, so the callback does
    // not depend on the screen.
    in.moneyHint = [url = state_->tabUrl(QStringLiteral("money"))] {
        return webHint(gyTabLabel(QStringLiteral("money")), url, false);
    };
    return in;
}

} // namespace zelto
