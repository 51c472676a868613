#include "MonsterControl.h"

#include <cmath>

#include "app/CameraControl.h"
#include "app/SoundControl.h"
#include "platform/physics.h"
#include "platform/scene.h"
#include "platform/waits.h"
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
    else if (i == 0) look = true;
}

Routine MonsterControl::LOOK() {
    for (;;) {
        co_await until([this] { return look; });
        // No clamping: the eyes stop at the first place at or past the bound.
        while (look && localX(eyes) > kEyesOutX) {
            moveLocalX(eyes, -lookSpeed * co_await frameTime());
            co_await nextFrame();
        }
        if (look) interFace->setActive(true);
        co_await until([this] { return !look; });
        interFace->setActive(false);
        while (!look && localX(eyes) < 0) {
            moveLocalX(eyes, lookSpeed * co_await frameTime());
            co_await nextFrame();
        }
    }
}

Routine MonsterControl::FLASH() {
    Sprite& shine = *sr->sprite();
    for (;;) {
        co_await until([this] { return hour(scene()) == Hour::Night; });
        while (shine.color.a != 1) {
            float a = moveTowards(shine.color.a, 1, shineEyeSpeed * co_await frameTime());
            shine.color = {1, 1, 1, a};
            co_await nextFrame();
        }
        co_await until([this] { return hour(scene()) == Hour::Morning; });
        while (shine.color.a != 0) {
            float a = moveTowards(shine.color.a, 0, shineEyeSpeed * co_await frameTime());
            shine.color = {1, 1, 1, a};
            co_await nextFrame();
        }
    }
}

void MonsterControl::chooseFood(const Contact& c) {
    // An eating routine runs up to its first wait inside the start and takes the tongue there, so
    // the second test already sees it busy.
    if (c.other->tag() == "nut" && !eat) startRoutine("EatNuts", EatNuts(c.other));
    if (c.other->name() == "snowball" && !eat) startRoutine("EatSnowball", EatSnowball(c.other));
}

Object* MonsterControl::catchTest(const Object& food) {
    Vec2 tip = tongue->position().xy();
    auto found = scene().physics().queryCircle(tip, kCatchRadius, kAllLayers, food.position().z);
    return found.empty() ? nullptr : scene().physics().ownerOf(found.front());
}

void MonsterControl::moveTongue(float dx) { moveLocalX(tongue, dx); }

Routine MonsterControl::EatNuts(ObjectRef nut) {
    ++i;
    look = false;  // eating sends it in
    eat = true;
    Body* rb = nullptr;
    bool get = false;
    SoundControl::SE(scene(), suckSound);

    while (localX(tongue) > kTongueReachX && nut) {
        Object* col = catchTest(*nut.get());
        if (col && col->tag() == "nut") {
            // Possibly another nut than the one that came in: whichever the tip touches.
            get = true;
            nut = col;
            col->setTag("Untagged");  // no other eater goes for it now
            rb = col->body();
            rb->velocity = {0, 0};
            rb->simulated = false;
            col->removeCollider();
            break;
        }
        moveTongue(-tongueSpeed * co_await frameTime());
        co_await nextFrame();
    }

    while (localX(tongue) < 0) {
        float dx = tongueSpeed * co_await frameTime();
        moveTongue(dx);
        if (get && nut) moveWorldX(*nut.get(), dx);
        co_await nextFrame();
    }
    eat = false;  // the tongue is free, even while this nut is still held

    if (get && nut) {
        get = false;
        nut->setPosition(object().position());
        co_await wait(kDigestSeconds);
        if (nut) {
            if (Object* whole = nut->find("nut_before")) whole->setActive(false);
            rb->simulated = true;
            scene().physics().addForce(*nut.get(), kSpitDirection * kNutSpitForce);
            SoundControl::SE(scene(), spitSound);
        }
    }
    --i;
}

Routine MonsterControl::EatSnowball(ObjectRef ball) {
    ++i;
    look = false;
    eat = true;
    float originalDiameter = 0;
    bool get = false;
    SoundControl::SE(scene(), suckSound);

    while (localX(tongue) > kTongueReachX && ball) {
        Object* col = catchTest(*ball.get());
        bool isBall = col && col->name() == "snowball";
        // A ball already past the monster's origin counts as caught, whatever the tip touches.
        if (isBall || ball->position().x > object().position().x) {
            get = true;
            if (isBall) ball = col;
            originalDiameter = ball->localScale().x;
            ball->body()->simulated = false;
            // Its own dragging and rolling stop: the tongue moves it now.
            for (auto& b : ball->behaviours())
                if (std::string_view(b->className()) == "SnowballControl") b->setEnabled(false);
            CameraControl::FOLLOW_END(*ball.get());
            break;
        }
        moveTongue(-tongueSpeed * co_await frameTime());
        co_await nextFrame();
    }

    while (localX(tongue) < 0) {
        float dx = tongueSpeed * co_await frameTime();
        moveTongue(dx);
        if (get && ball) {
            moveWorldX(*ball.get(), dx);
            if (ball->localScale().x > kSqueezedDiameter) {
                // Squeezed through the mouth towards diameter 2 as the tongue comes home, its
                // bottom staying where it was.
                float D = lerp(kSqueezedDiameter, originalDiameter, localX(tongue) / kTongueReachX);
                Vec3 p = ball->position();
                p.y += -0.5f * (ball->localScale().y - D);
                ball->setPosition(p);
                ball->setLocalScale({D, D, D});
            }
        }
        co_await nextFrame();
    }

    if (!get || !ball) {
        eat = false;
        --i;
        co_return;
    }

    get = false;
    const float targetDiameter = kSmallDiameter;
    const float originalArea = discArea(originalDiameter);
    const float targetArea = discArea(targetDiameter);
    int number = int(std::floor(originalArea / targetArea));
    const Vec3 pos{object().position().x, object().position().y, ball->position().z};
    scene().destroy(*ball.get());
    co_await wait(kDigestSeconds);

    while (number > 0 && season(scene()) == Season::Winter) {
        Object& _ball = scene().instantiate(*snowball, pos, {0, 0, 0});
        _ball.setLocalScale({targetDiameter, targetDiameter, targetDiameter});
        scene().physics().addImpulse(_ball, kSmallSpitDirection * kSmallSpitImpulse);
        SoundControl::SE(scene(), spitSound);
        --number;
        co_await wait(kSpitEverySeconds);
    }
    eat = false;
    --i;
}

}  // namespace wl
