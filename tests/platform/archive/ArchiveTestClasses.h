#pragma once

#include "platform/archive/Archivable.h"
#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ClassRegistry.h"

#include <memory>
#include <vector>

namespace korva::test {

// A record that uses every coding of the encoder once.
class Sample : public platform::archive::Archivable {
 public:
  static inline const QString kClassName = QStringLiteral("_TtC6Sample6Sample");

  QString archiveClassName() const override { return kClassName; }
  void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override;
  static std::shared_ptr<Archivable> initWithCoder(platform::archive::ArchiveDecoder& coder);

  bool flag = false;
  qint32 small = 0;
  qint64 large = 0;
  double real = 0.0;
  QString text;
  QByteArray bytes;
  QUrl url;
  platform::archive::ArchiveColor color;
  QSizeF size{0, 0};
  QPointF point;
  QRectF rect;
  platform::archive::ArchiveMediaTime time;
  std::shared_ptr<Sample> child;
  std::vector<std::shared_ptr<Sample>> children;

  bool sameValues(const Sample& other) const;
};

// A small record in the shape of the program's models: a list of parts, each with a required name.
class Part : public platform::archive::Archivable {
 public:
  static inline const QString kClassName = QStringLiteral("Part");

  QString archiveClassName() const override { return kClassName; }
  void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override;
  // Refuses a record whose "name" is missing or not a string.
  static std::shared_ptr<Archivable> initWithCoder(platform::archive::ArchiveDecoder& coder);

  QString name;
  qint32 count = 0;
};

// Stored under a name no reader registers, with Part in its class chain.
class SpecialPart : public Part {
 public:
  QString archiveClassName() const override { return QStringLiteral("SpecialPart"); }
  QStringList archiveClassChain() const override {
    return {QStringLiteral("SpecialPart"), Part::kClassName, QStringLiteral("NSObject")};
  }
};

// A registry that knows Sample and Part.
const platform::archive::ClassRegistry& testRegistry();

}  // namespace korva::test
