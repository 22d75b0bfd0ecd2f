/*
 * Shows the chat with the mail assistant: a bar with the persona, the list of messages and the
 * field to ask in. A question from the Enter key or the send button goes through send() to
 * _send(), which adds its row, shows the typing dots, waits for the answer and adds that or takes
 * the question back. msgs_ and rowWidgets_ run in parallel, so an index names both a message and
 * its row, and they must grow and shrink together. refresh() brings name, input and empty states
 * in line with AppState. Work that can outlive the page holds a QPointer to it.
 */
#include "ormail_kit/src/screens/assistant_screen.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/auth_image.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/html_to_text.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/compose_screen.h"
#include "ormail_kit/src/screens/reader_screen.h"
#include "ormail_kit/src/widgets/common.h"

#include "framework/flow_layout.h"
#include "framework/image_cache.h"
#include "framework/navigator.h"
#include "framework/task.h"

#include "platform/api_transport.h"

#include <QFile>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace ormail_kit {

namespace {

constexpr int kRowAvatar = 28;
constexpr int kAvatarGap = 9;

// The texts carry TIVRA where the persona's name belongs; every occurrence is replaced. The text
// is taken by value because replace() changes it in place.
QString withName(QString text, const QString &name) { return text.replace(QStringLiteral("TIVRA"), name); }

QString labelCss(const QColor &c, double px, int weight) {
    return QStringLiteral("color: %1; font-size: %2; font-weight: %3; background: transparent;").arg(cssColor(c), cssFontPx(px)).arg(weight);
}

QLabel *plainLabel(const QString &text, const QColor &c, double px, int weight = 400) {
    auto *label = new QLabel(text);
    // Keeps Qt from guessing the format: a name or a text that looks like HTML is shown letter by
    // letter.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(labelCss(c, px, weight));
    return label;
}

// A rectangle rounded by `r` except the lower corner on the speaker's side (5 px).
QPainterPath bubblePath(const QRectF &b, bool user) {
    const qreal r = 16, small = 5;
    // The user's bubble has its small corner at the lower right, the assistant's at the lower
    // left, each next to the avatar.
    const qreal tl = r, tr = r, br = user ? small : r, bl = user ? r : small;
    QPainterPath p;
    p.moveTo(b.left() + tl, b.top());
    p.lineTo(b.right() - tr, b.top());
    // The outline runs clockwise from the top left. Qt counts angles counter-clockwise from three
    // o'clock, so each corner sweeps by -90: from 90 at the top right, 0 at the bottom right, 270
    // at the bottom left and 180 at the top left.
    p.arcTo(QRectF(b.right() - 2 * tr, b.top(), 2 * tr, 2 * tr), 90, -90);
    p.lineTo(b.right(), b.bottom() - br);
    p.arcTo(QRectF(b.right() - 2 * br, b.bottom() - 2 * br, 2 * br, 2 * br), 0, -90);
    p.lineTo(b.left() + bl, b.bottom());
    p.arcTo(QRectF(b.left(), b.bottom() - 2 * bl, 2 * bl, 2 * bl), 270, -90);
    p.lineTo(b.left(), b.top() + tl);
    p.arcTo(QRectF(b.left(), b.top(), 2 * tl, 2 * tl), 180, -90);
    p.closeSubpath();
    return p;
}

class Bubble : public QWidget {
public:
    Bubble(bool user, const QTokens &t) : user_(user), fill_(user ? t.accent : t.surface), border_(t.line) {
        // The bubble paints its own shape; a background from a style sheet would fill the corners
        // outside it.
        setAttribute(Qt::WA_StyledBackground, false);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Half a pixel inwards on each side, so the 1 px border lies wholly inside the widget and
        // is not cut off at the edge.
        const QPainterPath path = bubblePath(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), user_);
        p.fillPath(path, fill_);
        if (!user_) {
            p.setPen(QPen(border_, 1));
            p.drawPath(path);
        }
    }

private:
    bool user_;
    QColor fill_;
    QColor border_;
};

// One message: the avatar and the bubble side by side, aligned at the bottom;
// a bubble of text only is at most four fifths of the row wide.
class MsgRow : public QWidget {
public:
    // `natural`: the width the bubble's text wants on one line per paragraph.
    MsgRow(QWidget *avatar, QWidget *bubble, bool user, bool full, int natural = 0)
        : bubble_(bubble), full_(full), natural_(natural) {
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 12);
        row->setSpacing(kAvatarGap);
        // The stretch pushes the pair to the speaker's side. For a full-width message the stretch
        // factor moves from the empty space to the bubble, which then fills the row.
        if (user) row->addStretch(full ? 0 : 1);
        if (!user) row->addWidget(avatar, 0, Qt::AlignBottom);
        row->addWidget(bubble, full ? 1 : 0, Qt::AlignBottom);
        if (user) row->addWidget(avatar, 0, Qt::AlignBottom);
        if (!user) row->addStretch(full ? 0 : 1);
    }

protected:
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        if (full_) return;
        // Four fifths of the row less the avatar and its gap, but never under 120: a row 400 px
        // wide gives 320 - 28 - 9 = 283.
        const int most = std::max(120, int(width() * 0.8) - kRowAvatar - kAvatarGap);
        // A label that wraps has no one width it asks for, so the measured width is set outright.
        // With a limit of 283, a text of 150 px gets 150 and one of 500 px gets 283 and wraps.
        // Without a measured width, as in the typing row, only the limit applies.
        if (natural_ > 0) bubble_->setFixedWidth(std::min(most, natural_));
        else bubble_->setMaximumWidth(most);
    }

private:
    QWidget *bubble_;
    bool full_;
    int natural_;
};

// A found mail: sender and date, then the subject; a tap opens it.
class ResultRow : public QWidget {
public:
    ResultRow(const Json &result, std::function<void()> onTap) : onTap_(std::move(onTap)) {
        // Only the fields that are painted are kept; the full JSON stays with the tap's handler.
        const MailRow row = MailRow::fromJson(result);
        from_ = row.fromName;
        subject_ = row.subject;
        date_ = row.date;
        setObjectName(QStringLiteral("ormail-chat-result"));
        setMinimumHeight(44);
        setCursor(Qt::PointingHandCursor);
    }
    QSize sizeHint() const override { return QSize(240, 52); }

protected:
    void paintEvent(QPaintEvent *) override {
        const QTokens &t = QTokens::of(this);
        QPainter p(this);
        const QRect r = rect().adjusted(12, 8, -12, -8);
        const QFont dateFont = kitFont(font(), 11, 400);
        const QString date = shortDate(this, date_);
        // The date is measured first because it is always shown whole; the sender gets what is
        // left, less a gap of 8 px, and is shortened with an ellipsis.
        const int dateWidth = QFontMetrics(dateFont).horizontalAdvance(date);
        const QFont fromFont = kitFont(font(), 13, 700);
        const QFont subjectFont = kitFont(font(), 12.5, 400);
        const int firstHeight = QFontMetrics(fromFont).height();
        p.setFont(fromFont);
        p.setPen(t.ink);
        p.drawText(QRect(r.left(), r.top(), r.width() - dateWidth - 8, firstHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(fromFont).elidedText(from_, Qt::ElideRight, std::max(0, r.width() - dateWidth - 8)));
        p.setFont(dateFont);
        p.setPen(t.muted);
        // QRect::right() is the last pixel inside, so the extra 1 makes this box end exactly on
        // the content's right edge.
        p.drawText(QRect(r.right() - dateWidth, r.top(), dateWidth + 1, firstHeight), Qt::AlignRight | Qt::AlignVCenter, date);
        p.setFont(subjectFont);
        p.drawText(QRect(r.left(), r.top() + firstHeight + 2, r.width(), QFontMetrics(subjectFont).height()),
                   Qt::AlignLeft | Qt::AlignVCenter, QFontMetrics(subjectFont).elidedText(subject_, Qt::ElideRight, r.width()));
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        // The tap counts on release and only inside the row, so dragging off it cancels.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    QString from_;
    QString subject_;
    std::optional<QDateTime> date_;
    std::function<void()> onTap_;
};

enum class ButtonStyle { plain, primary, danger };

// A stadium button 44 px high: a 15 px icon, 6 px, a 13 px semibold label.
QPushButton *chatButton(const QString &name, const QString &icon, const QString &label, ButtonStyle style, const QTokens &t,
                        std::function<void()> onTap) {
    // The coloured styles carry a white icon and label and no border; the plain one uses the card
    // colour with a thin line around it.
    const QColor fill = style == ButtonStyle::primary ? t.accent : style == ButtonStyle::danger ? QColor::fromRgba(kDanger) : t.card;
    const QColor ink = style == ButtonStyle::plain ? t.ink : QColor(Qt::white);
    auto *b = new QPushButton;
    b->setObjectName(name);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(44);
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; border: %2; border-radius: 22px; }")
                         .arg(cssColor(fill), style == ButtonStyle::plain ? QStringLiteral("1px solid ") + cssColor(t.line)
                                                                          : QStringLiteral("none")));
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(14, 0, 14, 0);
    row->setSpacing(6);
    auto *glyph = new QIcon(icon, 15, ink);
    // Icon and label lie on top of the button and would otherwise take the clicks meant for it.
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    auto *text = plainLabel(label, ink, 13, 600);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    // QPushButton works out its size from its own text and icon, which are empty here, and ignores
    // the layout inside it. Without this minimum the label would be cut off.
    b->setMinimumWidth(row->sizeHint().width());
    QObject::connect(b, &QPushButton::clicked, b, [onTap = std::move(onTap)] { onTap(); });
    return b;
}

// The round send button in the accent colour.
class SendButton : public QWidget {
public:
    SendButton(std::function<void()> onTap) : onTap_(std::move(onTap)) {
        setObjectName(QStringLiteral("ormail-chat-send"));
        setFixedSize(44, 44);
        setCursor(Qt::PointingHandCursor);
        effect_ = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect_);
    }
    // The button stays an enabled widget either way: inactive means half as opaque, with taps
    // dropped in mouseReleaseEvent.
    void setActive(bool active) {
        active_ = active;
        effect_->setOpacity(active ? 1.0 : 0.5);
    }
    bool active() const { return active_; }

protected:
    void paintEvent(QPaintEvent *) override {
        const QTokens &t = QTokens::of(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t.accent);
        p.drawEllipse(rect());
        const qreal dpr = devicePixelRatioF();
        // Rendered for the screen's pixel ratio and drawn into 20 logical pixels, which keeps it
        // sharp on dense displays; the offset of 12 centres it in 44.
        const QImage icon = iconImage(QStringLiteral("send"), 20, Qt::white, dpr);
        p.drawImage(QRectF(12, 12, 20, 20), icon);
    }
    void mouseReleaseEvent(QMouseEvent *e) override {
        if (active_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()) && onTap_) onTap_();
    }

private:
    std::function<void()> onTap_;
    QGraphicsOpacityEffect *effect_ = nullptr;
    bool active_ = true;
};

// The address comes by value so that it lives in the coroutine's frame; a reference could dangle
// once the caller has gone on.
QCoro::Task<QByteArray> fetchPicture(QString url) {
    platform::HttpClient client;
    platform::HttpRequest req;
    req.url = QUrl(url);
    const platform::HttpResponse resp = co_await client.send(std::move(req));
    // Any status outside 200 to 299 gives empty bytes, so an error page is never taken for a
    // picture.
    if (resp.status < 200 || resp.status >= 300) co_return QByteArray();
    co_return resp.body;
}

QAvatar *meAvatar() {
    const auto &me = AppState::I().me();
    if (!me) return new QAvatar(QString(), QString(), kRowAvatar);
    // The first that is not empty wins: initials, display name, then the mail address.
    const QString label = !me->initials.isEmpty() ? me->initials : !me->displayName.isEmpty() ? me->displayName : me->email;
    return new QAvatar(label, me->email, kRowAvatar, {}, {}, me->hasAvatar);
}

} // namespace

// ---- the field

ChatInput::ChatInput(std::function<void()> onSubmit, QWidget *parent) : QPlainTextEdit(parent), onSubmit_(std::move(onSubmit)) {
    setObjectName(QStringLiteral("ormail-chat-input"));
    // Tab moves on to the send button instead of putting a tab character into the question.
    setTabChangesFocus(true);
    setProperty("ormailRole", QStringLiteral("input"));
    // Its own padding, so the host's field padding cannot push the line out of its fitted height.
    setStyleSheet(QStringLiteral("QPlainTextEdit { padding: 2px 6px; }"));
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(this, &QPlainTextEdit::textChanged, this, [this] { fitLines(); });
    fitLines();
}

// Sets the field's height from its text. It runs on every change that can move a line: text,
// width, style, font and first showing.
void ChatInput::fitLines() {
    // One to five lines as the text lays them out (wrapped lines count), then it scrolls.
    qreal content = 0;
    int lines = 0;
    for (QTextBlock b = document()->firstBlock(); b.isValid(); b = b.next()) {
        content += blockBoundingRect(b).height();
        // A block that is not laid out yet can report no lines; counting it as one keeps the total
        // above zero for the division below.
        lines += std::max(1, b.lineCount());
    }
    // Keeps the height of five average lines: 8 lines of 20 px make 160, and 160 * 5 / 8 = 100.
    if (lines > 5) content = content * 5 / lines;
    // Whatever the style puts around the text (frame, padding) stays around it.
    // Read from the frame and margins, not from the viewport's height, which
    // lags behind until the field is laid out (before it is first shown, or
    // after a change of height while hidden).
    const QMargins around = viewportMargins();
    const int chrome = height() - contentsRect().height() + around.top() + around.bottom();
    // The document's margin lies above and below the text, so it counts twice. Rounding up avoids
    // a scroll bar over a fraction of a pixel.
    const int fitted = int(std::ceil(content + 2 * document()->documentMargin())) + chrome;
    // A new height triggers resizeEvent, which calls this method again; setting it only when it
    // differs ends that loop.
    if (fitted != height()) setFixedHeight(fitted);
}

bool ChatInput::event(QEvent *e) {
    // The base class goes first, so that the measuring below sees the new style or font.
    const bool handled = QPlainTextEdit::event(e);
    if (e->type() == QEvent::StyleChange || e->type() == QEvent::FontChange || e->type() == QEvent::Polish || e->type() == QEvent::Show) fitLines();
    return handled;
}

void ChatInput::resizeEvent(QResizeEvent *e) {
    QPlainTextEdit::resizeEvent(e);
    fitLines();  // a new width can wrap the text into more or fewer lines
}

void ChatInput::keyPressEvent(QKeyEvent *e) {
    const bool enter = e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter;
    // While an input method is composing, as for Japanese, Enter confirms the word being written.
    // It then goes to the base class and must not send the question.
    if (enter && !composing_) {
        e->accept();
        // Shift+Enter breaks the line, plain Enter submits.
        if (e->modifiers() & Qt::ShiftModifier) insertPlainText(QStringLiteral("\n"));
        else if (onSubmit_) onSubmit_();
        return;
    }
    QPlainTextEdit::keyPressEvent(e);
}

void ChatInput::inputMethodEvent(QInputMethodEvent *e) {
    // The preedit string is the text still being composed; it is empty again once the word is
    // committed or dropped, and Enter submits from then on.
    composing_ = !e->preeditString().isEmpty();
    QPlainTextEdit::inputMethodEvent(e);
}

// ---- the persona's picture

BotAvatar::BotAvatar(int size, QWidget *parent) : QWidget(parent), size_(size) {
    setObjectName(QStringLiteral("ormail-chat-bot"));
    setFixedSize(size, size);
    const auto &me = AppState::I().me();
    const QString url = me ? me->assistantAvatarUrl.trimmed() : QString();
    // Without an address nothing is loaded and paintEvent draws the icon or the robot.
    if (url.isEmpty()) return;
    // A picture inside a data URL is ready at once; a web address is fetched in the background and
    // shown when it arrives.
    if (const auto bytes = QContactPhoto::decodeDataUrl(url)) {
        picture_ = AuthImage::decode(*bytes, 0);
    } else {
        const QUrl address(url);
        // Only a picture on the web: no token goes with it.
        if (address.scheme() == QLatin1String("https") || address.scheme() == QLatin1String("http"))
            framework::detach(fetch(url), QStringLiteral("mail assistant picture"));
    }
}

QCoro::Task<void> BotAvatar::fetch(QString url) {
    // The widget can be deleted while the download runs, for instance when its row is replaced.
    // Members are touched only after the check of self below.
    QPointer<BotAvatar> self(this);
    QImage image;
    try {
        // Handed to the cache as a function, which leaves it to the cache when to download. It
        // copies the address because it may run after this line.
        framework::ImageCache::Fetch fetch = [url] { return fetchPicture(url); };
        // The prefix keeps the persona's pictures apart from other entries of the shared cache
        // with the same address.
        auto obtaining = framework::ImageCache::I().obtain(QStringLiteral("ormail-persona|") + url, std::move(fetch));
        const QString file = co_await std::move(obtaining);
        QFile f(file);
        if (f.open(QIODevice::ReadOnly)) image = AuthImage::decode(f.readAll(), 0);
    } catch (const std::exception &) {
        co_return;  // the icon stays
    }
    // Bytes that do not decode leave a null image, and then the icon stays as well.
    if (!self || image.isNull()) co_return;
    self->picture_ = std::move(image);
    self->update();
}

void BotAvatar::paintEvent(QPaintEvent *) {
    const QTokens &t = QTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF disc(0, 0, size_, size_);
    QPainterPath circle;
    circle.addEllipse(disc);
    // A loaded picture wins, then the icon text from the profile, then the robot.
    if (!picture_.isNull()) {
        p.setClipPath(circle);
        // Scaled until it covers the disc and centred, with the clip cutting off the rest: a 100 x
        // 50 picture on a 28 px disc becomes 56 x 28, drawn from x = -14.
        const QSizeF s = QSizeF(picture_.size()).scaled(disc.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF((size_ - s.width()) / 2, (size_ - s.height()) / 2, s.width(), s.height()), picture_);
        return;
    }
    QLinearGradient g(disc.topLeft(), disc.bottomRight());
    g.setColorAt(0, t.accent);
    g.setColorAt(1, AppState::I().brand().accent2);
    p.fillPath(circle, g);
    const auto &me = AppState::I().me();
    const QString icon = me ? me->assistantIcon.trimmed() : QString();
    if (!icon.isEmpty()) {
        QFont f = font();
        // Half the disc's size and at least 1, since setPixelSize does not accept zero.
        f.setPixelSize(std::max(1, size_ / 2));
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(disc, Qt::AlignCenter, icon);
        return;
    }
    // For the 34 px avatar this gives 18 px, drawn 8 px in from each side; for the 28 px one 15
    // px, drawn 6.5 px in.
    const int side = int(size_ * 0.55);
    const QImage robot = iconImage(QStringLiteral("robot"), side, Qt::white, devicePixelRatioF());
    p.drawImage(QRectF((size_ - side) / 2.0, (size_ - side) / 2.0, side, side), robot);
}

// ---- the typing dots

TypingDots::TypingDots(QWidget *parent) : QWidget(parent), c_(std::make_unique<ClockAnimation>([this](double) { update(); })) {
    setObjectName(QStringLiteral("ormail-chat-dots"));
    // Wide enough for three dots of 7 px with two gaps of 4, so 29. The height of 12 is the dot,
    // the lift of 3 px and 1 px of air above and below.
    setFixedSize(3 * 7 + 2 * 4, 7 + 3 + 2);
}

TypingDots::~TypingDots() = default;

double TypingDots::value() const { return c_->value(); }

bool TypingDots::running() const { return c_->running(); }

// The cycle runs only while the dots can be seen, so a hidden row causes no repaints. Each showing
// starts the cycle anew.
void TypingDots::showEvent(QShowEvent *) { c_->start(ClockAnimation::kDotsCycle, QEasingCurve(QEasingCurve::Linear), true); }

void TypingDots::hideEvent(QHideEvent *) { c_->stop(); }

void TypingDots::paintEvent(QPaintEvent *) {
    const QTokens &t = QTokens::of(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        const DotLook look = typingDot(value(), i);
        QColor c = t.muted;
        c.setAlphaF(float(look.opacity));
        p.setBrush(c);
        // Dots start 11 px apart, 7 for the dot and 4 for the gap. At rest a dot's top is at 4,
        // fully lifted at 1.
        p.drawEllipse(QRectF(i * 11.0, 3 - look.lift + 1, 7, 7));
    }
}

// ---- the page

AssistantScreen::AssistantScreen(QWidget *parent) : KitPage(QStringLiteral("ormail-assistant"), QString(), parent), api_(AppState::I()) {}

AssistantScreen::~AssistantScreen() = default;

// False both when nobody is signed in and when the account has no chat; the page then shows an
// empty state instead of the list.
bool AssistantScreen::available() const {
    const auto &me = AppState::I().me();
    return me && me->chatEnabled;
}

// Builds the bar, the body and the input row once; later changes of the account go through
// refresh(). The widgets are stored in members that refresh() and _send() use without checking
// them again, hence the built_ flag.
void AssistantScreen::localise(const L &l) {
    const QTokens &t = QTokens::of(this);
    // The bar: the persona's picture, its name above the subtitle.
    if (auto *title = findChild<QLabel *>(QStringLiteral("ormail-page-title"))) {
        if (auto *bar = qobject_cast<QHBoxLayout *>(title->parentWidget()->layout())) {
            auto *head = new QWidget;
            auto *row = new QHBoxLayout(head);
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(10);
            row->addWidget(new BotAvatar(34));
            auto *texts = new QVBoxLayout;
            texts->setSpacing(0);
            name_ = plainLabel(QString(), t.ink, 16, 600);
            name_->setObjectName(QStringLiteral("ormail-chat-name"));
            texts->addWidget(name_);
            texts->addWidget(plainLabel(l.t("chat_sub"), t.muted, 11));
            row->addLayout(texts, 1);
            // The new head takes the place of the page's own title, which is only hidden because
            // the base page created it.
            bar->insertWidget(bar->indexOf(title), head, 1);
            title->hide();
        }
    }
    // This box holds the list and, in its place, one of the empty states, so switching between
    // them never disturbs the input row below.
    bodyBox_ = new QWidget;
    bodyLayout_ = new QVBoxLayout(bodyBox_);
    bodyLayout_->setContentsMargins(0, 0, 0, 0);
    body()->addWidget(bodyBox_, 1);

    list_ = new QScrollArea;
    list_->setObjectName(QStringLiteral("ormail-chat-list"));
    list_->setWidgetResizable(true);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *content = new QWidget;
    rows_ = new QVBoxLayout(content);
    rows_->setContentsMargins(14, 14, 14, 4);
    rows_->setSpacing(0);
    // The stretch stays the first item and rows are added after it, so a short conversation sits
    // at the bottom, next to the field.
    rows_->addStretch(1);
    list_->setWidget(content);
    bodyLayout_->addWidget(list_);

    auto *bar = new QWidget;
    bar->setObjectName(QStringLiteral("ormail-chat-bar"));
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("QWidget#ormail-chat-bar { border-top: 1px solid %1; }").arg(cssColor(t.line)));
    auto *barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(12, 10, 12, 12);
    barRow->setSpacing(8);
    QPointer<AssistantScreen> self(this);
    input_ = new ChatInput([self] {
        if (self) self->send();
    });
    barRow->addWidget(input_, 1, Qt::AlignBottom);
    auto *sendButton = new SendButton([self] {
        if (self) self->send();
    });
    sendButton->setToolTip(l.t("send"));
    sendButton_ = sendButton;
    barRow->addWidget(sendButton, 0, Qt::AlignBottom);
    body()->addWidget(bar);
    // Set before the first refresh(), which would otherwise return at once.
    built_ = true;
    // With the page as context, Qt drops the connection when the page is destroyed.
    connect(&AppState::I(), &AppState::changed, this, [this] { refresh(); });
    refresh();
}

// Can be called at any time and as often as needed: it reads AppState, busy_ and msgs_ and changes
// only what depends on them. The message rows are not rebuilt.
void AssistantScreen::refresh() {
    if (!built_) return;
    const L l = L::of(this);
    const QString name = assistantName(AppState::I().me());
    name_->setText(name);
    input_->setPlaceholderText(withName(l.t("chat_input_ph"), name));
    // The field stays usable while an answer is awaited, so the next question can be typed; only
    // the button is dimmed.
    input_->setEnabled(available());
    static_cast<SendButton *>(sendButton_)->setActive(available() && !busy_);
    rebuildBody();
}

void AssistantScreen::rebuildBody() {
    const L l = L::of(this);
    const QString name = assistantName(AppState::I().me());
    // The empty states come and go; the list stays, with its rows.
    for (const char *state : {"ormail-chat-unavailable", "ormail-chat-greeting"})
        delete bodyBox_->findChild<QWidget *>(QLatin1String(state), Qt::FindDirectChildrenOnly);
    // Being unavailable comes before everything else: the rows are kept but hidden, and they show
    // again if the chat is switched on once more.
    if (!available()) {
        auto *empty = new QEmpty(QStringLiteral("robot"), withName(l.t("chat_unavailable"), name));
        empty->setObjectName(QStringLiteral("ormail-chat-unavailable"));
        bodyLayout_->addWidget(empty, 1);
        list_->hide();
    } else if (msgs_.empty() && !busy_) {
        auto *empty = new QEmpty(QStringLiteral("robot"), withName(l.t("chat_tivra_greet_t"), name),
                                 withName(htmlToText(l.t("chat_welcome")), name));
        empty->setObjectName(QStringLiteral("ormail-chat-greeting"));
        bodyLayout_->addWidget(empty, 1);
        list_->hide();
    } else {
        list_->show();
    }
}

// Builds the whole row anew from the message, its discarded and handled flags included. Changing a
// message therefore means setting its field and then calling replaceRow().
QWidget *AssistantScreen::row(int index) {
    const ChatMsg &m = msgs_[size_t(index)];
    const QTokens &t = QTokens::of(this);
    const bool user = m.role == QLatin1String("user");
    auto *bubble = new Bubble(user, t);
    auto *col = new QVBoxLayout(bubble);
    col->setContentsMargins(14, 10, 14, 10);
    col->setSpacing(0);
    int natural = 0;
    if (!m.text.isEmpty()) {
        // The text is escaped before the line breaks are added, so markup in a question or an
        // answer shows as text.
        QString html = escapeHtml(m.text);
        html.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        auto *text = new QLabel(QStringLiteral("<div style=\"line-height:150%;\">") + html + QStringLiteral("</div>"));
        text->setObjectName(QStringLiteral("ormail-chat-text"));
        text->setTextFormat(Qt::RichText);
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        text->setStyleSheet(labelCss(user ? QColor(Qt::white) : t.ink, 14, 400));
        col->addWidget(text);
        // Measured in the same size and weight as the label's style sheet; if one changes, the
        // other must too, or short lines start to wrap.
        const QFontMetrics metrics(kitFont(font(), 14, 400));
        // The widest line decides, with 4 px to spare against rounding. Lines of 80 and 120 px
        // give 124, and the margins of 14 on each side make it 152.
        for (const QString &line : m.text.split(QLatin1Char('\n'))) natural = std::max(natural, metrics.horizontalAdvance(line) + 4);
        natural += col->contentsMargins().left() + col->contentsMargins().right();
    }
    if (m.results) col->addWidget(results(m));
    if (m.draft) col->addWidget(draftActions(index));
    if (m.action) col->addWidget(actionButtons(index));
    QWidget *avatar = user ? static_cast<QWidget *>(meAvatar()) : new BotAvatar(kRowAvatar);
    // Results, a draft or an action make the message full width, and MsgRow then ignores the
    // measured width.
    auto *r = new MsgRow(avatar, bubble, user, m.fullWidth(), natural);
    r->setObjectName(QStringLiteral("ormail-chat-msg-%1").arg(index));
    return r;
}

QWidget *AssistantScreen::results(const ChatMsg &m) {
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    auto *wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("ormail-chat-results"));
    auto *outer = new QVBoxLayout(wrap);
    // Space above only when a text stands over it; the draft and action parts do the same.
    outer->setContentsMargins(0, m.text.isEmpty() ? 0 : 8, 0, 0);
    // The assistant searched and found nothing, which is said in words; a message without results
    // never gets here.
    if (m.results->empty()) {
        auto *none = plainLabel(l.t("empty_notfound"), t.muted, 12.5);
        none->setObjectName(QStringLiteral("ormail-chat-notfound"));
        outer->addWidget(none);
        return wrap;
    }
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("ormail-chat-results-box"));
    box->setAttribute(Qt::WA_StyledBackground);
    // The selector names this box alone, so the border is not inherited by the rows inside it.
    box->setStyleSheet(QStringLiteral("QWidget#ormail-chat-results-box { background: %1; border: 1px solid %2; border-radius: 12px; }")
                           .arg(cssColor(t.card), cssColor(t.line)));
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(0, 2, 0, 2);
    col->setSpacing(0);
    QPointer<AssistantScreen> self(this);
    for (size_t i = 0; i < m.results->size(); ++i) {
        if (i > 0) {
            auto *line = new QFrame;
            line->setProperty("ormailRole", QStringLiteral("divider"));
            col->addWidget(line);
        }
        // A copy, since msgs_ can move its messages in memory when it grows, and a tap may come
        // long after that.
        const Json result = (*m.results)[i];
        col->addWidget(new ResultRow(result, [self, result] {
            if (self) self->openResult(result);
        }));
    }
    outer->addWidget(box);
    return wrap;
}

QWidget *AssistantScreen::draftActions(int index) {
    const ChatMsg &m = msgs_[size_t(index)];
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    auto *wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("ormail-chat-draft"));
    // A discarded draft leaves a short note in place of its buttons.
    if (m.discarded) {
        auto *col = new QVBoxLayout(wrap);
        col->setContentsMargins(0, m.text.isEmpty() ? 0 : 10, 0, 0);
        auto *gone = plainLabel(l.t("app_chat_draft_discarded"), t.muted, 12.5);
        gone->setObjectName(QStringLiteral("ormail-chat-draft-discarded"));
        col->addWidget(gone);
        return wrap;
    }
    auto *flow = new framework::FlowLayout(wrap, 8);
    flow->setContentsMargins(0, m.text.isEmpty() ? 0 : 10, 0, 0);
    QPointer<AssistantScreen> self(this);
    // Copied for the same reason as the results: the handler outlives the reference m.
    const QString draft = *m.draft;
    flow->addWidget(chatButton(QStringLiteral("ormail-chat-draft-send"), QStringLiteral("send"), l.t("send"), ButtonStyle::primary, t,
                               [self] {
                                   if (self) self->sendDraft();
                               }));
    flow->addWidget(chatButton(QStringLiteral("ormail-chat-draft-review"), QStringLiteral("edit"), l.t("chat_revise"),
                               ButtonStyle::plain, t, [self, draft] {
                                   if (self) self->reviseDraft(draft);
                               }));
    flow->addWidget(chatButton(QStringLiteral("ormail-chat-draft-discard"), QStringLiteral("x"), l.t("ir_discard"),
                               ButtonStyle::plain, t, [self, index] {
                                   if (!self) return;
                                   // The index keeps meaning this message, because messages are
                                   // only added at the end and only a failed question is taken off
                                   // there.
                                   self->msgs_[size_t(index)].discarded = true;
                                   self->replaceRow(index);
                               }));
    return wrap;
}

QWidget *AssistantScreen::actionButtons(int index) {
    const ChatMsg &m = msgs_[size_t(index)];
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    auto *wrap = new QWidget;
    wrap->setObjectName(QStringLiteral("ormail-chat-action"));
    if (m.handled) return wrap;  // dismissed: nothing was done, so nothing is reported
    auto *flow = new framework::FlowLayout(wrap, 8);
    flow->setContentsMargins(0, m.text.isEmpty() ? 0 : 10, 0, 0);
    QPointer<AssistantScreen> self(this);
    // "spam" has its own icon and label; every other action is shown as a delete.
    const bool spam = *m.action == QLatin1String("spam");
    flow->addWidget(chatButton(QStringLiteral("ormail-chat-action-do"), spam ? QStringLiteral("alert") : QStringLiteral("trash"),
                               l.t(spam ? "dlg_spam_ok" : "chat_delete"), ButtonStyle::danger, t, [self] {
                                   if (self) self->sendDraft();
                               }));
    flow->addWidget(chatButton(QStringLiteral("ormail-chat-action-cancel"), QStringLiteral("x"), l.t("cancel"), ButtonStyle::plain,
                               t, [self, index] {
                                   if (!self) return;
                                   self->msgs_[size_t(index)].handled = true;
                                   self->replaceRow(index);
                               }));
    return wrap;
}

// Swaps one row for a fresh one built from the current message, leaving the others and the scroll
// position alone.
void AssistantScreen::replaceRow(int index) {
    // Later: the tap that asks for it comes from inside the old row.
    QPointer<AssistantScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, index] {
            // The call is queued, so by the time it runs the page may be gone or the list shorter.
            if (!self || index >= int(self->rowWidgets_.size())) return;
            QWidget *old = self->rowWidgets_[size_t(index)];
            QWidget *fresh = self->row(index);
            self->rows_->replaceWidget(old, fresh);
            self->rowWidgets_[size_t(index)] = fresh;
            // replaceWidget takes the old row out of the layout but leaves it a visible child, so
            // it is hidden until deleteLater removes it.
            old->hide();
            old->deleteLater();
        },
        Qt::QueuedConnection);
}

QWidget *AssistantScreen::typingRow() {
    const QTokens &t = QTokens::of(this);
    const L l = L::of(this);
    auto *bubble = new Bubble(false, t);
    auto *inner = new QHBoxLayout(bubble);
    inner->setContentsMargins(14, 10, 14, 10);
    inner->setSpacing(8);
    inner->addWidget(new TypingDots, 0, Qt::AlignVCenter);
    auto *thinking = plainLabel(l.t("app_chat_thinking", {{QStringLiteral("name"), assistantName(AppState::I().me())}}), t.muted, 12);
    thinking->setObjectName(QStringLiteral("ormail-chat-thinking"));
    inner->addWidget(thinking);
    // No measured width is passed, so the bubble takes the size its contents ask for, up to the
    // limit.
    auto *r = new MsgRow(new BotAvatar(kRowAvatar), bubble, false, false);
    r->setObjectName(QStringLiteral("ormail-chat-typing"));
    return r;
}

// Nobody waits for the result: _send() deals with its own failures and shows them as a toast.
void AssistantScreen::send() { framework::detach(_send(), QStringLiteral("mail assistant question")); }

QCoro::Task<void> AssistantScreen::_send() {
    if (!built_ || !available()) co_return;
    const QString question = input_->toPlainText().trimmed();
    // The button is already inactive while an answer is awaited, but Enter comes straight here, so
    // busy_ has to be checked again. Blank input is ignored as well.
    if (question.isEmpty() || busy_) co_return;
    QPointer<AssistantScreen> self(this);
    input_->clear();
    msgs_.push_back(ChatMsg::question(question));
    // Set before refresh(), which dims the button and picks the list over the greeting by it.
    busy_ = true;
    // The message must be in msgs_ first, since row() reads it by index. The widget joins
    // rowWidgets_ right away, so the two stay in step.
    rowWidgets_.push_back(row(int(msgs_.size()) - 1));
    rows_->insertWidget(rows_->count(), rowWidgets_.back());
    typing_ = typingRow();
    rows_->addWidget(typing_);
    refresh();
    scrollToEnd();

    // Kept until after the catch, so that the clean-up below is written once for both outcomes.
    std::exception_ptr failure;
    Json answer;
    try {
        // The request holds the whole conversation, the new question included. The function passed
        // along tells whether the page still exists.
        auto asking = api_.chat(chatRequest(msgs_), [self] { return !self.isNull(); });
        answer = co_await std::move(asking);
    } catch (...) {
        failure = std::current_exception();
    }
    // The page may have been closed during the wait. From here back to the co_await nothing of it
    // may be used, and nothing is left to clean up.
    if (!self) co_return;
    // Deleting the widget also takes it out of the layout, so the answer's row lands right under
    // the question.
    delete typing_;
    typing_ = nullptr;
    busy_ = false;
    if (failure) {
        // The question goes back where it came from, unless something new was typed there.
        if (!msgs_.empty() && msgs_.back().role == QLatin1String("user")) {
            // Message and row go together. Left in msgs_, the question would be sent a second time
            // along with the next one.
            msgs_.pop_back();
            delete rowWidgets_.back();
            rowWidgets_.pop_back();
        }
        if (input_->toPlainText().trimmed().isEmpty()) {
            input_->setPlainText(question);
            input_->moveCursor(QTextCursor::End);
        }
        // If this was the first question, the list is empty again and the greeting comes back.
        refresh();
        input_->setFocus();
        toast(this, errText(this, failure), {}, true);
        co_return;
    }
    msgs_.push_back(ChatMsg::fromAnswer(answer));
    rowWidgets_.push_back(row(int(msgs_.size()) - 1));
    rows_->addWidget(rowWidgets_.back());
    // Makes the send button active again and brings the body up to date now that busy_ is false.
    refresh();
    if (chatBugFiled(answer)) toast(this, L::of(this).t("app_chat_bug_filed"));
    scrollToEnd();
}

// Queued, so the row just added is in place before its height counts.
void AssistantScreen::scrollToEnd() {
    QPointer<AssistantScreen> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self || !self->list_->isVisible()) return;
            // Created on the first use and kept. The callback may hold a plain pointer because
            // scroll_ belongs to the page and goes with it.
            if (!self->scroll_)
                self->scroll_ = std::make_unique<ClockAnimation>([s = self.data()](double v) {
                    // The end is read at every step: the rows may still be settling.
                    QScrollBar *bar = s->list_->verticalScrollBar();
                    // Moves from the start towards the current end: from 100 with an end of 300,
                    // halfway is 200, and 220 if the end has grown to 340. At v = 1 it lands on
                    // the end exactly.
                    bar->setValue(s->scrollFrom_ + int(std::lround((bar->maximum() - s->scrollFrom_) * v)));
                });
            // Gives the content its new height at once, so the scroll bar's range is up to date
            // when the animation starts.
            self->list_->widget()->adjustSize();
            // Taken anew each time, so a second call during a running scroll goes on from where
            // the list stands.
            self->scrollFrom_ = self->list_->verticalScrollBar()->value();
            self->scroll_->start(ClockAnimation::kScrollDuration, ClockAnimation::scrollCurve());
        },
        Qt::QueuedConnection);
}

void AssistantScreen::openResult(const Json &result) {
    auto *nav = framework::Navigator::of(this);
    // Outside a navigator there is nowhere to open the mail, and the tap does nothing.
    if (!nav) return;
    framework::detach(nav->push(new ReaderScreen(resultRow(result), QStringLiteral("INBOX"))), QStringLiteral("mail assistant result"));
}

void AssistantScreen::reviseDraft(const QString &draft) {
    auto *nav = framework::Navigator::of(this);
    if (!nav) return;
    ComposeArgs args;
    // The draft opens as a new mail with only its body filled in; no recipient or subject is
    // passed, so the user has to add them.
    args.mode = ComposeMode::newMail;
    args.bodyHtml = draftHtml(draft);
    framework::detach(nav->push(new ComposeScreen(std::move(args))), QStringLiteral("mail assistant draft"));
}

// Sends nothing and changes no message: it only shows a toast. The draft's send button and the
// button that confirms an action both end here.
void AssistantScreen::sendDraft() { toast(this, L::of(this).t("chat_open_mail_first"), {}, true); }

} // namespace ormail_kit
