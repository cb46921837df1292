#pragma once

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

// Finding a wanted text among the words that text recognition read, with their boxes.
// Characters compare exactly (UTF-16 code units).

// How many characters of the recognised text match the wanted text in order: the length of
// their longest common subsequence, so each recognised character counts at most once.
int countCharMatches(const QString &wanted, const QString &recognised);

// Joins words from start on until the joined text is at least as long as wanted; the share of
// wanted's characters that it matches (0..1). indices receives the joined words' indices.
double matchRatioFrom(const QString &wanted, const QStringList &words, int start, QList<int> *indices);

// b lies near a: within twice a's width beyond a's left and right edges, and within twice a's
// height beyond its top and bottom edges.
bool boxesAdjacent(const QRect &a, const QRect &b);

// text without the quotes, brackets and blanks around it (ASCII and CJK, the ideographic space
// and full stop among them); marks inside it stay. Recognition glues such marks to CJK words.
QString trimEnclosingMarks(const QString &text);

// The box of the run of words that best matches wanted, when its match ratio reaches threshold
// (0..1); an empty rectangle otherwise. Both sides are compared without their enclosing marks
// (trimEnclosingMarks), each word keeping its box; a wanted text of marks only is compared as it
// is. Words whose first character is not in wanted are left out first; among equal ratios the
// earlier run wins.
QRect findTextBox(const QString &wanted, QStringList words, QList<QRect> boxes, double threshold);

namespace MyDefine {

// The smallest rectangle that holds both.
QRect mergeRects(const QRect &a, const QRect &b);

} // namespace MyDefine
