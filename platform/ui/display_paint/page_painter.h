// Drawing display-list pages with QPainter: the one routine behind the preview, the printer,
// PDF, SVG and the copied page picture, and the font every report text is measured and drawn
// with, so that what the layout measured is what each device shows.
#pragma once

#include <QFont>
#include <QImage>
#include <QString>
#include <string>

#include "platform/ui/display/display_list.h"

class QPainter;

namespace zplat {

// The font of a report text, sized in micrometres: a painter scaled to micrometres draws it at
// its point size. Hinting is off so widths scale with the size on every device.
QFont ReportFont(const std::string& Name, uint16_t FontSize10, bool Bold);

// Draws Page with its top-left corner at the painter's origin; Scale is device units per
// micrometre. The painter's state is restored afterwards.
void PaintPage(QPainter& Painter, const TDisplayPage& Page, double Scale);

// Page as a picture Scale pixels per micrometre wide, on white.
QImage PageImage(const TDisplayPage& Page, double Scale);

}  // namespace zplat
