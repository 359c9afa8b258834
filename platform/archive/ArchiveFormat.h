/*
 * Names shared by the reader and the writer: the keys of the keyed-archive frame, the class names
 * of the values the archive handles itself, the entry keys inside those values, and the media-time
 * keys. Each one is both what is written and what is looked for when reading, so changing one
 * changes the file format.
 */
#pragma once

#include <QString>
#include <QStringList>

// Names of the keyed-archive frame and of the value classes the archive reads and writes itself.
namespace platform::archive::format {

inline const QString kArchiverKey = QStringLiteral("$archiver");
inline const QString kArchiverName = QStringLiteral("NSKeyedArchiver");
inline const QString kVersionKey = QStringLiteral("$version");
constexpr quint64 kVersion = 100000;
inline const QString kTopKey = QStringLiteral("$top");
inline const QString kRootKey = QStringLiteral("root");
inline const QString kObjectsKey = QStringLiteral("$objects");
// In keyed archives the first entry of $objects is this string, and references to it read as null.
inline const QString kNullObject = QStringLiteral("$null");
inline const QString kClassKey = QStringLiteral("$class");
inline const QString kClassNameKey = QStringLiteral("$classname");
inline const QString kClassesKey = QStringLiteral("$classes");

// Class names of the built-in values; registered model classes write their own names instead.
inline const QString kArray = QStringLiteral("NSArray");
inline const QString kMutableArray = QStringLiteral("NSMutableArray");
inline const QString kDictionary = QStringLiteral("NSDictionary");
inline const QString kMutableDictionary = QStringLiteral("NSMutableDictionary");
inline const QString kString = QStringLiteral("NSString");
inline const QString kMutableString = QStringLiteral("NSMutableString");
inline const QString kData = QStringLiteral("NSData");
inline const QString kMutableData = QStringLiteral("NSMutableData");
inline const QString kUrl = QStringLiteral("NSURL");
inline const QString kValue = QStringLiteral("NSValue");
inline const QString kColor = QStringLiteral("NSColor");
inline const QString kObject = QStringLiteral("NSObject");

// Entry keys inside the records of arrays, dictionaries, strings, data and URLs.
inline const QString kObjectsEntry = QStringLiteral("NS.objects");
inline const QString kKeysEntry = QStringLiteral("NS.keys");
inline const QString kStringEntry = QStringLiteral("NS.string");
inline const QString kDataEntry = QStringLiteral("NS.data");
inline const QString kUrlBase = QStringLiteral("NS.base");
inline const QString kUrlRelative = QStringLiteral("NS.relative");
// A value record's NS.special entry tells which geometry entry it holds: 1 a point, 2 a size, 3 a
// rect.
inline const QString kValueSpecial = QStringLiteral("NS.special");
inline const QString kPointValue = QStringLiteral("NS.pointval");
inline const QString kSizeValue = QStringLiteral("NS.sizeval");
inline const QString kRectValue = QStringLiteral("NS.rectval");
constexpr qint64 kSpecialPoint = 1;
constexpr qint64 kSpecialSize = 2;
constexpr qint64 kSpecialRect = 3;
// Colour records name their space by one of these codes; an ArchiveColor is stored in calibrated
// RGB.
inline const QString kColorSpace = QStringLiteral("NSColorSpace");
inline const QString kColorRgb = QStringLiteral("NSRGB");
inline const QString kColorWhite = QStringLiteral("NSWhite");
constexpr qint64 kCalibratedRgb = 1;
constexpr qint64 kDeviceRgb = 2;
constexpr qint64 kCalibratedWhite = 3;
constexpr qint64 kDeviceWhite = 4;

// Entry names of a stored media time, used by the encoder and by the decoder's check.
inline const QString kTimeValue = QStringLiteral("value");
inline const QString kTimeScale = QStringLiteral("timescale");
inline const QString kTimeFlags = QStringLiteral("flags");
inline const QString kTimeEpoch = QStringLiteral("epoch");

// Keys that start with '$' are stored with one more '$', so they never clash with the frame's own.
inline QString escapedKey(const QString& key) { return key.startsWith(u'$') ? QLatin1Char('$') + key : key; }

}  // namespace platform::archive::format
