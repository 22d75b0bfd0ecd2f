/*
 * Draws a profile card and turns a user into the fields it shows. Banner, avatar, presence dot and
 * status bubble are placed by hand; name, handle, subtitle and footer sit in a column with a
 * layout. The constructor builds the column once, while rebuild() replaces the hand-placed widgets
 * at the end of construction and whenever the AvatarRings store reports a change. rebuild() reads
 * the store and calls place(), which also runs on each resize. heightForWidth() and place() share
 * the same offsets, so they must change together.
 */
#include "zelto/widgets/profile_card.h"

#include "platform/clipboard.h"
#include "platform/share.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/net_image.h"
#include "zelto/widgets/toast.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace zelto {

namespace {

constexpr QRgb kCardLine = 0xFFE2E8F0;
constexpr QRgb kHintLine = 0xFFCBD5E1;
constexpr QRgb kCardIcon = 0xFF94A3B8;
constexpr int kCardRadius = 16;
constexpr int kWhiteRim = 6;
// Offsets from here on count from the card's edge (cardRect()), not from the widget's, which is
// kShadowMargin further out. The white circle starts at 56 and the avatar inside it at 56 + 6 =
// 62.
constexpr int kBlockTop = 56;
constexpr int kInset = 16;
constexpr int kColumnTop = ProfileCard::kBannerHeight + 58;
constexpr int kBottomInset = 14;
constexpr int kDotSize = 26;

QFont pixelFont(int px, int weight = QFont::Normal) {
    QFont f = QApplication::font();
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}

QColor cardColour(QRgb c) { return QColor::fromRgba(c); }

// The faint shadow of the card and the bubble: one pixel down, two of blur.
void paintShadow(QPainter &p, const QRectF &box, double radius) {
    p.save();
    p.setPen(Qt::NoPen);
    // Draws the wider, fainter layer first: one pixel larger on each side at alpha 13 / 2 = 6,
    // then half a pixel larger at alpha 13. Where both overlap they add up, so the shadow fades
    // outwards.
    for (int i = 2; i >= 1; --i) {
        p.setBrush(QColor(0, 0, 0, 0x0D / i));
        p.drawRoundedRect(box.translated(0, 1).adjusted(-i / 2.0, -i / 2.0, i / 2.0, i / 2.0), radius + i / 2.0,
                          radius + i / 2.0);
    }
    p.restore();
}

// Only the top corners are round, because the banner's lower edge runs straight across the card.
// The arcs have a negative sweep, clockwise in Qt: the first goes from the left side (180 degrees)
// up to the top.
QPainterPath topRounded(const QRectF &r, double radius) {
    QPainterPath path;
    path.moveTo(r.bottomLeft());
    path.lineTo(r.left(), r.top() + radius);
    path.arcTo(QRectF(r.left(), r.top(), 2 * radius, 2 * radius), 180, -90);
    path.lineTo(r.right() - radius, r.top());
    path.arcTo(QRectF(r.right() - 2 * radius, r.top(), 2 * radius, 2 * radius), 90, -90);
    path.lineTo(r.bottomRight());
    path.closeSubpath();
    return path;
}

// The banner: its colour, with the local picture or the banner's image over it.
class BannerView : public QWidget {
public:
    BannerView(const std::optional<ProfileBanner> &banner, const std::optional<QByteArray> &bytes, QWidget *parent)
        : QWidget(parent), colour_(bannerColor(banner)) {
        setObjectName(QStringLiteral("profile-banner"));
        // Local bytes win over the banner's URL. If they cannot be decoded, local_ stays null and
        // only the colour is painted; the URL is not tried instead.
        if (bytes) {
            local_ = QImage::fromData(*bytes);
        } else if (banner && !banner->imageUrl.isEmpty()) {
            image_ = new NetImage(this);
            image_->setFit(ImageFit::Cover);
            // Blank widgets stand in while the image loads or when it fails, so the colour painted
            // below stays visible.
            image_->setPlaceholder(new QWidget);
            image_->setErrorView(new QWidget);
            // The URL is held back until the first resize, so that the image has its geometry and
            // box before it is told what to load.
            url_ = banner->imageUrl;
        }
    }
    NetImage *image() const { return image_; }

protected:
    void resizeEvent(QResizeEvent *) override {
        if (!image_) return;
        image_->setGeometry(rect());
        image_->setBox(width(), height());
        // The image is a child widget and would paint square corners over the rounded shape, so it
        // is masked to the same path that paintEvent() fills.
        image_->setMask(QRegion(topRounded(QRectF(rect()), kCardRadius).toFillPolygon().toPolygon()));
        // The exchange leaves url_ empty, so later resizes update only geometry, box and mask and
        // do not set the URL again.
        if (!url_.isEmpty()) image_->setUrl(std::exchange(url_, QString()));
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QPainterPath shape = topRounded(QRectF(rect()), kCardRadius);
        p.fillPath(shape, colour_);
        if (local_.isNull()) return;
        // Cover: scaled to fill, centred, cut at the shape.
        const QSizeF scaled = QSizeF(local_.size()).scaled(size(), Qt::KeepAspectRatioByExpanding);
        const QRectF target((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled.width(), scaled.height());
        p.setClipPath(shape);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, local_);
    }

private:
    QColor colour_;
    QImage local_;
    NetImage *image_ = nullptr;
    QString url_;
};

// The white circle that sets the avatar off from the banner, inside the
// avatar block with the ring's room around it.
class AvatarBlock : public QWidget {
public:
    explicit AvatarBlock(QWidget *parent) : QWidget(parent) {
        setObjectName(QStringLiteral("profile-avatar-block"));
        // The block is wider than the circle it draws, so it lets clicks through to whatever lies
        // under it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        const double d = ProfileCard::kAvatarSize + 2 * kWhiteRim;
        // place() makes the block wider than the circle by the ring's room on both sides, so this
        // offset equals that room, or 0 without a ring.
        const double off = (width() - d) / 2;
        p.drawEllipse(QRectF(off, off, d, d));
    }
};

// The custom status, or the prompt to set one, in a rounded bubble with a
// thought-bubble tail towards the avatar. The widget has room on its left
// and below for the tail; bubbleRect() is the bubble itself.
class StatusBubble : public QWidget {
public:
    static constexpr int kTailLeft = 11;
    static constexpr int kTailBelow = 11;
    static constexpr int kPadX = 12;
    static constexpr int kPadY = 8;
    static constexpr int kMinHeight = 36;

    StatusBubble(std::optional<CustomStatus> status, std::optional<QString> hint, QWidget *parent)
        : QWidget(parent), status_(std::move(status)), hint_(hint.value_or(QString())) {
        setObjectName(QStringLiteral("profile-status-bubble"));
        if (status_ && !status_->emoji.isEmpty()) emojiPart_ = status_->emoji + QLatin1Char(' ');
    }

    QRect bubbleRect() const { return QRect(kTailLeft, 0, width() - kTailLeft, height() - kTailBelow); }

    // Lays the bubble out for at most `maxWidth` (the bubble, tail excluded).
    void fit(int maxWidth) {
        // Keeps the inner width at 1 or more, even when a very narrow card leaves zero or negative
        // room.
        maxWidth = std::max(maxWidth, 2 * kPadX + 1);
        const int inner = maxWidth - 2 * kPadX;
        int w = 0;
        int h = 0;
        if (status_) {
            QTextLayout probe;
            layoutText(probe, 1e6);
            // Laid out on a practically endless line, the text gives its unwrapped width. It is
            // rounded up because paintEvent() wraps at exactly this width, and a fraction too
            // little would push the last word onto a new line.
            w = int(std::ceil(probe.lineAt(0).naturalTextWidth()));
            w = std::min(w, inner);
            QTextLayout layout;
            const int count = layoutText(layout, inner);
            shown_ = emojiPart_ + status_->text;
            if (count > 2) {
                // Two lines, the second cut with an ellipsis.
                const QTextLine second = layout.lineAt(1);
                // Takes everything from the start of the second line to the end of the text and
                // elides it to one line's width. If the text wraps into four lines and the second
                // starts at character 20, the first 20 characters stay and the rest becomes the
                // cut second line.
                const QString rest = shown_.mid(second.textStart());
                shown_ = shown_.left(second.textStart()) +
                         QFontMetrics(textFont()).elidedText(rest, Qt::ElideRight, inner);
            }
            QTextLayout final;
            // Measures the text again as it will be drawn, since the cut changes the line breaks.
            // At most two lines count towards the height, the same limit paintEvent() uses.
            layoutText(final, inner, shown_);
            h = 0;
            for (int i = 0; i < std::min(final.lineCount(), 2); ++i) h += int(std::ceil(final.lineAt(i).height()));
        } else {
            const QFontMetrics fm(hintFont());
            // 16 for the icon and 6 for the gap; paintEvent() starts the hint text at the same 22
            // pixels.
            const int textRoom = inner - 16 - 6;
            shown_ = fm.elidedText(hint_, Qt::ElideRight, std::max(0, textRoom));
            w = 16 + 6 + fm.horizontalAdvance(shown_);
            h = std::max(16, fm.height());
        }
        const int bubbleW = w + 2 * kPadX;
        // Two 20-pixel lines give 40 + 16 = 56, and the widget becomes 56 + 11 = 67 high with the
        // tail. A single such line gives exactly the minimum of 36.
        const int bubbleH = std::max(kMinHeight, h + 2 * kPadY);
        setFixedSize(bubbleW + kTailLeft, bubbleH + kTailBelow);
        // The class is local to this file, so the property lets outside code read the drawn text
        // through a plain QWidget pointer.
        setProperty("shownText", shown_);
        update();
    }

    bool isHint() const { return !status_; }
    QString shownText() const { return shown_; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset centres the one-pixel pen on whole pixels, which keeps the
        // antialiased outline sharp.
        const QRectF bubble = QRectF(bubbleRect()).adjusted(0.5, 0.5, -0.5, -0.5);
        paintShadow(p, bubble, 14);
        p.setPen(QPen(cardColour(status_ ? kCardLine : kHintLine), 1));
        p.setBrush(Qt::white);
        p.drawRoundedRect(bubble, 14, 14);
        // The tail: two small circles towards the avatar, below on the left.
        p.setPen(QPen(cardColour(kCardLine), 1));
        // QRect::bottom() is the last row inside the rect, so one is added to get the edge. In a
        // 67-pixel-high widget the edge is 56: the large circle spans y 52 to 61 and the small one
        // 62 to 67, x 0 to 5. The small circle touches the widget's corner, so kTailLeft and
        // kTailBelow may not shrink unless the tail does.
        const double bottom = bubbleRect().bottom() + 1;
        const double left = bubbleRect().left();
        p.drawEllipse(QRectF(left - 4, bottom + 5 - 9, 9, 9).adjusted(0.5, 0.5, -0.5, -0.5));
        p.drawEllipse(QRectF(left - 11, bottom + 11 - 5, 5, 5).adjusted(0.5, 0.5, -0.5, -0.5));

        const QRect inner = bubbleRect().adjusted(kPadX, kPadY, -kPadX, -kPadY);
        if (status_) {
            QTextLayout layout;
            // Uses the text and width that fit() settled on, so the breaks match the measured
            // ones; fit() has to run before the first paint.
            const int count = layoutText(layout, inner.width(), shown_);
            double textHeight = 0;
            for (int i = 0; i < std::min(count, 2); ++i) textHeight += layout.lineAt(i).height();
            // Height left over from kMinHeight is split evenly above and below the text.
            const double top = inner.top() + (inner.height() - textHeight) / 2;
            p.setPen(cardColour(0xFF334155));
            double y = top;
            for (int i = 0; i < std::min(count, 2); ++i) {
                QTextLine line = layout.lineAt(i);
                // layoutText() stacked the lines by position, and draw() adds a line's position to
                // the point it is given. Without this reset the second line would be moved down
                // twice.
                line.setPosition(QPointF(0, 0));
                line.draw(&p, QPointF(inner.left(), y));
                y += line.height();
            }
            return;
        }
        const QRect row(inner.left(), inner.top(), inner.width(), inner.height());
        p.setFont(materialFont(16, true));
        p.setPen(cardColour(kCardIcon));
        p.drawText(QRect(row.left(), row.top(), 16, row.height()), Qt::AlignCenter, QStringLiteral("mood"));
        p.setFont(hintFont());
        p.setPen(cardColour(0xFF64748B));
        p.drawText(QRect(row.left() + 22, row.top(), row.width() - 22, row.height()), Qt::AlignVCenter | Qt::AlignLeft,
                   shown_);
    }

private:
    static QFont textFont() { return pixelFont(13, QFont::Medium); }
    static QFont hintFont() { return pixelFont(13); }

    // Lays `text` (the emoji part, then the status text) out at `width`; the line count.
    int layoutText(QTextLayout &layout, double width, const QString &text = QString()) const {
        const QString all = text.isNull() ? emojiPart_ + (status_ ? status_->text : QString()) : text;
        layout.setText(all);
        layout.setFont(textFont());
        QList<QTextLayout::FormatRange> formats;
        if (!emojiPart_.isEmpty()) {
            QTextLayout::FormatRange emoji;
            emoji.start = 0;
            // The text may be cut shorter than the emoji part, so the larger font's range is
            // clamped to what is there.
            emoji.length = int(std::min(emojiPart_.size(), all.size()));
            emoji.format.setFont(pixelFont(16));
            formats << emoji;
        }
        layout.setFormats(formats);
        QTextOption option;
        // Breaks inside a word when the word alone is wider than the line, so a long unbroken text
        // still wraps within the bubble.
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        double y = 0;
        while (true) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) break;
            line.setLineWidth(width);
            line.setPosition(QPointF(0, y));
            y += line.height();
        }
        layout.endLayout();
        return layout.lineCount();
    }

    std::optional<CustomStatus> status_;
    QString hint_;
    QString emojiPart_;
    QString shown_;
};

// A one-line text cut with an ellipsis at the width it gets.
class ElidedText : public QWidget {
public:
    ElidedText(QString text, QFont font, QColor colour, QWidget *parent)
        : QWidget(parent), text_(std::move(text)), font_(std::move(font)), colour_(std::move(colour)) {
        // The horizontal size hint is ignored, so a long text cannot widen the card; it takes the
        // width the layout has left and is elided to it.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
        setFixedHeight(QFontMetrics(font_).height());
    }
    const QString &text() const { return text_; }
    // Computed from the current width on each call, so no cut text has to be kept up to date on
    // resize.
    QString shownText() const { return QFontMetrics(font_).elidedText(text_, Qt::ElideRight, width()); }
    QSize sizeHint() const override { return {QFontMetrics(font_).horizontalAdvance(text_), height()}; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setFont(font_);
        p.setPen(colour_);
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, shownText());
    }

private:
    QString text_;
    QFont font_;
    QColor colour_;
};

// The name and the badges after it, wrapping onto more lines when they do
// not fit: 8 apart, 4 between lines, centred on each line.
class NameRow : public QWidget {
public:
    // Takes the label and the badges as children, so Qt deletes them together with this row.
    NameRow(QLabel *name, QList<QWidget *> badges, QWidget *parent) : QWidget(parent), name_(name), badges_(std::move(badges)) {
        name_->setParent(this);
        for (QWidget *b : badges_) b->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    // Runs the same pass that places the widgets, only without applying it, so the height promised
    // to the layout matches the result in resizeEvent().
    int heightForWidth(int w) const override { return arrange(w, false); }
    QSize sizeHint() const override { return {200, arrange(200, false)}; }

protected:
    void resizeEvent(QResizeEvent *) override { arrange(width(), true); }

private:
    // Fills lines greedily and returns the total height. With w = 200, a name 120 wide and badges
    // of 50 and 60, the first line reaches 120 + 8 + 50 = 178; adding 8 + 60 would make 246, so
    // the last badge wraps. With heights of 24 and 20 for the two lines the result is 24 + 4 + 20
    // = 48.
    int arrange(int w, bool apply) const {
        struct Item {
            QWidget *widget;
            QSize size;
        };
        QList<Item> items;
        const int nameW = std::min(w, name_->sizeHint().width());
        // The name is limited to the row's width and wraps inside its own box, so its height is
        // asked for at that width.
        items.push_back({name_, QSize(nameW, name_->heightForWidth(nameW))});
        for (QWidget *b : badges_) items.push_back({b, b->sizeHint().boundedTo(QSize(w, 1 << 20))});
        int y = 0;
        qsizetype i = 0;
        while (i < items.size()) {
            qsizetype j = i;
            int lineW = 0;
            int lineH = 0;
            // The first item of a line is taken without a width test, so the outer loop advances
            // even when an item fills or exceeds the row.
            while (j < items.size() && (j == i || lineW + 8 + items[j].size.width() <= w)) {
                lineW += (j == i ? 0 : 8) + items[j].size.width();
                lineH = std::max(lineH, items[j].size.height());
                ++j;
            }
            if (apply) {
                int x = 0;
                for (qsizetype k = i; k < j; ++k) {
                    items[k].widget->setGeometry(x, y + (lineH - items[k].size.height()) / 2, items[k].size.width(),
                                                 items[k].size.height());
                    x += items[k].size.width() + 8;
                }
            }
            // The gap is added only when another line follows, so no empty strip is left at the
            // bottom.
            y += lineH + (j < items.size() ? 4 : 0);
            i = j;
        }
        return y;
    }

    QLabel *name_;
    QList<QWidget *> badges_;
};

QToolButton *miniAction(const QString &glyph, const QString &label, const QString &name, QWidget *parent) {
    auto *button = new QToolButton(parent);
    button->setObjectName(name);
    button->setToolTip(label);
    // The button's text is just an icon's name, so the label has to reach screen readers and the
    // tooltip separately.
    button->setAccessibleName(label);
    button->setText(glyph);
    button->setFont(materialFont(14, true));
    button->setAutoRaise(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(22, 22);
    button->setStyleSheet(QStringLiteral("QToolButton { color: #94A3B8; border: none; border-radius: 11px; padding: 4px; }"
                                         "QToolButton:hover { background: rgba(15, 23, 42, 0.06); }"
                                         "QToolButton:pressed { background: rgba(15, 23, 42, 0.12); }"));
    return button;
}

} // namespace

// Expects seven characters, a sign and six hex digits: "#336699" parses to 0x336699 and becomes
// opaque 0xFF336699. A missing banner, another length or digits that do not parse give the light
// grey default.
QColor bannerColor(const std::optional<ProfileBanner> &banner) {
    if (banner && banner->color.size() == 7) {
        bool ok = false;
        const uint rgb = banner->color.mid(1).toUInt(&ok, 16);
        if (ok) return QColor::fromRgba(0xFF000000u | rgb);
    }
    return QColor::fromRgba(0xFFE2E8F0);
}

QString customStatusLine(qint64 userId) {
    const auto status = AvatarRings::I().statusFor(userId);
    return status ? status->line() : QString();
}

// A presence the user chose beats the measured one, and "invisible" is reported as plain
// "offline". An empty or unknown choice falls through to presenceState(). No value, for a missing
// user or a bot, means no dot is drawn.
std::optional<QString> effectivePresence(const std::optional<ChatUser> &user) {
    if (!user || user->isBot) return std::nullopt;
    const QString manual = user->manualPresence;
    if (manual == u"available") return QStringLiteral("online");
    if (manual == u"away") return QStringLiteral("away");
    if (manual == u"busy") return QStringLiteral("busy");
    if (manual == u"invisible") return QStringLiteral("offline");
    return user->presenceState();
}

// Gives no value for ids of zero or below and for the signed-in user, so neither gets a presence
// in a group.
std::optional<QString> groupSenderPresence(qint64 senderId) {
    if (senderId <= 0) return std::nullopt;
    ChatController &engine = ChatController::I();
    if (senderId == engine.me().id) return std::nullopt;
    return effectivePresence(engine.knownUser(senderId));
}

// `contact_handle` is used unless it is null, then `handle`. A missing @ is put in front, so "ana"
// and "@ana" both give "@ana". If the chosen value is blank, the e-mail is returned without an @.
QString profileHandle(const Json &user) {
    const Json &contact = json_fields::at(user, "contact_handle");
    const QString handle = asStr(contact.is_null() ? json_fields::at(user, "handle") : contact).trimmed();
    if (!handle.isEmpty()) return handle.startsWith(u'@') ? handle : QLatin1Char('@') + handle;
    return asStr(json_fields::at(user, "email")).trimmed();
}

ProfileCard::Fields profileCardFields(qint64 userId) {
    ProfileCard::Fields card{.userId = userId};
    const auto user = ChatController::I().knownUser(userId);
    // For a user the controller does not know, the card carries the id alone; the constructor then
    // leaves out the handle and subtitle rows.
    if (!user) return card;
    card.name = user->name;
    card.avatarUrl = user->avatarUrl;
    card.handle = profileHandle(user->toJson());
    QStringList subtitle;
    // Blank parts are dropped before joining, so a role without a department shows no dangling
    // separator. The role label is in the language set at the time of this call.
    for (const QString &part : {user->roleLabel(AppLang::code().value()), user->departmentName})
        if (!part.trimmed().isEmpty()) subtitle << part.trimmed();
    card.subtitle = subtitle.join(QStringLiteral(" · "));
    card.presence = effectivePresence(user);
    return card;
}

ProfileCard::ProfileCard(Fields fields, QWidget *parent) : QWidget(parent), fields_(std::move(fields)) {
    setObjectName(QStringLiteral("profile-card-%1").arg(fields_.userId));
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);

    column_ = new QWidget(this);
    auto *col = new QVBoxLayout(column_);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto *name = new QLabel(fields_.name);
    name->setObjectName(QStringLiteral("profile-card-name"));
    name->setWordWrap(true);
    name->setStyleSheet(QStringLiteral("font-size: 20px; font-weight: 700; color: #0F172A; line-height: 1.2;"));
    col->addWidget(new NameRow(name, fields_.badges, column_));
    // The badges now belong to the row, so the card drops its own pointers to them.
    fields_.badges.clear();
    if (!fields_.handle.isEmpty()) {
        col->addSpacing(2);
        auto *row = new QHBoxLayout;
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
        auto *handle = new ElidedText(fields_.handle, pixelFont(13, QFont::Medium), cardColour(0xFF475569), column_);
        handle->setObjectName(QStringLiteral("profile-handle"));
        row->addWidget(handle, 1);
        row->addSpacing(4);
        auto *copy = miniAction(QStringLiteral("content_copy"), zelto::tr("Copiar", "コピー", "Copy"),
                                QStringLiteral("profile-copy-handle"), column_);
        auto *shareButton = miniAction(QStringLiteral("share"), zelto::tr("Compartilhar", "共有", "Share"),
                                       QStringLiteral("profile-share"), column_);
        connect(copy, &QToolButton::clicked, this, &ProfileCard::copyHandle);
        connect(shareButton, &QToolButton::clicked, this, &ProfileCard::share);
        row->addWidget(copy);
        row->addWidget(shareButton);
        col->addLayout(row);
    }
    if (!fields_.subtitle.isEmpty()) {
        col->addSpacing(4);
        auto *subtitle = new QLabel(fields_.subtitle);
        subtitle->setObjectName(QStringLiteral("profile-subtitle"));
        subtitle->setWordWrap(true);
        subtitle->setStyleSheet(QStringLiteral("font-size: 13px; color: #64748B;"));
        col->addWidget(subtitle);
    }
    if (fields_.footer) {
        col->addSpacing(12);
        // The layout hands the footer to the column widget, and the exchange clears the card's
        // pointer. The footer is therefore added once and rebuild() leaves it alone.
        col->addWidget(std::exchange(fields_.footer, nullptr));
    }

    // The column is placed by hand, under the banner: when what it holds
    // changes its height (a footer line that arrives later, a badge), the card's
    // own height for its width changes too, and the layout around it must hear it.
    column_->installEventFilter(this);

    // The callbacks ignore the value they are given, because rebuild() reads all three again from
    // the store for this user.
    AvatarRings &store = AvatarRings::I();
    store.rings().listen(this, [this](const auto &) { rebuild(); });
    store.statuses().listen(this, [this](const auto &) { rebuild(); });
    store.banners().listen(this, [this](const auto &) { rebuild(); });
    rebuild();
}

// The room a ring needs on one side of the avatar, stroke plus gap; place() adds it twice for the
// block's full size.
double ProfileCard::ringAllowance(const QString &ring) {
    return ring.isEmpty() ? 0 : AvatarRing::decorStroke(kAvatarSize) + AvatarRing::decorGap(kAvatarSize);
}

QRect ProfileCard::cardRect() const { return rect().adjusted(kShadowMargin, kShadowMargin, -kShadowMargin, -kShadowMargin); }

// Takes off the shadow margins and insets to get the column's width, asks the column for its
// height there, and adds the fixed parts back. The result must mirror place(); otherwise the
// column would get more or less height than it needs.
int ProfileCard::heightForWidth(int width) const {
    const int inner = width - 2 * kShadowMargin - 2 * kInset;
    const int column = column_->layout()->hasHeightForWidth() ? column_->layout()->totalHeightForWidth(inner)
                                                              : column_->sizeHint().height();
    return kColumnTop + column + kBottomInset + 2 * kShadowMargin;
}

QSize ProfileCard::sizeHint() const { return {360, heightForWidth(360)}; }

QWidget *ProfileCard::makeAvatar() {
    // The builder runs again on each rebuild and its widget goes into a box that the next rebuild
    // discards, so it must return a new widget every time, already sized, as width() and height()
    // are read right below.
    QWidget *avatar = fields_.avatarBuilder ? fields_.avatarBuilder(kAvatarSize) : nullptr;
    if (!avatar)
        avatar = new Avatar({.url = fields_.avatarUrl.value_or(QString()),
                             .name = fields_.name,
                             .seed = Json(fields_.userId),
                             .size = AvatarSize::md,
                             .dimension = double(kAvatarSize),
                             .ring = QString()});
    auto *box = new QWidget;
    box->setFixedSize(kAvatarSize, kAvatarSize);
    avatar->setParent(box);
    avatar->move((kAvatarSize - avatar->width()) / 2, (kAvatarSize - avatar->height()) / 2);
    if (ring_.isEmpty()) return box;
    return new AvatarRing(ring_, kAvatarSize, box);
}

void ProfileCard::rebuild() {
    for (QWidget *w : {banner_, avatarBlock_, avatar_, dot_, bubble_})
        if (w) {
            // Unparenting at once keeps the old widgets out of child lookups, where the new ones
            // use the same object names. deleteLater() puts off the destruction, so a rebuild
            // started from within one of them does not destroy it in mid-call.
            w->hide();
            w->setParent(nullptr);
            w->deleteLater();
        }
    AvatarRings &store = AvatarRings::I();
    ring_ = store.styleFor(fields_.userId);
    // A status passed in with the fields wins over the stored one, so a card can show a status
    // that the store does not hold.
    const auto status = fields_.status ? fields_.status : store.statusFor(fields_.userId);

    banner_ = new BannerView(store.bannerFor(fields_.userId), fields_.bannerBytes, this);
    avatarBlock_ = new AvatarBlock(this);
    avatar_ = makeAvatar();
    avatar_->setParent(this);
    dot_ = fields_.presence ? new PresenceDot(*fields_.presence, kDotSize, Qt::white, this) : nullptr;
    // Reads as (status || hint) ? bubble : none. If both are set, the bubble shows the status.
    bubble_ = status || fields_.statusHint ? new StatusBubble(status, fields_.statusHint, this) : nullptr;
    // Geometry comes before show(), so nothing flashes at a default position and the bubble has
    // been through fit() before it paints.
    place();
    banner_->lower();
    // Raising in this order stacks the white block, the avatar, the dot and then the bubble, each
    // above the one before, with the banner beneath them all.
    for (QWidget *w : {avatarBlock_, avatar_, dot_, bubble_})
        if (w) {
            w->raise();
            w->show();
        }
    banner_->show();
}

void ProfileCard::place() {
    if (!banner_) return;
    const QRect card = cardRect();
    const int x0 = card.left();
    const int y0 = card.top();
    const double a = ringAllowance(ring_);
    banner_->setGeometry(x0, y0, card.width(), kBannerHeight);
    const double block = kAvatarSize + 2 * kWhiteRim + 2 * a;
    // The block moves up and left by the ring's room, so the white circle stays put: with room of
    // 5 it starts at x0 + 11 and draws the circle 5 further in, at x0 + 16, just as without a
    // ring.
    avatarBlock_->setGeometry(int(std::lround(x0 + kInset - a)), int(std::lround(y0 + kBlockTop - a)), int(std::lround(block)),
                              int(std::lround(block)));
    const int avatarX = x0 + kInset + kWhiteRim;
    const int avatarY = y0 + kBlockTop + kWhiteRim;
    const int over = ring_.isEmpty() ? 0 : AvatarRing::overflow(ring_, kAvatarSize);
    // A ringed avatar's widget is larger than the avatar, so it starts `over` pixels earlier and
    // the picture keeps its place.
    avatar_->move(avatarX - over, avatarY - over);
    // The dot's lower right corner lands 2 pixels outside the corner of the avatar's box.
    if (dot_) dot_->move(avatarX + kAvatarSize + 2 - kDotSize, avatarY + kAvatarSize + 2 - kDotSize);
    // The cast holds because rebuild() stores either a StatusBubble or null here; keep it so if
    // another kind of widget is ever added.
    if (auto *bubble = static_cast<StatusBubble *>(bubble_)) {
        const int left = int(std::lround(112 + a + 6));
        // Without a ring `left` is 118, so a card 340 wide leaves the bubble 340 - 12 - 118 = 210,
        // ending 12 before the card's edge. The move then subtracts the tail's room, so it is the
        // bubble and not its tail that starts at `left`.
        bubble->fit(card.width() - 12 - left);
        bubble->move(x0 + left - StatusBubble::kTailLeft, y0 + 82);
    }
    column_->setGeometry(x0 + kInset, y0 + kColumnTop, card.width() - 2 * kInset,
                         card.height() - kColumnTop - kBottomInset);
}

void ProfileCard::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    place();
}

bool ProfileCard::eventFilter(QObject *watched, QEvent *event) {
    // updateGeometry() makes the surrounding layout ask heightForWidth() again. The event is
    // passed on, so the column still lays itself out.
    if (watched == column_ && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QWidget::eventFilter(watched, event);
}

void ProfileCard::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The banner is a child and covers the top of this shape, which is why both use kCardRadius.
    const QRectF card = QRectF(cardRect()).adjusted(0.5, 0.5, -0.5, -0.5);
    paintShadow(p, card, kCardRadius);
    p.setPen(QPen(cardColour(kCardLine), 1));
    p.setBrush(Qt::white);
    p.drawRoundedRect(card, kCardRadius, kCardRadius);
}

// Copies the whole handle even when the row shows it cut with an ellipsis; for a user without a
// handle this is the e-mail.
void ProfileCard::copyHandle() {
    platform::Clipboard::setText(fields_.handle);
    toast(zelto::tr("Copiado", "コピーしました", "Copied"));
}

// The button exists only when the handle is not empty, so the text has both parts, as in "Ana ·
// @ana".
void ProfileCard::share() {
    // Sharing is best effort: a system without a share sheet says no, and that is fine.
    platform::Share::I().shareText(fields_.name + QStringLiteral(" · ") + fields_.handle, QStringLiteral("ZELTO"));
}

} // namespace zelto
