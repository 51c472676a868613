// The scenery answers taps: the sun, the moon, the bush, the waterfall's rock and the far hills
// each wiggle and sound once per tap and come back to rest exactly; the monster's face answers as
// the cave does.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/SceneryControl.h"
#include "monster/MonsterControl.h"
#include "support/world.h"

namespace wl::test {
namespace {

// The view moved as far towards x as it goes, so that a tap there lands inside the play area.
void lookTowards(World& w, float x) {
    Object& cam = *w.find("/Main Camera");
    cam.setPosition({std::clamp(x, -7.2f, 7.2f), 0, 0});
    w.frame();
}

struct Piece {
    const char* tapped;  // the object whose middle the finger taps
    const char* moves;   // the object that wiggles
    const char* sound;
};

class SceneryTaps : public ::testing::TestWithParam<Piece> {};

TEST_P(SceneryTaps, ATapWigglesAndSoundsAndTheWiggleEndsAtRest) {
    const Piece& c = GetParam();
    World w;
    w.frame();
    Object& tapped = *w.find(c.tapped);
    Object& moves = *w.find(c.moves);
    const Vec3 position = moves.localPosition(), euler = moves.localEuler(), scale = moves.localScale();
    const Collider& col = *tapped.collider();
    // What hangs in the sky goes along with the view.
    if (!tapped.isDescendantOf(w.find("/Main Camera"))) lookTowards(w, tapped.position().x);
    Vec2 at = tapped.transformPoint(col.offset);
    for (int tap = 1; tap <= 2; ++tap) {
        w.dragWorld({at});
        EXPECT_EQ(w.soundsPlayed(c.sound), tap);
        SceneryControl& s = *moves.behaviour<SceneryControl>();
        ASSERT_TRUE(s.wiggling());
        w.runFor(0.05);  // a quarter of a swing: as far out as it goes
        bool moved = moves.localPosition() != position || moves.localEuler() != euler || moves.localScale() != scale;
        EXPECT_TRUE(moved) << "it shows the tap";
        w.runFor(SceneryControl::kWiggleSeconds);
        EXPECT_FALSE(s.wiggling());
        EXPECT_EQ(moves.localPosition(), position);
        EXPECT_EQ(moves.localEuler(), euler);
        EXPECT_EQ(moves.localScale(), scale);
    }
}

INSTANTIATE_TEST_SUITE_P(Pieces, SceneryTaps,
                         ::testing::Values(Piece{"/Main Camera/sun/touch", "/Main Camera/sun", "sun"},
                                           Piece{"/Field/bush/touch", "/Field/bush", "bush"},
                                           Piece{"/Pond/rock", "/Pond/rock", "rock"},
                                           Piece{"/far/hillsSummer/touch", "/far/hillsSummer", "hills"}),
                         [](const auto& info) { return std::string(info.param.sound); });

TEST(Scenery, WhatCannotBeSeenDoesNotAnswer) {
    World w;
    w.frame();
    // By day the moon is not there: a tap where it hangs is quiet.
    Object& moon = *w.find("/Main Camera/moon");
    Vec2 at = moon.transformPoint({0, 0});
    w.dragWorld({at});
    EXPECT_EQ(w.soundsPlayed("moon"), 0);
    EXPECT_FALSE(moon.behaviour<SceneryControl>()->wiggling());
    // At night it shows and answers, and the sun, gone, is quiet.
    while (w.hour() != Hour::Night) w.frame();
    w.runFor(2.5);  // the light's two-second fade to the night
    // The night's stars are small and take a tap near them before the sky behind does.
    for (Object* star : w.named("star(Clone)")) w.scene().destroy(*star);
    w.frame();
    w.dragWorld({at});
    EXPECT_EQ(w.soundsPlayed("moon"), 1);
    w.dragWorld({w.find("/Main Camera/sun")->transformPoint({0, 0})});
    EXPECT_EQ(w.soundsPlayed("sun"), 0);
}

TEST(Scenery, TheMonstersFaceAnswersAsTheCaveDoes) {
    World w;
    w.frame();
    Object& monster = *w.find("/monster");
    MonsterControl& m = *monster.behaviour<MonsterControl>();
    bool looking = m.looking();
    lookTowards(w, monster.position().x);
    w.dragWorld({monster.transformPoint({0, 0.2f})});
    EXPECT_EQ(w.soundsPlayed("cave"), 1);
    EXPECT_NE(m.looking(), looking) << "in or out, as a tap on the cave sends it";
}

}  // namespace
}  // namespace wl::test
