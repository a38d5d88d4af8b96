#include "viewer/PlayerSource.h"

#include "core/namespace/FileName.h"
#include "core/system/FileContent.h"

PlayerSource::PlayerSource(const QString &path)
{
    if (!FileName::hasRawBytes(path)) {
        m_url = QUrl::fromLocalFile(path);
        return;
    }
    if (FileContent::openExact(m_file, path))
        m_url = QUrl::fromLocalFile(FileContent::nameOfOpen(m_file.handle()));
}
