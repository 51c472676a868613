#include "SnowballControl.h"

#include <algorithm>
#include <cmath>

#include "app/CameraControl.h"
#include "app/SoundControl.h"
#include "platform/layers.h"
#include "platform/particles.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
constexpr float kDustSeconds = 3;
constexpr float kSplashSeconds = 1;
constexpr float kSplashMaxStartSize = 0.2f;
constexpr float kPi = 3.14f;  // areas of balls and piles; only their sums and ratios matter
constexpr float kRadToDegrees = 57.29578f;
// Contact directions, in degrees, that count as one ball lying on top of the other.
constexpr float kOnTopFrom = 80, kOnTopTo = 100;
// Two balls of a snowman whose middles are further apart than this times the sum of their radii
// no longer touch.
constexpr float kTouchingSlack = 1.1f;
}  // namespace

void SnowballControl::start() {
    // Snow lands on balls, and the monster eats them, by this name.
    object().setName("snowball");
    startRoutine("Hidden", Hidden());
}

Routine SnowballControl::Hidden() {
    co_await untilSeason(scene(), Season::Summer);
    scene().destroy(object());
}

void SnowballControl::ClickDown() {
    Scene& sc = scene();
    Vec2 viewport = sc.camera().screenToViewport(sc.input().pointerPosition());
    // A press in an edge strip belongs to the camera's swipe.
    if (!CameraControl::shared(scene()).rect.contains(viewport)) return;
    click = true;
    // Taken in hand, it is a ball again: a snowman is taken apart.
    leaveSnowman();
    CameraControl::FOLLOW(object());
    // A held ball passes through branches, the mushroom and the pond's rock.
    object().setLayer(layer::kHeldSnowball);
}

void SnowballControl::update() {
    if (click) {
        Scene& sc = scene();
        fingerPos = sc.camera().screenToWorld(sc.input().pointerPosition());
        currentPos = object().position().xy();
        if (currentPos.y < fingerPos.y && !liftup) {
            liftup = true;
            body->gravityScale = 0;
        }
    }
    letGoOfBallsApart();
    if (object().position().y <= kRemoveBelowY) scene().destroy(object());
}

void SnowballControl::fixedUpdate() {
    if (!click) return;
    // The positions are those of the last frame: steps and frames run at their own rates.
    if (liftup) body->velocity = (fingerPos - currentPos) * kFlyRate;
    else body->velocity = {(fingerPos.x - currentPos.x) * kRollRate, body->velocity.y};
}

void SnowballControl::ClickUp() {
    if (!click) return;
    click = false;
    object().setLayer(layer::kDefault);
    if (liftup) {
        // The throw: as far and as hard as the finger led the ball in the last frame.
        liftup = false;
        body->gravityScale = kGravityScale;
        body->velocity = {0, 0};
        scene().physics().addImpulse(object(), (fingerPos - currentPos) * kThrowPerLead);
    }
}

void SnowballControl::land() {
    liftup = false;
    body->gravityScale = kGravityScale;
}

void SnowballControl::onCollisionBegin(const Contact& c) {
    Object& ball = object();
    Object& other = *c.other;
    const std::string& name = other.name();

    // Breaking. The ball goes after this handler, so the rules below still see this collision.
    if (c.relativeVelocity.length() > kBreakSpeed && !click) {
        Object& dust = scene().instantiate(*snowdust, ball.position(), {0, 0, 0});
        dust.setLocalScale(ball.localScale());
        scene().destroy(dust, kDustSeconds);
        scene().destroy(ball);
        SoundControl::SE(scene(), snowballBreakSound);
    }

    // Landing: a lifted ball that touches down rolls again, and falls like a ball again.
    if (name == "ground" || name == "ice" || name == "snowball") land();

    // The cave's roof lets go of a ball pushed up into it; a ball on the cave lands on it.
    if (name == "cave") {
        if (!c.points.empty() && c.points[0].y > ball.position().y) {
            ClickUp();
            CameraControl::FOLLOW_END(ball);
        } else {
            land();
        }
    }

    // The snowman: both balls hear the collision, so the upper one becomes the head and the
    // lower one the body. The face and arms are set upright now and stay so while it stands.
    if (name == "snowball") {
        Vec2 apart = ball.position().xy() - other.position().xy();
        float angle = std::atan2(apart.y, apart.x) * kRadToDegrees;
        float mine = ball.localScale().x, theirs = other.localScale().x;
        if (kOnTopFrom < angle && angle < kOnTopTo && mine <= theirs) {
            face->sprite()->shown = true;
            arms->sprite()->shown = false;
            face->setEuler({0, 0, 0});
            standWith(other);
        }
        if (-kOnTopTo < angle && angle < -kOnTopFrom && mine >= theirs) {
            face->sprite()->shown = false;
            arms->sprite()->shown = true;
            arms->setEuler({0, 0, 0});
            standWith(other);
        }
    }

    // A knock takes a snowman apart: anything but the ground under it and its own balls, met fast.
    if (!snowman.empty() && name != "ground" && name != "ice" && !standsWith(other) &&
        c.relativeVelocity.length() > kKnockSpeed)
        leaveSnowman();
}

bool SnowballControl::standsWith(const Object& ball) const {
    return std::any_of(snowman.begin(), snowman.end(), [&](const ObjectRef& b) { return b.get() == &ball; });
}

// A ball of a snowman does not roll, so a head put down a little off the middle stays on; one that
// stands in none is round again.
void SnowballControl::standOrRoll() { body->fixedRotation = !snowman.empty(); }

void SnowballControl::standWith(Object& ball) {
    if (!standsWith(ball)) snowman.push_back(&ball);
    standOrRoll();
}

// Round again, and so is every ball it stood with that stands with no other.
void SnowballControl::leaveSnowman() {
    std::vector<ObjectRef> was = std::move(snowman);
    snowman.clear();
    standOrRoll();
    for (ObjectRef& ball : was)
        if (ball)
            if (SnowballControl* other = ball->behaviour<SnowballControl>()) other->forget(object());
}

void SnowballControl::forget(const Object& ball) {
    std::erase_if(snowman, [&](const ObjectRef& b) { return b.get() == &ball; });
    standOrRoll();
}

// The balls of its snowman that are gone or no longer touch it (melted, broken, eaten, carried
// off) are no longer of it.
void SnowballControl::letGoOfBallsApart() {
    if (snowman.empty()) return;
    const Vec2 at = object().position().xy();
    const float radius = 0.5f * object().localScale().x;
    std::erase_if(snowman, [&](const ObjectRef& b) {
        if (!b) return true;
        float touching = radius + 0.5f * b->localScale().x;
        return distance(at, b->position().xy()) > kTouchingSlack * touching;
    });
    standOrRoll();
}

void SnowballControl::onTriggerEnter(const Contact& c) {
    Object& pile = *c.other;
    if (pile.name() != "snowpile") return;
    // Grows to the disc that holds both areas.
    float ballRadius = 0.5f * object().localScale().x;
    float pileRadius = 0.5f * pile.localScale().x;
    float diameter = 2 * std::sqrt((kPi * ballRadius * ballRadius + kPi * pileRadius * pileRadius) / kPi);
    object().setLocalScale({diameter, diameter, diameter});
    scene().destroy(pile);
}

void SnowballControl::onTriggerStay(const Contact& c) {
    Object& pond = *c.other;
    if (pond.name() != "pond") return;
    const Vec3 at = object().position();
    const float surface = pond.position().y;
    if (at.y < surface && !underSurface) {
        underSurface = true;
        // On the surface above the sinking ball, turned so that the emitter's z axis points up.
        Object& drops = scene().instantiate(*splash, {at.x, surface, at.z}, {-90, 0, 0});
        const float spread = 0.5f * object().localScale().x;
        ParticleEmitter& emitter = *drops.particles();
        emitter.shapeScale = {spread, 0, spread};
        emitter.startSize = std::clamp(spread, 0.0f, kSplashMaxStartSize);
        scene().destroy(drops, kSplashSeconds);
        SoundControl::SE(scene(), waterDropSound);
    }
    // Back above the surface: the next dive splashes again.
    if (at.y > surface && underSurface) underSurface = false;
}

}  // namespace wl
