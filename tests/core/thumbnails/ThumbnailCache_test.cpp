/*
 * Checks the rules for reusing and storing thumbnails: where the shared cache lies, when a stored
 * thumbnail still fits its file, and whether a new one may be kept on disk. The folders follow
 * XDG_CACHE_HOME, so tests that depend on it set it first and put it back at the end. Freshness
 * compares the stamp read from a thumbnail with the original's URI, time and size.
 */
#include "core/thumbnails/ThumbnailCache.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace ThumbnailCache;

// The thumbnail specification's own example: the MD5 of file:///home/jens/photos/me.png.
TEST(ThumbnailCache, NamesAndFoldersOfTheThumbnailStandard)
{
    EXPECT_EQ(fileName("file:///home/jens/photos/me.png"), "c6ee772d9e49320e97ec29a7eb5b1697.png");
    // The environment belongs to the whole process, so a value left behind would reach later
    // tests.
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    qputenv("XDG_CACHE_HOME", "/var/cache-of-me");
    EXPECT_EQ(folder(Size::Normal), "/var/cache-of-me/thumbnails/normal");
    EXPECT_EQ(folder(Size::Large), "/var/cache-of-me/thumbnails/large");
    EXPECT_TRUE(failFolder().startsWith("/var/cache-of-me/thumbnails/fail/tarnwick-"));
    EXPECT_EQ(edge(Size::Normal), 128);
    EXPECT_EQ(edge(Size::Large), 256);
    // Unset or relative: the home's .cache.
    qputenv("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(root(), QDir::homePath() + "/.cache/thumbnails");
    qputenv("XDG_CACHE_HOME", saved);
}

TEST(ThumbnailCache, FreshOnlyWhileUriTimeAndSizeAreTheFiles)
{
    // The time must be equal, not merely no older: a stamp of 1700000001 is refused for this file.
    // A size of -1 means none was given and is accepted; a missing time is not.
    const Original file { "file:///p/a.jpg", 1700000000, 5000 };
    struct Case
    {
        const char *what;
        Stamp stamp;
        bool fresh;
    } cases[] = {
        { "all three agree", { "file:///p/a.jpg", 1700000000, 5000 }, true },
        { "no size given", { "file:///p/a.jpg", 1700000000, -1 }, true },
        { "another size", { "file:///p/a.jpg", 1700000000, 5001 }, false },
        { "newer file", { "file:///p/a.jpg", 1699999999, 5000 }, false },
        { "older file moved over it", { "file:///p/a.jpg", 1700000001, 5000 }, false },
        { "no time", { "file:///p/a.jpg", -1, 5000 }, false },
        { "another file", { "file:///p/b.jpg", 1700000000, 5000 }, false },
        { "no URI", { "", 1700000000, 5000 }, false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(isFresh(c.stamp, file), c.fresh) << c.what;

    // The fraction of the time is cut off, so 1700000000.25 matches a file time in whole seconds.
    // Text that is no number, or a negative size, becomes -1.
    const Stamp read = stampFrom("file:///p/a.jpg", "1700000000.25", "5000");
    EXPECT_EQ(read.mtime, 1700000000);
    EXPECT_EQ(read.size, 5000);
    EXPECT_EQ(stampFrom("u", "soon", "").mtime, -1);
    EXPECT_EQ(stampFrom("u", "1", "-5").size, -1);
}

TEST(ThumbnailCache, WhatIsKeptWhere)
{
    const QByteArray saved = qgetenv("XDG_CACHE_HOME");
    // Makes /home/me/.cache/thumbnails the cache. The "thumbnails-old" row shows that sharing the
    // first letters of that path is not being inside it.
    qputenv("XDG_CACHE_HOME", "/home/me/.cache");
    const Original known { "file:///home/me/a.jpg", 1700000000, 10 };
    struct Case
    {
        // Place holds two flags: the file's place is encrypted, and the cache lies inside that
        // same place. Only the first without the second keeps a thumbnail off the disk.
        const char *what;
        QString path;
        Original file;
        Place place;
        Keeping keeping;
    } cases[] = {
        { "a file at home", "/home/me/a.jpg", known, {}, Keeping::Shared },
        { "a thumbnail of the cache", "/home/me/.cache/thumbnails/normal/x.png", known, {}, Keeping::AsItIs },
        { "beside the cache", "/home/me/.cache/thumbnails-old/x.png", known, {}, Keeping::Shared },
        { "no modification time", "/home/me/a.jpg", { known.uri, -1, 10 }, {}, Keeping::InMemory },
        { "an encrypted place", "/home/me/Vault/a.jpg", known, { true, false }, Keeping::InMemory },
        { "encrypted with the cache inside", "/home/me/a.jpg", known, { true, true }, Keeping::Shared },
    };
    for (const Case &c : cases)
        EXPECT_EQ(keepingFor(c.path, c.file, c.place), c.keeping) << c.what;
    qputenv("XDG_CACHE_HOME", saved);
}
