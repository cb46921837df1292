/*
 * Finds the file behind a playback step's stored path and plays it through a MouseWork1 player.
 * The player's threadEnd signal becomes the step's result.
 */
#include "engine/playback_step.h"

#include "engine/engine_log.h"
#include "engine/recording_player.h"

#include <QDir>
#include <QFileInfo>

QString recordingFileFor(const QString &storedPath)
{
    const QString extension = QStringLiteral(".tvmr");
    const QString exact = storedPath + extension;
    if (QFileInfo::exists(exact))
        return exact;
    const QFileInfo stored(storedPath);
    const QStringList names = stored.dir().entryList(QDir::Files);
    // A name matches only when it has the stored name's length plus the extension's, begins with
    // the stored name exactly, and ends in the extension in any case. For example, stored "REC"
    // matches "REC.TvMr" but not "rec.tvmr".
    for (const QString &name : names)
        if (name.size() == stored.fileName().size() + extension.size() && name.startsWith(stored.fileName())
            && name.endsWith(extension, Qt::CaseInsensitive))
            return stored.dir().filePath(name);
    // With no match the exact path is still returned, so a missing file reaches the player and the
    // step fails.
    return exact;
}

run_mousePlayback::run_mousePlayback(const MousePlaybackData &record)
    : m_record(record)
{
    // The settings are read once, when the step is made, so they hold for the whole playback.
    MyDefine::readSettings(&m_settings);
}

run_mousePlayback::~run_mousePlayback()
{
    if (m_player)
        stopPlaybackThread(m_player.get());
}

void run_mousePlayback::start()
{
    m_player = std::make_unique<MouseWork1>(&m_settings, QString());
    m_player->setFile(recordingFileFor(m_record.path));
    connect(m_player.get(), &MouseWork1::threadEnd, this, &run_mousePlayback::onPlaybackEnd);
    m_player->startPlayback();
}

void run_mousePlayback::onPlaybackEnd(bool ok)
{
    if (!ok)
        qCWarning(lcEngine) << "recording" << m_record.path << "could not be played";
    stopPlaybackThread(m_player.get());
    // The player is still on the stack here; it is freed with this object, later.
    finishSoon(ok);
}
