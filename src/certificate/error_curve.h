// The error curve of one meter: error in percent against flow rate on a
// logarithmic axis, the limits as a shaded band, each result with its U as
// an error bar. The scales are worked out apart from the drawing so that a
// test can check where a point lands.
#pragma once
#include "certificate/certificate_content.h"
#include "certificate/page_text.h"

#include <cairo.h>
#include <vector>

namespace certificate {

struct CurveScale {
    double flowFrom = 1, flowTo = 10;      // l/h, whole decades
    double errorFrom = -1, errorTo = 1;    // percent
    double errorStep = 0.5;                // between labelled lines
    double left = 0, top = 0, width = 1, height = 1;  // the plot area on the page, points
    double x(double flow) const;
    double y(double error) const;
    // Where the grid's lines go: 1, 2 and 5 of every decade, and every
    // errorStep from errorFrom to errorTo. Never more than a few dozen,
    // whatever the scale was made from.
    std::vector<double> flowLines() const;
    std::vector<double> errorLines() const;
};

// Rows whose flow or figures no bench gives (not finite, a flow below
// 0.001 l/h or above 10^7, an error beyond 10^7 %) are neither drawn nor
// counted in the scale; a test not done (flow 0) is not drawn either.
bool isDrawable(const ResultRow& row);

CurveScale curveScale(const std::vector<ResultRow>& rows, double left, double top, double width, double height);
void drawErrorCurve(cairo_t* cr, const std::vector<ResultRow>& rows, const CurveScale& scale);
void drawErrorCurve(Canvas& canvas, const std::vector<ResultRow>& rows, const CurveScale& scale);

}  // namespace certificate
