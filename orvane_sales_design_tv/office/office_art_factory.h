#pragma once
// The factory wing's sprites: one machine per machine family, and the racks,
// pallets, boxes, conveyors, forklift, lockers and dock doors around them.
// Each painter returns a new buffer of the size given beside it.

#include "orvane_sales_design_tv/office/office_art.h"

#include <QString>

namespace orvane_sales_design_tv {

// The 48 x 44 machine of a family; a family with no drawing of its own gets
// the "generic" machine. The drawings are made once per thread.
Px fabMachine(const QString &family);
// A stripe of 2 x 2 marks every 4 pixels over `length` pixels from (x, y),
// yellow and dark in turn.
void _hazard(Px &px, int x, int y, int length);

Px machine();                          // 32 x 34
Px workbench();                        // 32 x 22
Px shelfRack();                        // 32 x 36, the same cartons every time
Px pallet();                           // 20 x 18
Px conveyor(int w);                    // w x 12
Px wipBox(const QString &c);           // 12 x 9, label in c
Px forklift(int d);                    // 26 x 22, facing right; d < 0 faces left
Px toolCart();                         // 16 x 20
Px locker();                           // 32 x 36
Px andonPole();                        // 10 x 26
Px dockDoor(double open);              // 40 x 30, open from 0 (shut) to 1
Px planter();                          // 32 x 14

} // namespace orvane_sales_design_tv
