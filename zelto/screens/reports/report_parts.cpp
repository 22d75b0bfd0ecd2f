/*
 * Builds the spinner and failure pages, and takes old widgets out of stacks and layouts, leaving
 * their disposal to retireWidget().
 */
#include "zelto/screens/reports/report_parts.h"

#include "zelto/core/api_error_text.h"
#include "zelto/l10n/texts.h"
#include "zelto/screens/modules/module_blocks.h"
#include "zelto/widgets/common.h"

#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelto {

QWidget *reportSpinnerPage(const QString &name, int size) {
    auto *page = new QWidget;
    auto *col = new QVBoxLayout(page);
    auto *spinner = new Spinner(size);
    spinner->setObjectName(name);
    col->addWidget(spinner, 0, Qt::AlignCenter);
    return page;
}

QWidget *reportErrorBlock(const QString &name, const std::exception_ptr &error, std::function<void()> retry) {
    auto *block = new StatusBlock(StatusBlock::kErrorIcon, s(QStringLiteral("module_error_title")), apiErrorText(error),
                                  s(QStringLiteral("common_retry")), std::move(retry));
    block->setObjectName(name);
    return block;
}

// `current` is the caller's own pointer and is updated here, so it does not keep pointing at a
// retired page. removeWidget() only takes the page out of the stack, hence the separate retiring.
void swapStatusPage(QStackedWidget *body, QWidget *&current, QWidget *next) {
    if (current) {
        body->removeWidget(current);
        retireWidget(current);
    }
    current = next;
    if (next) {
        body->addWidget(next);
        body->setCurrentWidget(next);
    }
}

void clearLayout(QLayout *layout) {
    while (QLayoutItem *item = layout->takeAt(0)) {
        if (item->widget()) retireWidget(item->widget());
        // takeAt() hands over the item, so it is deleted here; that does not delete the widget it
        // held.
        delete item;
    }
}

} // namespace zelto
