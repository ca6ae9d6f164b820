// A tmpfs of a given size mounted over a folder (the folder's files are copied onto it), or
// mounted read-only; lazily unmounted when it goes. Needs the right to mount (the superuser in
// a container that allows it): Mounted() says whether it worked. Linux only.
#pragma once

#include <QString>

namespace testsupport {

class SmallFileSystem
{
public:
    enum class Access { ReadWrite, ReadOnly };

    SmallFileSystem(const QString &folder, const QString &size, Access access = Access::ReadWrite);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool Mounted() const { return mounted_; }

    // Writes a file until the file system has no room left.
    void Fill(const QString &path);

private:
    QString folder_;
    bool mounted_ = false;
};

} // namespace testsupport
