#pragma once

#include <QImage>
#include <QList>
#include <QRect>
#include <QStringList>

// The words that text recognition (Tesseract, language "chi_sim") reads in a picture, with one
// box each in the picture's coordinates; blank words are left out. The picture is read as
// 8-bit grey. No words when the language data cannot be loaded.
// Each thread keeps one recognition engine for its life and clears what it learnt after every
// call, so a result never depends on earlier calls.
// Inside a StopWatchScope (parallel_bands.h) the recognition runs on a reader thread of its own
// (which keeps its engine while it is used): the call returns with nothing as soon as the
// watched thread is asked to stop, and the reader gives up at its next word.
QStringList ocrWords(const QImage &image, QList<QRect> *boxes);

// The folder that holds chi_sim.traineddata: "data" beside the program.
QString ocrDataPath();
