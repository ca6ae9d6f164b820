/*
 * Mounts a tmpfs of the given size over a folder while keeping the folder's files. The constructor
 * copies them to a temporary folder, mounts, and copies them back onto the new file system; it can
 * then remount read-only. The destructor detaches the mount lazily only if mounting worked. Fill
 * writes 4096-byte blocks and then single bytes until writes fail, so that the last partial block
 * is used up too.
 */
#include "support/SmallFileSystem.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

SmallFileSystem::SmallFileSystem(const QString &folder, const QString &size, Access access) : folder_(folder)
{
    // The copy must come first, because once the tmpfs is mounted over the folder its old files
    // are hidden.
    QTemporaryDir saved;
    const QStringList files = QDir(folder).entryList(QDir::Files);
    for (const QString &file : files)
        QFile::copy(folder + u'/' + file, saved.filePath(file));
    const QByteArray options = "size=" + size.toLatin1();
    const QByteArray path = QFile::encodeName(folder);
    mounted_ = ::mount("tmpfs", path.constData(), "tmpfs", 0, options.constData()) == 0;
    for (const QString &file : files)
        QFile::copy(saved.filePath(file), folder + u'/' + file);
    // The read-only remount comes after the copying back, since a read-only mount would refuse the
    // copies; a failed remount makes Mounted() false.
    if (mounted_ && access == Access::ReadOnly)
        mounted_ = ::mount(nullptr, path.constData(), nullptr, MS_REMOUNT | MS_RDONLY, options.constData()) == 0;
}

SmallFileSystem::~SmallFileSystem()
{
    if (mounted_)
        ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
}

void SmallFileSystem::Fill(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const QByteArray block(4096, 'f');
    while (::write(fd, block.constData(), static_cast<size_t>(block.size())) > 0) {
    }
    const char one = 'f';
    // Once a whole block no longer fits, single bytes fill what is left.
    while (::write(fd, &one, 1) > 0) {
    }
    ::close(fd);
}

} // namespace testsupport
