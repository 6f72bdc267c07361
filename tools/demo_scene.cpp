/*
 * Computes a synthetic night scene pixel by pixel, as linear colour with highlights up to 4.0.
 * Positions are stored as fractions of the whole frame and scaled to pixels when used, so the same
 * layout serves any accepted size. demoScene paints each pixel in a fixed order, with wall,
 * window, face, tubes and bulbs, and later layers cover or add to earlier ones. demoLandmarks
 * reports where some of these objects lie, from the same constants the painting uses. Nothing is
 * random, so equal sizes give equal pictures.
 */
#include "tools/demo_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <vector>

namespace corvane::tool {

namespace {

struct Point {
    double x;
    double y;
};

// One neon tube: a polyline in frame fractions (x of width, y of height, y upwards), its
// radius as a fraction of the width and its colour at the core.
struct Tube {
    std::vector<Point> points;
    double radius;
    V3 core;
};

// Eases from 0 at e0 to 1 at e1. The edges may be given in falling order, as the face does: for
// (1.0, 0.92), x = 0.96 gives t = 0.5 and a result of 0.5. They must differ, because their
// difference is the divisor.
double smoothstep(double e0, double e1, double x) {
    double const t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double segmentDistance(Point p, Point a, Point b) {
    double const vx = b.x - a.x;
    double const vy = b.y - a.y;
    double const len2 = vx * vx + vy * vy;
    // Projects p onto the line through a and b; the clamp then holds the nearest point within the
    // segment. For a = (0, 0), b = (10, 0) and p = (13, 4), t goes from 1.3 to 1 and the distance
    // is 5. A segment of zero length is treated as the point a.
    double t = len2 > 0.0 ? ((p.x - a.x) * vx + (p.y - a.y) * vy) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    double const dx = p.x - (a.x + t * vx);
    double const dy = p.y - (a.y + t * vy);
    return std::sqrt(dx * dx + dy * dy);
}

// A small integer hash for the brick-to-brick variation.
double hash01(std::int64_t a, std::int64_t b) {
    // Unsigned arithmetic wraps by definition, so large products are harmless here; the same in
    // signed integers would be undefined.
    std::uint64_t h = static_cast<std::uint64_t>(a) * 0x9E3779B97F4A7C15ull ^
                      (static_cast<std::uint64_t>(b) + 0x632BE59BD9B4E019ull);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    h ^= h >> 29;
    // The top 53 bits fit a double exactly, which keeps the result at or above 0 and strictly
    // below 1.
    return static_cast<double>(h >> 11) * 0x1p-53;
}

// List order is painting order, so a later tube covers an earlier one where they cross. A tube is
// one unbroken line, which is why the arrow passes through its tip twice to draw both strokes of
// its head.
std::vector<Tube> tubes() {
    std::vector<Tube> list;
    // A magenta-pink ring.
    Tube ring{{}, 0.0055, V3{4.0f, 0.22f, 2.1f}};
    // The end value is included: 49 points make 48 segments, and the last point returns to the
    // first to close the ring.
    for (int k = 0; k <= 48; ++k) {
        double const a = 2.0 * 3.14159265358979323846 * k / 48.0;
        // The two radii are fractions of different sides. At 960 x 540 they come to 81.6 and 81
        // pixels, nearly a circle; other frame shapes stretch the ring.
        ring.points.push_back({0.22 + 0.085 * std::cos(a), 0.56 + 0.15 * std::sin(a)});
    }
    list.push_back(ring);
    // A cyan zigzag.
    list.push_back(
        {{{0.58, 0.70}, {0.63, 0.76}, {0.68, 0.70}, {0.73, 0.76}, {0.78, 0.70}, {0.83, 0.76}},
         0.005,
         V3{0.18f, 2.3f, 4.0f}});
    // A green bar under it.
    list.push_back({{{0.60, 0.64}, {0.82, 0.64}}, 0.0045, V3{0.35f, 3.6f, 0.45f}});
    // An orange-red arrow pointing at the face.
    list.push_back({{{0.92, 0.30}, {0.70, 0.30}, {0.74, 0.35}, {0.70, 0.30}, {0.74, 0.25}},
                    0.005,
                    V3{4.0f, 0.55f, 0.12f}});
    // A violet vertical tube on the left edge of the picture.
    list.push_back({{{0.06, 0.25}, {0.06, 0.78}}, 0.005, V3{1.1f, 0.3f, 4.0f}});
    // An amber underline.
    list.push_back({{{0.12, 0.30}, {0.34, 0.30}}, 0.0045, V3{4.0f, 1.7f, 0.2f}});
    return list;
}

struct Bulb {
    Point centre;
    double radius;
    V3 colour;
};

// The first entry is the bulb whose position demoLandmarks reports, so reordering the list moves
// that landmark.
constexpr std::array<Bulb, 4> bulbs{{
    {{0.44, 0.76}, 0.008, V3{3.0f, 3.0f, 3.0f}},
    {{0.50, 0.76}, 0.008, V3{3.2f, 2.9f, 2.5f}},
    {{0.56, 0.76}, 0.008, V3{3.0f, 3.0f, 3.0f}},
    {{0.93, 0.55}, 0.006, V3{2.6f, 2.7f, 3.0f}},
}};

Rect fractionRect(double x1, double y1, double x2, double y2, std::int32_t w, std::int32_t h) {
    return Rect{static_cast<std::int32_t>(std::lround(x1 * w)),
                static_cast<std::int32_t>(std::lround(y1 * h)),
                static_cast<std::int32_t>(std::lround(x2 * w)),
                static_cast<std::int32_t>(std::lround(y2 * h))};
}

// The face patch: an ellipse at (0.5, 0.42) of radii 0.055 x width and 0.2 x height.
constexpr double faceCx = 0.50, faceCy = 0.42, faceRx = 0.055, faceRy = 0.20;

} // namespace

Rect demoPictureArea(std::int32_t width, std::int32_t height) noexcept {
    // A 2.39:1 picture centred in the frame. At 960 x 540 it is 402 lines high with a bar of 69
    // below, covering y 69 to 470. An odd remainder leaves the extra line at the top, and a frame
    // already that wide or wider is used whole.
    std::int32_t const active = static_cast<std::int32_t>(std::lround(width / 2.39));
    if (active >= height) return Rect{0, 0, width, height};
    std::int32_t const bar = (height - active) / 2;
    return Rect{0, bar, width, bar + active};
}

DemoLandmarks demoLandmarks(std::int32_t width, std::int32_t height) noexcept {
    DemoLandmarks marks{};
    // The box around the face ellipse, whose corners therefore lie outside the face. At 960 x 540
    // it runs from (427, 119) to (533, 335).
    marks.face = fractionRect(faceCx - faceRx, faceCy - faceRy, faceCx + faceRx, faceCy + faceRy,
                              width, height);
    // demoScene paints the window from this very rectangle, so the landmark and the picture agree
    // to the pixel.
    marks.window = fractionRect(0.36, 0.44, 0.42, 0.62, width, height);
    marks.bulbX = static_cast<std::int32_t>(std::lround(bulbs[0].centre.x * width));
    marks.bulbY = static_cast<std::int32_t>(std::lround(bulbs[0].centre.y * height));
    return marks;
}

FloatImage demoScene(std::int32_t width, std::int32_t height) {
    if (width < 16 || height < 16)
        throw std::invalid_argument("the demo scene needs at least 16 x 16 pixels");
    FloatImage image = FloatImage::filled(Rect{0, 0, width, height}, Pixel{0, 0, 0, 1});
    Rect const picture = demoPictureArea(width, height);
    DemoLandmarks const marks = demoLandmarks(width, height);
    std::vector<Tube> const tubeList = tubes();
    double const w = width;
    double const h = height;

    for (std::int32_t y = 0; y < height; ++y) {
        for (std::int32_t x = 0; x < width; ++x) {
            Pixel& px = image.at(x, y);
            if (!contains(picture, x, y)) {
                px = Pixel{0.0f, 0.0f, 0.0f, 1.0f};
                continue;
            }
            // Pixel centre in pixels; distances are measured in pixels of the width.
            Point const p{x + 0.5, y + 0.5};

            // Wall: running-bond bricks with darker mortar and a gentle vertical falloff.
            double const brickW = w / 24.0;
            double const brickH = brickW * 0.42;
            std::int64_t const row = static_cast<std::int64_t>(std::floor(p.y / brickH));
            // Odd rows move by half a brick. The column index and the offset within the brick both
            // use the shifted x, so each brick keeps one shade between its own joints. At a width
            // of 960 a brick is 40 x 16.8 pixels and the shift is 20.
            double const shift = (row % 2 != 0) ? 0.5 * brickW : 0.0;
            std::int64_t const col = static_cast<std::int64_t>(std::floor((p.x + shift) / brickW));
            double const bx = std::fmod(p.x + shift, brickW);
            double const by = std::fmod(p.y, brickH);
            // Joints are a fixed 1.2 pixels on each side of a brick, whatever the picture size.
            double const mortar = std::min({bx, brickW - bx, by, brickH - by}) < 1.2 ? 0.45 : 1.0;
            double const vary = 0.8 + 0.4 * hash01(row, col);
            double const fall = 0.7 + 0.3 * (p.y / h);
            double const level = mortar * vary * fall;
            double r = 0.022 * level, g = 0.019 * level, b = 0.026 * level;

            // Lit window: a soft white panel.
            if (contains(marks.window, x, y)) {
                double const edge = std::min({p.x - marks.window.x1, marks.window.x2 - p.x,
                                              p.y - marks.window.y1, marks.window.y2 - p.y});
                // Added to the wall rather than blended, with a ramp 3 pixels wide inside the
                // edge. The outermost pixel centres are 0.5 from it and get about 0.07 of the
                // panel's light.
                double const k = smoothstep(0.0, 3.0, edge);
                r += k * 1.15;
                g += k * 1.18;
                b += k * 1.25;
            }

            // Face: a skin-toned ellipse, lit from the upper left.
            double const fx = (p.x / w - faceCx) / faceRx;
            // Dividing by the radii turns the ellipse into a unit circle, so fd is 1 on its
            // outline in every direction.
            double const fy = (p.y / h - faceCy) / faceRy;
            double const fd = std::sqrt(fx * fx + fy * fy);
            if (fd < 1.0) {
                double const k = smoothstep(1.0, 0.92, fd);
                // Shade stays between 0.55 and 1.0: the centre gets 0.55 + 0.45 * 0.6 = 0.82, and
                // it rises towards negative fx and positive fy.
                double const shade = 0.55 + 0.45 * std::clamp(0.6 - 0.5 * fx + 0.4 * fy, 0.0, 1.0);
                r = r + k * (0.46 * shade - r);
                g = g + k * (0.27 * shade - g);
                b = b + k * (0.19 * shade - b);
            }

            // Tubes: a bright core that falls off smoothly to the tube's glass edge.
            for (Tube const& tube : tubeList) {
                double d = 1.0e30;
                for (std::size_t k = 1; k < tube.points.size(); ++k) {
                    // Points are scaled to pixels before measuring, so a tube has the same
                    // thickness in every direction even though x and y are fractions of different
                    // sides.
                    Point const a{tube.points[k - 1].x * w, tube.points[k - 1].y * h};
                    Point const c{tube.points[k].x * w, tube.points[k].y * h};
                    d = std::min(d, segmentDistance(p, a, c));
                }
                // The floor of one pixel keeps thin tubes from vanishing in small pictures: at a
                // width of 100, 0.005 would give only half a pixel.
                double const radius = std::max(1.0, tube.radius * w);
                if (d >= radius) continue;
                double const k = 1.0 - smoothstep(0.0, radius, d);
                r = r + k * (tube.core.r - r);
                g = g + k * (tube.core.g - g);
                b = b + k * (tube.core.b - b);
            }

            // White bulbs.
            for (Bulb const& bulb : bulbs) {
                double const dx = p.x - bulb.centre.x * w;
                double const dy = p.y - bulb.centre.y * h;
                double const radius = std::max(1.5, bulb.radius * w);
                double const d = std::sqrt(dx * dx + dy * dy);
                if (d >= radius) continue;
                // Unlike a tube, a bulb keeps its full colour out to 0.6 of its radius and fades
                // only beyond that.
                double const k = 1.0 - smoothstep(0.6 * radius, radius, d);
                r = r + k * (bulb.colour.r - r);
                g = g + k * (bulb.colour.g - g);
                b = b + k * (bulb.colour.b - b);
            }
            // The cap equals the brightest channel in the tube list, so a new colour above 4.0
            // would be cut here.
            px = Pixel{static_cast<float>(std::min(r, 4.0)), static_cast<float>(std::min(g, 4.0)),
                       static_cast<float>(std::min(b, 4.0)), 1.0f};
        }
    }
    return image;
}

} // namespace corvane::tool
