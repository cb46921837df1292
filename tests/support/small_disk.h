#pragma once

#include <QByteArray>
#include <QString>

namespace testsupport {

// A small file system of its own (tmpfs: 64 KiB, 64 files) at a folder, gone with the object.
// Needs the right to mount (root).
class SmallDisk
{
public:
    explicit SmallDisk(const QString &folder);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool mounted() const { return m_mounted; }
    QString error() const { return m_error; }

    // Fills the disk with one file until only free bytes (whole pages) are left.
    bool fill(qint64 free);
    // Uses up every file the disk can hold, with empty ones.
    bool fillNames();

private:
    QByteArray m_folder;
    bool m_mounted = false;
    QString m_error;
};

} // namespace testsupport
