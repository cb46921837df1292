/*
 * Mounts a tmpfs of 64 KiB and 64 inodes on a folder for the object's life, then exhausts it on
 * request: bytes with one filler file, or names with empty files.
 */
#include "small_disk.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace testsupport {

SmallDisk::SmallDisk(const QString &folder)
    : m_folder(QFile::encodeName(folder))
{
    m_mounted
        = ::mount("tmpfs", m_folder.constData(), "tmpfs", MS_NOSUID | MS_NODEV, "size=64k,nr_inodes=64") == 0;
    if (!m_mounted)
        m_error = QString::fromLocal8Bit(std::strerror(errno));
}

SmallDisk::~SmallDisk()
{
    if (m_mounted)
        ::umount2(m_folder.constData(), MNT_DETACH);
}

bool SmallDisk::fill(qint64 free)
{
    const QByteArray path = m_folder + "/filler";
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray page(4096, 'f');
    off_t size = 0;
    for (;;) {
        const ssize_t n = ::write(fd, page.constData(), size_t(page.size()));
        if (n <= 0)
            break;
        size += n;
    }
    // Only ENOSPC counts as full. Truncating then gives back free bytes; for example, 65536 bytes
    // written and free 8192 truncate to 57344. A free larger than what was written truncates to
    // zero.
    const bool full = errno == ENOSPC && ::ftruncate(fd, size > free ? size - free : 0) == 0;
    ::close(fd);
    return full;
}

bool SmallDisk::fillNames()
{
    for (int i = 0;; ++i) {
        const int fd
            = ::open(m_folder + "/name" + QByteArray::number(i), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0)
            return errno == ENOSPC;
        ::close(fd);
    }
}

} // namespace testsupport
