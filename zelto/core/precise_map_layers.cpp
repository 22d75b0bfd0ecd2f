/*
 * Describes the map's tile layers and builds the address of a single tile. Each layer function
 * joins a host, or a back-office address, to a path with placeholders, which url later fills in.
 */
#include "zelto/core/precise_map_layers.h"

#include "zelto/core/config.h"

namespace zelto {

namespace {
// A blank variable counts as unset. Trailing slashes are cut because the layer paths start with
// one. The variable is read on each call, but a spec already built keeps its host.
QString mapHostFrom(const char *envName, const char *builtIn) {
    QString env = qEnvironmentVariable(envName).trimmed();
    if (env.isEmpty()) env = QString::fromLatin1(builtIn);
    while (env.endsWith(u'/')) env.chop(1);
    return env;
}
} // namespace

QString TileLayerSpec::url(int z, int x, int y) const {
    QString u = urlTemplate;
    u.replace(QLatin1String("{z}"), QString::number(z));
    u.replace(QLatin1String("{x}"), QString::number(x));
    u.replace(QLatin1String("{y}"), QString::number(y));
    return u;
}

QString MapHosts::osmTiles() { return mapHostFrom("ZELTO_OSM_TILE_BASE", "https://tile.openstreetmap.org"); }
QString MapHosts::gsiTiles() { return mapHostFrom("ZELTO_GSI_TILE_BASE", "https://cyberjapandata.gsi.go.jp"); }
QString MapHosts::gsiSite() { return mapHostFrom("ZELTO_GSI_SITE_BASE", "https://maps.gsi.go.jp"); }
QString MapHosts::osmSite() { return mapHostFrom("ZELTO_OSM_SITE_BASE", "https://www.openstreetmap.org"); }
QString MapHosts::routePlanner() { return mapHostFrom("ZELTO_ROUTE_PLANNER_BASE", "https://www.google.com"); }

TileLayerSpec standardBaseLayer() {
    return {QStringLiteral("osm"), MapHosts::osmTiles() + QStringLiteral("/{z}/{x}/{y}.png"), 0, 19, 19, false};
}

TileLayerSpec preciseBaseLayer() {
    // The numbers are minZoom, maxNativeZoom and maxZoom, in that order: zooms 19 and 20 are drawn
    // from enlarged zoom 18 tiles.
    return {QStringLiteral("gsi-pale"), MapHosts::gsiTiles() + QStringLiteral("/xyz/pale/{z}/{x}/{y}.png"), 0, 18, 20, false};
}

TileLayerSpec parcelTileLayer() {
    return {QStringLiteral("parcels"), AppConfig::revave(QStringLiteral("api/maps/parcels.php?z={z}&x={x}&y={y}&r=2")), 16, 20,
            22, true};
}

TileLayerSpec ormapTileLayer() {
    return {QStringLiteral("ormap"), AppConfig::revave(QStringLiteral("api/maps/ormap.php?v=r3&z={z}&x={x}&y={y}&r=2")), 15, 21,
            22, true};
}

} // namespace zelto
