#pragma once

#include "engine/shell_state.h"
#include "widgets/dialog_frame.h"

#include <QCheckBox>
#include <QLabel>
#include <QMetaType>
#include <QPoint>
#include <QPushButton>
#include <QSpinBox>

#include <cstdint>

// What the recording editor's event dialog reports.
struct MouseSetData
{
    QPoint point;
    bool jitter = false;
    std::int32_t jitterX = 0;
    std::int32_t jitterY = 0;
    std::int32_t delay = 0; // ms
};
Q_DECLARE_METATYPE(MouseSetData)

// The recording editor's dialog for a wait, or the delay of a wheel event, in milliseconds.
class EditSet : public BaseDialog
{
    Q_OBJECT
public:
    explicit EditSet(const QString &title, QWidget *parent = nullptr);
    ~EditSet() override;

    // Shows the time; the range widens to hold a value beyond it, which is never cut.
    void setTime(int ms);

    QSpinBox timeBox;

signals:
    void timeSignalse(int time);
};

// The recording editor's dialog for a mouse event: its point (typed or picked on the screen),
// the jitter presets and its delay.
class MouseSet : public BaseDialog
{
    Q_OBJECT
public:
    MouseSet(WindowList *windowList, const QString &title, QWidget *parent = nullptr);
    ~MouseSet() override;

    void setData(const MouseSetData &data);
    MouseSetData data() const;
    // "选取坐标": the full-screen point picker fills X and Y with the clicked point.
    void pickPoint();

    QLabel caption;
    WindowList *windowList;
    QSpinBox xBox;
    QSpinBox yBox;
    QPushButton pickButton;
    QCheckBox jitterBox;
    QSpinBox jitterXBox;
    QSpinBox jitterYBox;
    QSpinBox delayBox;

signals:
    void mouseSignalse(MouseSetData mouse);

private:
    void connectButtons();
};
