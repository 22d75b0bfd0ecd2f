#include "zelto/screens/chat_room/composer.h"

#include "zelto/core/text_scale.h"

#include "zelto/core/answer_checks.h"
#include "zelto/core/api.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/core/chat_controller.h"
#include "zelto/core/clipboard_attachments.h"
#include "zelto/core/message_delete.h"
#include "zelto/core/message_split.h"
#include "zelto/core/models/conversation.h"
#include "zelto/core/reply_mode_prefs.h"
#include "zelto/l10n/tr.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/chat_room/ai_reply_modes.h"
#include "zelto/screens/chat_room/composer_translate.h"
#include "zelto/screens/chat_room/media_picker_panel.h"
#include "zelto/screens/chat_room/reply_suggestions.h"
#include "zelto/screens/chat_room/voice_recorder.h"
#include "zelto/widgets/avatar.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/mention_edit.h"

#include "framework/task.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMenu>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

namespace zelto {
namespace {

Q_LOGGING_CATEGORY(lcComposer, "zelto-composer")

constexpr char32_t kSmileGlyph = 0xe164;
constexpr char32_t kPaperclipGlyph = 0xe12d;
constexpr char32_t kLanguagesGlyph = 0xe0fe;
constexpr char32_t kSendGlyph = 0xe152;
constexpr char32_t kReplyGlyph = 0xe22a;

// The round send button: blue and tappable, or grey and inert.
class ComposerSendButton : public QAbstractButton {
public:
    explicit ComposerSendButton(QWidget *parent) : QAbstractButton(parent) {
        setObjectName(QStringLiteral("send-button"));
        setCursor(Qt::PointingHandCursor);
        setFixedSize(40, 40);
        setToolTip(zelto::tr("Enviar", "送信", "Send"));
    }
    QColor fill() const { return isEnabled() ? QColor(0x0D, 0x6E, 0xFD) : QColor(0xE2, 0xE8, 0xF0); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(isDown() ? fill().darker(110) : fill());
        p.drawEllipse(QRectF(rect()));
        p.setPen(isEnabled() ? QColor(Qt::white) : QColor(0x94, 0xA3, 0xB8));
        p.setFont(lucideFont(18));
        p.drawText(rect(), Qt::AlignCenter, lucideGlyph(kSendGlyph));
    }
};

// "Replying to" and the sender's name, where the language puts the name.
QString replyToTitle(const QString &senderName) {
    QString text = w(QStringLiteral("reply_to"));
    static const QString slot = QStringLiteral("{name}");
    return text.contains(slot) ? text.replace(slot, senderName) : text + u' ' + senderName;
}

// One line cut with an ellipsis at its width.
class ComposerElidedLabel : public QLabel {
public:
    explicit ComposerElidedLabel(QWidget *parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(20);
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }
    void setFullText(const QString &text) {
        full_ = text;
        elide();
    }
    const QString &fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent *event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};

// A row of the mention list: avatar, name and, for an agent, its badge.
class MentionRow : public QPushButton {
public:
    MentionRow(const ChatUser &user, bool agent, QWidget *parent) : QPushButton(parent) {
        setObjectName(QStringLiteral("mention-%1").arg(user.id));
        setFlat(true);
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(36);
        setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; text-align: left; } QPushButton:hover { background: #F1F5F9; }"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(12, 4, 12, 4);
        row->setSpacing(8);
        Avatar::Fields f;
        f.url = user.avatarUrl;
        f.name = user.name;
        f.size = AvatarSize::sm;
        f.dimension = 24;
        f.userId = user.id;
        auto *avatar = new Avatar(f, this);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(avatar);
        auto *name = new ComposerElidedLabel(this);
        name->setFullText(user.name);
        name->setAttribute(Qt::WA_TransparentForMouseEvents);
        name->setStyleSheet(QStringLiteral("font-size: 13px; color: #0F172A;"));
        row->addWidget(name, 1);
        if (agent) {
            auto *badge = new QLabel(w(QStringLiteral("agent_badge")), this);
            badge->setObjectName(QStringLiteral("mention-agent-badge"));
            badge->setAttribute(Qt::WA_TransparentForMouseEvents);
            badge->setStyleSheet(QStringLiteral(
                "background: #EDE9FE; color: #6D28D9; border-radius: 8px; padding: 1px 6px; font-size: 10px; font-weight: 600;"));
            row->addWidget(badge);
        }
    }
};

QLabel *sectionTitle(const QString &text, const QString &key, QWidget *parent) {
    auto *l = new QLabel(text, parent);
    l->setObjectName(key);
    l->setStyleSheet(QStringLiteral("color: #64748B; font-size: 11px; font-weight: 600; padding: 4px 12px 0 12px;"));
    return l;
}

bool isTextInput(const QWidget *w) {
    return qobject_cast<const QLineEdit *>(w) || qobject_cast<const QTextEdit *>(w) || qobject_cast<const QPlainTextEdit *>(w);
}

QCoro::Task<QList<PendingAttachment>> readSystemClipboard() { co_return co_await ClipboardAttachments::read(); }

} // namespace

std::function<QCoro::Task<QList<PendingAttachment>>()> Composer::readClipboard = readSystemClipboard;
std::function<QCoro::Task<std::optional<QString>>(QWidget *, QString, QString)> Composer::composeTranslate =
    showComposeTranslate;

QHash<qint64, QList<MentionToken>> &Composer::mentionDrafts() {
    static QHash<qint64, QList<MentionToken>> drafts;
    return drafts;
}

Composer::Composer(qint64 conversationId, bool enabled, bool autofocus, QWidget *parent)
    : QWidget(parent), state_(conversationId), enabled_(enabled), autofocus_(autofocus) {
    setObjectName(QStringLiteral("composer"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#composer { background: white; border-top: 1px solid #E2E8F0; }"));
    autoSend_ = new AutoSendController(this);

    auto *outer = new QHBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *body = new QWidget(this);
    body->setMaximumWidth(kMaxWidth);
    outer->addWidget(body);
    col_ = new QVBoxLayout(body);
    col_->setContentsMargins(0, 0, 0, 0);
    col_->setSpacing(0);

    // 1. the mention candidates
    mentionList_ = new QWidget(body);
    mentionList_->setObjectName(QStringLiteral("mention-list"));
    mentionList_->setAttribute(Qt::WA_StyledBackground);
    mentionList_->setStyleSheet(QStringLiteral("#mention-list { border-bottom: 1px solid #E2E8F0; }"));
    auto *listCol = new QVBoxLayout(mentionList_);
    listCol->setContentsMargins(0, 4, 0, 4);
    listCol->setSpacing(0);
    auto *hintLine = new QLabel(w(QStringLiteral("mention_context_hint")), mentionList_);
    hintLine->setObjectName(QStringLiteral("mention-hint"));
    hintLine->setStyleSheet(QStringLiteral("color: #94A3B8; font-size: 11px; padding: 2px 12px;"));
    listCol->addWidget(hintLine);
    mentionScroll_ = new QScrollArea(mentionList_);
    mentionScroll_->setFrameShape(QFrame::NoFrame);
    mentionScroll_->setWidgetResizable(true);
    mentionScroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto *rowsHost = new QWidget(mentionScroll_);
    mentionRows_ = new QVBoxLayout(rowsHost);
    mentionRows_->setContentsMargins(0, 0, 0, 0);
    mentionRows_->setSpacing(0);
    mentionScroll_->setWidget(rowsHost);
    listCol->addWidget(mentionScroll_);
    mentionList_->hide();
    col_->addWidget(mentionList_);

    // 2. the send-time translation strip
    QPointer<Composer> self(this);
    strip_ = new AutoSendStrip(
        autoSend_, sendLang(), [self] { if (self) framework::detach(self->send(true), QStringLiteral("send untranslated")); },
        [self] {
            if (!self) return;
            framework::detach(
                [](QPointer<AutoSendController> c, QString text, QString lang) -> QCoro::Task<void> {
                    if (!c) co_return;
                    co_await c->resolve(text, lang);
                }(QPointer<AutoSendController>(self->autoSend_), self->controller().text().trimmed(), self->sendLang()),
                QStringLiteral("retry translation"));
        },
        body);
    strip_->hide();
    col_->addWidget(strip_);

    // 3., 4. the agent banner and the suggestions bar
    aiSlot_ = new QWidget(body);
    aiLayout_ = new QVBoxLayout(aiSlot_);
    aiLayout_->setContentsMargins(0, 0, 0, 0);
    aiLayout_->setSpacing(0);
    col_->addWidget(aiSlot_);

    // 5. the reply chip
    replyChip_ = new QWidget(body);
    replyChip_->setObjectName(QStringLiteral("reply-chip"));
    replyChip_->setAttribute(Qt::WA_StyledBackground);
    replyChip_->setStyleSheet(QStringLiteral("#reply-chip { background: #EFF6FF; border-radius: 10px; }"));
    auto *chipRow = new QHBoxLayout(replyChip_);
    chipRow->setContentsMargins(10, 6, 6, 6);
    chipRow->setSpacing(8);
    auto *replyIcon = new QLabel(lucideGlyph(kReplyGlyph), replyChip_);
    replyIcon->setFont(lucideFont(16));
    replyIcon->setStyleSheet(QStringLiteral("color: #0D6EFD;"));
    chipRow->addWidget(replyIcon);
    auto *chipTexts = new QVBoxLayout;
    chipTexts->setSpacing(0);
    auto *title = new ComposerElidedLabel(replyChip_);
    title->setObjectName(QStringLiteral("reply-chip-title"));
    title->setStyleSheet(QStringLiteral("color: #0A58CA; font-size: 12px; font-weight: 600;"));
    auto *bodyLine = new ComposerElidedLabel(replyChip_);
    bodyLine->setObjectName(QStringLiteral("reply-chip-body"));
    bodyLine->setStyleSheet(QStringLiteral("color: #475569; font-size: 12px;"));
    replyTitle_ = title;
    replyBody_ = bodyLine;
    chipTexts->addWidget(title);
    chipTexts->addWidget(bodyLine);
    chipRow->addLayout(chipTexts, 1);
    auto *close = new IconBtn(lucide::kX, [self] {
        if (!self) return;
        ChatController::I().replyTargets.remove(self->conversationId());
        self->rebuildReplyChip();
    }, w(QStringLiteral("cancel_reply")), 28, 14, false, std::nullopt, replyChip_);
    close->setObjectName(QStringLiteral("reply-chip-close"));
    chipRow->addWidget(close);
    replyChip_->hide();
    auto *chipHolder = new QVBoxLayout;
    chipHolder->setContentsMargins(8, 6, 8, 0);
    chipHolder->addWidget(replyChip_);
    col_->addLayout(chipHolder);

    // 6. the input row, or the recording bar
    buildRow();
    barSlot_ = new QWidget(body);
    barSlot_->setObjectName(QStringLiteral("voice-bar-slot"));
    auto *barLayout = new QVBoxLayout(barSlot_);
    barLayout->setContentsMargins(8, 6, 8, 6);
    barSlot_->hide();
    col_->addWidget(barSlot_);

    // 7. the counter
    counter_ = new QLabel(body);
    counter_->setObjectName(QStringLiteral("composer-count"));
    counter_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    counter_->setContentsMargins(12, 0, 16, 4);
    counter_->hide();
    col_->addWidget(counter_);

    state_.focusField = [self] {
        if (!self) return;
        self->rebuildReplyChip();
        self->field_->setFocus(Qt::OtherFocusReason);
    };
    // Picked, pasted and dropped files meet in the attach preview, then go one message each.
    state_.intake = [self](QList<PendingAttachment> files) {
        AttachComposer composer;
        if (self) composer = self->attachComposer();
        else composer.enabled = [] { return false; };
        return attachFiles(std::move(composer), std::move(files));
    };
    onAttach = [self] {
        if (self) framework::detach(runAttachMenu(self->attachComposer(), self->attachButton_), QStringLiteral("attach"));
    };

    // Start-up: the draft first, so that restoring it sends no typing notice.
    restoreDraft();
    field_->controller().listen(this, [this](const TextEditingValue &) { onChanged(); });
    TranslationPrefs::I().changes().listen(this, [this](const auto &) {
        autoSend_->draftChanged(controller().text(), sendAutoOn(), sendLang());
        rebuildAiWidgets();
        rebuild();
    });
    ReplyModePrefs::I().changes().listen(this, [this](const auto &) {
        rebuildAiWidgets();
        rebuild();
    });
    // A GIF, a sticker, a voice note or files sent from elsewhere took the reply target: the chip follows.
    ChatController::I().replyTargetTaken.listen(this, [this](qint64 id) {
        if (id == this->conversationId()) rebuildReplyChip();
    });
    makeVoice();
    rebuildAiWidgets();
    rebuildReplyChip();
    rebuild();
    if (autofocus_ && enabled_)
        QMetaObject::invokeMethod(
            this, [self] {
                if (self && self->isVisible()) self->field_->setFocus(Qt::OtherFocusReason);
            },
            Qt::QueuedConnection);
}

Composer::~Composer() {
    saveMentionDraft(conversationId());
    autoSend_->dispose();
    if (voice_) voice_->dispose();
    if (popover_) delete popover_.data();
    qApp->removeEventFilter(this);
}

MentionEditingController &Composer::controller() { return field_->controller(); }

void Composer::buildRow() {
    row_ = new QWidget(col_->parentWidget());
    row_->setObjectName(QStringLiteral("composer-input-row"));
    rowLayout_ = new QHBoxLayout(row_);
    rowLayout_->setContentsMargins(8, 6, 8, 6);
    rowLayout_->setSpacing(8);
    leftArea_ = new QWidget(row_);
    leftArea_->setObjectName(QStringLiteral("composer-left"));
    QSizePolicy keep = leftArea_->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    keep.setHorizontalPolicy(QSizePolicy::Expanding);
    leftArea_->setSizePolicy(keep);
    leftLayout_ = new QHBoxLayout(leftArea_);
    leftLayout_->setContentsMargins(0, 0, 0, 0);
    leftLayout_->setSpacing(2);

    QPointer<Composer> self(this);
    emojiButton_ = new IconBtn(kSmileGlyph, [self] { if (self && self->enabled_) self->togglePanel(); },
                               zelto::tr("Emojis, GIFs e figurinhas", "絵文字・GIF・スタンプ", "Emojis, GIFs and stickers"), 40, 20,
                               false, std::nullopt, leftArea_);
    emojiButton_->setObjectName(QStringLiteral("emoji-button"));
    attachButton_ = new IconBtn(kPaperclipGlyph, [self] { if (self && self->enabled_ && self->onAttach) self->onAttach(); },
                                w(QStringLiteral("attach_file")), 40, 19, false, std::nullopt, leftArea_);
    attachButton_->setObjectName(QStringLiteral("attach-button"));
    translateButton_ = new IconBtn(kLanguagesGlyph, [self] {
        if (self) framework::detach(self->translateDraft(), QStringLiteral("translate draft"));
    }, zelto::tr("Traduzir o que vou enviar", "送信する文を翻訳", "Translate what I will send"), 40, 19, false, std::nullopt,
                                   leftArea_);
    translateButton_->setObjectName(QStringLiteral("translate-button"));
    for (QWidget *b : {static_cast<QWidget *>(emojiButton_), static_cast<QWidget *>(attachButton_),
                       static_cast<QWidget *>(translateButton_)})
        leftLayout_->addWidget(b, 0, Qt::AlignBottom);
    leftLayout_->addSpacing(4);

    fieldBox_ = new QWidget(leftArea_);
    fieldBox_->setObjectName(QStringLiteral("composer-field-box"));
    fieldBox_->setAttribute(Qt::WA_StyledBackground);
    fieldBox_->setMinimumHeight(40);
    auto *boxLayout = new QVBoxLayout(fieldBox_);
    boxLayout->setContentsMargins(10, 4, 10, 4);
    field_ = new MentionEdit(fieldBox_);
    field_->setObjectName(QStringLiteral("composer-field"));
    field_->setFrameShape(QFrame::NoFrame);
    // The typed text follows the user's text size, as the messages do.
    const auto fieldFont = [field = field_](double scale) {
        field->setStyleSheet(QStringLiteral("QTextEdit { background: transparent; border: none; font-size: %1px; }")
                                 .arg(std::max(1L, std::lround(14 * scale))));
    };
    fieldFont(TextScale::value().value());
    TextScale::value().listen(field_, [this, fieldFont](double scale) {
        fieldFont(scale);
        updateFieldHeight();
    });
    field_->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    field_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    field_->setInputMethodHints(Qt::ImhMultiLine);
    field_->setTabChangesFocus(true);
    field_->keyHandler = [this](QKeyEvent *e) { return desktopKey(e); };
    field_->contextMenu = [this](QTextEdit *f) { return contextMenu(f); };
    field_->onFiles = [self](const QStringList &paths) {
        if (!self || !self->enabled_) return;
        QList<PendingAttachment> files;
        for (const QString &p : paths)
            if (auto f = PendingAttachment::fromPath(p)) files << *f;
        framework::detach(self->state_.attachFiles(files), QStringLiteral("attach dropped files"));
    };
    field_->installEventFilter(this);
    connect(field_->document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { updateFieldHeight(); });
    boxLayout->addWidget(field_);
    leftLayout_->addWidget(fieldBox_, 1, Qt::AlignBottom);
    rowLayout_->addWidget(leftArea_, 1, Qt::AlignBottom);

    sendButton_ = new ComposerSendButton(row_);
    connect(sendButton_, &QAbstractButton::clicked, this, [this] { framework::detach(send(), QStringLiteral("send")); });
    rowLayout_->addWidget(sendButton_, 0, Qt::AlignBottom);
    col_->addWidget(row_);
    updateFieldHeight();
}

void Composer::makeVoice() {
    if (voice_) {
        voice_->dispose();
        voice_->deleteLater();
    }
    if (mic_) mic_->deleteLater();
    if (bar_) bar_->deleteLater();
    voice_ = VoiceRecorderController::forConversation(conversationId(), this);
    mic_ = new MicHoldButton(voice_, row_);
    mic_->setMicEnabled(enabled_);
    rowLayout_->addWidget(mic_, 0, Qt::AlignBottom);
    bar_ = new VoiceRecordingBar(voice_, barSlot_);
    barSlot_->layout()->addWidget(bar_);
    bar_->hide();
    connect(voice_, &VoiceRecorderController::changed, this, [this] {
        updateVoice();
        rebuildAiWidgets();
        rebuild();
    });
}

bool Composer::recording() const { return voice_ && voice_->stage() != VoiceStage::idle; }

bool Composer::selfMemo() const {
    const auto c = ChatController::I().conversation(conversationId());
    return c && c->isSelf();
}

bool Composer::showReplyMode() const {
    if (!enabled_ || conversationId() <= 0) return false;
    const auto c = ChatController::I().conversation(conversationId());
    return ReplyModePrefs::showSelector(c ? &*c : nullptr);
}

bool Composer::sendAutoOn() const { return enabled_ && TranslationPrefs::I().effective(conversationId()).sendAuto; }

QString Composer::sendLang() const {
    const QString own = TranslationPrefs::I().of(conversationId()).sendLang;
    return own.isEmpty() ? defaultTranslateTarget() : own;
}

QString Composer::defaultTranslateTarget() {
    return AppLang::baseCode() == u"ja" ? QStringLiteral("pt") : QStringLiteral("ja");
}

QString Composer::hint() const {
    if (!enabled_) return w(QStringLiteral("composer_disabled"));
    if (selfMemo()) return w(QStringLiteral("composer_placeholder"));
    return zelto::tr("Mensagem (@ menciona)", "メッセージ（@でメンション）", "Message (@ to mention)");
}

void Composer::setWritable(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (mic_) mic_->setMicEnabled(enabled);
    if (!enabled) closePanel();
    rebuildAiWidgets();
    rebuild();
}

// ---- text

void Composer::restoreDraft() {
    const qint64 id = conversationId();
    restoring_ = true;
    controller().restore(ChatController::I().drafts.value(id), mentionDrafts().value(id));
    restoring_ = false;
}

void Composer::saveMentionDraft(qint64 conversationId) {
    if (!field_) return;
    const QList<MentionToken> &tokens = controller().tokens();
    if (tokens.isEmpty()) mentionDrafts().remove(conversationId);
    else mentionDrafts().insert(conversationId, tokens);
}

void Composer::setConversationId(qint64 id) {
    const qint64 old = conversationId();
    if (id == old) return;
    ++mentionSeq_;
    people_.clear();
    agents_.clear();
    query_.reset();
    saveMentionDraft(old);
    resolving_ = false;
    autoSend_->reset();
    closePanel();
    if (popover_) popover_->deleteLater();
    state_.setConversationId(id);
    restoreDraft();
    makeVoice();
    rebuildAiWidgets();
    rebuildReplyChip();
    rebuildMentionList();
    rebuild();
}

void Composer::onChanged() {
    if (restoring_) return;
    auto &engine = ChatController::I();
    const qint64 id = conversationId();
    const QString text = controller().text();
    if (text.isEmpty()) engine.drafts.remove(id);
    else engine.drafts.insert(id, text);
    autoSend_->draftChanged(text, sendAutoOn(), sendLang());
    if (!text.isEmpty()) engine.sendTyping(id, true);
    detectMention();
    rebuild();
}

void Composer::insertText(const QString &text) {
    const TextEditingValue v = controller().value();
    const int len = int(v.text.size());
    int from = len, to = len;
    if (v.selectionBase >= 0 && v.selectionExtent >= 0 && v.selectionBase <= len && v.selectionExtent <= len) {
        from = std::min(v.selectionBase, v.selectionExtent);
        to = std::max(v.selectionBase, v.selectionExtent);
    }
    const QString next = v.text.left(from) + text + v.text.mid(to);
    controller().setValue(TextEditingValue::withCaret(next, from + int(text.size())));
}

void Composer::useSuggestion(const QString &text) {
    controller().restore(text, {});
    field_->setFocus(Qt::OtherFocusReason);
}

// ---- mentions

void Composer::detectMention() {
    const TextEditingValue &v = controller().value();
    const std::optional<MentionQuery> q = mentionQueryAt(v.text, v.selectionBase);
    if (q == query_) {
        rebuildMentionList();
        return;
    }
    const bool wasOpen = query_.has_value();
    query_ = q;
    if (!q) {
        ++mentionSeq_;
        people_.clear();
        agents_.clear();
    } else if (!wasOpen) {
        loadMentionCandidates();
    }
    rebuildMentionList();
}

void Composer::loadMentionCandidates() {
    if (selfMemo()) return;
    const int seq = ++mentionSeq_;
    framework::detach(
        [](QPointer<Composer> self, qint64 id, int seq) -> QCoro::Task<void> {
            Json reply;
            bool failed = false;
            try {
                auto call = Api::I().chat(QStringLiteral("mention_candidates"), Json{{"conversation_id", id}});
                reply = co_await std::move(call);
                failed = answerRefused(reply);
            } catch (...) {
                qCInfo(lcComposer) << "mention candidates:" << framework::describeError(std::current_exception());
                failed = true;
            }
            if (!self || self->mentionSeq_ != seq || self->conversationId() != id || !self->query_) co_return;
            if (failed) {
                ChatController::I().say(zelto::tr("Não foi possível carregar as menções desta conversa.",
                                                  "この会話のメンション候補を読み込めませんでした。",
                                                  "Could not load mentions for this conversation."));
                co_return;
            }
            const auto users = [&reply](const char *key) {
                QList<ChatUser> out;
                const Json &list = json_fields::at(reply, key);
                if (list.is_array())
                    for (const Json &u : list)
                        if (u.is_object()) out << ChatUser::fromJson(u);
                return out;
            };
            self->agents_ = users("agents");
            self->people_ = peopleWithoutAgents(users("people"), self->agents_);
            self->rebuildMentionList();
        }(QPointer<Composer>(this), conversationId(), seq),
        QStringLiteral("mention candidates"));
}

QList<ChatUser> Composer::candidates() const {
    if (!query_) return {};
    return mentionCandidates(query_->query, people_, agents_);
}

void Composer::applyMention(const ChatUser &user) {
    if (!query_ || query_->start < 0) return;
    const int start = query_->start;
    const int end = start + int(query_->query.size()) + 1;
    query_.reset();
    ++mentionSeq_;
    people_.clear();
    agents_.clear();
    controller().insertMention(start, end, user.name, user.id);
    rebuildMentionList();
    field_->setFocus(Qt::OtherFocusReason);
}

void Composer::rebuildMentionList() {
    // Old rows go later: one of them may be running its click right now.
    for (QWidget *old : mentionRows_->parentWidget()->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
        old->hide();
        old->setObjectName(QString());
        mentionRows_->removeWidget(old);
        old->deleteLater();
    }
    const QList<ChatUser> list = candidates();
    if (list.isEmpty()) {
        mentionList_->hide();
        return;
    }
    QSet<qint64> agentIds;
    for (const ChatUser &a : agents_) agentIds.insert(a.id);
    QWidget *host = mentionRows_->parentWidget();
    QPointer<Composer> self(this);
    int rows = 0;
    for (const bool agents : {false, true}) {
        bool titled = false;
        for (const ChatUser &u : list) {
            if (agentIds.contains(u.id) != agents) continue;
            if (!titled) {
                mentionRows_->addWidget(agents ? sectionTitle(zelto::tr("Agentes", "エージェント", "Agents"),
                                                              QStringLiteral("mention-section-agents"), host)
                                               : sectionTitle(zelto::tr("Pessoas", "メンバー", "People"),
                                                              QStringLiteral("mention-section-people"), host));
                titled = true;
            }
            auto *row = new MentionRow(u, agents, host);
            connect(row, &QPushButton::clicked, this, [self, u] {
                if (self) self->applyMention(u);
            });
            mentionRows_->addWidget(row);
            ++rows;
        }
    }
    const int height = std::min(kMentionListMaxHeight, rows * 36 + (agentIds.isEmpty() ? 1 : 2) * 20);
    mentionScroll_->setFixedHeight(height);
    mentionList_->show();
}

AttachComposer Composer::attachComposer() {
    QPointer<Composer> self(this);
    AttachComposer c;
    c.conversationId = conversationId();
    c.view = this;
    c.text = [self] { return self ? self->controller().text() : QString(); };
    c.clear = [self] {
        if (!self) return;
        self->controller().clear();
        mentionDrafts().remove(self->conversationId());
        self->rebuild();
    };
    // The first file took the pending reply target: the chip follows.
    c.focus = [self] {
        if (self) self->state_.focus();
    };
    c.enabled = [self] { return self && self->enabled_; };
    if (ComposerState::ReviewFn review = state_.reviewFiles) {
        const qint64 id = conversationId();
        c.review = [review, id](QString, QList<PendingAttachment> files) { return review(id, std::move(files)); };
    }
    return c;
}

// ---- keys and paste

bool Composer::desktopKey(QKeyEvent *event) {
    if (event->type() != QEvent::KeyPress) return false;
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    if (key == Qt::Key_Escape) {
        if (!panelOpen_) return false;
        closePanel();
        return true;
    }
    if (key == Qt::Key_V && (mods & Qt::ControlModifier) && !(mods & Qt::AltModifier)) {
        pasteFromKey();
        return true;
    }
    if (key == Qt::Key_Insert && (mods & Qt::ShiftModifier)) {
        pasteFromKey();
        return true;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (mods & (Qt::ShiftModifier | Qt::AltModifier)) return false;
        if (field_->composing()) return false;
        const QList<ChatUser> list = candidates();
        if (!list.isEmpty()) applyMention(list.first());
        else framework::detach(send(), QStringLiteral("send"));
        return true;
    }
    return false;
}

void Composer::pasteFromKey() {
    // The key handlers own the failure: it ends here, never in the event loop.
    framework::detach(
        [](QPointer<Composer> self) -> QCoro::Task<void> {
            if (!self) co_return;
            try {
                auto paste = self->pasteSmart();
                co_await paste;
            } catch (...) {
                qCWarning(lcComposer) << "paste failed:" << framework::describeError(std::current_exception());
                if (self) self->pasting_ = false;
            }
        }(QPointer<Composer>(this)),
        QStringLiteral("paste"));
}

QCoro::Task<void> Composer::pasteSmart() {
    if (pasting_ || !enabled_) co_return;
    pasting_ = true;
    QPointer<Composer> self(this);
    try {
        auto read = readClipboard();
        const QList<PendingAttachment> files = co_await read;
        if (!self) {
            // No preview will see them: the copies made for this paste go now.
            for (const PendingAttachment &f : files)
                if (f.temporary) QFile::remove(f.path);
            co_return;
        }
        if (!files.isEmpty()) {
            auto attach = self->state_.attachFiles(files);
            co_await attach;
        } else {
            const QClipboard *clipboard = QGuiApplication::clipboard();
            const QString text = clipboard ? clipboard->text() : QString();
            if (!text.isEmpty()) self->insertText(text);
        }
    } catch (...) {
        if (self) self->pasting_ = false;
        throw;
    }
    if (self) self->pasting_ = false;
}

QMenu *Composer::contextMenu(QTextEdit *field) {
    QMenu *menu = field->createStandardContextMenu();
    QPointer<Composer> self(this);
    const auto paste = [self] {
        if (self) self->pasteFromKey();
    };
    QAction *standard = nullptr;
    for (QAction *a : menu->actions())
        if (a->objectName() == u"edit-paste") standard = a;
    if (standard) {
        auto *mine = new QAction(standard->text(), menu);
        mine->setObjectName(QStringLiteral("composer-paste"));
        mine->setShortcut(standard->shortcut());
        mine->setEnabled(enabled_);
        connect(mine, &QAction::triggered, menu, paste);
        menu->insertAction(standard, mine);
        menu->removeAction(standard);
        standard->deleteLater();
    } else if (enabled_) {
        QAction *mine = menu->addAction(zelto::tr("Colar", "貼り付け", "Paste"));
        mine->setObjectName(QStringLiteral("composer-paste"));
        connect(mine, &QAction::triggered, menu, paste);
    }
    return menu;
}

// ---- send

QCoro::Task<void> Composer::send(bool skipTranslation) {
    QPointer<Composer> self(this);
    QString text = controller().text().trimmed();
    if (text.isEmpty() || resolving_) co_return;
    if (messagePartCount(text) > MessageLimits::maxParts) {
        updateCounter();
        co_return;
    }
    QList<qint64> ids = controller().mentionUserIds();
    const qint64 id = conversationId();
    if (!skipTranslation && sendAutoOn()) {
        resolving_ = true;
        const QString typed = text;
        const QString lang = sendLang();
        auto resolve = autoSend_->resolve(typed, lang);
        const std::optional<QString> answer = co_await resolve;
        if (!self) co_return;
        self->resolving_ = false;
        // Another conversation or an edited text: this send is off.
        if (!answer || self->conversationId() != id || self->controller().text().trimmed() != typed) co_return;
        text = *answer;
        // The same text may no longer hold the same mentions (one typed into, then typed back).
        ids = self->controller().mentionUserIds();
    }
    self->autoSend_->reset();
    ChatController::I().sendText(id, text, ids);
    self->controller().clear();
    mentionDrafts().remove(id);
    self->rebuildReplyChip();
    self->rebuild();
}

QCoro::Task<void> Composer::translateDraft() {
    QPointer<Composer> self(this);
    const QString target = defaultTranslateTarget();
    const QString text = controller().text();
    auto sheet = composeTranslate(this, target, text);
    const std::optional<QString> chosen = co_await sheet;
    if (!self || !chosen || chosen->trimmed().isEmpty()) co_return;
    self->controller().restore(*chosen, {});
    self->field_->setFocus(Qt::OtherFocusReason);
}

// ---- the popover

void Composer::togglePanel() {
    if (panelOpen_) {
        closePanel();
        return;
    }
    if (!popover_) {
        QWidget *host = window();
        auto *box = new QWidget(host);
        box->setObjectName(QStringLiteral("emoji-popover"));
        box->setAttribute(Qt::WA_StyledBackground);
        box->setStyleSheet(QStringLiteral("#emoji-popover { background: white; border-radius: 14px; border: 1px solid #E2E8F0; }"));
        auto *shadow = new QGraphicsDropShadowEffect(box);
        shadow->setBlurRadius(28);
        shadow->setOffset(0, 6);
        shadow->setColor(QColor(15, 23, 42, 60));
        box->setGraphicsEffect(shadow);
        auto *l = new QVBoxLayout(box);
        l->setContentsMargins(4, 4, 4, 4);
        QPointer<Composer> self(this);
        l->addWidget(new MediaPickerPanel(
            conversationId(),
            [self](const QString &emoji) {
                if (!self) return;
                self->insertText(emoji);
                QWidget *focus = QApplication::focusWidget();
                if (focus != self->field_ && !isTextInput(focus)) self->field_->setFocus(Qt::OtherFocusReason);
            },
            [self] {
                if (self) self->closePanel();
            },
            box));
        popover_ = box;
    }
    panelOpen_ = true;
    emojiButton_->setActive(true);
    placePopover();
    popover_->show();
    popover_->raise();
    qApp->installEventFilter(this);
}

void Composer::closePanel() {
    if (!panelOpen_) return;
    panelOpen_ = false;
    qApp->removeEventFilter(this);
    if (popover_ && popover_->isVisible()) popover_->hide();
    emojiButton_->setActive(false);
    field_->setFocus(Qt::OtherFocusReason);
}

void Composer::placePopover() {
    if (!popover_) return;
    QWidget *host = popover_->parentWidget();
    const int width = std::min(kPopoverWidth, host->width() - 24);
    const int height = std::min(kPopoverHeight, host->height() - 160);
    const QPoint corner = mapTo(host, QPoint(0, 0));
    popover_->setGeometry(corner.x() + 10, corner.y() - 6 - height, std::max(0, width), std::max(0, height));
}

void Composer::resizeEvent(QResizeEvent *event) {
    QWidget::resizeEvent(event);
    const bool compact = width() < kCompactBelow;
    if (compact != compact_) {
        compact_ = compact;
        const int size = (window()->width() >= 480 && !compact) ? 40 : 36;
        for (IconBtn *b : {emojiButton_, attachButton_, translateButton_}) b->setFixedSize(size, size);
        rebuildAiWidgets();
    }
    if (panelOpen_) placePopover();
    updateVoice();
}

void Composer::moveEvent(QMoveEvent *event) {
    QWidget::moveEvent(event);
    if (panelOpen_) placePopover();
}

bool Composer::eventFilter(QObject *watched, QEvent *event) {
    if (watched == field_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        rebuild();
        return false;
    }
    if (!panelOpen_ || !popover_) return false;
    auto *w = qobject_cast<QWidget *>(watched);
    if (!w) return false;
    const bool inside = popover_ == w || popover_->isAncestorOf(w);
    if (event->type() == QEvent::KeyPress && inside && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        closePanel();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress && !inside && w != emojiButton_ && !emojiButton_->isAncestorOf(w) &&
        w->window() == popover_->window())
        closePanel();
    return false;
}

// ---- rebuilding

void Composer::rebuildReplyChip() {
    const auto &targets = ChatController::I().replyTargets;
    const auto it = targets.constFind(conversationId());
    if (it == targets.constEnd()) {
        replyChip_->hide();
        return;
    }
    const Message &m = *it;
    QString body = QString(m.body).replace(u'\n', u' ');
    if (body.isEmpty()) body = m.attachmentName;
    if (body.isEmpty()) body = QStringLiteral("...");
    static_cast<ComposerElidedLabel *>(replyTitle_)->setFullText(replyToTitle(m.senderName));
    static_cast<ComposerElidedLabel *>(replyBody_)->setFullText(body);
    replyChip_->show();
}

void Composer::rebuildAiWidgets() {
    const bool show = showReplyMode();
    const ReplyMode mode = ReplyModePrefs::I().effective(conversationId());
    const int size = emojiButton_->width() > 0 ? emojiButton_->sizeHint().width() : 40;
    const auto drop = [](QPointer<QWidget> &w) {
        if (!w) return;
        w->hide();
        w->deleteLater();
        w.clear();
    };
    // Each widget is made again only when what it is made for changed.
    const QString buttonKey = show ? QStringLiteral("%1/%2").arg(conversationId()).arg(compact_) : QString();
    if (!replyModeButton_ || replyModeButton_->property("composerKey").toString() != buttonKey) {
        drop(replyModeButton_);
        if (show) {
            auto *b = new ReplyModeButton(conversationId(), compact_ ? 36 : size, compact_, leftArea_);
            b->setProperty("composerKey", buttonKey);
            leftLayout_->insertWidget(2, b, 0, Qt::AlignBottom);
            replyModeButton_ = b;
        }
    }
    const QString bannerKey = show && mode == ReplyMode::agent ? QString::number(conversationId()) : QString();
    if (!banner_ || banner_->property("composerKey").toString() != bannerKey) {
        drop(banner_);
        if (!bannerKey.isEmpty()) {
            auto *b = new AgentModeBanner(conversationId(), aiSlot_);
            b->setProperty("composerKey", bannerKey);
            aiLayout_->insertWidget(0, b);
            banner_ = b;
        }
    }
    const QString suggestKey =
        show && mode == ReplyMode::suggest && !recording() ? QStringLiteral("sugg-%1").arg(conversationId()) : QString();
    if (!suggestions_ || suggestions_->property("composerKey").toString() != suggestKey) {
        drop(suggestions_);
        if (!suggestKey.isEmpty()) {
            QPointer<Composer> self(this);
            auto *bar = new ReplySuggestionsBar(
                conversationId(),
                [self](const QString &text) {
                    if (self) self->useSuggestion(text);
                },
                aiSlot_);
            bar->setProperty("composerKey", suggestKey);
            aiLayout_->addWidget(bar);
            suggestions_ = bar;
        }
    }
}

void Composer::updateFieldHeight() {
    if (!field_) return;
    const int one = field_->heightForLines(1);
    const int six = field_->heightForLines(kMaxLines);
    const int doc = int(std::ceil(field_->document()->size().height())) + 2 * field_->frameWidth();
    field_->setFixedHeight(std::clamp(doc, one, six));
}

void Composer::updateRow() {
    const bool hasText = !controller().text().trimmed().isEmpty();
    const bool idle = !recording();
    emojiButton_->setEnabled(enabled_);
    attachButton_->setEnabled(enabled_);
    translateButton_->setVisible(hasText && enabled_);
    field_->setEnabled(enabled_);
    field_->setPlaceholderText(hint());
    // The border follows the focus; the style sheet is set only when that changed.
    const bool focused = field_->hasFocus();
    if (fieldBox_->property("focused") != QVariant(focused)) {
        fieldBox_->setProperty("focused", focused);
        fieldBox_->setStyleSheet(QStringLiteral("#composer-field-box { background: #F8FAFC; border-radius: 16px; border: 1px solid %1; }")
                                     .arg(focused ? QStringLiteral("#60A5FA") : QStringLiteral("#E2E8F0")));
    }
    sendButton_->setEnabled(enabled_);
    sendButton_->setVisible(hasText && idle);
    if (mic_) mic_->setVisible(!(hasText && idle));
}

void Composer::updateVoice() {
    if (!voice_ || !bar_) return;
    const VoiceStage stage = voice_->stage();
    if (stage == VoiceStage::idle) {
        row_->show();
        leftArea_->show();
        bar_->hide();
        barSlot_->hide();
        return;
    }
    if (stage == VoiceStage::holding) {
        // The row keeps its place and size; the bar lies over it at the bottom centre.
        row_->show();
        barSlot_->hide();
        if (bar_->parentWidget() != row_) {
            barSlot_->layout()->removeWidget(bar_);
            bar_->setParent(row_);
        }
        leftArea_->hide();
        const QRect area = leftArea_->geometry();
        const int h = std::min(area.height() > 0 ? std::max(area.height(), bar_->sizeHint().height()) : bar_->sizeHint().height(),
                               row_->height());
        bar_->setGeometry(area.x(), row_->height() - h - row_->layout()->contentsMargins().bottom() + 0, area.width(), h);
        bar_->show();
        bar_->raise();
        return;
    }
    // Locked or in the preview: the bar in place of the whole row.
    if (bar_->parentWidget() != barSlot_) {
        bar_->setParent(barSlot_);
        barSlot_->layout()->addWidget(bar_);
    }
    row_->hide();
    barSlot_->show();
    bar_->show();
}

void Composer::updateCounter() {
    const ComposerCountText c =
        composerCount(controller().text(), MessageLimits::maxChars, MessageLimits::maxParts, AppLang::current());
    if (c.text.isEmpty() || recording()) {
        counter_->hide();
        return;
    }
    counter_->setText(c.text);
    const QString style = QStringLiteral("color: %1; font-size: 11px; %2").arg(c.color.name(), c.bold ? QStringLiteral("font-weight: 600;") : QString());
    if (counter_->styleSheet() != style) counter_->setStyleSheet(style);
    counter_->show();
}

void Composer::rebuild() {
    updateRow();
    updateFieldHeight();
    const bool showStrip = sendAutoOn() && !controller().text().trimmed().isEmpty();
    if (showStrip) strip_->setTarget(sendLang());
    strip_->setVisible(showStrip);
    mentionList_->setVisible(!candidates().isEmpty());
    updateVoice();
    updateCounter();
}

} // namespace zelto
