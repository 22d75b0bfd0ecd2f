#pragma once
// The tile sources of the map view: the two base maps (OpenStreetMap's
// standard tiles, and the GSI pale map for Japan) and the two back-office
// overlay layers drawn over the pale map in Japan (parcels and the
// back-office map). Hosts are settings: built in, replaced for development
// and tests by ZELTO_OSM_TILE_BASE and ZELTO_GSI_TILE_BASE (the back-office
// layers follow the back-office base address); the sites the attribution
// links to and the route planner by ZELTO_GSI_SITE_BASE, ZELTO_OSM_SITE_BASE
// and ZELTO_ROUTE_PLANNER_BASE.

#include <QString>

namespace zelto {

struct TileLayerSpec {
    QString key;           // names the layer in caches and tests
    QString urlTemplate;   // absolute, with {z}, {x}, {y}
    int minZoom = 0;       // below it the layer draws nothing
    int maxNativeZoom = 0; // above it the tiles of this zoom are scaled up
    int maxZoom = 0;       // above it the layer draws nothing
    // Overlays keep one ring of tiles beyond the visible area and leave a
    // failed tile blank without a word.
    bool overlay = false;

    // The address of one tile.
    QString url(int z, int x, int y) const;
};

class MapHosts {
public:
    MapHosts() = delete;
    static QString osmTiles();   // OpenStreetMap tile server
    static QString gsiTiles();   // GSI tile server
    static QString gsiSite();    // GSI maps site (attribution link)
    static QString osmSite();    // OpenStreetMap web site (attribution link)
    static QString routePlanner(); // host of the public route planner
};

// The header every tile request carries, and the only one the app adds.
inline constexpr const char *kMapUserAgent = "ZeltoMap (com.orvane.zelto)";

TileLayerSpec standardBaseLayer();
TileLayerSpec preciseBaseLayer();
TileLayerSpec parcelTileLayer();
TileLayerSpec ormapTileLayer();

} // namespace zelto
