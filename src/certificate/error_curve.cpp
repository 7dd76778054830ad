/*
 * Fits a pair of axes to one meter's results and draws the error curve on them. curveScale derives
 * the ranges from the rows that isDrawable accepts, CurveScale turns flow and error into page
 * points, and drawErrorCurve paints with that scale. Painting goes from back to front: limit band,
 * grid and labels, frame, then the results, so that later layers stay visible. The scale should
 * come from the same rows that are drawn, or points may land outside the plot.
 */
#include "certificate/error_curve.h"

#include "certificate/page_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace certificate {

namespace {

std::string number(double v, int decimals) {
    char text[32];
    std::snprintf(text, sizeof text, "%.*f", decimals, v);
    std::string s = text;
    // Removes the minus of a value rounded to zero: -0.04 at one decimal gives "-0.0" and then
    // "0.0", while "-0.5" is kept because a digit other than 0 is found.
    if (s == "-0" || s.rfind("-0.", 0) == 0) {
        bool zero = s.find_first_not_of("-0.") == std::string::npos;
        if (zero) s.erase(0, 1);
    }
    return s;
}

// Small flows get more decimals so that they do not round to 0: 40 gives "40", 0.5 gives "0.5" and
// 0.02 gives "0.02".
std::string flowLabel(double flow) {
    return flow >= 1 ? number(flow, 0) : number(flow, flow >= 0.1 ? 1 : 2);
}

// Step between labelled error lines: 1, 2 or 5 times a power of ten, for
// about five to ten lines over the range.
double niceStep(double range) {
    // The range must be above zero for the logarithm. A range of 3.6 gives raw = 0.6 and power =
    // 0.1; 0.1, 0.2 and 0.5 are too small, so the step is 1.
    const double raw = range / 6.0;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double f : {1.0, 2.0, 5.0, 10.0})
        if (raw <= f * power) return f * power;
    return 10 * power;
}

}  // namespace

// Equal ratios of flow take equal widths: on a scale from 1 to 100, a flow of 10 lands in the
// middle. Needs a flow above 0 and flowFrom different from flowTo.
double CurveScale::x(double flow) const {
    const double a = std::log10(flowFrom), b = std::log10(flowTo);
    return left + width * (std::log10(flow) - a) / (b - a);
}

// Cairo's y grows downwards, so errorTo lies at the top edge and errorFrom at the bottom.
double CurveScale::y(double error) const { return top + height * (errorTo - error) / (errorTo - errorFrom); }

namespace {
constexpr int mostLines = 60;
constexpr double lowestFlow = 1e-3, highestFlow = 1e7, widestError = 1e7;

}  // namespace

// Filters the rows for both the scale and the drawing, so the logarithms see only positive, finite
// flows. The limits are checked for a row without a result too, as its band is still drawn; error
// and U count only when there is a result.
bool isDrawable(const ResultRow& r) {
    if (!std::isfinite(r.flowRate) || r.flowRate < lowestFlow || r.flowRate > highestFlow) return false;
    if (!std::isfinite(r.lowest) || !std::isfinite(r.highest)) return false;
    if (std::fabs(r.lowest) > widestError || std::fabs(r.highest) > widestError) return false;
    if (r.hasResult && (!std::isfinite(r.error) || !std::isfinite(r.expandedU) || std::fabs(r.error) > widestError ||
                        std::fabs(r.expandedU) > widestError))
        return false;
    return true;
}

std::vector<double> CurveScale::flowLines() const {
    std::vector<double> lines;
    double decade = flowFrom;
    // Three lines to a decade, hence a third of mostLines as the bound. The factor 1.0001 keeps
    // the closing line when repeated multiplication has drifted slightly above flowTo; a scale
    // from 1 to 100 gives 1, 2, 5, 10, 20, 50 and 100.
    for (int n = 0; n < mostLines / 3 && decade < flowTo * 1.0001; ++n, decade *= 10)
        for (double f : {1.0, 2.0, 5.0})
            if (decade * f <= flowTo * 1.0001) lines.push_back(decade * f);
    return lines;
}

std::vector<double> CurveScale::errorLines() const {
    std::vector<double> lines;
    // Written as a negated comparison so that a NaN step is turned away along with zero and
    // negative ones.
    if (!(errorStep > 0) || !std::isfinite(errorFrom) || !std::isfinite(errorTo)) return lines;
    // Adding 0.5 rounds to the nearest count, so a quotient of 7.9999 still yields the eighth
    // step. Each line is computed from errorFrom, which keeps rounding errors from adding up.
    const double steps = std::floor((errorTo - errorFrom) / errorStep + 0.5);
    for (int n = 0; n <= steps && n <= mostLines; ++n) lines.push_back(errorFrom + n * errorStep);
    return lines;
}

CurveScale curveScale(const std::vector<ResultRow>& rows, double left, double top, double width, double height) {
    CurveScale s;
    s.left = left, s.top = top, s.width = width, s.height = height;
    double lowFlow = 0, highFlow = 0, lowError = 0, highError = 0;
    bool any = false;
    for (const ResultRow& r : rows) {
        if (!isDrawable(r)) continue;
        // The range has to hold the ends of the error bar as well as the limits, otherwise a bar
        // could run out of the plot.
        double lo = std::min(r.lowest, r.hasResult ? r.error - r.expandedU : r.lowest);
        double hi = std::max(r.highest, r.hasResult ? r.error + r.expandedU : r.highest);
        // The first drawable row sets the starting range; starting from the zeros above would make
        // log10 of the lowest flow fail.
        if (!any) lowFlow = highFlow = r.flowRate, lowError = lo, highError = hi, any = true;
        lowFlow = std::min(lowFlow, r.flowRate), highFlow = std::max(highFlow, r.flowRate);
        lowError = std::min(lowError, lo), highError = std::max(highError, hi);
    }
    // With nothing to draw, the default ranges stay, and an empty plot can still be drawn in the
    // given area.
    if (!any) return s;
    s.flowFrom = std::pow(10.0, std::floor(std::log10(lowFlow)));
    s.flowTo = std::pow(10.0, std::ceil(std::log10(highFlow)));
    // A single flow of exactly 100 gives 100 for both ends; the added decade keeps x from dividing
    // by zero.
    if (s.flowTo <= s.flowFrom) s.flowTo = s.flowFrom * 10;
    // The floor of 0.1 gives the axis some height even when all figures coincide. Limits of -1.5
    // and 1.5 get a margin of 0.3, hence -1.8 to 1.8, a step of 1 and an axis from -2 to 2.
    const double margin = std::max(0.1, 0.1 * (highError - lowError));
    lowError -= margin, highError += margin;
    s.errorStep = niceStep(highError - lowError);
    s.errorFrom = std::floor(lowError / s.errorStep) * s.errorStep;
    s.errorTo = std::ceil(highError / s.errorStep) * s.errorStep;
    return s;
}

// This form keeps no note of the texts placed; a caller who wants them passes a Canvas of its own.
void drawErrorCurve(cairo_t* cr, const std::vector<ResultRow>& rows, const CurveScale& s) {
    Canvas canvas = pageCanvas(cr);
    drawErrorCurve(canvas, rows, s);
}

void drawErrorCurve(Canvas& canvas, const std::vector<ResultRow>& rows, const CurveScale& s) {
    cairo_t* cr = canvas.cr;
    cairo_save(cr);
    // The limits: a band from one test's flow to the next, each test's
    // limits over its half of the way on the logarithmic axis, the first and
    // last carried to the edges.
    std::vector<const ResultRow*> sorted;
    for (const ResultRow& r : rows)
        if (isDrawable(r)) sorted.push_back(&r);
    // Pointers are sorted, so the caller's rows keep their order. The band and the joining line
    // below both rely on rising flow.
    std::sort(sorted.begin(), sorted.end(), [](const ResultRow* a, const ResultRow* b) { return a->flowRate < b->flowRate; });
    cairo_set_source_rgb(cr, 0.80, 0.92, 0.80);
    for (std::size_t i = 0; i < sorted.size(); ++i) {
        // Halfway between two x positions is the geometric mean of the flows: the bands of 10 and
        // 1000 l/h meet at 100.
        const double from = i == 0 ? s.left : (s.x(sorted[i - 1]->flowRate) + s.x(sorted[i]->flowRate)) / 2;
        const double to = i + 1 == sorted.size() ? s.left + s.width
                                                   : (s.x(sorted[i]->flowRate) + s.x(sorted[i + 1]->flowRate)) / 2;
        // Limits outside the axis are cut at the plot's edge so that the band does not cover the
        // labels.
        const double yTop = std::max(s.top, s.y(sorted[i]->highest));
        const double yBottom = std::min(s.top + s.height, s.y(sorted[i]->lowest));
        cairo_rectangle(cr, from, yTop, to - from, yBottom - yTop);
        cairo_fill(cr);
    }

    // Grid and axis labels.
    TextStyle label;
    label.size = 7;
    cairo_set_line_width(cr, 0.4);
    for (double flow : s.flowLines()) {
        // Compared with a tolerance, since log10 of a computed flow need not be an exact whole
        // number.
        const bool decade = std::fabs(std::log10(flow) - std::round(std::log10(flow))) < 1e-9;
        const double x = s.x(flow);
        cairo_set_source_rgb(cr, decade ? 0.55 : 0.8, decade ? 0.55 : 0.8, decade ? 0.55 : 0.8);
        cairo_move_to(cr, x, s.top);
        cairo_line_to(cr, x, s.top + s.height);
        cairo_stroke(cr);
        label.align = Align::centre;
        const double top = s.top + s.height + 3;
        drawText(canvas, {x - 20, top, x + 20, top + 10}, flowLabel(flow), label);
    }
    const int decimals = s.errorStep >= 1 ? 0 : s.errorStep >= 0.1 ? 1 : 2;
    for (double e : s.errorLines()) {
        const double y = s.y(e);
        // The line at zero may come out as a tiny remainder instead of 0; within half a step it
        // counts as zero, gets the darker grey and is labelled without that remainder.
        const bool zero = std::fabs(e) < s.errorStep / 2;
        cairo_set_source_rgb(cr, zero ? 0.3 : 0.8, zero ? 0.3 : 0.8, zero ? 0.3 : 0.8);
        cairo_move_to(cr, s.left, y);
        cairo_line_to(cr, s.left + s.width, y);
        cairo_stroke(cr);
        label.align = Align::right;
        drawText(canvas, {s.left - 40, y - 5, s.left - 4, y + 5}, number(zero ? 0.0 : e, decimals), label);
    }
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_set_line_width(cr, 0.8);
    cairo_rectangle(cr, s.left, s.top, s.width, s.height);
    cairo_stroke(cr);
    TextStyle axis;
    axis.size = 8;
    axis.align = Align::centre;
    const double axisTop = s.top + s.height + 14;
    drawText(canvas, {s.left, axisTop, s.left + s.width, axisTop + 11}, "flow rate (l/h), logarithmic scale", axis);
    // The origin moves to the middle of the axis before the quarter turn, so the cell is centred
    // on it and its width runs along the plot's height. The inner save and restore keep the turn
    // from the results that follow.
    cairo_save(cr);
    cairo_translate(cr, s.left - 30, s.top + s.height / 2);
    cairo_rotate(cr, -M_PI / 2);
    drawText(canvas, {-s.height / 2, -5, s.height / 2, 6}, "error (%)", axis);
    cairo_restore(cr);

    // The results: a point with its U as an error bar, joined in flow order.
    cairo_set_source_rgb(cr, 0.10, 0.20, 0.65);
    cairo_set_line_width(cr, 1.0);
    // A test without a result is passed over, and the line then joins its neighbours directly.
    bool started = false;
    for (const ResultRow* r : sorted) {
        if (!r->hasResult) continue;
        const double x = s.x(r->flowRate), y = s.y(r->error);
        if (!started) cairo_move_to(cr, x, y), started = true;
        else cairo_line_to(cr, x, y);
    }
    cairo_stroke(cr);
    for (const ResultRow* r : sorted) {
        if (!r->hasResult) continue;
        const double x = s.x(r->flowRate);
        const double yHigh = s.y(r->error + r->expandedU), yLow = s.y(r->error - r->expandedU);
        cairo_move_to(cr, x, yHigh);
        cairo_line_to(cr, x, yLow);
        cairo_move_to(cr, x - 4, yHigh);
        cairo_line_to(cr, x + 4, yHigh);
        cairo_move_to(cr, x - 4, yLow);
        cairo_line_to(cr, x + 4, yLow);
        cairo_stroke(cr);
        // The stroke before this has emptied the path, so the arc starts afresh with no line
        // leading to the dot.
        cairo_arc(cr, x, s.y(r->error), 2.5, 0, 2 * M_PI);
        cairo_fill(cr);
        label.align = Align::left;
        const double top = s.y(r->error) - 11;
        drawText(canvas, {x + 5, top, x + 45, top + 10}, "test " + std::to_string(r->test), label);
    }
    cairo_restore(cr);
}

}  // namespace certificate
