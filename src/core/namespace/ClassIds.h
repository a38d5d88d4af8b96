#pragma once

#include <QString>

// Parsing names of the virtual folders: "::" and the well-known class identifier.
namespace ClassIds {

inline const QString Desktop = QStringLiteral("::{00021400-0000-0000-C000-000000000046}");
inline const QString Computer = QStringLiteral("::{20D04FE0-3AEA-1069-A2D8-08002B30309D}");
inline const QString RecycleBin = QStringLiteral("::{645FF040-5081-101B-9F08-00AA002F954E}");
inline const QString Network = QStringLiteral("::{208D2C60-3AEA-1069-A2D7-08002B30309D}");
// Known, but with no counterpart here: parsing them fails.
inline const QString ControlPanel = QStringLiteral("::{21EC2020-3AEA-1069-A2DD-08002B30309D}");
inline const QString Printers = QStringLiteral("::{2227A280-3AEA-1069-A2DE-08002B30309D}");

inline bool isVirtual(const QString &path)
{
    return path.startsWith(QLatin1String("::{"));
}

} // namespace ClassIds
