#pragma once

// What the capture window says when the library could not be saved: the alert after a failed write
// and the question at a quit, each for what failed. Only a disk that refused the write is tried again.

#include "app/library/VQDataStore.h"

#include <QString>

struct VQLibrarySaveFailureText {
  QString text;
  QString informativeText;
};

VQLibrarySaveFailureText librarySaveFailureAlertText(const VQDataStore::SaveFailure& failure);
VQLibrarySaveFailureText quitWithUnsavedLibraryText(const VQDataStore::SaveFailure& failure);
