/*
 * Turns a chat message into an editable note and stores it through MemoryStore. The draft is
 * computed once, when the sheet is built; from then on the two fields are the source of the title
 * and text, and the kept message supplies just the ids that link the note back to it. A click on
 * the confirm button starts the save as a detached coroutine, so the sheet can be destroyed while
 * the store is still working, and the code after the wait has to check for that.
 */
#include "zelto/screens/chat_room/message_actions_memory.h"

#include "zelto/core/memory_store.h"
#include "zelto/core/memory_sticker_errors.h"
#include "zelto/l10n/tr.h"
#include "zelto/l10n/texts.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/toast.h"

#include "framework/task.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {
// A message with a blank body, such as a bare attachment, is represented by its attachment name.
// Example: the body "Buy milk\nand eggs" from Ana in Family gives the title "Buy milk" and a text
// of both lines, a blank line and "> Ana · 2024-05-01T10:30 · Family".
MemoryDraft memoryDraftOf(const Message &m, const QString &conversationName) {
    const QString trimmed = m.body.trimmed();
    const QString source = !trimmed.isEmpty() ? trimmed : m.attachmentName;
    MemoryDraft d;
    // The body was trimmed before, so its first line has text. The cut counts code points rather
    // than UTF-16 units, so an emoji at the limit is not split into half a surrogate pair.
    d.title = store_codes::leadingCodePoints(source.section(u'\n', 0, 0).trimmed(), 60);
    const QString author = m.isMine ? s(QStringLiteral("chat_my_message")) : m.senderName;
    // Keeps an ISO time up to the minute: "2024-05-01T10:30:45Z" becomes "2024-05-01T10:30".
    const QString time = m.createdAt.size() >= 16 ? m.createdAt.left(16) : m.createdAt;
    d.body = source + QStringLiteral("\n\n> ") + author + QStringLiteral(" · ") + time;
    if (!conversationName.isEmpty()) d.body += QStringLiteral(" · ") + conversationName;
    return d;
}

SaveMemorySheet::SaveMemorySheet(Message message, const QString &conversationName, QWidget *parent)
    : QWidget(parent), message_(std::move(message)) {
    setObjectName(QStringLiteral("memory-save-sheet"));
    const MemoryDraft draft = memoryDraftOf(message_, conversationName);
    auto *col = new QVBoxLayout(this);
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(8);
    auto *heading = new QLabel(zelto::tr("Guardar na memória", "メモリーに保存", "Save to memory"), this);
    heading->setFont(kitFont(14, QFont::DemiBold));
    col->addWidget(heading);
    auto *titleLabel = new QLabel(zelto::tr("Título", "タイトル", "Title"), this);
    titleLabel->setStyleSheet(QStringLiteral("color: #475569; font-size: 12px;"));
    col->addWidget(titleLabel);
    title_ = new QLineEdit(draft.title, this);
    title_->setObjectName(QStringLiteral("memory-save-title"));
    col->addWidget(title_);
    auto *bodyLabel = new QLabel(zelto::tr("Texto", "本文", "Text"), this);
    bodyLabel->setStyleSheet(QStringLiteral("color: #475569; font-size: 12px;"));
    col->addWidget(bodyLabel);
    body_ = new QPlainTextEdit(draft.body, this);
    body_->setObjectName(QStringLiteral("memory-save-body"));
    // Three to eight lines.
    const int line = body_->fontMetrics().lineSpacing();
    // With a line spacing of 16 the height may run from 3 * 16 + 12 = 60 to 8 * 16 + 12 = 140
    // pixels.
    body_->setMinimumHeight(3 * line + 12);
    body_->setMaximumHeight(8 * line + 12);
    col->addWidget(body_);
    error_ = new QLabel(this);
    error_->setObjectName(QStringLiteral("memory-save-error"));
    error_->setStyleSheet(QStringLiteral("color: #DC2626; font-size: 12px;"));
    error_->setWordWrap(true);
    error_->hide();
    col->addWidget(error_);
    confirm_ = new QPushButton(zelto::tr("Guardar", "保存する", "Save"), this);
    confirm_->setObjectName(QStringLiteral("memory-save-confirm"));
    confirm_->setStyleSheet(QStringLiteral("QPushButton { background: #0D6EFD; color: white; border: none; border-radius: 8px; padding: 10px; font-weight: 600; }"
                                           "QPushButton:disabled { background: #93C5FD; }"));
    connect(confirm_, &QPushButton::clicked, this, [this] { framework::detach(save(), QStringLiteral("save to memory")); });
    col->addWidget(confirm_);
}

// isHidden reads the label's own flag, so the error is reported even when the sheet around it is
// not on screen.
QString SaveMemorySheet::errorText() const { return error_->isHidden() ? QString() : error_->text(); }

QCoro::Task<void> SaveMemorySheet::save() {
    // The disabled button doubles as the "save running" mark. A second call during the wait
    // returns here instead of storing the note twice.
    if (!confirm_->isEnabled()) co_return;
    QPointer<SaveMemorySheet> self(this);
    confirm_->setEnabled(false);
    error_->hide();
    MemorySaveRequest request;
    request.title = title_->text();
    request.body = body_->toPlainText();
    request.sourceConversationId = message_.conversationId;
    request.sourceMessageId = message_.id;
    QString failure;
    try {
        auto saving = MemoryStore::I().save(std::move(request));
        co_await std::move(saving);
    } catch (...) {
        failure = MemoryError::fromApi(std::current_exception()).message();
    }
    // The sheet may have been closed during the wait. No member may be touched before this check;
    // failure is still valid because it lives in the coroutine, not in the sheet.
    if (!self) co_return;
    if (!failure.isEmpty()) {
        // Re-enabled on failure alone, to allow another try. After a success the button stays
        // disabled while the sheet closes.
        self->confirm_->setEnabled(true);
        self->error_->setText(failure);
        self->error_->show();
        co_return;
    }
    closeDialog(self, true);
    toast(zelto::tr("Guardado na memória", "メモリーに保存しました", "Saved to memory"));
}

// The message and the name are taken by value: the coroutine outlives the caller's expression, and
// the factory keeps its own copies for building the sheet.
QCoro::Task<void> saveMessageToMemory(QWidget *context, Message m, QString conversationName) {
    if (!context) co_return;
    auto shown = showAdaptiveSheet(context, [m, conversationName] { return new SaveMemorySheet(m, conversationName); }, 460);
    co_await std::move(shown);
}

} // namespace zelto
