#pragma once

// Archives made to cost a start as much as the reader's bounds let them, for the library bench to
// measure: the memory and time a start takes to read (or refuse) each.

#include <QByteArray>
#include <QString>

#include <vector>

struct HostileArchive {
  QString name;
  QByteArray data;
};

std::vector<HostileArchive> makeHostileArchives();
