/*
 * Shows the partners' card book as one screen that switches between the cards, the list of
 * customer companies and a single company's page, with an app bar, search bar, filter chips and
 * scan button around them. PartnersBook holds the data and the modes: user input calls into it,
 * its changed signal runs refresh(), and refresh() updates the bars and chooses what the content
 * area shows. The customer list and the company page are kept between refreshes and made again
 * when their data differ from the copy last shown, while the filter bar and the status blocks are
 * made anew each time. The first showEvent starts the book. Taps on a company's facts go through
 * partnerLinkAddress, which turns a value into an address to open.
 */
#include "zelto/screens/partners/partner_screens.h"

#include "zelto/core/config.h"
#include "zelto/core/nav.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/partners/partner_create_screen.h"
#include "zelto/screens/partners/partner_detail_screen.h"
#include "zelto/screens/partners/partner_widgets.h"
#include "zelto/screens/partners/partners_book.h"
#include "zelto/screens/partners/partners_card_view.h"
#include "zelto/screens/routes.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/widgets/app_bar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/preferences.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QTextLayout>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>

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
constexpr char32_t kBookGalleryGlyph = 0xe0f6;   // Lucide "image"
constexpr char32_t kBookGpuGlyph = 0xe0a9;       // Lucide "cpu"
constexpr char32_t kBookLayersGlyph = 0xe529;    // Lucide "layers"
constexpr char32_t kBookScanGlyph = 0xe258;      // Lucide "scan-line"

QString sortLabel(PartnersSort sort) {
    switch (sort) {
    case PartnersSort::recommended: return s(QStringLiteral("quenda_sort_recommended"));
    case PartnersSort::newest: return s(QStringLiteral("quenda_sort_newest"));
    case PartnersSort::oldest: return s(QStringLiteral("quenda_sort_oldest"));
    case PartnersSort::name: return s(QStringLiteral("quenda_sort_name"));
    case PartnersSort::company: return s(QStringLiteral("quenda_sort_company"));
    case PartnersSort::favorite: return s(QStringLiteral("quenda_sort_favorite"));
    }
    // Reached only by a value that none of the cases above names.
    return QString();
}

const QColor kCustomerAmber{0xF5, 0x9E, 0x0B};
const QColor kCompanyBlue{0x0A, 0x58, 0xCA};

// The fact lines' icons, by label key.
char32_t factGlyph(const QString &labelKey) {
    // Built at the first call and shared by the later ones.
    static const QHash<QString, char32_t> glyphs{
        {QStringLiteral("quenda_company_representative"), 0xe19f},  // Lucide "user"
        {QStringLiteral("quenda_company_founded"), 0xe063},         // "calendar"
        {QStringLiteral("quenda_company_capital"), 0xe097},         // "coins"
        {QStringLiteral("quenda_company_employees"), 0xe1a4},       // "users"
        {QStringLiteral("partners_field_business"), 0xe062},        // "briefcase"
        {QStringLiteral("partners_field_area"), 0xe111},            // "map-pin"
        {QStringLiteral("partners_field_phone"), 0xe133},           // "phone"
        {QStringLiteral("partners_field_fax"), 0xe141},             // "printer"
        {QStringLiteral("partners_field_website"), 0xe0e8},         // "globe"
        {QStringLiteral("quenda_company_description"), 0xe0cc},     // "file-text"
    };
    // A key that is not in the table gets the icon of the description line, so a new fact still
    // shows a glyph.
    return glyphs.value(labelKey, 0xe0cc);
}

// The colour as "#aarrggbb", which style sheets read with its alpha: kCustomerAmber becomes
// "#fff59e0b", and the faint tint of a customer badge keeps its transparency.
QString css(const QColor &color) { return color.name(QColor::HexArgb); }

// The light grey behind the card book, its lists and pages.
void fillWithBookBackground(QWidget *widget) {
    // A child widget paints no background of its own by default; with this flag it fills itself
    // with the palette's window colour set below.
    widget->setAutoFillBackground(true);
    QPalette pal = widget->palette();
    pal.setColor(QPalette::Window, QColor(0xF8, 0xFA, 0xFC));
    widget->setPalette(pal);
}

// A label in the given type and colour (the app's style sheet sets label
// colours, so the colour goes into the label's own sheet). Its text shows
// as it stands, also where the server's data looks like markup.
QLabel *textLabel(const QString &text, int px, QFont::Weight weight, const QColor &color, const char *name,
                  QWidget *parent, bool elided = false) {
    QLabel *label = elided ? new ElidedLabel(text, parent) : new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(kitFont(px, weight));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(color)));
    return label;
}

QLabel *glyphLabel(char32_t glyph, int px, const QColor &color, const char *name, QWidget *parent) {
    auto *label = new QLabel(lucideGlyph(glyph), parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setFont(lucideFont(px));
    label->setStyleSheet(QStringLiteral("color:%1;background:transparent;").arg(css(color)));
    // The fixed policy holds the glyph at its own size, so spare width in a row goes to the text
    // beside it.
    label->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    return label;
}

// `text` broken into at most two lines of `width` pixels, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QStringList lines;
    // Where the second line starts in `text`; it stays -1 when the first line holds everything,
    // and the function then returns without eliding.
    int rest = -1;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        // The second line is laid out only to learn where it starts. If "Company" fills the first
        // line of "Company founding date", the second starts at 8 and the loop ends there.
        if (lines.size() == 1) {
            rest = line.textStart();
            break;
        }
        lines << text.mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    if (rest < 0) return lines.join(u'\n');
    // Everything from the second line on is treated as one line, so the ellipsis appears only when
    // that whole rest is wider than `width`. In the example above the rest is "founding date".
    lines << QFontMetrics(font).elidedText(text.mid(rest).trimmed(), Qt::ElideRight, width);
    return lines.join(u'\n');
}

// A band across the page: white, with thin lines above and below when asked.
class Band : public QWidget {
public:
    Band(bool borders, QWidget *parent = nullptr, QColor fill = Qt::white)
        : QWidget(parent), borders_(borders), fill_(fill) {}

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.fillRect(rect(), fill_);
        if (!borders_) return;
        p.fillRect(QRect(0, 0, width(), 1), palette::kBorder);
        p.fillRect(QRect(0, height() - 1, width(), 1), palette::kBorder);
    }

private:
    bool borders_;
    QColor fill_;
};

// The company's logo square: the logo fitted inside on white, over the
// initial in the company colour, which shows while there is no logo or it
// cannot be loaded.
class CompanyLogo : public QWidget {
public:
    static constexpr int kRadius = 12;
    CompanyLogo(const PartnerCompany &company, QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("partners-company-logo"));
        setFixedSize(PartnersScreen::CompanyView::kLogoSide, PartnersScreen::CompanyView::kLogoSide);
        color_ = quendaColor(company.color, company.name);
        initial_ = company.initial.trimmed().isEmpty() ? QStringLiteral("?") : company.initial.trimmed();
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        // The mask also clips the image child, whose white square would otherwise cover the
        // rounded corners.
        setMask(QRegion(path.toFillPolygon().toPolygon()));
        if (company.logoUrl.trimmed().isEmpty()) return;
        image_ = new NetImage(this);
        image_->setFit(ImageFit::Contain);
        image_->setBox(width(), height());
        image_->setCacheWidth(width());
        image_->setGeometry(rect());
        // A logo with transparent parts would let the initial painted underneath show through, so
        // the image gets an opaque white ground.
        image_->setStyleSheet(QStringLiteral("background:#FFFFFF;"));
        image_->setAutoFillBackground(true);
        // The API headers go with the address only when it is on one of the
        // app's own servers; a logo elsewhere loads without them.
        image_->setAuthAddress(company.logoUrl.trimmed());
        connect(image_, &NetImage::stateChanged, this, [this] {
            if (image_->state() == NetImage::State::Failed) image_->hide();
        });
        // The address is set last, when the fit, the box, the headers' address and the failure
        // handler are in place.
        image_->setUrl(company.logoUrl.trimmed());
    }
    // Null for a company without a logo address; the painted initial is then all there is.
    NetImage *image() const { return image_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.fillPath(path, color_);
        QFont font = kitFont(28, QFont::Bold);
        p.setFont(font);
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, initial_);
    }

private:
    QColor color_;
    QString initial_;
    NetImage *image_ = nullptr;
};

// The company's cards as tiles in the columns of CompanyGrid; the tiles are
// made at the first width, so their faces decode at the tile width.
class CompanyTiles : public QWidget {
public:
    CompanyTiles(QList<PartnerRow> cards, std::function<void(const PartnerRow &)> onOpen, QWidget *parent)
        : QWidget(parent), cards_(std::move(cards)), onOpen_(std::move(onOpen)) {
        setObjectName(QStringLiteral("partners-company-tiles"));
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Layouts ask for the height at a given width, since a wider page can hold more columns and so
    // needs fewer rows. The row count is the card count divided by the columns, rounded up: 5
    // cards in 2 columns give (5 + 2 - 1) / 2 = 3 rows.
    int heightForWidth(int width) const override {
        const int rows = (int(cards_.size()) + CompanyGrid::columns(width) - 1) / CompanyGrid::columns(width);
        // One gap above each row and one below the last, which matches where resizeEvent puts the
        // tiles; without cards the widget takes no height.
        return rows == 0 ? 0 : rows * (rowHeight(width) + CompanyGrid::kGap) + CompanyGrid::kGap;
    }
    // The height is worked out for at least 400 pixels, so a very small width before the first
    // layout does not decide it.
    QSize sizeHint() const override { return {400, heightForWidth(qMax(width(), 400))}; }

protected:
    void resizeEvent(QResizeEvent *) override {
        // The tiles are made once. Later resizes only move them, and the decoding width stays the
        // one taken from the first size.
        if (tiles_.isEmpty() && !cards_.isEmpty() && width() > 0) {
            const qreal cache = CompanyGrid::tileWidth(width());
            for (const PartnerRow &row : std::as_const(cards_)) {
                auto *tile = new PartnerGridCard(row, [this, row] {
                    if (onOpen_) onOpen_(row);
                }, cache, this);
                // A child added to a parent that is already visible stays hidden until it is
                // shown.
                tile->show();
                tiles_ << tile;
            }
        }
        const int n = CompanyGrid::columns(width());
        const qreal tile = CompanyGrid::tileWidth(width());
        const int gap = CompanyGrid::kGap;
        for (int i = 0; i < tiles_.size(); ++i) {
            // Tiles fill the rows from left to right: with 3 columns, tile 4 goes to row 1, column
            // 1.
            const int r = i / n, c = i % n;
            // The left edge is rounded and the width cut down, so fractional widths do not make
            // neighbours overlap. With a gap of 12 and a tile of 170.5, for instance, column 0
            // covers 12 to 182, and column 1 starts at round(12 + 182.5) = 195.
            tiles_[i]->setGeometry(int(std::round(gap + c * (tile + gap))), gap + r * (rowHeight(width()) + gap),
                                   int(std::floor(tile)), rowHeight(width()));
        }
    }

private:
    // Rounded up to whole pixels. heightForWidth and resizeEvent both take the row height from
    // here, so the height asked for and the height the tiles fill agree.
    static int rowHeight(int width) { return int(std::ceil(CompanyGrid::tileHeight(width))); }
    QList<PartnerRow> cards_;
    std::function<void(const PartnerRow &)> onOpen_;
    QList<QWidget *> tiles_;
};

// The start of the map search address: a stored preference when there is one, else the default.
// partnerLinkAddress appends the path and the query.
QString mapSearchRoot() {
    return platform::Preferences::I()
        .getString(QStringLiteral("partners_map_search_root"))
        .value_or(QStringLiteral("https://www.google.com"));
}

} // namespace

// Turns a field's value into an address to open; a blank value gives an empty one. The phone, mail
// and map kinds are settled first, because their values are not web addresses, and what remains is
// handled as a web address whatever its kind.
QString partnerLinkAddress(const QString &kind, const QString &value) {
    const QString v = value.trimmed();
    if (v.isEmpty()) return QString();
    if (kind == u"tel") {
        // Spaces, brackets and dashes are dropped, while "+", "#" and "*" stay because they can be
        // dialled: "0-12 (34) #5" becomes "tel:01234#5".
        QString digits;
        for (const QChar c : v)
            if (c.isDigit() || c == u'+' || c == u'#' || c == u'*') digits += c;
        return QStringLiteral("tel:") + digits;
    }
    if (kind == u"mail") return QStringLiteral("mailto:") + v;
    // Percent encoding keeps the value a single query parameter: "A & B" goes out as
    // "A%20%26%20B", where a bare "&" would end the query early.
    if (kind == u"map")
        return mapSearchRoot() + QStringLiteral("/maps/search/?api=1&query=") +
               QString::fromLatin1(QUrl::toPercentEncoding(v));
    // A value that already names its scheme is used as it stands. This test has to come before the
    // two returns below, which would otherwise put a second beginning in front of it.
    if (v.startsWith(u"http")) return v;
    if (kind == u"revave") return AppConfig::revave(v);
    return QStringLiteral("https://") + v;
}

// Does nothing for a blank value. Otherwise the opening runs detached, so the caller neither waits
// for it nor gets its result.
void openPartnerLink(const QString &kind, const QString &value) {
    const QString address = partnerLinkAddress(kind, value);
    if (!address.isEmpty()) framework::detach(Nav::openExternal(address), QStringLiteral("partner link"));
}

// ---- PartnerInfoLine

PartnerInfoLine::PartnerInfoLine(char32_t icon, const QString &label, const QString &value,
                                 std::function<void()> onTap, QWidget *parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    setObjectName(QStringLiteral("partner-info-line"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(16, 10, 16, 10);
    row->setSpacing(8);
    auto *left = new QWidget(this);
    // The same fixed width in each line puts the values of a block under one another in a straight
    // column.
    left->setFixedWidth(kLabelWidth);
    auto *leftRow = new QHBoxLayout(left);
    leftRow->setContentsMargins(0, 0, 0, 0);
    leftRow->setSpacing(6);
    leftRow->addWidget(glyphLabel(icon, 14, palette::kSlateLight, "partner-info-icon", left), 0, Qt::AlignTop);
    auto *name = textLabel(QString(), 12, QFont::Medium, palette::kSlateLight, "partner-info-label", left);
    // The room for the label's text is the column less the 14 pixel icon, the 6 pixel spacing and
    // 2 pixels to spare. The text may be cut at the second line, so the tooltip carries it in
    // full.
    name->setText(twoLines(label, name->font(), kLabelWidth - 14 - 6 - 2));
    name->setToolTip(label);
    leftRow->addWidget(name, 1, Qt::AlignTop);
    row->addWidget(left, 0, Qt::AlignTop);

    value_ = textLabel(value, 14, onTap_ ? QFont::DemiBold : QFont::Normal, onTap_ ? kCompanyBlue : palette::kInk,
                       "partner-info-value", this);
    value_->setWordWrap(true);
    value_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    value_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The value wraps, so its height depends on the width it gets; without this flag in the policy
    // a layout would not ask for that height.
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    value_->setSizePolicy(policy);
    value_->setMinimumWidth(40);
    row->addWidget(value_, 1);
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        value_->setCursor(Qt::PointingHandCursor);
        // A label with selectable text handles the mouse itself, so a click on the value does not
        // arrive in mouseReleaseEvent below. The filter sees it first.
        value_->installEventFilter(this);
    }
}

bool PartnerInfoLine::eventFilter(QObject *watched, QEvent *event) {
    // A click on the value opens it; a drag that selected text does not.
    if (watched == value_ && event->type() == QEvent::MouseButtonRelease && onTap_) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton && !value_->hasSelectedText() &&
            value_->rect().contains(mouse->position().toPoint())) {
            // The call runs on a copy, so the function object lives until it returns even if the
            // tap leads to this line, and onTap_ with it, being destroyed.
            const auto tap = onTap_;
            tap();
        }
    }
    // The base filter returns false, so the release still goes on to the label, which needs it to
    // finish a selection.
    return QWidget::eventFilter(watched, event);
}

// Handles the clicks that land beside the value, on the icon, the label or the margins. Letting go
// outside the line does not count, so a press can still be called off by dragging away.
void PartnerInfoLine::mouseReleaseEvent(QMouseEvent *event) {
    QWidget::mouseReleaseEvent(event);
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        const auto tap = onTap_;
        tap();
    }
}

// ---- CompanyView

PartnersScreen::CompanyView::CompanyView(const PartnerCompany &company,
                                         std::function<void(const PartnerRow &)> onOpen, QWidget *parent)
    : QScrollArea(parent) {
    setObjectName(QStringLiteral("partners-company"));
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The page is built without a parent; setWidget at the end hands it to the scroll area, which
    // owns it from then on.
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("partners-company-page"));
    fillWithBookBackground(page);
    auto *column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 24);
    column->setSpacing(0);

    auto *header = new Band(false, page);
    auto *headerRow = new QHBoxLayout(header);
    headerRow->setContentsMargins(16, 16, 16, 16);
    headerRow->setSpacing(14);
    auto *logo = new CompanyLogo(company, header);
    // Null when the company has no logo address.
    logo_ = logo->image();
    headerRow->addWidget(logo, 0, Qt::AlignTop);
    auto *names = new QVBoxLayout;
    names->setSpacing(3);
    const QString shortName = company.shortName.trimmed();
    // The short name gets its own line only when it adds something: a blank one, or one equal to
    // the full name apart from outer blanks, is left out.
    if (!shortName.isEmpty() && shortName != company.name.trimmed())
        names->addWidget(textLabel(shortName, 12, QFont::Bold, kCompanyBlue, "partners-company-short", header, true));
    auto *name = textLabel(company.name, 20, QFont::Black, palette::kInk, "partners-company-name", header);
    name->setWordWrap(true);
    names->addWidget(name);
    names->addWidget(textLabel(s(QStringLiteral("quenda_company_people"), {QVariant(company.cardCount)}), 13,
                               QFont::Normal, palette::kSlateLight, "partners-company-people", header, true));
    const QString category = company.field(QStringLiteral("category"));
    if (!category.isEmpty()) {
        auto *pill = new Pill(category, palette::kSlate, palette::kTint, false, {}, header);
        pill->setObjectName(QStringLiteral("partners-company-category"));
        names->addSpacing(2);
        names->addWidget(pill, 0, Qt::AlignLeft);
    }
    headerRow->addLayout(names, 1);
    column->addWidget(header);

    // Without facts the whole block is left out together with the space above it, so no empty band
    // with two border lines appears.
    const QList<CompanyFact> facts = companyFacts(company);
    if (!facts.isEmpty()) {
        column->addSpacing(12);
        auto *block = new Band(true, page);
        block->setObjectName(QStringLiteral("partners-company-facts"));
        auto *lines = new QVBoxLayout(block);
        // One pixel at the top and the bottom keeps the lines clear of the borders the band paints
        // there.
        lines->setContentsMargins(0, 1, 0, 1);
        lines->setSpacing(0);
        for (int i = 0; i < facts.size(); ++i) {
            const CompanyFact &fact = facts[i];
            if (i > 0) {
                // A thin divider between two lines.
                auto *divider = new Band(false, block, palette::kBorder);
                divider->setFixedHeight(1);
                lines->addWidget(divider);
            }
            // Stays empty for a fact without a link kind, and PartnerInfoLine then shows plain ink
            // text with no hand cursor. The lambda holds copies of the kind and value, because
            // `facts` is gone when a tap comes.
            std::function<void()> tap;
            if (!fact.linkKind.isEmpty()) tap = [kind = fact.linkKind, value = fact.value] { openPartnerLink(kind, value); };
            auto *line = new PartnerInfoLine(factGlyph(fact.labelKey), s(fact.labelKey), fact.value, tap, block);
            line->setObjectName(QStringLiteral("partners-fact-") + fact.labelKey);
            lines->addWidget(line);
        }
        column->addWidget(block);
    }

    auto *heading = textLabel(s(QStringLiteral("quenda_company_cards"), {QVariant(company.cardCount)}), 15,
                              QFont::Bold, palette::kInk, "partners-company-cards-heading", page, true);
    heading->setContentsMargins(16, 18, 16, 0);
    column->addWidget(heading);
    column->addWidget(new CompanyTiles(company.cards, std::move(onOpen), page));
    // Takes up the spare height of a tall window, so the header, facts and tiles stay together at
    // the top.
    column->addStretch(1);
    setWidget(page);
}

// Builds the parts that last as long as the screen, which are the app bar, the search bar, the
// card view and the scan button, and connects them with the book. The filter bar and the other
// contents come and go in their slots. `company` is only stored here, trimmed, until the first
// showEvent passes it to the book.
PartnersScreen::PartnersScreen(const QString &company, QWidget *parent)
    : QWidget(parent), company_(company.trimmed()), viewMode_(PartnersBook::rememberedView()) {
    setObjectName(QStringLiteral("partners"));
    fillWithBookBackground(this);
    book_ = new PartnersBook(this);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Closing the search bar does not touch the query; refreshBar keeps the button marked as long
    // as a query is set, so a filtered book can be told from a full one.
    searchToggle_ = new IconBtn(kBookSearchGlyph, [this] {
        searchOpen_ = !searchOpen_;
        refresh();
        // The focus comes after refresh(), which has just made the bar visible; a hidden field
        // could not take it at once.
        if (searchOpen_) searchField_->setFocus();
    });
    searchToggle_->setObjectName(QStringLiteral("partners-search-toggle"));
    myCard_ = new IconBtn(kBookCardGlyph, [this] {
        framework::detach(Nav::push(this, new MyCardScreen, QStringLiteral("my_card")), QStringLiteral("my card"));
    });
    myCard_->setObjectName(QStringLiteral("partners-my-card"));
    addButton_ = new IconBtn(kBookAddGlyph, [this] {
        // The hook is looked up at the click, since it is set only further down in this
        // constructor.
        if (onAdd) onAdd();
    });
    addButton_->setObjectName(QStringLiteral("partners-add"));
    bar_ = new QAppBar(QString(), {searchToggle_, myCard_, addButton_}, this);
    bar_->setObjectName(QStringLiteral("partners-app-bar"));
    column->addWidget(bar_);

    searchBar_ = new QWidget(this);
    searchBar_->setObjectName(QStringLiteral("partners-search-bar"));
    auto *searchRow = new QHBoxLayout(searchBar_);
    searchRow->setContentsMargins(12, 8, 12, 4);
    searchField_ = new QLineEdit(searchBar_);
    searchField_->setObjectName(QStringLiteral("partners-search-field"));
    searchField_->setClearButtonEnabled(true);
    connect(searchField_, &QLineEdit::returnPressed, this, &PartnersScreen::submitSearch);
    connect(searchField_, &QLineEdit::textChanged, this, [this](const QString &text) {
        // The field's own clear button empties it: that searches the empty text.
        if (text.isEmpty() && !book_->query().isEmpty()) submitSearch();
    });
    searchRow->addWidget(searchField_, 1);
    searchGo_ = new IconBtn(kBookSearchGlyph, [this] { submitSearch(); });
    searchGo_->setObjectName(QStringLiteral("partners-search-go"));
    searchRow->addWidget(searchGo_);
    column->addWidget(searchBar_);

    // A layout of its own holds the filter bar's place between the search bar and the content, so
    // rebuildFilterBar can add a new bar without knowing its index in the column.
    filterSlot_ = new QVBoxLayout;
    filterSlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(filterSlot_);

    content_ = new QVBoxLayout;
    content_->setContentsMargins(0, 0, 0, 0);
    content_->setSpacing(0);
    column->addLayout(content_, 1);
    // The card view is made once and afterwards only hidden or shown, unlike the customer list and
    // company page, which are replaced when their data change.
    cards_ = new PartnersCardView(this);
    cards_->onOpen = [this](const PartnerRow &row) {
        if (onOpen) onOpen(row);
    };
    content_->addWidget(cards_, 1);
    connect(cards_, &PartnersCardView::scrolled, book_, &PartnersBook::onScroll);
    connect(book_, &PartnersBook::changed, this, &PartnersScreen::refresh);
    connect(book_, &PartnersBook::jumpTop, cards_, &PartnersCardView::scrollToTop);
    connect(book_, &PartnersBook::leaveRequested, this, &PartnersScreen::leave);
    connect(book_, &PartnersBook::draftScanned, this, [this](qint64 id) {
        framework::detach(Nav::push(this, new PartnerDetailScreen(id), QStringLiteral("partner/%1").arg(id)),
                          QStringLiteral("partner draft"));
    });
    scanButton_ = new QPushButton(this);
    scanButton_->setObjectName(QStringLiteral("partners-scan"));
    scanButton_->setCursor(Qt::PointingHandCursor);
    scanButton_->setStyleSheet(QStringLiteral("QPushButton{background:#0A58CA;color:white;border:none;border-radius:16px;"
                                              "padding:12px 18px 12px 16px;font-weight:600;}"
                                              "QPushButton:disabled{background:#5B8FD9;color:white;}"));
    connect(scanButton_, &QPushButton::clicked, this, [this] { framework::detach(scan(), QStringLiteral("partners scan")); });
    // A child of the button, so it moves and hides with it and its position is counted from the
    // button's corner.
    scanSpinner_ = new Spinner(16, QColor(Qt::white), scanButton_);
    scanSpinner_->setObjectName(QStringLiteral("partners-scan-spinner"));
    scanSpinner_->hide();
    // A tapped card opens its detail, the add button the create form, both on top.
    onOpen = [this](const PartnerRow &row) {
        framework::detach(Nav::push(this, new PartnerDetailScreen(row.id), QStringLiteral("partner/%1").arg(row.id)),
                          QStringLiteral("partner detail"));
    };
    onAdd = [this] {
        framework::detach(Nav::push(this, new PartnerCreateScreen, QStringLiteral("partner_create")),
                          QStringLiteral("partner create"));
    };
    AppLang::code().listen(this, [this](const QString &) { retranslate(); });
    // This first call sets the texts and, through refresh(), builds the filter bar and the first
    // content.
    retranslate();
}

PartnersScreen::~PartnersScreen() = default;

void PartnersScreen::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again, for instance after having
    // been hidden; the flag lets only the first one start the book.
    if (started_) return;
    started_ = true;
    book_->start(company_);
}

// The back key closes a company page that was reached inside the book. When the screen was opened
// for that company there is no list to go back to, so the key goes on to the base class and from
// there to the parents.
void PartnersScreen::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Back && book_->companyMode() && !book_->openedForCompany()) {
        closeCompany();
        return;
    }
    QWidget::keyPressEvent(event);
}

// The mouse's back button follows the same rule as the back key above.
void PartnersScreen::mousePressEvent(QMouseEvent *event) {
    if (event->button() == Qt::BackButton && book_->companyMode() && !book_->openedForCompany()) {
        closeCompany();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PartnersScreen::closeCompany() {
    if (!book_->openedForCompany()) {
        // Clearing the field emits textChanged with an empty text, and with a query set that would
        // run a search of its own just before the book closes the page. The blocker lasts to the
        // end of this block.
        const QSignalBlocker quiet(searchField_);
        searchField_->clear();
    }
    book_->closeCompany();
}

// Picks a photo and hands it to the book to be read. Both the scan button and the gallery chip
// come here, so a scan already running is checked for first.
QCoro::Task<void> PartnersScreen::scan() {
    if (book_->scanning()) co_return;
    // The screen can be destroyed while the picker is open. The guard tells whether `this` may
    // still be used after the wait.
    QPointer<PartnersScreen> self(this);
    const std::optional<CardPhoto> photo = co_await pickCardPhoto(ImageSource::gallery, this);
    if (!photo) co_return;
    // Without the screen there is no book to take the photo, so it is removed here. This branch
    // must not touch a member.
    if (!self) {
        deleteQuietly(*photo);
        co_return;
    }
    co_await book_->scan(*photo);
}

// Shows the button to those who may edit, except on a company page. While a scan runs the button
// is disabled and its icon makes way for the spinner. It is placed again at the end, because its
// width follows the text just set.
void PartnersScreen::refreshScanButton() {
    const bool shown = book_->canEdit() && !book_->companyMode();
    scanButton_->setVisible(shown);
    if (!shown) return;
    const bool scanning = book_->scanning();
    scanButton_->setEnabled(!scanning);
    scanButton_->setText(s(QString::fromLatin1(scanning ? "partners_scanning" : "partners_scan_card")));
    scanButton_->setIcon(scanning ? QIcon() : lucideIcon(kBookScanGlyph, Qt::white, 18));
    scanSpinner_->setVisible(scanning);
    placeScanButton();
}

void PartnersScreen::placeScanButton() {
    // Never smaller than 140 by 48 pixels, and 20 pixels from the right and bottom edges: on a
    // screen of 400 by 700 the smallest button sits at 240, 632.
    const QSize size = scanButton_->sizeHint().expandedTo(QSize(140, 48));
    scanButton_->setGeometry(width() - size.width() - 20, height() - size.height() - 20, size.width(), size.height());
    // Near the button's left edge, where the icon would be, and centred in height: 16 pixels down
    // for a spinner 16 pixels high in a button of 48.
    scanSpinner_->move(14, (size.height() - scanSpinner_->height()) / 2);
    // The button belongs to no layout and lies over the content, so it is brought to the front of
    // its siblings whenever it is placed.
    scanButton_->raise();
}

void PartnersScreen::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    placeScanButton();
}

// Pops only while this screen is the current page; a request that comes while another page lies on
// top would otherwise close that page instead.
void PartnersScreen::leave() {
    // A refused pop leaves the screen open.
    if (auto *nav = framework::Navigator::of(this); nav && nav->currentPage() == this) nav->pop();
}

void PartnersScreen::retranslate() {
    searchToggle_->setToolTip(s(QStringLiteral("module_search")));
    myCard_->setToolTip(s(QStringLiteral("my_card_title")));
    addButton_->setToolTip(s(QStringLiteral("partners_add_title")));
    searchGo_->setToolTip(s(QStringLiteral("module_search")));
    searchField_->setPlaceholderText(s(QStringLiteral("partners_search")));
    // Every view made with texts is made again.
    cards_->rebuild();
    // With the remembered copies gone, the comparisons in showCustomersList and showCompany find a
    // difference, so both views are built again in the new language the next time they are shown.
    shownCustomers_.reset();
    shownCompany_.reset();
    refresh();
}

// Ignores a mode other than "cards" and "list", so such a value is neither stored nor shown. An
// accepted one is remembered, and the constructor of a later screen reads it back.
void PartnersScreen::setViewMode(const QString &mode) {
    if (mode != u"cards" && mode != u"list") return;
    PartnersBook::rememberView(mode);
    viewMode_ = mode;
    refresh();
}

// Searches the text as typed, without trimming it here. The return key, the search button and
// emptying the field all lead to this method.
void PartnersScreen::submitSearch() {
    searchField_->clearFocus();
    book_->search(searchField_->text());
}

// Brings the screen in line with the book. It runs on each changed signal and after the screen's
// own switches: the search bar, the view mode and the language. searchOpen_ survives a company
// page, so an open search bar comes back when the page closes.
void PartnersScreen::refresh() {
    refreshBar();
    refreshScanButton();
    searchBar_->setVisible(searchOpen_ && !book_->companyMode());
    rebuildFilterBar();
    rebuildContent();
}

void PartnersScreen::refreshBar() {
    const bool companyPage = book_->companyMode();
    const auto &company = book_->companyData();
    qint64 count = book_->total();
    if (companyPage) {
        // Until the company's data have arrived, and also when they carry no short name, the title
        // is the name the page was opened by.
        bar_->setTitle(company && !company->shortName.trimmed().isEmpty() ? companyTitle(*company) : book_->company());
        count = company ? company->cardCount : 0;
    } else {
        bar_->setTitle(s(QStringLiteral("partners_title")));
        // The customers mode counts the companies listed, not their cards.
        if (book_->showingCustomers()) count = book_->customers().size();
    }
    // A count of 0 leaves the subtitle empty, so no bare "0" shows while nothing is loaded.
    bar_->setSubtitle(count >= 1 ? QString::number(count) : QString());
    searchToggle_->setVisible(!companyPage);
    searchToggle_->setActive(searchOpen_ || !book_->query().isEmpty());
    myCard_->setVisible(!companyPage);
    addButton_->setVisible(!companyPage && book_->canEdit());

    // On a company page reached from the customers the bar's back closes the
    // page; opened for the company, the bar's own back leaves the screen.
    const bool ownBack = companyPage && !book_->openedForCompany();
    // The button is made when such a page opens and dropped when it closes; refreshes in between
    // keep the existing one.
    if (ownBack && !companyBack_) {
        companyBack_ = new QToolButton;
        companyBack_->setObjectName(QStringLiteral("partners-company-back"));
        companyBack_->setIcon(lucideIcon(lucide::kArrowLeft, palette::kSlate, 20));
        companyBack_->setIconSize(QSize(20, 20));
        companyBack_->setFixedSize(40, 40);
        companyBack_->setAutoRaise(true);
        // The button goes with the page it closes: close after its click has ended.
        connect(companyBack_, &QToolButton::clicked, this, [this] { closeCompany(); }, Qt::QueuedConnection);
        bar_->setLeadingView(companyBack_);
    } else if (!ownBack && companyBack_) {
        companyBack_ = nullptr;
        bar_->setLeadingView(nullptr);
    }
}

void PartnersScreen::rebuildFilterBar() {
    // A tap on a chip can lead back here through the book's changed signal, while that chip is
    // still handling its click. The old bar is therefore handed to retireWidget and not simply
    // deleted.
    if (filterBar_) retireWidget(filterBar_);
    filterBar_ = nullptr;
    if (book_->companyMode()) return;
    filterBar_ = new QWidget(this);
    filterBar_->setObjectName(QStringLiteral("partners-filter-bar"));
    auto *row = new QHBoxLayout(filterBar_);
    row->setContentsMargins(0, 0, 12, 0);
    row->setSpacing(0);

    // Each key looks up the chip's count, is compared with the current choice and ends up in the
    // object name. "customers" differs from the others in being a mode of the book, so its tap and
    // its selection are handled apart from the filters.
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
    const bool customers = book_->showingCustomers();
    const QString current = customers ? QStringLiteral("customers") : partnersFilterValue(book_->filter());
    QList<QWidget *> children;
    for (const auto &c : chips) {
        const QString key = QString::fromLatin1(c.key);
        GyChip::Inputs in;
        in.label = s(QString::fromLatin1(c.label));
        // A key the book has no count for leaves the chip without a number, which keeps "not
        // known" apart from 0.
        if (book_->counts().contains(key)) in.count = book_->counts().value(key);
        in.icon = c.icon;
        in.selected = key == current;
        // The key is captured by value, because the tap comes long after this loop and its table
        // are gone.
        in.onTap = [this, key] {
            if (key == u"customers") {
                book_->showCustomers();
                return;
            }
            // Finds the filter whose text value equals the key; a key that matches none does
            // nothing.
            for (const PartnersFilter f : kPartnersFilters)
                if (partnersFilterValue(f) == key) book_->selectFilter(f);
        };
        auto *chip = new GyChip(in);
        chip->setObjectName(QStringLiteral("partners-chip-") + key);
        children << chip;
    }
    children << new GyChipSep;

    const auto menuChip = [this](const QString &label, bool selected, const char *name, const QString &tooltip,
                                 std::function<void(QMenu &)> fill) {
        // The tap needs the chip, to place the menu under it, but the chip is built from inputs
        // that already contain the tap. The shared holder breaks this circle: it is filled once
        // the chip exists, and its QPointer turns null when the chip is destroyed.
        auto holder = std::make_shared<QPointer<GyChip>>();
        GyChip::Inputs in;
        in.label = label;
        in.selected = selected;
        in.onTap = [this, holder, fill] {
            if (!*holder) return;
            // The chip's lower left corner on the screen, taken now because the chip may be gone
            // by the time the menu opens.
            const QPoint at = (*holder)->mapToGlobal(QPoint(0, (*holder)->height()));
            // The menu is the screen's, not the chip's: a reply while it is
            // open rebuilds the bar, chips and all.
            afterClick(this, [this, at, fill] {
                const QPointer<QMenu> menu = new QMenu(this);
                fill(*menu);
                menu->exec(at);
                // exec() runs an event loop of its own, in which the screen can be destroyed and
                // its child menu with it. The guarded pointer then reads null and nothing is
                // deleted twice.
                if (menu) menu->deleteLater();
            });
        };
        auto *chip = new GyChip(in);
        *holder = chip;
        chip->setObjectName(QString::fromLatin1(name));
        chip->setToolTip(tooltip);
        return chip;
    };
    if (!book_->categories().isEmpty() && !customers) {
        const QString all = s(QStringLiteral("quenda_all_categories"));
        const QString chosen = book_->category();
        // The chip carries the chosen category, or the "all" text when none is chosen; the tooltip
        // holds the "all" text in both cases.
        children << menuChip(chosen.isEmpty() ? all : chosen, !chosen.isEmpty(), "partners-category", all,
                             [this, all, chosen](QMenu &menu) {
                                 // The empty first entry stands for no category: it is listed with
                                 // the "all" text, and choosing it passes the empty text to the
                                 // book.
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
    // The chip is named after the current order and counts as selected only when that is not the
    // recommended one, so a changed order stands out.
    if (!customers)
        children << menuChip(sortLabel(sort), sort != PartnersSort::recommended, "partners-sort",
                             s(QStringLiteral("quenda_sort_recommended")), [this, sort](QMenu &menu) {
                                 for (const PartnersSort option : kPartnersSorts) {
                                     QAction *a = menu.addAction(sortLabel(option));
                                     a->setCheckable(true);
                                     a->setChecked(option == sort);
                                     connect(a, &QAction::triggered, book_, [this, option] { book_->selectSort(option); });
                                 }
                             });
    if (!customers && book_->canEdit()) {
        // The scan's chips: pick a photo, and the reading engine.
        const bool scanning = book_->scanning();
        GyChip::Inputs gallery;
        gallery.label = s(QStringLiteral("partners_from_gallery"));
        gallery.icon = kBookGalleryGlyph;
        // While a scan runs both chips get no tap and are disabled. The changed signal at its end
        // builds the bar again, with the taps back in place.
        if (!scanning)
            gallery.onTap = [this] {
                afterClick(this, [this] { framework::detach(scan(), QStringLiteral("partners scan")); });
            };
        auto *galleryChip = new GyChip(gallery);
        galleryChip->setObjectName(QStringLiteral("partners-scan-gallery"));
        galleryChip->setToolTip(gallery.label);
        galleryChip->setEnabled(!scanning);
        children << galleryChip;
        const bool tivra = book_->engine() == OcrEngine::tivraGpu;
        GyChip::Inputs engine;
        // Label and icon name the engine in use, not the one a tap switches to.
        engine.label = s(QString::fromLatin1(tivra ? "partners_engine_tivra" : "partners_engine_cascade"));
        engine.icon = tivra ? kBookGpuGlyph : kBookLayersGlyph;
        engine.selected = tivra;
        if (!scanning) engine.onTap = [this] { book_->toggleEngine(); };
        auto *engineChip = new GyChip(engine);
        engineChip->setObjectName(QStringLiteral("partners-scan-engine"));
        engineChip->setEnabled(!scanning);
        children << engineChip;
    }
    row->addWidget(new GyChipRow(children), 1);

    // The customer list has a single layout, so the two view switches are left out there.
    if (!customers) {
        const auto segment = [this](char32_t icon, const char *mode, const QString &tooltip) {
            const QString m = QString::fromLatin1(mode);
            auto *b = new IconBtn(icon, [this, m] { setViewMode(m); }, tooltip, 32, 16, viewMode_ == m);
            b->setObjectName(QStringLiteral("partners-view-") + m);
            return b;
        };
        // The namespace is needed: inside a widget's method a plain tr would find QObject::tr,
        // which does not take these three texts.
        row->addWidget(segment(kBookGridGlyph, "cards", zelto::tr("Cartões", "カード", "Cards")));
        row->addWidget(segment(kBookListGlyph, "list", zelto::tr("Lista compacta", "コンパクト一覧", "Compact list")));
    }
    filterSlot_->addWidget(filterBar_);
}

// Makes what stands below the last card: a spinner while a further page loads, a button while
// there is more to fetch, else the number of cards loaded and the total. rebuildContent makes a
// new one at each refresh that shows the cards, so it always matches the book's state.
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

QWidget *PartnersScreen::customerRow(const PartnerCustomer &customer) {
    // The seed is the company's name, the same one CompanyLogo uses, so a company without a colour
    // of its own has matching colours in the list and on its page.
    const QColor color = quendaColor(QString(), customer.company);
    QColor tint = color;
    // The same hue at 12 % serves as the ground, with the glyph in the full colour on top.
    tint.setAlphaF(0.12);
    auto *badge = new QLabel(lucideGlyph(kBookBuildingGlyph));
    badge->setObjectName(QStringLiteral("partners-customer-badge"));
    badge->setFont(lucideFont(18));
    badge->setAlignment(Qt::AlignCenter);
    badge->setFixedSize(40, 40);
    badge->setStyleSheet(QStringLiteral("background:%1;color:%2;border-radius:10px;").arg(css(tint), css(color)));

    auto *trailing = new QWidget;
    auto *trail = new QHBoxLayout(trailing);
    trail->setContentsMargins(0, 0, 0, 0);
    trail->setSpacing(4);
    // Without favourites the star and its number are both left out, and only the card count
    // remains.
    if (customer.favoriteCount > 0) {
        trail->addWidget(glyphLabel(kBookStarGlyph, 13, kCustomerAmber, "partners-customer-star", trailing));
        trail->addWidget(textLabel(QString::number(customer.favoriteCount), 12, QFont::DemiBold, palette::kSlateLight,
                                   "partners-customer-favorites", trailing));
        trail->addSpacing(6);
    }
    auto *count = new Pill(QString::number(customer.cardCount), palette::kSlate, palette::kTint, false, {}, trailing);
    count->setObjectName(QStringLiteral("partners-customer-count"));
    trail->addWidget(count);

    SlimRow::Fields fields;
    fields.leading = badge;
    fields.name = customer.company;
    const QString subtitle = customerSubtitle(customer);
    if (!subtitle.isEmpty()) {
        auto *line = textLabel(subtitle, 12, QFont::Normal, palette::kSlateLight, "partners-customer-subtitle", nullptr, true);
        // An ignored width hint keeps a long subtitle from widening the row; the label takes what
        // is left and elides its text.
        line->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        fields.subtitle = line;
    }
    fields.trailing = trailing;
    // The tap keeps its own copy of the name, because `customer` refers to a list entry that may
    // be replaced before the tap comes.
    const QString company = customer.company;
    fields.onTap = [this, company] { framework::detach(book_->openCompany(company), QStringLiteral("partners company")); };
    auto *row = new SlimRow(fields);
    row->setObjectName(QStringLiteral("partners-customer-row"));
    auto *card = new QCard(row, QMargins(2, 2, 2, 2));
    card->setObjectName(QStringLiteral("partners-customer-card"));
    return card;
}

// Hides the list rather than removing it, so that going to a company's page and back keeps the
// scroll position. The list is built again only when the book's customers differ from the copy
// taken at the last build, or after retranslate has dropped that copy.
void PartnersScreen::showCustomersList(bool show) {
    if (!show) {
        if (customers_) customers_->hide();
        return;
    }
    if (!customers_ || shownCustomers_ != book_->customers()) {
        if (customers_) retireWidget(customers_);
        customers_ = new QScrollArea(this);
        customers_->setObjectName(QStringLiteral("partners-customers"));
        customers_->setFrameShape(QFrame::NoFrame);
        customers_->setWidgetResizable(true);
        customers_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        auto *list = new QWidget;
        fillWithBookBackground(list);
        auto *rows = new QVBoxLayout(list);
        rows->setContentsMargins(12, 8, 12, 24);
        rows->setSpacing(6);
        for (const PartnerCustomer &customer : book_->customers()) rows->addWidget(customerRow(customer));
        rows->addStretch(1);
        customers_->setWidget(list);
        shownCustomers_ = book_->customers();
        content_->addWidget(customers_, 1);
    }
    customers_->show();
}

// Works like showCustomersList, with one condition more: showing needs the company's data to be
// there, as they are dereferenced below. rebuildContent asks for it only in that case.
void PartnersScreen::showCompany(bool show) {
    if (!show) {
        if (companyView_) companyView_->hide();
        return;
    }
    if (!companyView_ || shownCompany_ != book_->companyData()) {
        if (companyView_) retireWidget(companyView_);
        companyView_ = new CompanyView(*book_->companyData(), [this](const PartnerRow &row) {
            // The hook is read at the tap and not copied into the view, so a later change of
            // onOpen also holds for a page already built.
            if (onOpen) onOpen(row);
        }, this);
        shownCompany_ = book_->companyData();
        content_->addWidget(companyView_, 1);
    }
    companyView_->show();
}

void PartnersScreen::rebuildContent() {
    // These three depend on the moment, so they are made anew at each refresh; at most one of them
    // exists after this method.
    for (QWidget **w : {&banner_, &status_, &spinner_}) {
        if (*w) retireWidget(*w);
        *w = nullptr;
    }
    const bool companyPage = book_->companyMode();
    const bool customers = !companyPage && book_->showingCustomers();
    const bool book = !companyPage && !customers;
    // What the mode shows has nothing yet: while it loads a spinner stands for it.
    const bool empty = companyPage ? !book_->companyData() : customers ? book_->customers().isEmpty()
                                                                       : book_->items().isEmpty();
    enum class Shown { forbidden, spinner, company, customers, cards, status } shown;
    // The order decides: a refusal hides everything else, and a spinner appears only when there is
    // nothing to show. Loading again with 30 cards on the screen therefore keeps the cards, while
    // the first load of an empty book shows the spinner. The status block is what is left when
    // nothing is loading and nothing is there.
    if (book_->forbidden()) shown = Shown::forbidden;
    else if (book_->loading() && empty) shown = Shown::spinner;
    else if (companyPage && !empty) shown = Shown::company;
    else if (customers && !empty) shown = Shown::customers;
    else if (book && !empty) shown = Shown::cards;
    else shown = Shown::status;

    switch (shown) {
    case Shown::forbidden:
        status_ = new PartnersStatusBlock(kBookShieldGlyph, s(QStringLiteral("module_forbidden_title")),
                                          s(QStringLiteral("module_forbidden_body")));
        break;
    case Shown::spinner: {
        spinner_ = new QWidget;
        auto *center = new QHBoxLayout(spinner_);
        center->addWidget(new Spinner(28), 0, Qt::AlignCenter);
        spinner_->setObjectName(QStringLiteral("partners-spinner"));
        break;
    }
    case Shown::customers:
    case Shown::cards:
        // As there is something to show, an error goes above it as a banner that can be dismissed,
        // and the loaded rows stay usable.
        if (book_->error()) banner_ = new PartnersErrorBanner(*book_->error(), [this] { book_->clearError(); });
        break;
    case Shown::company: break;
    case Shown::status: {
        // Two cases share this block: a failed load shows the error title with its message, and an
        // empty book shows the empty text with no message. Both offer to try again.
        const bool failedLoad = book_->error().has_value();
        status_ = new PartnersStatusBlock(
            kBookEmptyGlyph, failedLoad ? s(QStringLiteral("module_error_title")) : s(QStringLiteral("partners_empty")),
            book_->error().value_or(QString()), s(QStringLiteral("common_retry")), [this] { book_->retry(); });
        break;
    }
    }
    // One view is shown and the others hidden; hidden widgets take no room in the layout, so the
    // visible one gets the whole area.
    cards_->setVisible(shown == Shown::cards);
    if (shown == Shown::cards) {
        cards_->setItems(book_->items(), viewMode_ == u"cards", !book_->categories().isEmpty());
        cards_->setFooter(footer());
    }
    showCustomersList(shown == Shown::customers);
    showCompany(shown == Shown::company);
    // The banner goes in at the front, above the cards or the customer list. The status block and
    // the spinner can go at the end, since the views before them are hidden then.
    if (banner_) content_->insertWidget(0, banner_);
    if (status_) content_->addWidget(status_, 1);
    if (spinner_) content_->addWidget(spinner_, 1);
}

} // namespace zelto
