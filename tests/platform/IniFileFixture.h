#pragma once
// The settings-file tests' fixture: a temporary folder with HBAPP.INI written and read in it.

#include "platform/IniFile.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

class IniFileFixture : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(dir_.isValid()); }

    QString path(const QString &name = "HBAPP.INI") const { return dir_.path() + "/" + name; }

    // Writes content to the test file and returns its path.
    QString file(const QByteArray &content, const QString &name = "HBAPP.INI") const
    {
        testsupport::WriteFileBytes(path(name), content);
        return path(name);
    }

    QString read(const QString &section, const QString &key, const QString &fileName,
                 const QString &defaultValue = "<default>") const
    {
        return platform::GetPrivateProfileString(section, key, defaultValue, fileName);
    }

    QStringList entries() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden); }

    QTemporaryDir dir_;
};
