#include "GateControl.h"

#include <numeric>

#include "app/SoundControl.h"
#include "platform/resources.h"
#include "platform/scene.h"

namespace wl {

namespace {
// A name already tapped stays in the line, faded, so a grown-up sees how far they are.
constexpr float kTappedOpacity = 0.3f;
}  // namespace

void GateControl::onCreate() {
    // The digit line's pieces, made once; each opening gives them their words and places.
    for (auto& piece : pieces) {
        Object& o = scene().create("word", digitLine.get());
        o.addSprite();
        piece = o.ref();
    }
}

void GateControl::Open() {
    if (isOpen()) return;
    const Words& words = scene().system().language == "ja" ? japanese : english;
    instruction->sprite()->asset = words.instruction;
    chooseDigits();
    layOutDigitLine(words);
    entered = 0;
    object().setActive(true);
    // Only the pad takes presses now; the card underneath gets them back when the gate closes.
    modalBefore = scene().pointerModal();
    scene().setPointerModal(&object());
    startRoutine("Pause", Pause());
}

void GateControl::chooseDigits() {
    // Three different digits, drawn anew at every opening, so a child who hammers one key never
    // gets past the first and nothing learnt by trying carries over to the next time.
    std::array<int, 10> pool;
    std::iota(pool.begin(), pool.end(), 0);
    for (int i = 0; i < kDigits; ++i) {
        std::swap(pool[size_t(i)], pool[size_t(scene().random().range(i, 10))]);
        digits[size_t(i)] = pool[size_t(i)];
    }
}

void GateControl::layOutDigitLine(const Words& words) {
    // The names side by side, a comma after each but the last; every word sprite of a language
    // shares one height and baseline, so centring each on the line sets them on one baseline.
    float width = 0;
    for (size_t i = 0; i < pieces.size(); ++i) {
        Sprite* s = pieces[i]->sprite();
        s->asset = i % 2 == 0 ? words.digitNames[size_t(digits[i / 2])] : words.comma;
        s->color.a = 1;
        width += s->asset->sizeUnits.x;
    }
    float left = -width / 2;
    for (auto& piece : pieces) {
        float w = piece->sprite()->asset->sizeUnits.x;
        piece->setLocalPosition({left + w / 2, 0, 0});
        left += w;
    }
}

void GateControl::Key(int digit) {
    if (!isOpen()) return;
    bool right = digit == digits[size_t(entered)];
    if (right) {
        pieces[size_t(2 * entered)]->sprite()->color.a = kTappedOpacity;
        ++entered;
    }
    if (right && entered == kDigits) {
        Close();
        // The card closes with its own sound.
        systemControl->SUBMIT();
        return;
    }
    SoundControl::SE(scene(), buttonSound);
    if (!right) {
        Close();
        return;
    }
    // A pause is counted from the last right key.
    stopRoutine("Pause");
    startRoutine("Pause", Pause());
}

Routine GateControl::Pause() {
    co_await wait(pauseSeconds);
    Close();
}

void GateControl::Close() {
    stopRoutine("Pause");
    object().setActive(false);
    scene().setPointerModal(modalBefore.get());
}

}  // namespace wl
