// Sound effects by name: mixed one-shots, and the source's own clip that restarts.
#include <gtest/gtest.h>

#include "app/SoundControl.h"
#include "platform/resources.h"
#include "support/world.h"

namespace wl::test {
namespace {

Sound sound(World& w, const std::string& name) { return {w.scene().resources().clip("audio/" + name)}; }

// Adds 1 for each recorded backend call whose kind matches; an empty clip name matches calls for
// any clip, so count(w, "stop") takes them all. The conditional covers the whole && expression, so
// each call adds 1 or 0.
int count(World& w, const std::string& what, const std::string& clip = "") {
    int n = 0;
    for (auto& c : w.backend().calls) n += c.what == what && (clip.empty() || c.clip == clip) ? 1 : 0;
    return n;
}

TEST(Sound, TwoEffectsInOneFrameBothPlay) {
    World w;
    w.frame();
    SoundControl::SE(w.scene(), sound(w, "leaf"));
    SoundControl::SE(w.scene(), sound(w, "leaf"));
    EXPECT_EQ(count(w, "play", "leaf"), 2);
    EXPECT_EQ(count(w, "stop"), 0) << "one-shots never cut each other";
    EXPECT_EQ(w.soundsPlayed("leaf"), 2);
}

TEST(Sound, SEOnlyCutsTheEarlierOneAndStartsFromTheBeginning) {
    World w;
    w.frame();
    SoundControl::SE_only(w.scene(), sound(w, "treenew"));
    // Read straight after SE_only, while its play is still the last recorded call; the SE that
    // follows records one of its own.
    int first = w.backend().calls.back().channel;
    SoundControl::SE(w.scene(), sound(w, "nuts"));
    SoundControl::SE_only(w.scene(), sound(w, "treenew"));
    // Three plays and one stop make four calls. The check also keeps size() - 2 from wrapping
    // below zero.
    ASSERT_GE(w.backend().calls.size(), 4u);
    auto& calls = w.backend().calls;
    EXPECT_EQ(calls[calls.size() - 2].what, "stop");
    EXPECT_EQ(calls[calls.size() - 2].channel, first) << "the own clip is cut, the one-shot is not";
    EXPECT_EQ(calls.back().what, "play");
    AudioSource* src = w.find("/Main Camera")->audio();
    EXPECT_EQ(src->clip->name, "treenew");
    EXPECT_TRUE(w.audio().isPlaying(*src));
}

TEST(Sound, EveryEffectNameHasAClip) {
    World w;
    for (const char* name : {"ax", "button", "cave", "cloud", "flower", "fly", "icebreak", "icecrack", "koala", "leaf",
                             "mushroom", "nuts", "roll", "sloth", "snowball", "snowballbreak", "spit", "star", "suck",
                             "treecut", "treenew", "waterdrop", "sun", "moon", "bush", "rock", "hills", "fish"}) {
        const AudioClip* c = w.scene().resources().clip(std::string("audio/") + name);
        ASSERT_NE(c, nullptr) << name;
        // Both bounds are exclusive, so a clip of exactly 2 seconds would fail.
        EXPECT_GT(c->seconds, 0.05f) << name;
        EXPECT_LT(c->seconds, 2.0f) << name;
    }
}

TEST(Sound, AnEmptyHandlePlaysNothing) {
    World w;
    w.frame();
    // Compared with the earlier size and not with zero, so anything recorded by the first frame
    // does not matter.
    size_t before = w.backend().calls.size();
    SoundControl::SE(w.scene(), Sound{});
    SoundControl::SE_only(w.scene(), Sound{});
    EXPECT_EQ(w.backend().calls.size(), before);
}

}  // namespace
}  // namespace wl::test
