// The macro editor with a long macro: 2,000 steps of all 22 kinds in a macro file. Prints
// medians: opening the file into a shown editor (read, rows, catalogue, first paint), deleting
// every step as one batch, and undoing that deletion (the steps and their rows back, painted).
// Run (under Xvfb, or with QT_QPA_PLATFORM=offscreen): build/bin/bench_editor [runs]
#include "editor/edit_macro.h"
#include "support/bench_timing.h"
#include "widgets/gui_setup.h"

#include <QApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using testsupport::medianMs;

constexpr int kSteps = 2000;

// Lets the window lay out and paint what changed.
void settle()
{
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    plenvo::installFontSubstitutions();
    plenvo::registerResources();
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    QTemporaryDir dir;
    MacroEditInfo info;
    info.path = dir.filePath(QStringLiteral("long.tvmc"));
    info.name = QStringLiteral("long");
    StepList steps;
    for (int i = 0; i < kSteps; ++i)
        steps << createActionData(i % kActionKindCount);
    if (saveMacroFile(steps, info) != MacroFileStatus::ok) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(info.path));
        return 1;
    }
    WindowList windows;
    info.windowList = &windows;

    std::unique_ptr<EditMacro> editor;
    const double open = medianMs(
        runs, [&] { editor.reset(); },
        [&] {
            editor = std::make_unique<EditMacro>(info);
            editor->show();
            settle();
        });
    if (editor->steps().size() != kSteps) {
        std::fprintf(stderr, "opened %d steps, not %d\n", int(editor->steps().size()), kSteps);
        return 1;
    }

    const auto tickAll = [&] {
        if (!editor->stepList.batchMode())
            editor->batchEditButton.click();
        for (int n = 1; n <= editor->stepList.count(); ++n)
            editor->stepList.setChecked(n, true);
    };
    const double remove = medianMs(
        runs,
        [&] {
            if (editor->steps().isEmpty())
                editor->undo();
            tickAll();
        },
        [&] {
            editor->deleteCheckedSteps();
            settle();
        });
    const double undo = medianMs(
        runs,
        [&] {
            if (!editor->steps().isEmpty()) {
                tickAll();
                editor->deleteCheckedSteps();
                settle();
            }
        },
        [&] {
            editor->undo();
            settle();
        });
    if (editor->steps().size() != kSteps) {
        std::fprintf(stderr, "undo left %d steps, not %d\n", int(editor->steps().size()), kSteps);
        return 1;
    }

    std::printf("editor_open_2000_steps: %.1f ms\n", open);
    std::printf("editor_delete_all_2000_steps: %.1f ms\n", remove);
    std::printf("editor_undo_delete_all_2000_steps: %.1f ms\n", undo);
    return 0;
}
