#include "tests/support/archive/RawArchive.h"

namespace korva::test {

namespace {

QByteArray bigEndian(quint64 value, int width) {
  QByteArray bytes(width, '\0');
  for (int i = width - 1; i >= 0; --i, value >>= 8) bytes[i] = char(value & 0xFF);
  return bytes;
}

// A marker with a count: in its low four bits, or after it as an eight-byte integer object.
QByteArray marker(unsigned kind, quint64 count) {
  if (count < 15) return QByteArray(1, char((kind << 4) | count));
  return QByteArray(1, char((kind << 4) | 0xF)) + QByteArray(1, char(0x13)) + bigEndian(count, 8);
}

QByteArray references(const std::vector<RawPlist::Number>& numbers) {
  QByteArray bytes;
  bytes.reserve(qsizetype(numbers.size()) * 4);
  for (const RawPlist::Number number : numbers) bytes += bigEndian(number, 4);
  return bytes;
}

}  // namespace

RawPlist::Number RawPlist::add(QByteArray bytes) {
  m_objects.push_back(std::move(bytes));
  m_placeOf.push_back(m_objects.size() - 1);
  return Number(m_placeOf.size() - 1);
}

RawPlist::Number RawPlist::alias(Number number) {
  m_placeOf.push_back(m_placeOf[number]);
  return Number(m_placeOf.size() - 1);
}

RawPlist::Number RawPlist::ascii(const QByteArray& text) {
  return add(marker(0x5, quint64(text.size())) + text);
}

RawPlist::Number RawPlist::integer(qint64 value) {
  return add(QByteArray(1, char(0x13)) + bigEndian(quint64(value), 8));
}

RawPlist::Number RawPlist::uid(quint64 value) { return add(QByteArray(1, char(0x83)) + bigEndian(value, 4)); }

RawPlist::Number RawPlist::data(const QByteArray& bytes) {
  return add(marker(0x4, quint64(bytes.size())) + bytes);
}

RawPlist::Number RawPlist::array(const std::vector<Number>& items) {
  return add(marker(0xA, items.size()) + references(items));
}

RawPlist::Number RawPlist::dictionary(const std::vector<Number>& keys, const std::vector<Number>& values) {
  return add(marker(0xD, keys.size()) + references(keys) + references(values));
}

QByteArray RawPlist::write(Number top) const {
  QByteArray out("bplist00");
  std::vector<quint64> offsets;
  offsets.reserve(m_objects.size());
  for (const QByteArray& object : m_objects) {
    offsets.push_back(quint64(out.size()));
    out += object;
  }
  const quint64 table = quint64(out.size());
  for (const size_t place : m_placeOf) out += bigEndian(offsets[place], 4);
  out += QByteArray(6, '\0');
  out += char(4);  // bytes an offset takes
  out += char(4);  // bytes a reference takes
  out += bigEndian(m_placeOf.size(), 8) + bigEndian(top, 8) + bigEndian(table, 8);
  return out;
}

RawArchive::RawArchive() { object(plist.ascii("$null")); }

quint64 RawArchive::object(Number number) {
  m_objects.push_back(number);
  return m_objects.size() - 1;
}

RawArchive::Number RawArchive::ref(quint64 index) {
  auto [at, added] = m_refs.try_emplace(index, 0);
  if (added) at->second = plist.uid(index);
  return at->second;
}

RawArchive::Number RawArchive::key(const QByteArray& name) {
  auto [at, added] = m_keys.try_emplace(name, 0);
  if (added) at->second = plist.ascii(name);
  return at->second;
}

quint64 RawArchive::classOf(const QByteArray& name) {
  auto [at, added] = m_classes.try_emplace(name, 0);
  if (added) {
    const Number text = plist.ascii(name);
    at->second = object(plist.dictionary({key("$classname"), key("$classes")}, {text, plist.array({text})}));
  }
  return at->second;
}

RawArchive::Number RawArchive::record(const QByteArray& name, const std::vector<Entry>& entries,
                                      const std::vector<Number>& junk, Number junkValue) {
  // The junk first: a look-up that goes through the keys one by one meets all of it.
  std::vector<Number> keys(junk), values(junk.size(), junkValue);
  keys.push_back(key("$class"));
  values.push_back(ref(classOf(name)));
  for (const Entry& entry : entries) {
    keys.push_back(key(entry.key));
    values.push_back(entry.value);
  }
  return plist.dictionary(keys, values);
}

std::vector<RawArchive::Number> RawArchive::junkKeys(quint64 count) {
  std::vector<Number> keys;
  keys.reserve(count);
  for (quint64 i = 0; i < count; ++i) keys.push_back(plist.ascii("junk" + QByteArray::number(i)));
  return keys;
}

quint64 RawArchive::text(const QByteArray& ascii) { return object(plist.ascii(ascii)); }

quint64 RawArchive::array(const std::vector<quint64>& items) {
  std::vector<Number> refs;
  refs.reserve(items.size());
  for (const quint64 item : items) refs.push_back(ref(item));
  return object(record("NSMutableArray", {{"NS.objects", plist.array(refs)}}));
}

quint64 RawArchive::mediaTime(qint64 value, qint64 scale, const std::vector<Number>& junk) {
  if (m_timeNames.empty()) {
    for (const char* name : {"value", "timescale", "flags", "epoch"}) m_timeNames.push_back(text(name));
  }
  const quint64 fields[] = {object(plist.integer(value)), object(plist.integer(scale)),
                            object(plist.integer(1)), object(plist.integer(0))};
  std::vector<Number> keys, values;
  for (size_t i = 0; i < 4; ++i) {
    keys.push_back(ref(m_timeNames[i]));
    values.push_back(ref(fields[i]));
  }
  return object(record("NSDictionary", {{"NS.keys", plist.array(keys)}, {"NS.objects", plist.array(values)}},
                       junk, plist.integer(0)));
}

quint64 RawArchive::color(const QByteArray& components) {
  return object(record("NSColor", {{"NSColorSpace", plist.integer(1)}, {"NSRGB", plist.data(components)}}));
}

quint64 RawArchive::url(const QByteArray& address) {
  return object(record("NSURL", {{"NS.base", ref(0)}, {"NS.relative", ref(text(address))}}));
}

quint64 RawArchive::editParameters(quint64 captions) {
  const quint64 start = mediaTime(0, 600), end = mediaTime(30, 10);
  return object(record("VQEditParameters", {{"trimmedStartTime", ref(start)},
                                            {"trimmedEndTime", ref(end)},
                                            {"loopType", plist.integer(0)},
                                            {"resizeValue", plist.integer(0)},
                                            {"frameRate", plist.integer(0)},
                                            {"captions", ref(captions)}}));
}

RawArchive::CaptionParts RawArchive::captionParts() {
  CaptionParts parts{};
  parts.dimensions = text("{320, 240}");
  parts.duration = mediaTime(30, 10);
  parts.text = text("caption");
  parts.animation = object(record("_TtC13KORVA_CAPTURE25VQTimedCaptionNoAnimation", {}));
  parts.start = mediaTime(0, 600);
  parts.end = mediaTime(5, 10);
  parts.font = text("Inter");
  parts.color = color(QByteArray("0.5 0.5 0.5 1") + '\0');
  parts.position = text("{10, 10}");
  return parts;
}

RawArchive::Number RawArchive::caption(const CaptionParts& parts, const std::vector<Number>& junk) {
  return record("_TtC13KORVA_CAPTURE14VQTimedCaption",
                {{"videoDimensions", ref(parts.dimensions)},
                 {"videoDuration", ref(parts.duration)},
                 {"text", ref(parts.text)},
                 {"animation", ref(parts.animation)},
                 {"startTime", ref(parts.start)},
                 {"endTime", ref(parts.end)},
                 {"fontName", ref(parts.font)},
                 {"color", ref(parts.color)},
                 {"size", plist.integer(2)},
                 {"centerPosition", ref(parts.position)}},
                junk, plist.integer(0));
}

RawArchive::Number RawArchive::recording(quint64 url, quint64 editParameters) {
  return record("VQRecording", {{"url", ref(url)}, {"editParameters", ref(editParameters)}});
}

QByteArray RawArchive::finish(quint64 root) {
  const Number objects = plist.array(m_objects);
  const Number topEntry = plist.dictionary({key("root")}, {ref(root)});
  const Number top =
      plist.dictionary({key("$archiver"), key("$version"), key("$top"), key("$objects")},
                       {plist.ascii("NSKeyedArchiver"), plist.integer(100000), topEntry, objects});
  return plist.write(top);
}

}  // namespace korva::test
