#pragma once

#include "engine/recording_reader.h"
#include "widgets/draggable_dialog.h"

#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QList>
#include <QPushButton>
#include <QRadioButton>

class QVBoxLayout;

// The frame of the scheduler's two windows: a frameless translucent window of windowSize with a
// shadowed card of cardWidth x cardHeight at (10, 10), a white title bar with the title and
// closeButton (which hides the window). The caller fills the returned card layout below the bar.
QVBoxLayout *buildSchedulerFrame(
    QDialog *window, QSize windowSize, QSize cardSize, const QString &title, QPushButton *closeButton);

// The task dialog "添加定时任务": a recording of the recording page, once ("定时") or every day
// ("每天"), and the start. The scheduler connects its buttons; the main window refills its
// recording choice before the scheduler is shown. Dynamic property "ST": the edited row + 1,
// 0 for a new task.
class Create : public DraggableDialog
{
    Q_OBJECT
public:
    Create();

    // The recording choice: one item per recording (its path, also as tooltip); the name of the
    // first one when there is any. Without recordings the name keeps its text, and "确定" adds
    // no task, as there is no recording to play.
    void refillRecordings(const QList<RecordingFileEntry> &recordings);
    // Selects item i and names the task after its recording.
    void selectRecording(int i);

    QPushButton closeButton;
    QLabel nameLabel;
    QComboBox recordingBox;
    QRadioButton onceButton;
    QRadioButton dailyButton;
    QDateTimeEdit startEdit;
    QPushButton okButton;
    QPushButton cancelButton;

private:
    void buildForm();
};
