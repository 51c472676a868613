#pragma once
// The parts an object may carry, read from the content into plain values for a prefab: a sprite,
// a collider's shape, a body, an audio source, particles. Each checks its keys, its values' types
// and ranges, and the resources it names.
#include "internal.h"

#include "../parts.h"
#include "../particles.h"
#include "../prefab.h"
#include "json.h"

namespace wl {
class Resources;
}

namespace wl::content {

// A collider reaches at most this far from its object, in its own units: the woodland is 50
// units wide, and shapes far larger only make the physics lose its precision.
constexpr float kMaxColliderReach = 1000;

const SpriteAsset* spriteAt(Resources& res, const json& j, const Place& p);  // null for JSON null
const AudioClip* clipAt(Resources& res, const json& j, const Place& p);      // null for JSON null

Sprite readSprite(Resources& res, const json& j, const Place& p);
ColliderShape readCollider(const json& j, const Place& p);
Body readBody(const json& j, const Place& p);
AudioSource readAudio(Resources& res, const json& j, const Place& p);
ParticleEmitter readParticles(Resources& res, const json& j, const Place& p);

}  // namespace wl::content
