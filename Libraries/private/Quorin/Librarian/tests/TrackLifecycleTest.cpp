#include "TablesTestSupport.h"
#include "support/MinimalLibrary.h"

#include "Librarian/Device.h"
#include "Librarian/Track.h"
#include "Librarian/TrackNotification.h"

#include <boost/filesystem.hpp>
#include <cstdlib>
#include <fstream>

using namespace librarian;
using namespace librarian::tablestest;

namespace {

// A drive is a folder of the temporary directory; its library folder holds the database.
class TrackLifecycleTest : public TablesFixture
{
protected:
    void SetUp() override
    {
        setenv("TZ", "UTC", 1);
        tzset();
        TablesFixture::SetUp();
        NewDatabaseSchema::restoreLibraryTables();
        drivePath = path("drive");
        boost::filesystem::create_directories(drivePath + "/Library");
        boost::filesystem::create_directories(drivePath + "/Music");
        librarian->mountPoints.push_back(drivePath);
        db = librarian->addDatabase(drivePath + "/Library/m.db");
        db->device = std::make_shared<minimal::FolderDrive>(drivePath);
        c = open(db);
        ASSERT_TRUE(c);
        exec(*c, "INSERT INTO AlbumArt (hash, albumArt) VALUES ('h1', x'0102')");
        exec(*c, "INSERT INTO Track (path, title, artist, length, key, rating, albumArtId, dateAdded) VALUES "
                 "('../Music/a.mp3', 'A', 'X', 185, 3, 4, 1, 1700000000), "
                 "('../Music/b.mp3', 'B', 'Y', 0, NULL, NULL, NULL, NULL)");
    }

    std::shared_ptr<Track> load(long long id)
    {
        std::shared_ptr<Track> track;
        EXPECT_EQ(Track::findById(id, *c, track), Success);
        return track;
    }
    static bool anyChanged(Track& track)
    {
        for (auto it = track.getValues(); !it.atEnd(); ++it)
            if (it->isChanged())
                return true;
        return track.drive().isChanged();
    }

    std::string drivePath;
    std::shared_ptr<TestDatabase> db;
    std::unique_ptr<DatabaseConnectionSqlite> c;
};

TEST_F(TrackLifecycleTest, LoadedTracksCarryTheirRowCoverDriveAndIdentity)
{
    auto a = load(1);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->title().getValue(), "A");
    EXPECT_EQ(a->length().getValue(), 185);
    EXPECT_EQ(a->dateAdded().getValue(), 1700000000);
    EXPECT_EQ(a->getAlbumArtHash(), "h1");
    EXPECT_EQ(a->getAlbumArt(), (Blob { 1, 2 }));
    EXPECT_EQ(a->drive().getValue(), drivePath);
    EXPECT_FALSE(anyChanged(*a));
    EXPECT_TRUE(a->isValid());
    EXPECT_TRUE(a->isImported());
    EXPECT_EQ(a->getUniversalId(), db->convertIdToUniversalId(1));
    EXPECT_EQ(a->getIdentifier(), Identifier<Track>(Id<Track>(1), Uuid(c->getUuid())));
    EXPECT_EQ(a->originTrackId().getValue(), 1);

    // A track without a cover is found too, with an empty hash and no image.
    auto b = load(2);
    ASSERT_TRUE(b);
    EXPECT_EQ(b->title().getValue(), "B");
    EXPECT_EQ(b->getAlbumArtHash(), "");
    EXPECT_FALSE(b->hasAlbumArt());
    EXPECT_EQ(b->getLengthCalculated(), 1);

    std::shared_ptr<Track> missing = b;
    EXPECT_EQ(Track::findById(9, *c, missing), RowNotFound);
    EXPECT_EQ(missing.get(), b.get());
    EXPECT_FALSE(missing->isValid());
    EXPECT_EQ(missing->getUniversalId(), -1);
    EXPECT_THROW(missing->getDatabaseUuid(), std::logic_error);

    // A database on no drive cannot give its tracks a drive.
    auto loose = librarian->addDatabase(path("loose.db"));
    auto looseConnection = open(loose);
    std::shared_ptr<Track> none;
    EXPECT_EQ(Track::findById(1, *looseConnection, none), NoDrive);
}

TEST_F(TrackLifecycleTest, LiveTracksFollowSavesUniversalIdChangesAndRemovals)
{
    auto live = load(1);
    live->registerHandlers(librarian->getNotifier());
    live->registerHandlers(librarian->getNotifier());
    live->title().setValue("edited");
    const long long id = live->getUniversalId();

    auto saved = load(1);
    saved->artist().setValue("Z");
    saved->rating().setValue(5);
    saved->title().setValue("other");
    librarian->getNotifier().notify(TrackNotification::Changed { saved, false, id });
    EXPECT_EQ(live->artist().getValue(), "Z");
    EXPECT_EQ(live->rating().getValue(), 5);
    EXPECT_EQ(live->title().getValue(), "edited");
    EXPECT_TRUE(live->title().isChanged());
    EXPECT_FALSE(live->artist().isChanged());

    // Another id, no track, or itself: nothing changes.
    saved->artist().setValue("Q");
    librarian->getNotifier().notify(TrackNotification::Changed { saved, false, id + 100 });
    librarian->getNotifier().notify(TrackNotification::Changed { nullptr, false, id });
    librarian->getNotifier().notify(TrackNotification::Changed { live, false, id });
    EXPECT_EQ(live->artist().getValue(), "Z");

    librarian->getNotifier().notify(TrackNotification::Removed { { id + 1, id + 2 } });
    EXPECT_TRUE(live->isValid());
    librarian->getNotifier().notify(TrackNotification::Removed { { id + 1, id } });
    EXPECT_FALSE(live->isValid());
    EXPECT_EQ(live->getUniversalId(), -1);

    auto other = Track::createCopyAndRegisterAsListener(load(2));
    const long long otherId = other->getUniversalId();
    librarian->getNotifier().notify(TrackNotification::UniversalIdChanged { otherId, otherId + 50 });
    EXPECT_FALSE(other->isValid());
    EXPECT_EQ(other->getUniversalId(), -1);
    // A track nobody holds any more is skipped.
    other.reset();
    librarian->getNotifier().notify(TrackNotification::UniversalIdChanged { otherId + 50, otherId + 51 });

    Track unowned;
    EXPECT_THROW(unowned.registerHandlers(librarian->getNotifier()), std::bad_weak_ptr);
}

TEST_F(TrackLifecycleTest, CopiesClearedMetadataAndOrigins)
{
    auto a = load(1);
    a->setStreamingTrackRef(std::make_shared<int>(3));
    auto copy = a->copy();
    EXPECT_EQ(copy->title().getValue(), "A");
    EXPECT_EQ(copy->getUniversalId(), a->getUniversalId());
    EXPECT_EQ(copy->getDatabase(), db);
    EXPECT_TRUE(copy->isValid());
    EXPECT_FALSE(copy->getStreamingTrackRef());
    EXPECT_FALSE(copy->isChanged());
    Track::assignTrackDataToTrack(*a, *a, false);
    EXPECT_EQ(a->title().getValue(), "A");

    a->path().setValue("kept");
    a->path().resetChanged();
    a->clearMetaData();
    for (ValueBase* text : std::initializer_list<ValueBase*> { &a->title(), &a->artist(), &a->album(), &a->genre(),
             &a->comment(), &a->label(), &a->composer(), &a->remixer(), &a->fileType(), &a->albumArtText() }) {
        EXPECT_TRUE(text->isNull()) << text->getColumnName();
        EXPECT_TRUE(text->isChanged() || text->getColumnName() != "title") << text->getColumnName();
    }
    EXPECT_TRUE(a->title().isChanged());
    EXPECT_EQ(a->key().getValue(), Track::kInvalidKeyIndex);
    EXPECT_EQ(a->rating().getValue(), 0);
    EXPECT_TRUE(a->length().isNull());
    EXPECT_FALSE(a->length().isChanged());
    EXPECT_EQ(a->path().getValue(), "kept");
    EXPECT_FALSE(a->path().isChanged());

    const std::string uuid(36, 'u');
    struct Case
    {
        long long id;
        std::string uuid;
        bool set;
    };
    for (const Case& k : { Case { 0, uuid, false }, Case { 5, "", false }, Case { 5, uuid, true } }) {
        auto t = load(2);
        t->resetOrigin(Identifier<Track>(Id<Track>(k.id), Uuid(k.uuid)));
        EXPECT_EQ(t->originTrackId().isNull(), !k.set);
        EXPECT_EQ(t->originDatabaseUuid().isNull(), !k.set);
        EXPECT_EQ(t->originTrackId().isChanged(), k.set);
        if (k.set)
            EXPECT_EQ(t->originDatabaseUuid().getValue(), uuid);
    }
}

TEST_F(TrackLifecycleTest, PathsResolveAgainstTheLibraryFolderAndFollowARemount)
{
    auto a = load(1);
    EXPECT_EQ(a->getAbsoluteFilePath(), drivePath + "/Music/a.mp3");
    EXPECT_EQ(a->getAbsoluteFileDirectory(), drivePath + "/Music");

    // The drive comes back under another mount point.
    const std::string moved = path("moved");
    librarian->remounts.emplace_back(drivePath, moved);
    a->path().setValue(drivePath + "/Music/a.mp3");
    EXPECT_EQ(a->getAbsoluteFilePath(), moved + "/Music/a.mp3");
    librarian->remounts.clear();

    // Stored form: relative in a library database, absolute in the file-system database.
    a->path().setValue(drivePath + "/Music/sub/../c.mp3");
    a->makePathRelativeToDatabasePath(*db);
    EXPECT_EQ(a->path().getValue(), "../Music/c.mp3");
    EXPECT_TRUE(a->path().isChanged());
    auto fs = librarian->addDatabase(drivePath + "/Library/fs.db", FileSystemDatabase);
    a->path().setValue(drivePath + "/Music/c.mp3");
    a->makePathRelativeToDatabasePath(*fs);
    EXPECT_EQ(a->path().getValue(), drivePath + "/Music/c.mp3");

    Track loose;
    loose.path().setValue("x/./y/../z.mp3");
    EXPECT_EQ(loose.getAbsoluteFilePath(), "x/z.mp3");
    loose.path().setValue("net://host/a//b.mp3");
    EXPECT_EQ(loose.getAbsoluteFilePath(), "net://host/a/b.mp3");
    EXPECT_EQ(db->getAbsoluteFilePath("net://host/a//b.mp3"), "net://host/a/b.mp3");
    loose.path().setValue("C:\\music\\d.mp3");
    EXPECT_EQ(loose.getAbsoluteFileDirectory(std::shared_ptr<Database>()), "");
    loose.path().setValue("dir\\sub/d.mp3");
    EXPECT_EQ(loose.getAbsoluteFileDirectory(std::shared_ptr<Database>()), "dir/sub");
}

TEST_F(TrackLifecycleTest, StoredPathsFromADriveCannotLeaveIt)
{
    auto a = load(1);
    std::ofstream(drivePath + "/Music/a.mp3") << "x";
    const std::string outside = path("outside");
    boost::filesystem::create_directories(outside);
    boost::filesystem::create_symlink(outside, drivePath + "/Music/link");
    struct Case
    {
        std::string stored;
        bool allowed;
    };
    const Case cases[] = {
        { "../Music/a.mp3", true },
        { "../Music/new.mp3", true },
        { "../../outside/a.mp3", false },
        { "../../drive_sibling/a.mp3", false },
        { "../Music/link/a.mp3", false },
        { "/etc/passwd", false },
        { "net://host/a.mp3", false },
        { "", false },
    };
    for (const Case& k : cases) {
        a->path().setValue(k.stored);
        std::string real;
        EXPECT_EQ(a->getVerifiedAbsoluteFilePath(real) == Success, k.allowed) << k.stored << " -> " << real;
    }
}

TEST_F(TrackLifecycleTest, CopiedFilesAreThoseFromAnotherLibrary)
{
    auto fs = librarian->addDatabase(drivePath + "/Library/fs.db", FileSystemDatabase);
    auto fsConnection = open(fs);
    auto a = load(1);
    bool copied = true;
    EXPECT_EQ(a->wasTrackFileCopied(copied), Success);
    EXPECT_FALSE(copied);
    a->originDatabaseUuid().setValue(fsConnection->getUuid());
    EXPECT_EQ(a->wasTrackFileCopied(copied), Success);
    EXPECT_FALSE(copied);
    a->originDatabaseUuid().setValue(std::string(36, 'f'));
    EXPECT_EQ(a->wasTrackFileCopied(copied), NoConnection);
    EXPECT_TRUE(copied);
    Track loose;
    EXPECT_EQ(loose.wasTrackFileCopied(copied), NoDatabase);
    EXPECT_FALSE(copied);
}

} // namespace
