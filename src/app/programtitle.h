// The program's name as its windows and message boxes show it.
#pragma once

#include <QString>

namespace qp {

inline const QString kProgramTitle = QStringLiteral("Quillet Photo");

}  // namespace qp
