#include "MonsterControl.h"

#include <cmath>

#include "app/CameraControl.h"
#include "app/SoundControl.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/waits.h"
#include "snow/SnowballControl.h"
#include "time/HourControl.h"
#include "time/SeasonControl.h"

namespace wl {

namespace {
constexpr float kEyesOutX = -1.2f;     // local x of the eyes when looking out
constexpr float kTongueReachX = -6;    // local x of the tongue at its full reach
constexpr float kCatchRadius = 0.1f;   // around the tongue's tip
constexpr float kDigestSeconds = 1;
// Spat up and to the left: a nut by a force over one physics step, a small ball by an impulse.
constexpr Vec2 kSpitDirection{-1, 1};
constexpr float kNutSpitForce = 300;
constexpr Vec2 kSmallSpitDirection{-1, 0.7f};
constexpr float kSmallSpitImpulse = 15;
constexpr float kSmallDiameter = 0.7f;
constexpr double kSpitEverySeconds = 0.1;
constexpr float kSqueezedDiameter = 2;  // a bigger ball is squeezed to this while pulled in
constexpr float kPi = 3.14f;            // areas compare with each other only

float localX(const ObjectRef& o) { return o->localPosition().x; }

void moveLocalX(const ObjectRef& o, float dx) {
    Vec3 p = o->localPosition();
    o->setLocalPosition({p.x + dx, p.y, p.z});
}

void moveWorldX(Object& o, float dx) {
    Vec3 p = o.position();
    o.setPosition({p.x + dx, p.y, p.z});
}

float discArea(float diameter) { return kPi * (0.5f * diameter) * (0.5f * diameter); }
}  // namespace

void MonsterControl::start() {
    startRoutine("LOOK", LOOK());
    startRoutine("FLASH", FLASH());
}

void MonsterControl::Click() {
    SoundControl::SE(scene(), caveSound);
    IN_OUT();
}

void MonsterControl::IN_OUT() {
    if (look) look = false;
    else if (meals == 0) look = true;
}

Routine MonsterControl::LOOK() {
    for (;;) {
        co_await until([this] { return look; });
        // No clamping: the eyes stop at the first place at or past the bound.
        co_await stepWhile([this] { return look && localX(eyes) > kEyesOutX; },
                           [this](float dt) { moveLocalX(eyes, -lookSpeed * dt); });
        if (look) interFace->setActive(true);
        co_await until([this] { return !look; });
        interFace->setActive(false);
        co_await stepWhile([this] { return !look && localX(eyes) < 0; },
                           [this](float dt) { moveLocalX(eyes, lookSpeed * dt); });
    }
}

Routine MonsterControl::FLASH() {
    Sprite& glow = *shine->sprite();
    for (;;) {
        co_await until([this] { return hour(scene()) == Hour::Night; });
        co_await fadeTint(glow, {1, 1, 1, 1}, shineEyeSpeed);
        co_await until([this] { return hour(scene()) == Hour::Morning; });
        co_await fadeTint(glow, {1, 1, 1, 0}, shineEyeSpeed);
    }
}

void MonsterControl::chooseFood(const Contact& c) {
    // An eating routine runs up to its first wait inside the start and takes the tongue there, so
    // the second test already sees it busy.
    if (c.other->tag() == "nut" && !tongueHeld) startRoutine("EatNuts", EatNuts(c.other));
    if (c.other->name() == "snowball" && !tongueHeld) startRoutine("EatSnowball", EatSnowball(c.other));
}

Object* MonsterControl::catchTest(const Object& food) {
    Vec2 tip = tongue->position().xy();
    auto found = scene().physics().queryCircle(tip, kCatchRadius, kAllLayers, food.position().z);
    return found.empty() ? nullptr : scene().physics().ownerOf(found.front());
}

void MonsterControl::moveTongue(float dx) { moveLocalX(tongue, dx); }

// Eating sends the monster in, and the meal takes the tongue.
void MonsterControl::beginMeal() {
    ++meals;
    look = false;
    tongueHeld = true;
    SoundControl::SE(scene(), suckSound);
}

// Out to its full reach, trying before each step whether `grab` takes hold of something, until it
// does or the food it went for is gone; then home, `carry` moving what it holds by every step.
Routine MonsterControl::reach(const ObjectRef& food, std::function<bool()> grab, std::function<void(float dx)> carry) {
    co_await stepWhile([&] { return localX(tongue) > kTongueReachX && food && !grab(); },
                       [this](float dt) { moveTongue(-tongueSpeed * dt); });
    co_await stepWhile([this] { return localX(tongue) < 0; }, [&](float dt) {
        float dx = tongueSpeed * dt;
        moveTongue(dx);
        carry(dx);
    });
}

Routine MonsterControl::EatNuts(ObjectRef nut) {
    beginMeal();
    bool caught = false;
    Body* nutBody = nullptr;
    auto grab = [&] {
        // Possibly another nut than the one that came in: whichever the tip touches.
        Object* touched = catchTest(*nut.get());
        if (!touched || touched->tag() != "nut") return false;
        caught = true;
        nut = touched;
        touched->setTag("Untagged");  // no other eater goes for it now
        nutBody = touched->body();
        nutBody->velocity = {0, 0};
        nutBody->simulated = false;
        touched->removeCollider();
        return true;
    };
    co_await reach(nut, grab, [&](float dx) {
        if (caught && nut) moveWorldX(*nut.get(), dx);
    });
    tongueHeld = false;  // the tongue is free, even while this nut is still held

    if (caught && nut) {
        nut->setPosition(object().position());
        co_await wait(kDigestSeconds);
        if (nut) {
            wholeNut.in(*nut.get())->setActive(false);
            nutBody->simulated = true;
            scene().physics().addForce(*nut.get(), kSpitDirection * kNutSpitForce);
            SoundControl::SE(scene(), spitSound);
        }
    }
    --meals;
}

Routine MonsterControl::EatSnowball(ObjectRef ball) {
    beginMeal();
    bool caught = false;
    float originalDiameter = 0;
    auto grab = [&] {
        Object* touched = catchTest(*ball.get());
        bool isBall = touched && touched->name() == "snowball";
        // A ball already past the monster's origin counts as caught, whatever the tip touches.
        if (!isBall && !(ball->position().x > object().position().x)) return false;
        caught = true;
        if (isBall) ball = touched;
        originalDiameter = ball->localScale().x;
        ball->body()->simulated = false;
        // Its own dragging and rolling stop: the tongue moves it now.
        for (auto& rolling : ball->behaviours())
            if (std::string_view(rolling->className()) == SnowballControl::kClassName) rolling->setEnabled(false);
        CameraControl::FOLLOW_END(*ball.get());
        return true;
    };
    co_await reach(ball, grab, [&](float dx) {
        if (!caught || !ball) return;
        moveWorldX(*ball.get(), dx);
        if (ball->localScale().x > kSqueezedDiameter) {
            // Squeezed through the mouth towards diameter 2 as the tongue comes home, its
            // bottom staying where it was.
            float diameter = lerp(kSqueezedDiameter, originalDiameter, localX(tongue) / kTongueReachX);
            Vec3 p = ball->position();
            p.y += -0.5f * (ball->localScale().y - diameter);
            ball->setPosition(p);
            ball->setLocalScale({diameter, diameter, diameter});
        }
    });

    if (!caught || !ball) {
        tongueHeld = false;
        --meals;
        co_return;
    }

    const float originalArea = discArea(originalDiameter);
    const float smallArea = discArea(kSmallDiameter);
    int smallBalls = int(std::floor(originalArea / smallArea));
    const Vec3 mouth{object().position().x, object().position().y, ball->position().z};
    scene().destroy(*ball.get());
    co_await wait(kDigestSeconds);

    while (smallBalls > 0 && season(scene()) == Season::Winter) {
        Object& smallBall = scene().instantiate(*snowball, mouth, {0, 0, 0});
        smallBall.setLocalScale({kSmallDiameter, kSmallDiameter, kSmallDiameter});
        scene().physics().addImpulse(smallBall, kSmallSpitDirection * kSmallSpitImpulse);
        SoundControl::SE(scene(), spitSound);
        --smallBalls;
        co_await wait(kSpitEverySeconds);
    }
    tongueHeld = false;
    --meals;
}

}  // namespace wl
