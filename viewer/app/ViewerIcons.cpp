/*
 * Renders the project's SVG resources into pixmaps at a requested size, and builds icons from two
 * such renderings, so no SVG icon plugin is needed.
 */
#include "viewer/app/ViewerIcons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace viewer::icons {

QPixmap pixmap(const QString& name, QSize size)
{
    QSvgRenderer renderer(QStringLiteral(":/icons/%1.svg").arg(name));
    if (!renderer.isValid())
        return {};
    QPixmap picture(size);
    // A new QPixmap's contents are undefined, so it is cleared first; otherwise areas the SVG
    // leaves uncovered would show leftover pixels.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    renderer.render(&painter);
    return picture;
}

QIcon icon(const QString& name)
{
    QIcon result;
    result.addPixmap(pixmap(name, QSize(16, 15)));
    result.addPixmap(pixmap(name, QSize(32, 30)));
    return result;
}

}  // namespace viewer::icons
