/*
 * Lays out one text with Pango, draws it at its place in a cell and, if the canvas has a list,
 * records where it landed. pageCanvas stores the transformation in force when it is called, and
 * onPage uses it to bring later positions back to page coordinates, even when the text was drawn
 * turned or shifted. It therefore has to be called before such transformations are applied.
 */
#include "certificate/page_text.h"

#include <algorithm>
#include <pango/pangocairo.h>

namespace certificate {

namespace {

// A box in the current user space, as it lies on the page.
Box onPage(const Canvas& canvas, double left, double top, double right, double bottom) {
    // Inverted as a copy, because cairo_matrix_invert works in place and canvas.page is needed
    // again for the next text.
    cairo_matrix_t toPage = canvas.page;
    cairo_matrix_invert(&toPage);
    // Starts inside out, so that the first corner replaces all four sides.
    Box b{1e9, 1e9, -1e9, -1e9};
    // All four corners are needed: after a quarter turn the left top corner is no longer the left
    // top on the page, and a cell 100 wide and 11 high becomes 11 wide and 100 high.
    for (double x : {left, right})
        for (double y : {top, bottom}) {
            double px = x, py = y;
            cairo_user_to_device(canvas.cr, &px, &py);
            cairo_matrix_transform_point(&toPage, &px, &py);
            b.left = std::min(b.left, px), b.right = std::max(b.right, px);
            b.top = std::min(b.top, py), b.bottom = std::max(b.bottom, py);
        }
    return b;
}

}  // namespace

// The canvas only points to cr and placed, so both must outlive it.
Canvas pageCanvas(cairo_t* cr, std::vector<PlacedText>* placed) {
    Canvas c;
    c.cr = cr;
    c.placed = placed;
    cairo_get_matrix(cr, &c.page);
    return c;
}

double drawText(Canvas& canvas, const Box& cell, const std::string& text, const TextStyle& style, bool wrap,
                bool overlay) {
    cairo_t* cr = canvas.cr;
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "DejaVu Sans");
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    // An absolute size is independent of the font resolution, so a size of 9 means 9 units of user
    // space. Pango counts in fractions, hence PANGO_SCALE.
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    // The layout holds its own copy of the description, so this one can go at once.
    pango_font_description_free(font);
    const double cellWidth = cell.right - cell.left;
    if (wrap && cellWidth > 0) {
        pango_layout_set_width(layout, static_cast<int>(cellWidth * PANGO_SCALE));
        // Breaks between words where it can, and inside a word that is wider than the cell by
        // itself.
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    PangoRectangle ink{}, logical{};
    pango_layout_get_extents(layout, &ink, &logical);
    const double textWidth = static_cast<double>(logical.width) / PANGO_SCALE;
    const double textHeight = static_cast<double>(logical.height) / PANGO_SCALE;
    double left = cell.left;
    // Alignment applies to unwrapped text only; wrapped lines start at the left edge. A centred
    // text wider than its cell sticks out equally on both sides.
    if (!wrap && style.align == Align::centre) left = (cell.left + cell.right - textWidth) / 2;
    if (!wrap && style.align == Align::right) left = cell.right - textWidth;
    cairo_save(cr);
    cairo_set_source_rgb(cr, style.red, style.green, style.blue);
    cairo_move_to(cr, left, cell.top);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    // Text without ink, such as an empty string or blanks, is not recorded. Pango gives the ink
    // relative to the layout's origin, so the drawing position is added to it.
    if (canvas.placed && ink.width > 0) {
        const double s = PANGO_SCALE;
        canvas.placed->push_back({text, onPage(canvas, cell.left, cell.top, cell.right, cell.bottom),
                                  onPage(canvas, left + ink.x / s, cell.top + ink.y / s, left + (ink.x + ink.width) / s,
                                         cell.top + (ink.y + ink.height) / s),
                                  overlay});
    }
    g_object_unref(layout);
    return textHeight;
}

}  // namespace certificate
