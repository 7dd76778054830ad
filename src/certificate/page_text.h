// Text on a Cairo page through Pango, in the DejaVu fonts, each text set in
// a cell of its own; where asked, every text is noted with its cell and the
// ink it took, so that a page can be checked for texts that leave their cell
// or run into one another.
#pragma once
#include <cairo.h>
#include <string>
#include <vector>

namespace certificate {

enum class Align { left, centre, right };

struct TextStyle {
    double size = 9;  // points
    bool bold = false;
    Align align = Align::left;
    double red = 0, green = 0, blue = 0;
};

// A rectangle on the page, in points from its top left corner.
struct Box {
    double left = 0, top = 0, right = 0, bottom = 0;
};

struct PlacedText {
    std::string text;
    Box cell, ink;
    bool overlay = false;  // laid across the page on purpose (the simulated bench's banner)
};

struct Canvas {
    cairo_t* cr = nullptr;
    std::vector<PlacedText>* placed = nullptr;  // when set, every text drawn is noted here
    cairo_matrix_t page{};                      // user space of the page itself (transforms drawn in are undone)
};

Canvas pageCanvas(cairo_t* cr, std::vector<PlacedText>* placed = nullptr);

// Draws text in cell: its top at the cell's top, at the cell's left edge,
// centre or right edge by the alignment; wrap breaks its lines at the
// cell's width. Returns the height it took.
double drawText(Canvas& canvas, const Box& cell, const std::string& text, const TextStyle& style, bool wrap = false,
                bool overlay = false);

}  // namespace certificate
