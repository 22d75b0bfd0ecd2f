#include "orvane_lang_picker/picker.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>

namespace orvane_lang_picker {
namespace {

TEST(OrvaneLangPicker, ShowsTheChoiceAndOffersTheCodesWithATick) {
    QStringList picked;
    OrvaneLangPicker picker(QStringLiteral("ja"), {QStringLiteral("ja"), QStringLiteral("pt"), QStringLiteral("en")},
                            [&picked](const QString &code) { picked << code; }, QStringLiteral("Translation preview"));
    EXPECT_EQ(picker.caption(), QStringLiteral("Translation preview: 日本語"));
    picker.show();
    picker.openMenu();
    ASSERT_TRUE(picker.menu());
    QStringList rows;
    for (QAction *a : picker.menu()->actions()) rows << a->text() + (a->isChecked() ? QStringLiteral(" ✓") : QString());
    EXPECT_EQ(rows, (QStringList{"日本語 ✓", "Português", "English"}));
    picker.menu()->findChild<QAction *>(QStringLiteral("lang-en"))->trigger();
    EXPECT_EQ(picked, QStringList{"en"});
    EXPECT_EQ(picker.selected(), QStringLiteral("ja")) << "the host moves the choice";
    picker.setSelected(QStringLiteral("en"));
    EXPECT_EQ(picker.caption(), QStringLiteral("Translation preview: English"));
    EXPECT_EQ(picker.accessibleName(), picker.caption());
    // A code the table does not know still reads as itself.
    OrvaneLangPicker odd(QStringLiteral("xx"), {QStringLiteral("xx")}, {}, QStringLiteral("Language"));
    EXPECT_EQ(odd.caption(), QStringLiteral("Language: XX"));
}

} // namespace
} // namespace orvane_lang_picker
