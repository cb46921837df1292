/*
 * Converts a step node to and from the JSON object a macro file stores for it, and encodes the
 * find-picture template image. Writing puts the record's stored bytes, in Base64, under "data" and
 * lets the writeHandles overload of the record type add the texts, lists and picture that live
 * outside those bytes. Reading builds a default record of the kind, fills its bytes and calls the
 * matching readHandles. visitActionType chooses both overloads from the kind at run time, and the
 * template overloads make kinds without extra members a no-op.
 */
#include "engine/action_json.h"

#include "engine/action_kinds.h"
#include "engine/engine_log.h"

#include <QBuffer>
#include <QImageReader>
#include <QJsonArray>

#include <cmath>
#include <limits>

namespace {

// A template is cut from the screen; anything far beyond a screen is a damaged file, and
// decoding it could take gigabytes.
constexpr int kMaxPictureSide = 16384;
// 8192 × 8192 is 67,108,864 pixels: a 16384 × 4096 picture sits at both limits and passes, while
// 16384 × 4097 is refused by the pixel count although neither side exceeds 16384.
constexpr qint64 kMaxPicturePixels = qint64(8192) * 8192;

// Modifier keys are stored as the low byte of their Qt key code (Shift 0x20 ... Alt 0x23).
QString encodeModifiers(const QList<int> &modifiers)
{
    QByteArray bytes;
    for (int key : modifiers)
        bytes.append(char(key & 0xFF));
    return QString::fromLatin1(bytes.toBase64());
}

QList<int> decodeModifiers(const QJsonValue &value)
{
    QList<int> modifiers;
    // A missing or non-string value gives an empty text and so an empty list.
    for (char b : QByteArray::fromBase64(value.toString().toLatin1()))
        modifiers.append(0x01000000 + int(quint8(b)));
    return modifiers;
}

QJsonArray toJsonArray(const QStringList &list)
{
    QJsonArray array;
    for (const QString &s : list)
        array.append(s);
    return array;
}

QStringList toStringList(const QJsonValue &value)
{
    QStringList list;
    for (const QJsonValue &v : value.toArray())
        list.append(v.toString());
    return list;
}

// The members beside the stored bytes, per record type. Types without any take the template.
template <class T> void writeHandles(const T &, QJsonObject &) { }
// A non-template overload below taking the exact record type wins over these templates, so only
// the types listed here gain extra keys.
template <class T> void readHandles(T &, const QJsonObject &) { }

void writeHandles(const MouseClickData &r, QJsonObject &o)
{
    o["data_modifyList"] = encodeModifiers(r.modifiers);
}
void readHandles(MouseClickData &r, const QJsonObject &o)
{
    r.modifiers = decodeModifiers(o["data_modifyList"]);
}
void writeHandles(const KeysetClideData &r, QJsonObject &o)
{
    o["data_modifyList"] = encodeModifiers(r.modifiers);
}
void readHandles(KeysetClideData &r, const QJsonObject &o)
{
    r.modifiers = decodeModifiers(o["data_modifyList"]);
}
void writeHandles(const KeysetInputData &r, QJsonObject &o)
{
    o["data_QString"] = r.text;
}
void readHandles(KeysetInputData &r, const QJsonObject &o)
{
    r.text = o["data_QString"].toString();
}
void writeHandles(const LanguageData &r, QJsonObject &o)
{
    o["data_text"] = r.text;
}
void readHandles(LanguageData &r, const QJsonObject &o)
{
    r.text = o["data_text"].toString();
}
void writeHandles(const MousePlaybackData &r, QJsonObject &o)
{
    o["data_Path"] = r.path;
}
void readHandles(MousePlaybackData &r, const QJsonObject &o)
{
    r.path = o["data_Path"].toString();
}
void writeHandles(const InsertMacroData &r, QJsonObject &o)
{
    o["data_path"] = r.path;
}
void readHandles(InsertMacroData &r, const QJsonObject &o)
{
    r.path = o["data_path"].toString();
}
void writeHandles(const WebData &r, QJsonObject &o)
{
    // WebData, FileData and ExeData all use the key data_str; the kind decides which member it
    // fills.
    o["data_str"] = r.url;
}
void readHandles(WebData &r, const QJsonObject &o)
{
    r.url = o["data_str"].toString();
}
void writeHandles(const FileData &r, QJsonObject &o)
{
    o["data_str"] = r.path;
}
void readHandles(FileData &r, const QJsonObject &o)
{
    r.path = o["data_str"].toString();
}

void writeHandles(const FindPictureData &r, QJsonObject &o)
{
    // A null picture, or one that fails to encode, is written as an empty string, which
    // decodePicture reads back as a null image.
    o["data_photo"] = QString::fromLatin1(encodePicture(r.picture).toBase64());
}
void readHandles(FindPictureData &r, const QJsonObject &o)
{
    r.picture = decodePicture(QByteArray::fromBase64(o["data_photo"].toString().toLatin1()));
}

void writeHandles(const IfjumpIndexData &r, QJsonObject &o)
{
    o["data_okMacroStr"] = r.okMacro;
    o["data_noMacroStr"] = r.failMacro;
}
void readHandles(IfjumpIndexData &r, const QJsonObject &o)
{
    r.okMacro = o["data_okMacroStr"].toString();
    r.failMacro = o["data_noMacroStr"].toString();
}

void writeHandles(const ExeData &r, QJsonObject &o)
{
    o["data_str"] = r.path;
    o["data_name"] = r.name;
    o["data_strList"] = toJsonArray(r.arguments);
}
void readHandles(ExeData &r, const QJsonObject &o)
{
    r.path = o["data_str"].toString();
    r.name = o["data_name"].toString();
    r.arguments = toStringList(o["data_strList"]);
}

// "ST" as a whole number; anything else reads as 0, a whole number beyond int as no kind.
int readKind(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    const double d = value.toDouble();
    // A fractional kind such as 2.5 reads as 0, while 3e10 gives -1, which, like any value above
    // 21, yields a node without record.
    if (d != std::floor(d))
        return 0;
    if (d < std::numeric_limits<int>::min() || d > std::numeric_limits<int>::max())
        return -1;
    return int(d);
}

} // namespace

QByteArray encodePicture(const QImage &picture)
{
    QByteArray png;
    if (picture.isNull())
        return png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.save(&buffer, "PNG")) {
        qCWarning(lcEngine) << "Could not encode the picture of a find-picture step as PNG";
        return QByteArray();
    }
    return png;
}

QImage decodePicture(const QByteArray &data)
{
    if (data.isEmpty())
        return QImage();
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // size() reads only the header, so an oversized picture is refused before any pixels are
    // decoded; when the header gives no size the check is skipped and read() decides alone.
    const QSize size = reader.size();
    if (size.isValid()
        && (size.width() > kMaxPictureSide || size.height() > kMaxPictureSide
            || qint64(size.width()) * size.height() > kMaxPicturePixels)) {
        qCWarning(lcEngine) << "The picture of a find-picture step is too large to be a template:" << size;
        return QImage();
    }
    QImage image = reader.read();
    if (image.isNull())
        qCWarning(lcEngine) << "The picture of a find-picture step cannot be read:" << reader.errorString();
    return image;
}

QJsonObject actionToJson(const void *record, int kind)
{
    QJsonObject object;
    if (!record)
        return object;
    visitActionType(kind, [&](auto *type) {
        using T = std::remove_pointer_t<decltype(type)>;
        object["data"] = QString::fromLatin1(actionDataBytes(record, kind).toBase64());
        writeHandles(*static_cast<const T *>(record), object);
    });
    return object;
}

MacroDialogNode actionFromJson(const QJsonObject &step, bool *damaged)
{
    const int kind = readKind(step["ST"]);
    MacroDialogNode node = createActionData(kind);
    // complete stays false when visitActionType calls nothing, so a kind outside 0..21 also
    // reports damaged.
    bool complete = false;
    visitActionType(kind, [&](auto *type) {
        using T = std::remove_pointer_t<decltype(type)>;
        const QByteArray bytes = QByteArray::fromBase64(step["data"].toString().toLatin1());
        // Bytes beyond the record's size are dropped and still count as complete. The per-kind
        // keys are read even when the bytes were short, so texts and pictures survive a truncated
        // "data".
        complete = loadActionDataBytes(node.record.get(), kind, bytes);
        if (!complete)
            qCWarning(lcEngine) << "A step of kind" << kind << "holds" << bytes.size() << "of"
                                << actionRecordSize(kind) << "bytes; the rest reads as 0";
        readHandles(*static_cast<T *>(node.record.get()), step);
    });
    if (!node.hasRecord())
        qCWarning(lcEngine) << "A step of unknown kind" << kind << "has no record";
    if (damaged)
        *damaged = !complete;
    return node;
}
