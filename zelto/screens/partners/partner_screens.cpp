#include "zelto/screens/partners/partner_screens.h"

#include "zelto/core/config.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/screens/partners/partners_card_view.h"
#include "zelto/screens/routes.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"
#include "platform/preferences.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelto {

namespace {

constexpr char32_t kBookSearchGlyph = 0xe151;    // Lucide "search"
constexpr char32_t kBookCardGlyph = 0xe617;      // Lucide "id-card"
constexpr char32_t kBookAddGlyph = 0xe1a2;       // Lucide "user-plus"
constexpr char32_t kBookStarGlyph = 0xe176;      // Lucide "star"
constexpr char32_t kBookLockGlyph = 0xe10b;      // Lucide "lock"
constexpr char32_t kBookDraftGlyph = 0xe31f;     // Lucide "file-pen"
constexpr char32_t kBookBuildingGlyph = 0xe1cc;  // Lucide "building"
constexpr char32_t kBookGridGlyph = 0xe0ff;      // Lucide "layout-grid"
constexpr char32_t kBookListGlyph = 0xe106;      // Lucide "list"
constexpr char32_t kBookShieldGlyph = 0xe15a;    // Lucide "shield-off"
constexpr char32_t kBookEmptyGlyph = 0xe09c;     // Lucide "contact"

QString sortLabel(PartnersSort sort) {
    switch (sort) {
    case PartnersSort::recommended: return s(QStringLiteral("quenda_sort_recommended"));
    case PartnersSort::newest: return s(QStringLiteral("quenda_sort_newest"));
    case PartnersSort::oldest: return s(QStringLiteral("quenda_sort_oldest"));
    case PartnersSort::name: return s(QStringLiteral("quenda_sort_name"));
    case PartnersSort::company: return s(QStringLiteral("quenda_sort_company"));
    case PartnersSort::favorite: return s(QStringLiteral("quenda_sort_favorite"));
    }
    return QString();
}

QString mapSearchRoot() {
    return platform::Preferences::I()
        .getString(QStringLiteral("partners_map_search_root"))
        .value_or(QStringLiteral("https://www.google.com"));
}

} // namespace

MyCardScreen::MyCardScreen(QWidget *parent)
    : PlaceholderScreen(QStringLiteral("my-card"), zelto::tr("Meu cartão", "マイ名刺", "My card"),
                        zelto::tr("Seu cartão de visita.", "あなたの名刺。", "Your business card."), true, parent) {}

QString partnerLinkAddress(const QString &kind, const QString &value) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return QString();
    if (kind == u"tel") {
        QString digits;
        for (const QChar c : v)
            if (c.isDigit() || c == u'+' || c == u'#' || c == u'*') digits += c;
        return QStringLiteral("tel:") + digits;
    }
    if (kind == u"mail") return QStringLiteral("mailto:") + v;
    if (kind == u"map")
        return mapSearchRoot() + QStringLiteral("/maps/search/?api=1&query=") +
               QString::fromLatin1(QUrl::toPercentEncoding(v));
    if (v.startsWith(u"http")) return v;
    if (kind == u"revave") return AppConfig::revave(v);
    return QStringLiteral("https://") + v;
}

void openPartnerLink(const QString &kind, const QString &value) {
    const QString address = partnerLinkAddress(kind, value);
    if (!address.isEmpty()) framework::detach(Nav::openExternal(address), QStringLiteral("partner link"));
}

PartnersScreen::PartnersScreen(const QString &company, QWidget *parent)
    : QWidget(parent), company_(company.trimmed()), viewMode_(PartnersBook::rememberedView()) {
    setObjectName(QStringLiteral("partners"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    setPalette(pal);
    book_ = new PartnersBook(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    searchToggle_ = new IconBtn(kBookSearchGlyph, [this] {
        searchOpen_ = !searchOpen_;
        refresh();
        if (searchOpen_) searchField_->setFocus();
    }, s(QStringLiteral("module_search")));
    searchToggle_->setObjectName(QStringLiteral("partners-search-toggle"));
    auto *myCard = new IconBtn(kBookCardGlyph, [] { Routes::openMyCard(); }, s(QStringLiteral("my_card_title")));
    myCard->setObjectName(QStringLiteral("partners-my-card"));
    addButton_ = new IconBtn(kBookAddGlyph, [this] {
        if (onAdd) onAdd();
    }, s(QStringLiteral("partners_add_title")));
    addButton_->setObjectName(QStringLiteral("partners-add"));
    bar_ = new QAppBar(s(QStringLiteral("partners_title")), {searchToggle_, myCard, addButton_}, this);
    bar_->setObjectName(QStringLiteral("partners-app-bar"));
    column->addWidget(bar_);

    searchBar_ = new QWidget(this);
    searchBar_->setObjectName(QStringLiteral("partners-search-bar"));
    auto *searchRow = new QHBoxLayout(searchBar_);
    searchRow->setContentsMargins(12, 8, 12, 4);
    searchField_ = new QLineEdit(searchBar_);
    searchField_->setObjectName(QStringLiteral("partners-search-field"));
    searchField_->setPlaceholderText(s(QStringLiteral("partners_search")));
    searchField_->setClearButtonEnabled(true);
    connect(searchField_, &QLineEdit::returnPressed, this, &PartnersScreen::submitSearch);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The field's own clear button empties it: that searches the empty text.
        if (text.isEmpty() && !book_->query().isEmpty()) submitSearch();
    });
    searchRow->addWidget(searchField_, 1);
    auto *go = new IconBtn(kBookSearchGlyph, [this] { submitSearch(); }, s(QStringLiteral("module_search")));
    go->setObjectName(QStringLiteral("partners-search-go"));
    searchRow->addWidget(go);
    column->addWidget(searchBar_);

    filterSlot_ = new QVBoxLayout;
    filterSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(filterSlot_);

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    column->addLayout(content_, 1);
    cards_ = new PartnersCardView(this);
    cards_->onOpen = [this](const PartnerRow &row) {
        if (onOpen) onOpen(row);
    };
    content_->addWidget(cards_, 1);
    connect(cards_, &PartnersCardView::scrolled, book_, &PartnersBook::onScroll);
    connect(book_, &PartnersBook::changed, this, &PartnersScreen::refresh);
    connect(book_, &PartnersBook::jumpTop, cards_, &PartnersCardView::scrollToTop);
    refresh();
}

PartnersScreen::~PartnersScreen() = default;

void PartnersScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    if (started_) return;
    started_ = true;
    book_->start();
}

void PartnersScreen::setViewMode(const QString &mode) {
    if (mode != u"cards" && mode != u"list") return;
    PartnersBook::rememberView(mode);
    viewMode_ = mode;
    refresh();
}

void PartnersScreen::submitSearch() {
    searchField_->clearFocus();
    book_->search(searchField_->text());
}

void PartnersScreen::refresh() {
    bar_->setSubtitle(book_->total() >= 1 ? QString::number(book_->total()) : QString());
    searchToggle_->setActive(searchOpen_ || !book_->query().isEmpty());
    addButton_->setVisible(book_->canEdit());
    searchBar_->setVisible(searchOpen_);
    rebuildFilterBar();
    rebuildContent();
}

void PartnersScreen::rebuildFilterBar() {
    if (filterBar_) retireWidget(filterBar_);
    filterBar_ = new QWidget(this);
    filterBar_->setObjectName(QStringLiteral("partners-filter-bar"));
    auto *row = new QHBoxLayout(filterBar_);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(0);

    const struct {
        const char *key;
        const char *label;
        std::optional<char32_t> icon;
    } chips[] = {
        {"all", "quenda_filter_all", std::nullopt},
        {"favorite", "quenda_filter_favorite", kBookStarGlyph},
        {"mine", "quenda_filter_mine", std::nullopt},
        {"private", "quenda_filter_private", kBookLockGlyph},
        {"draft", "quenda_filter_drafts", kBookDraftGlyph},
        {"customers", "quenda_customers", kBookBuildingGlyph},
    };
    const QString current = partnersFilterValue(book_->filter());
    QList<QWidget *> children;
    for (const auto &c : chips) {
        const QString key = QString::fromLatin1(c.key);
        GyChip::Inputs in;
        in.label = s(QString::fromLatin1(c.label));
        if (book_->counts().contains(key)) in.count = book_->counts().value(key);
        in.icon = c.icon;
        in.selected = key == current;
        in.onTap = [this, key] {
            for (const PartnersFilter f : kPartnersFilters)
                if (partnersFilterValue(f) == key) book_->selectFilter(f);
        };
        auto *chip = new GyChip(in);
        chip->setObjectName(QStringLiteral("partners-chip-") + key);
        children << chip;
    }
    children << new GyChipSep;

    const auto menuChip = [](const QString &label, bool selected, const char *name, const QString &tooltip,
                                 std::function<void(QMenu &)> fill) {
        auto holder = std::make_shared<QPointer<GyChip>>();
        GyChip::Inputs in;
        in.label = label;
        in.selected = selected;
        in.onTap = [holder, fill] {
            if (!*holder) return;
            QMenu menu(*holder);
            fill(menu);
            menu.exec((*holder)->mapToGlobal(QPoint(0, (*holder)->height())));
        };
        auto *chip = new GyChip(in);
        *holder = chip;
        chip->setObjectName(QString::fromLatin1(name));
        chip->setToolTip(tooltip);
        return chip;
    };
    if (!book_->categories().isEmpty()) {
        const QString all = s(QStringLiteral("quenda_all_categories"));
        const QString chosen = book_->category();
        children << menuChip(chosen.isEmpty() ? all : chosen, !chosen.isEmpty(), "partners-category", all,
                             [this, all, chosen](QMenu &menu) {
                                 QStringList choices{QString()};
                                 choices += book_->categories();
                                 for (const QString &c : choices) {
                                     QAction *a = menu.addAction(c.isEmpty() ? all : c);
                                     a->setCheckable(true);
                                     a->setChecked(c == chosen);
                                     connect(a, &QAction::triggered, book_, [this, c] { book_->selectCategory(c); });
                                 }
                             });
    }
    const PartnersSort sort = book_->sort();
    children << menuChip(sortLabel(sort), sort != PartnersSort::recommended, "partners-sort",
                         s(QStringLiteral("quenda_sort_recommended")), [this, sort](QMenu &menu) {
                             for (const PartnersSort option : kPartnersSorts) {
                                 QAction *a = menu.addAction(sortLabel(option));
                                 a->setCheckable(true);
                                 a->setChecked(option == sort);
                                 connect(a, &QAction::triggered, book_, [this, option] { book_->selectSort(option); });
                             }
                         });
    row->addWidget(new GyChipRow(children), 1);

    const auto segment = [this](char32_t icon, const char *mode, const QString &tooltip) {
        const QString m = QString::fromLatin1(mode);
        auto *b = new IconBtn(icon, [this, m] { setViewMode(m); }, tooltip, 32, 16, viewMode_ == m);
        b->setObjectName(QStringLiteral("partners-view-") + m);
        return b;
    };
    row->addWidget(segment(kBookGridGlyph, "cards", zelto::tr("Cartões", "カード", "Cards")));
    row->addWidget(segment(kBookListGlyph, "list", zelto::tr("Lista compacta", "コンパクト一覧", "Compact list")));
    filterSlot_->addWidget(filterBar_);
}

QWidget *PartnersScreen::footer() {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 12, 0, 88);  // room for the floating button
    row->addStretch(1);
    if (book_->loadingMore()) {
        auto *spin = new Spinner(20);
        spin->setObjectName(QStringLiteral("partners-more-spinner"));
        row->addWidget(spin);
    } else if (book_->hasMore()) {
        auto *more = new QPushButton(s(QStringLiteral("module_load_more")));
        more->setObjectName(QStringLiteral("partners-load-more"));
        more->setFlat(true);
        more->setCursor(Qt::PointingHandCursor);
        connect(more, &QPushButton::clicked, book_, &PartnersBook::loadMore);
        row->addWidget(more);
    } else {
        auto *count = new QLabel(
            s(QStringLiteral("module_total_count"), {QVariant(qint64(book_->items().size())), QVariant(book_->total())}));
        count->setObjectName(QStringLiteral("partners-count"));
        count->setFont(kitFont(12));
        row->addWidget(count);
    }
    row->addStretch(1);
    return box;
}

void PartnersScreen::rebuildContent() {
    for (QWidget **w : {&banner_, &status_, &spinner_}) {
        if (*w) retireWidget(*w);
        *w = nullptr;
    }
    const bool hasCards = !book_->items().isEmpty();
    if (book_->forbidden()) {
        status_ = new PartnersStatusBlock(kBookShieldGlyph, s(QStringLiteral("module_forbidden_title")),
                                          s(QStringLiteral("module_forbidden_body")));
    } else if (book_->loading() && !hasCards) {
        spinner_ = new QWidget;
        auto *center = new QHBoxLayout(spinner_);
        auto *spin = new Spinner(28);
        center->addWidget(spin, 0, Qt::AlignCenter);
        spinner_->setObjectName(QStringLiteral("partners-spinner"));
    } else if (hasCards) {
        if (book_->error())
            banner_ = new PartnersErrorBanner(*book_->error(), [this] { book_->clearError(); });
    } else {
        const bool failedLoad = book_->error().has_value();
        status_ = new PartnersStatusBlock(
            kBookEmptyGlyph, failedLoad ? s(QStringLiteral("module_error_title")) : s(QStringLiteral("partners_empty")),
            book_->error().value_or(QString()), s(QStringLiteral("common_retry")), [this] { book_->retry(); });
    }
    const bool showCards = hasCards && !book_->forbidden();
    cards_->setVisible(showCards);
    if (showCards) {
        cards_->setItems(book_->items(), viewMode_ == u"cards", !book_->categories().isEmpty());
        cards_->setFooter(footer());
    }
    if (banner_) content_->insertWidget(0, banner_);
    if (status_) content_->addWidget(status_, 1);
    if (spinner_) content_->addWidget(spinner_, 1);
}

} // namespace zelto
