#pragma once
// The viewer's pictures (toolbar buttons, the program's icon), drawn from the
// project's own SVG files in the program's resources. They are rendered here
// rather than through an icon plugin, so a system without Qt's SVG icon
// plugin still shows them.

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace viewer::icons {

// ":/icons/<name>.svg" drawn at `size`; a null pixmap when there is no such picture.
QPixmap pixmap(const QString& name, QSize size);
// The picture at the toolbar's size (16 x 15) and twice that.
QIcon icon(const QString& name);

}  // namespace viewer::icons
