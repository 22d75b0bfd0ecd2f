/*
 * Shows and changes the reply mode of a conversation, through a button, a picker and a banner.
 * ReplyModePrefs holds the shared state: the widgets listen to its changes() and read the mode
 * again instead of passing it to one another. A click on the button starts showReplyModePicker(),
 * which shows ReplyModeChoices in a popover or a sheet, waits for the id of the chosen row and
 * hands the mode to setConversation(). No widget updates itself after a choice; the new state
 * reaches them through the listeners.
 */
#include "zelto/screens/chat_room/ai_reply_modes.h"

#include "zelto/core/chat_controller.h"
#include "zelto/core/format.h"
#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/layout_helpers.h"
#include "zelto/widgets/toast.h"

#include "framework/guard.h"
#include "framework/task.h"

#include <QEvent>

#include <algorithm>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

namespace {

const QColor kAgentViolet{0x7C, 0x3A, 0xED};
const QColor kRadioBlue{0x0D, 0x6E, 0xFD};
const QColor kDisabledTile{0xF1, 0xF5, 0xF9};
constexpr char32_t kGlobalGlyph = 0xe154;  // settings
constexpr char32_t kChevronGlyph = 0xe06d;
constexpr char32_t kLockGlyph = 0xe10b;

// The picker lists its mode rows in this order, below the row for the default.
constexpr ReplyMode kReplyModes[] = {ReplyMode::manual, ReplyMode::suggest, ReplyMode::agent};

QColor withAlpha(QColor c, double a) {
    c.setAlphaF(a);
    return c;
}

QString replyModeTitle() { return zelto::tr("Modo de resposta", "返信モード", "Reply mode"); }

// One choice of the picker: icon tile, label, subtitle (a lock before it
// when disabled) and a radio mark.
class ReplyModeRow : public QWidget {
public:
    struct Fields {
        QString id;
        QString label;
        QString subtitle;
        char32_t glyph = 0;
        QColor color;
        bool selected = false;
        bool enabled = true;
    };
    // A disabled row stays in the list, so that its subtitle can say why it can't be chosen. The
    // subtitle is also the tooltip, since the painted line may be cut short. The height depends on
    // whether there is a subtitle, and paintEvent() places its lines by that.
    ReplyModeRow(Fields f, std::function<void(const QString &)> choose, QWidget *parent)
        : QWidget(parent), f_(std::move(f)), choose_(std::move(choose)) {
        setObjectName(QStringLiteral("reply-mode-") + f_.id);
        setProperty("selected", f_.selected);
        setEnabled(f_.enabled);
        // Makes Qt repaint the row when the pointer enters or leaves; without it the tint that
        // paintEvent() picks by underMouse() could linger or be missing.
        setAttribute(Qt::WA_Hover);
        setCursor(f_.enabled ? Qt::PointingHandCursor : Qt::ArrowCursor);
        setToolTip(f_.subtitle);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(f_.subtitle.isEmpty() ? 44 : 56);
    }
    QSize sizeHint() const override {
        // The label counts in full, the subtitle for 260 at most, with 16 added for a lock. A
        // subtitle 300 wide counts as 260, which gives 12 + 32 + 12 + 260 + 12 + 18 + 12 = 358 if
        // the label is shorter.
        const int text = std::max(QFontMetrics(kitFont(14, QFont::DemiBold)).horizontalAdvance(f_.label),
                                  std::min(260, QFontMetrics(kitFont(12)).horizontalAdvance(f_.subtitle) + 16));
        return {12 + 32 + 12 + text + 12 + 18 + 12, height()};
    }
    bool isSelected() const { return f_.selected; }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (f_.enabled && underMouse()) p.fillRect(rect(), palette::kTint);
        const int cy = height() / 2;
        const QRect tile(12, cy - 16, 32, 32);
        p.setPen(Qt::NoPen);
        p.setBrush(f_.enabled ? withAlpha(f_.color, 0.10) : kDisabledTile);
        p.drawRoundedRect(tile, 8, 8);
        p.setFont(lucideFont(16));
        p.setPen(f_.enabled ? f_.color : palette::kMuted);
        p.drawText(tile, Qt::AlignCenter, lucideGlyph(f_.glyph));

        // Text runs from 12 px past the tile to 10 px before the radio mark. QRect::right() is the
        // last pixel inside, 43 here, so x is 55; in a row 300 wide, right is 260 and the text has
        // 205.
        const int x = tile.right() + 12, right = width() - 12 - 18 - 10;
        const QFont lf = kitFont(14, QFont::DemiBold);
        p.setFont(lf);
        p.setPen(f_.enabled ? palette::kInk : palette::kMuted);
        // With a subtitle the two lines meet at the middle: at height 56, cy is 28, the label
        // takes 8 to 28 and the subtitle 28 to 46. Without one the label is centred in the full
        // height.
        const int labelTop = f_.subtitle.isEmpty() ? 0 : cy - 20;
        const int labelHeight = f_.subtitle.isEmpty() ? height() : 20;
        p.drawText(QRect(x, labelTop, right - x, labelHeight), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetrics(lf).elidedText(f_.label, Qt::ElideRight, right - x));
        if (!f_.subtitle.isEmpty()) {
            int sx = x;
            if (!f_.enabled) {
                p.setFont(lucideFont(11));
                p.setPen(palette::kMuted);
                p.drawText(QRect(sx, cy, 12, 18), Qt::AlignCenter, lucideGlyph(kLockGlyph));
                // 12 for the lock and a gap of 4. The subtitle's width is measured from the moved
                // start, so it is elided earlier and still ends before the radio mark.
                sx += 16;
            }
            const QFont sf = kitFont(12);
            p.setFont(sf);
            p.setPen(palette::kSlateLight);
            p.drawText(QRect(sx, cy, right - sx, 18), Qt::AlignLeft | Qt::AlignVCenter,
                       QFontMetrics(sf).elidedText(f_.subtitle, Qt::ElideRight, right - sx));
        }
        const QRectF radio(width() - 12 - 18, cy - 9, 18, 18);
        if (f_.selected) {
            p.setPen(Qt::NoPen);
            p.setBrush(kRadioBlue);
            p.drawEllipse(radio);
            p.setBrush(Qt::white);
            // 18 less 5.5 on each side leaves a white dot 7 px across.
            p.drawEllipse(radio.adjusted(5.5, 5.5, -5.5, -5.5));
        } else {
            p.setPen(QPen(palette::kMuted, 1.5));
            p.setBrush(Qt::NoBrush);
            p.drawEllipse(radio.adjusted(1, 1, -1, -1));
        }
    }
    // The choice is made on release, and only inside the row, so dragging off it before letting go
    // cancels. The callback comes last because it may close the popover or sheet that holds this
    // row.
    void mouseReleaseEvent(QMouseEvent *event) override {
        if (event->button() == Qt::LeftButton && f_.enabled && rect().contains(event->position().toPoint()) && choose_)
            choose_(f_.id);
    }

private:
    Fields f_;
    std::function<void(const QString &)> choose_;
};

// The small sheet with a refused change's text.
QWidget *replyModeErrorSheet(const QString &text) {
    // Built without a parent, because the sheet that shows it takes it from a builder function.
    // The OK button closes the dialog by this same box.
    auto *box = new QWidget;
    box->setObjectName(QStringLiteral("reply-mode-error"));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(20, 20, 20, 16);
    column->setSpacing(14);
    auto *label = new QLabel(text, box);
    label->setObjectName(QStringLiteral("reply-mode-error-text"));
    label->setWordWrap(true);
    label->setFont(kitFont(14));
    column->addWidget(label);
    auto *ok = new QPushButton(QStringLiteral("OK"), box);
    ok->setObjectName(QStringLiteral("reply-mode-error-ok"));
    QObject::connect(ok, &QPushButton::clicked, box, [box] { closeDialog(box); });
    column->addWidget(ok, 0, Qt::AlignRight);
    return box;
}

} // namespace

QColor replyModeColor(ReplyMode mode) {
    switch (mode) {
    case ReplyMode::manual: return palette::kSlateLight;
    case ReplyMode::suggest: return palette::kPrimary;
    case ReplyMode::agent: return kAgentViolet;
    }
    // Reached only by a value that none of the cases lists; it then looks like manual, as does the
    // fallback in replyModeGlyph().
    return palette::kSlateLight;
}

char32_t replyModeGlyph(ReplyMode mode) {
    switch (mode) {
    case ReplyMode::manual: return 0xe130;   // pen-line
    case ReplyMode::suggest: return 0xe412;  // sparkles
    case ReplyMode::agent: return 0xe1bb;    // bot
    }
    return 0xe130;
}

// No mode means that the conversation follows the default, and "global" stands for that among the
// row ids. replyModeOfChoice() is the way back and leaves it to replyModeFromName() to give no
// mode for that id.
QString replyModeChoiceId(std::optional<ReplyMode> mode) {
    return mode ? replyModeName(*mode) : QStringLiteral("global");
}

std::optional<ReplyMode> replyModeOfChoice(const QString &id) { return replyModeFromName(id); }

QString replyModeSetByLine(const ConvReplyMode &own) {
    // No line is shown for a conversation without a mode of its own, nor when the name is blank.
    if (own.mode.isEmpty() || own.setByName.trimmed().isEmpty()) return {};
    const Json at(own.setAt.toStdString());
    const QString day = own.setAt.isEmpty() ? QString() : dayHeader(at);
    const QString time = own.setAt.isEmpty() ? QString() : formatTime(at);
    // The time hangs on the day: if the day comes out empty, the time is left out too and the line
    // holds just the name, without the separator.
    const QString when = day.isEmpty() ? QString() : day + u' ' + time;
    const QString name = own.setByName;
    const QString pt = QStringLiteral("Escolhido por ") + name + (when.isEmpty() ? QString() : QStringLiteral(" · ") + when);
    const QString ja = name + QStringLiteral(" が設定") + (when.isEmpty() ? QString() : QStringLiteral("・") + when);
    const QString en = QStringLiteral("Set by ") + name + (when.isEmpty() ? QString() : QStringLiteral(" · ") + when);
    return zelto::tr(pt, ja, en);
}

// ---- the button

ReplyModeButton::ReplyModeButton(qint64 conversationId, int size, bool compact, QWidget *parent)
    : QAbstractButton(parent), conversationId_(conversationId), size_(size), compact_(compact) {
    // The button keeps no choice of its own. follow() runs on each change of the preferences and
    // once here, for the first state.
    setObjectName(QStringLiteral("reply-mode-button"));
    setCursor(Qt::PointingHandCursor);
    ReplyModePrefs::I().changes().listen(this, [this](std::uint64_t) { follow(); });
    connect(this, &QAbstractButton::clicked, this, [this] {
        // The picker is a coroutine that outlasts the click, so it is detached. It takes the id by
        // value and watches the button through a QPointer, which lets the button go away while the
        // picker is open.
        framework::detach(showReplyModePicker(this, conversationId_), QStringLiteral("reply_mode_picker"));
    });
    follow();
}

// Reads the effective mode, so a conversation that follows the default shows the default's icon
// and label. The mode's label also sets the width, which is why the geometry is renewed along with
// the picture.
void ReplyModeButton::follow() {
    mode_ = ReplyModePrefs::I().effective(conversationId_);
    const QString text = replyModeTitle() + QStringLiteral(": ") + replyModeLabel(mode_);
    setToolTip(text);
    setAccessibleName(text);
    setProperty("mode", replyModeName(mode_));
    updateGeometry();
    update();
}

// sizeHint() and paintEvent() both ask here, so the reserved width and the drawn content agree.
// The window's width decides, not the button's, which itself depends on the answer.
bool ReplyModeButton::showsLabel() const {
    const QWidget *w = window();
    return !compact_ && w && w->width() >= kReplyModeLabelMinWidth;
}

QSize ReplyModeButton::sizeHint() const {
    if (!showsLabel()) return {size_, size_};
    const int label = QFontMetrics(kitFont(12, QFont::DemiBold)).horizontalAdvance(replyModeLabel(mode_));
    // Margin, icon, gap, label, gap, chevron and margin: a label 60 wide gives 10 + 16 + 6 + 60 +
    // 4 + 12 + 10 = 118. paintEvent() steps through the same numbers, so change both together.
    return {std::max(size_, 10 + 16 + 6 + label + 4 + 12 + 10), size_};
}

void ReplyModeButton::showEvent(QShowEvent *event) {
    QAbstractButton::showEvent(event);
    // The button may have been moved to another window since it was last shown, so the filter is
    // taken off the old one and put on the new. A button that is its own window doesn't filter
    // itself.
    if (window() != watchedWindow_) {
        if (watchedWindow_) watchedWindow_->removeEventFilter(this);
        watchedWindow_ = window();
        if (watchedWindow_ && watchedWindow_ != this) watchedWindow_->installEventFilter(this);
    }
    // A size asked for before showing may have been worked out against another window, so the
    // layout is told to ask again.
    updateGeometry();
}

bool ReplyModeButton::eventFilter(QObject *watched, QEvent *event) {
    // Resizing the window past kReplyModeLabelMinWidth turns the label on or off even if the
    // button's own size hasn't changed yet. The event is only observed and goes on to the base
    // class.
    if (watched == watchedWindow_ && event->type() == QEvent::Resize) {
        updateGeometry();
        update();
    }
    return QAbstractButton::eventFilter(watched, event);
}

void ReplyModeButton::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor color = replyModeColor(mode_);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Manual mode gets no pill, so the tinted shape marks a conversation in which the AI takes
    // part.
    if (mode_ != ReplyMode::manual) {
        p.setPen(QPen(withAlpha(color, 0.25), 1));
        p.setBrush(withAlpha(color, 0.08));
        p.drawRoundedRect(box, box.height() / 2, box.height() / 2);
    }
    p.setPen(color);
    if (!showsLabel()) {
        p.setFont(lucideFont(18));
        p.drawText(rect(), Qt::AlignCenter, lucideGlyph(replyModeGlyph(mode_)));
        return;
    }
    int x = 10;
    p.setFont(lucideFont(16));
    p.drawText(QRect(x, 0, 16, height()), Qt::AlignCenter, lucideGlyph(replyModeGlyph(mode_)));
    x += 16 + 6;
    const QFont lf = kitFont(12, QFont::DemiBold);
    p.setFont(lf);
    const int lw = QFontMetrics(lf).horizontalAdvance(replyModeLabel(mode_));
    p.drawText(QRect(x, 0, lw + 2, height()), Qt::AlignLeft | Qt::AlignVCenter, replyModeLabel(mode_));
    // With a label 60 wide the text starts at 32 and the chevron at 96; the chevron ends at 108,
    // leaving the right margin of 10 that sizeHint() counted.
    x += lw + 4;
    p.setFont(lucideFont(12));
    p.drawText(QRect(x, 0, 12, height()), Qt::AlignCenter, lucideGlyph(kChevronGlyph));
}

// ---- the choices

ReplyModeChoices::ReplyModeChoices(qint64 conversationId, bool sheet, std::function<void(const QString &)> choose,
                                   QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), sheet_(sheet), choose_(std::move(choose)) {
    setObjectName(sheet ? QStringLiteral("reply-mode-sheet") : QStringLiteral("reply-mode-choices"));
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, sheet ? 16 : 6, 0, sheet ? 16 : 6);
    column_->setSpacing(0);
    ReplyModePrefs::I().changes().listen(this, [this](std::uint64_t) { rebuild(); });
    // Only the sheet shows the conversation's name, so it also follows the conversation list and
    // not just the preferences.
    if (sheet) ChatController::I().conversations.listen(this, [this](const QList<Conversation> &) { rebuild(); });
    rebuild();
}

// Builds the whole content anew on each change, which keeps selection, availability and texts
// consistent with one another. Nothing in the rows survives a rebuild, so lasting state must live
// in the preferences.
void ReplyModeChoices::rebuild() {
    discardLayoutItems(column_);
    const ReplyModePrefs &prefs = ReplyModePrefs::I();
    const std::optional<Conversation> conv = ChatController::I().conversation(conversationId_);
    // Null when the controller doesn't know the conversation; the name line is then empty, and
    // option() is asked with a null conversation.
    const Conversation *c = conv ? &*conv : nullptr;
    const bool follows = prefs.followsGlobal(conversationId_);
    const ReplyMode effective = prefs.effective(conversationId_);
    const auto choose = [this](const QString &id) {
        if (choose_) choose_(id);
    };

    if (sheet_) {
        auto *title = new QLabel(zelto::tr("Modo de resposta desta conversa", "この会話の返信モード", "Reply mode for this conversation"), this);
        title->setObjectName(QStringLiteral("reply-mode-title"));
        title->setFont(kitFont(16, QFont::Bold));
        title->setContentsMargins(16, 0, 16, 2);
        column_->addWidget(title);
        auto *name = new ElidedLabel(c ? c->displayName() : QString(), this);
        name->setObjectName(QStringLiteral("reply-mode-conversation"));
        name->setFont(kitFont(12));
        name->setStyleSheet(QStringLiteral("color: #64748B;"));
        name->setContentsMargins(16, 0, 16, 8);
        column_->addWidget(name);
    }
    const ReplyMode global = prefs.globalMode();
    // The subtitle names the current default, so the user can see what following it would mean.
    // This row is marked when the conversation has no mode of its own, and it is never disabled.
    column_->addWidget(new ReplyModeRow({QStringLiteral("global"), zelto::tr("Seguir o padrão", "デフォルトに従う", "Follow the default"),
                                         zelto::tr("Configurações", "設定", "Settings") + QStringLiteral(": ") + replyModeLabel(global),
                                         kGlobalGlyph, palette::kSlateLight, follows, true},
                                        choose, this));
    auto *divider = new QWidget(this);
    divider->setFixedHeight(1);
    divider->setStyleSheet(QStringLiteral("background: #E2E8F0;"));
    column_->addWidget(divider);
    for (ReplyMode mode : kReplyModes) {
        const ReplyModeOption option = prefs.option(mode, c);
        // When the conversation follows the default, no mode row is marked, even though the
        // effective mode equals one of them; otherwise the default row and that mode would both
        // look chosen. An unavailable mode shows its reason in place of its description.
        column_->addWidget(new ReplyModeRow({replyModeName(mode), replyModeLabel(mode),
                                             option.available ? replyModeDescription(mode) : option.reasonText(),
                                             replyModeGlyph(mode), replyModeColor(mode), !follows && effective == mode,
                                             option.available},
                                            choose, this));
    }
    if (sheet_) {
        auto *note = new QLabel(this);
        note->setObjectName(QStringLiteral("reply-mode-note"));
        note->setWordWrap(true);
        note->setFont(kitFont(12));
        QString text = zelto::tr("IA da casa (TIVRA). Mensagem enviada pela IA sai sempre marcada como IA.",
                          "社内 AI（TIVRA）を使用。AI が送るメッセージには必ず AI の表示が付きます。",
                          "In-house AI (TIVRA). Messages sent by the AI are always marked as AI.");
        // While the conversation follows the default there is no setting of its own to credit, so
        // the line is left out.
        const QString setBy = follows ? QString() : replyModeSetByLine(prefs.of(conversationId_));
        if (!setBy.isEmpty()) text += u'\n' + setBy;
        note->setText(text);
        note->setStyleSheet(QStringLiteral("QLabel { background: #F8FAFC; border: 1px solid #E2E8F0; border-radius: 10px;"
                                           " padding: 10px; color: #475569; }"));
        auto *wrap = new QWidget(this);
        auto *wrapRow = new QVBoxLayout(wrap);
        wrapRow->setContentsMargins(16, 10, 16, 0);
        wrapRow->addWidget(note);
        column_->addWidget(wrap);
    }
    // A rebuild can change the height, for instance when a subtitle or the set-by line comes or
    // goes.
    adjustSize();
}

// ---- the picker

QCoro::Task<void> showReplyModePicker(QWidget *context, qint64 conversationId) {
    // The context widget may be destroyed during any co_await below, so it is held weakly and
    // checked before it is used again.
    const QPointer<QWidget> ctx(context);
    ReplyModePrefs &prefs = ReplyModePrefs::I();
    // The rows close their popover or sheet with their id.
    auto holder = std::make_shared<QPointer<QWidget>>();
    QVariant chosen;
    if (useDesktopMenus(context)) {
        // The popover gets a fixed geometry when it opens, so the conversation's setting is loaded
        // first and the rows are measured with their final texts. If the guarded load reports
        // false or the context is gone, nothing opens.
        auto load = framework::guarded(context, prefs.loadConversation(conversationId));
        if (!co_await std::move(load) || !ctx) co_return;
        // The callback must close the very widget that is still being constructed here. It
        // therefore looks it up through the shared holder, which is filled right afterwards; the
        // QPointer inside turns null if the widget is destroyed.
        auto *choices = new ReplyModeChoices(conversationId, false, [holder](const QString &id) {
            if (*holder) closePopover(*holder, id);
        });
        *holder = choices;
        QWidget *window = ctx->window();
        choices->adjustSize();
        const QSize wanted = choices->sizeHint();
        // The width is kept between 300 and 380, so a hint of 250 gives 300 and one of 420 gives
        // 380. The height has only an upper limit, which comes from the window's height.
        const QSize size(std::clamp(wanted.width(), 300, 380), std::min(wanted.height(), MenuLayout::maxHeight(window->height())));
        // MenuLayout works in the window's coordinates, so the button's rectangle is mapped there
        // first.
        const QRect anchor(ctx->mapTo(window, QPoint(0, 0)), ctx->size());
        const QRect geometry = MenuLayout::place(window->size(), size, anchor, std::nullopt, true);
        PopoverStyle style;
        style.objectName = QStringLiteral("reply-mode-popover");
        auto popover = showPopover(ctx, choices, geometry, style);
        chosen = co_await std::move(popover);
    } else {
        // The sheet opens without waiting for the load. Its choices listen to the preferences and
        // rebuild themselves when a change is announced.
        framework::detach(prefs.loadConversation(conversationId), QStringLiteral("reply_mode_load"));
        std::function<QWidget *()> builder = [holder, conversationId]() -> QWidget * {
            auto *sheet = new ReplyModeChoices(conversationId, true, [holder](const QString &id) {
                if (*holder) closeDialog(*holder, id);
            });
            *holder = sheet;
            return sheet;
        };
        auto sheet = showAdaptiveSheet(context, std::move(builder), 440);
        chosen = co_await std::move(sheet);
    }
    // An invalid value means that the picker was closed without a choice. It must be told apart
    // here from the id "global", which is a valid choice but also turns into an empty mode below;
    // without this check, dismissing the picker could reset the conversation to the default.
    if (!chosen.isValid()) co_return;
    const std::optional<ReplyMode> mode = replyModeOfChoice(chosen.toString());
    const std::optional<QString> error = co_await prefs.setConversation(conversationId, mode);
    // The change has been attempted by now even if the context is gone; only showing the error
    // needs a living widget.
    if (!error || !ctx) co_return;
    const QString text = *error;
    // The builder holds its own copy of the text and doesn't depend on this coroutine's locals.
    std::function<QWidget *()> errorBuilder = [text]() -> QWidget * { return replyModeErrorSheet(text); };
    auto errorSheet = showAdaptiveSheet(ctx, std::move(errorBuilder), 360);
    co_await std::move(errorSheet);
}

// ---- the banner

AgentModeBanner::AgentModeBanner(qint64 conversationId, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId) {
    // The banner sets up its parts once and afterwards only shows or hides itself.
    setObjectName(QStringLiteral("agent-mode-banner"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(12, 6, 8, 6);
    row->setSpacing(8);
    auto *icon = new QLabel(lucideGlyph(replyModeGlyph(ReplyMode::agent)), this);
    icon->setFont(lucideFont(16));
    icon->setStyleSheet(QStringLiteral("color: #7C3AED;"));
    row->addWidget(icon);
    auto *text = new QLabel(zelto::tr("Agente de IA (TIVRA) respondendo nesta conversa — as respostas saem marcadas como IA.",
                               "この会話では AI エージェント（TIVRA）が返信中 — 返信には AI の表示が付きます。",
                               "AI agent (TIVRA) is replying in this conversation — replies are marked as AI."),
                            this);
    text->setObjectName(QStringLiteral("agent-mode-text"));
    text->setWordWrap(true);
    text->setFont(kitFont(12));
    text->setStyleSheet(QStringLiteral("color: #5B21B6;"));
    row->addWidget(text, 1);
    auto *take = new QPushButton(zelto::tr("Assumir", "自分で対応", "Take over"), this);
    take->setObjectName(QStringLiteral("agent-mode-takeover"));
    take->setFlat(true);
    take->setCursor(Qt::PointingHandCursor);
    take->setStyleSheet(QStringLiteral("QPushButton { color: #7C3AED; font-weight: 600; border: none; padding: 4px 8px; }"));
    connect(take, &QPushButton::clicked, this, &AgentModeBanner::takeOver);
    row->addWidget(take);
    // Visibility goes by the effective mode, so the banner also appears when agent mode comes from
    // the default and not from this conversation's own setting.
    ReplyModePrefs::I().changes().listen(
        this, [this](std::uint64_t) { setVisible(ReplyModePrefs::I().effective(conversationId_) == ReplyMode::agent); },
        true);
}

// Gives the conversation a manual mode of its own. Clearing its setting would not do, since a
// default of agent would then keep the AI replying. The banner isn't hidden here; that is left to
// the listener, so it stays if the change is refused.
void AgentModeBanner::takeOver() {
    // The id is a parameter and not a capture: a coroutine copies its parameters into its frame,
    // whereas captures live in the lambda object, which is gone once this statement ends. The
    // coroutine also doesn't touch the banner, which may disappear in the meantime.
    framework::detach(
        [](qint64 id) -> QCoro::Task<void> {
            const std::optional<QString> error = co_await ReplyModePrefs::I().setConversation(id, ReplyMode::manual);
            if (error) toast(*error);
        }(conversationId_),
        QStringLiteral("agent_take_over"));
}

void AgentModeBanner::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(withAlpha(kAgentViolet, 0.25), 1));
    p.setBrush(withAlpha(kAgentViolet, 0.08));
    // The half-pixel inset keeps the 1 px border sharp and inside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
}

} // namespace zelto
