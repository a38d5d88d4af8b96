/*
 * Makes the address from the path itself, or from an opened file's name when the path holds raw
 * bytes.
 */
#include "viewer/PlayerSource.h"

#include "core/namespace/FileName.h"
#include "core/system/FileContent.h"

PlayerSource::PlayerSource(const QString &path)
{
    if (!FileName::hasRawBytes(path)) {
        m_url = QUrl::fromLocalFile(path);
        return;
    }
    m_file = std::make_unique<FileContent::OpenFile>(path);
    if (m_file->isOpen())
        m_url = QUrl::fromLocalFile(m_file->name());
}

// Defined here because the unique_ptr needs OpenFile complete to delete it.
PlayerSource::~PlayerSource() = default;
