#include "zelto/screens/ziziza/gy_search.h"

#include "zelto/l10n/tr.h"
#include "zelto/widgets/common.h"
#include "zelto/widgets/icon_font.h"

#include <QLineEdit>
#include <QVBoxLayout>

namespace zelto {

namespace {
constexpr char32_t kGySearchGlyph = 0xe151;
}

GySearch::GySearch(const QString &name, OnSearch onSearch, QObject *parent) : QObject(parent), onSearch_(std::move(onSearch)) {
    button_ = new IconBtn(kGySearchGlyph, [this] { toggle(); }, zelto::tr("Buscar", "検索", "Search"));
    button_->setObjectName(name + QStringLiteral("-search-btn"));
    // The room around the field is the box's, not a margin of the field's
    // style: the field places its search icon from its own edge, which a
    // style margin would leave outside the drawn border.
    box_ = new QWidget;
    box_->setObjectName(name + QStringLiteral("-search-box"));
    auto *room = new QVBoxLayout(box_);
    room->setContentsMargins(12, 8, 12, 8);
    field_ = new QLineEdit(box_);
    field_->setObjectName(name + QStringLiteral("-search"));
    field_->addAction(lucideIcon(kGySearchGlyph, QColor(0x64, 0x74, 0x8B), 16), QLineEdit::LeadingPosition);
    field_->setStyleSheet(QStringLiteral("QLineEdit{padding:6px;border:1px solid #E2E8F0;border-radius:8px;}"));
    room->addWidget(field_);
    box_->setVisible(false);
    connect(field_, &QLineEdit::textEdited, this, [this](const QString &t) {
        onSearch_(t, false);
        button_->setActive(open_ || !t.isEmpty());
    });
    connect(field_, &QLineEdit::returnPressed, this, [this] { onSearch_(field_->text(), true); });
}

void GySearch::toggle() {
    open_ = !open_;
    box_->setVisible(open_);
    if (open_) {
        field_->setFocus();
    } else if (!field_->text().isEmpty()) {
        field_->clear();
        onSearch_(QString(), true);
    }
    button_->setActive(open_ || !field_->text().isEmpty());
}

} // namespace zelto
