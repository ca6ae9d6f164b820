#pragma once
// The lock-file tests' fixture: a temporary folder and the lock file's path in it.

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class LockFileFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        path = dir.filePath(QStringLiteral("HB_data1.ldb"));
    }
    QTemporaryDir dir;
    QString path;
};
