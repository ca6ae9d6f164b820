#pragma once
// Base of the file-writer tests: a temporary folder for the written files and the Windows-1252
// code page for the texts, put back to the default afterwards.

#include "platform/CodePage.h"
#include "platform/SystemError.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class ExportFolderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        platform::SetAnsiCodePage(1252);
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override { platform::SetAnsiCodePage(0); }

    QString Path(const QString &name) const { return dir.filePath(name); }

    // The system's own reasons for a file that cannot be made because a folder on its path is
    // missing, or is a file. Windows says both with ERROR_PATH_NOT_FOUND.
#ifdef _WIN32
    static QString MissingFolderReason() { return platform::SystemErrorReason(3); }
    static QString FileInPathReason() { return platform::SystemErrorReason(3); }
#else
    static QString MissingFolderReason() { return QStringLiteral("No such file or directory"); }
    static QString FileInPathReason() { return QStringLiteral("Not a directory"); }
#endif

    QTemporaryDir dir;
};
