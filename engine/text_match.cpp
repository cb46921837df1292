/*
 * Locates a wanted text among recognised words and their boxes. findTextBox trims enclosing marks
 * and drops words that cannot start a match. It scores a run of joined words from each start
 * through matchRatioFrom and countCharMatches, then unites the boxes of the best run's
 * neighbouring words with mergeRects. Every function is stateless.
 */
#include "engine/text_match.h"

#include <vector>

int countCharMatches(const QString &wanted, const QString &recognised)
{
    // Longest common subsequence, one row at a time.
    std::vector<int> previous(size_t(wanted.size()) + 1, 0);
    // After each swap, current holds an older row. Each entry from 1 on is rewritten before it is
    // read, and entry 0 is never written, so it stays 0. For wanted "abc" and recognised "axc" the
    // result is 2.
    std::vector<int> current(previous.size(), 0);
    for (const QChar c : recognised) {
        for (int k = 0; k < wanted.size(); ++k)
            current[size_t(k) + 1] = c == wanted[k] ? previous[size_t(k)] + 1
                                                    : qMax(previous[size_t(k) + 1], current[size_t(k)]);
        previous.swap(current);
    }
    return previous.back();
}

double matchRatioFrom(const QString &wanted, const QStringList &words, int start, QList<int> *indices)
{
    if (wanted.isEmpty())
        return 0;
    QString joined;
    // Stops once the joined text is as long as wanted, taking the word that crosses that length.
    // For wanted "hello world" (11) with words "hello", "wor", "ld", "x", all four are joined (5,
    // 8, 10, 11 characters).
    for (int i = start; i < words.size() && joined.size() < wanted.size(); ++i) {
        if (indices)
            indices->append(i);
        joined += words.at(i);
    }
    return double(countCharMatches(wanted, joined)) / double(wanted.size());
}

bool boxesAdjacent(const QRect &a, const QRect &b)
{
    // Counted in 64 bits so that three widths or heights added to a coordinate cannot overflow
    // int.
    const qint64 left = qint64(a.x()) - 2 * qint64(a.width());
    const qint64 right = qint64(a.x()) + 3 * qint64(a.width());
    const qint64 top = qint64(a.y()) - 2 * qint64(a.height());
    const qint64 bottom = qint64(a.y()) + 3 * qint64(a.height());
    auto within = [](qint64 v, qint64 low, qint64 high) { return v >= low && v <= high; };
    return within(b.x(), left, right) && within(qint64(b.x()) + b.width(), left, right)
        && within(b.y(), top, bottom) && within(qint64(b.y()) + b.height(), top, bottom);
}

namespace {

bool isEnclosingMark(QChar c)
{
    switch (c.category()) {
    case QChar::Punctuation_Open: // ( [ { （ 【 《 「 『 〔 ...
    case QChar::Punctuation_Close: // ) ] } ） 】 》 」 』 〕 ...
    case QChar::Punctuation_InitialQuote: // “ ‘ «
    case QChar::Punctuation_FinalQuote: // ” ’ »
    case QChar::Separator_Space: // also the ideographic space U+3000
        return true;
    default: break;
    }
    switch (c.unicode()) {
    case '"':
    case '\'':
    case '`':
    case '<':
    case '>':
    case 0x3002: // 。 ideographic full stop
    case 0xFF02: // ＂
    case 0xFF07: // ＇
    case 0xFF1C: // ＜
    case 0xFF1E: // ＞
    case 0xFF61: // ｡
        return true;
    }
    return c.isSpace();
}

} // namespace

QString trimEnclosingMarks(const QString &text)
{
    int begin = 0;
    int end = text.size();
    while (begin < end && isEnclosingMark(text.at(begin)))
        ++begin;
    while (end > begin && isEnclosingMark(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QRect findTextBox(const QString &wantedAsGiven, QStringList words, QList<QRect> boxes, double threshold)
{
    if (wantedAsGiven.isEmpty() || words.size() != boxes.size())
        return QRect();
    const QString trimmed = trimEnclosingMarks(wantedAsGiven);
    const bool trim = !trimmed.isEmpty();
    const QString wanted = trim ? trimmed : wantedAsGiven;
    // Walks backwards so removeAt never shifts an index still to be visited. boxes loses the same
    // entry so it stays paired with words.
    for (int i = words.size() - 1; i >= 0; --i) {
        if (trim)
            words[i] = trimEnclosingMarks(words.at(i));
        if (words.at(i).isEmpty() || !wanted.contains(words.at(i).at(0))) {
            words.removeAt(i);
            boxes.removeAt(i);
        }
    }

    double best = 0;
    QList<int> kept;
    for (int start = 0; start < words.size(); ++start) {
        QList<int> indices;
        const double ratio = matchRatioFrom(wanted, words, start, &indices);
        // Strictly greater, so the earlier start wins a tie. A best ratio of 0 keeps nothing,
        // which returns an empty rectangle.
        if (ratio > best) {
            best = ratio;
            kept = indices;
        }
    }
    if (kept.isEmpty() || threshold > best)
        return QRect();

    QRect box = boxes.at(kept.first());
    // Only a word adjacent to the one before it in the run is merged. A word that is not adjacent
    // is left out, yet it still serves as the reference for the next word.
    for (int i = 1; i < kept.size(); ++i)
        if (boxesAdjacent(boxes.at(kept.at(i - 1)), boxes.at(kept.at(i))))
            box = MyDefine::mergeRects(box, boxes.at(kept.at(i)));
    return box;
}

namespace MyDefine {

QRect mergeRects(const QRect &a, const QRect &b)
{
    return a.united(b);
}

} // namespace MyDefine
