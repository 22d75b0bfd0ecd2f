// The office bake of the demo layout: the whole background scaled down, three
// parts of it at full size (ground floor, factory, an upper floor), the night
// and day skylines, and the sprite atlas with a few characters.

#include "tools/screenshots/shots.h"

#include "orvane_sales_design_tv/office/office_bake.h"
#include "testing/build_paths.h"

#include <QFile>
#include <QImage>
#include <QPainter>

namespace shots {

namespace {

namespace sdtv = orvane_sales_design_tv;

// Parses the demo layout, bakes it once and shoots the resulting pixel buffers as separate
// pictures. shootOfficeBake derives both the bake and the world from the same JSON, so the world's
// coordinates, times 16, pick the right crops out of the baked background. Background and atlas
// are first flattened by onBackdrop, and each picture then ends in shootImage, which shows it in a
// label of exactly the image's size.
void shootImage(Shooter &shots, const QImage &img, const char *size, const QString &screen) {
    QLabel label;
    label.setPixmap(QPixmap::fromImage(img));
    label.setFixedSize(img.size());
    label.show();
    shots.shoot(&label, Size{size, img.width(), img.height()}, screen);
}

// The image over a backdrop, as the view draws it over its sky.
QImage onBackdrop(const QImage &img, QColor backdrop) {
    QImage out(img.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(backdrop);
    QPainter p(&out);
    p.drawImage(0, 0, img);
    return out;
}

} // namespace

void shootOfficeBake(Shooter &shots) {
    QFile f(testing_support::fixturePath(QStringLiteral("office/demo_layout.json")));
    if (!f.open(QIODevice::ReadOnly))
        return;
    const sdtv::Json layout = sdtv::Json::parse(f.readAll().toStdString())["layout"];
    std::vector<sdtv::OCharReq> requests;
    for (int i = 0; i < 8; ++i) {
        // Requests tk0 to tk3 are agents and tk4 to tk7 persons; the id doubles as the seed.
        sdtv::OCharReq r;
        r.id = QStringLiteral("tk%1").arg(i);
        r.kind = i < 4 ? QStringLiteral("agent") : QStringLiteral("person");
        r.seed = r.id;
        requests.push_back(std::move(r));
    }
    const sdtv::OBaked baked = sdtv::bakeOffice(layout, requests);
    const auto world = sdtv::buildWorld(layout);

    const QImage bg = onBackdrop(sdtv::bakedImage(baked.bg, baked.bgW, baked.bgH), QColor(0x9f, 0xc4, 0xe8));
    shootImage(shots, bg.scaledToWidth(baked.bgW / 2, Qt::SmoothTransformation), "half", QStringLiteral("office-bake-bg"));

    // 848 px, the height of the factory and upper crops; the ground crop keeps the full height.
    const int streetTop = 53 * 16;
    shootImage(shots, bg.copy(0, 0, std::min(baked.bgW, 1400), baked.bgH), "ground", QStringLiteral("office-bake-bg"));
    const int fabX = (world->fab.x0 - 1) * 16;
    // With x0 = 10 and x1 = 20 the crop starts at 9 * 16 = 144 and is 13 * 16 = 208 px wide. The
    // min stops it at the right edge, since QImage::copy would pad the rest with transparent
    // pixels.
    shootImage(shots, bg.copy(fabX, 0, std::min(baked.bgW - fabX, (world->fab.x1 - world->fab.x0 + 3) * 16), streetTop),
               "factory", QStringLiteral("office-bake-bg"));
    if (!world->uppers.empty()) {
        const sdtv::OUpper &u = world->uppers.front();
        // An upper floor at x0 = 0 would otherwise start at -16.
        const int x = std::max(0, (u.x0 - 1) * 16);
        shootImage(shots, bg.copy(x, 0, std::min(baked.bgW - x, (u.width + 2) * 16), streetTop), "upper",
                   QStringLiteral("office-bake-bg"));
    }

    QImage sky(baked.skyW, 2 * sdtv::kSkylineHeight + 8, QImage::Format_ARGB32_Premultiplied);
    sky.fill(QColor(0x9f, 0xc4, 0xe8));
    {
        // The inner block ends the painter before sky is copied below.
        QPainter p(&sky);
        p.fillRect(0, 0, baked.skyW, sdtv::kSkylineHeight, QColor(0x14, 0x18, 0x2c));
        p.drawImage(0, 0, sdtv::bakedImage(baked.skyNight, baked.skyW, sdtv::kSkylineHeight));
        p.drawImage(0, sdtv::kSkylineHeight + 8, sdtv::bakedImage(baked.skyDay, baked.skyW, sdtv::kSkylineHeight));
    }
    shootImage(shots, sky.copy(0, 0, std::min(baked.skyW, 1600), sky.height()), "strips",
               QStringLiteral("office-bake-skyline"));

    shootImage(shots, onBackdrop(sdtv::bakedImage(baked.atlas, baked.atlasW, baked.atlasH), QColor(0x5a, 0x60, 0x70)),
               "sheet", QStringLiteral("office-bake-atlas"));
}

} // namespace shots
