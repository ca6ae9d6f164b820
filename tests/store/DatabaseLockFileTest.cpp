#include "LockFileFixture.h"

#include "store/DatabaseError.h"
#include "store/DatabaseLockFile.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

using store::DatabaseLockFile;

namespace {

using LockFileTest = LockFileFixture;

// Where two threads wait for each other. (The compiler's std::barrier was seen to miss a
// wake-up under Wine now and then, which would hang the test rather than fail it.)
class Meeting
{
public:
    void ArriveAndWait()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        if (++arrived_ == 2)
            met_.notify_all();
        else
            met_.wait(lock, [this] { return arrived_ == 2; });
    }

private:
    std::mutex mutex_;
    std::condition_variable met_;
    int arrived_ = 0;
};

} // namespace

TEST(LockFilePath, SitsBesideTheDatabaseWithTheLdbExtension)
{
    EXPECT_EQ(store::LockFilePathFor(QStringLiteral("/opt/kelo/KELODATA/data/HB_data1.dat")),
              QStringLiteral("/opt/kelo/KELODATA/data/HB_data1.ldb"));
}

TEST_F(LockFileTest, HeldFileResistsDeletionAndIsGoneAfterRelease)
{
    DatabaseLockFile lock;
    lock.Acquire(path);
    EXPECT_TRUE(lock.IsHeld());
    EXPECT_FALSE(lock.SharedWithOthers());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(store::TryDeleteLockFile(path));
    EXPECT_TRUE(store::IsLockFileHeld(path));

    lock.Release();
    EXPECT_FALSE(lock.IsHeld());
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(store::IsLockFileHeld(path));
    EXPECT_FALSE(store::TryDeleteLockFile(path));   // nothing there
}

TEST_F(LockFileTest, FolderThatCannotHoldTheFileGivesAnError)
{
    DatabaseLockFile lock;
    EXPECT_THROW(lock.Acquire(dir.filePath(QStringLiteral("no/such/folder/HB_data1.ldb"))), store::DatabaseError);
    EXPECT_FALSE(lock.IsHeld());
}

// Two holders in two threads, started at the same instant: the locks belong to the open files,
// not to the process, so of each pair exactly one finds itself alone however their steps
// interleave, and the last to go deletes the file.
TEST_F(LockFileTest, OfTwoHoldersInThreadsStartedTogetherExactlyOneIsAlone)
{
    for (int round = 0; round < 300; ++round) {
        Meeting start;
        Meeting answered;
        std::array<int, 2> alone = {-1, -1};
        std::array<std::string, 2> failures;
        // Each holds its lock until both have answered, as two running copies would.
        auto holding = [&](int index) {
            start.ArriveAndWait();
            try {
                DatabaseLockFile lock;
                lock.Acquire(path);
                alone[index] = lock.SharedWithOthers() ? 0 : 1;
                answered.ArriveAndWait();
            } catch (const std::exception &error) {
                failures[index] = error.what();
                answered.ArriveAndWait();
            }
        };
        std::thread first(holding, 0);
        std::thread second(holding, 1);
        first.join();
        second.join();
        ASSERT_EQ(failures[0] + failures[1], "") << "round " << round;
        ASSERT_EQ(alone[0] + alone[1], 1) << "round " << round << ": " << alone[0] << alone[1];
        ASSERT_FALSE(QFileInfo::exists(path)) << "round " << round;
    }
}
