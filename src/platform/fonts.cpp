#include "platform/fonts.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace qp {

namespace {

// Sans fonts drawn to the widths of the common Windows sans faces, nearest
// first.
const char* const kSimilarSans[] = {"Microsoft Sans Serif", "Liberation Sans", "Arimo", "Arial",
                                    "Nimbus Sans", "Nimbus Sans L", "Helvetica", "FreeSans"};

// A family installed from several foundries is listed as "Family [foundry]".
bool Installed(const QString& family) {
    for (const QString& listed : QFontDatabase::families())
        if (listed.section(QStringLiteral(" ["), 0, 0).compare(family, Qt::CaseInsensitive) == 0) return true;
    return false;
}

}  // namespace

QFont InstalledFont(const QString& family, double pointSize) {
    QFont font(family);
    font.setPointSizeF(pointSize);
    if (Installed(family)) return font;
    for (const char* name : kSimilarSans) {
        const QString candidate = QString::fromLatin1(name);
        if (Installed(candidate)) {
            font.setFamily(candidate);
            return font;
        }
    }
    font.setStyleHint(QFont::SansSerif);
    font.setFamily(QFontInfo(font).family());
    return font;
}

}  // namespace qp
