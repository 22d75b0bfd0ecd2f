/*
 * Shows one purchase request as a scrolling page: photo, stage, price and links at the top, then a
 * grid of facts, the notes, the timeline and the withdrawals. The constructor takes the request
 * and the label texts as JSON, and rebuild() turns them into a new tree of widgets that replaces
 * the former page in the scroll area. Column counts, sizes and stage colours are fixed while
 * building, so a width that crosses kWideFrom or a palette change needs a new build. rebuild()
 * sets wide_ first because hero() and facts() read it. A tap on the photo opens a dialog with a
 * zoomable copy that also follows pinches.
 */
#include "zelto/screens/purchases/purchase_detail.h"

#include "zelto/core/config.h"
#include "zelto/core/nav.h"
#include "zelto/core/theme.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/details/attachment_viewer_views.h"
#include "zelto/screens/purchases/purchase_format.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"

#include "framework/task.h"

#include <QFrame>
#include <QGestureEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QUrl>
#include <QVBoxLayout>

#include <cmath>
#include <map>

namespace zelto {

namespace {

using namespace purchase_ui;

// Marks a rejected step in the timeline, both its icon and its label.
const QColor kError(0xDC, 0x26, 0x26);
// Fills the rounded frame behind the photo, so it shows wherever the contained picture leaves
// room.
const QColor kHighest(0xE2, 0xE8, 0xF0);

// One built-in text in three languages. The table fills it by position, and label() hands the
// fields to zelto::tr in the same order, so a swap here would show the wrong language without any
// compile error.
struct DetailTexts {
    const char *pt, *ja, *en;
};

// Built-in captions, used by label() when the server sent none. The keys are the ones looked up in
// the server's labels too, so renaming one here cuts both links. The table is built at the first
// call and stays for the whole run, which keeps the returned reference valid.
const std::map<QString, DetailTexts> &detailTexts() {
    static const std::map<QString, DetailTexts> table{
        {QStringLiteral("person"), {"Quem pediu", "依頼者", "Requester"}},
        {QStringLiteral("decided_by"), {"Quem decidiu", "判断者", "Decided by"}},
        {QStringLiteral("not_decided"), {"Ainda não decidido", "未決定", "Not decided yet"}},
        {QStringLiteral("supplier"), {"Fornecedor", "仕入先", "Supplier"}},
        {QStringLiteral("requested_at"), {"Pedido em", "依頼日", "Requested"}},
        {QStringLiteral("expected"), {"Previsão", "到着予定", "Expected"}},
        {QStringLiteral("received"), {"Recebido em", "受領日", "Received"}},
        {QStringLiteral("case"), {"Caso", "案件", "Case"}},
        {QStringLiteral("where"), {"Onde ficou", "保管・納品先", "Destination"}},
        {QStringLiteral("reason"), {"Motivo", "理由", "Reason"}},
        {QStringLiteral("timeline"), {"Andamento", "履歴", "Timeline"}},
        {QStringLiteral("my_withdrawals"), {"Minhas retiradas", "自分の出庫", "My withdrawals"}},
        {QStringLiteral("withdrawals_none"), {"Você ainda não retirou este item", "この品目の出庫はまだありません",
                                              "You have not withdrawn this item"}},
    };
    return table;
}

QString str(const Json &item, const char *key) { return purchaseStr(item, key); }

// Makes a wrapping label. The colour goes in through the palette, which leaves the style sheet
// free for callers such as the notes box, which sets a background and padding on the returned
// label.
QLabel *text(const QString &value, int px, QFont::Weight weight, const QColor &color, QWidget *parent,
             bool selectable = false) {
    auto *label = new QLabel(value, parent);
    label->setFont(kitFont(px, weight));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    label->setWordWrap(true);
    if (selectable) label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

QLabel *glyph(char32_t code, int px, const QColor &color, QWidget *parent) {
    auto *label = new QLabel(lucideGlyph(code), parent);
    label->setFont(lucideFont(px));
    QPalette p = label->palette();
    p.setColor(QPalette::WindowText, color);
    label->setPalette(p);
    // A fixed square slightly larger than the font keeps the icon from being stretched by its
    // layout: an 18 px icon takes 20 by 20.
    label->setFixedSize(px + 2, px + 2);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

// The seed: the integer of `id` when it is at least 1, else the name.
Json seedOf(const Json &id, const QString &name) {
    // Ids of 0 or below count as missing: an id of 12 gives the seed 12, while 0 with the name
    // "Ana" gives "Ana".
    const qint64 n = asInt(id);
    return n >= 1 ? Json(n) : Json(name.toStdString());
}

// The rounded frame of the photo, with the placeholder mark when it has no picture.
class PhotoFrame : public QFrame {
public:
    explicit PhotoFrame(QWidget *parent) : QFrame(parent) {}
    // Left empty when there is no picture to zoom, and a click then does nothing.
    std::function<void()> onTap;

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kHighest);
        p.drawRoundedRect(QRectF(rect()), 14, 14);
    }
    void mouseReleaseEvent(QMouseEvent *event) override {
        // Acts on release and only inside the frame, so pressing, dragging out and letting go
        // cancels the tap.
        if (onTap && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) onTap();
    }
};

// Stands in for a missing picture: a bag icon in the stage colour on the same colour at 8 percent
// opacity. It comes back without a parent, so the caller has to put it in a layout or pass it on,
// as hero() does.
QWidget *placeholder(const QColor &stage, int markSize) {
    auto *box = new QWidget;
    box->setAutoFillBackground(true);
    QPalette p = box->palette();
    QColor tint = stage;
    tint.setAlphaF(0.08);
    p.setColor(QPalette::Window, tint);
    box->setPalette(p);
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(glyph(kShoppingBag, markSize, stage, box), 0, Qt::AlignCenter);
    box->setObjectName(QStringLiteral("purchase-photo-placeholder"));
    return box;
}

// An avatar of 26 px with the name beside it. The parent may be null, as in facts(), where add()
// adopts the finished line.
QWidget *personLine(const QString &url, const QString &name, const Json &seed, QWidget *parent) {
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(PurchaseDetail::personAvatar(url, name, seed, 26, line));
    auto *label = text(name, 13, QFont::DemiBold, palette::kInk, line, true);
    // Room for two lines of text and 2 px to spare: with a line spacing of 17 the limit is 36. A
    // longer name is cut there instead of making its tile grow.
    label->setMaximumHeight(QFontMetrics(label->font()).lineSpacing() * 2 + 2);
    row->addWidget(label, 1);
    return line;
}

// Puts a small icon before content that was made without a parent; the line takes it over. The
// icon is aligned to the top so that it stays beside the first line when the content wraps.
QWidget *markLine(char32_t mark, QWidget *content, QWidget *parent) {
    auto *line = new QWidget(parent);
    auto *row = new QHBoxLayout(line);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(glyph(mark, 14, kMutedInk, line), 0, Qt::AlignTop);
    content->setParent(line);
    row->addWidget(content, 1);
    return line;
}

QPushButton *linkButton(const QString &title, char32_t icon, bool tonal, const QString &address, QWidget *parent) {
    auto *button = new QPushButton(lucideIcon(icon, palette::kPrimary, 16), title, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(tonal ? QStringLiteral("QPushButton{background:#DBEAFE;color:#0A58CA;border:none;border-radius:18px;"
                                                 "padding:8px 16px;font-weight:600;}")
                                : QStringLiteral("QPushButton{background:transparent;color:#0A58CA;border:1px solid #CBD5E1;"
                                                 "border-radius:18px;padding:8px 16px;font-weight:600;}"));
    // The address is copied into the handler, since the click comes long after the caller's string
    // is gone. With the button as context object the connection ends when the button is deleted.
    // Opening is a task that nobody waits for, so it is detached.
    QObject::connect(button, &QPushButton::clicked, button, [address] { framework::detach(Nav::openExternal(address)); });
    return button;
}

// The photo in the zoom dialog: besides the wheel (with or without Ctrl), a
// double click and a drag, two fingers zoom it, as a touchpad's pinch or as
// a pinch on a touch screen; always within 1 to kZoomMax times.
class PurchaseZoomImage : public PanZoomImage {
public:
    explicit PurchaseZoomImage(QWidget *parent) : PanZoomImage(PurchaseDetail::kZoomMax, parent) {
        // Without this attribute Qt does not deliver touch events to the widget, and without the
        // grab below it no pinch gesture is sent to event().
        setAttribute(Qt::WA_AcceptTouchEvents);
        grabGesture(Qt::PinchGesture);
    }

protected:
    bool event(QEvent *event) override {
        // A touchpad pinch reports the change since its last event, so it is added to 1 and
        // multiplied in: at scale 2 a value of 0.1 gives 2.2. The event's position is the point to
        // zoom around. Other native gestures are accepted and dropped here, and so never reach the
        // base class.
        if (event->type() == QEvent::NativeGesture) {
            auto *gesture = static_cast<QNativeGestureEvent *>(event);
            if (gesture->gestureType() == Qt::ZoomNativeGesture && hasPicture())
                zoomTo(scale() * (1 + gesture->value()), gesture->position());
            event->accept();
            return true;
        }
        if (event->type() == QEvent::Gesture) {
            auto *gestures = static_cast<QGestureEvent *>(event);
            if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
                // A pinch also reports moves and turns of the fingers; only a changed distance may
                // zoom. scaleFactor() is relative to the previous step, not to the start of the
                // pinch, so it multiplies the current scale: 1.05 at scale 2 gives 2.1. Its centre
                // is in screen coordinates and has to be mapped into the widget first.
                if ((pinch->changeFlags() & QPinchGesture::ScaleFactorChanged) && hasPicture())
                    zoomTo(scale() * pinch->scaleFactor(), mapFromGlobal(pinch->centerPoint()));
                gestures->accept(pinch);
            }
            return true;
        }
        // Everything else, painting, wheel, double click and drag included, has to go on to the
        // base class, which does the work for it.
        return PanZoomImage::event(event);
    }
};

// The dialog's content: the zoomable picture and its close control.
class ZoomContent : public QWidget {
public:
    ZoomContent() {
        setObjectName(QStringLiteral("purchase-zoom"));
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        image = new PurchaseZoomImage(this);
        close = new IconBtn(
            lucide::kX, [this] { closeDialog(this); }, zelto::tr("Fechar", "閉じる", "Close"), 36, 18, false, {}, this);
        close->setObjectName(QStringLiteral("purchase-zoom-close"));
    }
    // Far larger than a usual screen: with the Expanding policy it asks the dialog for as much
    // room as it will give.
    QSize sizeHint() const override { return {4000, 4000}; }
    PanZoomImage *image = nullptr;
    IconBtn *close = nullptr;

protected:
    // There is no layout because the two children overlap: the picture fills the whole area and
    // the button sits in its top right corner. At a width of 800 a button 36 wide lands at x 764.
    // It is raised so that the picture neither covers it nor takes its clicks.
    void resizeEvent(QResizeEvent *) override {
        image->setGeometry(rect());
        close->move(width() - close->width(), 0);
        close->raise();
    }
};

} // namespace

// Later code reads both values with value(), which needs JSON objects, so they pass through asMap
// first. rebuild() comes last because it puts its page into scroll_.
PurchaseDetail::PurchaseDetail(Json item, Json labels, QWidget *parent)
    : QWidget(parent), item_(asMap(item)), labels_(asMap(labels)) {
    setObjectName(QStringLiteral("purchase-detail-view"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("purchase-detail"));
    // Lets the page follow the width of the view, so long texts wrap rather than run off to the
    // side.
    scroll_->setWidgetResizable(true);
    scroll_->setFrameShape(QFrame::NoFrame);
    layout->addWidget(scroll_);
    rebuild();
}

// Tries the server's text, then the built-in table, then gives back the key itself, so an unknown
// key shows as it is rather than as an empty caption. A server text equal to the key counts as
// untranslated.
QString PurchaseDetail::label(const QString &key) const {
    const QString server = asStr(labels_.value(key.toStdString(), Json()));
    if (!server.isEmpty() && server != key) return server;
    const auto &table = detailTexts();
    const auto it = table.find(key);
    // The namespace has to be written out: inside this class a plain tr would find QObject::tr,
    // which takes other arguments.
    return it == table.end() ? key : zelto::tr(it->second.pt, it->second.ja, it->second.en);
}

// An address with a scheme is kept as it is. Anything else, such as "files/a.png", or a text that
// strict parsing refuses, is handed to AppConfig::revave. Empty or blank input stays empty, so it
// never turns into the address of the server itself.
QString PurchaseDetail::avatarAddress(const QString &url) {
    const QString text = url.trimmed();
    if (text.isEmpty()) return {};
    const QUrl parsed(text, QUrl::StrictMode);
    if (parsed.isValid() && !parsed.scheme().isEmpty()) return text;
    return AppConfig::revave(text);
}

// The one place where this view makes avatars, for people in the facts, the timeline and the
// withdrawals, as well as for a supplier's logo. A null seed falls back to the name. The fixed
// size keeps the layouts from stretching the picture.
Avatar *PurchaseDetail::personAvatar(const QString &url, const QString &name, const Json &seed, int size,
                                     QWidget *parent) {
    Avatar::Fields fields;
    fields.url = avatarAddress(url);
    fields.name = name;
    fields.seed = seed.is_null() ? Json(name.toStdString()) : seed;
    fields.dimension = size;
    auto *avatar = new Avatar(fields, parent);
    avatar->setFixedSize(size, size);
    return avatar;
}

// Finds a picture for the person who decided, matching by name. If that is the buyer, the buyer's
// address is returned even when empty, and the timeline is not searched. Otherwise the first step
// by that name with a picture wins: if the first such step has none and the next one has, the
// second is used.
QString PurchaseDetail::decidedAvatar(const Json &item) {
    const QString decided = str(item, "decided_by");
    if (decided.isEmpty()) return {};
    if (decided == str(item, "buyer")) return str(item, "buyer_avatar_url");
    for (const Json &step : purchaseMaps(item.value("timeline", Json()))) {
        if (str(step, "actor_name") != decided && str(step, "by") != decided) continue;
        const QString avatar = str(step, "actor_avatar_url");
        if (!avatar.isEmpty()) return avatar;
    }
    return {};
}

// The amount and unit as one text. Whole numbers lose their decimals: 3.0 with "kg" gives "3 kg",
// while 2.5 gives "2.5 kg". Trimming removes the joining space when either half is empty, so no
// unit gives "3" and no amount gives "kg".
QString PurchaseDetail::qty(const Json &item) {
    const Json &q = item.value("quantity", Json());
    QString amount;
    if (q.is_number()) {
        // The checks run before the cast because converting an infinite, NaN or too large double
        // to qint64 is undefined. Below 1e15 a double holds whole numbers exactly. Other values
        // get 15 significant digits, which hides rounding noise: 0.30000000000000004 prints as
        // 0.3.
        const double v = q.get<double>();
        amount = std::isfinite(v) && v == std::floor(v) && std::fabs(v) < 1e15 ? QString::number(qint64(v))
                                                                               : QString::number(v, 'g', 15);
    } else {
        amount = asStr(q);
    }
    return (amount + u' ' + str(item, "unit")).trimmed();
}

// Starts loading the picture, then shows the dialog without waiting for it to close. The returned
// pointer refers to a child of the dialog's content and is valid only as long as that content
// exists.
PanZoomImage *PurchaseDetail::openZoom(const QString &address, bool withAuth) {
    Q_UNUSED(withAuth)  // the picture view sends the app's headers to the app's own servers alone
    auto *content = new ZoomContent;
    content->image->load(address, false, 2048);
    PanZoomImage *image = content->image;
    framework::detach(showAppDialog(content));
    return image;
}

// hero() works out the pill's colours from the palette while building, so repainting alone would
// keep the old ones. Before a first build there is nothing to renew, and built_ skips the work.
void PurchaseDetail::changeEvent(QEvent *event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && built_) rebuild();  // the stage pill follows the theme
}

// A build replaces every widget on the page, so a resize causes one only when it crosses kWideFrom
// or when no build has yet happened at a real width. Other resizes are left to the layouts.
void PurchaseDetail::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool wide = width() >= kWideFrom;
    if (wide != wide_ || !built_) {
        wide_ = wide;
        rebuild();
    }
}

void PurchaseDetail::rebuild() {
    // A build at width 0 does not count as done, so the next resize builds again with real
    // measures.
    built_ = width() > 0;
    wide_ = width() >= kWideFrom;
    auto *page = new QWidget;
    page->setAutoFillBackground(false);
    auto *outer = new QHBoxLayout(page);
    const int side = wide_ ? 28 : 16;
    outer->setContentsMargins(side, wide_ ? 24 : 12, side, 32);
    auto *body = new QWidget(page);
    // The request's id is part of the name, so the body of one request can be told from that of
    // another.
    body->setObjectName(QStringLiteral("purchase-detail-body-") + str(item_, "id"));
    body->setMaximumWidth(kMaxContentWidth);
    outer->addWidget(body, 1, Qt::AlignTop);
    auto *col = new QVBoxLayout(body);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    col->addWidget(hero(body));
    col->addSpacing(22);
    auto *rule = new QFrame(body);
    rule->setFrameShape(QFrame::HLine);
    rule->setStyleSheet(QStringLiteral("color:#E2E8F0;"));
    col->addWidget(rule);
    col->addSpacing(18);
    const int content = std::min(kMaxContentWidth, std::max(200, width() - 2 * side));
    col->addWidget(facts(body, content));
    const QString notes = str(item_, "notes");
    if (!notes.isEmpty()) {
        col->addSpacing(16);
        auto *box = text(notes, 13, QFont::Normal, palette::kInk, body, true);
        box->setObjectName(QStringLiteral("purchase-notes"));
        box->setStyleSheet(QStringLiteral("background:rgba(226,232,240,0.5);border-radius:10px;padding:12px;"));
        col->addWidget(box);
    }
    // A section title with its spacing. The text goes through label(), so the server can replace
    // it.
    auto heading = [&](const QString &key) {
        col->addSpacing(22);
        col->addWidget(text(label(key), 14, QFont::Bold, palette::kInk, body));
        col->addSpacing(10);
    };
    heading(QStringLiteral("timeline"));
    col->addWidget(timeline(body));
    heading(QStringLiteral("my_withdrawals"));
    col->addWidget(withdrawals(body));
    col->addStretch(1);
    // QScrollArea::setWidget deletes the widget it still holds. Taking the old page out first
    // prevents that, and retireWidget gets it instead. The new page is complete by then, so the
    // view goes from one finished page to the next.
    QWidget *old = scroll_->takeWidget();
    scroll_->setWidget(page);
    if (old) retireWidget(old);
}

// The top section: photo and texts side by side when wide, one above the other when narrow. The
// stage colour, or the theme's primary colour when the request has none that can be used, tints
// both the pill and the placeholder.
QWidget *PurchaseDetail::hero(QWidget *parent) {
    const QColor stage = purchaseStageColor(str(item_, "stage_color"), QColor(ThemeColors::primary));
    auto *hero = new QWidget(parent);
    // The cast gives both branches the common type QBoxLayout, without which the conditional does
    // not compile.
    QBoxLayout *layout = wide_ ? static_cast<QBoxLayout *>(new QHBoxLayout(hero)) : new QVBoxLayout(hero);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(wide_ ? 24 : 14);

    // The photo frame.
    const QString large = str(item_, "photo_large");
    // The large photo is preferred and the small one is the fallback. The raw value is kept beside
    // the finished address because purchasePhotoUsesAuth is asked about the raw one.
    const QString source = large.isEmpty() ? str(item_, "photo") : large;
    const QString address = source.isEmpty() ? QString() : purchasePhotoUrl(source);
    const int mark = wide_ ? 56 : 48;
    auto *frame = new PhotoFrame(hero);
    frame->setObjectName(QStringLiteral("purchase-detail-photo"));
    frame->setAccessibleName(str(item_, "title"));
    if (wide_) frame->setFixedSize(240, 240);
    else {
        frame->setMinimumHeight(180);
        frame->setMaximumHeight(320);
        frame->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // Three quarters of the width left after the 16 px margins on both sides, kept between 180
        // and 320. A width of 400 gives 368 * 3 / 4 = 276; 240 gives 156 and is raised to 180; 500
        // gives 351 and is cut to 320.
        frame->setFixedHeight(std::min(320, std::max(180, (width() - 32) * 3 / 4)));
    }
    auto *frameLayout = new QVBoxLayout(frame);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    // Without an address the frame holds just the placeholder and gets neither a hand cursor nor a
    // tap. With one, the placeholder goes to the image helper, and the tap handler copies both
    // strings because it runs after this method has returned.
    if (address.isEmpty()) {
        frameLayout->addWidget(placeholder(stage, mark));
    } else {
        auto *image = _purchaseImage(address, purchasePhotoUsesAuth(source), placeholder(stage, mark), ImageFit::Contain,
                                     std::nullopt, std::nullopt, frame);
        frameLayout->addWidget(image);
        frame->setCursor(Qt::PointingHandCursor);
        frame->onTap = [address, source] { openZoom(address, purchasePhotoUsesAuth(source)); };
    }
    if (wide_) layout->addWidget(frame, 0, Qt::AlignTop);
    else layout->addWidget(frame);

    auto *side = new QWidget(hero);
    auto *col = new QVBoxLayout(side);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(8);
    const bool dark = purchaseDarkPalette(palette());
    auto *pill = new Pill(str(item_, "stage_label"), purchaseStageInk(stage, dark), purchaseStageTint(stage, dark), false, kCheck, side);
    pill->setObjectName(QStringLiteral("purchase-stage"));
    col->addWidget(pill, 0, Qt::AlignLeft);
    auto *title = text(str(item_, "title"), wide_ ? 21 : 18, QFont::Bold, palette::kInk, side, true);
    title->setObjectName(QStringLiteral("purchase-title"));
    col->addWidget(title);
    auto *number = text(u'#' + str(item_, "id") + QStringLiteral(" · ") + qty(item_), 13, QFont::Normal, kMutedInk, side);
    number->setObjectName(QStringLiteral("purchase-number"));
    col->addWidget(number);

    const QString currency = str(item_, "currency");
    const QString unitPrice = purchaseMoney(item_.value("unit_price", Json()), currency);
    const QString total = purchaseMoney(item_.value("total", Json()), currency);
    // Prices need both the permission in the request and at least one amount that formats to a
    // text. Each cell is then added by itself, so a request with a total but no unit price shows
    // one cell.
    if (asBool(item_.value("can_see_price", Json())) && (!unitPrice.isEmpty() || !total.isEmpty())) {
        auto *box = new QFrame(side);
        box->setObjectName(QStringLiteral("purchase-price"));
        // The selector limits the style to this frame. Without it the background and border would
        // also apply to the labels inside, since a style sheet passes down to children. It matches
        // by object name, so the two have to change together.
        box->setStyleSheet(QStringLiteral("#purchase-price{background:#F8FAFC;border:1px solid #E2E8F0;border-radius:12px;}"));
        auto *row = new QHBoxLayout(box);
        row->setContentsMargins(14, 10, 14, 10);
        row->setSpacing(24);
        auto cell = [&](const QString &caption, const QString &value, int px, QFont::Weight weight, const char *name) {
            auto *c = new QWidget(box);
            c->setObjectName(QLatin1String(name));
            auto *v = new QVBoxLayout(c);
            v->setContentsMargins(0, 0, 0, 0);
            v->setSpacing(2);
            v->addWidget(text(caption, 11, QFont::DemiBold, kMutedInk, c));
            v->addWidget(text(value, px, weight, palette::kInk, c, true));
            row->addWidget(c);
        };
        if (!unitPrice.isEmpty())
            cell(zelto::tr("Preço unitário", "単価", "Unit price"), unitPrice, 15, QFont::DemiBold, "purchase-unit-price");
        if (!total.isEmpty()) cell(zelto::tr("Total", "合計", "Total"), total, 18, QFont::Bold, "purchase-total");
        row->addStretch(1);
        col->addWidget(box, 0, Qt::AlignLeft);
    }
    const QString revave = str(item_, "revave_url"), product = str(item_, "product_link");
    if (!revave.isEmpty() || !product.isEmpty()) {
        auto *buttons = new QHBoxLayout;
        buttons->setSpacing(8);
        if (!revave.isEmpty()) {
            auto *b = linkButton(zelto::tr("Abrir no REVAVE", "REVAVEで開く", "Open in REVAVE"), lucide::kExternalLink, true, revave, side);
            b->setObjectName(QStringLiteral("purchase-open-revave"));
            buttons->addWidget(b);
        }
        if (!product.isEmpty()) {
            auto *b = linkButton(zelto::tr("Página do produto", "商品ページ", "Product page"), kLink, false, product, side);
            b->setObjectName(QStringLiteral("purchase-product-link"));
            buttons->addWidget(b);
        }
        buttons->addStretch(1);
        col->addLayout(buttons);
    }
    // Takes up the spare height, so that the texts stay at the top beside a taller photo.
    col->addStretch(1);
    layout->addWidget(side, 1);
    return hero;
}

// Lays the facts out as captioned tiles, three to a row when wide and two when narrow. Most
// optional facts are left out when empty, and the following ones move up into their place. The
// decision and the request date have a tile in every case.
QWidget *PurchaseDetail::facts(QWidget *parent, int width) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("purchase-facts"));
    auto *grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(12);
    grid->setVerticalSpacing(16);
    const int columns = wide_ ? 3 : 2;
    for (int c = 0; c < columns; ++c) grid->setColumnStretch(c, 1);
    Q_UNUSED(width)
    int row = 0, column = 0;
    // Places a tile at the running position and adopts its content, which is made without a
    // parent. The tile's own key only names the widget; the caption has a separate key, as with
    // "decided" and "decided_by". row and column are shared by all calls, so the order of the
    // calls is the order on the screen.
    auto add = [&](const char *key, const QString &captionKey, QWidget *content, bool full) {
        auto *tile = new QWidget(box);
        tile->setObjectName(QStringLiteral("purchase-fact-") + QLatin1String(key));
        auto *v = new QVBoxLayout(tile);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(4);
        v->addWidget(text(label(captionKey), 11, QFont::DemiBold, kMutedInk, tile));
        content->setParent(tile);
        v->addWidget(content);
        v->addStretch(1);
        if (full) {
            // A full-width tile may not share a row that has been started. With three columns and
            // the position at row 1, column 2, it moves to row 2 and the next tile starts at row
            // 3, column 0. If the last row was just filled, column is already 0 and no row is
            // skipped.
            if (column > 0) ++row;
            grid->addWidget(tile, row++, 0, 1, columns);
            column = 0;
        } else {
            grid->addWidget(tile, row, column);
            if (++column == columns) {
                column = 0;
                ++row;
            }
        }
    };
    auto plain = [&](const QString &value) { return text(value, 13, QFont::Normal, palette::kInk, nullptr, true); };

    const QString requester = str(item_, "requester");
    if (!requester.isEmpty())
        add("requester", QStringLiteral("person"),
            personLine(str(item_, "requester_avatar_url"), requester, seedOf(item_.value("requester_id", Json()), requester), nullptr),
            false);
    const QString decided = str(item_, "decided_by");
    if (!decided.isEmpty()) {
        const qint64 buyerId = asInt(item_.value("buyer_id", Json()));
        // buyer_id belongs to the buyer, so it serves as seed only when the decider has the
        // buyer's name. With buyer_id 7 and matching names the seed is 7; for another decider, or
        // an id of 0, it is the name.
        const Json seed = decided == str(item_, "buyer") && buyerId > 0 ? Json(buyerId) : Json(decided.toStdString());
        add("decided", QStringLiteral("decided_by"), personLine(decidedAvatar(item_), decided, seed, nullptr), false);
    } else {
        add("decided", QStringLiteral("decided_by"), plain(label(QStringLiteral("not_decided"))), false);
    }
    const QString supplier = str(item_, "supplier");
    if (!supplier.isEmpty()) {
        const QString logo = str(item_, "supplier_avatar_url");
        add("supplier", QStringLiteral("supplier"),
            logo.isEmpty() ? markLine(kStore, plain(supplier), nullptr)
                           : personLine(logo, supplier, Json(supplier.toStdString()), nullptr),
            false);
    }
    add("requested_at", QStringLiteral("requested_at"), plain(_purchaseWhen(item_.value("created_at", Json()))), false);
    // Shown as the server wrote it, while the request and receipt dates go through _purchaseWhen.
    const QString expected = str(item_, "expected_at");
    if (!expected.isEmpty()) add("expected", QStringLiteral("expected"), plain(expected), false);
    const QString received = _purchaseWhen(item_.value("received_at", Json()));
    if (!received.isEmpty()) add("received", QStringLiteral("received"), plain(received), false);
    const QString code = str(item_, "case_code"), name = str(item_, "case_name"), caseLabel = str(item_, "case_label");
    if (!code.isEmpty() || !name.isEmpty() || !caseLabel.isEmpty()) {
        // Code and name are preferred, and case_label is used only when both are empty. "C-12"
        // with "Porto" shows the code in bold, two fixed spaces and the name; the spaces are left
        // out when either one is missing.
        QString shown;
        if (code.isEmpty() && name.isEmpty()) shown = caseLabel.toHtmlEscaped();
        else shown = (code.isEmpty() ? QString() : QStringLiteral("<b>%1</b>").arg(code.toHtmlEscaped()) +
                                                       (name.isEmpty() ? QString() : QStringLiteral("&nbsp;&nbsp;"))) +
                     name.toHtmlEscaped();
        auto *caseText = text(shown, 13, QFont::Normal, palette::kInk, nullptr);
        // The label reads its text as HTML for the bold code. That is why each part from the
        // server is escaped above: a name with an ampersand or an angle bracket would otherwise be
        // taken as markup.
        caseText->setTextFormat(Qt::RichText);
        add("case", QStringLiteral("case"), markLine(kBriefcase, caseText, nullptr), true);
    }
    const QString where = str(item_, "where");
    if (!where.isEmpty()) add("where", QStringLiteral("where"), markLine(kMapPin, plain(where), nullptr), true);
    const QString reason = str(item_, "reason");
    if (!reason.isEmpty()) add("reason", QStringLiteral("reason"), plain(reason), true);
    return box;
}

// One entry per step, in the order the server sent them: a rail with icon and connecting line, the
// avatar if the actor is known, and the texts. Without steps the box stays empty under its
// heading.
QWidget *PurchaseDetail::timeline(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("purchase-timeline"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const QList<Json> steps = purchaseMaps(item_.value("timeline", Json()));
    for (int i = 0; i < steps.size(); ++i) {
        const Json &step = steps[i];
        const bool last = i == steps.size() - 1;
        QString actor = str(step, "actor_name");
        // "by" stands in when actor_name is empty. With neither, the step has no avatar and its
        // second line shows at most the time.
        if (actor.isEmpty()) actor = str(step, "by");
        const QString key = str(step, "key");
        const bool rejected = key == QLatin1String("rejected");
        // Three looks: a rejected step gets a red cross, one in transit a muted truck, and any
        // other key, unknown ones included, a check in the primary colour.
        const char32_t mark = rejected ? kCircleX : key == QLatin1String("transit") ? kTruck : kCheck;
        const QColor markColor = rejected ? kError : key == QLatin1String("transit") ? kMutedInk : QColor(ThemeColors::primary);

        auto *entry = new QWidget(box);
        entry->setObjectName(QStringLiteral("purchase-step-%1").arg(i));
        auto *row = new QHBoxLayout(entry);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto *rail = new QWidget(entry);
        rail->setFixedWidth(22);
        auto *railCol = new QVBoxLayout(rail);
        // The top margin lines the icon up with the avatar: 7 plus half of the 20 px icon is 17,
        // next to the middle of a 32 px avatar at 16.
        railCol->setContentsMargins(0, 7, 0, 0);
        railCol->setSpacing(0);
        railCol->addWidget(glyph(mark, 18, markColor, rail), 0, Qt::AlignHCenter);
        if (!last) {
            auto *line = new QFrame(rail);
            line->setObjectName(QStringLiteral("purchase-step-line"));
            line->setFixedWidth(2);
            line->setStyleSheet(QStringLiteral("background:#CBD5E1;"));
            // The stretch draws the line down to the bottom of the entry, whatever the height of
            // the texts. The last step gets empty space instead, as nothing follows it.
            railCol->addWidget(line, 1, Qt::AlignHCenter);
        } else {
            railCol->addStretch(1);
        }
        row->addWidget(rail);
        if (!actor.isEmpty()) {
            auto *avatar = personAvatar(str(step, "actor_avatar_url"), actor, seedOf(step.value("actor_id", Json()), actor), 32, entry);
            avatar->setObjectName(QStringLiteral("purchase-step-avatar-%1").arg(i));
            row->addWidget(avatar, 0, Qt::AlignTop);
            row->addSpacing(-2);
        }
        auto *texts = new QWidget(entry);
        auto *t = new QVBoxLayout(texts);
        // The gap between steps is a margin inside the entry, not spacing between entries; spacing
        // would break the rail's line at every step.
        t->setContentsMargins(0, 0, 0, 14);
        t->setSpacing(2);
        auto *stepLabel = text(str(step, "label"), 13, QFont::Bold, rejected ? kError : palette::kInk, texts);
        stepLabel->setObjectName(QStringLiteral("purchase-step-label"));
        t->addWidget(stepLabel);
        // Collecting the parts first means the separator appears only between two that exist,
        // never before or after a single one.
        QStringList meta;
        if (!actor.isEmpty()) meta << actor;
        const QString at = _purchaseWhen(step.value("at", Json()));
        if (!at.isEmpty()) meta << at;
        if (!meta.isEmpty()) t->addWidget(text(meta.join(QStringLiteral(" · ")), 12, QFont::Normal, kMutedInk, texts));
        const QString note = str(step, "note");
        if (!note.isEmpty()) t->addWidget(text(note, 12, QFont::Normal, palette::kInk, texts, true));
        row->addWidget(texts, 1);
        col->addWidget(entry);
    }
    return box;
}

// One line per withdrawal with the avatar, then name, quantity and time as far as each is known,
// or a short notice when the list is empty.
QWidget *PurchaseDetail::withdrawals(QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QStringLiteral("purchase-withdrawals"));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    const QList<Json> rows = purchaseMaps(item_.value("withdrawals", Json()));
    // Takes the first key whose value is not null, so an empty text also ends the search and is
    // returned. The order of the keys is their priority.
    auto firstPresent = [](const Json &map, std::initializer_list<const char *> keys) {
        for (const char *key : keys) {
            const Json &v = map.value(key, Json());
            if (!v.is_null()) return asStr(v);
        }
        return QString();
    };
    for (const Json &w : rows) {
        auto *line = new QWidget(box);
        auto *row = new QHBoxLayout(line);
        row->setContentsMargins(0, 5, 0, 5);
        row->setSpacing(10);
        const QString name = firstPresent(w, {"actor_name", "performed_by_name"});
        row->addWidget(personAvatar(str(w, "actor_avatar_url"), name, seedOf(w.value("actor_id", Json()), name), 28, line));
        QStringList parts;
        const QString who = firstPresent(w, {"actor_name", "performed_by_name", "name", "person_name"});
        if (!who.isEmpty()) parts << who;
        // Unlike in qty(), the amount is used as asStr gives it. A row with no "quantity" but a
        // "total_quantity" of 5 and the unit "kg" gives "5 kg"; with no amount and no unit the
        // trimmed text is empty and the part is left out.
        const QString quantity = (firstPresent(w, {"quantity", "total_quantity"}) + u' ' + str(w, "unit")).trimmed();
        if (!quantity.isEmpty()) parts << quantity;
        const QString at = _purchaseWhen(w.value("last_at", Json()));
        if (!at.isEmpty()) parts << at;
        row->addWidget(text(parts.join(QStringLiteral(" · ")), 13, QFont::Normal, palette::kInk, line), 1);
        col->addWidget(line);
    }
    if (rows.isEmpty()) {
        auto *none = text(label(QStringLiteral("withdrawals_none")), 12, QFont::Normal, kMutedInk, box);
        none->setObjectName(QStringLiteral("purchase-withdrawals-none"));
        col->addWidget(none);
    }
    return box;
}

} // namespace zelto
