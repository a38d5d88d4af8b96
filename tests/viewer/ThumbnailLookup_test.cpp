#include "viewer/ThumbnailLookup.h"

#include "MediaFixtures.h"
#include "TempTree.h"
#include "TrashFixtures.h"
#include "core/namespace/FileName.h"
#include "core/system/EncryptedPlace.h"
#include "core/system/FileUri.h"
#include "core/thumbnails/ThumbnailCache.h"
#include "viewer/ThumbnailFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace ThumbnailCache;
using ThumbnailLookup::Origin;

namespace {

QByteArray photo(QColor colour, int width = 640, int height = 480)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return MediaFixtures::encoded(image, "JPEG");
}

QString thumbnailOf(const QString &path, Size size = Size::Normal)
{
    return folder(size) + "/" + fileName(FileUri::of(path));
}

QString failureOf(const QString &path)
{
    return failFolder() + "/" + fileName(FileUri::of(path));
}

mode_t modeOf(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
}

void setModified(const QString &path, const QDateTime &when)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// What a peer reads of a PNG: its header and its text chunks, straight from the bytes.
struct PngFacts
{
    int bitDepth = -1;
    int colourType = -1;
    int interlace = -1;
    QMap<QByteArray, QByteArray> text;
};

PngFacts pngFacts(const QString &path)
{
    QFile file(path);
    PngFacts facts;
    if (!file.open(QIODevice::ReadOnly))
        return facts;
    const QByteArray bytes = file.readAll();
    auto be32 = [&](qsizetype at) {
        return quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16
            | quint32(uchar(bytes[at + 2])) << 8 | quint32(uchar(bytes[at + 3]));
    };
    for (qsizetype at = 8; at + 12 <= bytes.size();) {
        const quint32 length = be32(at);
        const QByteArray type = bytes.mid(at + 4, 4);
        const QByteArray body = bytes.mid(at + 8, length);
        if (type == "IHDR") {
            facts.bitDepth = uchar(body[8]);
            facts.colourType = uchar(body[9]);
            facts.interlace = uchar(body[12]);
        } else if (type == "tEXt") {
            const qsizetype nul = body.indexOf('\0');
            facts.text.insert(body.left(nul), body.mid(nul + 1));
        }
        at += 12 + length;
    }
    return facts;
}

class Thumbnails : public ::testing::Test
{
protected:
    void SetUp() override { QDir(root()).removeRecursively(); }
    void TearDown() override { EncryptedPlace::setOverride({}); }

    static ThumbnailLookup::Found find(const QString &path, QSize box = QSize(32, 32))
    {
        return ThumbnailLookup::find(path, box);
    }

    TempTree m_tree;
};

} // namespace

// Made once, stored where every program looks and as the thumbnail specification asks; read
// back while the file stays as it was; made anew once it changes.
TEST_F(Thumbnails, MadeStoredFreshAndStale)
{
    const QString path = m_tree.file("相册/海边 1.jpg", photo(Qt::blue));
    const auto first = find(path);
    EXPECT_EQ(first.origin, Origin::Made);
    EXPECT_TRUE(first.stored);
    EXPECT_EQ(first.image.size(), QSize(32, 24));
    const QString stored = thumbnailOf(path);
    ASSERT_TRUE(QFileInfo::exists(stored));
    EXPECT_EQ(QImage(stored).size(), QSize(128, 96));
    EXPECT_EQ(modeOf(stored), 0600u);
    for (const QString &folderPath : { root(), folder(Size::Normal) })
        EXPECT_EQ(modeOf(folderPath), 0700u) << folderPath.toStdString();
    const PngFacts facts = pngFacts(stored);
    EXPECT_EQ(facts.bitDepth, 8);
    EXPECT_EQ(facts.colourType, 6) << "RGBA";
    EXPECT_EQ(facts.interlace, 0);
    EXPECT_EQ(facts.text.value("Thumb::URI"), FileUri::of(path));
    EXPECT_TRUE(FileUri::of(path).startsWith("file:///"));
    EXPECT_TRUE(FileUri::of(path).contains("%20")) << "a URI holds no space";
    EXPECT_EQ(facts.text.value("Thumb::MTime").toLongLong(), QFileInfo(path).lastModified().toSecsSinceEpoch());
    EXPECT_EQ(facts.text.value("Thumb::Size").toLongLong(), QFileInfo(path).size());
    EXPECT_EQ(facts.text.value("Thumb::Image::Width"), "640");

    const QDateTime madeAt = QFileInfo(stored).lastModified();
    EXPECT_EQ(find(path).origin, Origin::Cache);
    EXPECT_EQ(QFileInfo(stored).lastModified(), madeAt);

    // Changed, even to an older time: made anew, with the new time.
    QFile::remove(path);
    m_tree.file("相册/海边 1.jpg", photo(Qt::red));
    setModified(path, QDateTime::fromSecsSinceEpoch(1500000000));
    const auto again = find(path);
    EXPECT_EQ(again.origin, Origin::Made);
    EXPECT_GT(qRed(again.image.pixel(16, 12)), 200);
    EXPECT_EQ(pngFacts(stored).text.value("Thumb::MTime"), "1500000000");
}

// A picture whose name is not UTF-8 is made from its own bytes, not from the file beside it whose
// name Qt's own conversion would give it (U+FFFD for each byte that is not UTF-8).
TEST_F(Thumbnails, ANameThatIsNotUtf8IsMadeFromItsOwnFile)
{
    const QString path
        = TrashFixtures::writeFile(m_tree.root() + "/" + FileName::decode("\xd6\xd0\xff.jpg"), photo(Qt::red));
    TrashFixtures::writeFile(
        m_tree.root() + "/" + FileName::decode("\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd.jpg"), photo(Qt::green, 100, 100));
    const auto made = find(path);
    ASSERT_EQ(made.origin, Origin::Made);
    EXPECT_EQ(made.image.size(), QSize(32, 24));
    EXPECT_GT(qRed(made.image.pixel(16, 12)), 200);
}

// A file that cannot be made into a thumbnail is recorded under our own name and not
// tried again until it changes; a picture bomb is refused from its header, before its
// decoder holds the canvas.
TEST_F(Thumbnails, FailuresAreRecordedAndBombsRefused)
{
    struct Case
    {
        const char *name;
        QByteArray content;
        bool refusedByItsSize;
    } cases[] = {
        { "broken.jpg", QByteArray("\xFF\xD8\xFF\xE0 not really a photo", 23), false },
        { "canvas.png", MediaFixtures::pngClaiming(16000, 16000), true },
        { "canvas.gif", MediaFixtures::gifOnCanvas(16000, 16000), true },
        { "huge.tif", MediaFixtures::tiffClaiming(30000, 30000), true },
        { "empty.png", QByteArray(), false },
    };
    for (const Case &c : cases) {
        const QString path = m_tree.file(c.name, c.content);
        const auto found = find(path);
        EXPECT_EQ(found.origin, Origin::Failed) << c.name;
        EXPECT_EQ(found.why.startsWith(QStringLiteral("图片太大")), c.refusedByItsSize) << found.why.toStdString();
        EXPECT_TRUE(found.stored) << c.name;
        EXPECT_TRUE(found.image.isNull()) << c.name;
        const QString record = failureOf(path);
        EXPECT_TRUE(record.contains("/fail/tarnwick-"));
        ASSERT_TRUE(QFileInfo::exists(record)) << c.name;
        EXPECT_EQ(pngFacts(record).text.value("Thumb::URI"), FileUri::of(path));
        EXPECT_FALSE(QFileInfo::exists(thumbnailOf(path))) << c.name;
        EXPECT_EQ(find(path).origin, Origin::RecordedFailure) << c.name;
    }
    // Mended: tried again.
    const QString mended = m_tree.path("broken.jpg");
    QFile::remove(mended);
    m_tree.file("broken.jpg", photo(Qt::green));
    setModified(mended, QDateTime::currentDateTime().addSecs(5));
    EXPECT_EQ(find(mended).origin, Origin::Made);
}

// GNOME's thumbnail factory (the library its file manager makes and finds thumbnails
// with), driven from Python: "make" saves a thumbnail of the file into the cache, and both
// print what the factory's look-up finds valid for it.
QString gnomeFactory(const QString &command, const QString &path)
{
    static const char script[] = R"(
import gi, os, sys
gi.require_version('GnomeDesktop', '3.0')
gi.require_version('GdkPixbuf', '2.0')
from gi.repository import GnomeDesktop, GdkPixbuf, Gio
command, path = sys.argv[1], sys.argv[2]
uri = Gio.File.new_for_path(path).get_uri()
mtime = int(os.stat(path).st_mtime)
factory = GnomeDesktop.DesktopThumbnailFactory.new(GnomeDesktop.DesktopThumbnailSize.NORMAL)
if command == 'make':
    factory.save_thumbnail(GdkPixbuf.Pixbuf.new_from_file_at_scale(path, 128, 128, True), uri, mtime, None)
print(factory.lookup(uri, mtime) or '')
)";
    QProcess python;
    // The system's Python, which has the Debian packages of GObject's bindings.
    python.start("/usr/bin/python3", { "-c", script, command, path });
    EXPECT_TRUE(python.waitForFinished(60000));
    EXPECT_EQ(python.exitCode(), 0) << python.readAllStandardError().toStdString();
    return QString::fromUtf8(python.readAllStandardOutput()).trimmed();
}

// Thumbnails shared both ways with GNOME: one its factory made is used as it is (a large
// one shrunk), ours its factory finds and holds valid, and so does GIO.
TEST_F(Thumbnails, SharedWithOtherPrograms)
{
    const QString path = m_tree.file("与 GNOME 共享.jpg", photo(Qt::yellow));
    const QString theirs = gnomeFactory("make", path);
    ASSERT_EQ(theirs, thumbnailOf(path)) << "the same URI, the same name";
    const QDateTime written = QFileInfo(theirs).lastModified();
    const auto found = find(path);
    EXPECT_EQ(found.origin, Origin::Cache);
    EXPECT_EQ(found.image.size(), QSize(32, 24));
    EXPECT_EQ(QFileInfo(theirs).lastModified(), written) << "used as it is";
    // Only a large one: shrunk for the view.
    QDir().mkpath(folder(Size::Large));
    ASSERT_TRUE(QFile::rename(theirs, thumbnailOf(path, Size::Large)));
    EXPECT_EQ(find(path).origin, Origin::Cache);

    QDir(root()).removeRecursively();
    ASSERT_EQ(find(path).origin, Origin::Made);
    EXPECT_EQ(gnomeFactory("lookup", path), thumbnailOf(path));
    QProcess gio;
    gio.start("gio", { "info", "-a", "thumbnail::path,thumbnail::is-valid", path });
    ASSERT_TRUE(gio.waitForFinished(30000));
    const QString said = QString::fromUtf8(gio.readAllStandardOutput());
    EXPECT_TRUE(said.contains("thumbnail::path: " + thumbnailOf(path))) << said.toStdString();
    EXPECT_TRUE(said.contains("thumbnail::is-valid: TRUE")) << said.toStdString();
    // Changed: neither takes ours any more.
    setModified(path, QDateTime::currentDateTime().addSecs(60));
    EXPECT_EQ(gnomeFactory("lookup", path), QString());
}

// Where nothing may be stored: a file in an encrypted place gets its thumbnail shown and
// kept nowhere, nor its failure; a file of the cache is its own thumbnail.
TEST_F(Thumbnails, PrivatePlacesAndTheCacheItself)
{
    // An encrypted place is a file system of its own: here one in memory, apart from the cache.
    QTemporaryDir memory(QStringLiteral("/dev/shm/thumbnail-vault-XXXXXX"));
    ASSERT_TRUE(memory.isValid());
    const QString vault = memory.path();
    EncryptedPlace::setOverride([vault](const QString &path) { return path.startsWith(vault + "/"); });
    auto inVault = [&](const QString &name, const QByteArray &content) {
        QFile file(vault + "/" + name);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
        return file.fileName();
    };
    const QString secret = inVault("secret.jpg", photo(Qt::red));
    const auto found = find(secret);
    EXPECT_EQ(found.origin, Origin::Made);
    EXPECT_FALSE(found.stored);
    EXPECT_FALSE(found.image.isNull());
    EXPECT_FALSE(QFileInfo::exists(thumbnailOf(secret)));
    const QString broken = inVault("broken.jpg", "junk");
    EXPECT_EQ(find(broken).origin, Origin::Failed);
    EXPECT_FALSE(QFileInfo::exists(failureOf(broken)));
    // Outside the place, the same picture is stored.
    EXPECT_TRUE(find(m_tree.file("open.jpg", photo(Qt::red))).stored);

    const QString own = thumbnailOf(m_tree.path("open.jpg"));
    const QStringList before = QDir(folder(Size::Normal)).entryList(QDir::Files);
    const auto cached = find(own);
    EXPECT_EQ(cached.origin, Origin::AsItIs);
    EXPECT_EQ(cached.image.size(), QSize(32, 24));
    EXPECT_EQ(QDir(folder(Size::Normal)).entryList(QDir::Files), before);
}

// A film gives one of its frames (a tenth of the way in when the framework's seek holds;
// its stream breaks now and then under load, and then the first frame does), a PDF its
// first page on white; a file of no such kind gets nothing.
TEST_F(Thumbnails, FilmsDocumentsAndOtherFiles)
{
    QList<QColor> frames;
    for (int i = 0; i < 30; ++i)
        frames << (i < 2 ? QColor(0, 120, 0) : QColor(Qt::green));
    const QString film = m_tree.file("clip.avi", MediaFixtures::mjpegAvi(frames, 160, 120, 10));
    const auto frame = find(film, QSize(64, 64));
    ASSERT_EQ(frame.origin, Origin::Made);
    EXPECT_EQ(frame.image.size(), QSize(64, 48));
    const QRgb middle = frame.image.pixel(32, 24);
    EXPECT_GT(qGreen(middle), 90) << "a frame of the film";
    EXPECT_LT(qRed(middle), 60);
    EXPECT_LT(qBlue(middle), 60);
    EXPECT_TRUE(QFileInfo::exists(thumbnailOf(film)));

    const QString pdf = m_tree.file("report.pdf", MediaFixtures::onePagePdf(300, 400, "1 0 0"));
    const auto page = find(pdf, QSize(128, 128));
    ASSERT_EQ(page.origin, Origin::Made);
    EXPECT_EQ(page.image.size(), QSize(96, 128));
    EXPECT_EQ(page.image.pixel(48, 10), qRgb(255, 255, 255));
    EXPECT_GT(qRed(page.image.pixel(48, 120)), 200);
    EXPECT_LT(qGreen(page.image.pixel(48, 120)), 60);
    EXPECT_EQ(pngFacts(thumbnailOf(pdf)).text.value("Thumb::Document::Pages"), "1");

    EXPECT_EQ(find(m_tree.file("notes.txt", "text")).origin, Origin::None);
    EXPECT_EQ(find(m_tree.path("gone.jpg")).origin, Origin::None);
    // A picture that fits the size whole needs no thumbnail stored.
    const QString icon = m_tree.file("icon.png", MediaFixtures::encoded(QImage(48, 48, QImage::Format_ARGB32), "PNG"));
    const auto small = find(icon, QSize(128, 128));
    EXPECT_EQ(small.origin, Origin::Made);
    EXPECT_FALSE(small.stored);
}
