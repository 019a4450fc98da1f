#include "TablesTestSupport.h"
#include "support/MinimalLibrary.h"

#include "Librarian/Device.h"
#include "Librarian/PerformanceData.h"
#include "Librarian/Track.h"
#include "Librarian/TrackNotification.h"

#include <boost/filesystem.hpp>
#include <cstdlib>

using namespace librarian;
using namespace librarian::tablestest;

namespace {

struct ChangeListener
{
    void onChanged(const TrackNotification::Changed& n) { seen.push_back(n.universalId); }
    std::vector<int64_t> seen;
};

class TrackSavingTest : public TablesFixture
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
        db = librarian->addDatabase(drivePath + "/Library/m.db");
        db->device = std::make_shared<minimal::FolderDrive>(drivePath);
        c = open(db);
        ASSERT_TRUE(c);
    }
    std::shared_ptr<Track> newTrack(const std::string& name)
    {
        auto t = Track::create();
        t->path().setValue(drivePath + "/Music/" + name);
        t->title().setValue(name);
        return t;
    }
    int count(const std::string& sql) { return std::stoi(single(*c, sql)); }

    std::string drivePath;
    std::shared_ptr<TestDatabase> db;
    std::unique_ptr<DatabaseConnectionSqlite> c;
};

TEST_F(TrackSavingTest, ABatchInsertsWithConsecutiveIdsOwnOriginsAndOneLogRowEach)
{
    std::vector<std::shared_ptr<Track>> tracks;
    for (int i = 0; i < 40; ++i)
        tracks.push_back(newTrack("t" + std::to_string(i) + ".mp3"));
    ASSERT_EQ(Track::insertMultiplePtr(*c, tracks.begin(), tracks.end()), Success);
    for (int i = 0; i < 40; ++i) {
        EXPECT_EQ(tracks[i]->id().getValue(), i + 1);
        EXPECT_EQ(tracks[i]->getUniversalId(), db->convertIdToUniversalId(i + 1));
        EXPECT_EQ(tracks[i]->getDatabase(), db);
        EXPECT_FALSE(tracks[i]->isChanged());
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE originTrackId = id AND originDatabaseUuid = '" + c->getUuid() + "'"), 40);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ChangeLog"), 40);
    EXPECT_EQ(single(*c, "SELECT path FROM Track WHERE id = 3"), "../Music/t2.mp3");
    // All tracks without a cover share one row.
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlbumArt"), 1);
    EXPECT_EQ(count("SELECT COUNT(DISTINCT albumArtId) FROM Track"), 1);

    // A batch colliding with a stored path fails whole and deletes nothing.
    std::vector<std::shared_ptr<Track>> colliding = { newTrack("new1.mp3"), newTrack("new2.mp3"), newTrack("t5.mp3") };
    colliding[2]->title().setValue("intruder");
    EXPECT_EQ(Track::insertMultiplePtr(*c, colliding.begin(), colliding.end()), ConstraintViolation);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track"), 40);
    EXPECT_EQ(single(*c, "SELECT title FROM Track WHERE path = '../Music/t5.mp3'"), "t5.mp3");

    // Rows that bring their ids replace nothing either.
    auto again = newTrack("other.mp3");
    again->id().setFromSqlValue(SqlValue(7LL));
    std::vector<std::shared_ptr<Track>> withIds = { again };
    EXPECT_EQ(Track::insertMultiplePtr(*c, withIds.begin(), withIds.end()), ConstraintViolation);
    EXPECT_EQ(single(*c, "SELECT title FROM Track WHERE id = 7"), "t6.mp3");
    std::vector<std::shared_ptr<Track>> none;
    EXPECT_EQ(Track::insertMultiplePtr(*c, none.begin(), none.end()), Success);
}

TEST_F(TrackSavingTest, SingleInsertsAndUpdatesWriteOnceAndAnnounce)
{
    auto listener = std::make_shared<ChangeListener>();
    librarian->getNotifier().addHandler(std::weak_ptr<ChangeListener>(listener), &ChangeListener::onChanged);

    auto a = newTrack("a.mp3");
    a->setAlbumArt(Blob { 1, 2, 3 });
    a->setAlbumArtHash(Track::calculateHashForAlbumArt(a->getAlbumArt().data(), 3));
    ASSERT_EQ(a->save(true, *c), Success);
    EXPECT_EQ(a->id().getValue(), c->retrieveLastInsertedId());
    EXPECT_EQ(listener->seen, (std::vector<int64_t> { a->getUniversalId() }));
    auto b = newTrack("b.mp3");
    b->setAlbumArt(a->getAlbumArt());
    b->setAlbumArtHash(a->getAlbumArtHash());
    ASSERT_EQ(b->save(false, *c), Success);
    EXPECT_EQ(count("SELECT COUNT(*) FROM AlbumArt"), 1);
    EXPECT_EQ(b->albumArtId().getValue(), a->albumArtId().getValue());

    auto duplicate = newTrack("a.mp3");
    EXPECT_EQ(duplicate->save(false, *c), ConstraintViolation);
    EXPECT_TRUE(duplicate->id().isNull());

    // Nothing changed: no SQL, nothing logged. One edit: one row, one log entry.
    const int logged = count("SELECT COUNT(*) FROM ChangeLog");
    EXPECT_EQ(a->update(), Success);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ChangeLog"), logged);
    a->artist().setValue("Artist");
    EXPECT_EQ(a->save(), Success);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ChangeLog"), logged + 1);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track"), 2);
    EXPECT_EQ(single(*c, "SELECT artist FROM Track WHERE id = " + std::to_string(a->id().getValue())), "Artist");
    EXPECT_EQ(listener->seen.size(), 2u);

    // A removed track can be written no more.
    b->registerHandlers(librarian->getNotifier());
    librarian->getNotifier().notify(TrackNotification::Removed { { b->getUniversalId() } });
    b->artist().setValue("x");
    EXPECT_EQ(b->update(false, *c), TrackNoLongerValid);
}

TEST_F(TrackSavingTest, AnOlderTrackObjectKeepsAnAnalysisStoredMeanwhile)
{
    auto a = newTrack("a.mp3");
    ASSERT_EQ(a->save(false, *c), Success);
    std::shared_ptr<Track> stale;
    ASSERT_EQ(Track::findById(a->id().getValue(), *c, stale), Success);

    PerformanceData data;
    ASSERT_EQ(PerformanceData::findById(a->id().getValue(), *c, data), Success);
    data.isAnalyzed.setValue(true);
    data.quickCues.setValue(Blob { 7 });
    ASSERT_EQ(data.save(*c), Success);

    stale->rating().setValue(5);
    ASSERT_EQ(stale->update(false, *c), Success);
    EXPECT_EQ(single(*c, "SELECT isAnalyzed || '/' || rating FROM Track"), "1/5");
    std::vector<std::shared_ptr<Track>> batch = { stale };
    stale->rating().setValue(2);
    ASSERT_EQ(Track::updateMultiplePtr(std::shared_ptr<DatabaseConnectionInterface>(open(db)), batch), Success);
    EXPECT_EQ(single(*c, "SELECT isAnalyzed || '/' || rating FROM Track"), "1/2");

    // An edit of the flag itself is written.
    std::shared_ptr<Track> fresh;
    ASSERT_EQ(Track::findById(a->id().getValue(), *c, fresh), Success);
    fresh->isAnalyzed().setValue(false);
    ASSERT_EQ(fresh->update(false, *c), Success);
    EXPECT_EQ(single(*c, "SELECT isAnalyzed FROM Track"), "0");
}

TEST_F(TrackSavingTest, BatchUpdatesAvailabilityAndMetadataCopies)
{
    std::vector<std::shared_ptr<Track>> tracks = { newTrack("a.mp3"), newTrack("b.mp3"), newTrack("c.mp3") };
    ASSERT_EQ(Track::insertMultiplePtr(*c, tracks.begin(), tracks.end()), Success);

    tracks[0]->genre().setValue("g");
    tracks[2]->path().setValue(drivePath + "/Music/a.mp3");
    std::shared_ptr<DatabaseConnectionInterface> shared = open(db);
    EXPECT_EQ(Track::updateMultiplePtr(shared, tracks), ConstraintViolation);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE genre = 'g'"), 0);
    EXPECT_EQ(Track::updateMultiplePtr(shared, {}), Success);

    EXPECT_EQ(Track::updateAvailablibilityStateOfTracksUniversalIds(*c, { 99999 }, false), Success);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE isAvailable = 0"), 0);
    EXPECT_EQ(Track::updateAvailablibilityStateOfTracksUniversalIds(
                  *c, { tracks[0]->getUniversalId(), tracks[1]->getUniversalId(), 99999 }, false),
        Success);
    EXPECT_EQ(count("SELECT COUNT(*) FROM Track WHERE isAvailable = 0"), 2);

    auto target = tracks[1];
    target->resetChangedStatusOfAllTrackMembers();
    auto source = tracks[0]->copy();
    source->setUniversalId(12345);
    source->title().setValue("new title");
    source->fileType().setValue("wav");
    source->originTrackId().setValue(77);
    target->copyMetaDataFromTrack(*source);
    EXPECT_EQ(target->title().getValue(), "new title");
    EXPECT_TRUE(target->title().isChanged());
    EXPECT_EQ(target->path().getValue(), "../Music/b.mp3");
    EXPECT_NE(target->originTrackId().getValue(), 77);
    EXPECT_NE(target->fileType().getValue(), "wav");
    EXPECT_FALSE(target->id().isChanged());
    source->setUniversalId(target->getUniversalId());
    source->artist().setValue("same id");
    target->copyMetaDataFromTrack(*source);
    EXPECT_NE(target->artist().getValue(), "same id");
}

} // namespace
