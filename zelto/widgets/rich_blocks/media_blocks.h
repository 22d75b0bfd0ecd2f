#pragma once
// The media blocks of a rich message: a picture, a file with Open and
// Download, a poster for a video or a 3D model, and a link card. They only
// show and hand over: pictures and files open through rich_open.h, links
// through openInApp, videos and models through the viewers' routes.
// Pictures load without the app's request headers.

#include "zelto/widgets/rich_blocks/rich_look.h"

namespace zelto::rich {

// The caption line under a picture (nothing for an empty text), 6 px below.
RichLook richCaption(const RichContext &ctx, const QString &text);
// Where a picture cannot be shown: a `surface` box `height` high with `icon`.
RichLook richBroken(const RichContext &ctx, qreal height = 120, char32_t icon = 0xe1c0);

struct RichImageBlock {
    static constexpr qreal kMinHeight = 80, kMaxHeight = 340;
    // The picture's box height at `width`.
    static qreal boxHeight(qreal width);
    static RichLook layout(const RichContext &ctx, const Json &block);
};

struct RichFileBlock {
    static constexpr qreal kPreviewHeight = 150;
    // What stands above the buttons.
    enum class Form { Preview, DarkBox, FileCard };
    static Form formOf(const Json &block, const RichPalette &pal);
    // "PDF · 2 KB": the name's extension in capitals (when it has a ".") and the size, joined.
    static QString detailLine(const QString &name, qint64 size);
    static RichLook layout(const RichContext &ctx, const Json &block);
};

struct RichPosterCard {
    static RichLook layout(const RichContext &ctx, const Json &block, bool is3d);
    // The open steps of a tap on the poster (and of the video's Play button).
    static void open(QWidget *context, const Json &block, bool is3d);
    // Whether the address, up to its "?", ends in ".glb" (any letter case).
    static bool isGlb(const QString &url);
};

struct RichLinkBlock {
    // The host of the address; the whole text when it does not parse.
    static QString hostOf(const QString &url);
    static RichLook layout(const RichContext &ctx, const Json &block);
};

} // namespace zelto::rich
