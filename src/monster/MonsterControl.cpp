#include "MonsterControl.h"

#include <algorithm>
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

void MonsterControl::onTriggerEnter(const Contact& c) {
    // Come in anew, perhaps where the tongue reaches now: it gets another chance.
    std::erase_if(misses, [&](const Miss& m) { return m.food.get() == c.other; });
    chooseFood(c);
}

void MonsterControl::chooseFood(const Contact& c) {
    if (givenUp(*c.other)) return;
    // An eating routine runs up to its first wait inside the start and takes the tongue there, so
    // the second test already sees it busy.
    if (c.other->tag() == "nut" && !tongueHeld) startRoutine("EatNuts", EatNuts(c.other));
    if (c.other->name() == "snowball" && !tongueHeld) startRoutine("EatSnowball", EatSnowball(c.other));
}

bool MonsterControl::givenUp(const Object& food) const {
    for (const Miss& m : misses)
        if (m.food.get() == &food) return m.times >= kMissesBeforeGivingUp;
    return false;
}

void MonsterControl::missed(const ObjectRef& food) {
    std::erase_if(misses, [](const Miss& m) { return !m.food; });
    for (Miss& m : misses)
        if (m.food == food) {
            ++m.times;
            return;
        }
    misses.push_back({food, 1});
}

Object* MonsterControl::catchTest(const Object& food, Vec2 tip) {
    auto found = scene().physics().queryCircle(tip, kCatchRadius, kAllLayers, food.position().z);
    return found.empty() ? nullptr : scene().physics().ownerOf(found.front());
}

Vec2 MonsterControl::tipAt(float x) const {
    Vec2 local{x, tongue->localPosition().y};
    const Object* mouth = tongue->parent();
    return mouth ? mouth->transformPoint(local) : local;
}

void MonsterControl::moveTongue(float dx) { moveLocalX(tongue, dx); }

// Eating sends the monster in, and the meal takes the tongue.
void MonsterControl::beginMeal() {
    ++meals;
    look = false;
    tongueHeld = true;
    SoundControl::SE(scene(), suckSound);
}

// Out to its full reach until `grab` takes hold of what the catch test finds or the food it went
// for is gone; then home, `carry` moving what it holds by every step. Each frame the catch is
// tested along the whole way the tip came since the last test, nearest that end first, a catch
// circle's radius apart: in one frame the tip may pass the food and the catch circle both. The
// tongue stops where it took hold.
Routine MonsterControl::reach(const ObjectRef& food, std::function<bool(Object* touched)> grab,
                              std::function<void(float dx)> carry) {
    float testedTo = localX(tongue);
    auto caught = [&] {
        const float to = localX(tongue);
        const int tests = std::max(1, int(std::ceil(std::fabs(to - testedTo) / kCatchRadius)));
        for (int k = 1; k <= tests; ++k) {
            float x = lerp(testedTo, to, float(k) / float(tests));
            if (grab(catchTest(*food.get(), tipAt(x)))) {
                moveTongue(x - to);
                return true;
            }
        }
        testedTo = to;
        return false;
    };
    // Tested once more where the reach ends, for the way to it.
    co_await stepWhile([&] { return food && !caught() && localX(tongue) > kTongueReachX; },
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
    auto grab = [&](Object* touched) {
        // Possibly another nut than the one that came in: whichever the tip touches.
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
    if (!caught && nut) missed(nut);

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
    auto grab = [&](Object* touched) {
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

    if (!caught && ball) missed(ball);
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
