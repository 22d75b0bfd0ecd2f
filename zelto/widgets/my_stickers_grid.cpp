/*
 * Shows a translated notice, in a column with 16 px margins, that the user has no stickers yet,
 * and keeps the given conversation id and close callback.
 */
#include "zelto/widgets/my_stickers_grid.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"

#include <QVBoxLayout>

namespace zelto {

MyStickersGrid::MyStickersGrid(qint64 conversationId, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), conversationId_(conversationId), onClose_(std::move(onClose)) {
    setObjectName(QStringLiteral("my-stickers-grid"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    auto *empty = new EmptyState(zelto::tr("Você ainda não tem figurinhas suas.", "マイスタンプはまだありません。",
                                    "You have no stickers of your own yet."),
                                 0xe302);
    empty->setObjectName(QStringLiteral("my-stickers-empty"));
    // Adding the notice to the installed layout makes this widget its parent, which then deletes
    // it.
    column->addWidget(empty);
}

} // namespace zelto
