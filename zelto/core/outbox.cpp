#include "zelto/core/outbox.h"

#include "zelto/core/message_delete.h"
#include "zelto/core/tr.h"

#include <algorithm>

namespace zelto {

namespace {

QString firstUsefulLine(const QString &text) {
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        const QString t = line.trimmed();
        if (!t.isEmpty()) return t;
    }
    return {};
}

} // namespace

QString messagePreview(const Message &m) {
    if (m.deleted) {
        const QString text = m.deletedText.trimmed().isEmpty()
                                 ? tr("Mensagem apagada", "メッセージは削除されました", "Message deleted")
                                 : m.deletedText;
        return QStringLiteral("🚫 ") + text;
    }
    if (const QString line = firstUsefulLine(m.body); !line.isEmpty()) return line;
    if (!m.attachmentName.trimmed().isEmpty()) return m.attachmentName.trimmed();
    return firstUsefulLine(m.mediaAlt);
}

bool isPermanentRefusal(int status) { return status >= 400 && status <= 499 && status != 401 && status != 408 && status != 429; }

framework::Duration outboxRetryDelay(int attempt) {
    const int n = std::clamp(attempt, 0, 3);
    return framework::Duration(15000LL << n);
}

} // namespace zelto
