// The reader's ways out of itself: the reply split button and the reply
// box, the AI button, its menus and panel, and the more menu (share link,
// print, open in the browser). What they compute lives in ReaderAi and
// ReaderShare.

#include "ormail_kit/src/screens/reader_screen.h"

#include "ormail_kit/src/core/app_state.h"
#include "ormail_kit/src/core/attachment_save.h"
#include "ormail_kit/src/core/format.h"
#include "ormail_kit/src/core/icons.h"
#include "ormail_kit/src/core/mail_image_prefs.h"
#include "ormail_kit/src/core/theme.h"
#include "ormail_kit/src/core/util.h"
#include "ormail_kit/src/screens/reader_share.h"
#include "ormail_kit/src/widgets/attachment_tile.h"
#include "ormail_kit/src/widgets/common.h"
#include "ormail_kit/src/widgets/mail_body_view.h"

#include "framework/navigator.h"
#include "framework/task.h"
#include "platform/clipboard.h"
#include "platform/launcher.h"
#include "platform/share.h"

#include <QDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace ormail_kit {

namespace {

// An opaque red in ARGB order, fixed here and not taken from the theme tokens. Both the alert icon
// and the error text of the AI panel use it, so they match.
constexpr QRgb kReaderAiError = 0xFFD93025;
constexpr double kReaderAiMaxHeight = 0.52;  // of the screen's height

// Builds a label that shows its text literally. Plain text is forced because AI answers and error
// texts pass through here, and QLabel would otherwise guess and render anything that looks like
// HTML. The label has no parent until a layout takes it.
QLabel *readerOutLabel(const QString &text, const QString &css) {
    auto *l = new QLabel(text);
    l->setTextFormat(Qt::PlainText);
    l->setStyleSheet(css);
    return l;
}

QToolButton *readerSplitPart(const QString &icon, const QString &text, const QTokens &t, qreal dpr) {
    auto *b = new QToolButton;
    // The icon colour is baked into the image, drawn at the given pixel ratio to stay sharp. The
    // leading :: picks Qt's QIcon, since plain QIcon in this namespace is the kit's own icon
    // widget.
    b->setIcon(::QIcon(QPixmap::fromImage(iconImage(icon, 18, t.ink, dpr))));
    b->setIconSize(QSize(18, 18));
    // With empty text the button keeps Qt's icon-only style, which is how the narrow chevron half
    // is made.
    if (!text.isEmpty()) {
        b->setText(text);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    }
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    b->setFixedHeight(36);
    b->setStyleSheet(QStringLiteral("QToolButton { border: none; color: %1; font-size: 14px; font-weight: 500; padding: 0 10px; }")
                         .arg(cssColor(t.ink)));
    return b;
}

} // namespace

// Composer and print file both ask here, so they follow what the reader sees. The choice made in
// the open body counts only when that body belongs to this very message; for another message the
// policy for its sender decides.
bool ReaderScreen::remoteAllowed(const MailMessage &m) const {
    // A message in a conversation can carry its own folder. The reader's folder only fills in when
    // that is empty, because the key below is made from folder and uid together.
    const QString folder = m.folder.isEmpty() ? c_->folder() : m.folder;
    if (body_ && bodyKey_ == QStringLiteral("body:") + ReaderController::key(folder, m.uid)) return body_->remote();
    return MailImagePrefs::I().allows(m.fromAddr);
}

// Appends the outgoing buttons to the bar in reading order. Each one also goes into outActions_,
// so a button added here without that would miss the shared enabling; the ones that open menus are
// kept as members because their menus are placed under them.
void ReaderScreen::buildOutActions(QHBoxLayout *actions) {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    if (!readOnly()) {
        auto *split = new QFrame;
        split->setObjectName(QStringLiteral("ormail-reader-reply-split"));
        split->setFixedHeight(38);
        // The rule is tied to the object name, so the rounded border applies to the frame and is
        // not inherited by the buttons inside it. The radius of 19 is half the height of 38, which
        // gives round ends.
        split->setStyleSheet(
            QStringLiteral("#ormail-reader-reply-split { border: 1px solid %1; border-radius: 19px; }").arg(cssColor(t.lineStrong)));
        auto *row = new QHBoxLayout(split);
        row->setContentsMargins(4, 0, 4, 0);
        row->setSpacing(0);
        auto *reply = readerSplitPart(QStringLiteral("reply"), l.t("act_reply"), t, devicePixelRatioF());
        reply->setObjectName(QStringLiteral("ormail-reader-reply"));
        // A click handler cannot await, so the coroutine is handed to detach. Passing this as the
        // context drops the connection when the reader is destroyed.
        connect(reply, &QToolButton::clicked, this,
                [this] { framework::detach(_compose(ComposeMode::reply), QStringLiteral("mail reply")); });
        row->addWidget(reply);
        auto *line = new QWidget;
        line->setFixedSize(1, 20);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(cssColor(t.line)));
        row->addWidget(line);
        auto *more = readerSplitPart(QStringLiteral("chevronDown"), QString(), t, devicePixelRatioF());
        more->setObjectName(QStringLiteral("ormail-reader-reply-more"));
        more->setToolTip(l.t("act_reply_more"));
        more->setFixedWidth(32);
        connect(more, &QToolButton::clicked, this, [this] { framework::detach(_replyMenu(), QStringLiteral("mail reply menu")); });
        row->addWidget(more);
        // The anchor for _replyMenu. It is set only in this branch, and the chevron above is the
        // button that starts that menu.
        replyMore_ = more;
        outActions_.push_back(reply);
        outActions_.push_back(more);
        actions->addSpacing(6);
        actions->addWidget(split);
    } else {
        auto *forward = new QIconButton(QStringLiteral("forward"), [this] {
            framework::detach(_compose(ComposeMode::forward), QStringLiteral("mail forward"));
        }, l.t("act_forward"));
        forward->setObjectName(QStringLiteral("ormail-reader-forward"));
        outActions_.push_back(forward);
        actions->addWidget(forward);
    }
    // The button exists only if AI was enabled for the account when the bar was built. _aiMenu
    // checks the account again when clicked, since that may have changed in between.
    const std::optional<Me> &me = AppState::I().me();
    if (me && me->aiEnabled) {
        auto *ai = new QIconButton(QStringLiteral("sparkles"), [this] { framework::detach(_aiMenu(), QStringLiteral("mail AI menu")); },
                                   l.t("ai_label"), 20, 44, t.ai);
        ai->setObjectName(QStringLiteral("ormail-reader-ai"));
        aiButton_ = ai;
        outActions_.push_back(ai);
        actions->addWidget(ai);
    }
    auto *more = new QIconButton(QStringLiteral("more"), [this] { framework::detach(_moreMenu(), QStringLiteral("mail more menu")); },
                                 l.t("more"));
    more->setObjectName(QStringLiteral("ormail-reader-more"));
    more_ = more;
    outActions_.push_back(more);
    actions->addWidget(more);
}

// ---- the AI panel and the reply box

QWidget *ReaderScreen::aiPanel() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    // The panel is a snapshot of ReaderAi at this moment: nothing here listens for changes, so a
    // new state shows only after the panel is built again.
    const ReaderAi &ai = *ai_;
    auto *wrap = new QWidget;
    auto *outer = new QVBoxLayout(wrap);
    outer->setContentsMargins(20, 0, 20, 12);
    auto *box = new QFrame;
    box->setObjectName(QStringLiteral("ormail-ai-panel"));
    box->setStyleSheet(QStringLiteral("#ormail-ai-panel { background: %1; border: 1px solid %2; border-radius: 14px; }")
                           .arg(cssColor(t.aiWeak), cssColor(t.aiLine)));
    outer->addWidget(box);
    auto *col = new QVBoxLayout(box);
    col->setContentsMargins(14, 10, 8, 12);
    col->setSpacing(8);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    head->addWidget(new QIcon(QStringLiteral("sparkles"), 18, t.ai));
    head->addWidget(readerOutLabel(l.t("ai_panel_title"), QStringLiteral("color: %1; font-size: 14px; font-weight: 600;").arg(cssColor(t.ai))));
    head->addStretch(1);
    // The handlers below hold guarded pointers, which turn null when the object is destroyed, so a
    // late click finds nothing to act on and does not reach a dead object.
    QPointer<ReaderAi> panel(ai_);
    auto *close = new QIconButton(QStringLiteral("x"), [panel] {
        if (panel) panel->closePanel();
    }, l.t("close"), 18, 32);
    close->setObjectName(QStringLiteral("ormail-ai-close"));
    head->addWidget(close);
    col->addLayout(head);
    const QString muted = QStringLiteral("color: %1; font-size: 12px;").arg(cssColor(t.muted));
    // The order of the three cases matters: a running request hides an earlier error or answer,
    // and an error hides any text. The engine line and the buttons further down repeat the same
    // conditions.
    if (ai.aiBusy()) {
        auto *busy = new QWidget;
        busy->setObjectName(QStringLiteral("ormail-ai-busy"));
        auto *row = new QHBoxLayout(busy);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        row->addWidget(new QBusyRing(t.ai, 16));
        row->addWidget(readerOutLabel(ai.aiBusyText(), QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted))), 1);
        col->addWidget(busy);
    } else if (!ai.aiError().isEmpty()) {
        auto *error = new QWidget;
        error->setObjectName(QStringLiteral("ormail-ai-error"));
        auto *row = new QHBoxLayout(error);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new QIcon(QStringLiteral("alert"), 18, QColor::fromRgba(kReaderAiError)), 0, Qt::AlignTop);
        auto *text = readerOutLabel(l.t("fail_prefix") + ai.aiError(),
                                    QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(QColor::fromRgba(kReaderAiError))));
        text->setWordWrap(true);
        row->addWidget(text, 1);
        col->addWidget(error);
    } else {
        // The label shows plain text, so the bold markers would appear as stars: "**Due** Friday"
        // is shown as "Due Friday". Only this displayed copy is changed; the copy and draft
        // buttons take aiText() as it stands.
        auto *text = readerOutLabel(QString(ai.aiText()).remove(QStringLiteral("**")),
                                    QStringLiteral("color: %1; font-size: 14px; background: transparent;").arg(cssColor(t.ink)));
        text->setObjectName(QStringLiteral("ormail-ai-text"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        auto *scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setStyleSheet(QStringLiteral("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"));
        scroll->setWidget(text);
        // A widget may have no screen, in which case a height of 800 stands in so that the limit
        // can still be worked out.
        const QScreen *screen = this->screen();
        const int tall = screen ? screen->availableGeometry().height() : 800;
        // The text is measured before it has been laid out, so its width is estimated from the
        // reader's. The margins of the panel take 62 of the 90 pixels, and the floor of 200 keeps
        // a narrow or not yet sized reader from giving an absurd height.
        const int want = text->heightForWidth(std::max(200, width() - 90));
        // Fits the area to the text up to a share of the screen, beyond which it scrolls. On a
        // screen 1010 high the limit is 525: a text of 300 gets 304, one of 900 gets 525.
        scroll->setFixedHeight(std::min(std::max(want, text->sizeHint().height()) + 4, int(tall * kReaderAiMaxHeight)));
        col->addWidget(scroll);
    }
    // Shown only beside a finished answer whose engine is known. For an automatic translation the
    // line starts with that label and a dot, then names the engine.
    if (!ai.aiBusy() && ai.aiError().isEmpty() && !ai.aiEngine().isEmpty()) {
        QString line = ai.aiAuto() ? l.t("ai_auto_translate") + QStringLiteral(" · ") : QString();
        line += l.t("ai_engine_lbl") + QLatin1Char(' ') + ai.aiEngine();
        auto *engine = readerOutLabel(line, muted);
        engine->setObjectName(QStringLiteral("ormail-ai-engine"));
        col->addWidget(engine);
    }
    // An answer of nothing but spaces counts as empty and gets no buttons.
    if (!ai.aiBusy() && ai.aiError().isEmpty() && !ai.aiText().trimmed().isEmpty()) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(8);
        QPointer<ReaderScreen> self(this);
        auto *copy = new QChip(l.t("ai_copy"), QStringLiteral("copy"), [self, panel] {
            // Both are needed here: the panel for the text, the reader as the place for the toast
            // and its language.
            if (!self || !panel) return;
            platform::Clipboard::setText(panel->aiText());
            toast(self, L::of(self).t("ai_copied"));
        }, false, true);
        copy->setObjectName(QStringLiteral("ormail-ai-copy"));
        chips->addWidget(copy);
        // Two conditions: ReaderAi must say that the answer can serve as a draft, and the account
        // must be allowed to write, because the chip opens a reply.
        if (ai.aiCanDraft() && !readOnly()) {
            auto *draft = new QChip(l.t("app_ai_use_draft"), QStringLiteral("edit"), [self, panel] {
                if (!self || !panel) return;
                // The text is read at the click and not when the chip was built, so the composer
                // gets the answer ReaderAi holds at that moment.
                framework::detach(self->_compose(ComposeMode::reply, panel->aiText()), QStringLiteral("mail reply with AI draft"));
            }, false, true);
            draft->setObjectName(QStringLiteral("ormail-ai-draft"));
            chips->addWidget(draft);
        }
        chips->addStretch(1);
        col->addLayout(chips);
    }
    return wrap;
}

QWidget *ReaderScreen::replyBox() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    const bool ro = readOnly();
    auto *wrap = new QWidget;
    auto *outer = new QVBoxLayout(wrap);
    outer->setContentsMargins(20, 0, 20, 12);
    QPointer<ReaderScreen> self(this);
    // Makes a click handler for one mode. It copies the guarded pointer and the mode, because the
    // handler outlives this function; once the reader is gone it does nothing.
    auto compose = [self](ComposeMode mode) {
        return [self, mode] {
            if (self) framework::detach(self->_compose(mode), QStringLiteral("mail reply box"));
        };
    };
    // A click on the bar itself does the default action, which for a read-only account has to be
    // forward. The buttons inside offer the modes by name.
    auto *bar = new detail::ReaderTap(compose(ro ? ComposeMode::forward : ComposeMode::reply));
    bar->setObjectName(QStringLiteral("ormail-reply-box"));
    // Asks Qt to paint the style sheet's border and background on this custom widget.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setStyleSheet(QStringLiteral("#ormail-reply-box { border: 1px solid %1; border-radius: 12px; }").arg(cssColor(t.line)));
    outer->addWidget(bar);
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 6, 6, 6);
    row->setSpacing(10);
    const std::optional<Me> &me = AppState::I().me();
    // Takes the first filled one of initials, display name and address: with empty initials and
    // the display name "Ana" it yields "Ana". Without an account both name and address are empty.
    const QString name = !me ? QString() : !me->initials.isEmpty() ? me->initials : !me->displayName.isEmpty() ? me->displayName : me->email;
    row->addWidget(new QAvatar(name, me ? me->email : QString(), 32, {}, {}, false));
    // The placeholder follows the default action, so a read-only account reads the forward label
    // where others read the reply prompt.
    row->addWidget(readerOutLabel(l.t(ro ? "act_forward" : "ir_box_ph"), QStringLiteral("color: %1; font-size: 14px;").arg(cssColor(t.muted))), 1);
    // Captures by reference, which holds because it is called only within this function; the
    // handler that the button keeps comes from compose and owns its copies.
    auto button = [&](const char *name, const char *icon, const char *tip, ComposeMode mode) {
        auto *b = new QIconButton(QString::fromLatin1(icon), compose(mode), l.t(tip), 20, 40);
        b->setObjectName(QString::fromLatin1(name));
        row->addWidget(b);
    };
    if (!ro) {
        button("ormail-reply-box-reply", "reply", "act_reply", ComposeMode::reply);
        button("ormail-reply-box-replyall", "replyAll", "act_replyall", ComposeMode::replyAll);
    }
    button("ormail-reply-box-forward", "forward", "act_forward", ComposeMode::forward);
    return wrap;
}

// ---- AI

QCoro::Task<void> ReaderScreen::_aiMenu() {
    // Every wait in here can outlast the reader. After each menu or dialog self is tested before
    // any member is used again.
    QPointer<ReaderScreen> self(this);
    const L l = L::of(this);
    const std::optional<Me> &me = AppState::I().me();
    if (!me || !me->aiEnabled) {
        toast(this, l.t("ai_setup_hint"));
        co_return;
    }
    // Both values are copied before the first wait. The account is only a reference into AppState,
    // which may change while a menu is open.
    const bool autoOn = me->autoTranslate;
    const QString target = ai_->target();
    // The first field of each entry is what _menuAt hands back and what the branches below
    // compare, so the two must stay in step. The entry with an empty value draws the divider.
    std::vector<MenuEntry> entries{
        {QStringLiteral("summary"), QStringLiteral("sparkles"), l.t("act_ai_summary")},
        {QStringLiteral("translate"), QStringLiteral("globe"), l.t("act_ai_translate") + QStringLiteral(" ▸")},
        {QStringLiteral("reply"), QStringLiteral("sparkles"), l.t("act_ai_reply")},
        {QString(), QString(), QString()},
        {QStringLiteral("auto"), autoOn ? QStringLiteral("check") : QStringLiteral("globe"),
         l.t("ai_auto_translate") + QStringLiteral(" · ") + ReaderAi::_targetLabel(target), autoOn},
    };
    const std::optional<QString> chosen = co_await _menuAt(aiButton_, std::move(entries));
    if (!self || !chosen) co_return;
    if (*chosen == QLatin1String("summary")) {
        co_await ai_->_ai(QStringLiteral("summarize"));
    } else if (*chosen == QLatin1String("translate")) {
        // The second menu, now that the first has closed: the current target first.
        std::vector<MenuEntry> languages;
        // Two passes put the current target on top and leave the others in their order: with de,
        // en, fr and the target en the menu reads en, de, fr. A target that is not in the list
        // simply adds nothing here.
        for (const ReaderAi::Target &lang : ReaderAi::targets())
            if (lang.code == target) languages.push_back({lang.code, QStringLiteral("globe"), lang.label, true});
        for (const ReaderAi::Target &lang : ReaderAi::targets())
            if (lang.code != target) languages.push_back({lang.code, QStringLiteral("globe"), lang.label, false});
        const std::optional<QString> to = co_await _menuAt(aiButton_, std::move(languages));
        if (!self || !to) co_return;
        co_await ai_->_ai(QStringLiteral("translate"), false, std::nullopt, *to);
    } else if (*chosen == QLatin1String("reply")) {
        const std::optional<QString> instruction = co_await _aiReplyPrompt();
        // Only a cancelled dialog stops here. An instruction that was cleared and then confirmed
        // is an empty string, not none, and the request still goes out.
        if (!self || !instruction) co_return;
        co_await ai_->_ai(QStringLiteral("reply"), false, *instruction);
    } else if (*chosen == QLatin1String("auto")) {
        co_await ai_->_toggleAutoTranslate();
    }
}

// Separates two outcomes that look alike: none means cancelled, an empty string means confirmed
// without an instruction.
QCoro::Task<std::optional<QString>> ReaderScreen::_aiReplyPrompt() {
    const L l = L::of(this);
    const QTokens &t = QTokens::of(this);
    QDialog *dialog = kitDialog(this, l.t("ai_reply_t"), QStringLiteral("ormail-ai-reply-dialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    layout->setSpacing(10);
    layout->addWidget(readerOutLabel(l.t("ai_reply_t"), QStringLiteral("color: %1; font-size: 17px; font-weight: 600;").arg(cssColor(t.ink))));
    layout->addWidget(readerOutLabel(l.t("ai_reply_l"), QStringLiteral("color: %1; font-size: 13px;").arg(cssColor(t.muted))));
    auto *field = new QPlainTextEdit(l.t("ai_reply_v"));
    field->setObjectName(QStringLiteral("ormail-ai-reply-field"));
    const int line = field->fontMetrics().lineSpacing();
    // With a line spacing of 17 the field is 67 pixels high; longer text scrolls inside it.
    field->setFixedHeight(line * 3 + 16);  // up to three lines
    field->setMinimumWidth(360);
    layout->addWidget(field);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(l.t("cancel"));
    cancel->setObjectName(QStringLiteral("ormail-ai-reply-cancel"));
    cancel->setFlat(true);
    cancel->setProperty("ormailRole", QStringLiteral("text"));
    auto *generate = new QPushButton(l.t("ai_generate"));
    generate->setObjectName(QStringLiteral("ormail-ai-reply-generate"));
    generate->setFlat(true);
    generate->setProperty("ormailRole", QStringLiteral("text"));
    // Shared between this coroutine and the click handler, so the answer does not depend on the
    // field still existing once the dialog has closed.
    auto given = std::make_shared<QString>();
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    // The text is stored before accept, because accepting ends the dialog and lets the waiting
    // coroutine go on to read it.
    QObject::connect(generate, &QPushButton::clicked, dialog, [dialog, field, given] {
        *given = field->toPlainText().trimmed();
        dialog->accept();
    });
    buttons->addWidget(cancel);
    buttons->addWidget(generate);
    layout->addLayout(buttons);
    field->setFocus();
    // The suggested text is selected, so typing replaces it at once while Generate takes it
    // unchanged.
    field->selectAll();
    auto running = runDialog(dialog);
    const bool accepted = co_await std::move(running);
    if (!accepted) co_return std::nullopt;
    co_return *given;
}

// ---- reply and forward

QCoro::Task<void> ReaderScreen::_compose(ComposeMode mode, std::optional<QString> aiDraft) {
    // Without an open message, or with no navigator above this widget, the call ends quietly.
    if (!c_->msg()) co_return;
    framework::Navigator *nav = framework::Navigator::of(this);
    if (!nav) co_return;
    const std::optional<Me> &me = AppState::I().me();
    // Works on its own copy, so the quoted content and the remote-content decision below belong to
    // the same message whatever the controller loads later.
    const MailMessage m = *c_->msg();
    ComposeArgs args = ReaderShare::composeArgs(m, mode, me ? me->email : QString(), L::of(this), remoteAllowed(m), aiDraft);
    auto pushing = _slideRoute(nav, new ComposeScreen(std::move(args)));
    // Waits until the composer's page is closed, which can be long after the reader itself is
    // gone. Nothing after this line touches a member, so no guard is needed; keep it that way or
    // add one.
    const QVariant sent = co_await std::move(pushing);
    // Bumps the app state only when the composer closed with true. Closing it without a result
    // gives an empty QVariant, which reads as false.
    if (sent.toBool()) AppState::I().bump();
}

QCoro::Task<void> ReaderScreen::_replyMenu() {
    QPointer<ReaderScreen> self(this);
    if (!c_->msg()) co_return;
    const L l = L::of(this);
    std::vector<MenuEntry> entries;
    // Plain reply is not listed because the left half of the split button does it; reply to all is
    // left out for accounts that may only read.
    if (!readOnly()) entries.push_back({QStringLiteral("replyall"), QStringLiteral("replyAll"), l.t("act_replyall")});
    entries.push_back({QStringLiteral("forward"), QStringLiteral("forward"), l.t("act_forward")});
    const std::optional<QString> chosen = co_await _menuAt(replyMore_, std::move(entries));
    if (!self || !chosen) co_return;
    // Any choice other than forward means reply to all, so a new menu entry needs its own case
    // here.
    co_await _compose(*chosen == QLatin1String("forward") ? ComposeMode::forward : ComposeMode::replyAll);
}

// ---- the more menu

QCoro::Task<void> ReaderScreen::_moreMenu() {
    QPointer<ReaderScreen> self(this);
    const L l = L::of(this);
    std::vector<MenuEntry> entries{{QStringLiteral("share"), QStringLiteral("external"), l.t("act_share")},
                                   {QStringLiteral("print"), QStringLiteral("printer"), l.t("act_print")},
                                   {QStringLiteral("browser"), QStringLiteral("external"), l.t("app_open_in_browser")}};
    const std::optional<QString> chosen = co_await _menuAt(more_, std::move(entries));
    if (!self || !chosen) co_return;
    // The three actions each check for an open message themselves, since it may have changed while
    // the menu was open.
    if (*chosen == QLatin1String("share")) co_await _shareLink();
    else if (*chosen == QLatin1String("print")) co_await _printShare();
    else if (*chosen == QLatin1String("browser")) co_await _openInBrowser();
}

QCoro::Task<void> ReaderScreen::_openInBrowser() {
    QPointer<ReaderScreen> self(this);
    if (!c_->msg()) co_return;
    // Worked out before the wait, so it stays with the message that was open at the click.
    const QUrl address(ReaderShare::webAddress(*c_->msg(), c_->folder()));
    try {
        auto opening = platform::Launcher::I().openUrl(address);
        const bool opened = co_await std::move(opening);
        // A refusal comes back as false and not as an exception. Throwing here sends it through
        // the same handler as a real failure, so both end in one toast.
        if (!opened) throw std::runtime_error("no browser took " + address.toString().toStdString());
    } catch (...) {
        // The reader may have been closed during the wait; then there is no place left to show the
        // error.
        if (!self) co_return;
        const L l = L::of(this);
        toast(this, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
}

QCoro::Task<void> ReaderScreen::_printShare() {
    QPointer<ReaderScreen> self(this);
    if (!c_->msg()) co_return;
    const MailMessage m = *c_->msg();
    try {
        // The file is written with the same remote-content decision as the view, so printing does
        // not load images that the reader is holding back.
        const QString path = ReaderShare::writePrintFile(m, L::of(this), remoteAllowed(m));
        platform::Share &sheet = platform::Share::I();
        // The share sheet is placed by a rectangle in screen coordinates: that of the more button,
        // or of the whole reader if there is no such button.
        QWidget *anchorOf = more_ ? more_ : this;
        const QRect anchor(anchorOf->mapToGlobal(QPoint(0, 0)), anchorOf->size());
        // The order counts: shareFile is tried only where a sheet is available, and only its true
        // ends the method. No sheet, or one that returns false, leads on to the save dialog.
        if (sheet.available() && sheet.shareFile(path, QStringLiteral("text/html"), QFileInfo(path).fileName(), m.subject, anchor))
            co_return;
        // No share sheet that opens with a file: the save dialog for the file.
        MailAttachment file;
        file.filename = QFileInfo(path).fileName();
        file.mimeType = QStringLiteral("text/html");
        auto saving = saveDownloadedAttachment(this, path, file);
        // Awaited inside the try block, so a failure while saving reaches the same toast as a
        // failure while writing the file.
        co_await std::move(saving);
    } catch (...) {
        if (!self) co_return;
        const L l = L::of(this);
        toast(this, l.t("fail_prefix") + errText(l, std::current_exception()), {}, true);
    }
}

QCoro::Task<void> ReaderScreen::_shareLink() {
    if (!c_->msg()) co_return;
    const L l = L::of(this);
    QDialog *dialog = kitDialog(this, l.t("sh_title"), QStringLiteral("ormail-share-dialog"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(24, 20, 24, 12);
    auto *box = new ShareLinkBox(this, *c_->msg(), c_->folder());
    layout->addWidget(box);
    // The box cannot close the dialog itself and only signals the wish. Reject is enough, because
    // the result is not looked at below.
    QObject::connect(box, &ShareLinkBox::closeRequested, dialog, &QDialog::reject);
    auto running = runDialog(dialog);
    // Keeps the caller waiting until the dialog has closed. The outcome is dropped, as nothing
    // here depends on how it ended.
    co_await std::move(running);
}

} // namespace ormail_kit
