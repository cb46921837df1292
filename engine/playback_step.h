#pragma once

#include "engine/action_records.h"
#include "engine/setup_record.h"
#include "engine/step_runner.h"

#include <memory>

class MouseWork1;

// The file of a recording that a step stores without its extension: "<path>.tvmr", or, when
// no such file exists, the one whose extension differs only in case ("REC.TVMR" chosen in a
// dialog is stored as "REC").
QString recordingFileFor(const QString &storedPath);

// Plays a mouse recording (kind 12) on the run's own thread and event loop, with the timing
// settings of the state file (a short or missing state file gives the defaults for what it
// lacks). The step succeeds when the recording was played to its end and fails when there was
// nothing to play (missing, unreadable or empty file). Deleting the step (a stop of the run)
// ends the playback and releases every button it holds.
class run_mousePlayback : public StepRunner
{
    Q_OBJECT
public:
    explicit run_mousePlayback(const MousePlaybackData &record);
    ~run_mousePlayback() override;

    void start() override;

private:
    void onPlaybackEnd(bool ok);

    const MousePlaybackData &m_record;
    SetUpRecord m_settings;
    std::unique_ptr<MouseWork1> m_player;
};
