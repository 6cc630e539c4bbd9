/*
 * Paints the about box's background and the program icon with QPainter alone. The background is a
 * gradient map band with contour lines, a graticule, four coloured tiles and the title texts, all
 * above a white band. Each icon size shows the same tiles on a dark square.
 */
#include "artwork.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>

namespace raster {
namespace {

constexpr int kWidth = 540;
constexpr int kHeight = 390;
constexpr int kBandTop = 215; // white band behind the version and notice texts

void drawContours(QPainter& painter, const QRectF& area) {
    painter.setPen(QPen(QColor(255, 255, 255, 70), 1.2));
    for (int level = 0; level < 9; ++level) {
        QPainterPath path;
        for (int x = 0; x <= static_cast<int>(area.width()); x += 4) {
            // Each of the 9 lines sits 21 pixels below the previous one, starting 18 below the
            // top, and wobbles by the sum of two sines of different period, sampled every 4
            // pixels. Level 8 centres at 186, inside the 215-pixel band.
            const double y = area.top() + 18 + level * 21 + 10 * std::sin(x / 57.0 + level * 0.7) +
                             6 * std::sin(x / 23.0 - level * 1.3);
            if (x == 0) {
                path.moveTo(area.left() + x, y);
            } else {
                path.lineTo(area.left() + x, y);
            }
        }
        painter.drawPath(path);
    }
}

void drawTiles(QPainter& painter, const QPointF& origin, double size) {
    const QColor colours[] = {QColor(236, 196, 92), QColor(120, 186, 140), QColor(88, 150, 196),
                              QColor(226, 132, 96)};
    for (int row = 0; row < 2; ++row) {
        for (int column = 0; column < 2; ++column) {
            // A 2×2 block with 3-pixel gaps; colour index row*2+column uses each of the four
            // colours once.
            const QRectF tile(origin.x() + column * (size + 3), origin.y() + row * (size + 3), size,
                              size);
            painter.fillRect(tile, colours[row * 2 + column]);
        }
    }
}

} // namespace

QImage aboutBackground() {
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);

    QLinearGradient sky(0, 0, kWidth, kBandTop);
    sky.setColorAt(0, QColor(22, 64, 96));
    sky.setColorAt(1, QColor(40, 120, 128));
    painter.fillRect(QRect(0, 0, kWidth, kBandTop), sky);
    drawContours(painter, QRectF(0, 0, kWidth, kBandTop));

    // A graticule over the map.
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    // Vertical lines fall at 45, 135, 225, 315, 405 and 495, horizontal ones at 35, 95 and 155,
    // all within the map band.
    for (int x = 45; x < kWidth; x += 90) {
        painter.drawLine(x, 0, x, kBandTop);
    }
    for (int y = 35; y < kBandTop; y += 60) {
        painter.drawLine(0, y, kWidth, y);
    }

    drawTiles(painter, QPointF(50, 62), 34);
    QFont title(QStringLiteral("Sans Serif"), 34, QFont::Bold);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QPointF(138, 112), QStringLiteral("Plattwerk"));
    QFont subtitle(QStringLiteral("Sans Serif"), 12);
    painter.setFont(subtitle);
    painter.drawText(QPointF(140, 140), QStringLiteral("Raster image catalogue utility"));

    // The white band runs from 215 down to 390, under the about box's version place (230 to 260)
    // and notice place (270 to 380). A 4-pixel accent line tops it.
    painter.fillRect(QRect(0, kBandTop, kWidth, kHeight - kBandTop), Qt::white);
    painter.fillRect(QRect(0, kBandTop, kWidth, 4), QColor(236, 196, 92));
    return image;
}

QIcon programIcon() {
    QIcon icon;
    for (int size : {16, 32, 48}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.fillRect(pixmap.rect(), QColor(22, 64, 96));
        // Offset and tile size scale with the icon. At 16 pixels the tiles start at 1.92 and are
        // 5.44 wide, so with the 3-pixel gap they end near 15.8 and still fit.
        drawTiles(painter, QPointF(size * 0.12, size * 0.12), size * 0.34);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace raster
