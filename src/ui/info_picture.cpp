// The about box picture: a small cube satellite with two solar wings and a
// whip antenna on a dashed orbit above the curved limb of the Earth, under a
// starry sky. Drawn on a 300 x 251 canvas and scaled to the size asked for.

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPointF>
#include <QPolygonF>
#include <QRadialGradient>
#include <QRectF>
#include <QTransform>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "info_box.h"

namespace orventa {

namespace {

constexpr double kWidth = 300.0;
constexpr double kHeight = 251.0;

// The centre lies far below the canvas, so just the cap of the disc shows: it crests at y = 150
// and leaves through the bottom edge near x = 264.
const QPointF kEarthCentre(40.0, 450.0);
constexpr double kEarthRadius = 300.0;

// The orbit: an ellipse round the Earth's centre, tilted, seen at a slant.
constexpr double kOrbitA = 420.0;
constexpr double kOrbitB = 345.0;
constexpr double kOrbitTiltDegrees = -14.0;
// An angle as OrbitPoint counts it; 68 puts the satellite near (115, 102) on the canvas.
constexpr double kSatelliteAngleDegrees = 68.0;

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// The QTransform call made last acts on a point first, so the ellipse is tilted about its own
// centre and then moved to the Earth's. Swapping the two calls would swing the whole orbit about
// the canvas origin.
QTransform OrbitFrame() {
    QTransform frame;
    frame.translate(kEarthCentre.x(), kEarthCentre.y());
    frame.rotate(kOrbitTiltDegrees);
    return frame;
}

// The sine is negated because y grows downwards: before the tilt, 0 degrees lies to the right of
// the Earth and 90 degrees above it.
QPointF OrbitPoint(double degrees) {
    const double t = Radians(degrees);
    return OrbitFrame().map(QPointF(kOrbitA * std::cos(t), -kOrbitB * std::sin(t)));
}

// A small fixed random sequence, so the sky is the same every time.
class StarField {
  public:
    // A linear congruential step; the unsigned arithmetic wraps at 2^32, which is well defined.
    // The upper 24 bits divided by 2^24 give a value from 0 up to, but not including, 1.
    double Next() {
        state_ = state_ * 1664525u + 1013904223u;
        return static_cast<double>(state_ >> 8) / static_cast<double>(1u << 24);
    }

  private:
    std::uint32_t state_ = 20210203u;
};

void DrawSky(QPainter& p) {
    QLinearGradient sky(0, 0, 0, kHeight);
    sky.setColorAt(0.0, QColor(3, 6, 22));
    sky.setColorAt(0.55, QColor(10, 20, 52));
    sky.setColorAt(1.0, QColor(22, 42, 88));
    p.fillRect(QRectF(0, 0, kWidth, kHeight), sky);

    // A faint band of the Milky Way across the top right.
    p.save();
    p.translate(210, 60);
    p.rotate(-28);
    QRadialGradient band(QPointF(0, 0), 150);
    band.setColorAt(0.0, QColor(120, 130, 190, 45));
    band.setColorAt(1.0, QColor(120, 130, 190, 0));
    // Scaling after the rotation squashes along the band's own axes: the circle of radius 150,
    // gradient included, becomes an ellipse with half-axes 150 and 33, lying at the angle set
    // above.
    p.scale(1.0, 0.22);
    p.setPen(Qt::NoPen);
    p.setBrush(band);
    p.drawEllipse(QPointF(0, 0), 150, 150);
    p.restore();

    StarField random;
    p.setPen(Qt::NoPen);
    // Each star takes five numbers from the sequence, so an added or dropped call changes the
    // stars that follow.
    for (int i = 0; i < 140; ++i) {
        const QPointF at(random.Next() * kWidth, random.Next() * kHeight);
        // Cubing favours small stars: a draw of 0.5 gives a radius of about 0.39, while the full
        // range runs from 0.25 to just under 1.35.
        const double size = 0.25 + std::pow(random.Next(), 3.0) * 1.1;
        const int alpha = 110 + static_cast<int>(random.Next() * 145);
        const double tint = random.Next();
        QColor colour = tint < 0.2   ? QColor(255, 225, 190, alpha)
                        : tint < 0.4 ? QColor(190, 210, 255, alpha)
                                     : QColor(255, 255, 255, alpha);
        p.setBrush(colour);
        p.drawEllipse(at, size, size);
    }

    // A few bright stars with a soft glint.
    const QPointF bright[] = {{28, 22}, {150, 18}, {262, 150}, {110, 96}};
    for (const QPointF& at : bright) {
        QRadialGradient glow(at, 5);
        glow.setColorAt(0.0, QColor(255, 255, 255, 200));
        glow.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(glow);
        p.drawEllipse(at, 5, 5);
        p.setPen(QPen(QColor(255, 255, 255, 140), 0.5));
        p.drawLine(at - QPointF(4, 0), at + QPointF(4, 0));
        p.drawLine(at - QPointF(0, 4), at + QPointF(0, 4));
        // The pen used for the cross must go again, or the core and the next star's glow would be
        // outlined.
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawEllipse(at, 0.9, 0.9);
    }
}

// Approximates the arc by 180 chords between two angles in OrbitPoint's sense. It leaves its pen
// and an empty brush set on the painter, so whatever is drawn next has to choose its own.
void DrawOrbit(QPainter& p, double fromDegrees, double toDegrees, const QColor& colour) {
    QPainterPath path;
    const int steps = 180;
    for (int i = 0; i <= steps; ++i) {
        const double degrees = fromDegrees + (toDegrees - fromDegrees) * i / steps;
        const QPointF at = OrbitPoint(degrees);
        if (i == 0) {
            path.moveTo(at);
        } else {
            path.lineTo(at);
        }
    }
    QPen pen(colour, 1.1);
    // Dash lengths count in pen widths: at width 1.1, 4 and 3 stand for 4.4 and 3.3 canvas units.
    pen.setDashPattern({4.0, 3.0});
    pen.setCapStyle(Qt::RoundCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

// Nine corners are set round an ellipse, each pushed in or out by at most the fraction wobble, and
// seed varies the outline without any random state. The same arguments therefore give the same
// shape on each call.
QPainterPath Blob(const QPointF& centre, double rx, double ry, double wobble, int seed) {
    QPainterPath path;
    const int points = 9;
    QPointF corners[points];
    for (int i = 0; i < points; ++i) {
        const double t = 2.0 * std::numbers::pi * i / points;
        const double r = 1.0 + wobble * std::sin(3.0 * t + seed) * std::cos(2.0 * t - seed * 0.7);
        corners[i] = centre + QPointF(rx * r * std::cos(t), ry * r * std::sin(t));
    }
    // Smooth closed curve through the midpoints of the corner polygon.
    auto mid = [&](int i) { return (corners[i % points] + corners[(i + 1) % points]) / 2.0; };
    path.moveTo(mid(0));
    // Each corner is the control point between two neighbouring midpoints, so the pieces join
    // without a kink. At i = 9 the indices wrap to corner 0 and mid(0), the starting point.
    for (int i = 1; i <= points; ++i) {
        path.quadTo(corners[i % points], mid(i));
    }
    path.closeSubpath();
    return path;
}

void DrawEarth(QPainter& p) {
    const double r = kEarthRadius;
    const QPointF c = kEarthCentre;

    // The glow of the atmosphere beyond the limb.
    QRadialGradient air(c, r + 16);
    // Gradient stops are fractions of the outer radius, so the limb sits at 300 / 316, about
    // 0.949. The glow jumps up just there and fades over the 16 units beyond; the ocean disc then
    // covers the inside.
    const double limb = r / (r + 16);
    air.setColorAt(limb - 0.002, QColor(120, 190, 255, 0));
    air.setColorAt(limb, QColor(140, 205, 255, 170));
    air.setColorAt(limb + (1.0 - limb) * 0.35, QColor(80, 150, 255, 60));
    air.setColorAt(1.0, QColor(40, 90, 220, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(air);
    p.drawEllipse(c, r + 16, r + 16);

    QPainterPath disc;
    disc.addEllipse(c, r, r);

    // Sunlit from the upper right.
    QRadialGradient ocean(QPointF(230, 120), 330);
    ocean.setColorAt(0.0, QColor(52, 128, 205));
    ocean.setColorAt(0.45, QColor(22, 76, 150));
    ocean.setColorAt(1.0, QColor(6, 22, 60));
    p.setBrush(ocean);
    p.drawPath(disc);

    p.save();
    // Land, clouds, night and haze may reach past the limb; the clip cuts them off there until the
    // matching restore.
    p.setClipPath(disc);

    const QColor land(72, 122, 64);
    const QColor dry(150, 132, 86);
    p.setBrush(land);
    p.drawPath(Blob(QPointF(70, 210), 60, 26, 0.25, 1));
    p.drawPath(Blob(QPointF(205, 222), 48, 18, 0.3, 4));
    p.setBrush(dry);
    p.drawPath(Blob(QPointF(88, 204), 26, 10, 0.3, 2));
    p.drawPath(Blob(QPointF(215, 218), 18, 7, 0.35, 5));
    p.setBrush(land);
    p.drawPath(Blob(QPointF(150, 246), 34, 12, 0.2, 3));

    // Cloud streaks that follow the curve of the Earth.
    p.setBrush(QColor(255, 255, 255, 110));
    struct Cloud {
        double degrees, height, length, thickness;
    };
    const Cloud clouds[] = {{-78, -14, 60, 5}, {-58, -10, 44, 4}, {-70, -30, 80, 6},
                            {-46, -24, 52, 5}, {-86, -40, 70, 5}, {-62, -52, 40, 4},
                            {-38, -8, 30, 3},  {-96, -20, 50, 4}};
    for (const Cloud& cloud : clouds) {
        // Here the angle is a plain screen angle with y downwards, so -90 is straight up, unlike
        // in OrbitPoint. A negative height lies inside the limb.
        const double t = Radians(cloud.degrees);
        const QPointF along(std::cos(t), std::sin(t));
        const QPointF at = c + along * (r + cloud.height);
        p.save();
        p.translate(at);
        // The extra 90 degrees turns the streak along the limb: at -90 it is level, at -78 it is
        // tilted by 12 degrees.
        p.rotate(cloud.degrees + 90.0);
        QRadialGradient puff(QPointF(0, 0), cloud.length / 2);
        puff.setColorAt(0.0, QColor(255, 255, 255, 150));
        puff.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(puff);
        // Painted as a circle and squashed, so that the fading edge is squashed with it: length 60
        // and thickness 5 give half-axes of 30 and 2.5.
        p.scale(1.0, cloud.thickness / cloud.length);
        p.drawEllipse(QPointF(0, 0), cloud.length / 2, cloud.length / 2);
        p.restore();
    }

    // Night falls towards the lower left.
    QLinearGradient night(QPointF(190, 150), QPointF(0, 251));
    night.setColorAt(0.0, QColor(0, 0, 20, 0));
    night.setColorAt(1.0, QColor(0, 0, 20, 170));
    p.setBrush(night);
    p.drawPath(disc);

    // Haze just inside the limb.
    QRadialGradient haze(c, r);
    haze.setColorAt(0.9, QColor(150, 210, 255, 0));
    haze.setColorAt(1.0, QColor(170, 220, 255, 120));
    p.setBrush(haze);
    p.drawPath(disc);
    p.restore();

    // The rim is stroked after the clip is lifted, otherwise the outer half of the line would be
    // cut away.
    p.setPen(QPen(QColor(200, 235, 255, 200), 1.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(disc);

    // The Sun about to rise over the limb, low on the right.
    const QPointF sunrise(258, 244);
    QRadialGradient flare(sunrise, 46);
    flare.setColorAt(0.0, QColor(255, 250, 235, 230));
    flare.setColorAt(0.12, QColor(255, 236, 200, 150));
    flare.setColorAt(0.45, QColor(255, 210, 160, 40));
    flare.setColorAt(1.0, QColor(255, 200, 150, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(flare);
    p.drawEllipse(sunrise, 46, 46);
}

// Fills the given rectangle, rules it into 4 by 3 cells and lays a fading glint over the upper 40
// percent. The grid loops start at 1 because the outline already draws the outer edges.
void DrawSolarWing(QPainter& p, const QRectF& wing) {
    QLinearGradient cells(wing.topLeft(), wing.bottomRight());
    cells.setColorAt(0.0, QColor(58, 86, 170));
    cells.setColorAt(0.5, QColor(28, 44, 112));
    cells.setColorAt(1.0, QColor(16, 26, 74));
    p.setPen(QPen(QColor(190, 196, 210), 0.8));
    p.setBrush(cells);
    p.drawRect(wing);

    p.setPen(QPen(QColor(120, 150, 220, 170), 0.4));
    const int columns = 4;
    const int rows = 3;
    for (int i = 1; i < columns; ++i) {
        const double x = wing.left() + wing.width() * i / columns;
        p.drawLine(QPointF(x, wing.top()), QPointF(x, wing.bottom()));
    }
    for (int j = 1; j < rows; ++j) {
        const double y = wing.top() + wing.height() * j / rows;
        p.drawLine(QPointF(wing.left(), y), QPointF(wing.right(), y));
    }

    // A glint of sunlight across the cells.
    QLinearGradient glint(wing.topLeft(), wing.bottomLeft());
    glint.setColorAt(0.0, QColor(255, 255, 255, 70));
    glint.setColorAt(0.4, QColor(255, 255, 255, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(glint);
    p.drawRect(wing);
}

// The satellite in its own frame: the cube's front face spans -8..8.
void DrawSatellite(QPainter& p) {
    const double s = 8.0;
    // The offset from the front face to the back one, right and up, so the top and right faces
    // show. Parts are painted from back to front, which lets the cube cover whatever lies behind
    // it.
    const QPointF depth(6.0, -5.0);

    // Whip antennas rising from the top, behind the body.
    p.setPen(QPen(QColor(225, 225, 230), 0.7, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(-s + 3, -s) + depth * 0.5, QPointF(-s - 7, -s - 24));
    p.drawLine(QPointF(s - 3, -s) + depth * 0.5, QPointF(s + 12, -s - 22));
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(235, 235, 240));
    p.drawEllipse(QPointF(-s - 7, -s - 24), 0.9, 0.9);
    p.drawEllipse(QPointF(s + 12, -s - 22), 0.9, 0.9);

    // Struts and wings.
    p.setPen(QPen(QColor(170, 175, 185), 1.0));
    p.drawLine(QPointF(-s, 0), QPointF(-s - 6, 0));
    p.drawLine(QPointF(s + depth.x(), depth.y() * 0.5), QPointF(s + depth.x() + 6, 0));
    DrawSolarWing(p, QRectF(-s - 6 - 34, -9, 34, 18));
    // The right wing starts beyond the cube's depth, at x = 20, and the left one ends at -14. Both
    // are thus equally far from x = 3, the middle of the drawn body.
    DrawSolarWing(p, QRectF(s + depth.x() + 6, -9, 34, 18));

    // The cube: top, side and front faces.
    const QPointF a(-s, -s), b(s, -s), c(s, s), d(-s, s);
    QPolygonF top({a, b, b + depth, a + depth});
    QPolygonF side({b, c, c + depth, b + depth});
    QPolygonF front({a, b, c, d});

    p.setPen(QPen(QColor(60, 50, 30), 0.5));
    p.setBrush(QColor(230, 200, 120));
    p.drawPolygon(top);
    p.setBrush(QColor(150, 115, 50));
    p.drawPolygon(side);
    QLinearGradient foil(a, c);
    foil.setColorAt(0.0, QColor(248, 214, 120));
    foil.setColorAt(0.6, QColor(200, 152, 60));
    foil.setColorAt(1.0, QColor(150, 105, 40));
    p.setBrush(foil);
    p.drawPolygon(front);

    // Body-mounted cell and the rails at the edges of the cube.
    p.setBrush(QColor(30, 46, 110));
    p.setPen(QPen(QColor(140, 150, 175), 0.4));
    p.drawRect(QRectF(-s + 3, -s + 3, 2 * s - 6, 2 * s - 6));
    // The front outline is drawn again because the cell and the foil are now in place; the rails
    // have to lie on top of them.
    p.setPen(QPen(QColor(215, 218, 225), 0.9));
    p.setBrush(Qt::NoBrush);
    p.drawPolygon(front);
    p.drawLine(b, b + depth);
    p.drawLine(a, a + depth);
    p.drawLine(c, c + depth);
    p.drawLine(a + depth, b + depth);
    p.drawLine(b + depth, c + depth);

    // Status light.
    QRadialGradient lamp(QPointF(-s + 2, s - 2), 3);
    lamp.setColorAt(0.0, QColor(255, 80, 60, 255));
    lamp.setColorAt(1.0, QColor(255, 80, 60, 0));
    p.setPen(Qt::NoPen);
    p.setBrush(lamp);
    p.drawEllipse(QPointF(-s + 2, s - 2), 3, 3);
}

}  // namespace

// Returns a null image for a size without area. Otherwise the scene is painted in canvas units,
// and the painter's scale fits it to the size asked for.
QImage InfoPicture(QSize size) {
    if (size.isEmpty()) {
        return QImage();
    }
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds uninitialised pixels, so it is filled before anything is blended onto it.
    image.fill(Qt::black);

    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // Width and height scale separately, so another aspect ratio stretches the picture. The about
    // box asks for 300 x 251 pixels, which makes both factors 1.
    p.scale(size.width() / kWidth, size.height() / kHeight);

    DrawSky(p);
    // The far side of the orbit passes behind the Earth, the near side in front.
    DrawOrbit(p, -10.0, 190.0, QColor(210, 225, 255, 150));
    DrawEarth(p);
    DrawOrbit(p, 190.0, 350.0, QColor(210, 225, 255, 150));

    const QPointF at = OrbitPoint(kSatelliteAngleDegrees);
    // Moves the origin to the satellite's place before turning and enlarging, so both act about
    // the middle of its front face. The transform is not undone; anything drawn in canvas units
    // has to come before this.
    p.translate(at);
    p.rotate(-18.0);
    p.scale(1.45, 1.45);
    DrawSatellite(p);
    p.end();
    return image;
}

}  // namespace orventa
