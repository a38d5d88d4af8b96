#include "core/index/IndexFormat.h"
#include "core/index/IndexSearch.h"
#include "core/index/IndexWriter.h"

#include "core/namespace/FileName.h"
#include "core/search/ByteSearch.h"
#include "core/search/ResultList.h"

#include "PlainIndexHits.h"
#include "TempTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The views are slices of a longer text without a NUL of their own, so the length has to be
// passed.
QString Utf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), qsizetype(text.size()));
}

// Names of a folder in the order the file system lists them.
std::vector<std::string> listed(const QString &folder)
{
    // Unsorted, with "." and ".." included. A folder that cannot be opened gives an empty list,
    // because the loop condition then yields null at once.
    std::vector<std::string> names;
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    while (dirent *entry = dir ? ::readdir(dir) : nullptr)
        names.emplace_back(entry->d_name);
    if (dir)
        ::closedir(dir);
    return names;
}

// The status of the walk is dropped here; a failed walk shows as a difference in the text.
std::string indexOf(const QString &folder, int threads = 0)
{
    QByteArray out;
    FolderIndexOptions options;
    options.threads = threads;
    WriteFolderIndex(folder, out, options);
    return out.toStdString();
}

void makeRaw(const QString &folder, const char *rawName, bool asFolder)
{
    // Joined as bytes and handed to the system calls directly, since a QString cannot carry a byte
    // such as 0xff that is not valid UTF-8.
    QByteArray path = QFile::encodeName(folder) + '/' + rawName;
    if (asFolder)
        ::mkdir(path.constData(), 0700);
    else
        ::close(::creat(path.constData(), 0600));
}

} // namespace

TEST(FolderIndex, WritesTheLinesOfAFixtureTree)
{
    TempTree tree;
    tree.file("a.txt");
    tree.file("b.txt");
    tree.file(".gitignore");
    tree.file(".hidden/h.txt");
    tree.folder("x");
    tree.file("sub/App/app.exe");
    tree.file("sub/App/readme.txt");
    tree.file(QStringLiteral("名字.txt"));
    tree.symlink("to-folder", tree.path("sub"));
    tree.symlink("to-file", tree.path("a.txt"));
    tree.symlink("dangling", tree.path("nowhere"));
    makeRaw(tree.root(), "line\nend\rname", false);
    makeRaw(tree.root(), "line\nfolder", true);
    makeRaw(tree.root(), "line\nfolder/inner.txt", false);
    makeRaw(tree.root(), "bad\xff.bin", false);

    // What each listed name of the root is written as; names not here are left out,
    // so are names that hold a line end, and a folder so named with what it holds.
    const std::map<std::string, std::string> written
        = { { "a.txt", "a.txt" }, { "b.txt", "b.txt" }, { "名字.txt", "名字.txt" }, { "to-file", "to-file" },
              { "dangling", "dangling" }, { "bad\xff.bin", "bad\xff.bin" } };
    const std::string root = QFile::encodeName(tree.root()).toStdString();
    std::string expected = root + "//";
    for (const std::string &name : listed(tree.root())) {
        auto it = written.find(name);
        if (it != written.end())
            expected += it->second + "/";
    }
    expected += "\n";
    // Sub-folders follow in listing order, each with its sub-tree before the next.
    for (const std::string &name : listed(tree.root())) {
        if (name == "x")
            expected += root + "/x//\n";
        if (name == "sub") {
            expected += root + "/sub//\n" + root + "/sub/App//";
            for (const std::string &file : listed(tree.path("sub/App")))
                if (file[0] != '.')
                    expected += file + "/";
            expected += "\n";
        }
    }
    EXPECT_EQ(indexOf(tree.root()), expected);
}

TEST(FolderIndex, ParallelWalkKeepsTheSingleThreadOrder)
{
    TempTree tree;
    // A fixed seed gives the same tree at each run, so a failure can be repeated.
    std::mt19937 random(7);
    // The empty string stands for the root, so the root can be drawn as a parent too.
    QStringList folders { QString() };
    for (int i = 0; i < 400; ++i) {
        // Drawn from the folders made so far, which mixes deep and wide branches and gives the
        // threads uneven shares of work.
        const QString parent = folders[int(random() % folders.size())];
        const QString name = (parent.isEmpty() ? QString() : parent + "/") + QStringLiteral("目录%1").arg(i);
        tree.folder(name);
        folders << name;
        // The limit is drawn anew at each check, so a folder gets between 0 and 3 files.
        for (int f = 0; f < int(random() % 4); ++f)
            tree.file(name + QStringLiteral("/文件%1.txt").arg(f));
    }
    const std::string single = indexOf(tree.root(), 1);
    // One line per folder: the 400 made above and the root.
    EXPECT_EQ(std::count(single.begin(), single.end(), '\n'), 401);
    for (int threads : { 2, 8 })
        EXPECT_EQ(indexOf(tree.root(), threads), single) << threads << " threads";
}

// The index written to its file as the walk goes is the index held whole, and it replaces the
// old file only once complete: a walk that did not end leaves the old one and no temporary.
TEST(FolderIndex, WrittenAsTheWalkGoesOrNotAtAll)
{
    TempTree tree;
    for (int i = 0; i < 300; ++i)
        tree.file(QString("t/d%1/e%2/f%3.txt").arg(i % 9).arg(i % 4).arg(i));
    const QString folder = tree.folder("index");
    const QString path = folder + "/x.fileslist";
    QByteArray whole;
    WriteFolderIndex(tree.path("t"), whole);
    {
        IndexFileWriter file(path);
        WriteFolderIndex(tree.path("t"), [&](const char *data, qsizetype size) { file.write(data, size); });
        ASSERT_TRUE(file.commit());
    }
    EXPECT_EQ(ReadWholeFile(path), whole);
    EXPECT_EQ(QFileInfo(path).permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    {
        IndexFileWriter file(path);
        file.write("partial\n", 8);
    }
    EXPECT_EQ(ReadWholeFile(path), whole);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { "x.fileslist" });
    IndexFileWriter nowhere(tree.path("missing/x.fileslist"));
    nowhere.write("x", 1);
    QString reason;
    EXPECT_FALSE(nowhere.commit(nullptr, &reason));
    EXPECT_FALSE(reason.isEmpty());
}

TEST(FolderIndex, StatusOfMissingAndStoppedWalks)
{
    TempTree tree;
    tree.file("f");
    QByteArray out;
    EXPECT_EQ(WriteFolderIndex(tree.path("nothing"), out).status, FolderIndexResult::Status::Missing);
    // A file as the start is reported like a path that does not exist, and the output stays
    // untouched in both cases.
    EXPECT_EQ(WriteFolderIndex(tree.path("f"), out).status, FolderIndexResult::Status::Missing);
    EXPECT_TRUE(out.isEmpty());

    std::atomic_bool stop { true };
    FolderIndexOptions options;
    options.stop = &stop;
    tree.folder("d/e");
    // With the flag set beforehand nothing may be written, not even the line of the root.
    EXPECT_EQ(WriteFolderIndex(tree.root(), out, options).status, FolderIndexResult::Status::Stopped);
    EXPECT_TRUE(out.isEmpty());

    FolderIndexResult done = WriteFolderIndex(tree.root() + "/", out);
    EXPECT_EQ(done.status, FolderIndexResult::Status::Complete);
    // The root counts as a folder, next to d and d/e.
    EXPECT_EQ(done.folders, 3);
    EXPECT_EQ(done.files, 1);
    // The final slash of the start path must not be kept: with the "//" added there would be three
    // slashes before "f".
    EXPECT_TRUE(out.startsWith(QFile::encodeName(tree.root()) + "//f/\n")) << out.constData();
}

TEST(FolderIndex, NamesWithALineEndAreLeftOut)
{
    struct Case
    {
        std::string raw;
        bool held;
    } cases[] = {
        { "plain.txt", true },
        { "中文 名字.doc", true },
        { "emoji\xF0\x9F\x98\x80", true },
        { "question?mark", true },
        { "\xff\xfe", true }, // bytes that are no text are kept, so a result names that very file
        { "over\xC0\xAFlong", true }, // overlong "/": no "/" byte in it
        { "cr\rx", false },
        { "lf\nx", false },
        { "\n", false },
    };
    for (const Case &c : cases)
        EXPECT_EQ(IndexHoldsName(c.raw), c.held) << c.raw;

    // A volume whose own path holds one has no line at all.
    TempTree tree;
    makeRaw(tree.root(), "mount\npoint", true);
    makeRaw(tree.root(), "mount\npoint/a.txt", false);
    QByteArray out;
    EXPECT_EQ(WriteFolderIndex(tree.root() + "/mount\npoint", out).folders, 0);
    EXPECT_TRUE(out.isEmpty()) << out.constData();
}

TEST(FolderIndex, FileNamesAndTheirRemoval)
{
    EXPECT_EQ(IndexFileName("/"), "%2F.fileslist");
    EXPECT_EQ(IndexFileName("/media/me/USB"), "%2Fmedia%2Fme%2FUSB.fileslist");
    EXPECT_EQ(IndexFileName("/mnt/50%"), "%2Fmnt%2F50%25.fileslist");
    // Escaping "%" itself keeps the two apart: the first becomes "%2Fa%252Fb", the second
    // "%2Fa%2Fb". Without it both volumes would share one index file.
    EXPECT_NE(IndexFileName("/a%2Fb"), IndexFileName("/a/b"));

    TempTree tree;
    const QString path = IndexFilePath(tree.root(), "/");
    ASSERT_TRUE(SaveIndexFile(path, "old\n"));
    ASSERT_TRUE(SaveIndexFile(path, "//a/\n"));
    // The second save replaces the first text completely.
    EXPECT_EQ(ReadWholeFile(path), "//a/\n");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // Readable and writable for the owner alone, as the index lists the names of private files.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // No temporary file is left over after the two saves.
    EXPECT_EQ(QDir(tree.root()).entryList(QDir::Files | QDir::Hidden), QStringList { "%2F.fileslist" });

    QString error;
    EXPECT_FALSE(SaveIndexFile(tree.path("no/such/folder.fileslist"), "x", &error));
    EXPECT_TRUE(error.contains("no/such/folder.fileslist")) << error.toStdString();

    tree.file("%2Fmedia%2FUSB.fileslist");
    tree.file("%2Fhome.fileslist.tmpAbc123");
    tree.file(".X.fileslist");
    tree.file("notes.txt");
    tree.folder("dir.fileslist");
    // Removes the index saved above, the one for /media/USB and the left-over temporary. What
    // remains is a dot name, a folder that merely carries the ending, and an unrelated file.
    EXPECT_EQ(DeleteIndexFiles(tree.root()), 3);
    QStringList left = QDir(tree.root()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // Sorted here so that the comparison does not rest on the order entryList chooses.
    left.sort();
    EXPECT_EQ(left, (QStringList { ".X.fileslist", "dir.fileslist", "notes.txt" }));
}

// Names too long for a file system are cut and given a digest of the whole mount
// point: they fit with their temporary, never meet another volume's, and writer
// and reader find the file by the one rule.
TEST(FolderIndex, LongMountPointsGetShortenedNamesOfTheirOwn)
{
    const QString longLatin = "/media/" + QString(196, 'a'); // 203 characters: a 273-byte name unshortened
    const QString chinese = "/mnt/" + QString(90, QChar(0x5377)); // 卷 ×90: 270 bytes
    const QString percents = "/mnt/" + QString(80, '%'); // every "%" grows to "%25"
    const QString slashes = QString("/x").repeated(70);
    const QStringList mountPoints = { longLatin, longLatin + "b", longLatin + "c", longLatin.left(202) + "%", chinese,
        chinese + "a", chinese.left(94) + QChar(0x5378), percents, percents + "%", slashes, slashes + "/x", "/",
        "/mnt/" + QString(226, 'q'), "/mnt/" + QString(227, 'q') };
    QSet<QString> names;
    TempTree tree;
    for (const QString &mountPoint : mountPoints) {
        const QString name = IndexFileName(mountPoint);
        const QByteArray bytes = QFile::encodeName(name);
        EXPECT_LE(bytes.size(), kLongestIndexFileName) << name.toStdString();
        EXPECT_TRUE(name.endsWith(".fileslist")) << name.toStdString();
        EXPECT_FALSE(names.contains(name)) << "shared: " << name.toStdString();
        names.insert(name);
        EXPECT_EQ(IndexFileName(mountPoint), name);
        // Short names stay as they were; long ones keep as much of their front as fits.
        QString plain = mountPoint;
        plain.replace("%", "%25").replace("/", "%2F");
        if (QFile::encodeName(plain).size() + 10 <= kLongestIndexFileName) {
            EXPECT_EQ(name, plain + ".fileslist");
        } else {
            EXPECT_TRUE(name.contains("%%")) << name.toStdString();
            EXPECT_TRUE(plain.startsWith(name.left(name.indexOf("%%")))) << name.toStdString();
            EXPECT_GE(bytes.size(), kLongestIndexFileName - 3) << name.toStdString();
        }
        // Written and found again under that name, its temporary included.
        const QByteArray line = (mountPoint == "/" ? QByteArray() : QFile::encodeName(mountPoint)) + "//x.txt/\n";
        ASSERT_TRUE(SaveIndexFile(IndexFilePath(tree.root(), mountPoint), line)) << name.toStdString();
        qsizetype found = SearchIndexes(NameQuery { "x.txt", true, { mountPoint }, tree.root() },
            [](std::string_view, std::string_view) { return true; });
        EXPECT_EQ(found, 1) << name.toStdString();
        EXPECT_TRUE(IsRemovableIndexFileName(name));
    }
    EXPECT_EQ(DeleteIndexFiles(tree.root()), mountPoints.size());
}

TEST(FolderIndex, ReadWholeFileGivesNothingForWhatIsNoFile)
{
    TempTree tree;
    EXPECT_TRUE(ReadWholeFile(tree.path("missing")).isEmpty());
    // A missing file, a folder and an empty file give the same empty result, so a caller cannot
    // tell them apart by it.
    EXPECT_TRUE(ReadWholeFile(tree.folder("dir")).isEmpty());
    EXPECT_TRUE(ReadWholeFile(tree.file("empty")).isEmpty());
    EXPECT_EQ(ReadWholeFile(tree.file("full", "x//y/\n")), "x//y/\n");
}

TEST(FindSubstring, FirstOccurrenceAtOrAfterStart)
{
    struct Case
    {
        std::string text, pattern;
        // Offsets count bytes: in 中文中文字 each character takes three, so 文字 begins at 9. An empty
        // pattern and a negative start give -1, where std::string::find would report a match for
        // the empty pattern.
        qsizetype start, found;
    } cases[] = {
        { "baaab", "bab", 0, -1 },
        { "abababa", "aba", 1, 2 },
        { "abababa", "aba", 0, 0 },
        { "abababa", "", 0, -1 },
        { "abc", "c", 3, -1 },
        { "abc", "abcd", 0, -1 },
        { "abc", "a", -1, -1 },
        { "abc", "abc", 0, 0 },
        { "中文中文字", "文字", 0, 9 },
        { "a/b//c/", "//", 0, 3 },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FindSubstring(c.text, c.pattern, c.start), c.found) << c.text << " / " << c.pattern;
        const QString text = QString::fromStdString(c.text);
        const QString pattern = QString::fromStdString(c.pattern);
        // 0xe4 is the first byte of 中. That text is left out of the UTF-16 check because its
        // offsets would differ: 文字 begins at unit 3 there, not at 9.
        if (c.text.find('\xe4') == std::string::npos) {
            EXPECT_EQ(
                FindSubstring(std::u16string_view(reinterpret_cast<const char16_t *>(text.utf16()), text.size()),
                    std::u16string_view(reinterpret_cast<const char16_t *>(pattern.utf16()), pattern.size()), c.start),
                c.found)
                << c.text << " / " << c.pattern;
        }
    }
}

TEST(FindSubstring, AgreesWithPlainSearchOnRandomAndHostileTexts)
{
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        // One to three different letters make matches and near-matches frequent; with a wide
        // alphabet nearly all searches would find nothing.
        const int alphabet = 1 + int(random() % 3);
        std::string text(random() % 200, 'a');
        for (char &c : text)
            c = char('a' + random() % alphabet);
        // Never empty, because std::string::find treats an empty pattern differently.
        std::string pattern(1 + random() % 6, 'a');
        for (char &c : pattern)
            c = char('a' + random() % alphabet);
        // Reaches one position beyond the end of the text.
        const qsizetype start = qsizetype(random() % (text.size() + 2));
        const auto plain = start <= qsizetype(text.size()) ? text.find(pattern, size_t(start)) : std::string::npos;
        ASSERT_EQ(FindSubstring(text, pattern, start), plain == std::string::npos ? -1 : qsizetype(plain))
            << text << " / " << pattern << " from " << start;
    }
    // Long runs of near-matches drive the scan over to its linear fallback.
    std::string hostile(200000, 'a');
    hostile += "b";
    // The one match ends at the final "b" and so begins at 199700. Each earlier start agrees for
    // 300 letters before it fails, which would cost a plain scan about 60 million comparisons.
    EXPECT_EQ(FindSubstring(hostile, std::string(300, 'a') + "b", 0), 200000 - 300);
    EXPECT_EQ(FindSubstring(hostile, std::string(300, 'a') + "c", 0), -1);
}

// Without case, a letter matches both its cases and nothing else: "@" and "`", "["
// and "{" differ from letters in the same bit.
TEST(FindSubstring, IgnoringAsciiCaseAgreesWithAFoldedPlainSearch)
{
    // Holds pairs that differ in the same bit as a letter's two cases, also outside ASCII: 0xc1
    // and 0xe1 must stay different bytes.
    const char units[] = { 'a', 'A', 'b', 'B', '@', '`', '[', '{', '\xc1', '\xe1', '/' };
    auto fold = [](std::string s) {
        FoldAsciiCase(s.data(), qsizetype(s.size()));
        return s;
    };
    std::mt19937 random(17);
    for (int round = 0; round < 5000; ++round) {
        std::string text(random() % 300, 'a');
        // Every third round draws from the first four units alone, the letters a and b in both
        // cases, which gives many more matches.
        for (char &c : text)
            c = units[random() % (round % 3 ? sizeof units : 4)];
        std::string pattern(1 + random() % 5, 'a');
        for (char &c : pattern)
            c = units[random() % (round % 3 ? sizeof units : 4)];
        const qsizetype start = qsizetype(random() % (text.size() + 1));
        const auto plain = fold(text).find(fold(pattern), size_t(start));
        // The finder gets the text unfolded and must report the offset that the search in the
        // folded copies gives. Folding changes no lengths, so the offsets can be compared.
        ASSERT_EQ(ByteFinder(pattern, true).find(text, start), plain == std::string::npos ? -1 : qsizetype(plain))
            << text << " / " << pattern << " from " << start;
    }
    // Near-matches differing only in case still end in the linear fallback, folded.
    std::string hostile;
    for (int i = 0; i < 100000; ++i)
        hostile += i % 2 ? 'a' : 'A';
    // The "b" is added behind 100000 letters, so the match begins at 99700. Text and pattern
    // differ in case at every other letter and at the end.
    EXPECT_EQ(ByteFinder(std::string(300, 'a') + "B", true).find(hostile + "b", 0), 100000 - 300);
    EXPECT_EQ(ByteFinder(std::string(300, 'A') + "c", true).find(hostile, 0), -1);
}

namespace {

using Found = std::vector<std::pair<QString, QString>>; // location, filename

// One index per volume, as Tarnwick writes them.
class NameSearch : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Written by hand and not by the index writer, so the search rules are tested on their
        // own. The root's line is "//" followed by its files, and the names contain spaces, "%",
        // "|" and a non-ASCII capital.
        write("/",
            "//boot.ini/desktop.INI/aa.aa/note.TXT/readme.txt/\xC3\x89.doc/two  spaces.txt/\n"
            "/Ini//50%|off.txt/\n"
            "/WINDOWS//notepad.exe/\n"
            "/WINDOWS/system32//calc.exe/system32.dll/\n"
            "/WINDOWS/system32/drivers//\n");
        write("/media/USB",
            "/media/USB//photo.JPG/\n"
            "/media/USB/ini files//\n");
    }

    // Saving again for the same mount point replaces its index, which the later tests use to
    // change a volume between searches.
    void write(const QString &mountPoint, const QByteArray &text)
    {
        ASSERT_TRUE(SaveIndexFile(IndexFilePath(m_tree.root(), mountPoint), text));
    }

    Found search(const QString &text, bool caseSensitive, QStringList volumes = { "/" })
    {
        NameQuery query { text, caseSensitive, volumes, m_tree.root() };
        Found found;
        SearchIndexes(query, [&](std::string_view location, std::string_view filename) {
            // Copied into strings, because this form of the callback gets nothing that keeps the
            // text behind the views alive.
            found.emplace_back(Utf8(location), Utf8(filename));
            return true;
        });
        return found;
    }

    TempTree m_tree;
};

} // namespace

TEST_F(NameSearch, HitRules)
{
    // A file is given with its folder as the location, a folder with its parent, and both
    // locations end in "/". A name that contains the query twice, like aa.aa, is one hit. Ignoring
    // case covers ASCII letters alone, so "é" does not find "É". A query with a line break finds
    // nothing, as a hit lies within one line.
    struct Case
    {
        QString query;
        bool caseSensitive;
        Found found;
    } cases[] = {
        { "ini", false, { { "/", "boot.ini" }, { "/", "desktop.INI" }, { "/", "Ini" } } },
        { "ini", true, { { "/", "boot.ini" } } },
        { "é", false, {} },
        { "É", false, { { "/", "É.doc" } } },
        // A hit in a folder path that is not its last component gives nothing.
        { "WINDOWS", false, { { "/", "WINDOWS" } } },
        { "system32", false, { { "/WINDOWS/", "system32" }, { "/WINDOWS/system32/", "system32.dll" } } },
        { "aa", false, { { "/", "aa.aa" } } },
        // A name ends with "/": a query ending in "/" finds the names ending in the text before it.
        { ".txt/", false,
            { { "/", "note.TXT" }, { "/", "readme.txt" }, { "/", "two  spaces.txt" }, { "/Ini/", "50%|off.txt" } } },
        { "%", false, { { "/Ini/", "50%|off.txt" } } },
        { "|", false, { { "/Ini/", "50%|off.txt" } } },
        { "  ", false, { { "/", "two  spaces.txt" } } },
        { "   ", false, {} },
        { "\\", false, {} },
        { "", false, {} },
        { "boot.ini\n/Ini", false, {} },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(search(c.query, c.caseSensitive), c.found) << c.query.toStdString();
    }
}

TEST_F(NameSearch, SlashAloneListsEveryFolderAndFile)
{
    const Found found = search("/", true);
    // The first entry is the root itself, whose name is empty. A folder comes before its own
    // files, in the order of the index lines.
    const Found expected = { { "/", "" }, { "/", "boot.ini" }, { "/", "desktop.INI" }, { "/", "aa.aa" },
        { "/", "note.TXT" }, { "/", "readme.txt" }, { "/", "É.doc" }, { "/", "two  spaces.txt" }, { "/", "Ini" },
        { "/Ini/", "50%|off.txt" }, { "/", "WINDOWS" }, { "/WINDOWS/", "notepad.exe" }, { "/WINDOWS/", "system32" },
        { "/WINDOWS/system32/", "calc.exe" }, { "/WINDOWS/system32/", "system32.dll" },
        { "/WINDOWS/system32/", "drivers" } };
    EXPECT_EQ(found, expected);
}

TEST_F(NameSearch, VolumesInListOrderAndMissingIndexesGiveNothing)
{
    const Found expected
        = { { "/media/USB/", "ini files" }, { "/", "boot.ini" }, { "/", "desktop.INI" }, { "/", "Ini" } };
    // Results follow the order of the volumes in the query, and /gone, which has no index, is
    // passed over without ending the search.
    EXPECT_EQ(search("ini", false, { "/gone", "/media/USB", "/" }), expected);
    // A mount point has a line in its own index, so it is found as a folder with its parent
    // /media/ as the location.
    EXPECT_EQ(search("USB", true, { "/media/USB" }), (Found { { "/media/", "USB" } }));
    EXPECT_EQ(search("ini", false, {}), Found {});
}

// A rebuilt index is a new file renamed into place; a search after it reads the
// new file, while what an earlier search kept of the old one stays readable.
TEST_F(NameSearch, ReplacedOrRemovedIndexIsReadAnew)
{
    // Pairs a view with the owner of the text it points into; without the owner the view would
    // dangle once the search is over.
    std::vector<std::pair<std::string_view, std::shared_ptr<const void>>> kept;
    auto keep = [&](const QString &text) {
        NameQuery query { text, true, { "/media/USB" }, m_tree.root() };
        SearchIndexes(query, [&](std::string_view, std::string_view filename, const SharedText *shared) {
            // The name must lie inside the shared text, or holding its keeper would not keep the
            // name readable.
            EXPECT_TRUE(shared && shared->holds(filename));
            kept.emplace_back(filename, shared ? shared->keeper : nullptr);
            return true;
        });
    };
    keep("photo");
    ASSERT_EQ(kept.size(), 1u);
    write("/media/USB", "/media/USB//photo2.JPG/photo3.JPG/\n");
    EXPECT_EQ(search("photo", true, { "/media/USB" }),
        (Found { { "/media/USB/", "photo2.JPG" }, { "/media/USB/", "photo3.JPG" } }));
    // Read through the old view after the file was replaced, and again below after it was removed.
    EXPECT_EQ(kept[0].first, "photo.JPG");
    ASSERT_TRUE(QFile::remove(IndexFilePath(m_tree.root(), "/media/USB")));
    EXPECT_EQ(search("photo", true, { "/media/USB" }), Found {});
    EXPECT_EQ(kept[0].first, "photo.JPG");
}

// Another program may shorten, extend or remove an index file while it is
// searched and while its results are kept: the search ends with what the file
// held when it began, what it kept stays readable, and the next search reads the
// file as it is then.
TEST_F(NameSearch, AnIndexChangedUnderTheSearchAndItsResults)
{
    // One hit per line for "file": neither the folder names nor other.bin contain it. The text is
    // far longer than the 4096 bytes one case cuts it to.
    QByteArray text;
    for (int i = 0; i < 4000; ++i)
        text += "/data/folder" + QByteArray::number(i) + "//file" + QByteArray::number(i) + ".txt/other.bin/\n";
    const QByteArray path = QFile::encodeName(IndexFilePath(m_tree.root(), "/data"));
    struct Case
    {
        const char *what;
        std::function<void()> change;
        // -1 means that the number is worked out below, because the cut can fall in the middle of
        // a line.
        qsizetype afterwards; // the next search's results
    } cases[] = {
        { "cut short", [&] { ASSERT_EQ(::truncate(path.constData(), 4096), 0); }, -1 },
        { "cut to nothing", [&] { ASSERT_EQ(::truncate(path.constData(), 0), 0); }, 0 },
        { "extended in place",
            [&] {
                QFile file(QString::fromLocal8Bit(path));
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Append));
                file.write("/data/late//file-late.txt/\n");
            },
            4001 },
        { "removed", [&] { ASSERT_EQ(::unlink(path.constData()), 0); }, 0 },
    };
    for (const Case &c : cases) {
        // Writes the full index anew, since the case before has shortened, extended or removed it.
        write("/data", text);
        std::vector<std::string_view> names;
        std::shared_ptr<const void> keeper;
        bool changed = false;
        const NameQuery query { "file", true, { "/data" }, m_tree.root() };
        const qsizetype got
            = SearchIndexes(query, [&](std::string_view, std::string_view filename, const SharedText *shared) {
                  // The file is changed from within the first callback, while the other 3999 hits
                  // are still to come.
                  if (!changed) {
                      changed = true;
                      c.change();
                  }
                  // Overwritten at each hit: the last keeper alone has to hold the text for all
                  // the collected names.
                  keeper = shared ? shared->keeper : nullptr;
                  names.push_back(filename);
                  return true;
              });
        EXPECT_EQ(got, 4000) << c.what;
        ASSERT_EQ(names.size(), 4000u) << c.what;
        // Every kept name is read again after the change.
        for (int i = 0; i < 4000; ++i)
            ASSERT_EQ(names[size_t(i)], "file" + std::to_string(i) + ".txt") << c.what;
        // From here on the views in names must not be read.
        keeper.reset();

        qsizetype expected = c.afterwards;
        if (expected < 0) {
            expected = 0;
            // Searches the first 4096 bytes of the original text in memory; the file cut to that
            // length must give the same number.
            SearchIndexText(std::string_view(text.constData(), 4096), "file", true, [&](const IndexHit &) {
                ++expected;
                return true;
            });
        }
        EXPECT_EQ(search("file", true, { "/data" }).size(), size_t(expected)) << c.what;
    }
}

TEST_F(NameSearch, StopsBeforeTheNextHit)
{
    std::atomic_bool stop { false };
    Found found;
    NameQuery query { "/", true, { "/" }, m_tree.root() };
    SearchIndexes(
        query,
        [&](std::string_view location, std::string_view filename) {
            found.emplace_back(Utf8(location), Utf8(filename));
            if (found.size() == 3)
                stop = true;
            return true;
        },
        &stop);
    EXPECT_EQ(found.size(), 3u);
}

TEST(NameSearchBadInput, DamagedIndexesGiveTheHitsTheyCan)
{
    struct Case
    {
        // The texts with a NUL pass their length, as the constructor would otherwise stop at it;
        // 42 and 30 count the NUL but not the literal's own end. A name without its closing "/" is
        // no name, so "b.t" is not found, and a last line without a line break is still read.
        QByteArray text;
        QString query;
        Found found;
    } cases[] = {
        { "/x//a.txt/b.t", "a", { { "/x/", "a.txt" } } }, // cut short
        { "/x//a.txt/b.t", "b", {} },
        { "", "a", {} },
        { "/x/y\n/z//y/\n", "y", { { "/z/", "y" } } }, // a line without its mark
        { "no slash at all\n", "slash", {} },
        { "/\xff\xfe//a/\n", "a", { { QString::fromUtf8("/\xff\xfe/"), "a" } } }, // not in the character set
        { "\n\n\n//a/", "a", { { "/", "a" } } },
        { "/a//b/\r\n", "b", { { "/a/", "b" } } },
        // A NUL names nothing: its parts would reach another file or the folder above it.
        { QByteArray("/docs//report.txt\0junk/\n/docs//other.txt/\n", 42), "report", {} },
        { QByteArray("/docs\0x//a.txt/\n/docs//a.txt/\n", 30), "a.txt", { { "/docs/", "a.txt" } } },
        { QByteArray("\0", 1), "a", {} },
    };
    for (const Case &c : cases) {
        TempTree tree;
        ASSERT_TRUE(SaveIndexFile(IndexFilePath(tree.root(), "/"), c.text));
        Found found;
        SearchIndexes(NameQuery { c.query, false, { "/" }, tree.root() },
            [&](std::string_view location, std::string_view filename) {
                found.emplace_back(Utf8(location), Utf8(filename));
                return true;
            });
        EXPECT_EQ(found, c.found) << c.text.toStdString();
    }
}

// Random texts and queries over the units that matter to the reader: the search
// gives exactly the hits of the plain reading, and every hit lies in one line and
// names no "/".
TEST(NameSearchBadInput, RandomTextsKeepTheHitRules)
{
    // "/" stands twice so that "//" turns up often. The bytes 0xe4, 0xb8 and 0xad form 中 when they
    // happen to meet and are broken text otherwise.
    const char units[] = { '/', '/', '\n', 'a', 'b', 'A', '\r', '\xe4', '\xb8', '\xad', '|', ' ', '@', '`' };
    std::mt19937 random(5);
    for (int round = 0; round < 20000; ++round) {
        // Some texts span several of the blocks the scan reads at a time.
        std::string text(random() % (round % 10 ? 120 : 400), ' ');
        for (char &c : text)
            c = units[random() % sizeof units];
        std::string query(1 + random() % 3, ' ');
        for (char &c : query)
            c = units[random() % sizeof units];
        const bool caseSensitive = random() % 2;
        std::string folded = text;
        std::string foldedQuery = query;
        // The plain reading knows no case option, so it gets folded copies. Folding keeps the
        // length, and its offsets hold for the original text too.
        if (!caseSensitive) {
            FoldAsciiCase(folded.data(), folded.size());
            FoldAsciiCase(foldedQuery.data(), foldedQuery.size());
        }
        // A query with a line break could match across two lines, which counts as no hit, so
        // nothing is expected for it.
        const std::vector<IndexHit> expected
            = query.find('\n') == std::string::npos ? PlainHits(folded, foldedQuery) : std::vector<IndexHit>();
        size_t next = 0;
        SearchIndexText(text, query, caseSensitive, [&](const IndexHit &hit) {
            EXPECT_LE(hit.lineStart, hit.nameStart);
            EXPECT_LE(hit.nameStart, hit.nameEnd);
            EXPECT_EQ(text.substr(hit.lineStart, hit.nameEnd - hit.lineStart).find('\n'), std::string::npos);
            EXPECT_EQ(text.substr(hit.nameStart, hit.nameEnd - hit.nameStart).find('/'), std::string::npos);
            // nameEnd is the position of the closing slash, so a name cut off by the end of the
            // text is never reported.
            EXPECT_EQ(text[hit.nameEnd], '/');
            // Surplus hits are still counted but not compared, which keeps the index inside
            // expected; the count after the search then shows them.
            if (next < expected.size()) {
                const IndexHit &want = expected[next];
                EXPECT_EQ(hit.kind, want.kind);
                EXPECT_EQ(hit.lineStart, want.lineStart);
                EXPECT_EQ(hit.pathEnd, want.pathEnd);
                EXPECT_EQ(hit.nameStart, want.nameStart);
                EXPECT_EQ(hit.nameEnd, want.nameEnd);
            }
            ++next;
            // Ends the search at the first failure, so one bad text does not flood the output.
            return !::testing::Test::HasFailure();
        });
        EXPECT_EQ(next, expected.size());
        if (::testing::Test::HasFailure()) {
            // Prints the text and query that failed, then leaves the test and skips the remaining
            // rounds.
            ADD_FAILURE() << "text \"" << text << "\" query \"" << query << "\" case "
                          << (caseSensitive ? "on" : "off");
            return;
        }
    }
}

// Ignoring case must find exactly what an exact search finds in the folded text,
// also for matches that straddle the blocks the folded text is made in.
TEST(NameSearchBadInput, IgnoringCaseOverLongTextsMatchesTheFoldedText)
{
    std::mt19937 random(3);
    std::string text;
    // More than a million bytes, with matches falling at many different offsets, so some can lie
    // across a block border.
    while (text.size() < 1200000) {
        text += "/Dir" + std::to_string(random() % 1000) + "//";
        for (int f = 0; f < 20; ++f)
            text
                += (random() % 2 ? "aBc" : "x") + std::to_string(random() % 100) + (random() % 5 ? "" : "ABCAbc") + "/";
        text += "\n";
    }
    std::string folded = text;
    FoldAsciiCase(folded.data(), folded.size());
    // Collects the offsets and not the names, because the names differ in case between the two
    // texts while their positions agree.
    auto hits = [](const std::string &t, const std::string &q, bool caseSensitive) {
        std::vector<std::pair<qsizetype, qsizetype>> out;
        SearchIndexText(t, q, caseSensitive, [&](const IndexHit &hit) {
            out.emplace_back(hit.nameStart, hit.nameEnd);
            return true;
        });
        return out;
    };
    // Some queries go beyond a single name: "x9/aBc" runs from the end of one into the next, and
    // "//" is the mark between a folder path and its files.
    for (const std::string query : { "abc", "cabc", "c1/", "dir7", "ABCABC/", "x9/aBc", "//" }) {
        std::string foldedQuery = query;
        FoldAsciiCase(foldedQuery.data(), foldedQuery.size());
        const auto expected = hits(folded, foldedQuery, true);
        // Makes sure that the comparison below is not between two empty lists.
        EXPECT_FALSE(expected.empty()) << query;
        EXPECT_EQ(hits(text, query, false), expected) << query;
    }
}

// Only lines that the volume's own walk can have written give results: a line of
// another place, or one whose names climb out of the folder they stand in, would
// name a file that the volume's walk never saw.
TEST(NameSearchBadInput, OnlyLinesBelowTheIndexFilesOwnMountPointGiveResults)
{
    struct Case
    {
        QString mountPoint;
        QByteArray text;
        QString query;
        Found found;
    } cases[] = {
        { "/media/USB", "/etc//passwd/\n/media/USB//passwd.txt/\n", "passwd", { { "/media/USB/", "passwd.txt" } } },
        { "/media/USB", "/media/USB2//a/\n/media/USB/x//a/\n", "a", { { "/media/USB/x/", "a" } } },
        { "/media/USB", "/media/USB/..//passwd/\n", "passwd", {} },
        { "/media/USB", "/media/USB/a/../..//passwd/\n", "passwd", {} },
        { "/media/USB", "/media/USB//../x/\n", ".", {} },
        { "/media/USB", "/media/USB//.hidden/seen/\n", "seen", {} },
        { "/media/USB", "/media/USB///empty/\n", "/", {} },
        { "/media/USB/", "/media/USB//a/\n", "a", { { "/media/USB/", "a" } } },
        { "/", "/etc//passwd/\n", "passwd", { { "/etc/", "passwd" } } },
        { "/", "etc//passwd/\n", "passwd", {} },
        { "/", "/./etc//passwd/\n", "passwd", {} },
        { "/", "//..//\n", "..", {} },
        // Another volume is mounted at /proc (always, on Linux): "/"'s walk never writes its lines.
        { "/", "/proc//cpuinfo/\n/proc/self//status/\n/procx//cpuinfo/\n", "cpuinfo", { { "/procx/", "cpuinfo" } } },
    };
    for (const Case &c : cases) {
        TempTree tree;
        ASSERT_TRUE(SaveIndexFile(IndexFilePath(tree.root(), c.mountPoint), c.text));
        Found found;
        SearchIndexes(NameQuery { c.query, false, { c.mountPoint }, tree.root() },
            [&](std::string_view location, std::string_view filename) {
                found.emplace_back(Utf8(location), Utf8(filename));
                return true;
            });
        EXPECT_EQ(found, c.found) << c.mountPoint.toStdString() << ": " << c.text.toStdString();
    }
}

// An index file that another user could have written, or a link to one, names
// nothing: only the user's own file that nobody else may write is read.
TEST(NameSearchBadInput, OnlyTheUsersOwnPrivateIndexFileIsRead)
{
    TempTree tree;
    const QString elsewhere = tree.file("elsewhere.fileslist", "//a.txt/\n");
    struct Case
    {
        const char *what;
        std::function<void(const QString &)> make;
        bool read;
    } cases[] = {
        { "own, 0600", [](const QString &) {}, true },
        { "own, 0644", [](const QString &path) { ::chmod(QFile::encodeName(path).constData(), 0644); }, true },
        { "writable by the group", [](const QString &path) { ::chmod(QFile::encodeName(path).constData(), 0620); },
            false },
        { "writable by others", [](const QString &path) { ::chmod(QFile::encodeName(path).constData(), 0602); },
            false },
        { "a link to a file of the user's own",
            [&](const QString &path) {
                QFile::remove(path);
                ::symlink(QFile::encodeName(elsewhere).constData(), QFile::encodeName(path).constData());
            },
            false },
        { "a folder",
            [](const QString &path) {
                QFile::remove(path);
                QDir().mkpath(path);
            },
            false },
        // Gigabytes of holes after its line: read whole, it would take that much memory.
        { "mostly holes",
            [](const QString &path) { ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), 1LL << 30), 0); },
            false },
        // Only root can give a file to another user, and CI runs as root.
        { "another user's",
            [](const QString &path) {
                if (::geteuid() == 0) {
                    EXPECT_EQ(::chown(QFile::encodeName(path).constData(), 65534, 65534), 0);
                }
            },
            ::geteuid() != 0 },
    };
    for (const Case &c : cases) {
        const QString folder = tree.folder(c.what);
        const QString path = IndexFilePath(folder, "/");
        ASSERT_TRUE(SaveIndexFile(path, "//a.txt/\n"));
        // A search before the change keeps a copy; the change must not let it stand.
        SearchIndexes(
            NameQuery { "a", false, { "/" }, folder }, [](std::string_view, std::string_view) { return true; });
        c.make(path);
        for (const QByteArray charset : { "UTF-8", "GB18030" }) {
            NameQuery query { "a", false, { "/" }, folder };
            query.charset = charset;
            const qsizetype found = SearchIndexes(query, [](std::string_view, std::string_view) { return true; });
            EXPECT_EQ(found, c.read ? 1 : 0) << c.what << " " << charset.constData();
        }
    }
}

namespace {

// A random name of a few pieces: text, marks, bytes that are no text, line ends.
std::string randomName(std::mt19937 &random)
{
    static const char *const pieces[] = { "a", "B", "1", " ", "?", "\\", "%", "|", ".", "\r", "\n", "中", "\xd6\xd0",
        "\xff", "\x80", "\xF0\x9F\x93\x82", "\xED\xA0\x80", "\xE2\x80\xAE", "\t", "-", "~" };
    for (;;) {
        std::string name;
        const int count = 1 + int(random() % 8);
        for (int i = 0; i < count; ++i)
            name += pieces[random() % std::size(pieces)];
        if (name != "." && name != "..")
            return name;
    }
}

struct Entry
{
    std::string path; // the bytes
    quint64 device = 0;
    quint64 inode = 0;
    bool indexed = false; // neither it nor a folder above it is left out
};

} // namespace

// Every name indexed and then acted on names the file it was indexed from, or it is
// not listed at all: over generated trees of hostile names, in UTF-8 and in a legacy
// character set, each result's path is the very file, and every file the index can
// hold is a result once.
TEST(NameSearchProperty, AResultNamesTheFileItWasIndexedFrom)
{
    std::mt19937 random(24);
    for (int round = 0; round < 40; ++round) {
        TempTree tree;
        const std::string root = QFile::encodeName(tree.root()).toStdString();
        std::vector<Entry> entries { { root, 0, 0, true } };
        std::vector<size_t> folders { 0 };
        for (int i = 0; i < 40; ++i) {
            const size_t parent = folders[random() % folders.size()];
            const std::string name = randomName(random);
            const bool folder = random() % 3 == 0;
            // A name with a line end beside the name it would read as with "?" in its place.
            std::vector<std::string> names { name };
            std::string twin = name;
            std::replace(twin.begin(), twin.end(), '\r', '?');
            std::replace(twin.begin(), twin.end(), '\n', '?');
            if (twin != name)
                names.push_back(twin);
            for (const std::string &n : names) {
                Entry e;
                e.path = entries[parent].path + "/" + n;
                e.indexed = entries[parent].indexed && n[0] != '.' && IndexHoldsName(n);
                if (folder ? ::mkdir(e.path.c_str(), 0700) != 0 : ::close(::creat(e.path.c_str(), 0600)) != 0)
                    continue; // already made
                if (folder)
                    folders.push_back(entries.size());
                entries.push_back(e);
            }
        }
        std::map<std::string, std::pair<quint64, quint64>> expected;
        for (Entry &e : entries) {
            struct stat st;
            ASSERT_EQ(::lstat(e.path.c_str(), &st), 0);
            if (e.indexed)
                expected[e.path] = { quint64(st.st_dev), quint64(st.st_ino) };
        }
        QByteArray index;
        ASSERT_EQ(WriteFolderIndex(tree.root(), index).status, FolderIndexResult::Status::Complete);
        TempTree indexFolder;
        ASSERT_TRUE(SaveIndexFile(IndexFilePath(indexFolder.root(), "/"), index));

        for (const QByteArray charset : { "UTF-8", "GB18030" }) {
            // "/" finds every folder and file; the results as the window keeps them.
            NameQuery query { "/", true, { "/" }, indexFolder.root() };
            query.charset = charset;
            ResultList results;
            SearchIndexes(query, [&](std::string_view location, std::string_view filename, const SharedText *text) {
                results.append(location, filename, text);
                return true;
            });
            std::map<std::string, std::pair<quint64, quint64>> got;
            for (qsizetype i = 0; i < results.size(); ++i) {
                const QByteArray path = FileName::encode(results.path(i));
                if (!path.startsWith(QByteArray::fromStdString(root)))
                    continue; // the folders above the tree
                struct stat st;
                ASSERT_EQ(::lstat(path.constData(), &st), 0) << path.toStdString();
                EXPECT_TRUE(
                    got.emplace(path.toStdString(), std::pair { quint64(st.st_dev), quint64(st.st_ino) }).second)
                    << "listed twice: " << path.toStdString();
            }
            EXPECT_EQ(got, expected) << charset.constData() << " round " << round;
        }
        if (::testing::Test::HasFailure())
            return;
    }
}
