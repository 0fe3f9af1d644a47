// Fonts named by the program that may not be installed here.
#pragma once

#include <QFont>
#include <QString>

namespace qp {

// The font of the given family and point size. When that family is not
// installed, the closest installed sans font takes its place at the same
// point size: a font with the same widths where one is installed, else
// the system's sans font.
QFont InstalledFont(const QString& family, double pointSize);

}  // namespace qp
