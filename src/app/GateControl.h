#pragma once
#include <array>

#include "app/SystemControl.h"
#include "platform/behaviour.h"

namespace wl {

// The grown-ups' gate in front of the store link. A short written instruction names three
// digits in words ("seven, two, four"); tapping those digits on the pad, in that order, opens the
// link. Nothing there helps a child who cannot read: the digits are new every time the gate
// opens, every key looks the same, and a wrong key or a pause closes the gate with nothing opened.
class GateControl : public Behaviour {
public:
    WL_BEHAVIOUR(GateControl)
    static constexpr int kDigits = 3;  // named by each instruction

    void describe(Describer& d) override {
        d.carries(Describer::Needs::Sprite);  // the card itself
        d.field("instruction", instruction, Describer::Needs::Sprite);
        d.field("digitLine", digitLine);
        d.field("pauseSeconds", pauseSeconds);
        // The store link and the prompt's answer are the start-up behaviour's.
        d.field("systemControl", systemControl);
        // The words, drawn from a font at build time (tools/glyphs/words.json), one set a language.
        describeWords(d, english, kEnglishWords);
        describeWords(d, japanese, kJapaneseWords);
        d.sound("button", buttonSound);
        d.handler("Open", [this] { Open(); });
        for (int digit = 0; digit < 10; ++digit) d.handler(kKeyHandlers[digit], [this, digit] { Key(digit); });
    }
    void onCreate() override;

    // Bound to the review card's store button.
    void Open();
    // Bound to the pad's keys, one handler a digit.
    void Key(int digit);

    ObjectRef instruction;   // shows what to do, in the toy's language
    ObjectRef digitLine;     // where the named digits are laid out, centred
    float pauseSeconds = 8;  // with no right key for this long, the gate closes
    SystemControl* systemControl = nullptr;

private:
    // One language's word sprites: the instruction, the name of each digit, the comma between.
    struct Words {
        const SpriteAsset* instruction = nullptr;
        std::array<const SpriteAsset*, 10> digitNames{};
        const SpriteAsset* comma = nullptr;
    };
    struct WordSprites {
        const char* instruction;
        std::array<const char*, 10> digitNames;
        const char* comma;
    };
    static constexpr WordSprites kEnglishWords{
        "sprite/words/en_instruction",
        {"sprite/words/en_0", "sprite/words/en_1", "sprite/words/en_2", "sprite/words/en_3", "sprite/words/en_4",
         "sprite/words/en_5", "sprite/words/en_6", "sprite/words/en_7", "sprite/words/en_8", "sprite/words/en_9"},
        "sprite/words/en_comma"};
    static constexpr WordSprites kJapaneseWords{
        "sprite/words/ja_instruction",
        {"sprite/words/ja_0", "sprite/words/ja_1", "sprite/words/ja_2", "sprite/words/ja_3", "sprite/words/ja_4",
         "sprite/words/ja_5", "sprite/words/ja_6", "sprite/words/ja_7", "sprite/words/ja_8", "sprite/words/ja_9"},
        "sprite/words/ja_comma"};
    static constexpr std::array<const char*, 10> kKeyHandlers{"Key0", "Key1", "Key2", "Key3", "Key4",
                                                              "Key5", "Key6", "Key7", "Key8", "Key9"};
    static void describeWords(Describer& d, Words& words, const WordSprites& names) {
        d.resource(names.instruction, words.instruction);
        for (int digit = 0; digit < 10; ++digit) d.resource(names.digitNames[digit], words.digitNames[digit]);
        d.resource(names.comma, words.comma);
    }

    bool isOpen() const { return object().activeSelf(); }
    void chooseDigits();
    void layOutDigitLine(const Words& words);
    void Close();
    Routine Pause();

    Words english, japanese;
    Sound buttonSound;
    std::array<int, kDigits> digits{};
    int entered = 0;  // how many of the digits have been tapped, in order
    // The digit line's pieces, left to right: a digit's name, a comma, a name, a comma, a name.
    std::array<ObjectRef, 2 * kDigits - 1> pieces;
    ObjectRef modalBefore;  // what took the presses before the gate opened (the review card)
};

}  // namespace wl
