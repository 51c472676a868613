/*
 * Runs a state machine whose states are keyframe clips. advance() adds the frame's time, takes at
 * most one transition, writes the clip's values into the object and its children, then calls the
 * events whose time was passed. Triggers wait in a list until a transition uses them, while flags
 * and numbers share one map of floats. resting() tells when the pose can no longer change, and
 * setting a trigger or changing a parameter puts a dropped animator back on the scene's list
 * through wake().
 */
#include "animator.h"

#include <algorithm>
#include <cmath>

#include "object.h"
#include "scene.h"

namespace wl {

int AnimatorData::stateIndex(const std::string& name) const {
    for (size_t i = 0; i < stateNames.size(); ++i)
        if (stateNames[i] == name) return int(i);
    return -1;
}

Animator::Animator(std::shared_ptr<const AnimatorData> data) : data_(std::move(data)) {
    params_ = data_->parameters;
    state_ = data_->initial;
}

void Animator::setTrigger(const std::string& name) {
    if (std::find(pendingTriggers_.begin(), pendingTriggers_.end(), name) == pendingTriggers_.end())
        pendingTriggers_.push_back(name);
    wake();
}

void Animator::setFloat(const std::string& name, float v) {
    float& p = params_[name];
    if (p == v) return;
    p = v;
    wake();
}

void Animator::wake() {
    // listed guards against a second entry in the scene's list; before attach() there is no owner
    // to enrol with.
    if (listed || !owner_) return;
    listed = true;
    owner_->scene().noteAnimated(*owner_);
}

bool Animator::canFire(const AnimTransition& t, bool ended) const {
    // Without the test on t.to, a from-any transition whose conditions hold would restart its own
    // target every frame.
    if (t.from < 0 ? t.to == state_ : t.from != state_) return false;
    if (t.atEnd && !ended) return false;
    if (!t.trigger.empty() &&
        std::find(pendingTriggers_.begin(), pendingTriggers_.end(), t.trigger) == pendingTriggers_.end())
        return false;
    return conditionsHold(t);
}

bool Animator::resting() const {
    if (!enabled) return false;
    const AnimClip& clip = data_->states[state_];
    // A looping clip does not count as ended, so one with tracks or events keeps its animator from
    // resting.
    bool ended = !clip.loop && time_ >= clip.length;
    if ((!clip.tracks.empty() || !clip.events.empty()) && !ended) return false;
    for (const auto& t : data_->transitions)
        if (canFire(t, ended)) return false;
    return true;
}

bool Animator::getBool(const std::string& name) const { return getFloat(name) != 0.0f; }

float Animator::getFloat(const std::string& name) const {
    auto it = params_.find(name);
    return it == params_.end() ? 0.0f : it->second;
}

bool Animator::hasParameter(const std::string& name) const {
    return params_.count(name) != 0 ||
           std::find(data_->triggers.begin(), data_->triggers.end(), name) != data_->triggers.end();
}

bool Animator::conditionsHold(const AnimTransition& t) const {
    for (const auto& c : t.conditions) {
        float v = getFloat(c.parameter);
        switch (c.op) {
            case AnimCondition::IsTrue: if (v == 0) return false; break;
            case AnimCondition::IsFalse: if (v != 0) return false; break;
            case AnimCondition::Greater: if (!(v > c.value)) return false; break;
            case AnimCondition::Less: if (!(v < c.value)) return false; break;
        }
    }
    return true;
}

void Animator::advance(Object& self, float dt) {
    if (!enabled) return;
    // The first state is entered on the first frame, as any other is on its transition's.
    bool entering = !entered_;
    entered_ = true;
    float before = time_;
    time_ += dt;
    const AnimClip& clip = data_->states[state_];
    bool ended = !clip.loop && time_ >= clip.length;
    for (const auto& t : data_->transitions) {
        if (!canFire(t, ended)) continue;
        if (!t.trigger.empty()) std::erase(pendingTriggers_, t.trigger);
        state_ = t.to;
        // Time left over from the old clip is dropped: the new one starts at 0 and is posed there
        // in the same frame.
        time_ = 0;
        before = 0;
        entering = true;
        break;
    }
    // A trigger no transition took this frame stays set until one does, as a latch.
    pose(self);
    fireEvents(before, time_, entering);
}

void Animator::fireEvents(float from, float to, bool entering) {
    const AnimClip& clip = data_->states[state_];
    if (clip.events.empty() || !callHandler) return;
    bool loops = clip.loop && clip.length > 0;
    // With a looping length of 2 and an event at 0.5, a frame from 2.4 to 2.6 gives floor(1.05) =
    // 1 against floor(0.95) = 0, so the event is called. Several repeats within one frame still
    // make one call.
    for (const auto& e : clip.events) {
        // Passed when a repeat of the event's time (every length, for a looping clip) lies in (from, to].
        bool passed = loops ? std::floor((to - e.time) / clip.length) > std::floor((from - e.time) / clip.length)
                            : from < e.time && e.time <= to;
        // An event at time 0 lies outside (0, to], so entering the state has to admit it.
        if (entering && e.time == 0) passed = true;
        if (passed) callHandler(e.call);
    }
}

namespace {

// Needs at least one key, which pose() ensures by skipping empty tracks. Times outside the keys
// hold the first or last value.
float sample(const AnimTrack& track, float t) {
    const auto& k = track.keys;
    if (t <= k.front().time) return k.front().value;
    if (t >= k.back().time) return k.back().value;
    for (size_t i = 1; i < k.size(); ++i) {
        if (t <= k[i].time) {
            float span = k[i].time - k[i - 1].time;
            float u = span > 0 ? (t - k[i - 1].time) / span : 1;
            // Ease in and out so motion looks soft.
            u = u * u * (3 - 2 * u);
            // A quarter of the way from 0 to 10, u = 0.25 has become 0.15625 and the value is
            // 1.5625.
            return k[i - 1].value + (k[i].value - k[i - 1].value) * u;
        }
    }
    return k.back().value;
}

const SpriteAsset* sampleSprite(const AnimTrack& track, float t) {
    const SpriteAsset* s = track.keys.front().sprite;
    for (const auto& key : track.keys)
        if (key.time <= t) s = key.sprite;
    return s;
}

}  // namespace

void Animator::pose(Object& self) const {
    const AnimClip& clip = data_->states[state_];
    if (clip.tracks.empty()) return;
    // A clip played past its end holds its last pose; a looping one of length 2 is posed at 0.5
    // when time_ is 4.5.
    float t = clip.loop && clip.length > 0 ? std::fmod(time_, clip.length) : std::min(time_, clip.length);
    for (const auto& track : clip.tracks) {
        if (track.keys.empty()) continue;
        Object* o = track.path.empty() ? &self : self.find(track.path);
        if (!o) continue;
        // Read afresh for each track, so that a track for x keeps what an earlier one wrote to y.
        Vec3 p = o->localPosition(), r = o->localEuler(), s = o->localScale();
        switch (track.property) {
            case AnimProperty::PosX: p.x = sample(track, t); o->setLocalPosition(p); break;
            case AnimProperty::PosY: p.y = sample(track, t); o->setLocalPosition(p); break;
            case AnimProperty::PosZ: p.z = sample(track, t); o->setLocalPosition(p); break;
            case AnimProperty::RotZ: r.z = sample(track, t); o->setLocalEuler(r); break;
            case AnimProperty::ScaleX: s.x = sample(track, t); o->setLocalScale(s); break;
            case AnimProperty::ScaleY: s.y = sample(track, t); o->setLocalScale(s); break;
            case AnimProperty::Opacity:
                if (auto* sp = o->sprite()) sp->color.a = sample(track, t);
                break;
            case AnimProperty::Sprite:
                if (auto* sp = o->sprite()) sp->asset = sampleSprite(track, t);
                break;
            case AnimProperty::Active: o->setActive(sample(track, t) >= 0.5f); break;
        }
    }
}

}  // namespace wl
