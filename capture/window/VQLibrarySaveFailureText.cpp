/*
 * Builds the two texts shown when the library could not be saved: a headline, and an informative
 * text whose first paragraph is the failure's own reason. One function gives the alert after a
 * failed write, the other the question asked at quit. Each picks its wording by the failure's
 * kind. Disk, and any kind value the switch does not name, fall through to the text after the
 * switch.
 */
#include "capture/window/VQLibrarySaveFailureText.h"

using Kind = VQDataStore::SaveFailure::Kind;

VQLibrarySaveFailureText librarySaveFailureAlertText(const VQDataStore::SaveFailure& failure) {
  // Disk breaks out of the switch instead of returning, so the shared text after it serves both
  // Disk and any unlisted kind value.
  switch (failure.kind) {
    case Kind::TooLarge:
      return {QStringLiteral("The library is too large to save."),
              QStringLiteral("%1\n\nYour latest changes are kept only while KORVA Capture stays open. Remove "
                             "clips or captions to make the library smaller: it is saved again as soon as it "
                             "is small enough.")
                  .arg(failure.reason)};
    case Kind::Unreadable:
      return {QStringLiteral("Your latest changes to the library could not be saved."),
              QStringLiteral("%1\n\nYour latest changes are kept only while KORVA Capture stays open; the "
                             "next change tries to save them again.")
                  .arg(failure.reason)};
    case Kind::Disk:
      break;
  }
  // Unlike the Unreadable text, which waits for the next change, this wording promises a save as
  // soon as the disk accepts the write.
  return {QStringLiteral("Your latest changes to the library could not be saved."),
          QStringLiteral("%1\n\nThey are kept while KORVA Capture stays open, and saved as soon as the disk "
                         "takes them.")
              .arg(failure.reason)};
}

VQLibrarySaveFailureText quitWithUnsavedLibraryText(const VQDataStore::SaveFailure& failure) {
  // Same split as the alert, but every text warns that quitting now loses the latest changes.
  switch (failure.kind) {
    case Kind::TooLarge:
      return {
          QStringLiteral("The library is too large to save."),
          QStringLiteral("%1\n\nIf you quit now, your latest changes to the library are lost. To keep "
                         "them, stay, remove clips or captions until the library is small enough to save, "
                         "and quit again.")
              .arg(failure.reason)};
    case Kind::Unreadable:
      return {QStringLiteral("The library file could not be saved."),
              QStringLiteral("%1\n\nIf you quit now, your latest changes to the library are lost.")
                  .arg(failure.reason)};
    case Kind::Disk:
      break;
  }
  // Only this quit text says that staying keeps the program trying to save.
  return {QStringLiteral("The library file could not be saved."),
          QStringLiteral("%1\n\nIf you quit now, your latest changes to the library are lost. If you stay, "
                         "KORVA Capture keeps trying to save them.")
              .arg(failure.reason)};
}
