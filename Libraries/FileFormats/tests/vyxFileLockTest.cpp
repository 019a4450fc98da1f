#include <QBuffer>
#include <QDataStream>
#include <gtest/gtest.h>

#include "FileFormats/vyxFileFactory.h"
#include "FileFormats/vyxFileLock.h"
#include "TestSupport/LogCapture.h"

namespace {

struct Entries
{
    std::shared_ptr<vyxFileMasterLock> master = std::make_shared<vyxFileMasterLock>();
    std::shared_ptr<vyxFileLock> a = master->createFileLock();
    std::shared_ptr<vyxFileLock> b = master->createFileLock();
    std::shared_ptr<vyxFileLock> c = master->createFileLock();
    std::shared_ptr<vyxFileLock> d = master->createFileLock();
};

TEST(vyxFileLockTest, ReadersAndWriterCoordinateThroughLevels)
{
    Entries e;
    EXPECT_EQ(e.a->tryLock(vyxFileLock::SHARED), vyxFileLock::SUCCESS);
    EXPECT_EQ(e.b->tryLock(vyxFileLock::RESERVED), vyxFileLock::SUCCESS);
    // New readers keep being admitted while a writer waits at RESERVED.
    EXPECT_EQ(e.c->tryLock(vyxFileLock::SHARED), vyxFileLock::SUCCESS);
    EXPECT_EQ(e.b->tryLock(vyxFileLock::EXCLUSIVE), vyxFileLock::BUSY);
    EXPECT_EQ(e.b->getLevel(), vyxFileLock::RESERVED);
    EXPECT_EQ(e.d->tryLock(vyxFileLock::RESERVED), vyxFileLock::BUSY);
    EXPECT_EQ(e.a->tryLock(vyxFileLock::NONE), vyxFileLock::SUCCESS);
    EXPECT_EQ(e.c->unlock(vyxFileLock::NONE), vyxFileLock::SUCCESS);
    EXPECT_EQ(e.b->tryLock(vyxFileLock::EXCLUSIVE), vyxFileLock::SUCCESS);
    EXPECT_EQ(e.d->tryLock(vyxFileLock::SHARED), vyxFileLock::BUSY);
    EXPECT_EQ(e.d->getLevel(), vyxFileLock::NONE);
}

TEST(vyxFileLockTest, ConflictTable)
{
    struct Case
    {
        vyxFileLock::Level other;
        vyxFileLock::Level requested;
        vyxFileLock::LockResult expected;
    };
    const Case cases[] = {
        { vyxFileLock::NONE, vyxFileLock::EXCLUSIVE, vyxFileLock::SUCCESS },
        { vyxFileLock::SHARED, vyxFileLock::SHARED, vyxFileLock::SUCCESS },
        { vyxFileLock::SHARED, vyxFileLock::RESERVED, vyxFileLock::SUCCESS },
        { vyxFileLock::SHARED, vyxFileLock::EXCLUSIVE, vyxFileLock::BUSY },
        { vyxFileLock::RESERVED, vyxFileLock::SHARED, vyxFileLock::SUCCESS },
        { vyxFileLock::RESERVED, vyxFileLock::RESERVED, vyxFileLock::BUSY },
        { vyxFileLock::RESERVED, vyxFileLock::EXCLUSIVE, vyxFileLock::BUSY },
        { vyxFileLock::EXCLUSIVE, vyxFileLock::SHARED, vyxFileLock::BUSY },
        { vyxFileLock::EXCLUSIVE, vyxFileLock::RESERVED, vyxFileLock::BUSY },
    };
    for (const Case& c : cases) {
        Entries e;
        e.a->setLevel(c.other);
        EXPECT_EQ(e.b->tryLock(c.requested), c.expected) << c.other << " vs " << c.requested;
    }
}

TEST(vyxFileLockTest, SameLevelLowerLevelAndFailedUnlock)
{
    Entries e;
    EXPECT_EQ(e.a->tryLock(vyxFileLock::RESERVED), vyxFileLock::SUCCESS);
    EXPECT_EQ(e.a->tryLock(vyxFileLock::RESERVED), vyxFileLock::SUCCESS);
    EXPECT_EQ(e.a->tryLock(vyxFileLock::SHARED), vyxFileLock::SUCCESS);
    EXPECT_EQ(e.a->getLevel(), vyxFileLock::SHARED);
    EXPECT_EQ(e.a->unlock(vyxFileLock::EXCLUSIVE), vyxFileLock::FAILED);
    EXPECT_EQ(e.a->getLevel(), vyxFileLock::SHARED);
}

TEST(vyxFileLockTest, IsReservedMeansExactlyReserved)
{
    Entries e;
    e.a->setLevel(vyxFileLock::EXCLUSIVE);
    EXPECT_FALSE(e.b->isReserved());
    e.a->setLevel(vyxFileLock::RESERVED);
    EXPECT_TRUE(e.b->isReserved());
}

TEST(vyxFileLockTest, DestroyedHolderFreesTheWay)
{
    Entries e;
    EXPECT_EQ(e.a->tryLock(vyxFileLock::EXCLUSIVE), vyxFileLock::SUCCESS);
    e.a.reset();
    EXPECT_EQ(e.b->tryLock(vyxFileLock::SHARED), vyxFileLock::SUCCESS);
    std::shared_ptr<vyxFileLock> clone = e.b->clone();
    EXPECT_EQ(clone->getLevel(), vyxFileLock::NONE);
    EXPECT_EQ(clone->tryLock(vyxFileLock::EXCLUSIVE), vyxFileLock::BUSY);
}

TEST(vyxFileLockTest, FileObjectsOfOnePathShareLocks)
{
    auto factory = std::make_shared<vyxFileFactory>(false);
    vyx::refptr<vyxFile> reader = factory->createFile("a/b.mp3", false);
    vyx::refptr<vyxFile> writer = factory->createFile("a/b.mp3", false);
    vyx::refptr<vyxFile> otherText = factory->createFile("a//b.mp3", false);
    vyx::refptr<vyxFile> clone = reader->clone();
    EXPECT_EQ(reader->lock(vyxFileLock::SHARED), vyxFileLock::SUCCESS);
    EXPECT_EQ(writer->lock(vyxFileLock::EXCLUSIVE), vyxFileLock::BUSY);
    EXPECT_EQ(clone->lock(vyxFileLock::EXCLUSIVE), vyxFileLock::BUSY);
    // The table key is the literal path text.
    EXPECT_EQ(otherText->lock(vyxFileLock::EXCLUSIVE), vyxFileLock::SUCCESS);
    EXPECT_EQ(clone->getLockLevel(), vyxFileLock::NONE);
    reader.reset();
    EXPECT_EQ(writer->lock(vyxFileLock::EXCLUSIVE), vyxFileLock::SUCCESS);
}

TEST(vyxFileLockTest, DestroyedFactoryReleasesEveryLevel)
{
    auto factory = std::make_shared<vyxFileFactory>(false);
    vyx::refptr<vyxFile> a = factory->createFile("x.flac", false);
    vyx::refptr<vyxFile> b = factory->createFile("x.flac", false);
    ASSERT_EQ(a->lock(vyxFileLock::EXCLUSIVE), vyxFileLock::SUCCESS);
    factory.reset();
    EXPECT_EQ(a->getLockLevel(), vyxFileLock::NONE);
    EXPECT_EQ(b->lock(vyxFileLock::SHARED), vyxFileLock::SUCCESS);
}

TEST(vyxFileLockTest, LockerHoldsLevelAndRefusesConflicts)
{
    auto factory = std::make_shared<vyxFileFactory>(false);
    vyx::refptr<vyxFile> reader = factory->createFile("song.mp3", false);
    vyx::refptr<vyxFile> writer = factory->createFile("song.mp3", false);
    {
        vyxFileLocker shared(reader, vyxFileLock::SHARED);
        EXPECT_EQ(reader->getLockLevel(), vyxFileLock::SHARED);
        EXPECT_THROW(vyxFileLocker(reader, vyxFileLock::SHARED), vyxFileLocker::RecursiveLockException);
        EXPECT_THROW(vyxFileLocker(writer, vyxFileLock::EXCLUSIVE), vyxFileLocker::LockFailException);
        EXPECT_EQ(writer->getLockLevel(), vyxFileLock::NONE);
    }
    EXPECT_EQ(reader->getLockLevel(), vyxFileLock::NONE);
    EXPECT_NO_THROW(vyxFileLocker(writer, vyxFileLock::EXCLUSIVE));
    EXPECT_THROW(vyxFileLocker(vyx::refptr<vyxFile>(), vyxFileLock::SHARED), std::runtime_error);
    EXPECT_STREQ(vyxFileLocker::LockFailException().what(), "vyxFile locking failed");
    EXPECT_STREQ(vyxFileLocker::RecursiveLockException().what(), "vyxFile was already locked");
}

TEST(vyxFileLockTest, LockerOutlivingItsFileDoesNothing)
{
    auto factory = std::make_shared<vyxFileFactory>(false);
    vyx::refptr<vyxFile> file = factory->createFile("gone.mp3", false);
    auto locker = std::make_unique<vyxFileLocker>(file, vyxFileLock::SHARED);
    file.reset();
    testsupport::LogCapture log;
    locker.reset();
    EXPECT_FALSE(log.contains("Failed to unlock file:"));
}

TEST(vyxFileLockTest, LockResultTravelsAsOneSignedByte)
{
    QByteArray bytes;
    {
        QDataStream out(&bytes, QIODevice::WriteOnly);
        out << vyxFileLock::BUSY << vyxFileLock::FAILED << vyxFileLock::SUCCESS;
    }
    EXPECT_EQ(bytes, QByteArray("\x00\xff\x01", 3));
    QDataStream in(bytes);
    vyxFileLock::LockResult a, b, c;
    in >> a >> b >> c;
    EXPECT_EQ(a, vyxFileLock::BUSY);
    EXPECT_EQ(b, vyxFileLock::FAILED);
    EXPECT_EQ(c, vyxFileLock::SUCCESS);
}

} // namespace
