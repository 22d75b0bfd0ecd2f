#pragma once
// The conversation's translation settings behind the header's translation
// button, in their least form: whether incoming messages are translated
// automatically and whether outgoing texts are translated on sending, into
// the suggested send language. Saved through TranslationPrefs; a refusal is
// shown as a toast.

#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace zelto {

QCoro::Task<void> showConversationTranslation(QWidget *context, qint64 conversationId, QString sendLang);

} // namespace zelto
