/*
 * Builds the sheet that shows one announcement from a JSON item, together with the text, label and
 * layout helpers it rests on. The constructor picks a language and sets up the scroll area, and
 * rebuild() then fills it from item_, labels_, langs_ and lang_; setItem() and setLang() change
 * that state and call rebuild() again. The sheet's height is separate state: extent_ is a share of
 * the space around the sheet, changed by dragging the handle or head row or by the wheel, and
 * turned into pixels by applyExtent(). That needs the sheet to sit in its page or window, so it is
 * applied again on show and when the page is resized.
 */
#include "zelto/screens/announcements/announcement_sheet.h"

#include "zelto/core/nav.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/attachment_viewer.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/chip_flow.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"

#include "framework/task.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

constexpr char32_t kSheetUser = 0xe19f;
constexpr char32_t kSheetUsers = 0xe1a4;
constexpr char32_t kSheetPaperclip = 0xe12d;
const QColor kSheetGrey(0x64, 0x74, 0x8B);

// The map must be a JSON object, since value() throws on other types; annMaps() drops such entries
// from lists before their fields are read.
QString annField(const Json &map, const char *key) { return asStr(map.value(key, Json())); }

QLabel *annLine(const QString &text, int px, QFont::Weight weight, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(kitFont(px, weight));
    label->setWordWrap(true);
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    return label;
}

// The strip at the top of the sheet with its small centred bar; dragging it resizes the sheet.
class AnnSheetHandle : public QWidget {
public:
    // The handle only paints itself. Its drags are handled by the sheet, which installs its event
    // filter on it in rebuild().
    explicit AnnSheetHandle(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("ann-sheet-handle"));
        setFixedHeight(16);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xCB, 0xD5, 0xE1));
        p.drawRoundedRect(QRectF((width() - 40) / 2.0, 4, 40, 4), 2, 2);
    }
};

// A picture that opens the viewer when tapped.
class AnnTapImage : public NetImage {
public:
    std::function<void()> onTap;

protected:
    // Acts on the release of the left button; without an onTap the picture does nothing.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (onTap && event->button() == Qt::LeftButton) onTap();
    }
};

} // namespace

// Reduces HTML to plain text with line breaks: "<p>a</p><p>b<br>c</p>" becomes "a", "b" and "c" on
// three lines. Break tags must be replaced before the remaining tags are removed, or the lines
// would run together. Entities are decoded after the tags are gone, so that "&lt;b&gt;" survives
// as the visible text "<b>" instead of being stripped as a tag.
QString annPlain(const QString &html) {
    QString s = html;
    static const QRegularExpression br(QStringLiteral("<br\\s*/?>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression p(QStringLiteral("</p>"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]+>"));
    static const QRegularExpression breaks(QStringLiteral("\\n{3,}"));
    s.replace(br, QStringLiteral("\n"));
    s.replace(p, QStringLiteral("\n"));
    s.replace(tag, QString());
    s.replace(QLatin1String("&nbsp;"), QLatin1String(" "));
    s.replace(QLatin1String("&amp;"), QLatin1String("&"));
    s.replace(QLatin1String("&lt;"), QLatin1String("<"));
    s.replace(QLatin1String("&gt;"), QLatin1String(">"));
    s.replace(QLatin1String("&quot;"), QLatin1String("\""));
    // Three or more line breaks in a row shrink to two, which leaves at most one blank line
    // between paragraphs.
    s.replace(breaks, QStringLiteral("\n\n"));
    // The end is matched with \z because $ would also match just before a final line break.
    static const QRegularExpression ends(QStringLiteral("^[ \\n]+|[ \\n]+\\z"));
    s.replace(ends, QString());
    return s;
}

// Puts the plain text on a single line. With Unicode properties \s also matches wide spaces such
// as the ideographic one, so those collapse to a normal space too.
QString annExcerpt(const QString &html) {
    static const QRegularExpression space(QStringLiteral("\\s+"), QRegularExpression::UseUnicodePropertiesOption);
    QString s = annPlain(html);
    s.replace(space, QStringLiteral(" "));
    return s.trimmed();
}

// The limits belong to the wider layout: 699 gives one column, 700 two, 1099 still two and 1100
// three.
int annGridColumns(int width) { return width < 700 ? 1 : width < 1100 ? 2 : 3; }

// Hides an empty status and one that looks like an untranslated key, meaning lower-case words
// joined by underscores: "in_review" is hidden, while "active" and "In review" are shown.
bool annStatusShown(const QString &status) {
    static const QRegularExpression key(QStringLiteral("^[a-z]+(_[a-z]+)+\\z"));
    return !status.isEmpty() && !key.match(status).hasMatch();
}

// The label is a template whose placeholders are replaced by plain search, so a translation may
// put them in either order: "%1$d of %2$d" with 3 and 12 gives "3 of 12". Without a template the
// result is "3/12".
QString annSeenSummary(qint64 readers, qint64 audience, const Json &labels) {
    QString summary = asStr(asMap(labels).value("seen_by_summary", Json()));
    if (summary.isEmpty()) return QStringLiteral("%1/%2").arg(readers).arg(audience);
    summary.replace(QLatin1String("%1$d"), QString::number(readers));
    summary.replace(QLatin1String("%2$d"), QString::number(audience));
    return summary;
}

// A label from the data wins only if it is a non-empty string; a missing key, another type or an
// empty string falls back to the built-in translations.
QString annLabel(const Json &labels, const char *key, const char *pt, const char *ja, const char *en) {
    // Bound once, because the iterators from find() and end() may only be compared when they come
    // from the same object.
    const Json &map = asMap(labels);
    const auto it = map.find(key);
    if (it != map.end() && it->is_string() && !it->get<std::string>().empty()) return QString::fromStdString(it->get<std::string>());
    return zelto::tr(pt, ja, en);
}

QColor annScopeColor(bool individual) { return QColor::fromRgba(individual ? 0xFF6366F1 : 0xFF0EA5E9); }

// Keeps the objects of an array in their order. A value that isn't an array gives an empty list,
// so callers can loop over the result without testing it first.
QList<Json> annMaps(const Json &value) {
    QList<Json> out;
    if (value.is_array())
        for (const Json &v : value)
            if (v.is_object()) out << v;
    return out;
}

// ---- seen by

AnnSeenBy::AnnSeenBy(const Json &viewers, qint64 readers, qint64 audience, const Json &labels, int maxAvatars,
                     QWidget *parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("ann-seen-by"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    row->addWidget(annLine(annLabel(labels, "readers", "Visto por", "閲覧者", "Seen by") + u':', 12, QFont::Normal, kSheetGrey, this));
    row->addSpacing(4);
    const QList<Json> people = annMaps(viewers);
    // A maxAvatars of 0 shows no avatars and leaves just the caption and the summary, which is how
    // the sheet uses this row.
    for (int i = 0; i < std::min<int>(maxAvatars, people.size()); ++i) {
        Avatar::Fields f;
        f.url = annField(people[i], "photo");
        f.name = annField(people[i], "name");
        f.size = AvatarSize::xs;
        row->addWidget(new Avatar(f, this));
    }
    row->addSpacing(4);
    auto *summary = new ElidedLabel(annSeenSummary(readers, audience, labels), this);
    summary->setObjectName(QStringLiteral("ann-seen-summary"));
    summary->setFont(kitFont(12, QFont::DemiBold));
    // The stretch gives the summary the rest of the row.
    row->addWidget(summary, 1);
}

// ---- scope tag

AnnouncementDetailSheet::ScopeTag::ScopeTag(bool individual, const QString &label, QWidget *parent)
    : QWidget(parent), color_(annScopeColor(individual)), label_(label) {
    setObjectName(QStringLiteral("ann-scope-tag"));
    // paintEvent() reads this property back to choose between the one-person and the group icon.
    setProperty("individual", individual);
    // The size is set once from the label, which the initialiser list has already stored; label_
    // must be set before this point.
    setFixedSize(sizeHint());
}

QSize AnnouncementDetailSheet::ScopeTag::sizeHint() const {
    // Text width plus an 11 px icon, a 4 px gap and 10 px of padding on either side, so a 60 px
    // label gives 95. The font must be the one paintEvent() uses for the label, or the text would
    // no longer fit.
    return {QFontMetrics(kitFont(10, QFont::DemiBold, 0.5)).horizontalAdvance(label_) + 11 + 4 + 20, 22};
}

void AnnouncementDetailSheet::ScopeTag::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = color_;
    fill.setAlphaF(0.10);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A radius of half the height rounds the ends fully into a pill.
    p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    p.setPen(color_);
    p.setFont(lucideFont(11));
    p.drawText(QRect(10, 0, 11, height()), Qt::AlignCenter, lucideGlyph(property("individual").toBool() ? kSheetUser : kSheetUsers));
    p.setFont(kitFont(10, QFont::DemiBold, 0.5));
    // The text starts at 25: 10 of padding, 11 of icon and 4 of gap, matching sizeHint().
    p.drawText(QRect(25, 0, width() - 25, height()), Qt::AlignVCenter | Qt::AlignLeft, label_);
}

// ---- the sheet

AnnouncementDetailSheet::AnnouncementDetailSheet(Json item, Json labels, QWidget *parent)
    : QWidget(parent), item_(asMap(item)), labels_(asMap(labels)) {
    setObjectName(QStringLiteral("ann-sheet"));
    langs_ = annMaps(item_.value("translations", Json()));
    const QString content = annField(item_, "content_language");
    // The announcement's content language is taken only if a translation exists for it; otherwise
    // the first translation is used. With no translations lang_ stays empty, and the item's own
    // title and blocks are shown.
    for (const Json &t : langs_)
        if (annField(t, "lang") == content) lang_ = content;
    if (lang_.isEmpty() && !langs_.isEmpty()) lang_ = annField(langs_.first(), "lang");
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    // Wheel events reach a scroll area through its viewport, so the filter has to sit there to
    // resize the sheet before the content scrolls.
    scroll_->viewport()->installEventFilter(this);
    auto *body = new QWidget;
    content_ = new QVBoxLayout(body);
    content_->setContentsMargins(4, 0, 4, 12);
    content_->setSpacing(10);
    // Handing body to the scroll area also gives it ownership, which is why body is created
    // without a parent.
    scroll_->setWidget(body);
    outer->addWidget(scroll_);
    rebuild();
}

void AnnouncementDetailSheet::setExtent(double extent) {
    // extent_ stays within its limits because every change in this code goes through this clamp.
    extent_ = std::clamp(extent, kMinExtent, kMaxExtent);
    applyExtent();
}

// The card is recognised by an object name ending in "-card"; under another parent there is no
// card and therefore no page, and the sheet measures itself against its window.
QWidget *AnnouncementDetailSheet::card() const {
    QWidget *parent = parentWidget();
    return parent && parent->objectName().endsWith(QLatin1String("-card")) ? parent : nullptr;
}

QWidget *AnnouncementDetailSheet::page() const {
    QWidget *c = card();
    return c ? c->parentWidget() : nullptr;
}

// The height the extent is a share of: the page without its layout margins, so 800 px with margins
// of 24 above and below gives 752. Without a page it is the window's height, and 0 if the sheet is
// itself the window, which callers take as nothing to measure against.
int AnnouncementDetailSheet::availableHeight() const {
    if (QWidget *p = page()) {
        const QMargins m = p->layout() ? p->layout()->contentsMargins() : QMargins();
        return p->height() - m.top() - m.bottom();
    }
    const QWidget *top = window();
    return top && top != this ? top->height() : 0;
}

void AnnouncementDetailSheet::applyExtent() {
    const int available = availableHeight();
    // With nothing to measure against the sheet keeps its present height.
    if (available <= 0) return;
    // The card around the sheet adds its margins and frame to the sheet's own height.
    int chrome = 0;
    if (QWidget *c = card()) {
        if (c->layout()) chrome += c->layout()->contentsMargins().top() + c->layout()->contentsMargins().bottom();
        if (auto *frame = qobject_cast<QFrame *>(c)) chrome += 2 * frame->frameWidth();
    }
    // The extent describes the card as a whole, so its surroundings are subtracted: at 0.5 of 800
    // px, with card margins of 16 + 16 and a 1 px frame, the sheet gets 400 - 34 = 366. The lower
    // bound of 0 covers a card with more chrome than height.
    setFixedHeight(std::max(0, int(std::lround(extent_ * available)) - chrome));
}

void AnnouncementDetailSheet::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    QWidget *p = page();
    // The page is looked up on show because the sheet may have been given its parent after
    // construction. If the page changed, the filter moves along with it, so that only the present
    // page's resizing counts.
    if (p && p != watchedPage_) {
        if (watchedPage_) watchedPage_->removeEventFilter(this);
        watchedPage_ = p;
        p->installEventFilter(this);
    }
    applyExtent();
}

// Serves three sources: the page, for its size; the scroll viewport, for the wheel; and the handle
// and head row, for drags. Returning true consumes the event, while false or the base class lets
// it go on to the widget.
bool AnnouncementDetailSheet::eventFilter(QObject *watched, QEvent *event) {
    if (watched == watchedPage_) {
        if (event->type() == QEvent::Resize) applyExtent();
        return QWidget::eventFilter(watched, event);
    }
    if (watched == scroll_->viewport()) {
        // The content follows the sheet: scrolling down first raises the sheet
        // to its most, scrolling up from the top first lowers it to its least.
        const int available = availableHeight();
        if (!draggable_ || event->type() != QEvent::Wheel || available <= 0) return QWidget::eventFilter(watched, event);
        const auto *wheel = static_cast<QWheelEvent *>(event);
        // Touchpads may report exact pixels, which are used when present; otherwise a wheel notch,
        // 120 units, counts as kWheelPixels. Positive means scrolling up.
        const double up = !wheel->pixelDelta().isNull() ? wheel->pixelDelta().y() : wheel->angleDelta().y() / 120.0 * kWheelPixels;
        const bool atTop = scroll_->verticalScrollBar()->value() <= scroll_->verticalScrollBar()->minimum();
        // The event is consumed while the sheet can still change, so the content stays put until
        // the limit is reached and scrolls from then on. A movement of -40 with 800 px available
        // raises the extent by 0.05.
        if ((up < 0 && extent_ < kMaxExtent) || (up > 0 && atTop && extent_ > kMinExtent)) {
            setExtent(extent_ - up / available);
            return true;
        }
        return QWidget::eventFilter(watched, event);
    }
    const QEvent::Type type = event->type();
    if (!draggable_ || (type != QEvent::MouseButtonPress && type != QEvent::MouseMove && type != QEvent::MouseButtonRelease))
        return QWidget::eventFilter(watched, event);
    const auto *mouse = static_cast<QMouseEvent *>(event);
    const double y = mouse->globalPosition().y();
    switch (type) {
    case QEvent::MouseButtonPress:
        if (mouse->button() != Qt::LeftButton) return false;
        // The position is kept in global coordinates, because the handle itself moves as the sheet
        // is resized and local ones would shift under the pointer.
        dragFromY_ = y;
        dragFromExtent_ = extent_;
        return true;
    case QEvent::MouseMove:
        // Moves without a press on the handle or head row are left alone. The new extent is worked
        // out from the values at the press, not from the last move: started at y 500 with extent
        // 0.5 and now at 420, with 800 px available, it is 0.5 + 80 / 800 = 0.6.
        if (!dragFromY_ || availableHeight() <= 0) return false;
        // Up makes the sheet taller; it stays where the drag leaves it, within its least and most.
        setExtent(dragFromExtent_ + (*dragFromY_ - y) / availableHeight());
        return true;
    default:
        // A release ends a drag only if one was started; otherwise it goes on to the widget.
        if (!dragFromY_) return false;
        dragFromY_.reset();
        return true;
    }
}

void AnnouncementDetailSheet::setItem(Json item) {
    item_ = asMap(item);
    rebuild();
}

// A language without a translation is accepted: shownTitle() and shownBlocks() then fall back to
// the item's own fields.
void AnnouncementDetailSheet::setLang(const QString &lang) {
    lang_ = lang;
    rebuild();
}

QString AnnouncementDetailSheet::lb(const char *key, const char *pt, const char *ja, const char *en) const {
    return annLabel(labels_, key, pt, ja, en);
}

QString AnnouncementDetailSheet::shownTitle() const {
    for (const Json &t : langs_)
        if (annField(t, "lang") == lang_) {
            // A translation with an empty title still supplies the blocks, but the title comes
            // from the item.
            if (!annField(t, "title").isEmpty()) return annField(t, "title");
            break;
        }
    return annField(item_, "title");
}

// Takes the blocks of the translation in lang_, or the item's own if there is none. An item
// without blocks yields a single text block made from its body, so rebuild() has just one form to
// draw.
QList<Json> AnnouncementDetailSheet::shownBlocks() const {
    for (const Json &t : langs_)
        if (annField(t, "lang") == lang_) return annMaps(t.value("blocks", Json()));
    const QList<Json> own = annMaps(item_.value("blocks", Json()));
    const Json blocks = item_.value("blocks", Json());
    if (blocks.is_array() && !blocks.empty()) return own;
    return {Json{{"type", "text"}, {"text", annPlain(annField(item_, "body")).toStdString()}}};
}

void AnnouncementDetailSheet::openViewer(const QString &url, const QString &name) {
    // The viewer is pushed as a detached task, so this returns without waiting for it to close.
    framework::detach(Nav::push(this, new AttachmentViewerScreen(url, name, QString(), {}, QString()), QStringLiteral("attachment")));
}

void AnnouncementDetailSheet::rebuild() {
    // The handle and the head row stay (a drag may be under way); the rest is built anew.
    QWidget *body = content_->parentWidget();
    // Done on the first call only. The handle takes index 0 of the content layout and the head row
    // index 1, and the clearing below relies on that order.
    if (!head_) {
        auto *handle = new AnnSheetHandle(body);
        handle->installEventFilter(this);
        content_->addWidget(handle);
        head_ = new QWidget(body);
        head_->setObjectName(QStringLiteral("ann-sheet-head"));
        head_->installEventFilter(this);
        auto *headRow = new QHBoxLayout(head_);
        headRow->setContentsMargins(0, 0, 0, 0);
        headRow->addStretch(1);
        auto *close = new IconBtn(lucide::kX, [this] { closeDialog(this); }, lb("close", "Fechar", "閉じる", "Close"), 32, 18, false, {}, head_);
        close->setObjectName(QStringLiteral("ann-sheet-close"));
        headRow->addWidget(close);
        content_->addWidget(head_);
    }
    // Everything from index 2 on is removed. takeAt() hands over the layout item, which must be
    // deleted here; spacers have no widget. The widgets go to retireWidget() rather than being
    // deleted at once, since the click on a language chip leads here while that chip is still
    // handling it.
    while (content_->count() > 2) {
        QLayoutItem *it = content_->takeAt(2);
        if (QWidget *w = it->widget()) retireWidget(w);
        delete it;
    }
    auto *headRow = static_cast<QHBoxLayout *>(head_->layout());
    // On the first call index 0 holds the stretch, which has no widget, so nothing is removed;
    // later it holds the previous scope tag.
    if (QLayoutItem *old = headRow->itemAt(0); old && old->widget()) {
        headRow->takeAt(0);
        retireWidget(old->widget());
        delete old;
    }
    // Inserted ahead of the stretch, the tag sits at the left and the close button stays at the
    // right.
    headRow->insertWidget(0, new ScopeTag(asBool(item_.value("individual", Json())), annField(item_, "scope_label"), head_));

    // With fewer than two languages there is nothing to choose, so the row is left out.
    if (langs_.size() >= 2) {
        auto *chips = new QWidget(body);
        auto *row = new QHBoxLayout(chips);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        for (const Json &t : langs_) {
            const QString lang = annField(t, "lang");
            auto *chip = new QPushButton(annField(t, "label"), chips);
            chip->setObjectName(QStringLiteral("ann-lang-") + lang);
            chip->setCheckable(true);
            chip->setChecked(lang == lang_);
            chip->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #CBD5E1;border-radius:8px;padding:4px 10px;background:white;color:#334155;}"
                                               "QPushButton:checked{background:#EFF6FF;border-color:#0D6EFD;color:#0A58CA;}"));
            // A click also toggles the chip itself, but setLang() rebuilds the row from lang_, so
            // the current language's chip ends up checked even when it was the one clicked.
            connect(chip, &QPushButton::clicked, this, [this, lang] { setLang(lang); });
            row->addWidget(chip);
        }
        row->addStretch(1);
        content_->addWidget(chips);
    }
    const QString title = shownTitle();
    auto *titleLabel = annLine(title, 18, QFont::Bold, palette::kInk, body);
    titleLabel->setObjectName(QStringLiteral("ann-sheet-title"));
    content_->addWidget(titleLabel);
    QStringList author;
    // Empty parts are skipped, so the separator appears only between two present values.
    for (const char *key : {"creator", "created_at"})
        if (!annField(item_, key).isEmpty()) author << annField(item_, key);
    auto *authorLabel = annLine(author.join(QStringLiteral(" · ")), 12, QFont::Normal, kSheetGrey, body);
    authorLabel->setObjectName(QStringLiteral("ann-sheet-author"));
    content_->addWidget(authorLabel);

    for (const Json &block : shownBlocks()) {
        // Blocks of a type other than "image" are drawn as text, including those without a type.
        if (annField(block, "type") == QLatin1String("image")) {
            auto *image = new AnnTapImage;
            image->setParent(body);
            image->setObjectName(QStringLiteral("ann-block-image"));
            image->setFit(ImageFit::Contain);
            image->setBox(std::nullopt, 220);
            const QString url = annField(block, "url");
            // The address and title are captured by value, because both are local to this call and
            // the tap comes later.
            image->onTap = [this, url, title] { openViewer(url, title); };
            image->setUrl(url);
            content_->addSpacing(8);
            content_->addWidget(image);
            content_->addSpacing(8);
        } else {
            auto *text = annLine(annField(block, "text"), 14, QFont::Normal, palette::kInk, body);
            text->setObjectName(QStringLiteral("ann-block-text"));
            text->setTextInteractionFlags(Qt::TextSelectableByMouse);
            content_->addWidget(text);
        }
    }
    const QString attachment = annField(item_, "attachment_url");
    if (!attachment.isEmpty()) {
        QString name = annField(item_, "attachment_name");
        // The name serves as the button's text and as the viewer's title, so a missing one is
        // replaced by a general label.
        if (name.isEmpty()) name = lb("attachment", "Anexo", "添付", "Attachment");
        content_->addWidget(annLine(lb("attachment", "Anexos", "添付ファイル", "Attachments").toUpper(), 11, QFont::Bold, kSheetGrey, body));
        if (asBool(item_.value("attachment_is_image", Json()))) {
            auto *image = new AnnTapImage;
            image->setParent(body);
            image->setObjectName(QStringLiteral("ann-attachment"));
            image->setFit(ImageFit::Contain);
            image->setBox(std::nullopt, 220);
            image->onTap = [this, attachment, name] { openViewer(attachment, name); };
            image->setUrl(attachment);
            content_->addWidget(image);
        } else {
            auto *button = new QPushButton(lucideIcon(kSheetPaperclip, palette::kPrimary, 16), name, body);
            button->setObjectName(QStringLiteral("ann-attachment"));
            button->setStyleSheet(QStringLiteral("QPushButton{border:1px solid #CBD5E1;border-radius:8px;padding:6px 12px;text-align:left;background:white;color:#0F172A;}"));
            connect(button, &QPushButton::clicked, this, [this, attachment, name] { openViewer(attachment, name); });
            content_->addWidget(button, 0, Qt::AlignLeft);
        }
    }
    // Capturing by reference is fine here because the helper is used only within this call. Grey
    // lines are also one pixel smaller, 12 against 13.
    auto fact = [&](const char *name, const QString &prefix, const QString &value, bool grey) {
        auto *l = annLine(prefix + QStringLiteral(": ") + value, grey ? 12 : 13, QFont::Normal, grey ? kSheetGrey : palette::kInk, body);
        l->setObjectName(QLatin1String(name));
        content_->addWidget(l);
    };
    if (!annField(item_, "expires_at").isEmpty())
        fact("ann-sheet-expires", lb("expires", "Válido até", "掲載期限", "Until"), annField(item_, "expires_at"), true);
    if (!annField(item_, "responsible").isEmpty())
        fact("ann-sheet-responsible", lb("responsible", "Responsável", "担当者", "Responsible"), annField(item_, "responsible"), false);
    const Json secondary = item_.value("secondary", Json());
    // The line appears only for a non-empty array, so the prefix never stands without names.
    if (secondary.is_array() && !secondary.empty()) {
        QStringList names;
        for (const Json &s : secondary) names << asStr(s);
        fact("ann-sheet-secondary", lb("secondary", "Secundários", "サブ担当者", "Secondary"), names.join(QStringLiteral(", ")), false);
    }
    auto *rule = new QFrame(body);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:#E2E8F0;"));
    content_->addWidget(rule);
    // The row shows counts only, since the people are listed with their names right below.
    content_->addWidget(new AnnSeenBy(item_.value("viewers", Json()), asInt(item_.value("readers", Json())),
                                      asInt(item_.value("audience", Json())), labels_, 0, body));
    auto *viewers = new QWidget(body);
    viewers->setObjectName(QStringLiteral("ann-viewers"));
    auto *flow = new ChipFlowLayout(viewers, 8);
    // The chips come from the viewers list and the summary from the separate reader count, so the
    // two can differ.
    for (const Json &v : annMaps(item_.value("viewers", Json()))) {
        auto *person = new QWidget(viewers);
        auto *row = new QHBoxLayout(person);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(6);
        Avatar::Fields f;
        f.url = annField(v, "photo");
        f.name = annField(v, "name");
        f.size = AvatarSize::sm;
        row->addWidget(new Avatar(f, person));
        row->addWidget(annLine(annField(v, "name"), 12, QFont::Normal, palette::kInk, person));
        flow->addWidget(person);
    }
    content_->addWidget(viewers);
    const QString web = annField(item_, "web_url");
    if (!web.isEmpty()) {
        auto *button = new QPushButton(lucideIcon(lucide::kExternalLink, palette::kPrimary, 16),
                                       zelto::tr("Abrir no REVAVE", "REVAVEで開く", "Open in REVAVE"), body);
        button->setObjectName(QStringLiteral("ann-sheet-web"));
        button->setFlat(true);
        button->setStyleSheet(QStringLiteral("QPushButton{color:#0A58CA;border:none;text-align:left;padding:6px 0;}"));
        // With the button as context the connection ends when the button is destroyed, and the
        // address is held by value in the handler.
        connect(button, &QPushButton::clicked, button, [web] { framework::detach(Nav::openExternal(web)); });
        content_->addWidget(button, 0, Qt::AlignLeft);
    }
    // Keeps the content at the top when it is shorter than the sheet. The next rebuild removes
    // this stretch with the rest.
    content_->addStretch(1);
}

} // namespace zelto
