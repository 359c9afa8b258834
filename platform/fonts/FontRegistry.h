#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <optional>

// The program's own fonts, shipped as resources and known by the names the interface asks for
// ("NexaBlack", "OpenSans-Bold", "InterFace-XBold", the icon font "SS Standard" ...).
// Works without a display (offscreen), so the caption renderer can use it in exports.
namespace platform::fonts {

// Registers every font of the resources with Qt's font database. Safe to call again and from any
// thread: only the first call registers. Returns false when some font file could not be loaded;
// the others are still usable.
bool registerApplicationFonts();

// The font registered under `name`, sized in device-independent pixels (one point of the interface
// design is one pixel at scale 1; sizes are rounded to whole pixels). Registers the fonts first if
// needed. Empty for an unknown name or a font that could not be loaded.
std::optional<QFont> fontNamed(const QString& name, qreal pixelSize);

// The names fontNamed() knows, in a fixed order.
QStringList fontNames();

}  // namespace platform::fonts
