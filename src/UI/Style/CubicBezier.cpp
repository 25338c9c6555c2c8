#include "CubicBezier.h"

#include <algorithm>
#include <cmath>

namespace {

double bezier(double a, double b, double s)
{
    // One coordinate of the curve with end points 0 and 1 and control values a, b.
    const double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}

double slope(double a, double b, double s)
{
    const double u = 1 - s;
    return 3 * u * u * a + 6 * u * s * (b - a) + 3 * s * s * (1 - b);
}

} // namespace

double CubicBezier::valueAt(double progress) const
{
    const double x = std::clamp(progress, 0.0, 1.0);
    if (x == 0 || x == 1)
        return x;
    // Solve x(s) = x: Newton first, bisection where the slope is too flat to trust.
    double s = x;
    for (int i = 0; i < 8; ++i) {
        const double error = bezier(m_x1, m_x2, s) - x;
        if (std::abs(error) < 1e-7)
            return bezier(m_y1, m_y2, s);
        const double d = slope(m_x1, m_x2, s);
        if (std::abs(d) < 1e-6)
            break;
        s -= error / d;
    }
    double lo = 0, hi = 1;
    s = x;
    for (int i = 0; i < 40; ++i) {
        const double value = bezier(m_x1, m_x2, s);
        if (std::abs(value - x) < 1e-7)
            break;
        (value < x ? lo : hi) = s;
        s = (lo + hi) / 2;
    }
    return bezier(m_y1, m_y2, s);
}
