// The blocks of the module and work pages in one gallery, in English: status
// blocks with and without an action, the inline error, a quote's money card,
// tag chips and status pills, filter chips with a separator, pills, key
// figures, a section header, table heads and cells.

#include "tools/screenshots/shots.h"

#include "zelto/screens/modules/module_blocks.h"
#include "zelto/screens/ziziza/gy_blocks.h"
#include "zelto/l10n/texts.h"

#include <QScrollArea>

namespace shots {

namespace {

using namespace zelto;

// Fills one scrollable page with the blocks of the module and work pages from fixed sample data
// and photographs it per size. shootWorkBlocks chooses one or two columns from the width;
// gallery() builds the blocks and hands each to a placing lambda that keeps track of the next free
// grid cell, while wrapRow lines up small widgets. Layouts and the scroll area take ownership of
// what they are given, so the caller has only the returned widget to delete.
QWidget *wrapRow(const QList<QWidget *> &widgets) {
    auto *row = new QWidget;
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(6);
    for (QWidget *w : widgets) box->addWidget(w);
    // The stretch takes the spare width, so the widgets stay together at the left instead of
    // spreading out.
    box->addStretch(1);
    return row;
}

// Returns a widget without a parent, which the caller has to own. The number of columns is fixed
// while building, so another layout needs a new gallery.
QWidget *gallery(bool wide) {
    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("work-gallery"));
    // The selector names the page itself, so its background does not spread to the blocks inside
    // it.
    page->setStyleSheet(QStringLiteral("QWidget#work-gallery { background: #F8FAFC; }"));
    auto *grid = new QGridLayout(page);
    grid->setContentsMargins(16, 16, 16, 16);
    grid->setSpacing(12);
    // Two columns in a broad window, one in a narrow one; `span` blocks take the whole width.
    int row = 0, column = 0;
    // Puts w in the next free cell. A block across the full width first leaves a half-filled row,
    // then uses a row of its own. In the wide layout the two status blocks share row 0, money and
    // chips row 1, and the three spanning blocks take rows 2 to 4, which leaves row at 5; in the
    // narrow one the seven blocks take rows 0 to 6.
    auto place = [&](QWidget *w, bool span = false) {
        if (!wide || span) {
            if (column) ++row;
            grid->addWidget(w, row++, 0, 1, 2);
            column = 0;
            return;
        }
        grid->addWidget(w, row, column);
        // The second column is the last, so column goes back to 0 and the next block starts a new
        // row.
        if (++column == 2) column = 0, ++row;
    };

    auto *statusAction = new StatusBlock(StatusBlock::kErrorIcon, s(QStringLiteral("module_error_title")),
                                         QStringLiteral("No connection to the server."), s(QStringLiteral("common_retry")), [] {});
    // Both status blocks get the same minimum height, so they match when they stand side by side.
    statusAction->setMinimumHeight(220);
    auto *statusPlain = new StatusBlock(StatusBlock::kForbiddenIcon, s(QStringLiteral("module_forbidden_title")), forbiddenBody());
    statusPlain->setMinimumHeight(220);
    place(new ModuleBlock(statusAction, QMargins(0, 0, 0, 0)));
    place(new ModuleBlock(statusPlain, QMargins(0, 0, 0, 0)));

    QuoteMoney money;
    // The amounts are set by hand and have to agree: 100000 + 12500 + 4500 = 117000, 10 percent of
    // that is 11700, and together they make 128700.
    money.material = 100000;
    money.marginTotal = 12500;
    money.labor = 4500;
    money.subtotal = 117000;
    money.taxPercent = 10;
    money.tax = 11700;
    money.total = 128700;
    auto *moneyColumn = new QWidget;
    auto *mc = new QVBoxLayout(moneyColumn);
    mc->setContentsMargins(0, 0, 0, 0);
    mc->addWidget(new BlockHeader(QStringLiteral("Amounts"), 0xe3d3));
    mc->addWidget(new MoneyCard(money));
    place(new ModuleBlock(moneyColumn));

    auto *chips = new QWidget;
    auto *cc = new QVBoxLayout(chips);
    cc->setContentsMargins(0, 0, 0, 0);
    cc->setSpacing(10);
    cc->addWidget(new InlineError(QStringLiteral("The comment could not be sent. Try again in a moment.")));
    // Explicit colours stand next to an empty Tone{}, so the row shows both cases for the chip and
    // for the pill.
    cc->addWidget(wrapRow({new TagChip(ModuleTag{QStringLiteral("Urgent"), Tone{QStringLiteral("#B91C1C"), QStringLiteral("#FEF2F2")}}),
                           new TagChip(ModuleTag{QStringLiteral("Default tag"), Tone{}}),
                           new StatusPill(QStringLiteral("Sent"), Tone{}),
                           new StatusPill(QStringLiteral("Awaiting confirmation"), Tone{QStringLiteral("#B45309"), QStringLiteral("#FFFBEB")})}));
    // The first two pills pass no background but an icon; the third gives its own background and
    // no icon.
    cc->addWidget(wrapRow({new GyPill(QStringLiteral("Purchasing"), gyColor(Json("#2563EB")), std::nullopt, gyFaIcon(QStringLiteral("fa-cart-shopping"))),
                           new GyPill(QStringLiteral("Done"), gyColor(Json("#16A34A")), std::nullopt, gyFaIcon(QStringLiteral("fa-circle-check"))),
                           new GyPill(QStringLiteral("Custom background"), QColor(0x7C, 0x3A, 0xED), QColor(0xF5, 0xF3, 0xFF))}));
    cc->addStretch(1);
    place(new ModuleBlock(chips));

    // A count of 0 and no count at all are different inputs, so "To do" passes 0 while "Mech" and
    // "No count" pass nullopt. Two chips are switched on, one without a colour and one with it.
    place(new GyChipRow({new GyChip({QStringLiteral("All"), 14, std::nullopt, gyFaIcon(QStringLiteral("fa-layer-group")), true, [] {}}),
                                   new GyChipSep,
                                   new GyChip({QStringLiteral("To do"), 0, gyColor(Json("#64748B")), gyFaIcon(QStringLiteral("fa-inbox")), false, [] {}}),
                                   new GyChip({QStringLiteral("Purchasing"), 3, gyColor(Json("#2563EB")), gyFaIcon(QStringLiteral("fa-cart-shopping")), false, [] {}}),
                                   new GyChip({QStringLiteral("Making"), 2, gyColor(Json("#7C3AED")), gyFaIcon(QStringLiteral("fa-gear")), true, [] {}}),
                                   new GyChipSep,
                                   new GyChip({QStringLiteral("Mech"), std::nullopt, gyColor(Json("#7C3AED")), std::nullopt, false, [] {}}),
                                   new GyChip({QStringLiteral("No count"), std::nullopt, std::nullopt, std::nullopt, false, [] {}})},
                                  QMargins(0, 0, 0, 0)),
          true);
    // The last figure asks for "Red" next to the valid "red", to show what a tone name that is not
    // known looks like.
    place(new GyChipRow({new GyKpi(QStringLiteral("Open cases"), QStringLiteral("14"), gyKpiColor(QStringLiteral("blue"))),
                                   new GyKpi(QStringLiteral("Overdue"), QStringLiteral("3"), gyKpiColor(QStringLiteral("red"))),
                                   new GyKpi(QStringLiteral("In production"), QStringLiteral("2"), gyKpiColor(QStringLiteral("violet"))),
                                   new GyKpi(QStringLiteral("Unknown tone"), QStringLiteral("0"), gyKpiColor(QStringLiteral("Red")))},
                                  QMargins(0, 0, 0, 0)),
          true);

    auto *table = new QWidget;
    auto *tg = new QGridLayout(table);
    tg->setContentsMargins(0, 0, 0, 0);
    tg->setHorizontalSpacing(16);
    // Row 0 holds the heads, with the third aligned to the right.
    tg->addWidget(new GyHead(gyFieldLabel(QStringLiteral("order_no"))), 0, 0);
    tg->addWidget(new GyHead(gyFieldLabel(QStringLiteral("client"))), 0, 1);
    tg->addWidget(new GyHead(gyFieldLabel(QStringLiteral("due_date")), Qt::AlignRight), 0, 2);
    tg->addWidget(new GyCell2(QStringLiteral("Conveyor frame"), QStringLiteral("Aiko Tanaka"),
                              GyTextStyle{kitFont(14, QFont::Bold), palette::kInk}), 1, 0);
    tg->addWidget(new GyCell2(QStringLiteral("Kato Steel"), QStringLiteral("K-01")), 1, 1);
    tg->addWidget(new GyCell2(QStringLiteral("2026-12-20"), QString()), 1, 2);
    // This row covers the sparse cells: both texts empty, only the main text, and only the second
    // line.
    tg->addWidget(new GyCell2(QString(), QString()), 2, 0);
    tg->addWidget(new GyCell2(QStringLiteral("Mori Foods"), QString()), 2, 1);
    tg->addWidget(new GyCell2(QString(), QStringLiteral("no main text")), 2, 2);
    place(new ModuleBlock(table), true);
    // Gives spare height to an empty row below the blocks, so they are not pulled apart. Even if
    // the last row were half filled, row + 1 would still be free: here it is 6 in the wide layout
    // and 8 in the narrow one.
    grid->setRowStretch(row + 1, 1);

    auto *scroll = new QScrollArea;
    // Lets the page follow the size of the scroll area, so the grid fills the window's width.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    return scroll;
}

} // namespace

void shootWorkBlocks(Shooter &shots) {
    zelto::loadIconFonts();
    for (const Size &given : kSizes) {
        // From a width of 700 the blocks stand in two columns; below that they are stacked, and
        // the shot's height is raised to 1500.
        const bool wide = given.width >= 700;
        // The one-column gallery is long: the narrow shot shows all of it.
        const Size size = wide ? given : Size{given.name, given.width, 1500};
        // Built anew for each size and deleted at the end of the pass, since the gallery has no
        // parent to do it.
        std::unique_ptr<QWidget> window(gallery(wide));
        window->resize(size.width, size.height);
        window->show();
        pumpUntil([] { return false; }, 200ms);
        shots.shoot(window.get(), size, QStringLiteral("work-blocks"));
    }
}

} // namespace shots
