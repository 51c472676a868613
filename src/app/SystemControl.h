#pragma once
#include "platform/behaviour.h"

namespace wl {

// Sets the toy up when the woodland loads and keeps its only saved state: the play counter and
// whether the review prompt was answered. The first run shows the tutorial, later runs the prompt,
// whose store button leads to the grown-ups' gate (GateControl) and only through it to SUBMIT.
class SystemControl : public Behaviour {
public:
    WL_BEHAVIOUR(SystemControl)
    void describe(Describer& d) override {
        d.field("tutorial", tutorial);
        d.field("anim", anim, Describer::Needs::Animator);
        d.field("rightArea", rightArea);
        d.field("leftArea", leftArea);
        d.field("popup", popup, Describer::Needs::Sprite);
        d.resource("sprite/popup_jp", popupJapanese);
        d.sound("button", buttonSound);
        d.handler("CANCEL", [this] { CANCEL(); });
    }
    void onCreate() override;
    void start() override;
    void update() override;

    // Opens the store link and answers the prompt: called by the grown-ups' gate once it is passed,
    // never by a button of its own.
    void SUBMIT();
    void CANCEL();

    static const char* storeLink();  // "market://details?id=" and the build's store identifier

    ObjectRef tutorial;
    ObjectRef anim;
    ObjectRef rightArea;
    ObjectRef leftArea;
    ObjectRef popup;

private:
    Sound buttonSound;
    const SpriteAsset* popupJapanese = nullptr;  // the prompt's picture in Japanese

    void REVIEW();
    Routine Tutorial();
    Routine Edges();

    static constexpr float kTutorialSwipe = 3;  // world units the second step asks the view to move

    int32_t playCount = 0;
    int32_t review = 0;
};

}  // namespace wl
