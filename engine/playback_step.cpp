#include "engine/playback_step.h"

#include "engine/engine_log.h"
#include "engine/recording_player.h"

run_mousePlayback::run_mousePlayback(const MousePlaybackData &record)
    : m_record(record)
{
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
    m_player->setFile(m_record.path + QStringLiteral(".tvmr"));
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
