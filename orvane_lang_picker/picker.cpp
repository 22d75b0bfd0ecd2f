/*
 * Implements a button that shows the current language and drops down a menu of the offered ones. A
 * click builds a new popup from the present codes, labels and value, and a click on an item goes
 * to choose, which closes the popup and reports the code to the host. The button does not change
 * its own value then: the host confirms by calling setSelected, which refreshes the text, the
 * tooltip and the size. The menu items and the button paint their flags directly with
 * paintFramedFlag instead of holding flag widgets.
 */
#include "orvane_lang_picker/picker.h"

#include "orvane_lang_picker/flags.h"
#include "orvane_lang_picker/languages.h"

#include "platform/window_surface.h"

#include <QFontDatabase>
#include <QKeyEvent>
#include <QResizeEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace orvane_lang_picker {

namespace {

constexpr int kButtonMinHeight = 40;
constexpr int kButtonPadX = 12;
constexpr int kButtonPadY = 6;
constexpr int kButtonRadius = 10;
constexpr int kFlagGap = 8;
constexpr int kArrowGap = 4;
constexpr int kArrowSize = 20;
constexpr int kMenuMargin = 6;
constexpr int kMenuRadius = 12;
constexpr int kItemMinWidth = 200;
constexpr int kItemMinHeight = 44;
constexpr int kItemPadX = 12;
constexpr int kItemRadius = 8;
constexpr int kItemGap = 12;
constexpr int kItemCheck = 18;

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(alpha);
    return c;
}

// Shared by sizeHint and paintEvent, so the name is measured in the weight it is painted in.
QFont buttonFont(const QFont &base) {
    QFont f = base;
    f.setWeight(QFont::Bold);
    return f;
}

// The item's font: size 15, weight 600, with the families of the name's
// script first so that Han characters take their Japanese or Chinese forms.
QFont itemFont(const QFont &base, const QString &code) {
    QFont f = base;
    f.setPixelSize(15);
    f.setWeight(QFont::DemiBold);
    if (const std::optional<QLocale> locale = OrvaneLangPicker::localeOf(code)) {
        // Two cases are enough, because localeOf returns either Japanese or Chinese, or nothing.
        const QFontDatabase::WritingSystem system =
            locale->language() == QLocale::Japanese ? QFontDatabase::Japanese : QFontDatabase::SimplifiedChinese;
        QStringList families = QFontDatabase::families(system);
        // Puts one family for the script ahead of the base families, which remain as fallbacks. If
        // the system lists none, the font keeps the base families.
        if (!families.isEmpty()) f.setFamilies(QStringList{families.first()} + base.families());
    }
    return f;
}

// The popup: a rounded white surface with a faint border.
class Popup : public QFrame {
public:
    // Qt::Popup makes this a window of its own that closes on a press outside it, while the picker
    // still owns it as its parent.
    explicit Popup(QWidget *parent) : QFrame(parent, Qt::Popup | Qt::FramelessWindowHint) {
        // Cut to its rounded shape where the display shows transparent pixels black.
        masked_ = !platform::WindowSurface::translucent();
        setAttribute(Qt::WA_TranslucentBackground, !masked_);
        // Closing deletes the popup and its items, so each opening builds new ones and nothing may
        // keep an item's pointer past the close.
        setAttribute(Qt::WA_DeleteOnClose);
        setAttribute(Qt::WA_NoMouseReplay);  // a press on the picker only closes the menu
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(withAlpha(palette().color(QPalette::WindowText), 0.12), 1));
        p.setBrush(palette().color(QPalette::Base));
        // The half-pixel inset centres the one-pixel border on whole pixels, which keeps it sharp
        // and inside the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kMenuRadius, kMenuRadius);
    }
    void resizeEvent(QResizeEvent *event) override {
        QFrame::resizeEvent(event);
        // The mask is made for one size, so it has to be rebuilt at each resize.
        if (masked_) setMask(platform::WindowSurface::roundedMask(size(), QRectF(rect()), kMenuRadius));
    }
    void keyPressEvent(QKeyEvent *event) override {
        // The focused item gets keys first; those it does not use arrive here. Key_Back is the
        // back key of Android devices.
        if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Back) {
            close();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    bool masked_ = false;
};

} // namespace

// Serves the choice of font and nothing else here. Case is ignored, any code beginning with zh
// counts as Simplified Chinese, and the remaining codes give nothing, so itemFont adds no family
// for them.
std::optional<QLocale> OrvaneLangPicker::localeOf(const QString &code) {
    const QString c = code.toLower();
    if (c == u"jp" || c == u"ja") return QLocale(QLocale::Japanese);
    if (c.startsWith(u"zh")) return QLocale(QLocale::Chinese, QLocale::SimplifiedHanScript, QLocale::AnyTerritory);
    return std::nullopt;
}

// ---- items

OrvaneLangPicker::MenuItem::MenuItem(const QString &code, const QString &name, const QString &flagCode, double flagSize,
                                     bool selected, QWidget *parent)
    : QAbstractButton(parent), code_(code), flagCode_(flagCode), flagSize_(flagSize), selected_(selected) {
    setObjectName(QStringLiteral("lang-") + code);
    setText(name);
    setAccessibleName(name);
    // Set once here; sizeHint and paintEvent read it back through font(), so both use the script's
    // family.
    setFont(itemFont(font(), code));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// With a flag of 22 and a name 60 pixels wide the sum is 12 + 22 + 12 + 60 + 12 + 18 + 12 = 148,
// so the minimum of 200 applies.
QSize OrvaneLangPicker::MenuItem::sizeHint() const {
    const QFontMetrics fm(font());
    const int width = kItemPadX + int(std::round(flagSize_)) + kItemGap + fm.horizontalAdvance(text()) + kItemGap +
                      kItemCheck + kItemPadX;
    return {std::max(kItemMinWidth, width), std::max(kItemMinHeight, fm.height() + 12)};
}

void OrvaneLangPicker::MenuItem::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::Highlight);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kItemRadius, kItemRadius);
    if (selected_) p.fillPath(shape, withAlpha(primary, 0.10));
    // Keyboard focus and the mouse share one shade, laid over the tint of the current language.
    if (hasFocus() || underMouse()) p.fillPath(shape, withAlpha(palette().color(QPalette::WindowText), 0.06));
    const int fh = OrvaneFlag::heightFor(flagSize_);
    // Centred by the flag's rounded height: a flag of 22 is 16 high and sits at 14 in an item of
    // 44.
    paintFramedFlag(p, QPointF(kItemPadX, (height() - fh) / 2.0), flagSize_, flagCode_);
    const int left = kItemPadX + int(std::round(flagSize_)) + kItemGap;
    const int right = width() - kItemPadX - kItemCheck - kItemGap;
    p.setFont(font());
    p.setPen(selected_ ? primary : palette().color(QPalette::WindowText));
    const QRect box(left, 0, std::max(0, right - left), height());
    p.drawText(box, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(text(), Qt::ElideRight, box.width()));
    // A tick at the current language; the others keep its space so names align.
    if (selected_)
        paintTick(p, QRectF(width() - kItemPadX - kItemCheck, (height() - kItemCheck) / 2.0, kItemCheck, kItemCheck), primary, 2);
}

// The arrow keys walk the tab order, which is the order in which openMenu created the items, and
// wrap around at the ends. Return and Enter are turned into clicks here; Space is left to the base
// class.
void OrvaneLangPicker::MenuItem::keyPressEvent(QKeyEvent *event) {
    switch (event->key()) {
    case Qt::Key_Up:
        focusPreviousChild();
        return;
    case Qt::Key_Down:
        focusNextChild();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        click();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

// ---- the button

OrvaneLangPicker::OrvaneLangPicker(Options options, QWidget *parent) : QAbstractButton(parent), o_(std::move(options)) {
    setObjectName(QStringLiteral("lang-picker"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(o_.expand ? QSizePolicy::Expanding : QSizePolicy::Fixed, QSizePolicy::Fixed);
    refreshCaption();
    // Since openMenu closes a menu that is already open, each click acts as a toggle.
    connect(this, &QAbstractButton::clicked, this, &OrvaneLangPicker::openMenu);
}

// Fills Options by position, so the values must stand in the order of its fields. This short form
// has no replacement names, does not expand and uses a flag size of 22.
OrvaneLangPicker::OrvaneLangPicker(QString selected, QStringList codes, std::function<void(const QString &)> onChange,
                                   QString label, QWidget *parent)
    : OrvaneLangPicker(Options{std::move(selected), std::move(codes), std::move(onChange), std::move(label), {}, false, 22},
                       parent) {}

// Does not call onChanged, so the host can call this from its own change handler without starting
// a loop.
void OrvaneLangPicker::setSelected(const QString &code) {
    if (code == o_.value) return;
    o_.value = code;
    refreshCaption();
}

// Neither the caption nor the size depends on the codes, so nothing is refreshed. A menu that is
// already open keeps its items; the new codes appear at the next opening.
void OrvaneLangPicker::setCodes(const QStringList &codes) { o_.codes = codes; }

// The value need not be among the offered codes. One that the language table does not know is
// shown in upper case unless the host's labels name it.
QString OrvaneLangPicker::name() const {
    const OrvaneLanguage entry = orvaneLanguage(o_.value);
    return o_.labels.contains(entry.code) ? o_.labels.value(entry.code) : entry.nativeName;
}

QString OrvaneLangPicker::caption() const { return o_.label + QStringLiteral(": ") + name(); }

// The button's text is the bare name, which is painted and measured; the label in front of it goes
// just to the tooltip and the accessible name.
void OrvaneLangPicker::refreshCaption() {
    setText(name());
    setToolTip(caption());
    setAccessibleName(caption());
    updateGeometry();
    update();
}

void OrvaneLangPicker::choose(const QString &code) {
    // Closing comes first, so picking the current language still dismisses the menu. The popup is
    // deleted later from the event loop, so the item whose click led here is still alive.
    if (QFrame *open = menu()) open->close();
    if (code == o_.value || !o_.onChanged) return;
    // A local copy, because o_ goes away with the picker if the handler deletes it. No member may
    // be used after the call.
    const auto onChanged = o_.onChanged;  // the host may replace this picker
    onChanged(code);
}

void OrvaneLangPicker::openMenu() {
    if (QFrame *open = menu()) {
        open->close();
        return;
    }
    auto *menu = new Popup(this);
    menu->setObjectName(QStringLiteral("lang-picker-menu"));
    auto *column = new QVBoxLayout(menu);
    column->setContentsMargins(kMenuMargin, kMenuMargin, kMenuMargin, kMenuMargin);
    column->setSpacing(0);
    QList<MenuItem *> items;
    for (const OrvaneLanguage &entry : orvaneLanguages(o_.codes)) {
        const QString name = o_.labels.contains(entry.code) ? o_.labels.value(entry.code) : entry.nativeName;
        auto *item = new MenuItem(entry.code, name, entry.flagCode, o_.flagSize, entry.code == o_.value, menu);
        // The pointer turns null if the picker is destroyed, and the handler then does nothing.
        QPointer<OrvaneLangPicker> self(this);
        connect(item, &QAbstractButton::clicked, this, [self, code = entry.code] {
            if (self) self->choose(code);
        });
        column->addWidget(item);
        items << item;
    }
    // Recorded so that the next openMenu or choose can find the open popup and close it.
    menu_ = menu;
    // Lets the layout size the popup to its items before it is placed and shown.
    menu->adjustSize();
    // The popup is a separate window, so it needs global coordinates: two pixels below the
    // button's lower left corner.
    menu->move(mapToGlobal(QPoint(0, height() + 2)));
    menu->show();
    // Arrow keys start from the current language (the first item when it is not offered).
    const qsizetype at = std::max<qsizetype>(0, o_.codes.indexOf(o_.value));
    // Items were added one per code, so an index into the codes is also an index here. The check
    // covers an empty code list, where at is 0 and there is no item to focus.
    if (at < items.size()) items[at]->setFocus(Qt::PopupFocusReason);
}

// With a flag of 22 and a name 50 pixels wide the content is 22 + 8 + 50 + 4 + 20 = 104, and the
// padding makes it 128. The label is not counted, as it is not painted.
QSize OrvaneLangPicker::sizeHint() const {
    const QFontMetrics fm(buttonFont(font()));
    const int content = int(std::round(o_.flagSize)) + kFlagGap + fm.horizontalAdvance(name()) + kArrowGap + kArrowSize;
    const int height = std::max(kButtonMinHeight, std::max(fm.height(), kArrowSize) + 2 * kButtonPadY);
    return {kButtonPadX * 2 + content, height};
}

// An expanding picker may shrink until 24 pixels are left for the name, which is then cut with an
// ellipsis: 102 in all for a flag of 22. A fixed one keeps room for the full name.
QSize OrvaneLangPicker::minimumSizeHint() const {
    if (!o_.expand) return sizeHint();
    return {kButtonPadX * 2 + int(std::round(o_.flagSize)) + kFlagGap + kArrowGap + kArrowSize + 24, sizeHint().height()};
}

void OrvaneLangPicker::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPalette pal = palette();
    p.setPen(QPen(hasFocus() || underMouse() ? pal.color(QPalette::Highlight) : pal.color(QPalette::Mid), 1));
    p.setBrush(pal.color(QPalette::Base));
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kButtonRadius, kButtonRadius);
    const int fh = OrvaneFlag::heightFor(o_.flagSize);
    // The flag is looked up from the current value at each paint, so a repaint is enough after a
    // change.
    paintFramedFlag(p, QPointF(kButtonPadX, (height() - fh) / 2.0), o_.flagSize, orvaneLanguage(o_.value).flagCode);
    const int left = kButtonPadX + int(std::round(o_.flagSize)) + kFlagGap;
    const int arrowLeft = width() - kButtonPadX - kArrowSize;
    p.setFont(buttonFont(font()));
    p.setPen(pal.color(QPalette::WindowText));
    // What is left between flag and arrow. At the hinted width of 128 from the example in sizeHint
    // it runs from 42 to 92, exactly the 50 pixels of the name.
    const QRect textBox(left, 0, std::max(0, arrowLeft - kArrowGap - left), height());
    p.drawText(textBox, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(name(), Qt::ElideRight, textBox.width()));
    // The drop-down arrow: a small filled triangle in a 20 by 20 box.
    const QPointF c(arrowLeft + kArrowSize / 2.0, height() / 2.0);
    p.setPen(Qt::NoPen);
    p.setBrush(pal.color(QPalette::WindowText));
    // The triangle is 10 wide and 5 high, centred on c, with its point downwards.
    p.drawPolygon(QPolygonF{c + QPointF(-5, -2.5), c + QPointF(5, -2.5), c + QPointF(0, 2.5)});
}

} // namespace orvane_lang_picker
