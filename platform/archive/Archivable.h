#pragma once

#include <QString>
#include <QStringList>

namespace platform::archive {

class ArchiveEncoder;

// Base of every model class that can be stored in a keyed archive.
//
//   class VQThing : public platform::archive::Archivable {
//    public:
//     QString archiveClassName() const override { return QStringLiteral("VQThing"); }
//     void encodeWithCoder(ArchiveEncoder& coder) const override {
//       coder.encodeInt32(QStringLiteral("count"), m_count);
//       coder.encodeObject(QStringLiteral("child"), m_child);  // std::shared_ptr<VQOther>
//     }
//     static std::shared_ptr<Archivable> initWithCoder(ArchiveDecoder& coder);  // registered, see
//     ClassRegistry
//   };
class Archivable {
 public:
  virtual ~Archivable() = default;

  // The class name written to the archive. It is part of the file format: renaming breaks old files.
  virtual QString archiveClassName() const = 0;

  // The class chain written with the name, most derived first. Readers that do not know the name
  // fall back to the first name of the chain they know. Default: { archiveClassName(), "NSObject" }.
  virtual QStringList archiveClassChain() const;

  virtual void encodeWithCoder(ArchiveEncoder& coder) const = 0;
};

}  // namespace platform::archive
