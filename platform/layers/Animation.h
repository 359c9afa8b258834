#pragma once

#include "platform/layers/TimingFunction.h"

#include <memory>
#include <optional>

namespace platform::layers {

struct PresentationValues;

// What an animation shows outside its active interval [beginTime, beginTime + duration).
enum class FillMode { Removed, Forwards, Backwards, Both };

// Base of the animations a layer plays. On its own it changes nothing (an animation with no key path).
// Times are seconds on the timeline of whatever holds the animation: the layer's timeline (the render
// time) for an animation added to a layer, the group's own clock for an animation inside a group.
class Animation {
 public:
  Animation() = default;
  virtual ~Animation() = default;

  // Deep copy, so a layer keeps its own animation whatever the caller does with its object later.
  virtual std::shared_ptr<Animation> clone() const;

  double beginTime() const { return m_beginTime; }
  void setBeginTime(double seconds) { m_beginTime = seconds; }

  // Zero means kDefaultAnimationDuration.
  double duration() const { return m_duration; }
  void setDuration(double seconds) { m_duration = seconds; }
  double effectiveDuration() const;

  FillMode fillMode() const { return m_fillMode; }
  void setFillMode(FillMode mode) { m_fillMode = mode; }

  // No timing function means linear pacing.
  const std::optional<TimingFunction>& timingFunction() const { return m_timingFunction; }
  void setTimingFunction(std::optional<TimingFunction> function) { m_timingFunction = function; }

  // True (the default) means the animation has no effect once it has ended, whatever its fill mode,
  // as if it had been taken off the layer when it completed.
  bool isRemovedOnCompletion() const { return m_removedOnCompletion; }
  void setRemovedOnCompletion(bool removed) { m_removedOnCompletion = removed; }

  // Local time of this animation for the time t of its holder, after fill mode and pacing, in
  // [0, effectiveDuration()]; nothing when the animation has no effect at t. Inside a group
  // (`inGroup`) an animation is never taken off on completion: only the group's own setting counts.
  std::optional<double> localTime(double t, bool inGroup = false) const;

  // Applies the animation's effect at holder time t onto `values` (model values on entry, earlier
  // animations already applied). `model` holds the layer's own values.
  virtual void apply(double t, const PresentationValues& model, PresentationValues& values,
                     bool inGroup = false) const;

 protected:
  Animation(const Animation&) = default;
  Animation& operator=(const Animation&) = default;

 private:
  double m_beginTime = 0.0;
  double m_duration = 0.0;
  FillMode m_fillMode = FillMode::Removed;
  std::optional<TimingFunction> m_timingFunction;
  bool m_removedOnCompletion = true;
};

}  // namespace platform::layers
