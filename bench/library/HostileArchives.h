#pragma once

// Archives made to cost a start as much as they can, for the library bench to measure: the memory and
// time a start takes to read (or refuse) each. Some are made through the archive writer's own tree;
// those that need what no writer makes (object numbers sharing one place, a record with a million
// keys) byte by byte.

#include <QByteArray>
#include <QString>

#include <functional>
#include <vector>

struct HostileArchive {
  QString name;
  std::function<QByteArray()> make;  // made when measured, so that no other one takes memory meanwhile
};

// A movie of the library's own name, which the archives that name a movie name in `documents`: the
// bench puts one there.
inline const char* const kHostileMovieName = "0A1B2C3D-0000-4000-8000-00000000CAFE.mp4";
std::vector<HostileArchive> makeHostileArchives(const QString& documents);
