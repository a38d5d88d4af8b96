#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// What the media framework that plays sound and video lacks for a file: its
// container and codecs (the ids of MediaCodecs) are looked up among the parts
// the framework has installed.
namespace MediaSupport {

struct MissingPart
{
    QString container; // a container id, or empty for a codec
    QString codec; // a codec id, or empty for a container
    QString package; // the package that brings the part
    bool operator==(const MissingPart &) const = default;
};

// Empty when nothing is known to be missing, also when the framework cannot be asked.
QList<MissingPart> missingFor(const QString &container, const QStringList &codecs);

// Tests name the parts the framework has; none: the framework is asked.
void setInstalledOverride(const std::optional<QStringList> &elements);

} // namespace MediaSupport
