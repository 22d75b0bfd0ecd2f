/*
 * Draws one conversation that is tied to a demand as a list row: sector tile, code, name, unread
 * badge or spinner, and a line of participants, tags and a note. The free functions work out the
 * parts from the conversation, and the constructor turns them into child widgets once, so a
 * changed conversation needs a new row. After that only hover and press state changes, and the
 * mouse handlers use it to tell a tap from a long press.
 */
#include "zelto/screens/home/context_row.h"

#include "zelto/core/models/json_read.h"
#include "zelto/core/previews.h"
#include "zelto/core/visitor_flow.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace zelto {

namespace {
// The most avatars a row shows; the remaining participants go into the "+N" label.
constexpr int kContextAvatars = 5;
const QColor kContextCode{0x0A, 0x58, 0xCA};
} // namespace

// Production is the fallback: a conversation without a context, or with a sector not named here,
// gets its icon, colors and label.
ContextSectorStyle contextSectorStyle(const Conversation &c) {
    const QString sector = c.context ? c.context->sector() : QString();
    if (sector == QLatin1String("dx"))
        return {QStringLiteral("dx"), 0xE093, QColor(0x7C3AED), QColor(0xF5F3FF), w(QStringLiteral("context_sector_dx"))};
    if (sector == QLatin1String("quotes"))
        return {QStringLiteral("quotes"), 0xE1BC, QColor(0x0284C7), QColor(0xF0F9FF), w(QStringLiteral("context_sector_quotes"))};
    return {QStringLiteral("production"), 0xE29F, QColor(0xD97706), QColor(0xFFFBEB),
            w(QStringLiteral("context_sector_production"))};
}

// Gives the avatars to show, the number left over and the width they take. Without a context all
// of these keep their defaults.
ContextParticipants contextParticipants(const Conversation &c) {
    ContextParticipants out;
    if (!c.context) return out;
    const Json &list = asList(json_fields::at(*c.context->raw, "participants"));
    for (const Json &v : list) {
        // Entries that are not objects are skipped before the limit is tested, so they do not use
        // up one of the five places.
        if (!v.is_object()) continue;
        if (out.shown.size() == kContextAvatars) break;
        out.shown << ChatUser::fromJson(v, false);
    }
    // The total comes from participantCount(), not from the list's length, so the list may hold
    // fewer people than take part. A total below the number shown gives 0, and the upper bound
    // keeps the cast to int in range.
    const qint64 rest = c.context->participantCount() - out.shown.size();
    out.more = rest >= 1 ? static_cast<int>(std::min<qint64>(rest, 1'000'000)) : 0;
    // With 8 participants and 5 shown, more is 3 and the width is 21 * 5 + 24 = 129. The
    // constructor builds the matching widgets, so a change of sizes or spacing there has to be
    // carried over here.
    out.leadWidth = 21.0 * out.shown.size() + (out.more ? 24 : 0);
    return out;
}

// Label and color are decided separately: a portal conversation is labelled by its external kind,
// while the color follows the audience alone, red for external and green for everything else.
TagSpec contextAudienceTag(const Conversation &c) {
    const bool externalAudience = c.context && c.context->audience() == QLatin1String("external");
    QString label;
    if (c.isPortal()) label = externalKindLabel(c.externalKind());
    else label = w(externalAudience ? QStringLiteral("context_audience_external") : QStringLiteral("context_audience_internal"));
    if (externalAudience) return {label, QColor(0xBE123C), QColor(0xFFF1F2)};
    return {label, QColor(0x047857), QColor(0xECFDF5)};
}

// Falls back from the message preview to the client's name, and to an empty note without a
// context.
QString contextRowNote(const Conversation &c) {
    const QString preview = conversationPreview(c);
    if (!preview.isEmpty()) return preview;
    return c.context ? c.context->clientName() : QString();
}

ContextRow::ContextRow(const Conversation &c, bool busy, std::function<void()> onTap, std::function<void()> onMenu,
                       QWidget *parent)
    : QWidget(parent), busy_(busy), onTap_(std::move(onTap)), onMenu_(std::move(onMenu)) {
    setObjectName(QStringLiteral("context-row-%1").arg(c.id));
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    const ContextSectorStyle style = contextSectorStyle(c);

    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(8, 6, 8, 6);
    row->setSpacing(8);
    auto *tile = new QLabel(lucideGlyph(style.glyph), this);
    tile->setObjectName(QStringLiteral("context-row-sector"));
    tile->setFont(lucideFont(15));
    tile->setAlignment(Qt::AlignCenter);
    tile->setFixedSize(32, 32);
    tile->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border-radius: 8px; }")
                            .arg(style.fg.name(), style.bg.name()));
    row->addWidget(tile, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const QString code = c.context ? c.context->code().trimmed() : QString();
    // A code that is missing or only spaces gets no label, so the name moves up to the top.
    if (!code.isEmpty()) {
        auto *codeLabel = new ElidedLabel(code.toUpper(), this);
        codeLabel->setObjectName(QStringLiteral("context-row-code"));
        codeLabel->setFont(kitFont(10, QFont::Bold));
        codeLabel->setStyleSheet(QStringLiteral("color: %1;").arg(kContextCode.name()));
        column->addWidget(codeLabel);
    }
    auto *titleLine = new QHBoxLayout;
    titleLine->setSpacing(6);
    auto *name = new QLabel(c.displayName(), this);
    name->setObjectName(QStringLiteral("context-row-name"));
    name->setFont(kitFont(12, QFont::DemiBold));
    name->setStyleSheet(QStringLiteral("color: #1E293B;"));
    name->setWordWrap(true);
    // Room for two lines of text: a line spacing of 15 gives 32 pixels. With the Ignored width
    // policy below, a long name wraps within the row instead of widening it.
    name->setMaximumHeight(QFontMetrics(name->font()).lineSpacing() * 2 + 2);
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    titleLine->addWidget(name, 1, Qt::AlignTop);
    if (busy) {
        auto *spin = new Spinner(14, palette::kPrimaryBright, this);
        spin->setObjectName(QStringLiteral("context-row-spinner"));
        titleLine->addWidget(spin, 0, Qt::AlignTop);
    } else {
        // The count is capped before it is narrowed from 64 bits to int.
        auto *badge = new UnreadBadge(static_cast<int>(std::min<qint64>(c.unreadCount, 100000)), false, false, this);
        badge->setObjectName(QStringLiteral("context-row-badge"));
        titleLine->addWidget(badge, 0, Qt::AlignTop);
    }
    column->addLayout(titleLine);
    column->addSpacing(3);

    // The participants, then the tags and the note.
    const ContextParticipants people = contextParticipants(c);
    // Stays null when there is nobody to show; leadWidth is then 0, so setLead() receives a
    // matching pair.
    QWidget *lead = nullptr;
    if (!people.shown.isEmpty() || people.more) {
        lead = new QWidget;
        auto *leadRow = new QHBoxLayout(lead);
        leadRow->setContentsMargins(0, 0, 0, 0);
        leadRow->setSpacing(1);
        for (const ChatUser &u : people.shown) {
            Avatar::Fields f;
            f.url = u.avatarUrl;
            f.name = u.name;
            f.userId = u.id;
            f.size = AvatarSize::xs;
            leadRow->addWidget(new Avatar(f, lead));
        }
        if (people.more) {
            auto *more = new QLabel(QStringLiteral("+%1").arg(people.more), lead);
            more->setObjectName(QStringLiteral("context-row-more"));
            more->setFont(kitFont(10, QFont::Bold));
            more->setAlignment(Qt::AlignCenter);
            more->setFixedHeight(20);
            more->setMinimumWidth(20);
            more->setStyleSheet(QStringLiteral("QLabel { color: #475569; background: #E2E8F0; border-radius: 10px; padding: 0 4px; }"));
            leadRow->addWidget(more);
        }
    }
    auto *flow = new FlowLine(this);
    flow->setObjectName(QStringLiteral("context-row-flow"));
    flow->setLead(lead, people.leadWidth);
    flow->setTags({TagSpec{style.label, style.fg, style.bg}, contextAudienceTag(c)});
    flow->setNote(contextRowNote(c));
    column->addWidget(flow);
    row->addLayout(column, 1);

    longPress_.setCallback([this] {
        // Set before the menu opens, so that releasing the button afterwards does not count as a
        // tap as well.
        longPressed_ = true;
        if (onMenu_) onMenu_();
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    // The platform's context menu request, such as a right click, opens the same menu as a long
    // press. Neither way looks at busy_, which holds back only taps.
    connect(this, &QWidget::customContextMenuRequested, this, [this] {
        if (onMenu_) onMenu_();
    });
}

// Paints nothing at rest, so the parent's background shows through. When the row is both hovered
// and pressed, the pressed color wins.
void ContextRow::paintEvent(QPaintEvent *) {
    if (!hovered_ && !pressed_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(pressed_ ? palette::kTint : QColor(0xF8, 0xFA, 0xFC));
    p.drawRoundedRect(rect(), 12, 12);
}

void ContextRow::enterEvent(QEnterEvent *) {
    hovered_ = true;
    update();
}

// Leaving also ends the press: the timer is stopped so no menu opens, and with pressed_ cleared a
// later release is no tap.
void ContextRow::leaveEvent(QEvent *) {
    hovered_ = false;
    pressed_ = false;
    longPress_.stop();
    update();
}

void ContextRow::mousePressEvent(QMouseEvent *event) {
    // Other buttons go to the base class and never start the long-press timer.
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pressed_ = true;
    longPressed_ = false;
    longPress_.start(SlimRow::kLongPress);
    update();
}

void ContextRow::mouseReleaseEvent(QMouseEvent *event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    longPress_.stop();
    // A tap needs a press that began here, no menu opened meanwhile, and a release inside the row,
    // so dragging out before letting go cancels it.
    const bool tap = pressed_ && !longPressed_ && rect().contains(event->position().toPoint());
    pressed_ = false;
    update();
    // The handler is called last, so no member is used after it, even if it replaces this row.
    if (tap && !busy_ && onTap_) onTap_();
}

} // namespace zelto
