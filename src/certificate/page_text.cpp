#include "certificate/page_text.h"

#include <pango/pangocairo.h>

namespace certificate {

double drawText(cairo_t* cr, double x, double y, const std::string& text, const TextStyle& style, double width) {
    PangoLayout* layout = pango_cairo_create_layout(cr);
    PangoFontDescription* font = pango_font_description_new();
    pango_font_description_set_family(font, "DejaVu Sans");
    pango_font_description_set_weight(font, style.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
    pango_font_description_set_absolute_size(font, style.size * PANGO_SCALE);
    pango_layout_set_font_description(layout, font);
    pango_font_description_free(font);
    if (width > 0) {
        pango_layout_set_width(layout, static_cast<int>(width * PANGO_SCALE));
        pango_layout_set_wrap(layout, PANGO_WRAP_WORD_CHAR);
    }
    pango_layout_set_text(layout, text.c_str(), static_cast<int>(text.size()));
    int w = 0, h = 0;
    pango_layout_get_size(layout, &w, &h);
    const double textWidth = static_cast<double>(w) / PANGO_SCALE, textHeight = static_cast<double>(h) / PANGO_SCALE;
    double left = x;
    if (width <= 0 && style.align == Align::centre) left = x - textWidth / 2;
    if (width <= 0 && style.align == Align::right) left = x - textWidth;
    cairo_save(cr);
    cairo_set_source_rgb(cr, style.red, style.green, style.blue);
    cairo_move_to(cr, left, y);
    pango_cairo_show_layout(cr, layout);
    cairo_restore(cr);
    g_object_unref(layout);
    return textHeight;
}

}  // namespace certificate
