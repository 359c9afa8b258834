#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace platform {

// The one instance of a class that a process shares: made on first use and, in tests, dropped by
// reset() so that the next use makes a fresh one. Every single instance of the program lives in one
// of these, declared at namespace scope in the class's source file:
//
//   namespace { platform::SingleInstance<VQFileManager> g_instance; }
//   VQFileManager& VQFileManager::getCurrentInstance() {
//     return g_instance.get([] { return std::unique_ptr<VQFileManager>(new VQFileManager()); });
//   }
//
// A holder is constant-initialised (no start-up order to get wrong). Any thread may ask for the
// instance: it is made once, under the holder's lock, and read without a lock afterwards. The
// making must not ask the same holder again (it would wait for itself). reset() may not race
// with users of the instance; it destroys the instance outside the lock, so a destructor may ask
// for other instances, or see that this one is gone.
template <typename T>
class SingleInstance {
 public:
  constexpr SingleInstance() = default;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  ~SingleInstance() { delete m_instance.load(std::memory_order_acquire); }

  // The instance; the first call since the start or the last reset() makes it with `make`, a
  // callable returning std::unique_ptr<T> (written in the class, so private constructors serve).
  template <typename Make>
  T& get(Make&& make) {
    if (T* instance = m_instance.load(std::memory_order_acquire)) {
      return *instance;
    }
    std::lock_guard lock(m_mutex);
    if (T* instance = m_instance.load(std::memory_order_acquire)) {
      return *instance;
    }
    T* made = std::forward<Make>(make)().release();
    m_instance.store(made, std::memory_order_release);
    return *made;
  }

  bool exists() const { return m_instance.load(std::memory_order_acquire) != nullptr; }

  // Tests: drops the instance; the next get() makes a new one.
  void reset() {
    std::unique_ptr<T> old;
    {
      std::lock_guard lock(m_mutex);
      old.reset(m_instance.exchange(nullptr, std::memory_order_acq_rel));
    }
  }

 private:
  std::mutex m_mutex;
  std::atomic<T*> m_instance{nullptr};
};

}  // namespace platform
