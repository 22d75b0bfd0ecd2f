#include "zelto/screens/ziziza/case_screen.h"

#include "zelto/api/ziziza_api.h"
#include "zelto/core/api_error_text.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QStackedWidget>
#include <QTabBar>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kCaseRefreshGlyph = 0xe145;
constexpr char32_t kCaseGlobeGlyph = 0xe0e8;
constexpr char32_t kCaseMonitorGlyph = 0xe11d;
const QColor kCaseSlate(0x1E, 0x29, 0x3B);
const QColor kCaseDash(0xCB, 0xD5, 0xE1);

QString caseWebOpenText(const QString &label) {
    return zelto::tr("Abrir “%1” no web", "「%1」をWebで開く", "Open “%1” on the web").arg(label);
}

QString caseWebEditedText(const QString &label) {
    return zelto::tr("“%1” é editado no 業務管理 (web).", "「%1」は業務管理（Web）で編集します。", "“%1” is edited in 業務管理 (web).")
        .arg(label);
}

const Json &caseScreenField(const Json &map, const char *key) {
    static const Json none;
    if (!map.is_object()) return none;
    const auto it = map.find(key);
    return it == map.end() ? none : *it;
}

// The plain values of a map as key-value rows, in the map's order.
QList<QWidget *> caseValueRows(const Json &map) {
    QList<QWidget *> rows;
    if (!map.is_object()) return rows;
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().is_structured()) continue;
        const QString key = QString::fromStdString(it.key());
        rows << ZizizaCaseScreen::kv(gyFieldLabel(key), asStr(it.value()));
    }
    return rows;
}

QString caseFileSize(qint64 bytes) {
    if (bytes <= 0) return {};
    if (bytes < 1024) return QStringLiteral("%1 B").arg(bytes);
    if (bytes < 1024 * 1024) return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / (1024.0 * 1024.0), 'f', 1));
}

} // namespace

// --- page -----------------------------------------------------------------

ZizizaCasePage::ZizizaCasePage(const QList<QWidget *> &blocks, QWidget *parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("case-page-column"));
    column_ = new QVBoxLayout(content);
    column_->setContentsMargins(12, 12, 12, 12);
    column_->setSpacing(0);
    for (QWidget *b : blocks) column_->addWidget(b);
    column_->addStretch(1);
    setWidget(content);
}

int ZizizaCasePage::sideMargin(int width) { return width > kCentreAbove ? (width - kColumn) / 2 : 12; }

void ZizizaCasePage::resizeEvent(QResizeEvent *event) {
    const int side = sideMargin(event->size().width());
    column_->setContentsMargins(side, 12, side, 12);
    QScrollArea::resizeEvent(event);
}

// --- pieces ---------------------------------------------------------------

QWidget *ZizizaCaseScreen::block(const QString &title, const QList<QWidget *> &rows, QWidget *trailing) {
    auto *body = new QWidget;
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    auto *titleLabel = new QLabel(title);
    titleLabel->setObjectName(QStringLiteral("case-block-title"));
    titleLabel->setFont(kitFont(13, QFont::Bold));
    titleLabel->setStyleSheet(QStringLiteral("color:#0F172A;"));
    head->addWidget(titleLabel, 1);
    if (trailing) head->addWidget(trailing);
    col->addLayout(head);
    auto *divider = new QFrame;
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background:#E2E8F0;"));
    col->addWidget(divider);
    for (QWidget *r : rows) col->addWidget(r);
    auto *card = new QCard(body, QMargins(12, 12, 12, 12), QMargins(0, 0, 0, 12));
    card->setObjectName(QStringLiteral("case-block"));
    return card;
}

QWidget *ZizizaCaseScreen::kv(const QString &label, const QString &value, std::optional<QColor> color) {
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("case-kv"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 2, 0, 2);
    line->setSpacing(8);
    auto *l = new QLabel(label);
    l->setObjectName(QStringLiteral("case-kv-label"));
    l->setFixedWidth(132);
    l->setWordWrap(true);
    l->setFont(kitFont(12));
    l->setStyleSheet(QStringLiteral("color:#64748B;"));
    line->addWidget(l, 0, Qt::AlignTop);
    const bool empty = value.isEmpty();
    auto *v = new QLabel(empty ? QStringLiteral("—") : value);
    v->setObjectName(QStringLiteral("case-kv-value"));
    v->setWordWrap(true);
    v->setTextFormat(Qt::PlainText);
    v->setTextInteractionFlags(Qt::TextSelectableByMouse);
    v->setFont(kitFont(13, QFont::Medium));
    const QColor ink = empty ? kCaseDash : color.value_or(kCaseSlate);
    v->setStyleSheet(QStringLiteral("color:%1;").arg(ink.name()));
    line->addWidget(v, 1);
    return row;
}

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
    auto *text = new QLabel(big ? caseWebEditedText(label)
                                : zelto::tr("Para editar valores, custos e prazos, use o editor do caso no web.",
                                            "金額・原価・納期の編集は Web の案件編集で行います。",
                                            "To edit amounts, costs and due dates, use the case editor on the web."));
    text->setObjectName(QStringLiteral("case-web-hint-text"));
    text->setWordWrap(true);
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(big ? Qt::AlignCenter : Qt::AlignLeft);
    text->setFont(kitFont(13));
    text->setStyleSheet(QStringLiteral("color:#334155;"));
    col->addWidget(text);
    auto *open = new QPushButton(lucideIcon(lucide::kExternalLink, Qt::white, 16), caseWebOpenText(label));
    open->setObjectName(QStringLiteral("case-web-open"));
    open->setEnabled(!url.isEmpty());
    open->setCursor(Qt::PointingHandCursor);
    open->setStyleSheet(QStringLiteral("QPushButton{background:#0A58CA;color:white;border:none;border-radius:8px;"
                                       "padding:8px 14px;font-weight:600;}"
                                       "QPushButton:disabled{background:#CBD5E1;}"));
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
    setObjectName(QStringLiteral("ziziza-case"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#ziziza-case{background:#F8FAFC;}"));
    state_ = new ZizizaCaseState(caseId, std::move(listRow), std::move(quoteRow), std::move(labels), this);
    auto *refresh = new IconBtn(kCaseRefreshGlyph, [this] { framework::detach(state_->load()); },
                                zelto::tr("Atualizar", "更新", "Refresh"));
    refresh->setObjectName(QStringLiteral("case-refresh"));
    auto *web = new IconBtn(kCaseGlobeGlyph, [this] {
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

    body_ = new QStackedWidget;
    auto *spinnerBox = new QWidget;
    auto *spinLine = new QVBoxLayout(spinnerBox);
    auto *spinner = new Spinner(28);
    spinner->setObjectName(QStringLiteral("case-spinner"));
    spinLine->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(spinnerBox);
    pages_ = new QStackedWidget;
    body_->addWidget(pages_);
    connect(tabs_, &QTabBar::currentChanged, pages_, [this](int i) {
        if (i >= 0 && i < pages_->count()) pages_->setCurrentIndex(i);
    });

    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(appBar_);
    col->addWidget(body_, 1);
    connect(state_, &ZizizaCaseState::changed, this, &ZizizaCaseScreen::rebuild);
    rebuild();
    framework::detach(state_->load());
}

QString ZizizaCaseScreen::currentTab() const {
    const int i = tabs_->currentIndex();
    return i < 0 ? QString() : tabs_->tabData(i).toString();
}

void ZizizaCaseScreen::rebuild() {
    appBar_->setTitle(state_->title());
    const bool ready = !state_->loading() && !state_->error() && state_->caseData();
    appBar_->setSubtitle(ready ? (state_->quoteMode() ? zelto::tr("Orçamento (見積)", "見積", "Quote (見積)")
                                                      : zelto::tr("Caso (案件)", "案件", "Case (案件)"))
                               : QString());
    refresh_->setVisible(ready);
    webEditor_->setVisible(ready);
    tabs_->setVisible(ready);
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
    const QSignalBlocker blockTabs(tabs_);
    while (tabs_->count() > 0) tabs_->removeTab(0);
    while (pages_->count() > 0) {
        QWidget *page = pages_->widget(0);
        pages_->removeWidget(page);
        retireWidget(page);
    }
    const QStringList keys = state_->tabKeys();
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
    pages_->setCurrentIndex(chosen);
    body_->setCurrentIndex(1);
}

QWidget *ZizizaCaseScreen::tab(const QString &key) {
    if (state_->isNative(key)) return new ZizizaCasePage({nativeSection(key)});
    return new ZizizaCasePage({webHint(gyTabLabel(key), state_->tabUrl(key), true)});
}

// The native tabs' sections as key-value rows: the case for the board and
// the basic information, each product with its files, the quote's amounts.
QWidget *ZizizaCaseScreen::nativeSection(const QString &key) {
    const Json &data = *state_->caseData();
    const QString title = gyTabLabel(key);
    if (key == u"spec") {
        QList<QWidget *> rows;
        const QList<Json> products = gyList(caseScreenField(data, "products"));
        for (const Json &product : products) {
            const qint64 id = asInt(caseScreenField(product, "id"));
            QList<QWidget *> lines = caseValueRows(product);
            auto *files = new QWidget;
            files->setObjectName(QStringLiteral("case-files-%1").arg(id));
            auto *fileCol = new QVBoxLayout(files);
            fileCol->setContentsMargins(0, 4, 0, 0);
            if (const auto err = state_->productFileErrors().find(id); err != state_->productFileErrors().end()) {
                fileCol->addWidget(new InlineError(apiErrorText(*err)));
            } else if (const auto list = state_->productFiles().find(id); list != state_->productFiles().end()) {
                for (const AttachmentEntry &f : *list) fileCol->addWidget(kv(f.ext.toUpper(), f.name + QStringLiteral("  ") + caseFileSize(f.size)));
            }
            lines << files;
            QString name = asStr(caseScreenField(product, "name"));
            if (name.isEmpty()) name = QStringLiteral("#%1").arg(id);
            rows << block(name, lines);
        }
        if (rows.isEmpty()) rows << kv(title, QString());
        auto *holder = new QWidget;
        auto *col = new QVBoxLayout(holder);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        for (QWidget *r : rows) col->addWidget(r);
        return holder;
    }
    if (key == u"money") {
        const Json &quote = state_->quoteRow() ? *state_->quoteRow() : data;
        const Json &money = caseScreenField(quote, "money");
        auto *holder = new QWidget;
        auto *col = new QVBoxLayout(holder);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);
        col->addWidget(block(title, caseValueRows(money.is_object() ? money : quote)));
        col->addWidget(webHint(title, state_->tabUrl(key), false));
        return holder;
    }
    QList<QWidget *> rows = caseValueRows(data);
    if (key == u"board" && !state_->ticket().empty()) rows << caseValueRows(state_->ticket());
    return block(title, rows);
}

} // namespace zelto
