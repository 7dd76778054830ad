// The error curve as drawn: where each result's point lands on the page
// against its error and its flow rate, worked out by hand, and no point for
// a test without a result.
#include "certificate/error_curve.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

using namespace certificate;

namespace {

struct Point {
    double x = 0, y = 0;
};

ResultRow row(int test, double flow, bool hasResult, double error, double u, double limit) {
    ResultRow r;
    r.test = test;
    r.flowRate = flow;
    r.hasResult = hasResult;
    r.error = error;
    r.expandedU = u;
    r.lowest = -limit;
    r.highest = limit;
    return r;
}

// The centres of the filled result points: pixels of the curve's blue whose
// whole 3 x 3 neighbourhood is that blue (a line of the curve or an error
// bar is too thin for it), gathered into one point per cluster.
std::vector<Point> resultPoints(cairo_surface_t* surface) {
    cairo_surface_flush(surface);
    const int w = cairo_image_surface_get_width(surface), h = cairo_image_surface_get_height(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    auto blue = [&](int x, int y) {
        const auto pixel = *reinterpret_cast<const std::uint32_t*>(data + y * stride + 4 * x);
        const int r = (pixel >> 16) & 0xFF, g = (pixel >> 8) & 0xFF, b = pixel & 0xFF;
        return r < 50 && g < 70 && b > 150;
    };
    struct Cluster {
        double sx = 0, sy = 0;
        int n = 0;
    };
    std::vector<Cluster> clusters;
    for (int y = 1; y + 1 < h; ++y)
        for (int x = 1; x + 1 < w; ++x) {
            bool core = true;
            for (int dy = -1; dy <= 1 && core; ++dy)
                for (int dx = -1; dx <= 1 && core; ++dx) core = blue(x + dx, y + dy);
            if (!core) continue;
            const double px = x + 0.5, py = y + 0.5;
            Cluster* near = nullptr;
            for (Cluster& c : clusters)
                if (std::hypot(c.sx / c.n - px, c.sy / c.n - py) < 5) near = &c;
            if (!near) near = &clusters.emplace_back();
            near->sx += px, near->sy += py, ++near->n;
        }
    std::vector<Point> points;
    for (const Cluster& c : clusters) points.push_back({c.sx / c.n, c.sy / c.n});
    return points;
}

}  // namespace

TEST(ErrorCurve, EachResultLandsAtItsErrorAndFlowAndATestWithoutResultHasNoPoint) {
    // Test 1 at 6000 l/h +0.80 % (U 0.20), test 2 at 1200 l/h without a
    // result, test 3 at 40 l/h -1.50 % (U 0.30); limits +-2 and +-3.
    const std::vector<ResultRow> rows = {row(1, 6000, true, 0.80, 0.20, 2), row(2, 1200, false, 0, 0, 2),
                                         row(3, 40, true, -1.50, 0.30, 3)};
    const CurveScale s = curveScale(rows, 60, 20, 300, 200);
    // Flows 40 to 6000: the decades 10 to 10000. Errors -3 to +3 with a
    // margin of 0.6: -3.6 to +3.6, lines every 2 %, so -4 to +4.
    EXPECT_EQ(s.flowFrom, 10);
    EXPECT_EQ(s.flowTo, 10000);
    EXPECT_EQ(s.errorStep, 2);
    EXPECT_EQ(s.errorFrom, -4);
    EXPECT_EQ(s.errorTo, 4);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 400, 260);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    drawErrorCurve(cr, rows, s);
    cairo_destroy(cr);
    std::vector<Point> points = resultPoints(surface);
    cairo_surface_destroy(surface);

    // x = 60 + 300 (log10 flow - 1) / 3; y = 20 + 200 (4 - error) / 8: a
    // larger error higher on the page (a smaller y).
    const Point expected[] = {{60 + 100 * (std::log10(40.0) - 1), 20 + 25 * (4 + 1.50)},    // test 3: 120.2, 157.5
                              {60 + 100 * (std::log10(6000.0) - 1), 20 + 25 * (4 - 0.80)}};  // test 1: 337.8, 100.0
    ASSERT_EQ(points.size(), 2u) << "one point per test with a result, none for test 2";
    std::sort(points.begin(), points.end(), [](const Point& a, const Point& b) { return a.x < b.x; });
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_NEAR(points[i].x, expected[i].x, 1.0) << i;
        EXPECT_NEAR(points[i].y, expected[i].y, 1.0) << i;
    }
}

// Figures no bench gives (read back from a database written by hand) are
// neither drawn nor let the grid grow: the scale stays that of the real
// rows, the grid a few dozen lines, and the drawing ends.
TEST(ErrorCurve, FiguresNoBenchGivesNeitherDrawNorStretchTheGrid) {
    const double tiny = 4.9e-324, huge = 1e308, nan = std::nan(""), inf = INFINITY;
    const struct {
        const char* name;
        std::vector<ResultRow> rows;
        bool anyDrawable;
    } cases[] = {
        {"a flow of the smallest double", {row(1, tiny, true, 0.5, 0.2, 1.5)}, false},
        {"a flow of 1e308", {row(1, huge, true, 0.5, 0.2, 1.5)}, false},
        {"a flow not a number", {row(1, nan, true, 0.5, 0.2, 1.5)}, false},
        {"an infinite error", {row(1, 6000, true, inf, 0.2, 1.5)}, false},
        {"an error of 1e20 with limits of no width", {row(1, 6000, true, 1e20, 0, 0)}, false},
        {"limits of 1e300", {row(1, 6000, false, 0, 0, 1e300)}, false},
        {"beside a real row", {row(1, tiny, true, 0.5, 0.2, 1.5), row(2, 1200, true, 0.3, 0.1, 1.5)}, true},
        {"an error of 1e7 with limits of no width", {row(1, 6000, true, 1e7, 0, 0)}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const CurveScale s = curveScale(c.rows, 50, 50, 400, 250);
        EXPECT_GE(s.flowLines().size(), 1u);
        EXPECT_LE(s.flowLines().size(), 60u);
        EXPECT_GE(s.errorLines().size(), 2u);
        EXPECT_LE(s.errorLines().size(), 61u);
        EXPECT_TRUE(std::isfinite(s.x(s.flowFrom)) && std::isfinite(s.y(s.errorFrom)));
        bool drawable = false;
        for (const ResultRow& r : c.rows) drawable = drawable || isDrawable(r);
        EXPECT_EQ(drawable, c.anyDrawable);
        if (c.anyDrawable) {
            EXPECT_LE(s.flowTo / s.flowFrom, 1e4) << "only the real row's decades";
        }
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 500, 350);
        cairo_t* cr = cairo_create(surface);
        drawErrorCurve(cr, c.rows, s);
        EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_SUCCESS);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}
