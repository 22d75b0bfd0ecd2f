#include "zelto/screens/memory/memory_save_sheet.h"

#include "zelto/core/memory_sticker_errors.h"
#include "zelto/core/memory_store.h"
#include "zelto/l10n/texts.h"
#include "zelto/l10n/tr.h"
#include "zelto/screens/memory/memory_markdown.h"
#include "zelto/screens/memory/memory_note_screen.h"
#include "zelto/screens/memory/memory_widgets.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/icon_font.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {
namespace {

constexpr char32_t kSaveLockGlyph = 0xe10b;       // lock
constexpr char32_t kSaveCompanyGlyph = 0xe290;    // building-2
constexpr char32_t kSaveGlyph = 0xe14d;           // save
constexpr char32_t kSaveSparkleGlyph = 0xe412;    // sparkles
constexpr char32_t kSaveShieldGlyph = 0xe1ff;     // shield-check
constexpr qsizetype kSuggestionBodyMax = 400;

QString savedToMemoryText() { return zelto::tr("Guardado na memória", "メモリーに保存しました", "Saved to memory"); }

QLabel *saveCaption(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: #475569; font-size: 12px;"));
    return label;
}

QString segmentStyle() {
    return QStringLiteral("QPushButton { background: white; color: #475569; border: 1px solid #CBD5E1; padding: 6px 12px; }"
                          "QPushButton:checked { background: #EFF6FF; color: #0A58CA; border-color: #0A58CA; font-weight: 600; }"
                          "QPushButton:disabled { color: #CBD5E1; }");
}

} // namespace

MemoryDraft memoryDraftOf(const Message &m, const QString &conversationName) {
    const QString trimmed = m.body.trimmed();
    const QString source = !trimmed.isEmpty() ? trimmed : m.attachmentName;
    MemoryDraft d;
    d.title = store_codes::leadingCodePoints(source.section(u'\n', 0, 0).trimmed(), 60);
    const QString author = m.isMine ? s(QStringLiteral("chat_my_message")) : m.senderName;
    const QString time = m.createdAt.size() >= 16 ? m.createdAt.left(16) : m.createdAt;
    d.body = source + QStringLiteral("\n\n> ") + author + QStringLiteral(" · ") + time;
    if (!conversationName.isEmpty()) d.body += QStringLiteral(" · ") + conversationName;
    return d;
}

namespace detail {

// ---- SaveMessageSheet

SaveMessageSheet::SaveMessageSheet(Message message, const QString &conversationName, QWidget *parent)
    : QWidget(parent), message_(std::move(message)) {
    setObjectName(QStringLiteral("memory-save-sheet"));
    const MemoryDraft draft = memoryDraftOf(message_, conversationName);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(8);
    auto *heading = new QLabel(zelto::tr("Guardar na memória", "メモリーに保存", "Save to memory"), this);
    heading->setFont(kitFont(16, QFont::DemiBold));
    col->addWidget(heading);

    auto *segments = new QWidget(this);
    segments->setObjectName(QStringLiteral("memory-save-vault"));
    auto *seg = new QHBoxLayout(segments);
    seg->setContentsMargins(0, 0, 0, 0);
    seg->setSpacing(0);
    const auto segment = [&](const char *key, MemoryVault v, char32_t icon) {
        auto *b = new QPushButton(lucideIcon(icon, palette::kSlate, 14), MemoryVaultName::label(v), segments);
        b->setObjectName(QString::fromLatin1(key));
        b->setCheckable(true);
        b->setCursor(Qt::PointingHandCursor);
        b->setStyleSheet(segmentStyle());
        connect(b, &QPushButton::clicked, this, [this, v] { setVault(v); });
        seg->addWidget(b, 1);
        return b;
    };
    personal_ = segment("memory-save-vault-personal", MemoryVault::personal, kSaveLockGlyph);
    company_ = segment("memory-save-vault-company", MemoryVault::company, kSaveCompanyGlyph);
    col->addWidget(segments);

    folderRow_ = new QWidget(this);
    auto *folderCol = new QVBoxLayout(folderRow_);
    folderCol->setContentsMargins(0, 0, 0, 0);
    folderCol->setSpacing(4);
    folderCol->addWidget(saveCaption(zelto::tr("Pasta", "フォルダー", "Folder"), folderRow_));
    folder_ = new QComboBox(folderRow_);
    folder_->setObjectName(QStringLiteral("memory-save-folder"));
    folderCol->addWidget(folder_);
    connect(folder_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) folderId_ = folder_->itemData(index).toLongLong();
    });
    col->addWidget(folderRow_);

    col->addWidget(saveCaption(zelto::tr("Título", "タイトル", "Title"), this));
    title_ = new QLineEdit(draft.title, this);
    title_->setObjectName(QStringLiteral("memory-save-title"));
    col->addWidget(title_);
    col->addWidget(saveCaption(zelto::tr("Texto", "本文", "Text"), this));
    body_ = new QPlainTextEdit(draft.body, this);
    body_->setObjectName(QStringLiteral("memory-save-body"));
    // Three to eight lines.
    const int line = body_->fontMetrics().lineSpacing();
    body_->setMinimumHeight(3 * line + 12);
    body_->setMaximumHeight(8 * line + 12);
    col->addWidget(body_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("memory-save-error"));
    error_->setStyleSheet(QStringLiteral("color: #DC2626; font-size: 12px;"));
    error_->setWordWrap(true);
    error_->setTextFormat(Qt::PlainText);
    error_->hide();
    col->addWidget(error_);

    confirm_ = new QPushButton(this);
    confirm_->setObjectName(QStringLiteral("memory-save-confirm"));
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setMinimumHeight(40);
    confirm_->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; border: none; border-radius: 8px; }"
                                           "QPushButton:disabled { background: #93C5FD; }"));
    auto *inner = new QHBoxLayout(confirm_);
    inner->setContentsMargins(12, 0, 12, 0);
    inner->setSpacing(8);
    inner->addStretch(1);
    confirmIcon_ = new QLabel(lucideGlyph(kSaveGlyph), confirm_);
    confirmIcon_->setFont(lucideFont(16));
    confirmIcon_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    spinner_ = new Spinner(16, QColor(Qt::white), confirm_);
    spinner_->hide();
    auto *text = new QLabel(zelto::tr("Guardar", "保存する", "Save"), confirm_);
    text->setStyleSheet(QStringLiteral("color: white; background: transparent; font-weight: 600;"));
    for (QWidget *w : {static_cast<QWidget *>(confirmIcon_), static_cast<QWidget *>(spinner_), static_cast<QWidget *>(text)}) {
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
        inner->addWidget(w);
    }
    inner->addStretch(1);
    connect(confirm_, &QPushButton::clicked, this, [this] { framework::detach(save(), QStringLiteral("save to memory")); });
    col->addWidget(confirm_);

    MemoryStore::I().company.listen(this, [this](const MemoryVaultState &) { rebuild(); });
    rebuild();
}

QList<qint64> SaveMessageSheet::companyChoices() const {
    return memoryEditableFolders(MemoryStore::I().company.value(), std::nullopt);
}

void SaveMessageSheet::setVault(MemoryVault vault) {
    vault_ = vault;
    rebuild();
}

void SaveMessageSheet::rebuild() {
    const QList<qint64> choices = companyChoices();
    if (vault_ == MemoryVault::company && !choices.isEmpty() && !choices.contains(folderId_)) folderId_ = choices.front();
    company_->setEnabled(!choices.isEmpty());
    personal_->setChecked(vault_ == MemoryVault::personal);
    company_->setChecked(vault_ == MemoryVault::company);
    const bool pick = vault_ == MemoryVault::company && choices.size() >= 2;
    folderRow_->setVisible(pick);
    if (pick) {
        const MemoryVaultState &state = MemoryStore::I().company.value();
        QSignalBlocker block(folder_);
        folder_->clear();
        for (qint64 id : choices) {
            const auto f = state.folder(id);
            folder_->addItem(id == 0 ? zelto::tr("Toda a empresa", "全社", "Whole company") : (f ? f->name : QString::number(id)), id);
        }
        folder_->setCurrentIndex(int(choices.indexOf(folderId_)));
    }
    confirm_->setEnabled(!saving_);
    confirmIcon_->setVisible(!saving_);
    spinner_->setVisible(saving_);
}

QString SaveMessageSheet::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

QCoro::Task<void> SaveMessageSheet::save() {
    if (saving_) co_return;
    QPointer<SaveMessageSheet> self(this);
    saving_ = true;
    error_->hide();
    rebuild();
    MemorySaveRequest request;
    request.vault = vault_;
    request.title = title_->text();
    request.body = body_->toPlainText();
    request.folderId = vault_ == MemoryVault::company ? folderId_ : 0;
    request.sourceConversationId = message_.conversationId;
    request.sourceMessageId = message_.id;
    QString failure;
    try {
        auto saving = MemoryStore::I().save(std::move(request));
        co_await std::move(saving);
    } catch (...) {
        failure = MemoryError::fromApi(std::current_exception()).message();
    }
    if (!self) co_return;
    saving_ = false;
    if (!failure.isEmpty()) {
        error_->setText(failure);
        error_->show();
        rebuild();
        co_return;
    }
    closeDialog(this, true);
    toast(savedToMemoryText());
}

// ---- SuggestionCard

SuggestionCard::SuggestionCard(MemorySuggestion suggestion, QWidget *parent) : QWidget(parent), suggestion_(std::move(suggestion)) {
    setObjectName(QStringLiteral("memory-suggestion-%1").arg(suggestion_.id));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("zelto--detail--SuggestionCard { background: #FFFBEB; border: 1px solid #FDE68A; border-radius: 12px; }"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(14, 12, 14, 12);
    col->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    auto *sparkle = new QLabel(lucideGlyph(kSaveSparkleGlyph), this);
    sparkle->setFont(lucideFont(14));
    sparkle->setStyleSheet(QStringLiteral("color: #B45309;"));
    header->addWidget(sparkle);
    auto *kicker = new QLabel(zelto::tr("A IA sugere guardar", "AIからの保存提案", "Your AI suggests saving"), this);
    kicker->setStyleSheet(QStringLiteral("color: #92400E; font-size: 12px; font-weight: 600;"));
    header->addWidget(kicker);
    header->addStretch(1);
    if (!suggestion_.sourceLabel.isEmpty()) {
        auto *source = new ElidedLabel(suggestion_.sourceLabel, this);
        source->setObjectName(QStringLiteral("memory-suggestion-source"));
        source->setStyleSheet(QStringLiteral("color: #B45309; font-size: 11px;"));
        source->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        header->addWidget(source, 1);
    }
    col->addLayout(header);
    auto *title = new QLabel(suggestion_.title, this);
    title->setTextFormat(Qt::PlainText);
    title->setWordWrap(true);
    title->setFont(kitFont(15, QFont::Bold));
    title->setStyleSheet(QStringLiteral("color: #1E293B;"));
    col->addWidget(title);
    if (!suggestion_.body.isEmpty()) {
        QString body = suggestion_.body;
        if (body.size() > kSuggestionBodyMax) body = body.left(kSuggestionBodyMax) + QStringLiteral("…");
        col->addWidget(new MemoryMarkdown({.text = body}, this));
    }
    if (!suggestion_.tags.isEmpty()) {
        auto *tagsBox = new QWidget(this);
        auto *tags = new WrapLayout(tagsBox, 4, 4);
        for (const QString &t : suggestion_.tags) tags->addWidget(new MemoryTagChip(t, {}, {}, false, true));
        col->addWidget(tagsBox);
    }
    needsApproval_ = new QLabel(zelto::tr("Quem cuida desta pasta precisa aprovar.", "このフォルダーの担当者の承認が必要です。",
                                          "Someone who manages this folder must approve it."),
                                this);
    needsApproval_->setObjectName(QStringLiteral("memory-suggestion-needs-approval"));
    needsApproval_->setWordWrap(true);
    needsApproval_->setStyleSheet(QStringLiteral("color: #92400E; font-size: 12px;"));
    col->addWidget(needsApproval_);
    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    dismiss_ = new QPushButton(zelto::tr("Descartar", "破棄", "Dismiss"), this);
    dismiss_->setObjectName(QStringLiteral("memory-suggestion-dismiss-%1").arg(suggestion_.id));
    dismiss_->setStyleSheet(QStringLiteral("QPushButton { background: transparent; color: #475569; border: 1px solid #CBD5E1;"
                                           " border-radius: 8px; padding: 6px 12px; }"
                                           "QPushButton:disabled { color: #CBD5E1; }"));
    connect(dismiss_, &QPushButton::clicked, this, [this] { framework::detach(dismiss(), QStringLiteral("memory dismiss")); });
    buttons->addWidget(dismiss_);
    approve_ = new QPushButton(zelto::tr("Guardar", "保存する", "Save"), this);
    approve_->setObjectName(QStringLiteral("memory-suggestion-approve-%1").arg(suggestion_.id));
    approve_->setStyleSheet(QStringLiteral("QPushButton { background: #059669; color: white; border: none; border-radius: 8px;"
                                           " padding: 6px 14px; font-weight: 600; }"
                                           "QPushButton:disabled { background: #A7F3D0; }"));
    connect(approve_, &QPushButton::clicked, this, [this] { framework::detach(approve(), QStringLiteral("memory approve")); });
    buttons->addWidget(approve_);
    col->addLayout(buttons);
    MemoryStore::I().company.listen(this, [this](const MemoryVaultState &) { refresh(); });
    refresh();
}

bool SuggestionCard::mayAct() const {
    return suggestion_.vault == MemoryVault::personal || MemoryStore::I().company.value().canEditFolder(suggestion_.folderId);
}

void SuggestionCard::refresh() {
    const bool may = mayAct();
    approve_->setVisible(may);
    needsApproval_->setVisible(!may && suggestion_.vault == MemoryVault::company);
    approve_->setEnabled(!busy_);
    dismiss_->setEnabled(!busy_);
}

QCoro::Task<void> SuggestionCard::approve() {
    if (!mayAct()) co_return;
    auto running = run(true);
    co_await std::move(running);
}

QCoro::Task<void> SuggestionCard::dismiss() {
    auto running = run(false);
    co_await std::move(running);
}

QCoro::Task<void> SuggestionCard::run(bool approving) {
    if (busy_) co_return;
    QPointer<SuggestionCard> self(this);
    busy_ = true;
    refresh();
    const MemorySuggestion s = suggestion_;
    try {
        if (approving) {
            auto sending = MemoryStore::I().approve(s);
            co_await std::move(sending);
            toast(savedToMemoryText());
        } else {
            auto sending = MemoryStore::I().dismiss(s);
            co_await std::move(sending);
        }
    } catch (...) {
        toast(MemoryError::fromApi(std::current_exception()).message());
    }
    if (!self) co_return;
    busy_ = false;
    refresh();
}

// ---- AutoSuggestSheet

AutoSuggestSheet::AutoSuggestSheet(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("memory-auto-suggest-sheet"));
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(10);
    auto *heading = new QLabel(zelto::tr("Sugestões da IA", "AIの提案", "AI suggestions"), this);
    heading->setFont(kitFont(16, QFont::DemiBold));
    col->addWidget(heading);
    switch_ = new QCheckBox(zelto::tr("Sugerir notas das minhas conversas", "会話からノートを提案する", "Suggest notes from my chats"), this);
    switch_->setObjectName(QStringLiteral("memory-auto-suggest"));
    switch_->setFont(kitFont(14, QFont::DemiBold));
    col->addWidget(switch_);
    auto *subtitle = new QLabel(zelto::tr("A IA propõe guardar decisões e combinados. Nada é guardado sem o seu toque em “Guardar”.",
                                          "AIが決定事項や約束を保存するよう提案します。「保存する」を押すまで何も保存されません。",
                                          "Your AI proposes saving decisions and agreements. Nothing is saved until you tap “Save”."),
                                this);
    subtitle->setWordWrap(true);
    subtitle->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px; margin-left: 24px;"));
    col->addWidget(subtitle);
    auto *note = new QHBoxLayout;
    note->setSpacing(6);
    auto *shield = new QLabel(lucideGlyph(kSaveShieldGlyph), this);
    shield->setFont(lucideFont(13));
    shield->setStyleSheet(QStringLiteral("color: #059669;"));
    note->addWidget(shield, 0, Qt::AlignTop);
    auto *noteText = new QLabel(zelto::tr("Na memória da empresa, a sugestão só entra quando alguém com permissão na pasta aprovar. Sua memória pessoal ninguém mais lê, nem a IA de outra pessoa.",
                                          "会社のメモリーへの提案は、フォルダーの権限を持つ人が承認したときだけ保存されます。あなたの個人メモリーは、ほかの人もほかの人のAIも読めません。",
                                          "In the company memory a suggestion only goes in when someone with permission on the folder approves it. Nobody else reads your personal memory, not even another person's AI."),
                                this);
    noteText->setWordWrap(true);
    noteText->setStyleSheet(QStringLiteral("color: #64748B; font-size: 12px;"));
    note->addWidget(noteText, 1);
    col->addLayout(note);
    MemoryStore::I().autoSuggest.listen(this, [this](bool on) {
        QSignalBlocker block(switch_);
        switch_->setChecked(on);
    }, true);
    connect(switch_, &QCheckBox::toggled, this, [this](bool on) { framework::detach(change(on), QStringLiteral("memory auto-suggest")); });
}

QCoro::Task<void> AutoSuggestSheet::change(bool on) {
    QPointer<AutoSuggestSheet> self(this);
    try {
        auto sending = MemoryStore::I().setAutoSuggest(on);
        co_await std::move(sending);
    } catch (...) {
        toast(MemoryError::fromApi(std::current_exception()).message());
    }
    // The store's flag is what the switch shows, also after a refusal.
    if (!self) co_return;
    QSignalBlocker block(switch_);
    switch_->setChecked(MemoryStore::I().autoSuggest.value());
}

} // namespace detail

QCoro::Task<void> saveMessageToMemory(QWidget *context, Message m, QString conversationName) {
    if (!context) co_return;
    framework::detach(MemoryStore::I().load(), QStringLiteral("memory load"));
    auto shown = showAdaptiveSheet(context, [m, conversationName] { return new detail::SaveMessageSheet(m, conversationName); }, 460);
    co_await std::move(shown);
}

QCoro::Task<void> showMemoryAutoSuggest(QWidget *context) {
    if (!context) co_return;
    auto shown = showAdaptiveSheet(context, [] { return new detail::AutoSuggestSheet; }, 460);
    co_await std::move(shown);
}

} // namespace zelto
