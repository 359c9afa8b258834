#pragma once

// Writes the library once the user's edits settle. Edits change the recordings' edit parameters and
// captions in place; without this they reached the disk only with the next change of the list or at
// quit, and a crash in between lost them. Each change (VQEditChanges) restarts a quiet period; when it
// passes without another change, the save runs once on a background queue, so the interface thread
// never writes the archive. A save can also be asked for at once (an editor closing).
#include <functional>
#include <memory>

class VQLibraryAutosave {
 public:
  static constexpr double kQuietSeconds = 2.0;

  // `save` writes the whole library; it runs on a global queue, never on the interface thread. Listens to
  // VQEditChanges from now on.
  explicit VQLibraryAutosave(std::function<void()> save);
  // Stops listening, drops saves not begun yet and waits for one under way.
  ~VQLibraryAutosave();
  VQLibraryAutosave(const VQLibraryAutosave&) = delete;
  VQLibraryAutosave& operator=(const VQLibraryAutosave&) = delete;

  // A stored edit changed (any thread): the save follows kQuietSeconds after the last such change.
  void editChanged();
  // Saves soon, without waiting for a quiet period (any thread).
  void saveSoon();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};
