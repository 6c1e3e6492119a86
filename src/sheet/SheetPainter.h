#pragma once

#include "SheetLayout.h"

class QPagedPaintDevice;
class QPainter;

// Draws a laid-out setup sheet. The painter's origin is the paper's top left corner and one
// millimetre is dotsPerMm of its units; bars are placed on whole units so that every bar of a
// symbol keeps its width.
void paintSheetPage(QPainter &painter, const SetupSheet &sheet, const SheetLayout &layout,
                    int page, double dotsPerMm);

// Every page, each after a new page on the device (a printer, a PDF). False when the device
// refused a page.
bool paintSheetPages(QPainter &painter, QPagedPaintDevice &device, const SetupSheet &sheet,
                     const SheetLayout &layout, double dotsPerMm);
