// The grown-ups' gate before the store link: the review card's store button opens it, and only
// the three digits it names in words, tapped in that order, open the link.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <functional>
#include <set>

#include "app/GateControl.h"
#include "platform/resources.h"
#include "platform/store.h"
#include "support/world.h"

namespace wl::test {
namespace {

std::string laterRunStore(const std::string& name) { return storeFileWith(name, "{\"TUTORIAL\": 3}"); }

// A later run: the review card is up, and every link the toy opens is kept.
struct LaterRun {
    World w;
    std::vector<std::string> opened;
    explicit LaterRun(const std::string& store, int width = 1280, int height = 720, const std::string& lang = "en")
        : w(width, height, 1, laterRunStore(store), lang) {
        w.scene().system().openUrl = [this](const std::string& url) { opened.push_back(url); };
        w.frame();
    }
    Object* popup() { return w.find("/Main Camera/popup"); }
    Object* gate() { return w.find("/Main Camera/gate"); }
    Object* key(int digit) { return w.find("/Main Camera/gate/key" + std::to_string(digit)); }
    float pauseSeconds() { return gate()->behaviour<GateControl>()->pauseSeconds; }

    void tap(Object* o) {
        Vec2 v = w.worldToViewport(o->position().xy());
        w.down(v);
        w.frame();
        w.up(v);
        w.frame();
    }
    void openGate() { tap(w.find("/Main Camera/popup/submit")); }
    void tapKeys(const std::vector<int>& digits) {
        for (int d : digits) tap(key(d));
    }

    // The digit line's pieces, left to right, by the sprites they show.
    std::vector<std::string> digitLine() {
        std::vector<Object*> pieces = w.find("/Main Camera/gate/digitLine")->children();
        std::sort(pieces.begin(), pieces.end(), [](Object* a, Object* b) { return a->position().x < b->position().x; });
        std::vector<std::string> out;
        for (Object* p : pieces) out.push_back(p->sprite()->asset->path);
        return out;
    }
    // The digits the gate names, read back from the words it shows ("sprite/words/en_7" is seven).
    std::vector<int> namedDigits() {
        std::vector<int> out;
        for (const std::string& path : digitLine())
            if (std::isdigit(static_cast<unsigned char>(path.back()))) out.push_back(path.back() - '0');
        return out;
    }
    int aDigitOtherThan(int digit) { return (digit + 1) % 10; }
};

TEST(GrownUpsGate, TheStoreButtonOpensOnlyTheGate) {
    LaterRun run("opens-gate.json");
    run.openGate();
    EXPECT_TRUE(run.gate()->activeSelf());
    EXPECT_TRUE(run.opened.empty()) << "the store button alone opened the link";
    EXPECT_TRUE(run.popup()->activeSelf());
    EXPECT_EQ(run.w.store().get("REVIEW"), 0);
    std::vector<int> digits = run.namedDigits();
    ASSERT_EQ(digits.size(), 3u);
    EXPECT_EQ(std::set<int>(digits.begin(), digits.end()).size(), 3u) << "three different digits";
}

TEST(GrownUpsGate, TheNamedDigitsInOrderOpenTheStoreLinkOnce) {
    LaterRun run("passes.json");
    run.openGate();
    std::vector<int> digits = run.namedDigits();
    ASSERT_EQ(digits.size(), 3u);
    // A grown-up who takes a little under the pause over each key still gets through: the pause
    // counts from the last right key, not from the opening.
    const float slow = run.pauseSeconds() - 0.5f;
    run.tapKeys({digits[0]});
    run.w.runFor(slow);
    run.tapKeys({digits[1]});
    run.w.runFor(slow);
    EXPECT_TRUE(run.opened.empty());
    run.tapKeys({digits[2]});
    ASSERT_EQ(run.opened.size(), 1u);
    EXPECT_EQ(run.opened[0], std::string("market://details?id=") + WOODLAND_STORE_ID_FOR_TESTS);
    EXPECT_FALSE(run.gate()->activeSelf());
    EXPECT_FALSE(run.popup()->activeSelf()) << "the prompt is answered";
    EXPECT_EQ(run.w.store().get("REVIEW"), 1);
    EXPECT_EQ(Store(run.w.store().file()).get("REVIEW"), 1) << "flushed";
    // Two keys answered with a click each; the last one by the card as it closes.
    EXPECT_EQ(run.w.soundsPlayed("button"), 3);
    EXPECT_EQ(run.w.scene().pointerModal(), nullptr) << "play goes on";
    run.w.frames(60);
    EXPECT_EQ(run.opened.size(), 1u);
}

TEST(GrownUpsGate, AWrongKeyOrAPauseClosesItWithNothingOpened) {
    using Act = std::function<void(LaterRun&, const std::vector<int>&)>;
    struct Case {
        const char* what;
        Act act;
    };
    const std::vector<Case> cases{
        {"a wrong first key", [](LaterRun& r, const std::vector<int>& d) { r.tapKeys({r.aDigitOtherThan(d[0])}); }},
        {"the first key hammered", [](LaterRun& r, const std::vector<int>& d) { r.tapKeys({d[0], d[0]}); }},
        {"the last two swapped", [](LaterRun& r, const std::vector<int>& d) { r.tapKeys({d[0], d[2]}); }},
        {"two right, then a wrong one",
         [](LaterRun& r, const std::vector<int>& d) { r.tapKeys({d[0], d[1], r.aDigitOtherThan(d[2])}); }},
        {"a pause before any key", [](LaterRun& r, const std::vector<int>&) { r.w.runFor(r.pauseSeconds() + 0.1); }},
        {"a pause after two right keys",
         [](LaterRun& r, const std::vector<int>& d) {
             r.tapKeys({d[0], d[1]});
             r.w.runFor(r.pauseSeconds() + 0.1);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LaterRun run("closes.json");
        run.openGate();
        std::vector<int> digits = run.namedDigits();
        ASSERT_EQ(digits.size(), 3u);
        c.act(run, digits);
        EXPECT_FALSE(run.gate()->activeSelf()) << "the gate stays open";
        EXPECT_TRUE(run.opened.empty()) << "a link was opened";
        EXPECT_TRUE(run.popup()->activeSelf());
        EXPECT_EQ(run.w.store().get("REVIEW"), 0);
        // Back on the card, the x still declines with one tap.
        run.tap(run.w.find("/Main Camera/popup/cancel"));
        EXPECT_FALSE(run.popup()->activeSelf());
        EXPECT_EQ(run.w.store().get("REVIEW"), 1);
        EXPECT_TRUE(run.opened.empty());
    }
}

TEST(GrownUpsGate, EveryOpeningNamesNewDigits) {
    LaterRun run("anew.json");
    std::set<std::vector<int>> asked;
    for (int i = 0; i < 30; ++i) {
        run.openGate();
        std::vector<int> digits = run.namedDigits();
        ASSERT_EQ(digits.size(), 3u);
        EXPECT_EQ(std::set<int>(digits.begin(), digits.end()).size(), 3u);
        asked.insert(digits);
        run.tapKeys({run.aDigitOtherThan(digits[0])});
        ASSERT_FALSE(run.gate()->activeSelf());
    }
    EXPECT_GE(asked.size(), 20u) << "the same few digits come back";
    EXPECT_TRUE(run.opened.empty());
}

TEST(GrownUpsGate, WhileOpenNothingButItsKeysTakesAPress) {
    LaterRun run("modal.json");
    run.openGate();
    auto tapWorld = [&](Vec2 p) {
        run.w.down(run.w.worldToViewport(p));
        run.w.frame();
        run.w.up(run.w.worldToViewport(p));
        run.w.frame();
    };
    // On the card: beside the digits' line, and on the instruction.
    tapWorld({-7, 1});
    tapWorld({0, 4.1f});
    // Beside the card: no tree grows, the view does not move.
    std::vector<Vec2> grow;
    for (float y : {-8.5f, -7.0f, -5.5f, -4.0f}) grow.push_back(run.w.worldToViewport({-12, y}));
    run.w.drag(grow);
    EXPECT_TRUE(run.w.named("tree").empty());
    run.w.drag({{0.98f, 0.5f}, {0.8f, 0.5f}, {0.6f, 0.5f}});
    EXPECT_FLOAT_EQ(run.w.find("/Main Camera")->position().x, 0);
    // A press that is no key is no wrong key either.
    EXPECT_TRUE(run.gate()->activeSelf());
    EXPECT_TRUE(run.opened.empty());
    EXPECT_TRUE(run.popup()->activeSelf());
    EXPECT_EQ(run.w.store().get("REVIEW"), 0);
}

TEST(GrownUpsGate, ItSpeaksTheToysLanguage) {
    struct Case {
        const char* lang;
        const char* words;  // the prefix of its word sprites
    };
    for (Case c : {Case{"en", "sprite/words/en_"}, Case{"ja", "sprite/words/ja_"}, Case{"de", "sprite/words/en_"}}) {
        SCOPED_TRACE(c.lang);
        LaterRun run(std::string("lang-") + c.lang + ".json", 1280, 720, c.lang);
        run.openGate();
        const std::string prefix = c.words;
        EXPECT_EQ(run.w.find("/Main Camera/gate/instruction")->sprite()->asset->path, prefix + "instruction");
        std::vector<int> digits = run.namedDigits();
        ASSERT_EQ(digits.size(), 3u);
        std::vector<std::string> expected{prefix + char('0' + digits[0]), prefix + "comma", prefix + char('0' + digits[1]),
                                          prefix + "comma", prefix + char('0' + digits[2])};
        EXPECT_EQ(run.digitLine(), expected);
    }
}

// The card drawn in gate.svg: x 16 to 1584, y 12 to 1154 of 1600 x 1180.
struct CardBox {
    float left, right, bottom, top;
    bool holds(Vec2 p, Vec2 half) const {
        return p.x - half.x >= left && p.x + half.x <= right && p.y - half.y >= bottom && p.y + half.y <= top;
    }
};

CardBox cardOf(Object* gate) {
    Vec2 size = gate->sprite()->asset->sizeUnits;
    Vec2 c = gate->position().xy();
    float u = size.x / 1600;
    return {c.x + (16 - 800) * u, c.x + (1584 - 800) * u, c.y + (590 - 1154) * u, c.y + (590 - 12) * u};
}

Vec2 halfSize(Object* o) {
    Vec2 s = o->sprite()->asset->sizeUnits;
    Vec3 k = o->lossyScale();
    return {s.x * std::fabs(k.x) / 2, s.y * std::fabs(k.y) / 2};
}

TEST(GrownUpsGate, ItsWordsAndKeysFitOnItsCardOnEveryScreen) {
    struct Screen {
        int width, height;
    };
    for (Screen s : {Screen{1280, 720}, Screen{844, 390}, Screen{2400, 1080}, Screen{1024, 768}}) {
        for (const char* lang : {"en", "ja"}) {
            SCOPED_TRACE(std::to_string(s.width) + "x" + std::to_string(s.height) + " " + lang);
            LaterRun run("fit.json", s.width, s.height, lang);
            run.openGate();
            Object* gate = run.gate();
            Camera& cam = run.w.scene().camera();
            Vec2 lo = cam.viewportToWorld({0, 0}), hi = cam.viewportToWorld({1, 1});
            CardBox card = cardOf(gate);
            EXPECT_TRUE(card.left >= lo.x && card.right <= hi.x && card.bottom >= lo.y && card.top <= hi.y) << "off screen";
            // The longest line the gate can name: its three longest names.
            const std::string prefix = std::string("sprite/words/") + lang + "_";
            std::vector<float> names;
            for (int d = 0; d < 10; ++d) names.push_back(run.w.scene().resources().sprite(prefix + char('0' + d))->sizeUnits.x);
            std::sort(names.rbegin(), names.rend());
            float comma = run.w.scene().resources().sprite(prefix + "comma")->sizeUnits.x;
            EXPECT_LE(names[0] + names[1] + names[2] + 2 * comma, card.right - card.left - 1) << "the longest line";
            Object* instruction = run.w.find("/Main Camera/gate/instruction");
            EXPECT_TRUE(card.holds(instruction->position().xy(), halfSize(instruction)));
            for (Object* piece : run.w.find("/Main Camera/gate/digitLine")->children())
                EXPECT_TRUE(card.holds(piece->position().xy(), halfSize(piece))) << piece->sprite()->asset->path;
            // Keys: a thumb's width to press on a phone, on the card, apart, each showing its numeral.
            // 844 x 390 is a phone held sideways, one pixel to one CSS pixel.
            const float ppu = cam.pixelsPerUnit();
            for (int d = 0; d < 10; ++d) {
                Object* k = run.key(d);
                ASSERT_NE(k, nullptr) << d;
                float r = k->collider()->radius * k->lossyScale().x;
                if (s.width == 844) {
                    EXPECT_GE(2 * r * ppu, 48) << "key " << d;
                }
                EXPECT_TRUE(card.holds(k->position().xy(), {r, r})) << "key " << d;
                EXPECT_EQ(k->find("numeral")->sprite()->asset->path, "sprite/words/numeral_" + std::to_string(d));
                for (int e = d + 1; e < 10; ++e) {
                    Object* other = run.key(e);
                    EXPECT_GE(distance(k->position().xy(), other->position().xy()),
                              r + other->collider()->radius * other->lossyScale().x)
                        << "keys " << d << " and " << e << " overlap";
                }
            }
        }
    }
}

}  // namespace
}  // namespace wl::test
