#pragma once

// Writes the library once the user's edits settle. Edits change the recordings' edit parameters and
// captions in place; without this they reached the disk only with the next change of the list or at
// quit, and a crash in between lost them. Each change (VQEditChanges) restarts a quiet period; when it
// passes without another change, the save runs once on a background queue, so the interface thread
// never writes the archive. A save can also be asked for at once (an editor closing).
//
// A save that fails (a full disk) leaves the changes unsaved: the library is saved again after a while,
// and again until a save succeeds, first after kQuietSeconds and then at longer intervals up to
// kRetrySeconds, so the changes reach the disk once it takes them, without any further change.
#include <functional>
#include <memory>

class VQLibraryAutosave {
 public:
  static constexpr double kQuietSeconds = 2.0;
  static constexpr double kRetrySeconds = 10.0;  // the longest wait between saves after a failure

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
  // A save of the library failed, or succeeded (any thread; the library says so after each write of
  // its list, whoever asked for it). While the last one failed, saves follow on their own.
  void saveFailed();
  void saveSucceeded();

 private:
  struct Shared;
  std::shared_ptr<Shared> m_shared;
};
