#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <mutex>

class QSettings;

namespace platform::defaults {

// The program's key/value settings store, kept in one settings file. Reads of a missing key give
// a null value, false or 0; registered defaults answer for keys that were never stored. Setting a
// null object or an empty URL removes the key. The file is replaced atomically when written.
// Safe from any thread.
class UserDefaults {
 public:
  // The program's own store ($XDG_CONFIG_HOME/korva-capture/korva-capture.conf).
  static UserDefaults& standard();

  explicit UserDefaults(const QString& filePath);
  ~UserDefaults();
  UserDefaults(const UserDefaults&) = delete;
  UserDefaults& operator=(const UserDefaults&) = delete;

  QString filePath() const;

  // Values that keys read as until something is stored under them; never written to the file.
  void registerDefaults(const QVariantMap& defaults);

  // Invalid QVariant when missing.
  QVariant objectForKey(const QString& key) const;
  bool contains(const QString& key) const;
  QString stringForKey(const QString& key) const;  // null when missing or not text
  bool boolForKey(const QString& key) const;
  qint64 integerForKey(const QString& key) const;
  double doubleForKey(const QString& key) const;
  QByteArray dataForKey(const QString& key) const;  // empty when missing or not data
  // A stored address; a stored absolute path reads as a file URL. Empty when missing.
  QUrl urlForKey(const QString& key) const;

  void setObject(const QString& key, const QVariant& value);  // invalid/null removes the key
  void setString(const QString& key, const QString& value);   // null removes the key
  void setBool(const QString& key, bool value);
  void setInteger(const QString& key, qint64 value);
  void setDouble(const QString& key, double value);
  void setData(const QString& key, const QByteArray& value);
  void setURL(const QString& key, const QUrl& url);  // empty removes the key
  void removeObjectForKey(const QString& key);

  // Writes pending changes to the file and reads changes made by others. False when the file could
  // not be written.
  bool synchronize();

 private:
  mutable std::mutex m_mutex;
  std::unique_ptr<QSettings> m_settings;
  QVariantMap m_registered;
};

}  // namespace platform::defaults
