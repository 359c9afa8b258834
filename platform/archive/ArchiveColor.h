#pragma once

namespace platform::archive {

// A colour as stored in an archive: RGB components and alpha, each 0..1.
// Stored as a colour object of the calibrated RGB space whose components are kept as text, so
// values read back exactly as they were written.
struct ArchiveColor {
  double red = 0.0;
  double green = 0.0;
  double blue = 0.0;
  double alpha = 1.0;

  friend bool operator==(const ArchiveColor&, const ArchiveColor&) = default;
};

}  // namespace platform::archive
