#include "vyx/FileUtils.h"
#include "vyx/vyxMimeData.h"

#include "QtPrinters.h"
#include "TestSupport/TempUnitDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <functional>

using namespace vyxUtils::file;

namespace {

const CancelCallback kNeverCancel = [] { return false; };

class FileUtilsTest : public testsupport::TempUnitDirTest
{
protected:
    void SetUp() override
    {
        for (const char* name : { "music/a.mp3", "music/B.MP3", "music/c.wav", "music/notes.txt", "music/.hidden.mp3",
                 "music/sub/d.mp3", "music/sub/deeper/e.flac" }) {
            unit.writeFile(QString::fromUtf8(name), "x");
        }
        music = unit.filePath(QStringLiteral("music"));
    }

    static QStringList names(QStringList paths)
    {
        for (QString& path : paths) {
            path = QFileInfo(path).fileName();
        }
        paths.sort();
        return paths;
    }

    QString music;
};

} // namespace

TEST_F(FileUtilsTest, CollectsMatchingFilesFlatOrRecursively)
{
    const QRegExp audio = regularExpressionFromFileExtensions({ QStringLiteral(".mp3"), QStringLiteral(".flac") });

    EXPECT_EQ(names(filesFromDirectory(QDir(music), audio, false, kNeverCancel)),
        (QStringList { QStringLiteral("B.MP3"), QStringLiteral("a.mp3") }));
    const QStringList all = filesFromDirectory(QDir(music), audio, true, kNeverCancel);
    EXPECT_EQ(names(all),
        (QStringList {
            QStringLiteral("B.MP3"), QStringLiteral("a.mp3"), QStringLiteral("d.mp3"), QStringLiteral("e.flac") }));
    for (const QString& path : all) {
        EXPECT_TRUE(QFileInfo(path).isAbsolute()) << path.toStdString();
    }
    EXPECT_EQ(filesAmountFromDirectory(QDir(music), audio, true, kNeverCancel), 4u);
    EXPECT_EQ(filesAmountFromDirectory(QDir(music), audio, false, kNeverCancel), 2u);
    // A folder that cannot be listed contributes nothing.
    EXPECT_TRUE(
        filesFromDirectory(QDir(unit.filePath(QStringLiteral("missing"))), audio, true, kNeverCancel).isEmpty());
}

TEST_F(FileUtilsTest, LinksAreFollowedLikeTheirTargetsUnlessTheyLeadBackUp)
{
    // Links back up the tree and to the folder itself end there; a link across to a folder
    // walked elsewhere lists that folder's files again, as a folder would.
    ASSERT_TRUE(QFile::link(music, music + QStringLiteral("/sub/deeper/up")));
    ASSERT_TRUE(QFile::link(music + QStringLiteral("/sub"), music + QStringLiteral("/sub/self")));
    ASSERT_TRUE(QFile::link(music + QStringLiteral("/sub/deeper"), music + QStringLiteral("/across")));
    const QRegExp audio = regularExpressionFromFileExtensions({ QStringLiteral(".mp3"), QStringLiteral(".flac") });

    const QStringList all = filesFromDirectory(QDir(music), audio, true, kNeverCancel);
    EXPECT_EQ(names(all),
        (QStringList { QStringLiteral("B.MP3"), QStringLiteral("a.mp3"), QStringLiteral("d.mp3"),
            QStringLiteral("e.flac"), QStringLiteral("e.flac") }));
    EXPECT_TRUE(all.contains(music + QStringLiteral("/across/e.flac")));
    EXPECT_EQ(filesAmountFromDirectory(QDir(music), audio, true, kNeverCancel), 5u);
    // From the sub-folder, the link up to music is no cycle of this walk: music is walked below
    // it, up to the links that lead back into the walk.
    EXPECT_EQ(names(filesFromUrls({ QUrl::fromLocalFile(music + QStringLiteral("/sub")) }, audio, true, kNeverCancel)),
        (QStringList {
            QStringLiteral("B.MP3"), QStringLiteral("a.mp3"), QStringLiteral("d.mp3"), QStringLiteral("e.flac") }));
}

TEST_F(FileUtilsTest, LinkToAFileIsFollowed)
{
    ASSERT_TRUE(QFile::link(music + QStringLiteral("/a.mp3"), music + QStringLiteral("/sub/link.mp3")));
    const QRegExp audio = regularExpressionFromFileExtensions({ QStringLiteral(".mp3") });
    EXPECT_TRUE(names(filesFromDirectory(QDir(music), audio, true, kNeverCancel)).contains(QStringLiteral("link.mp3")));
}

TEST_F(FileUtilsTest, CancelStopsTheWalk)
{
    const QRegExp any = regularExpressionFromFileExtensions({});
    int asked = 0;
    const CancelCallback cancelAtOnce = [&asked] {
        ++asked;
        return true;
    };
    EXPECT_TRUE(filesFromDirectory(QDir(music), any, true, cancelAtOnce).isEmpty());
    EXPECT_EQ(filesAmountFromDirectory(QDir(music), any, true, cancelAtOnce), 0u);
    EXPECT_TRUE(filesFromUrls({ QUrl::fromLocalFile(music) }, any, true, cancelAtOnce).isEmpty());
    EXPECT_TRUE(filesFromPaths({ music }, any, cancelAtOnce).isEmpty());
    EXPECT_EQ(asked, 4);

    int budget = 2;
    const CancelCallback cancelLater = [&budget] { return budget-- <= 0; };
    EXPECT_EQ(filesFromDirectory(QDir(music), any, false, cancelLater).size(), 2);

    EXPECT_THROW(filesFromDirectory(QDir(music), any, true, CancelCallback()), std::bad_function_call);
}

TEST_F(FileUtilsTest, UrlsAndPaths)
{
    const QRegExp mp3 = regularExpressionFromFileExtensions({ QStringLiteral(".mp3") });
    const QList<QUrl> urls = {
        QUrl::fromLocalFile(music + QStringLiteral("/a.mp3")),
        QUrl::fromLocalFile(music + QStringLiteral("/c.wav")),
        QUrl(),
        QUrl::fromLocalFile(music + QStringLiteral("/sub")),
    };
    EXPECT_EQ(names(filesFromUrls(urls, mp3, true, kNeverCancel)),
        (QStringList { QStringLiteral("a.mp3"), QStringLiteral("d.mp3") }));
    // Not recursive: a folder URL only counts when its own path matches.
    EXPECT_EQ(names(filesFromUrls(urls, mp3, false, kNeverCancel)), QStringList { QStringLiteral("a.mp3") });
    const QList<QUrl> folderNamedLikeAFile = { QUrl::fromLocalFile(music + QStringLiteral("/dir.mp3")) };
    ASSERT_TRUE(QDir().mkpath(music + QStringLiteral("/dir.mp3")));
    EXPECT_EQ(filesFromUrls(folderNamedLikeAFile, mp3, false, kNeverCancel).size(), 1);

    EXPECT_EQ(filesFromPaths({ QStringLiteral("/x/a.MP3"), QStringLiteral("/x/b.wav"), music }, mp3, kNeverCancel),
        QStringList { QStringLiteral("/x/a.MP3") });

    EXPECT_EQ(asQString(QUrl::fromLocalFile(QStringLiteral("/a b/c"))), QStringLiteral("/a b/c"));
    EXPECT_EQ(asQString(QUrl(QStringLiteral("net://host/a%20b"))), QStringLiteral("net://host/a b"));
    EXPECT_EQ(asQString(QUrl(QStringLiteral("a%20b/c"))), QStringLiteral("a b/c"));
}

TEST(FileUtilsExpressionTest, ExpressionsFromExtensions)
{
    EXPECT_EQ(regularExpressionFromFileExtensions({ QStringLiteral(".mp3"), QStringLiteral(".wav") }).pattern(),
        QStringLiteral("(.*\\.mp3$|.*\\.wav$)?$"));
    struct Case
    {
        QStringList extensions;
        const char* name;
        bool matches;
    };
    const Case cases[] = {
        { {}, "anything.at.all", true },
        { {}, "", true },
        { { QStringLiteral(".mp3") }, "A.MP3", true },
        { { QStringLiteral(".mp3") }, "a.mp3.txt", false },
        { { QStringLiteral(".mp3") }, "amp3", false },
        { { QStringLiteral("mp3") }, "amp3", true },
        { { QStringLiteral(".mp3"), QStringLiteral(".wav") }, "x.wav", true },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(regularExpressionFromFileExtensions(c.extensions).exactMatch(QString::fromUtf8(c.name)), c.matches)
            << c.name;
    }
    EXPECT_EQ(extensionListToWildcardList({ QStringLiteral(".mp3"), QStringLiteral(".flac") }),
        (QStringList { QStringLiteral("*.mp3"), QStringLiteral("*.flac") }));
}

TEST_F(FileUtilsTest, ContainsFileExtensions)
{
    const QUrl flac = QUrl::fromLocalFile(QStringLiteral("/nowhere/x.FLAC"));
    EXPECT_TRUE(containsFileExtension(flac, { QStringLiteral("*.flac") }));
    EXPECT_TRUE(containsFileExtension(flac, { QStringLiteral(".flac") }));
    EXPECT_FALSE(containsFileExtension(flac, { QStringLiteral(".mp3") }));
    EXPECT_TRUE(containsFileExtension(QUrl::fromLocalFile(music), { QStringLiteral(".mp3") }));
    EXPECT_FALSE(containsFileExtensions({}, { QStringLiteral(".mp3") }));
    EXPECT_TRUE(
        containsFileExtensions({ QUrl::fromLocalFile(QStringLiteral("/a.txt")), flac }, { QStringLiteral(".flac") }));
    EXPECT_TRUE(containsFileExtension(QUrl(QStringLiteral("net://host/a%20b.mp3")), { QStringLiteral(".mp3") }));

    EXPECT_TRUE(isDirectory(QUrl::fromLocalFile(music)));
    EXPECT_FALSE(isDirectory(QUrl::fromLocalFile(music + QStringLiteral("/a.mp3"))));
}

TEST(FileUtilsDeviceTest, IsFileFromDevice)
{
    struct Case
    {
        const char* file;
        const char* root;
        bool result;
    };
    const Case cases[] = {
        { "/media/usb1/a.mp3", "/media/usb1", true },
        { "/media/usb10/a.mp3", "/media/usb1", false },
        { "/media/usb1/a.mp3", "/media/usb1/", true },
        { "/media/USB1/a.mp3", "/media/usb1", false },
        { "/media/usb1/a.mp3", "", false },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFileFromDevice(QString::fromUtf8(c.file), QString::fromUtf8(c.root)), c.result)
            << c.file << " on " << c.root;
    }
}

TEST_F(FileUtilsTest, DirectoryContentInBatches)
{
    const QDir::Filters filters = QDir::Files | QDir::NoDotAndDotDot;
    QStringList expected = directoryContent(QDir(music), filters);
    expected.sort();
    EXPECT_EQ(expected,
        (QStringList {
            QStringLiteral("B.MP3"), QStringLiteral("a.mp3"), QStringLiteral("c.wav"), QStringLiteral("notes.txt") }));

    auto handle = directoryContentHandle(QDir(music), filters);
    QStringList batches;
    int calls = 0;
    while (handle->hasNext()) {
        const QStringList batch = handle->next(3);
        EXPECT_LE(batch.size(), 3);
        batches += batch;
        ++calls;
    }
    EXPECT_EQ(calls, 2);
    batches.sort();
    EXPECT_EQ(batches, expected);
    EXPECT_TRUE(handle->next(3).isEmpty());
}

TEST(vyxMimeDataTest, HandsOverItsPayload)
{
    const QVariantMap payload { { QStringLiteral("tracks"), QVariantList { 1, 2 } } };
    vyxMimeData data(payload);
    QVariant result;
    ASSERT_TRUE(QMetaObject::invokeMethod(&data, "toVariant", Q_RETURN_ARG(QVariant, result)));
    EXPECT_EQ(result.toMap(), payload);
}
