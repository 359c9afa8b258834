#include "platform/fonts/FontRegistry.h"

#include "platform/fonts/FontsLogging.h"

#include <QFontDatabase>
#include <QFontInfo>

#include <cmath>
#include <map>
#include <mutex>

// The resources live in a static library; calling their initialiser keeps them linked in.
// Q_INIT_RESOURCE must be used outside any namespace.
static void initKorvaResources() { Q_INIT_RESOURCE(korva); }

namespace platform::fonts {
namespace {

struct FontEntry {
  const char* name;      // the name the interface asks for
  const char* resource;  // file under :/fonts
  int weight;            // QFont::Weight of the face inside its family
  bool italic;
};

// Free fonts standing in for the design's faces: League Spartan for Nexa, Inter for InterFace.
constexpr FontEntry kFonts[] = {
    {"NexaBlack", ":/fonts/LeagueSpartan-Black.otf", QFont::Black, false},
    {"NexaRegular", ":/fonts/LeagueSpartan-Regular.otf", QFont::Normal, false},
    {"OpenSans", ":/fonts/OpenSans-Regular.ttf", QFont::Normal, false},
    {"OpenSans-Bold", ":/fonts/OpenSans-Bold.ttf", QFont::Bold, false},
    {"OpenSans-BoldItalic", ":/fonts/OpenSans-BoldItalic.ttf", QFont::Bold, true},
    {"InterFace-Regular", ":/fonts/Inter-Regular.otf", QFont::Normal, false},
    {"InterFace-Bold", ":/fonts/Inter-Bold.otf", QFont::Bold, false},
    {"InterFace-XBold", ":/fonts/Inter-ExtraBold.otf", QFont::ExtraBold, false},
    {"SS Standard", ":/fonts/SSStandard.ttf", QFont::Normal, false},
};

struct Registered {
  QString family;
  int weight = QFont::Normal;
  bool italic = false;
};

std::mutex& registryMutex() {
  static std::mutex mutex;
  return mutex;
}

std::map<QString, Registered>& registry() {
  static std::map<QString, Registered> table;
  return table;
}

bool g_registered = false;
bool g_allLoaded = false;

void ensureResources() {
  static std::once_flag once;
  std::call_once(once, [] { initKorvaResources(); });
}

bool registerLocked() {
  if (g_registered) {
    return g_allLoaded;
  }
  ensureResources();
  bool all = true;
  for (const FontEntry& entry : kFonts) {
    const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(entry.resource));
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
      qCWarning(lcFonts) << "Could not load the font" << entry.name << "from" << entry.resource;
      all = false;
      continue;
    }
    registry()[QString::fromLatin1(entry.name)] = Registered{families.first(), entry.weight, entry.italic};
  }
  g_registered = true;
  g_allLoaded = all;
  return all;
}

}  // namespace

bool registerApplicationFonts() {
  std::lock_guard lock(registryMutex());
  return registerLocked();
}

std::optional<QFont> fontNamed(const QString& name, qreal pixelSize) {
  Registered face;
  {
    std::lock_guard lock(registryMutex());
    registerLocked();
    const auto it = registry().find(name);
    if (it == registry().end()) {
      return std::nullopt;
    }
    face = it->second;
  }
  if (!std::isfinite(pixelSize) || pixelSize <= 0.0) {
    return std::nullopt;
  }
  QFont font(face.family);
  font.setWeight(static_cast<QFont::Weight>(face.weight));
  font.setItalic(face.italic);
  font.setPixelSize(std::max(1, static_cast<int>(std::lround(pixelSize))));
  // Never let the font matcher drift to a look-alike of another family.
  font.setStyleStrategy(QFont::PreferMatch);
  return font;
}

QStringList fontNames() {
  QStringList names;
  for (const FontEntry& entry : kFonts) {
    names << QString::fromLatin1(entry.name);
  }
  return names;
}

}  // namespace platform::fonts
