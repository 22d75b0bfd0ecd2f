/*
 * Shows a small dialog with two check boxes for one conversation and, when it is confirmed, writes
 * the choice through TranslationPrefs. The function is a coroutine that waits twice, first for the
 * dialog's result and then for the save. The dialog hands its choice back as a two-item list, and
 * any other kind of result ends the function with nothing written.
 */
#include "zelto/screens/chat_room/chat_room_header_translation.h"

#include "zelto/l10n/tr.h"
#include "zelto/core/translation_prefs.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/dialogs.h"
#include "zelto/widgets/toast.h"

#include "framework/navigator.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

QCoro::Task<void> showConversationTranslation(QWidget *context, qint64 conversationId, QString sendLang) {
    const ConvTranslation current = TranslationPrefs::I().of(conversationId);
    const EffectiveTranslation effective = TranslationPrefs::I().effective(conversationId);
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("conv-translation-sheet"));
    auto *col = new QVBoxLayout(content);
    col->setContentsMargins(16, 16, 16, 16);
    auto *title = new QLabel(zelto::tr("Tradução desta conversa", "この会話の翻訳", "Translation for this conversation"), content);
    title->setFont(kitFont(15, QFont::DemiBold));
    col->addWidget(title);
    auto *autoBox = new QCheckBox(zelto::tr("Traduzir mensagens recebidas", "受信メッセージを翻訳", "Translate incoming messages"), content);
    autoBox->setObjectName(QStringLiteral("conv-translation-auto"));
    // This box starts from the effective setting, the other one from the conversation's own, so
    // the two can come from different sources.
    autoBox->setChecked(effective.autoTranslate);
    col->addWidget(autoBox);
    auto *sendBox = new QCheckBox(zelto::tr("Traduzir ao enviar", "送信時に翻訳", "Translate when sending"), content);
    sendBox->setObjectName(QStringLiteral("conv-translation-send"));
    sendBox->setChecked(current.sendAuto);
    col->addWidget(sendBox);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto *cancel = new QPushButton(zelto::tr("Cancelar", "キャンセル", "Cancel"), content);
    auto *save = new QPushButton(zelto::tr("Salvar", "保存", "Save"), content);
    save->setObjectName(QStringLiteral("conv-translation-save"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    col->addLayout(buttons);
    QObject::connect(cancel, &QPushButton::clicked, content, [content] { closeDialog(content); });
    QObject::connect(save, &QPushButton::clicked, content, [content, autoBox, sendBox] {
        // The order matters: the code after the wait reads item 0 as automatic translation and
        // item 1 as translation on sending.
        closeDialog(content, QVariantList{autoBox->isChecked(), sendBox->isChecked()});
    });
    DialogOptions options;
    // The context is used only here, before the first wait, so the widget may be gone by the time
    // the dialog closes.
    options.navigator = context ? framework::Navigator::of(context) : nullptr;
    const QVariant result = co_await showAppDialog(content, options);
    if (result.typeId() != QMetaType::QVariantList) co_return;
    const QVariantList chosen = result.toList();
    ConvTranslationChange change;
    // Saving writes an explicit mode even when the box was left as it was.
    change.autoMode = chosen.value(0).toBool() ? QStringLiteral("always") : QStringLiteral("never");
    change.sendAuto = chosen.value(1).toBool();
    // The suggestion only fills a gap: with "pt" stored and "ja" suggested, "pt" stays; with
    // nothing stored, "ja" is saved, and only if sending is switched on.
    if (change.sendAuto.value_or(false) && current.sendLang.isEmpty()) change.sendLang = sendLang;
    const auto refusal = co_await TranslationPrefs::I().saveConversation(conversationId, change);
    if (refusal) toast(*refusal);
}

} // namespace zelto
