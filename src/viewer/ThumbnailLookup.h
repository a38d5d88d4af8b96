#pragma once

#include "viewer/PictureDecoder.h"

#include <QImage>
#include <QSize>
#include <QString>

// One file's thumbnail by the rules of the shared cache: a fresh one from the cache (ours
// or another program's, normal or large), nothing for a file recorded as failed, else one
// made from the file and stored, or its failure recorded, where the file's place allows.
namespace ThumbnailLookup {

enum class Origin {
    Cache, // a fresh thumbnail of the cache
    Made, // made now from the file
    Failed, // none could be made now
    RecordedFailure, // a fresh record of ours says none can be made
    AsItIs, // a file of the cache itself, shown as it is
    None, // no kind of file a thumbnail is made of, or gone
    Stopped, // given up: nothing to show or record
};

struct Found
{
    QImage image; // fitted into the box; null unless Cache, Made or AsItIs
    Origin origin = Origin::None;
    bool stored = false; // a thumbnail or a failure was written to the cache
    QString why; // of a failure made now: what the maker said
};

// Blocks for as long as the making takes (a film, a large picture): call it on a worker.
Found find(const QString &path, QSize box, const PictureDecoder::StopCheck &stop = {});

} // namespace ThumbnailLookup
