#include "zelto/screens/chat_room/attach_location.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/adaptive_menu.h"
#include "zelto/widgets/dialogs.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zelto {

QCoro::Task<void> showLocationShareSheet(QWidget *context, qint64 conversationId) {
    Q_UNUSED(conversationId);
    auto build = []() -> QWidget * {
        auto *content = new QWidget;
        content->setObjectName(QStringLiteral("location-share-sheet"));
        auto *col = new QVBoxLayout(content);
        auto *title = new QLabel(tr("Localização", "位置情報", "Location"), content);
        QFont f = title->font();
        f.setBold(true);
        f.setPixelSize(16);
        title->setFont(f);
        auto *text = new QLabel(tr("O compartilhamento de localização não está disponível neste aparelho.",
                                   "この端末では位置情報の共有を利用できません。",
                                   "Location sharing is not available on this device."),
                                content);
        text->setWordWrap(true);
        auto *close = new QPushButton(tr("Fechar", "閉じる", "Close"), content);
        close->setObjectName(QStringLiteral("location-share-close"));
        QObject::connect(close, &QPushButton::clicked, content, [content] { closeDialog(content); });
        col->addWidget(title);
        col->addWidget(text);
        col->addWidget(close, 0, Qt::AlignRight);
        return content;
    };
    auto shown = showAdaptiveSheet(context, build);
    co_await std::move(shown);
}

} // namespace zelto
