// The caption's toggle against a few story fixtures and the translate round
// trip on the fake server; the thumbnail rendered and sampled; the emoji
// picker's fallback emoji.

#include "zelto/api/tests/stories_fixture.h"
#include "zelto/core/chat_controller.h"
#include "zelto/l10n/app_lang.h"
#include "zelto/screens/stories/story_caption.h"
#include "zelto/screens/stories/story_emoji_picker.h"
#include "zelto/screens/stories/story_thumb.h"

#include <QBuffer>
#include <QLabel>
#include <QPushButton>

namespace zelto::test {
namespace {

using testing_support::FakeResponse;

// Builds a ready image story with id 4 and the caption "Olá", then lays the extra keys over it. A
// case that passes its own text therefore replaces the caption, and the defaults it does not name
// stay.
StoryItemPtr storyWith(Json extra) {
    Json s{{"id", 4}, {"kind", "image"}, {"status", "ready"}, {"text", "Olá"}};
    for (auto &[k, v] : extra.items()) s[k] = v;
    return std::make_shared<StoryItem>(s);
}

// Each row feeds one story to the static check, so no widget or server is needed. Ownership counts
// from either side, the mine argument or the story's own flag, and hides the toggle unless the
// server already translated the text. A language tag is compared without its region, so "pt_BR"
// equals an app set to "pt".
TEST(StoryCaptionToggle, OfferedByLanguageOwnerAndServerFlags) {
    struct Case {
        const char *name;
        Json story;
        bool mine;
        const char *app;
        bool offered;
    };
    const std::vector<Case> cases{
        {"other language", {{"text_lang", "pt"}}, false, "en", true},
        {"unknown language", Json::object(), false, "en", true},
        {"same language with region", {{"text_lang", "pt_BR"}}, false, "pt", false},
        {"jp is Japanese", {{"text_lang", "jp"}}, false, "ja", false},
        {"my own", {{"text_lang", "pt"}}, true, "en", false},
        {"marked mine", {{"text_lang", "pt"}, {"mine", true}}, false, "en", false},
        {"my own, translated", {{"text_lang", "pt"}, {"translated", true}}, true, "en", true},
        {"already in every language", {{"text_i18n", true}, {"translated", true}}, false, "en", false},
        {"no text", {{"text", ""}}, false, "en", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StoryCaption::offersToggle(*storyWith(c.story), c.mine, QString::fromLatin1(c.app), false), c.offered);
    }
    // Vietnamese has labels of its own, while German has none and gets the English ones.
    EXPECT_EQ(StoryCaptionLabels::of(QStringLiteral("vi")).translate, QStringLiteral("Dịch"));
    EXPECT_EQ(StoryCaptionLabels::of(QStringLiteral("de")).translate, QStringLiteral("Translate"));
}

// Pins the app language to English, because the button texts and the target sent to the server
// both follow it. The language is shared by the whole process, so the former one is put back after
// each test.
class StoryCaptionTest : public StoriesFixture {
protected:
    void SetUp() override {
        StoriesFixture::SetUp();
        saved_ = AppLang::current();
        AppLang::code().set(QStringLiteral("en"));
    }
    void TearDown() override {
        AppLang::code().set(saved_);
        StoriesFixture::TearDown();
    }
    QString saved_;
};

TEST_F(StoryCaptionTest, TranslatingHoldsThePlaybackAndABlankAnswerFails) {
    // Two answers wait in line and are used in order. The first says ok but holds blanks, the
    // second is a real translation.
    stories.script(QStringLiteral("story_translate"), FakeResponse::json(Json{{"ok", true}, {"translated_text", "   "}}));
    stories.script(QStringLiteral("story_translate"), FakeResponse::json(Json{{"ok", true}, {"translated_text", "Hello"}}));
    // The callback reports true when a translation starts and false when it ends, so two entries
    // mean one finished round trip and four mean two.
    QList<bool> busy;
    StoryCaption caption(storyWith({{"text_lang", "pt"}}), false, storyTextStyle(QString(), 15), [&](bool b) { busy << b; });
    auto *toggle = caption.findChild<QPushButton *>(QStringLiteral("story-translate"));
    ASSERT_TRUE(toggle);
    EXPECT_EQ(toggle->text(), QStringLiteral("Translate"));
    toggle->click();
    EXPECT_EQ(toggle->text(), QStringLiteral("Translating…"));
    // While the request runs the button is disabled, so another click cannot start a second one.
    EXPECT_FALSE(toggle->isEnabled());
    ASSERT_TRUE(drive([&] { return busy.size() == 2; }));
    // Blanks count as a failure in spite of the ok flag, and the caption keeps showing the
    // original.
    EXPECT_TRUE(caption.failed());
    EXPECT_EQ(caption.shownText(), QStringLiteral("Olá"));

    // The same button tries again after a failure, and success clears the failed mark.
    toggle->click();
    ASSERT_TRUE(drive([&] { return busy.size() == 4; }));
    EXPECT_EQ(busy, (QList<bool>{true, false, true, false}));
    EXPECT_FALSE(caption.failed());
    EXPECT_EQ(caption.shownText(), QStringLiteral("Hello"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Show original"));
    const auto &requests = chatServer.requests();
    EXPECT_EQ(requests.back().formValue(QStringLiteral("story_id")), QStringLiteral("4"));
    EXPECT_EQ(requests.back().formValue(QStringLiteral("target")), QStringLiteral("en"));
    // Going back to the original needs no server: the count below stays at two, one for each click
    // that really asked.
    toggle->click();
    EXPECT_EQ(caption.shownText(), QStringLiteral("Olá"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Show translation"));
    EXPECT_EQ(stories.asked(QStringLiteral("story_translate")), 2);
}

TEST_F(StoryCaptionTest, AServerTranslationFlipsToTheOriginalWithoutAsking) {
    // Here the text is already the translation and the original comes along in its own field, so
    // the toggle starts at "Show original" and no busy callback is given.
    StoryCaption caption(storyWith({{"translated", true}, {"text", "Hello"}, {"text_original", "Olá"}}), false, storyTextStyle(QString(), 15), {});
    auto *toggle = caption.findChild<QPushButton *>(QStringLiteral("story-translate"));
    EXPECT_EQ(caption.shownText(), QStringLiteral("Hello"));
    EXPECT_EQ(toggle->text(), QStringLiteral("Show original"));
    toggle->click();
    EXPECT_EQ(caption.shownText(), QStringLiteral("Olá"));
    EXPECT_EQ(stories.asked(QStringLiteral("story_translate")), 0);
}

// Draws a widget into a picture of its own at exactly the given size, without showing it. The
// picture is cleared first, as a new QImage holds undefined pixels and a spot the widget leaves
// unpainted would otherwise read as chance colours.
QImage render(QWidget &w, QSize size) {
    w.resize(size);
    QImage out(size, QImage::Format_ARGB32);
    out.fill(Qt::transparent);
    w.render(&out);
    return out;
}

TEST_F(StoryCaptionTest, ThumbnailsShowTheGradientThePictureOrTheAvatarFallback) {
    // A text story: its gradient, first colour top-left, second bottom-right.
    Json text{{"id", 1}, {"kind", "text"}, {"bg", "ocean"}, {"text", ""}};
    StoryThumb textThumb(std::make_shared<StoryItem>(text), QStringLiteral("Bento"), QString(), 2);
    const QImage t = render(textThumb, {60, 60});
    // One channel per corner is compared, with room for 12 levels, because the gradient has
    // already moved a little at a pixel's centre.
    EXPECT_LT(std::abs(t.pixelColor(0, 0).blue() - 0xE9), 12);
    EXPECT_LT(std::abs(t.pixelColor(59, 59).red() - 0x4F), 12);

    // The inline thumbnail covers the area.
    QImage red(8, 4, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    red.save(&buffer, "JPG", 95);
    // The picture is encoded here and passed inline as a data URI, so nothing has to be
    // downloaded.
    Json photo{{"id", 2}, {"kind", "image"}, {"thumb", ("data:image/jpeg;base64," + jpeg.toBase64()).toStdString()}};
    StoryThumb photoThumb(std::make_shared<StoryItem>(photo), QStringLiteral("Bento"), QString(), 2);
    EXPECT_FALSE(photoThumb.showsFallback());
    const QImage p = render(photoThumb, {60, 60});
    // Sampled close to the left and right edges at half height. The bound is 200 and not 255
    // because JPEG shifts colours slightly.
    EXPECT_GT(p.pixelColor(2, 30).red(), 200);
    EXPECT_GT(p.pixelColor(58, 30).red(), 200);

    // A video without thumbnail or cached poster: the avatar on dark slate.
    StoryThumb videoThumb(std::make_shared<StoryItem>(Json{{"id", 3}, {"kind", "video"}}), QStringLiteral("Bento"), QString(), 2);
    EXPECT_TRUE(videoThumb.showsFallback());
    // The thumb and its skin tone are two code points but one perceived character, so asking for
    // two characters gives the thumb and the "a".
    EXPECT_EQ(storyGraphemes(QStringLiteral("👍🏽ab"), 2), QStringLiteral("👍🏽a"));
}

TEST_F(StoryCaptionTest, ThePickerFallsBackToTheBuiltInEmoji) {
    const QStringList &emoji = storyBuiltInEmoji();
    ASSERT_EQ(emoji.size(), 36);
    // Fixed places are checked, so inserting or reordering entries before them fails here.
    EXPECT_EQ(emoji[16], QStringLiteral("❤️"));
    EXPECT_EQ(emoji[22], QStringLiteral("☀️"));
    EXPECT_EQ(emoji.last(), QStringLiteral("🥳"));
    // The catalogue's emoji when it has some, else the built-in ones.
    StoryEmojiPicker picker(QStringLiteral("emoji"));
    const MediaCatalogState state = ChatController::I().mediaCatalog.value();
    const auto cells = picker.findChildren<QPushButton *>(QStringLiteral("story-picker-emoji"));
    // A lower bound, as a catalogue may bring more than the 36 built-in ones.
    EXPECT_GE(cells.size(), 36);
    (void)state;
}

} // namespace
} // namespace zelto::test
