#include "tests/platform/archive/ArchiveTestClasses.h"

using namespace platform::archive;

namespace korva::test {

void Sample::encodeWithCoder(ArchiveEncoder& coder) const {
  coder.encodeBool(QStringLiteral("flag"), flag);
  coder.encodeInt32(QStringLiteral("small"), small);
  coder.encodeInt64(QStringLiteral("large"), large);
  coder.encodeDouble(QStringLiteral("real"), real);
  coder.encodeString(QStringLiteral("text"), text);
  coder.encodeData(QStringLiteral("bytes"), bytes);
  coder.encodeUrl(QStringLiteral("url"), url);
  coder.encodeColor(QStringLiteral("color"), color);
  coder.encodeSize(QStringLiteral("size"), size);
  coder.encodePoint(QStringLiteral("point"), point);
  coder.encodeRect(QStringLiteral("rect"), rect);
  coder.encodeMediaTime(QStringLiteral("time"), time);
  coder.encodeObject(QStringLiteral("child"), child);
  ArchiveArray list;
  for (const auto& item : children) list.emplace_back(item);
  coder.encodeObject(QStringLiteral("children"), ArchiveValue::array(std::move(list), Mutability::Mutable));
}

std::shared_ptr<Archivable> Sample::initWithCoder(ArchiveDecoder& coder) {
  auto sample = std::make_shared<Sample>();
  sample->flag = coder.decodeBool(QStringLiteral("flag"));
  sample->small = coder.decodeInt32(QStringLiteral("small"));
  sample->large = coder.decodeInt64(QStringLiteral("large"));
  sample->real = coder.decodeDouble(QStringLiteral("real"));
  sample->text = coder.decodeString(QStringLiteral("text"));
  sample->bytes = coder.decodeData(QStringLiteral("bytes"));
  sample->url = coder.decodeUrl(QStringLiteral("url"));
  sample->color = coder.decodeColor(QStringLiteral("color"));
  sample->size = coder.decodeSize(QStringLiteral("size"));
  sample->point = coder.decodePoint(QStringLiteral("point"));
  sample->rect = coder.decodeRect(QStringLiteral("rect"));
  sample->time = coder.decodeMediaTime(QStringLiteral("time"));
  sample->child = coder.decodeObjectOfClass<Sample>(QStringLiteral("child"));
  sample->children = coder.decodeArrayOfObjects<Sample>(QStringLiteral("children"));
  return sample;
}

bool Sample::sameValues(const Sample& other) const {
  auto sameReal = [](double a, double b) { return a == b || (a != a && b != b); };
  return flag == other.flag && small == other.small && large == other.large && sameReal(real, other.real) &&
         text == other.text && bytes == other.bytes && url == other.url && color == other.color &&
         size.width() == other.size.width() && size.height() == other.size.height() &&
         point.x() == other.point.x() && point.y() == other.point.y() && rect.x() == other.rect.x() &&
         rect.y() == other.rect.y() && rect.width() == other.rect.width() &&
         rect.height() == other.rect.height() && time == other.time;
}

void Part::encodeWithCoder(ArchiveEncoder& coder) const {
  coder.encodeString(QStringLiteral("name"), name);
  coder.encodeInt32(QStringLiteral("count"), count);
}

std::shared_ptr<Archivable> Part::initWithCoder(ArchiveDecoder& coder) {
  const ArchiveValue name = coder.decodeObject(QStringLiteral("name"));
  if (!name.isString()) return nullptr;
  auto part = std::make_shared<Part>();
  part->name = name.toString();
  part->count = coder.decodeInt32(QStringLiteral("count"));
  return part;
}

const ClassRegistry& testRegistry() {
  static ClassRegistry registry;
  static const bool registered = [] {
    registry.registerClass(Sample::kClassName, &Sample::initWithCoder);
    registry.registerClass(Part::kClassName, &Part::initWithCoder);
    return true;
  }();
  Q_UNUSED(registered);
  return registry;
}

}  // namespace korva::test
