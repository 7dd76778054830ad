// Text on a Cairo page through Pango, in the DejaVu fonts.
#pragma once
#include <cairo.h>
#include <string>

namespace certificate {

enum class Align { left, centre, right };

struct TextStyle {
    double size = 9;  // points
    bool bold = false;
    Align align = Align::left;
    double red = 0, green = 0, blue = 0;
};

// Draws text with its top edge at y; x is its left edge, centre or right
// edge by the alignment. A width above 0 wraps it there. Returns the height
// it took.
double drawText(cairo_t* cr, double x, double y, const std::string& text, const TextStyle& style, double width = 0);

}  // namespace certificate
