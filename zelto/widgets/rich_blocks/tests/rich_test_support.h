#pragma once
// Shared pieces of the rich block tests: the pinned font (line counts and
// sizes must not depend on the machine's default font), English texts, and
// a context of a given width.

#include "zelto/l10n/tests/language_fixture.h"
#include "zelto/widgets/rich_blocks/rich_look.h"

#include <QApplication>
#include <QFont>

namespace zelto::rich::test {

class RichFixture : public ::zelto::test::LanguageRestoringTest {
protected:
    void SetUp() override {
        ::zelto::test::LanguageRestoringTest::SetUp();
        AppLang::code().set(QStringLiteral("en"));
        savedFont_ = QApplication::font();
        QApplication::setFont(QFont(QStringLiteral("DejaVu Sans")));
    }
    void TearDown() override {
        QApplication::setFont(savedFont_);
        ::zelto::test::LanguageRestoringTest::TearDown();
    }
    static RichContext context(qreal width, const RichPalette &pal = RichPalette::light()) {
        RichContext ctx;
        ctx.width = width;
        ctx.palette = &pal;
        ctx.states = std::make_shared<RichBlockStates>();
        ctx.key = QStringLiteral("rich-1-null/rich-block-0");
        return ctx;
    }

private:
    QFont savedFont_;
};

} // namespace zelto::rich::test
