#pragma once

// The recognition steps (kinds 6 to 9): look at the screen, one attempt per interval, until
// the record's target is found or the attempts run out. When found, the step may act on the
// place with the mouse (move, click, or remember it as the saved point) and choose where the
// macro goes on; after the last failed attempt it waits the record's failure wait and may
// choose another course. Every record is treated as the dialogs write it (`macroMode` 1): a
// record of mode 0 behaves the same, so the run never goes on while a step still searches.

#include "engine/action_records.h"
#include "engine/step_runner.h"

#include <QPoint>
#include <QRect>

// The fields that the four records share, under the same names (at different offsets).
struct RecognitionPlan
{
    qint32 count = 0;
    bool untilFound = false;
    quint8 intervalUnit = 0;
    qint32 intervalValue = 0;
    bool onFound = false;
    quint8 mouseAction = 0;
    quint8 clickPoint = 0; // picture and text only; the others act on the found point itself
    quint8 foundNext = 0;
    qint32 foundStep = 0;
    bool onMissing = false;
    quint8 missingUnit = 0;
    qint32 missingValue = 0;
    quint8 missingNext = 0;
    qint32 missingStep = 0;

    template <class Record> static RecognitionPlan of(const Record &r)
    {
        RecognitionPlan p;
        p.count = r.count;
        p.untilFound = r.untilFound != 0;
        p.intervalUnit = r.intervalUnit;
        p.intervalValue = r.intervalValue;
        p.onFound = r.onFound != 0;
        p.mouseAction = r.mouseAction;
        p.foundNext = r.foundNext;
        p.foundStep = r.foundStep;
        p.onMissing = r.onMissing != 0;
        p.missingUnit = r.missingUnit;
        p.missingValue = r.missingValue;
        p.missingNext = r.missingNext;
        p.missingStep = r.missingStep;
        return p;
    }
};

// Where in a found area of the given size the follow-up acts, from its top-left corner, by
// `clickPoint`: 0 the centre, 1 to 4 the quarter points (1 upper left, 2 lower left, 3 upper
// right, 4 lower right), 5 a random point inside the area; an unknown code acts like 0.
QPoint clickOffset(quint8 clickPoint, QSize size);

class RecognitionStepRunner : public StepRunner
{
    Q_OBJECT
public:
    void start() override;

    qint64 attempts() const { return m_attempts; }

protected:
    RecognitionStepRunner(const RecognitionPlan &plan, StepState &state);
    // One look at the screen. On success `found` is the found area in desktop coordinates
    // (an empty size for a found point).
    virtual bool search(QRect *found) = 0;
    // Where the follow-up acts in the found area.
    virtual QPoint actionPoint(const QRect &found) const { return found.topLeft(); }

private:
    void scheduleAttempt();
    void attempt();
    void followUp(QPoint point);

    const RecognitionPlan m_plan;
    StepState &m_state;
    const int m_ownIndex;
    qint64 m_attempts = 0;
};

// Kind 6: a picture; the follow-up acts at `clickPoint` of the match.
class run_findPicture : public RecognitionStepRunner
{
    Q_OBJECT
public:
    run_findPicture(const FindPictureData &record, StepState &state);
    // The next step follows at once, without the runner's 1 ms pause.
    int pauseAfterMs() const override { return 0; }

protected:
    bool search(QRect *found) override;
    QPoint actionPoint(const QRect &found) const override;

private:
    const FindPictureData &m_record;
};

// Kind 7: a colour; the follow-up acts at the first matching pixel.
class run_findColor : public RecognitionStepRunner
{
    Q_OBJECT
public:
    run_findColor(const FindColorData &record, StepState &state);

protected:
    bool search(QRect *found) override;

private:
    const FindColorData &m_record;
};

// Kind 8: a text; the follow-up acts at `clickPoint` of the text's box.
class run_language : public RecognitionStepRunner
{
    Q_OBJECT
public:
    run_language(const LanguageData &record, StepState &state);

protected:
    bool search(QRect *found) override;
    QPoint actionPoint(const QRect &found) const override;

private:
    const LanguageData &m_record;
};

// Kind 9: the colour of one point; the follow-up acts at that point.
class run_matchColor : public RecognitionStepRunner
{
    Q_OBJECT
public:
    run_matchColor(const MatchColorData &record, StepState &state);

protected:
    bool search(QRect *found) override;

private:
    const MatchColorData &m_record;
};
