/*
 * Runs the screen-recognition steps. Each runner waits one interval, calls its subclass's search,
 * and repeats until a hit, until the attempts are used up, or until a stop is requested. A hit may
 * trigger a mouse follow-up at the point actionPoint derives from the found area, and may set
 * StepState's next index relative to the step's own. A final miss may set that index too, and ends
 * the step only after the record's failure wait. Subclasses differ only in how they search and,
 * for pictures and text, where in the area they act through clickOffset.
 */
#include "engine/recognition_steps.h"

#include "engine/engine_log.h"
#include "engine/input_steps.h"
#include "engine/my_define_input.h"
#include "engine/my_stop.h"
#include "engine/recognition.h"
#include "engine/saved_point.h"
#include "platform/input.h"

// Integer quarters and halves of the size: a 10×7 area gives centre (5, 3), top left (2, 1) and
// bottom right (6, 3). A zero size, as the colour steps report, puts every fixed choice at (0, 0).
QPoint clickOffset(quint8 clickPoint, QSize size)
{
    const int w = size.width();
    const int h = size.height();
    switch (ClickPoint(clickPoint)) {
    case ClickPoint::topLeft: return QPoint(w / 4, h / 4);
    case ClickPoint::bottomLeft: return QPoint(w / 4, (h / 4) * 3);
    case ClickPoint::topRight: return QPoint((w / 4) * 3, h / 4);
    case ClickPoint::bottomRight: return QPoint((w / 4) * 3, (h / 4) * 3);
    // Inside the area: its last pixel is at w - 1, h - 1.
    case ClickPoint::random: return QPoint(MyDefine::randomInt(0, qMax(0, w - 1)), MyDefine::randomInt(0, qMax(0, h - 1)));
    case ClickPoint::centre:
    default: return QPoint(w / 2, h / 2);
    }
}

// The step's index is read once, here, and used for every later follow-up target and log line,
// whatever currentIndex holds then.
RecognitionStepRunner::RecognitionStepRunner(const RecognitionPlan &plan, StepState &state)
    : m_plan(plan)
    , m_state(state)
    , m_ownIndex(state.currentIndex)
{
}

void RecognitionStepRunner::start()
{
    // The first attempt comes one interval after the start, as every later one.
    scheduleAttempt();
}

void RecognitionStepRunner::scheduleAttempt()
{
    // Each attempt gets its own timer, parented to the runner so it goes with it if it never
    // fires. After firing it is deleted later, not at once, because its own signal is still being
    // delivered.
    auto *interval = new MyStop(m_plan.intervalUnit, m_plan.intervalValue, this);
    connect(interval, &MyStop::delayedSignalse, this, [this, interval] {
        interval->deleteLater();
        attempt();
    });
}

void RecognitionStepRunner::attempt()
{
    if (stopRequested())
        return; // the run is ending; it deletes this step
    // The count is checked after this increment, so a count of 0 or 1 still gives one attempt.
    // With a count of 3, attempts 1 and 2 schedule another, and attempt 3 fails the step.
    ++m_attempts;
    QRect found;
    const bool seen = search(&found);
    // A search takes long; a stop that came meanwhile wins over what it found: nothing is
    // acted on, remembered or scheduled.
    if (stopRequested())
        return;
    if (seen) {
        qCDebug(lcEngine) << "step" << m_ownIndex + 1 << "found" << found << "on attempt" << m_attempts;
        if (m_plan.onFound) {
            followUp(actionPoint(found));
            m_state.nextIndex = StepState::followUp(m_plan.foundNext, m_plan.foundStep, m_ownIndex);
        }
        // A hit ends the step at once; with onFound off, there is no mouse action and nextIndex is
        // left untouched.
        reportEnd(true);
        return;
    }
    if (m_plan.untilFound || m_attempts < m_plan.count) {
        scheduleAttempt();
        return;
    }
    if (m_plan.onMissing)
        m_state.nextIndex = StepState::followUp(m_plan.missingNext, m_plan.missingStep, m_ownIndex);
    // The failure is reported only when the record's failure wait has run out.
    finishWhen(new MyStop(m_plan.missingUnit, m_plan.missingValue, this), false);
}

void RecognitionStepRunner::followUp(QPoint point)
{
    const auto action = FoundMouseAction(m_plan.mouseAction);
    switch (action) {
    case FoundMouseAction::move:
        platform::input().moveTo(point);
        return;
    case FoundMouseAction::savePoint:
        setSavedPoint(point);
        return;
    case FoundMouseAction::leftClick:
    case FoundMouseAction::leftDoubleClick:
    case FoundMouseAction::rightClick:
    case FoundMouseAction::rightDoubleClick:
    case FoundMouseAction::middleClick:
    case FoundMouseAction::middleDoubleClick: {
        // A click record with the record constructor's hold and double-click gap.
        MouseClickData click;
        click.position = point;
        click.moveFirst = 1;
        // For code 0 to mean a left click, leftClick must be 1, with the other five following in
        // the listed order. A value of 4 then gives code 3: button 1, double click.
        const int code = int(action) - 1;
        click.button = quint8(code / 2); // 0 left, 1 right, 2 middle
        click.action = quint8(code % 2); // 0 click, 1 double click
        performClick(click);
        return;
    }
    }
    // Reached only for a code outside the listed actions. Nothing is done, yet attempt still sets
    // the next index and reports the step as found.
    qCWarning(lcEngine) << "step" << m_ownIndex + 1 << "has an unknown follow-up action" << m_plan.mouseAction;
}

namespace {

template <class Record> RecognitionPlan withClickPoint(const Record &r)
{
    // of() leaves clickPoint at 0, the centre, so the picture and text records copy theirs here.
    RecognitionPlan p = RecognitionPlan::of(r);
    p.clickPoint = r.clickPoint;
    return p;
}

} // namespace

run_findPicture::run_findPicture(const FindPictureData &record, StepState &state)
    : RecognitionStepRunner(withClickPoint(record), state)
    , m_record(record)
{
}

bool run_findPicture::search(QRect *found)
{
    QPoint at;
    if (!findPictureOnScreen(&m_record, &at))
        return false;
    *found = QRect(at, m_record.picture.size());
    return true;
}

QPoint run_findPicture::actionPoint(const QRect &found) const
{
    return found.topLeft() + clickOffset(m_record.clickPoint, found.size());
}

run_findColor::run_findColor(const FindColorData &record, StepState &state)
    : RecognitionStepRunner(RecognitionPlan::of(record), state)
    , m_record(record)
{
}

bool run_findColor::search(QRect *found)
{
    QPoint at;
    if (!findColorOnScreen(&m_record, &at))
        return false;
    *found = QRect(at, QSize(0, 0));
    return true;
}

run_language::run_language(const LanguageData &record, StepState &state)
    : RecognitionStepRunner(withClickPoint(record), state)
    , m_record(record)
{
}

bool run_language::search(QRect *found)
{
    return findTextOnScreen(&m_record, found);
}

QPoint run_language::actionPoint(const QRect &found) const
{
    return found.topLeft() + clickOffset(m_record.clickPoint, found.size());
}

run_matchColor::run_matchColor(const MatchColorData &record, StepState &state)
    : RecognitionStepRunner(RecognitionPlan::of(record), state)
    , m_record(record)
{
}

bool run_matchColor::search(QRect *found)
{
    // The point is fixed by the record, so no position is asked back and the found area is that
    // point.
    if (!matchColorAtPoint(&m_record, nullptr))
        return false;
    *found = QRect(m_record.point, QSize(0, 0));
    return true;
}
